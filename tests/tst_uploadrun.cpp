/*
 * Runs UploadRun end to end against loopback test servers, with no window involved. Before each
 * test function, init() creates a fresh temporary folder, a Gallery2-style test server with user
 * anna and albums "15" and "7", a logged-in GallerySession, and an UploadRun that reads photo
 * fields live from m_photos through a PhotoSource made of two lambdas. Each test fills m_photos
 * with generated JPEGs and sets their texts. It can arm server faults or make edits from signal
 * handlers so they strike mid-run, then calls start() and waits for finished or for another end
 * signal. Assertions read back what the server stored (bytes, form fields, IPTC keywords) and the
 * Summary carried by finished. The Piwigo tests rebuild the session and run against a second
 * server through connectPiwigo().
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "gallery/albumtreemodel.h"
#include "gallery/connectionsettings.h"
#include "gallery/gallerysession.h"
#include "gallery/remotegallery.h"
#include "support/photofixtures.h"
#include "support/readback.h"
#include "testgalleryserver.h"
#include "testpiwigoserver.h"
#include "upload/uploadrun.h"

// Registering these types with the meta-type system lets QVariant hold them, which QTest data
// columns (addColumn/QFETCH) and QSignalSpy argument lists need.
Q_DECLARE_METATYPE(TestGalleryServer::Fault)
Q_DECLARE_METATYPE(UploadRun::Selection)
Q_DECLARE_METATYPE(UploadRun::DuplicateChoice)

// The upload run without a window: a logged-in session, a list of photo fields, and the test
// gallery over loopback.
class tst_UploadRun : public QObject
{
    Q_OBJECT

private slots:
    // mergeTags and keywordsFromTags are static helpers called directly. init() still runs before
    // them, so a session is connected even though these tests send nothing.
    void mergeTags_data();
    void mergeTags();
    void keywordsFromTags_data();
    void keywordsFromTags();

    // Qt Test calls init() before and cleanup() after every test function, and once per data row
    // for data-driven ones, so every row starts with a new server, session and run.
    void init();
    void cleanup();
    void threePhotosInListOrder();
    void albumTagsGoBeforePhotoTags();
    void tagsAsKeywords_data();
    void tagsAsKeywords();
    void captionFromPhoto_data();
    void captionFromPhoto();
    void emptyListDoesNotStart();
    void cancelDuringSecondOfFive();
    void cancelAbortsSlowPhotoAtOnce();
    void droppedConnectionThenStopResumesLater();
    void droppedConnectionThenRetrySendsAgain();
    void serverRefusalWaitsThenStops();
    void failureAnswered_data();
    void failureAnswered();
    void selection_data();
    void selection();
    void unpreparablePhotosAreSkippedAndReported();
    void resizedUploadHasLimitSize();
    void photosRemovedDuringRunEndIt();
    void runAfterListShrankStartsFromFirst();
    void endedSessionIsRenewedAndNothingSentTwice_data();
    void endedSessionIsRenewedAndNothingSentTwice();
    void failedRenewalInterruptsRun();
    void photoOverServerLimitIsSkippedWithItsSize_data();
    void photoOverServerLimitIsSkippedWithItsSize();
    void deletedAlbumIsNamedNotBlamedOnSize_data();
    void deletedAlbumIsNamedNotBlamedOnSize();
    void refusalAsTheUserIsNoLostSession();
    void nextPhotoPreparedAheadFollowsEdits_data();
    void nextPhotoPreparedAheadFollowsEdits();
    void cancelWhileNextPhotoIsPrepared();
    void piwigoPhotosAreInTheAlbumWhenTheRunEnds_data();
    void piwigoPhotosAreInTheAlbumWhenTheRunEnds();
    void piwigoDeletedAlbumStopsTheRun_data();
    void piwigoDeletedAlbumStopsTheRun();
    void piwigoEmojiIsLeftOutOnRetry();
    void piwigoDuplicateLeavesTheOtherPhotoAlone_data();
    void piwigoDuplicateLeavesTheOtherPhotoAlone();

private:
    // Connects m_session to m_server and builds m_run on it. m_server must already be started and
    // hold user anna.
    void connectSession();
    /// The run against a Piwigo test server in place of the Gallery2 one: albums 1 "Portraits"
    /// and 4 "Holidays", chunks of 64 KB.
    void connectPiwigo();
    // Appends count new plain photos to m_photos and returns their paths. Because it appends,
    // calls add up: makePhotos(1), largePhoto, makePhotos(1) gives three rows in that order.
    QStringList makePhotos(int count, const QSize &size = QSize(640, 480));
    // Needs an existing row, because it indexes m_photos directly.
    void setTexts(int row, const QString &header, const QString &tags);
    UploadRun::Options plainAlbum() const;
    // QSignalSpy::wait only counts emissions that come after the call, so a second waitFinished on
    // the same spy waits for the next run's finished signal.
    bool waitFinished(QSignalSpy &finished) const { return finished.wait(15000); }
    // File names of the stored uploads, in the order the server stored them. clearRecords()
    // empties this list between two runs.
    QList<QString> uploadedNames() const;
    // Returns an empty string when saving fails, and only then leaves m_photos as it was. Callers
    // check with QVERIFY(!isEmpty()).
    QString largePhoto(const QString &name);

    // Replaced in init(), not in cleanup(): the previous folder and its photos are removed when
    // the next test's QTemporaryDir takes its place.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestGalleryServer> m_server;
    // Stays null unless connectPiwigo() ran. Resetting a null unique_ptr in cleanup() does
    // nothing.
    std::unique_ptr<TestPiwigoServer> m_piwigo;
    std::unique_ptr<GallerySession> m_session;
    // Gets a raw pointer to *m_session, so it must be destroyed before the session. cleanup() and
    // connectPiwigo() both reset it first.
    std::unique_ptr<UploadRun> m_run;
    // The run never receives a copy of this list: both PhotoSource lambdas read it on each call.
    // That is why tests can shrink or edit it while a run is going and see the run react.
    QList<PhotoFields> m_photos;
};

// Album tags come first and are joined to the photo's with ", ". When one side is empty, no stray
// separator is left behind.
void tst_UploadRun::mergeTags_data()
{
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("photo");
    QTest::addColumn<QString>("sent");
    QTest::addRow("both") << "travel, summer"
                          << "own"
                          << "travel, summer, own";
    QTest::addRow("album only") << "travel" << QString() << "travel";
    QTest::addRow("photo only") << QString() << "own"
                                << "own";
    // QCOMPARE on QString compares contents, so an empty result and a null QString both pass this
    // row.
    QTest::addRow("neither") << QString() << QString() << QString();
}

void tst_UploadRun::mergeTags()
{
    QFETCH(QString, album);
    QFETCH(QString, photo);
    QFETCH(QString, sent);
    QCOMPARE(UploadRun::mergeTags(album, photo), sent);
}

// keywordsFromTags splits on commas only, trims each piece and drops empty ones. Blanks inside a
// piece stay: "  old town ," gives "old town".
void tst_UploadRun::keywordsFromTags_data()
{
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QStringList>("keywords");
    QTest::addRow("merged album and photo tags")
        << "travel, summer, own" << QStringList{"travel", "summer", "own"};
    QTest::addRow("blanks around and inside kept apart")
        << "  old town ,harbour  " << QStringList{"old town", "harbour"};
    QTest::addRow("empty pieces dropped") << ",sea,, ,boats," << QStringList{"sea", "boats"};
    QTest::addRow("only commas") << " , ," << QStringList();
    QTest::addRow("empty") << QString() << QStringList();
    // A semicolon is ordinary text, so "a;b" stays a single keyword.
    QTest::addRow("semicolons do not separate") << "a;b" << QStringList{"a;b"};
}

void tst_UploadRun::keywordsFromTags()
{
    QFETCH(QString, tags);
    QFETCH(QStringList, keywords);
    QCOMPARE(UploadRun::keywordsFromTags(tags), keywords);
}

// The users and albums must exist before connectSession(), because connecting loads the album tree
// and waits for albumsLoaded.
void tst_UploadRun::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server = std::make_unique<TestGalleryServer>();
    QVERIFY(m_server->start());
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    // Album "15" is the target of plainAlbum(). Its third argument "7" is the id of the "Gallery"
    // album added on the next line.
    m_server->addAlbum(QStringLiteral("15"), QStringLiteral("Plain"), QStringLiteral("7"));
    m_server->addAlbum(QStringLiteral("7"), QStringLiteral("Gallery"), QStringLiteral("0"));
    // m_photos is a member that outlives each test function, so rows from the previous test are
    // dropped here.
    m_photos.clear();
    connectSession();
}

// The order matters: the run points at the session, and the session talks to a server, so each is
// destroyed before the thing it depends on.
void tst_UploadRun::cleanup()
{
    m_run.reset();
    m_session.reset();
    m_server.reset();
    m_piwigo.reset();
}

// connectTo() only starts the login. Waiting for albumsLoaded means every test begins with the
// album tree in place, which the album-refusal tests read back later.
void tst_UploadRun::connectSession()
{
    m_session = std::make_unique<GallerySession>();
    QSignalSpy loaded(m_session.get(), &GallerySession::albumsLoaded);
    ConnectionSettings settings;
    settings.url = m_server->url();
    settings.login = QStringLiteral("anna");
    settings.password = QStringLiteral("s3cret");
    QVERIFY(m_session->connectTo(settings));
    QVERIFY(loaded.wait(10000));
    // The count lambda converts m_photos.size() to int. value(row) returns a default PhotoFields
    // for a row past the end instead of failing, which matters once a test shrinks the list
    // mid-run.
    UploadRun::PhotoSource source{[this] { return int(m_photos.size()); },
                                  [this](int row) { return m_photos.value(row); }};
    m_run = std::make_unique<UploadRun>(m_session.get(), source);
}

// Resets m_run before replacing m_session, since the old run holds the session that make_unique is
// about to destroy. The Gallery2 server from init() keeps running but gets no more requests.
void tst_UploadRun::connectPiwigo()
{
    m_run.reset();
    m_session = std::make_unique<GallerySession>();
    m_piwigo = std::make_unique<TestPiwigoServer>();
    QVERIFY(m_piwigo->start());
    m_piwigo->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    m_piwigo->addAlbum(1, QStringLiteral("Portraits"));
    m_piwigo->addAlbum(4, QStringLiteral("Holidays"));
    // With 64 KB chunks, the several-megabyte file from largePhoto() goes in pieces, while the
    // small 640x480 photos go in one request. The Piwigo tests depend on having both kinds.
    m_piwigo->setChunkSizeKb(64);
    QSignalSpy loaded(m_session.get(), &GallerySession::albumsLoaded);
    ConnectionSettings settings;
    settings.url = m_piwigo->url();
    // The only difference from connectSession() in the settings: it selects the Piwigo protocol
    // for the same session class.
    settings.serverType = ServerType::Piwigo;
    settings.login = QStringLiteral("anna");
    settings.password = QStringLiteral("s3cret");
    QVERIFY(m_session->connectTo(settings));
    QVERIFY(loaded.wait(10000));
    UploadRun::PhotoSource source{[this] { return int(m_photos.size()); },
                                  [this](int row) { return m_photos.value(row); }};
    m_run = std::make_unique<UploadRun>(m_session.get(), source);
}

// writePlainPhotos names the files photo_1.jpg, photo_2.jpg and so on, the names the assertions
// below expect.
QStringList tst_UploadRun::makePhotos(int count, const QSize &size)
{
    const QStringList paths = writePlainPhotos(m_dir->path(), count, size);
    for (const QString &path : paths)
        m_photos << PhotoFields{path, QString(), QString(), QString(), QString()};
    return paths;
}

// Derives the other two texts from the row. For row 0 the subheader is "summary 1" and the
// description is "line one\nline two of 1", which threePhotosInListOrder checks field by field.
void tst_UploadRun::setTexts(int row, const QString &header, const QString &tags)
{
    PhotoFields &fields = m_photos[row];
    fields.header = header;
    fields.subheader = QStringLiteral("summary %1").arg(row + 1);
    fields.description = QStringLiteral("line one\nline two of %1").arg(row + 1);
    fields.tags = tags;
}

// albumName carries the album id "15" that the upload goes to. albumTitle is the display title
// used in messages such as the deleted-album text.
UploadRun::Options tst_UploadRun::plainAlbum() const
{
    UploadRun::Options options;
    options.albumName = QStringLiteral("15");
    options.albumTitle = QStringLiteral("Plain");
    return options;
}

QList<QString> tst_UploadRun::uploadedNames() const
{
    QList<QString> names;
    for (const auto &upload : m_server->uploads())
        names << upload.fileName;
    return names;
}

// A noisy JPEG of a few MB: over the limits set below, as a camera photo is over PHP's.
QString tst_UploadRun::largePhoto(const QString &name)
{
    // Quality 95 on a noise picture keeps the JPEG from compressing well, so the file stays over 1
    // MiB, as photoOverServerLimitIsSkippedWithItsSize checks.
    const QString path = m_dir->filePath(name);
    if (!noisePicture(QSize(2000, 1500)).save(path, "JPEG", 95))
        return {};
    m_photos << PhotoFields{path, QString(), QString(), QString(), QString()};
    return path;
}

// Three photos with different texts: one with a header and tags, one blank, one with non-ASCII
// text. The test checks signal order, progress reports and each stored form field against list
// order.
void tst_UploadRun::threePhotosInListOrder()
{
    const QStringList paths = makePhotos(3);
    setTexts(0, QStringLiteral("Fjord"), QStringLiteral("water, blue"));
    setTexts(1, QString(), QString()); // empty header: the file name is the caption
    setTexts(2, QStringLiteral("Café ☕"), QStringLiteral("ünïcode"));

    // The spies are created before start(), so signals emitted during start() itself are recorded
    // too.
    QSignalSpy started(m_run.get(), &UploadRun::photoStarted);
    QSignalSpy sent(m_run.get(), &UploadRun::photoSent);
    QSignalSpy total(m_run.get(), &UploadRun::totalProgress);
    QSignalSpy progress(m_run.get(), &UploadRun::fileProgress);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    // start() returns true and the run already reports itself running before any answer arrives.
    // The run only ends inside the event loop that waitFinished spins.
    QVERIFY(m_run->start(plainAlbum()));
    QVERIFY(m_run->isRunning());
    QVERIFY(waitFinished(finished));
    QVERIFY(!m_run->isRunning());

    // finished carries the Summary as its only argument. count is the number of photos in the run.
    const auto summary = finished.at(0).at(0).value<UploadRun::Summary>();
    QCOMPARE(summary.count, 3);
    QVERIFY(summary.skipped.isEmpty());
    QCOMPARE(started.size(), 3);
    // photoStarted carries (index, total, file name). For example, the second emission is (1, 3,
    // "photo_2.jpg").
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(started.at(i).at(0).toInt(), i);
        QCOMPARE(started.at(i).at(1).toInt(), 3);
        QCOMPARE(started.at(i).at(2).toString(), QStringLiteral("photo_%1.jpg").arg(i + 1));
        QCOMPARE(sent.at(i).at(0).toInt(), i);
    }
    // For three photos the run emits totalProgress exactly twice and the last value is 2. Any
    // change to how overall progress is reported must keep this count.
    QCOMPARE(total.size(), 2);
    QCOMPARE(total.at(1).at(0).toInt(), 2);
    // The file bar is never told a total of 0 (a busy indicator).
    QVERIFY(!progress.isEmpty());
    // Every fileProgress emission must have a positive second argument, the total.
    for (const auto &args : progress)
        QVERIFY(args.at(1).toInt() > 0);

    const auto uploads = m_server->uploads();
    QCOMPARE(uploads.size(), 3);
    const QStringList captions = {QStringLiteral("Fjord"), QStringLiteral("photo_2.jpg"),
                                  QStringLiteral("Café ☕")};
    const QStringList tags = {QStringLiteral("water, blue"), QString(), QStringLiteral("ünïcode")};
    for (int i = 0; i < 3; ++i) {
        const auto &upload = uploads.at(i);
        QFile file(paths.at(i));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // With no resize or keyword option, the sent bytes are the file on disk unchanged.
        QCOMPARE(upload.data, file.readAll());
        QCOMPARE(upload.album, QStringLiteral("15"));
        QCOMPARE(upload.fileName, QStringLiteral("photo_%1.jpg").arg(i + 1));
        // Each text goes in its own Gallery2 form field. The caption row for photo 2 shows the
        // file name taking the place of the empty header.
        QCOMPARE(upload.field(QStringLiteral("g2_form[caption]")), captions.at(i));
        QCOMPARE(upload.field(QStringLiteral("g2_form[extrafield.Summary]")),
                 QStringLiteral("summary %1").arg(i + 1));
        QCOMPARE(upload.field(QStringLiteral("g2_form[extrafield.Description]")),
                 QStringLiteral("line one\nline two of %1").arg(i + 1));
        QCOMPARE(upload.field(QStringLiteral("g2_form[extrafield.Tags]")), tags.at(i));
    }
    // After a finished run, the resume point is back at the first photo, so the next start() sends
    // from the beginning.
    QCOMPARE(m_run->currentIndex(), 0);
}

// The second photo has no tags of its own, so it gets the album tags alone, without a trailing
// separator.
void tst_UploadRun::albumTagsGoBeforePhotoTags()
{
    makePhotos(2);
    setTexts(0, QStringLiteral("A"), QStringLiteral("own"));
    setTexts(1, QStringLiteral("B"), QString());
    UploadRun::Options options = plainAlbum();
    options.albumTags = QStringLiteral("travel, summer");
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(options));
    QVERIFY(waitFinished(finished));
    QCOMPARE(m_server->uploads().size(), 2);
    QCOMPARE(m_server->uploads().at(0).field(QStringLiteral("g2_form[extrafield.Tags]")),
             QStringLiteral("travel, summer, own"));
    QCOMPARE(m_server->uploads().at(1).field(QStringLiteral("g2_form[extrafield.Tags]")),
             QStringLiteral("travel, summer"));
}

// Runs once with keywords written into the sent copy and once without.
void tst_UploadRun::tagsAsKeywords_data()
{
    QTest::addColumn<bool>("tagsAsKeywords");
    QTest::addRow("on") << true;
    QTest::addRow("off") << false;
}

// Whichever way the option is set, the photos on disk must keep their bytes and modification time.
// Only the copy that is sent may change.
void tst_UploadRun::tagsAsKeywords()
{
    QFETCH(bool, tagsAsKeywords);
    const QStringList paths = makePhotos(3);
    setTexts(0, QStringLiteral("A"), QStringLiteral("own, sea"));
    setTexts(1, QStringLiteral("B"), QString());
    // With album tags "travel, summer", this gives keywords travel, summer, Straße. "summer" is
    // already present so it is not repeated, and the empty piece between the commas is dropped.
    setTexts(2, QStringLiteral("C"), QStringLiteral(" summer ,, Straße "));
    // A fixed past timestamp, so any rewrite of the source file would show as a different
    // lastModified.
    const QDateTime old(QDate(2020, 1, 2), QTime(3, 4, 5));
    QList<QByteArray> originals;
    for (const QString &path : paths) {
        QFile file(path);
        // QFileDevice::setFileTime works only on an open file. ReadWrite also lets readAll() keep
        // the original bytes for the comparisons below.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        originals << file.readAll();
    }

    UploadRun::Options options = plainAlbum();
    options.albumTags = QStringLiteral("travel, summer");
    options.tagsAsKeywords = tagsAsKeywords;
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(options));
    QVERIFY(waitFinished(finished));

    const auto uploads = m_server->uploads();
    QCOMPARE(uploads.size(), 3);
    // Album tags first; one already there is not repeated.
    const QList<QStringList> keywords = {
        {"travel", "summer", "own", "sea"}, {"travel", "summer"}, {"travel", "summer", "Straße"}};
    // Only the third photo, whose keywords hold a non-ASCII letter, must carry a CharacterSet
    // value. The ASCII-only photos carry none.
    const QList<QStringList> characterSets = {{}, {}, {QStringLiteral("\x1b%G")}};
    for (int i = 0; i < 3; ++i) {
        const QByteArray &sent = uploads.at(i).data;
        if (tagsAsKeywords) {
            QCOMPARE(iptcValues(sent, "Iptc.Application2.Keywords"), keywords.at(i));
            QCOMPARE(iptcValues(sent, "Iptc.Envelope.CharacterSet"), characterSets.at(i));
            // The bytes differ once keywords are written, but the decoded pixels must match the
            // original, so only metadata changed.
            QCOMPARE(QImage::fromData(sent), QImage::fromData(originals.at(i)));
        } else {
            QCOMPARE(sent, originals.at(i));
        }
        // The Tags form field is the merged text in both rows, independent of the keyword option.
        QCOMPARE(uploads.at(i).field(QStringLiteral("g2_form[extrafield.Tags]")),
                 UploadRun::mergeTags(options.albumTags, m_photos.at(i).tags));
        QFile file(paths.at(i));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), originals.at(i));
        QCOMPARE(QFileInfo(paths.at(i)).lastModified(), old);
    }
}

// With the option on, a photo without a header or a title of its own is captioned by its base
// name; with it off, by the full file name. A header is used as is either way.
void tst_UploadRun::captionFromPhoto_data()
{
    QTest::addColumn<bool>("captionFromPhoto");
    QTest::addColumn<QStringList>("captions");
    // The plain photos have no title of their own: an empty header falls to the base name.
    QTest::addRow("on") << true << QStringList{"Fjord", "photo_2"};
    QTest::addRow("off") << false << QStringList{"Fjord", "photo_2.jpg"};
}

void tst_UploadRun::captionFromPhoto()
{
    QFETCH(bool, captionFromPhoto);
    QFETCH(QStringList, captions);
    makePhotos(2);
    setTexts(0, QStringLiteral("Fjord"), QString());
    setTexts(1, QString(), QString());

    UploadRun::Options options = plainAlbum();
    options.captionFromPhoto = captionFromPhoto;
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(options));
    QVERIFY(waitFinished(finished));

    const auto uploads = m_server->uploads();
    QCOMPARE(uploads.size(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
        QCOMPARE(uploads.at(i).field(QStringLiteral("g2_form[caption]")), captions.at(i));
}

// An empty list is refused at start(): nothing is emitted and the session is not left busy, so a
// later run can use it.
void tst_UploadRun::emptyListDoesNotStart()
{
    QSignalSpy started(m_run.get(), &UploadRun::photoStarted);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(!m_run->start(plainAlbum()));
    QVERIFY(!m_run->isRunning());
    QCOMPARE(started.size(), 0);
    QCOMPARE(finished.size(), 0);
    QVERIFY(!m_session->isBusy());
}

// Cancels from inside the server's requestReceived when the second add-item arrives, so photo 2
// reaches the server while its answer is still pending.
void tst_UploadRun::cancelDuringSecondOfFive()
{
    makePhotos(5);
    int addItems = 0;
    connect(m_server.get(), &TestGalleryServer::requestReceived, this, [this, &addItems] {
        // requests().last() is the request that just arrived. addItems counts only add-item
        // commands, so login and album requests are not counted.
        if (m_server->requests().last().command() == QLatin1String("add-item") && ++addItems == 2)
            m_run->cancel();
    });
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QSignalSpy sent(m_run.get(), &UploadRun::photoSent);
    QVERIFY(m_run->start(plainAlbum()));
    QVERIFY(waitFinished(finished));
    // The server had stored photo 2 when its answer was abandoned; nothing more was sent.
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg", "photo_2.jpg"}));
    const auto summary = finished.at(0).at(0).value<UploadRun::Summary>();
    QVERIFY(summary.cancelled);
    // count stays at the five photos in the list, while sent counts only photos whose answer came
    // back. Photo 2 is stored on the server but not counted.
    QCOMPARE(summary.count, 5);
    QCOMPARE(summary.sent, 1);
    QCOMPARE(sent.size(), 1);
    QVERIFY(summary.skipped.isEmpty());
    // cancel() leaves no resume point: currentIndex goes back to 0, unlike stop(), which keeps it
    // at the failed photo (see droppedConnectionThenStopResumesLater).
    QCOMPARE(m_run->currentIndex(), 0);
    QVERIFY(!m_run->isRunning());
    QVERIFY(!m_session->isBusy());
}

// The rows are photo_1, slow.jpg, photo_2. Only the middle one is large enough to stall behind the
// throttle.
void tst_UploadRun::cancelAbortsSlowPhotoAtOnce()
{
    makePhotos(1);
    // A few MB at 50 kB/s: far more than the kernel buffers, and a minute to send.
    QVERIFY(!largePhoto(QStringLiteral("slow.jpg")).isEmpty());
    makePhotos(1);
    // The throttle is set when the first upload is stored, so photo_1 goes at full speed and only
    // slow.jpg is read at 50 kB/s.
    connect(m_server.get(), &TestGalleryServer::uploadStored, this,
            [this] { m_server->setReadThrottle(50 * 1024); });
    QSignalSpy started(m_run.get(), &UploadRun::photoStarted);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(plainAlbum()));
    // Two photoStarted emissions mean slow.jpg has begun sending.
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 2, 10000);
    // The slow photo is on its way: the server reads it for a minute.
    QVERIFY(m_session->isBusy());
    QTest::qWait(100);
    QVERIFY(m_session->isBusy());

    m_run->cancel();
    // finished is already recorded right after cancel() returns, with no event loop in between, so
    // cancel ends the run at once instead of waiting for the slow request.
    QCOMPARE(finished.size(), 1);
    const auto summary = finished.at(0).at(0).value<UploadRun::Summary>();
    QVERIFY(summary.cancelled);
    QCOMPARE(summary.count, 3);
    QCOMPARE(summary.sent, 1);
    // Cancelling never touches the list: all three rows are still there.
    QCOMPARE(m_photos.size(), 3);
    QVERIFY(!m_run->isRunning());
    QVERIFY(!m_session->isBusy());
    // The aborted photo does not complete on the server. (Lifting the throttle now could
    // still let bytes that sit in the loopback buffers arrive whole: that is the kernel's
    // doing, not the client's, so the server stays slow here.)
    QTest::qWait(300);
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg"}));
}

// The fault's -1 keeps it in force for every later add-item until clearFaults(). Each attempt at
// photo 2 is dropped partway through its body.
void tst_UploadRun::droppedConnectionThenStopResumesLater()
{
    makePhotos(5);
    // Photo 1 goes through; from photo 2 on every connection is dropped (Qt retries).
    connect(m_server.get(), &TestGalleryServer::uploadStored, this, [this] {
        if (m_server->uploads().size() == 1)
            m_server->setFault(TestGalleryServer::Fault::dropMidBody(), -1,
                               QStringLiteral("add-item"));
    });
    QSignalSpy failed(m_run.get(), &UploadRun::transportFailed);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(plainAlbum()));
    // The run reports the drop with a non-empty message and then waits for an answer. stop() ends
    // it without finished and keeps the resume point at photo 2, index 1.
    QVERIFY(failed.wait(15000));
    QVERIFY(!failed.at(0).at(0).toString().isEmpty());
    m_run->stop();
    QVERIFY(!m_run->isRunning());
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg"}));
    QCOMPARE(m_run->currentIndex(), 1);
    QCOMPARE(finished.size(), 0);

    m_server->clearFaults();
    // Removes every connection from the server to this object, so no handler from the first run
    // acts on the resumed one.
    disconnect(m_server.get(), nullptr, this, nullptr);
    QSignalSpy started(m_run.get(), &UploadRun::photoStarted);
    // The second start() resumes at index 1: the first photoStarted of this run is photo_2.jpg,
    // and photo_1 is not sent twice.
    QVERIFY(m_run->start(plainAlbum()));
    QVERIFY(waitFinished(finished));
    QCOMPARE(started.at(0).at(0).toInt(), 1);
    QCOMPARE(started.at(0).at(2).toString(), QStringLiteral("photo_2.jpg"));
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg", "photo_2.jpg", "photo_3.jpg",
                                              "photo_4.jpg", "photo_5.jpg"}));
}

// The handler clears the fault and calls retry() while transportFailed is still being emitted.
// Retry resends photo 2 and the run carries on to photo 3, with exactly one failure reported.
void tst_UploadRun::droppedConnectionThenRetrySendsAgain()
{
    makePhotos(3);
    connect(m_server.get(), &TestGalleryServer::uploadStored, this, [this] {
        if (m_server->uploads().size() == 1)
            m_server->setFault(TestGalleryServer::Fault::dropBeforeBody(), -1,
                               QStringLiteral("add-item"));
    });
    connect(m_run.get(), &UploadRun::transportFailed, this, [this] {
        m_server->clearFaults();
        m_run->retry();
    });
    QSignalSpy failed(m_run.get(), &UploadRun::transportFailed);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(plainAlbum()));
    QVERIFY(waitFinished(finished));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg", "photo_2.jpg", "photo_3.jpg"}));
}

// The fault count of 1 refuses only the next add-item, photo 2, with a 403 and a text. The run
// reports it and waits.
void tst_UploadRun::serverRefusalWaitsThenStops()
{
    makePhotos(3);
    connect(m_server.get(), &TestGalleryServer::uploadStored, this, [this] {
        if (m_server->uploads().size() == 1)
            m_server->setFault(
                TestGalleryServer::Fault::statusError(
                    403, QStringLiteral("Upload failed: no space left on the server")),
                1, QStringLiteral("add-item"));
    });
    QSignalSpy refused(m_run.get(), &UploadRun::refused);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(plainAlbum()));
    QVERIFY(refused.wait(15000));
    // The refusal message is the file name, " was not accepted.", a line break, then the server's
    // text unchanged.
    QCOMPARE(refused.at(0).at(0).toString(),
             QStringLiteral("photo_2.jpg was not accepted.\nUpload failed: no space left on the "
                            "server"));
    // The run waits for an answer; stop() ends it there.
    QVERIFY(m_run->isRunning());
    m_run->stop();
    QVERIFY(!m_run->isRunning());
    // stop() keeps the resume point at the refused photo. No finished is emitted and nothing
    // further is uploaded.
    QCOMPARE(m_run->currentIndex(), 1);
    // Nothing more is sent after the refusal.
    QTest::qWait(100);
    QVERIFY(!m_session->isBusy());
    QCOMPARE(finished.size(), 0);
    QCOMPARE(m_server->uploads().size(), 1);
}

// Each row pairs a fault on photo 2 with an answer. reason is the text the skipped entry must
// contain, ignoring case; the retry row has none to check.
void tst_UploadRun::failureAnswered_data()
{
    QTest::addColumn<TestGalleryServer::Fault>("fault");
    QTest::addColumn<bool>("retry");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("reason");
    // Refusal and drop differ in how they are reported: the 403 arrives as refused, the dropped
    // connection as transportFailed. One answer lambda handles both.
    const auto refusal = TestGalleryServer::Fault::statusError(403, "Upload failed: disk full");
    const auto drop = TestGalleryServer::Fault::dropBeforeBody();
    QTest::addRow("refusal, skip") << refusal << false << QStringList{"photo_1.jpg", "photo_3.jpg"}
                                   << "Upload failed: disk full";
    QTest::addRow("refusal, retry")
        << refusal << true << QStringList{"photo_1.jpg", "photo_2.jpg", "photo_3.jpg"} << "";
    QTest::addRow("dropped, skip")
        << drop << false << QStringList{"photo_1.jpg", "photo_3.jpg"} << "closed";
}

void tst_UploadRun::failureAnswered()
{
    QFETCH(TestGalleryServer::Fault, fault);
    QFETCH(bool, retry);
    QFETCH(QStringList, stored);
    QFETCH(QString, reason);
    const QStringList paths = makePhotos(3);
    // fault is captured by value, so the handler keeps its own copy after QFETCH's local goes out
    // of scope.
    connect(m_server.get(), &TestGalleryServer::uploadStored, this, [this, fault] {
        if (m_server->uploads().size() == 1)
            m_server->setFault(fault, -1, QStringLiteral("add-item"));
    });
    int failures = 0;
    // Clearing the fault before answering means a retry reaches a healthy server. failures must
    // end at 1, so retry or skip must not bring a second failure.
    const auto answer = [this, retry, &failures] {
        ++failures;
        m_server->clearFaults();
        if (retry)
            m_run->retry();
        else
            m_run->skip();
    };
    connect(m_run.get(), &UploadRun::refused, this, answer);
    connect(m_run.get(), &UploadRun::transportFailed, this, answer);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(plainAlbum()));
    QVERIFY(waitFinished(finished));
    QCOMPARE(failures, 1);
    QCOMPARE(uploadedNames(), stored);
    const auto summary = finished.at(0).at(0).value<UploadRun::Summary>();
    QVERIFY(!summary.cancelled);
    QCOMPARE(summary.count, 3);
    // sent equals the number of stored names: 3 after a retry, 2 after a skip.
    QCOMPARE(summary.sent, stored.size());
    if (retry) {
        QVERIFY(summary.skipped.isEmpty());
    } else {
        QCOMPARE(summary.skipped.size(), 1);
        // A skipped entry has the form "path (reason)". Here the path is photo_2's and the reason
        // is the refusal text or "closed".
        QVERIFY2(summary.skipped.first().startsWith(paths.at(1) + " (") &&
                     summary.skipped.first().contains(reason, Qt::CaseInsensitive),
                 qPrintable(summary.skipped.first()));
    }
}

// Photos 1 and 3 are marked sent. UnsentOnly then sends photos 2 and 4 (count 2); All sends all
// four (count 4).
void tst_UploadRun::selection_data()
{
    QTest::addColumn<UploadRun::Selection>("selection");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("count");
    QTest::addRow("unsent only") << UploadRun::Selection::UnsentOnly
                                 << QStringList{"photo_2.jpg", "photo_4.jpg"} << 2;
    QTest::addRow("all") << UploadRun::Selection::All
                         << QStringList{"photo_1.jpg", "photo_2.jpg", "photo_3.jpg", "photo_4.jpg"}
                         << 4;
}

// The first run uses the default options and stores three photos before the fault is armed. Photo
// 4 then fails, and stop() leaves the resume point at index 3.
void tst_UploadRun::selection()
{
    QFETCH(UploadRun::Selection, selection);
    QFETCH(QStringList, stored);
    QFETCH(int, count);
    makePhotos(4);
    m_photos[0].sent = true;
    m_photos[2].sent = true;
    // A run stopped at the last photo: resuming would start there; these start at the first.
    connect(m_server.get(), &TestGalleryServer::uploadStored, this, [this] {
        if (m_server->uploads().size() == 3)
            m_server->setFault(TestGalleryServer::Fault::dropBeforeBody(), -1,
                               QStringLiteral("add-item"));
    });
    QSignalSpy failed(m_run.get(), &UploadRun::transportFailed);
    QVERIFY(m_run->start(plainAlbum()));
    QVERIFY(failed.wait(15000));
    m_run->stop();
    QCOMPARE(m_run->currentIndex(), 3);
    disconnect(m_server.get(), nullptr, this, nullptr);
    m_server->clearFaults();
    // clearRecords() forgets the first run's uploads, so the names compared below are only the
    // second run's.
    m_server->clearRecords();

    UploadRun::Options options = plainAlbum();
    options.selection = selection;
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(options));
    QVERIFY(waitFinished(finished));
    QCOMPARE(uploadedNames(), stored);
    const auto summary = finished.at(0).at(0).value<UploadRun::Summary>();
    // count and sent are both the number of selected photos, not the list length.
    QCOMPARE(summary.count, count);
    QCOMPARE(summary.sent, count);
    // Photos left out as sent before are not listed as skipped.
    QVERIFY(summary.skipped.isEmpty());
}

// Photo 2's file is deleted and photo 4's path is made to point at a folder. Both are skipped and
// the run still stores photos 1 and 3.
void tst_UploadRun::unpreparablePhotosAreSkippedAndReported()
{
    const QStringList paths = makePhotos(4);
    QVERIFY(QFile::remove(paths.at(1)));
    // A folder where a photo was: it exists but cannot be read.
    const QString folder = m_dir->filePath(QStringLiteral("folder.jpg"));
    QVERIFY(QDir().mkdir(folder));
    // The folder's name ends in .jpg, yet opening it as a photo still fails.
    m_photos[3].img_path = folder;

    QSignalSpy skipped(m_run.get(), &UploadRun::photoSkipped);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(plainAlbum()));
    QVERIFY(waitFinished(finished));
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg", "photo_3.jpg"}));

    QCOMPARE(skipped.size(), 2);
    // A missing file is only listed; a file that cannot be opened is also shown at once.
    const auto missing = skipped.at(0).at(0).value<UploadRun::SkippedPhoto>();
    QCOMPARE(missing.index, 1);
    QCOMPARE(missing.path, paths.at(1));
    QVERIFY(!missing.reason.isEmpty());
    QVERIFY(missing.messageText.isEmpty());
    const auto unreadable = skipped.at(1).at(0).value<UploadRun::SkippedPhoto>();
    QCOMPARE(unreadable.index, 3);
    QCOMPARE(unreadable.messageTitle, QStringLiteral("Error"));
    QCOMPARE(unreadable.messageText, QStringLiteral("Error open file %1").arg(folder));

    const auto summary = finished.at(0).at(0).value<UploadRun::Summary>();
    QCOMPARE(summary.skipped.size(), 2);
    // Summary entries are "path (reason)", in list order.
    QVERIFY(summary.skipped.at(0).startsWith(paths.at(1) + QStringLiteral(" (")));
    QVERIFY(summary.skipped.at(1).startsWith(folder + QStringLiteral(" (")));
}

// 2000x1500 scaled to fit 1024x1024 while keeping its aspect ratio: the width limit gives
// 1024/2000 = 0.512, and 1500 x 0.512 = 768, so 1024x768.
void tst_UploadRun::resizedUploadHasLimitSize()
{
    makePhotos(1, QSize(2000, 1500));
    UploadRun::Options options = plainAlbum();
    options.resizeMode = true;
    options.resizeLimits = QSize(1024, 1024);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(options));
    QVERIFY(waitFinished(finished));
    QCOMPARE(m_server->uploads().size(), 1);
    QImage uploaded;
    QVERIFY(uploaded.loadFromData(m_server->uploads().first().data));
    QCOMPARE(uploaded.size(), QSize(1024, 768));
}

// After photo 1 is sent, the list is cut to one row. The run reads the count through PhotoSource,
// finds no next photo and ends, leaving the session idle.
void tst_UploadRun::photosRemovedDuringRunEndIt()
{
    makePhotos(4);
    // Escape can hide the progress dialog and let the user delete photos mid-run.
    connect(m_run.get(), &UploadRun::photoSent, this, [this](int index) {
        if (index == 0)
            m_photos = m_photos.mid(0, 1);
    });
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(plainAlbum()));
    QVERIFY(waitFinished(finished));
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg"}));
    QVERIFY(!m_session->isBusy());
}

// The fault arms once three uploads are stored, so photo 4 fails and stop() keeps resume point 3.
void tst_UploadRun::runAfterListShrankStartsFromFirst()
{
    makePhotos(4);
    // The run stops for good at the fourth photo ...
    connect(m_server.get(), &TestGalleryServer::uploadStored, this, [this] {
        if (m_server->uploads().size() == 3)
            m_server->setFault(TestGalleryServer::Fault::dropBeforeBody(), -1,
                               QStringLiteral("add-item"));
    });
    QSignalSpy failed(m_run.get(), &UploadRun::transportFailed);
    QVERIFY(m_run->start(plainAlbum()));
    QVERIFY(failed.wait(15000));
    m_run->stop();
    QCOMPARE(m_run->currentIndex(), 3);

    // ... then the list loses photos: the next run starts from the first one left.
    m_server->clearFaults();
    m_server->clearRecords();
    // With two rows left, resume point 3 no longer exists, so the next start() begins at row 0 and
    // photos 1 and 2 are sent again.
    m_photos = m_photos.mid(0, 2);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(plainAlbum()));
    QVERIFY(waitFinished(finished));
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg", "photo_2.jpg"}));
}

// "expire" ends the server's sessions and "token" resets its auth tokens. afterUploads 0 does this
// before start(); otherwise it happens once that many uploads are stored.
void tst_UploadRun::endedSessionIsRenewedAndNothingSentTwice_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("afterUploads");
    QTest::addRow("sessions expired before Send") << "expire" << 0;
    QTest::addRow("sessions expired after the first photo") << "expire" << 1;
    QTest::addRow("auth token reset before Send") << "token" << 0;
    QTest::addRow("auth token reset after the second photo") << "token" << 2;
}

void tst_UploadRun::endedSessionIsRenewedAndNothingSentTwice()
{
    QFETCH(QString, what);
    QFETCH(int, afterUploads);
    makePhotos(3);
    // what is captured by value, so the copy inside the uploadStored handler stays valid.
    const auto endSession = [this, what] {
        if (what == QLatin1String("expire"))
            m_server->expireSessions();
        else
            m_server->resetAuthTokens();
    };
    if (afterUploads == 0)
        endSession();
    else
        connect(m_server.get(), &TestGalleryServer::uploadStored, this,
                [this, afterUploads, endSession] {
                    if (m_server->uploads().size() == afterUploads)
                        endSession();
                });

    QSignalSpy renewed(m_session.get(), &GallerySession::sessionRenewed);
    QSignalSpy refused(m_run.get(), &UploadRun::refused);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(plainAlbum()));
    QVERIFY(waitFinished(finished));
    QCOMPARE(refused.size(), 0);
    // Exactly one renewal and two logins in all: one from connectSession and one to renew. Each
    // photo is stored once, so the request that met the ended session was not counted as stored.
    QCOMPARE(renewed.size(), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 2);
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg", "photo_2.jpg", "photo_3.jpg"}));
    QCOMPARE(finished.at(0).at(0).value<UploadRun::Summary>().skipped, QStringList());
    QCOMPARE(m_session->state(), GallerySession::State::Connected);
}

// Sessions are expired before the run and anna is added again with a different password, so the
// run's attempt to log in again fails.
void tst_UploadRun::failedRenewalInterruptsRun()
{
    makePhotos(2);
    m_server->expireSessions();
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("changed on the server"));
    QSignalSpy failed(m_session.get(), &GallerySession::failed);
    QSignalSpy interrupted(m_run.get(), &UploadRun::interrupted);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(plainAlbum()));
    // A failed renewal ends the run with interrupted, not finished. The resume point stays at 0
    // and nothing reaches the server.
    QVERIFY(interrupted.wait(15000));
    QVERIFY(!m_run->isRunning());
    QCOMPARE(failed.size(), 1);
    const auto failure = failed.at(0).at(0).value<GalleryFailure>();
    // The session reports the failed renewal as a Transport failure whose text says logging in
    // again failed, and drops to NotConnected.
    QCOMPARE(failure.kind, GalleryFailure::Kind::Transport);
    QVERIFY2(failure.text.contains(QStringLiteral("logging in again failed")),
             qPrintable(failure.text));
    QCOMPARE(m_session->state(), GallerySession::State::NotConnected);
    QCOMPARE(m_run->currentIndex(), 0);
    QCOMPARE(finished.size(), 0);
    QVERIFY(m_server->uploads().isEmpty());
}

// One limit is set to 1 MiB (1048576 bytes) and the other to 0, so each row tests one of the two
// limit kinds.
void tst_UploadRun::photoOverServerLimitIsSkippedWithItsSize_data()
{
    QTest::addColumn<qint64>("fileLimit");
    QTest::addColumn<qint64>("postLimit");
    QTest::addRow("over the file limit") << qint64(1024 * 1024) << qint64(0);
    QTest::addRow("over the post limit") << qint64(0) << qint64(1024 * 1024);
}

// The rows are photo_1, large.jpg (over 1 MiB), after.jpg. The large photo is skipped and the run
// carries on to the photo after it.
void tst_UploadRun::photoOverServerLimitIsSkippedWithItsSize()
{
    QFETCH(qint64, fileLimit);
    QFETCH(qint64, postLimit);
    makePhotos(1);
    const QString large = largePhoto(QStringLiteral("large.jpg"));
    QVERIFY(!large.isEmpty());
    const qint64 bytes = QFileInfo(large).size();
    QVERIFY2(bytes > 1024 * 1024, qPrintable(QString::number(bytes)));
    const QString after = m_dir->filePath(QStringLiteral("after.jpg"));
    // after.jpg copies photo_1's bytes under a new name, giving a small photo after the large one.
    QVERIFY(QFile::copy(m_photos.first().img_path, after));
    m_photos << PhotoFields{after, QString(), QString(), QString(), QString()};
    m_server->setUploadLimits(fileLimit, postLimit);

    QSignalSpy skipped(m_run.get(), &UploadRun::photoSkipped);
    QSignalSpy refused(m_run.get(), &UploadRun::refused);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(plainAlbum()));
    QVERIFY(waitFinished(finished));
    QCOMPARE(refused.size(), 0);
    QCOMPARE(skipped.size(), 1);
    const auto photo = skipped.at(0).at(0).value<UploadRun::SkippedPhoto>();
    QCOMPARE(photo.index, 1);
    QCOMPARE(photo.path, large);
    // Its size as the window shows sizes; no box at once, the advice goes with the summary.
    QCOMPARE(photo.reason, QStringLiteral("%1, probably larger than the server accepts")
                               .arg(QLocale().formattedDataSize(bytes, 1)));
    QVERIFY(photo.messageText.isEmpty());
    // advice is a separate field from reason and must suggest resizing before upload.
    QVERIFY2(photo.advice.contains(QStringLiteral("Resize images before upload")),
             qPrintable(photo.advice));
    const auto summary = finished.at(0).at(0).value<UploadRun::Summary>();
    QCOMPARE(summary.skipped.size(), 1);
    QVERIFY(summary.skipped.first().startsWith(large));
    // The run went on: the photos before and after the large one are stored, once each.
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg", "after.jpg"}));
    // A size refusal is not a lost session: no second login.
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 1);
}

// Both rows delete the target album mid-run. The large row puts an over-limit photo right where
// the refusal happens.
void tst_UploadRun::deletedAlbumIsNamedNotBlamedOnSize_data()
{
    QTest::addColumn<bool>("large");
    // Gallery2 answers both as it answers a file over PHP's upload limit.
    QTest::addRow("photo large enough to be over a limit") << true;
    QTest::addRow("small photo") << false;
}

// In the large row, largePhoto is appended as row 4 and takeLast moves it into row 1, giving
// photo_1, large.jpg, photo_3.
void tst_UploadRun::deletedAlbumIsNamedNotBlamedOnSize()
{
    QFETCH(bool, large);
    makePhotos(3);
    if (large) {
        QVERIFY(!largePhoto(QStringLiteral("large.jpg")).isEmpty());
        m_photos[1] = m_photos.takeLast();
    }
    // Album "16" is added so the check on the reloaded tree can confirm other albums survive.
    m_server->addAlbum(QStringLiteral("16"), QStringLiteral("Other"), QStringLiteral("7"));
    // Deleted in the gallery's web pages while the first photo was on its way.
    connect(m_server.get(), &TestGalleryServer::uploadStored, this,
            [this] { m_server->removeAlbum(QStringLiteral("15")); });

    QSignalSpy albumRefused(m_run.get(), &UploadRun::albumRefused);
    QSignalSpy skipped(m_run.get(), &UploadRun::photoSkipped);
    QSignalSpy refused(m_run.get(), &UploadRun::refused);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(plainAlbum()));
    // Waits for any of the three outcomes, so a wrong outcome fails on the assertions below rather
    // than on a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!albumRefused.isEmpty() || !refused.isEmpty() || !finished.isEmpty(),
                             15000);
    QVERIFY2(skipped.isEmpty(),
             qPrintable(skipped.value(0).value(0).value<UploadRun::SkippedPhoto>().reason));
    QVERIFY2(refused.isEmpty(), qPrintable(refused.value(0).value(0).toString()));
    QCOMPARE(albumRefused.size(), 1);
    // The message names the album by albumTitle from the options, "Plain", not by its id.
    QCOMPARE(albumRefused.at(0).at(0).toString(),
             QStringLiteral("The album \"Plain\" no longer exists on the gallery. Choose another "
                            "album and send again: the photos not sent yet go then."));
    QVERIFY(!m_run->isRunning());
    // The resume point stays at the refused photo, so sending again after choosing another album
    // starts there.
    QCOMPARE(m_run->currentIndex(), 1);
    // The tree was loaded again to find out: the album is gone from it, the other one is there.
    QCOMPARE(m_server->requestCount(QStringLiteral("fetch-albums-prune")), 2);
    AlbumTreeModel *albums = m_session->albumModel();
    QVERIFY(!albums->findAlbum(QStringLiteral("15")).isValid());
    QVERIFY(albums->findAlbum(QStringLiteral("16")).isValid());
    // Nothing more is sent into the gone album, and no login is repeated.
    QTest::qWait(100);
    QCOMPARE(finished.size(), 0);
    // Two add-items (photo 1 and the refused photo 2) and one login: nothing is sent into the gone
    // album, and the refusal is not taken for a lost session.
    QCOMPARE(m_server->requestCount(QStringLiteral("add-item")), 2);
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 1);
}

// After the first photo is stored, anna loses the right to add items to album 15. The run must
// stop with an album refusal, not renew the session.
void tst_UploadRun::refusalAsTheUserIsNoLostSession()
{
    makePhotos(3);
    // An administrator takes the right away after the first photo.
    connect(m_server.get(), &TestGalleryServer::uploadStored, this,
            [this] { m_server->denyAddItems(QStringLiteral("15"), QStringLiteral("anna")); });

    QSignalSpy albumRefused(m_run.get(), &UploadRun::albumRefused);
    QSignalSpy refused(m_run.get(), &UploadRun::refused);
    QSignalSpy renewed(m_session.get(), &GallerySession::sessionRenewed);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(plainAlbum()));
    QTRY_VERIFY_WITH_TIMEOUT(!albumRefused.isEmpty() || !refused.isEmpty() || !finished.isEmpty(),
                             15000);
    // Answered as anna, not as the guest: no new login, and the photo went once.
    QCOMPARE(renewed.size(), 0);
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 1);
    // Photo 2 was tried once; no retry with a new login followed.
    QCOMPARE(m_server->requestCount(QStringLiteral("add-item")), 2);
    QVERIFY2(refused.isEmpty(), qPrintable(refused.value(0).value(0).toString()));
    QCOMPARE(albumRefused.size(), 1);
    // In words, without the server's numbers; no question offers to send it again.
    const QString message = albumRefused.at(0).at(0).toString();
    QVERIFY2(message.startsWith(QStringLiteral("anna may not add photos to \"Plain\".")),
             qPrintable(message));
    // Checking for "id" also rejects any word that contains those letters, so the message must
    // avoid them entirely.
    QVERIFY2(!message.contains(QStringLiteral("id")) && !message.contains(QStringLiteral("15")),
             qPrintable(message));
    QCOMPARE(refused.size(), 0);
    QVERIFY(!m_run->isRunning());
    // The run stops at the refused photo while the session stays connected.
    QCOMPARE(m_run->currentIndex(), 1);
    QTest::qWait(100);
    QCOMPARE(m_server->requestCount(QStringLiteral("add-item")), 2);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(m_session->state(), GallerySession::State::Connected);
}

// Expands to main(), which runs every private slot. The definitions after it still compile because
// all of them are declared in the class.
QTEST_MAIN(tst_UploadRun)
void tst_UploadRun::nextPhotoPreparedAheadFollowsEdits_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QSize>("size");
    QTest::addRow("nothing") << ""
                             << "photo_2.jpg" << QStringList{"harbour"} << QSize(640, 480);
    QTest::addRow("texts") << "texts"
                           << "Changed" << QStringList{"harbour"} << QSize(640, 480);
    QTest::addRow("tags written into the copy")
        << "tags"
        << "photo_2.jpg" << QStringList{"fresh"} << QSize(640, 480);
    QTest::addRow("turned") << "turn"
                            << "photo_2.jpg" << QStringList{"harbour"} << QSize(480, 640);
    QTest::addRow("file replaced") << "replace"
                                   << "photo_2.jpg" << QStringList{"harbour"} << QSize(320, 240);
}

// The second photo is prepared while the first is on the wire; an edit made after that, before
// its turn, is what goes out: texts as they stand, and a copy made again when what it was made
// from changed.
void tst_UploadRun::nextPhotoPreparedAheadFollowsEdits()
{
    QFETCH(QString, edit);
    QFETCH(QString, caption);
    QFETCH(QStringList, keywords);
    QFETCH(QSize, size);

    const QStringList paths = makePhotos(3);
    // Every photo gets tag "harbour" and keywords are written into the sent copy, so a copy
    // prepared ahead holds the old tags unless it is made again.
    for (PhotoFields &fields : m_photos)
        fields.tags = QStringLiteral("harbour");
    UploadRun::Options options = plainAlbum();
    options.tagsAsKeywords = true;
    // The edit happens when photo 0's photoSent arrives, after photo 2 was prepared ahead. It
    // applies only to m_photos[1].
    connect(m_run.get(), &UploadRun::photoSent, this, [&](int index) {
        if (index != 0)
            return;
        PhotoFields &second = m_photos[1];
        if (edit == "texts") {
            second.header = QStringLiteral("Changed");
            second.description = QStringLiteral("New words");
        } else if (edit == "tags") {
            second.tags = QStringLiteral("fresh");
        } else if (edit == "turn") {
            second.transform = PhotoTransform::rotateRight();
        } else if (edit == "replace") {
            // The file at photo 2's path is replaced by a smaller picture with the same name, so
            // only its contents show the change.
            QFile::remove(paths.at(1));
            QDir().mkpath(m_dir->filePath(QStringLiteral("other")));
            writePlainPhotos(m_dir->filePath(QStringLiteral("other")), 1, QSize(320, 240));
            QFile::copy(m_dir->filePath(QStringLiteral("other/photo_1.jpg")), paths.at(1));
        }
    });
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(options));
    QVERIFY(waitFinished(finished));

    const auto uploads = m_server->uploads();
    QCOMPARE(uploads.size(), 3);
    const auto &second = uploads.at(1);
    QCOMPARE(second.field(QStringLiteral("g2_form[caption]")), caption);
    // The description is empty unless edited, because makePhotos leaves it blank and setTexts is
    // not called here.
    QCOMPARE(second.field(QStringLiteral("g2_form[extrafield.Description]")),
             edit == "texts" ? QStringLiteral("New words") : QString());
    // Compared with the row's current tags, so the tags row expects "fresh".
    QCOMPARE(second.field(QStringLiteral("g2_form[extrafield.Tags]")), m_photos.at(1).tags);
    QCOMPARE(iptcValues(second.data, "Iptc.Application2.Keywords"), keywords);
    QCOMPARE(QImage::fromData(second.data).size(), size);
    // The third photo, not edited, keeps its keyword.
    QCOMPARE(iptcValues(uploads.at(2).data, "Iptc.Application2.Keywords"), QStringList{"harbour"});
}

// Cancel right after the first photo, while the second (a large one to scale) is still being
// prepared ahead or has just gone on the wire: the run ends at once, marked cancelled, and
// nothing more is sent.
void tst_UploadRun::cancelWhileNextPhotoIsPrepared()
{
    // Resizing is on and the second photo is large, so preparing it takes a while and can overlap
    // the cancel.
    makePhotos(1);
    largePhoto(QStringLiteral("large.jpg"));
    UploadRun::Options options = plainAlbum();
    options.resizeMode = true;
    options.resizeLimits = QSize(1024, 1024);
    // The cancel is queued, so it runs from the event loop after photoSent(0) has returned,
    // between the two photos.
    const auto connection = connect(m_run.get(), &UploadRun::photoSent, this, [this](int index) {
        if (index == 0)
            QMetaObject::invokeMethod(
                this, [this] { m_run->cancel(); }, Qt::QueuedConnection);
    });
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    QVERIFY(m_run->start(options));
    QVERIFY(waitFinished(finished));
    const auto summary = finished.at(0).at(0).value<UploadRun::Summary>();
    QVERIFY(summary.cancelled);
    QCOMPARE(summary.sent, 1);
    QCOMPARE(m_server->uploads().size(), 1);
    QVERIFY(!m_run->isRunning());
    // The next run starts afresh and sends both.
    disconnect(connection);
    m_server->clearRecords();
    QVERIFY(m_run->start(options));
    QVERIFY(waitFinished(finished));
    QCOMPARE(m_server->uploads().size(), 2);
}

// sent is the expected summary count. In the cancel row the server stores one more photo than
// that.
void tst_UploadRun::piwigoPhotosAreInTheAlbumWhenTheRunEnds_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("sent");
    QTest::addRow("run finished") << "finished" << 3;
    QTest::addRow("cancelled during the second") << "cancel" << 1;
    QTest::addRow("stopped after the second was refused") << "stop" << 1;
    QTest::addRow("the gallery refused the end") << "refused end" << 3;
}

// Piwigo keeps photos added through its API in its lounge, out of their album, until told the
// upload is over (or five minutes later): the run tells it, however it ends.
void tst_UploadRun::piwigoPhotosAreInTheAlbumWhenTheRunEnds()
{
    // The rows are photo_1 and photo_2, which go in single requests, and large.jpg, which goes in
    // chunks.
    QFETCH(QString, end);
    QFETCH(int, sent);
    connectPiwigo();
    makePhotos(2);
    // The third in chunks: the lounge takes photos from both ways in.
    QVERIFY(!largePhoto(QStringLiteral("large.jpg")).isEmpty());
    // std::exchange sets the flag and returns its old value, so each handler acts at most once.
    // The shared_ptr keeps the flag alive in the lambda copies after this function returns.
    auto once = std::make_shared<bool>(false);
    if (end == QLatin1String("cancel")) {
        // The cancel happens when the second addSimple request arrives, so photo 2 reaches the
        // server while its answer is abandoned.
        connect(m_piwigo.get(), &TestPiwigoServer::requestReceived, this, [this, once] {
            if (m_piwigo->requestCount(QStringLiteral("pwg.images.addSimple")) == 2 &&
                !std::exchange(*once, true))
                m_run->cancel();
        });
    } else if (end == QLatin1String("stop")) {
        // The fault is armed when the first addSimple arrives and answers the next one with an
        // HTML 503 page once, so photo 2 is refused.
        connect(m_piwigo.get(), &TestPiwigoServer::requestReceived, this, [this, once] {
            if (m_piwigo->requestCount(QStringLiteral("pwg.images.addSimple")) == 1 &&
                !std::exchange(*once, true))
                m_piwigo->setFault(
                    TestPiwigoServer::Fault::htmlPage(503, QStringLiteral("Service Unavailable")),
                    1, QStringLiteral("pwg.images.addSimple"));
        });
    } else if (end == QLatin1String("refused end")) {
        // Only the end-of-upload call is refused once. The three photos stay in the lounge and
        // albumLater reports them.
        m_piwigo->setFault(TestPiwigoServer::Fault::htmlPage(503, QStringLiteral("Busy")), 1,
                           QStringLiteral("pwg.images.uploadCompleted"));
    }
    // Every refusal is answered with stop(). In the stop row this is what ends the run.
    connect(m_run.get(), &UploadRun::refused, this, [this] { m_run->stop(); });
    QSignalSpy ending(m_run.get(), &UploadRun::ending);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    UploadRun::Options options;
    options.albumName = QStringLiteral("4");
    QVERIFY(m_run->start(options));
    // A stopped run emits neither ending nor finished, yet uploadCompleted must still be sent, as
    // the count after this block requires.
    if (end == QLatin1String("stop")) {
        QTRY_VERIFY_WITH_TIMEOUT(!m_run->isRunning(), 15000);
        QVERIFY(finished.isEmpty());
        QVERIFY(ending.isEmpty());
    } else {
        QVERIFY(waitFinished(finished));
        QCOMPARE(ending.size(), 1);
        const auto summary = finished.at(0).at(0).value<UploadRun::Summary>();
        QCOMPARE(summary.sent, sent);
        QCOMPARE(summary.cancelled, end == QLatin1String("cancel"));
        // Not a failed run: the photos are sent, they only show later.
        QVERIFY(summary.skipped.isEmpty());
        QCOMPARE(summary.albumLater.isEmpty(), end != QLatin1String("refused end"));
    }
    // Exactly one uploadCompleted in every row, whether the run finished, was cancelled, was
    // stopped or had its end refused.
    QCOMPARE(m_piwigo->requestCount(QStringLiteral("pwg.images.uploadCompleted")), 1);
    QList<int> stored;
    for (const TestPiwigoServer::StoredUpload &upload : m_piwigo->uploads())
        stored.append(upload.imageId);
    // The cancelled photo had arrived whole; its answer was abandoned.
    QCOMPARE(stored.size(), sent + (end == QLatin1String("cancel") ? 1 : 0));
    if (end == QLatin1String("refused end")) {
        QCOMPARE(m_piwigo->photosIn(4), QList<int>());
        QCOMPARE(m_piwigo->loungeSize(), 3);
        return;
    }
    // Photos are in the album at the run's end, not minutes later.
    QTRY_COMPARE_WITH_TIMEOUT(m_piwigo->photosIn(4), stored, 5000);
    QCOMPARE(m_piwigo->loungeSize(), 0);
}

void tst_UploadRun::piwigoDeletedAlbumStopsTheRun_data()
{
    QTest::addColumn<bool>("large");
    QTest::addRow("one request") << false;
    QTest::addRow("in chunks") << true;
}

// Piwigo answers "ok" for a photo sent to a deleted album and keeps it under no album.
void tst_UploadRun::piwigoDeletedAlbumStopsTheRun()
{
    // In the large row a chunked photo comes first, followed by two small ones. Album 4 is deleted
    // before start(), after the album list was loaded.
    QFETCH(bool, large);
    connectPiwigo();
    if (large)
        QVERIFY(!largePhoto(QStringLiteral("large.jpg")).isEmpty());
    makePhotos(2);
    // Deleted in the admin pages after the album list was loaded.
    m_piwigo->removeAlbum(4);
    QSignalSpy albumRefused(m_run.get(), &UploadRun::albumRefused);
    QSignalSpy refused(m_run.get(), &UploadRun::refused);
    QSignalSpy sent(m_run.get(), &UploadRun::photoSent);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    UploadRun::Options options;
    options.albumName = QStringLiteral("4");
    options.albumTitle = QStringLiteral("Holidays");
    QVERIFY(m_run->start(options));
    QTRY_VERIFY_WITH_TIMEOUT(!albumRefused.isEmpty() || !refused.isEmpty() || !finished.isEmpty(),
                             15000);
    QVERIFY2(refused.isEmpty(), qPrintable(refused.value(0).value(0).toString()));
    // No photoSent at all: even the small photo the server stored is not counted as sent.
    QCOMPARE(sent.size(), 0);
    QCOMPARE(albumRefused.size(), 1);
    QCOMPARE(albumRefused.at(0).at(0).toString(),
             QStringLiteral("The album \"Holidays\" no longer exists on the gallery. Choose "
                            "another album and send again: the photos not sent yet go then."));
    // The refusal reloads the tree, and the tree no longer holds album 4.
    QVERIFY(!m_session->albumModel()->findAlbum(QStringLiteral("4")).isValid());
    // The resume point stays at the first photo, so every photo goes again once another album is
    // chosen.
    QCOMPARE(m_run->currentIndex(), 0);
    QTest::qWait(100);
    QVERIFY(finished.isEmpty());
    // A large photo is not sent at all; a small one went before the answer could tell.
    QCOMPARE(m_piwigo->uploads().size(), large ? 0 : 1);
    QCOMPARE(m_piwigo->requestCount(QStringLiteral("pwg.images.addSimple")), large ? 0 : 1);
}

void tst_UploadRun::piwigoEmojiIsLeftOutOnRetry()
{
    connectPiwigo();
    makePhotos(2);
    // smile holds the emoji used in the title of the first photo and the tag of the second.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    setTexts(0, QStringLiteral("Beach ") + smile, QStringLiteral("sea"));
    setTexts(1, QStringLiteral("Sun"), QStringLiteral("sky") + smile);
    QStringList messages;
    // Each refusal is recorded, and retry() is scheduled with a zero-length timer on the run, so
    // it runs after the refused emission has returned.
    connect(m_run.get(), &UploadRun::refused, this, [this, &messages](const QString &message) {
        messages.append(message);
        QTimer::singleShot(0, m_run.get(), [this] { m_run->retry(); });
    });
    QSignalSpy duplicate(m_run.get(), &UploadRun::duplicateFound);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    UploadRun::Options options;
    options.albumName = QStringLiteral("4");
    QVERIFY(m_run->start(options));
    QVERIFY(waitFinished(finished));
    // Asked once, for the title; the answer holds for the tag of the next photo.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(QStringLiteral("the title \"Beach %1\"").arg(smile)) &&
                 messages.first().contains(QLatin1String("Retry sends it")),
             qPrintable(messages.first()));
    QVERIFY(duplicate.isEmpty());
    const auto summary = finished.at(0).at(0).value<UploadRun::Summary>();
    QCOMPARE(summary.sent, 2);
    QVERIFY(summary.skipped.isEmpty());
    // The photo stored without its texts got them: one photo each, none twice.
    QCOMPARE(m_piwigo->uploads().size(), 2);
    const TestPiwigoServer::StoredUpload first = m_piwigo->photo(m_piwigo->uploads().at(0).imageId);
    // The emoji is dropped and the trailing space kept: "Beach ". The second photo's tag "sky"
    // also lost it without a second question.
    QCOMPARE(first.name, QStringLiteral("Beach "));
    QCOMPARE(first.tags, QStringList({"sea"}));
    const TestPiwigoServer::StoredUpload second =
        m_piwigo->photo(m_piwigo->uploads().at(1).imageId);
    QCOMPARE(second.name, QStringLiteral("Sun"));
    QCOMPARE(second.tags, QStringList({"sky"}));
}

// inAlbum lists which photos album 4 must hold: 1 is "Portrait", 2 is "Other", 3 is the newly
// added photo (mapped in the loop below).
void tst_UploadRun::piwigoDuplicateLeavesTheOtherPhotoAlone_data()
{
    QTest::addColumn<UploadRun::DuplicateChoice>("choice");
    QTest::addColumn<QList<int>>("inAlbum"); // photos of the gallery's, by the number given
    QTest::addRow("skipped") << UploadRun::DuplicateChoice::Skip << QList<int>{3};
    QTest::addRow("added to the album")
        << UploadRun::DuplicateChoice::AddToAlbum << QList<int>{1, 2, 3};
}

// The gallery holds two of the photos' bytes already, as photos with texts of their own:
// Piwigo would not store them again, but hand those photos over to take the new texts.
void tst_UploadRun::piwigoDuplicateLeavesTheOtherPhotoAlone()
{
    // Photos 1 and 3 already exist in album 1 as "Portrait" and "Other"; only photo 2 is new. All
    // three rows get the same texts.
    QFETCH(UploadRun::DuplicateChoice, choice);
    QFETCH(QList<int>, inAlbum);
    connectPiwigo();
    const QStringList paths = makePhotos(3);
    QVERIFY(!paths.isEmpty());
    const auto bytes = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const int portrait =
        m_piwigo->addPhoto(1, bytes(paths.at(0)), QStringLiteral("p.jpg"),
                           QStringLiteral("Portrait"), QStringLiteral("Only two lines"));
    const int other = m_piwigo->addPhoto(1, bytes(paths.at(2)), QStringLiteral("o.jpg"),
                                         QStringLiteral("Other"), QString());
    for (int row = 0; row < 3; ++row)
        setTexts(row, QStringLiteral("Dup second"), QStringLiteral("dup"));

    QList<UploadRun::DuplicatePhoto> asked;
    // answerDuplicates is called inside the duplicateFound emission. asked must end with one
    // entry, so the choice also covers the later duplicate, photo 3.
    connect(m_run.get(), &UploadRun::duplicateFound, this,
            [this, &asked, choice](const UploadRun::DuplicatePhoto &photo) {
                asked.append(photo);
                m_run->answerDuplicates(choice);
            });
    QSignalSpy sent(m_run.get(), &UploadRun::photoSent);
    QSignalSpy finished(m_run.get(), &UploadRun::finished);
    UploadRun::Options options;
    options.albumName = QStringLiteral("4");
    QVERIFY(m_run->start(options));
    QVERIFY(waitFinished(finished));

    // Asked once, about the first; the answer held for the third.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().index, 0);
    QCOMPARE(asked.first().fileName, QStringLiteral("photo_1.jpg"));
    QCOMPARE(asked.first().itemId, QString::number(portrait));
    QCOMPARE(asked.first().title, QStringLiteral("Portrait"));
    QCOMPARE(asked.first().albums, QStringList({"Portraits"}));
    // In both rows the existing photos keep their own name and comment and get no tags: the run's
    // texts do not overwrite them.
    for (const int id : {portrait, other}) {
        const TestPiwigoServer::StoredUpload photo = m_piwigo->photo(id);
        QCOMPARE(photo.name, id == portrait ? QStringLiteral("Portrait") : QStringLiteral("Other"));
        QCOMPARE(photo.comment, id == portrait ? QStringLiteral("Only two lines") : QString());
        QCOMPARE(photo.tags, QStringList());
    }
    // Only photo 2 is uploaded, by a single addSimple. The duplicates are never sent as bytes.
    QCOMPARE(m_piwigo->requestCount(QStringLiteral("pwg.images.addSimple")), 1);
    QCOMPARE(m_piwigo->uploads().size(), 1);
    const int added = m_piwigo->uploads().first().imageId;
    QList<int> expected;
    for (const int which : std::as_const(inAlbum))
        expected.append(which == 1 ? portrait : which == 2 ? other : added);
    std::sort(expected.begin(), expected.end());
    QCOMPARE(m_piwigo->photosIn(4), expected);
    QCOMPARE(m_piwigo->photo(added).name, QStringLiteral("Dup second"));

    const auto summary = finished.at(0).at(0).value<UploadRun::Summary>();
    QCOMPARE(summary.count, 3);
    QVERIFY(summary.skipped.isEmpty());
    QVERIFY(summary.albumLater.isEmpty());
    // Each duplicate entry is "path (“title” (photo id))". With AddToAlbum, duplicatesAdded must
    // equal this list.
    const QStringList listed = {paths.at(0) +
                                    QStringLiteral(" (“Portrait” (photo %1))").arg(portrait),
                                paths.at(2) + QStringLiteral(" (“Other” (photo %1))").arg(other)};
    // With Skip, only the new photo counts as sent, and each duplicate is listed as already in the
    // gallery. With AddToAlbum, linking counts as sending, so sent is 3.
    if (choice == UploadRun::DuplicateChoice::Skip) {
        QCOMPARE(summary.sent, 1);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(summary.duplicatesAdded, QStringList());
        QCOMPARE(summary.duplicatesSkipped,
                 QStringList({paths.at(0) + QStringLiteral(" (already in the gallery as "
                                                           "“Portrait” (photo %1))")
                                                .arg(portrait),
                              paths.at(2) + QStringLiteral(" (already in the gallery as "
                                                           "“Other” (photo %1))")
                                                .arg(other)}));
    } else {
        QCOMPARE(summary.sent, 3);
        QCOMPARE(sent.size(), 3);
        QCOMPARE(summary.duplicatesSkipped, QStringList());
        QCOMPARE(summary.duplicatesAdded, listed);
    }
}

#include "tst_uploadrun.moc"
