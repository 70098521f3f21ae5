/*
 * Runs the main window against the Piwigo test server over loopback, with the server type set to
 * "auto" so the window must detect Piwigo from the address. Each test gets a fresh server from
 * init, with a default-status user, a Normal-status user and the demo album tree. connectWindow
 * writes config.ini for the chosen user and resize size, then builds, shows and connects the
 * window and checks the messages expected at connect. Helpers add generated photos through Add
 * photos by queuing file answers on the TestPrompter, set item texts through item roles, choose
 * the target album, and send until an information box appears. Assertions then read back what the
 * server stored: uploads, album membership, per-method request counts and the prompter's recorded
 * messages.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/mainwindow.h"
#include "gallery/albumroles.h"
#include "gallery/albumtreemodel.h"
#include "gallery/gallerysession.h"
#include "photos/photoitem.h"
#include "photos/thumbviewer.h"
#include "settings/memorysecretstore.h"
#include "support/photofixtures.h"
#include "support/readback.h"
#include "support/testprompter.h"
#include "support/windowprobe.h"
#include "testpiwigoserver.h"
#include "widgets/albumstree.h"
#include "widgets/progressdialog.h"
#include "widgets/waitdialog.h"

namespace {

// A file that cannot be opened yields an empty array, so a comparison against it fails instead of
// crashing.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The real main window against the Piwigo test server over loopback, with the server type left
// to be found from the address: the album tree, uploads in one request and in chunks, an ended
// session, a user without the rights, new albums.
class tst_WindowPiwigo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void connectShowsTheAlbumTree();
    void photosArriveWithTheirTexts_data();
    void photosArriveWithTheirTexts();
    void photosTheGalleryHasAreAskedAboutOnce_data();
    void photosTheGalleryHasAreAskedAboutOnce();
    void largePhotoArrivesInChunks_data();
    void largePhotoArrivesInChunks();
    void endedSessionIsRenewedQuietly_data();
    void endedSessionIsRenewedQuietly();
    void userWithoutRightsIsToldWhy_data();
    void userWithoutRightsIsToldWhy();
    void newAlbum_data();
    void newAlbum();
    void viewerMayLookButNotSend();
    void untitledPhotoTakesPiwigosTitle_data();
    void untitledPhotoTakesPiwigosTitle();
    void kindFoundOnceIsRemembered();

private:
    /// resizeTo: the longest side photos are scaled into before upload; 0: sent as they are.
    void connectWindow(const QString &user = QStringLiteral("anna"), int resizeTo = 0);
    QStringList addPhotos(int count, const QSize &size);
    QString addLargePhoto();
    void setTexts(int row, const QString &header, const QString &tags);
    void chooseAlbum(const QString &title);
    bool sendAndWait();
    GallerySession *session() const { return m_window->findChild<GallerySession *>(); }
    ThumbViewer *photoList() const { return m_window->findChild<ThumbViewer *>(); }
    AlbumsTree *tree() const { return m_window->findChild<AlbumsTree *>(); }
    ProgressDialog *progressDialog() const { return m_window->findChild<ProgressDialog *>(); }
    bool idle() const;

    // Holds config.ini, the generated photos and any server store directory, and is replaced in
    // each init.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestPiwigoServer> m_server;
    MemorySecretStore m_secrets;
    // Records every question and box the window raises and answers from queued replies, including
    // choices given as button indices.
    TestPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;
};

void tst_WindowPiwigo::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A fresh prompter drops the previous test's queues, its messages and any onMessage hook.
    m_prompter = TestPrompter();
    m_server = std::make_unique<TestPiwigoServer>();
    QVERIFY(m_server->start());
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    // A user added without a status is an administrator, as userWithoutRightsIsToldWhy relies on.
    // This one gets Normal status instead.
    m_server->addUser(QStringLiteral("bob"), QStringLiteral("s3cret"),
                      TestPiwigoServer::Status::Normal);
    m_server->addDemoAlbums();
}

void tst_WindowPiwigo::cleanup()
{
    m_window.reset();
    m_server.reset();
}

void tst_WindowPiwigo::connectWindow(const QString &user, int resizeTo)
{
    // The file is rewritten on each call, so a test can connect again as another user or with
    // another resize size.
    const QString config = m_dir->filePath(QStringLiteral("config.ini"));
    {
        // Left to the window to find out that the address is a Piwigo.
        QSettings settings(config, QSettings::IniFormat);
        settings.setValue("g2url", m_server->url());
        settings.setValue("server_type", "auto");
        settings.setValue("login", user);
        settings.setValue("password", "s3cret");
        // Resizing is on only for a positive size. Width and height get the same value, so photos
        // fit a square box: with 320, a 640x480 photo becomes 320x240.
        settings.setValue("resize_mode", resizeTo > 0);
        if (resizeTo > 0) {
            settings.setValue("resize_width", resizeTo);
            settings.setValue("resize_height", resizeTo);
        }
    }
    // The window is built after the settings block has closed, so it reads the file already
    // written.
    m_window = std::make_unique<MainWindow>(nullptr, &m_prompter, &m_secrets, config);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(trigger(m_window.get(), QStringLiteral("Connect")));
    QVERIFY(QTest::qWaitFor(
        [this] { return session()->state() == GallerySession::State::Connected && idle(); },
        10000));
    // Only an account that may not upload hears of it, once.
    if (session()->readOnlyReason().isEmpty()) {
        QVERIFY(m_prompter.messages.isEmpty());
    } else {
        QCOMPARE(m_prompter.messages.size(), 1);
        // The one message an account without upload rights gets at connect is titled "Look only".
        QCOMPARE(m_prompter.last().title, QStringLiteral("Look only"));
    }
    // The detection from "auto" must have found Piwigo.
    QCOMPARE(session()->serverType(), ServerType::Piwigo);
}

bool tst_WindowPiwigo::idle() const
{
    return !session()->isBusy() && !m_window->findChild<WaitDialog *>()->isVisible();
}

QStringList tst_WindowPiwigo::addPhotos(int count, const QSize &size)
{
    // Each file also gets camera metadata. Any failure returns an empty list, which callers catch
    // with their size checks.
    const QStringList paths = writePlainPhotos(m_dir->path(), count, size);
    for (const QString &path : paths) {
        if (!writeCameraMetadata(path, size))
            return {};
    }
    // The paths are queued before the trigger, so the file question raised by Add photos gets them
    // as its answer.
    m_prompter.fileAnswers.enqueue(paths);
    if (paths.isEmpty() || !trigger(m_window.get(), QStringLiteral("Add photos")))
        return {};
    return paths;
}

// Noise at quality 95: far over the small chunk sizes the tests set.
QString tst_WindowPiwigo::addLargePhoto()
{
    // The fixed name large.jpg is what the server's stored file and fileName checks expect.
    const QString path = m_dir->filePath(QStringLiteral("large.jpg"));
    // A 1200x900 noise picture saved as JPEG at quality 95, with the same camera metadata as the
    // small photos.
    if (!noisePicture(QSize(1200, 900)).save(path, "JPEG", 95) ||
        !writeCameraMetadata(path, QSize(1200, 900)))
        return {};
    m_prompter.fileAnswers.enqueue({path});
    if (!trigger(m_window.get(), QStringLiteral("Add photos")))
        return {};
    return path;
}

void tst_WindowPiwigo::setTexts(int row, const QString &header, const QString &tags)
{
    // Rows follow the order photos were added. Row 0 gets "summary 1" and "line one\nline two of
    // 1", so the expected comments can be rebuilt from the row number.
    QListWidgetItem *item = photoList()->item(row);
    item->setData(HeaderRole, header);
    item->setData(SubheaderRole, QStringLiteral("summary %1").arg(row + 1));
    item->setData(DescriptionRole, QStringLiteral("line one\nline two of %1").arg(row + 1));
    item->setData(TagsRole, tags);
}

void tst_WindowPiwigo::chooseAlbum(const QString &title)
{
    if (title.isEmpty()) {
        // The current index is cleared as well as the selection, so no album remains current.
        tree()->setCurrentIndex(QModelIndex());
        tree()->clearSelection();
        return;
    }
    const QModelIndexList found = findTitles(*session()->albumModel(), title);
    QCOMPARE(found.size(), 1);
    tree()->setCurrentIndex(found.first());
}

bool tst_WindowPiwigo::sendAndWait()
{
    // Returns false if the action cannot be triggered or no information box arrives within 20 s.
    return trigger(m_window.get(), QStringLiteral("Send photos")) &&
           QTest::qWaitFor([this] { return m_prompter.count(QStringLiteral("information")) > 0; },
                           20000);
}

void tst_WindowPiwigo::connectShowsTheAlbumTree()
{
    connectWindow();
    // Piwigo's HTML escapes decoded; the private album is the administrator's to see.
    QCOMPARE(renderTree(*session()->albumModel()),
             QStringLiteral("Holidays{Zürich & Genève{Old town{Night shots}}},"
                            "Family's \"best\" <2024>,Private"));
    // A recursive wildcard match counts every album at any depth: six in the demo tree.
    const QModelIndexList all = findTitles(*session()->albumModel(), QStringLiteral("*"),
                                           Qt::MatchWildcard | Qt::MatchRecursive);
    QCOMPARE(all.size(), 6);
    // Every album must report tag support.
    for (const QModelIndex &album : all)
        QVERIFY2(album.data(TagsSupportedRole).toBool(), qPrintable(album.data().toString()));
    QCOMPARE(tree()->model(), session()->albumModel());
    QVERIFY(tree()->isVisible());

    // The icon is found by its object name.
    const auto *icon = m_window->findChild<QLabel *>(QStringLiteral("connectionIcon"));
    QCOMPARE(icon->toolTip(), QStringLiteral("<b>Connected</b>"));
    QCOMPARE(icon->accessibleName(), QStringLiteral("Connected to %1").arg(m_server->url()));
    // An administrator can send and make albums as soon as the connection is up.
    QVERIFY(actionNamed(m_window.get(), QStringLiteral("Send photos"))->isEnabled());
    QVERIFY(actionNamed(m_window.get(), QStringLiteral("New album…"))->isEnabled());
}

void tst_WindowPiwigo::photosArriveWithTheirTexts_data()
{
    QTest::addColumn<bool>("resize");
    QTest::addRow("as they are") << false;
    QTest::addRow("scaled") << true;
}

void tst_WindowPiwigo::photosArriveWithTheirTexts()
{
    QFETCH(bool, resize);
    // With resizing, photos fit 320x320.
    connectWindow(QStringLiteral("anna"), resize ? 320 : 0);
    const QStringList paths = addPhotos(3, QSize(640, 480));
    QCOMPARE(photoList()->count(), 3);
    setTexts(0, QStringLiteral("Fjord"), QStringLiteral("water, blue"));
    // The & and <b> check that the texts reach the server as typed, with no escaping.
    setTexts(1, QStringLiteral("Tom & Jerry's <b>"), QString());
    // "Sea" and "sea" differ only in case, and the server is expected to keep one of them: the
    // tags stored are Ünïcode and Sea.
    setTexts(2, QStringLiteral("Café ☕"), QStringLiteral("Ünïcode, Sea, sea"));
    chooseAlbum(QStringLiteral("Night shots"));

    QVERIFY(sendAndWait());
    // Piwigo takes tags on every album: no question, no warning, only the result.
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_prompter.last().title, QStringLiteral("Upload finished"));
    QVERIFY2(
        m_prompter.last().text.startsWith(QStringLiteral("Sent 3 of 3 photos to Night shots in ")),
        qPrintable(m_prompter.last().text));
    QCOMPARE(photoList()->sentCount(), 3);

    // Uploads come in the order the photos were sent.
    const QList<TestPiwigoServer::StoredUpload> uploads = m_server->uploads();
    QCOMPARE(uploads.size(), 3);
    // In the album when the run ends, not out of sight in Piwigo's lounge.
    QCOMPARE(m_server->photosIn(4).size(), 3);
    QCOMPARE(m_server->loungeSize(), 0);
    const QStringList names = {"Fjord", "Tom & Jerry's <b>", "Café ☕"};
    const QList<QStringList> tags = {{"water", "blue"}, {}, {"Ünïcode", "Sea"}};
    for (int i = 0; i < 3; ++i) {
        const TestPiwigoServer::StoredUpload &upload = uploads.at(i);
        // Photos this small go in one addSimple request each.
        QCOMPARE(upload.method, QStringLiteral("pwg.images.addSimple"));
        QCOMPARE(upload.category, 4);
        QCOMPARE(upload.name, names.at(i));
        // The comment is the summary, a blank line, then the description.
        QCOMPARE(upload.comment,
                 QStringLiteral("summary %1\n\nline one\nline two of %1").arg(i + 1));
        QCOMPARE(upload.tags, tags.at(i));
        const QByteArray original = fileBytes(paths.at(i));
        if (!resize) {
            // Without resizing, the bytes sent are the file's bytes unchanged.
            QCOMPARE(upload.data, original);
            continue;
        }
        // Scaled into 320 x 320, the camera's Exif kept.
        QCOMPARE(QImage::fromData(upload.data).size(), QSize(320, 240));
        QCOMPARE(exifValue(upload.data, "Exif.Image.Model"), QStringLiteral("VX-100"));
        QCOMPARE(exifValue(upload.data, "Exif.Image.Make"), exifValue(original, "Exif.Image.Make"));
    }
}

void tst_WindowPiwigo::photosTheGalleryHasAreAskedAboutOnce_data()
{
    // "sent" is how many photos end up in Night shots. Skip sends only the new photo; adding also
    // links the gallery's copy to Night shots, giving 3.
    QTest::addColumn<int>("button"); // of the question; -1: closed
    QTest::addColumn<int>("sent");
    QTest::addRow("skip") << 0 << 1;
    QTest::addRow("add to this album too") << 1 << 3;
    QTest::addRow("question closed") << -1 << 1;
}

// Two of three photos are in the gallery already, as photos with texts of their own: the
// window asks once, and their texts stay as they were whatever the answer.
void tst_WindowPiwigo::photosTheGalleryHasAreAskedAboutOnce()
{
    QFETCH(int, button);
    QFETCH(int, sent);
    connectWindow();
    const QStringList paths = addPhotos(3, QSize(640, 480));
    QCOMPARE(photoList()->count(), 3);
    // Photo 0's bytes already sit in album 5 and photo 2's in album 1, each with a name and
    // comment of its own, so two of the three photos are duplicates.
    const int portrait =
        m_server->addPhoto(5, fileBytes(paths.at(0)), QStringLiteral("p.jpg"),
                           QStringLiteral("Portrait"), QStringLiteral("Only two lines"));
    const int other = m_server->addPhoto(1, fileBytes(paths.at(2)), QStringLiteral("o.jpg"),
                                         QStringLiteral("Other"), QStringLiteral("Kept"));
    // Every row gets the same texts, so any change to the gallery's photos would show up as "Dup
    // second".
    for (int row = 0; row < 3; ++row)
        setTexts(row, QStringLiteral("Dup second"), QStringLiteral("dup"));
    chooseAlbum(QStringLiteral("Night shots"));
    m_prompter.choices.enqueue(button);
    // A closed question is answered -1 twice, because the second duplicate is asked about again.
    if (button < 0)
        m_prompter.choices.enqueue(button);

    QVERIFY(sendAndWait());
    // Only the "choose" messages are collected; the result box is left out.
    const QList<TestPrompter::Message> asked = [this] {
        QList<TestPrompter::Message> found;
        for (const TestPrompter::Message &message : std::as_const(m_prompter.messages)) {
            if (message.kind == QLatin1String("choose"))
                found.append(message);
        }
        return found;
    }();
    // A closed box leaves the choice open: the next such photo is asked about again.
    QCOMPARE(asked.size(), button < 0 ? 2 : 1);
    const TestPrompter::Message question = asked.first();
    QCOMPARE(question.title, QStringLiteral("Photo already in the gallery"));
    QCOMPARE(question.buttons, QStringList({"Skip", "Add to this album too"}));
    QCOMPARE(question.defaultIndex, 0);
    // The question is parented to the progress dialog shown while sending.
    QCOMPARE(question.parent, progressDialog());
    QVERIFY2(question.text.startsWith(
                 QStringLiteral("The gallery already has photo_1.jpg: it holds the same photo as "
                                "“Portrait” (photo %1). It is in Family's \"best\" <2024>.")
                     .arg(portrait)),
             qPrintable(question.text));
    QVERIFY2(question.text.contains(QStringLiteral("add the gallery's photo to Night shots")),
             qPrintable(question.text));

    QCOMPARE(m_prompter.last().title, QStringLiteral("Upload finished"));
    const QString summary = m_prompter.last().text;
    QVERIFY2(summary.startsWith(QStringLiteral("Sent %1 of 3 photos to Night shots").arg(sent)),
             qPrintable(summary));
    // The summary lists photo 0's path under the heading for added photos or for skipped ones,
    // depending on the answer.
    QVERIFY2(summary.contains(
                 button == 1 ? QStringLiteral("added to Night shots as well:\n") + paths.at(0)
                             : QStringLiteral("as the gallery already has them:\n") + paths.at(0)),
             qPrintable(summary));
    QCOMPARE(photoList()->sentCount(), sent);

    // The existing photos keep their names and comments and get no tags. They join album 4 only
    // when the answer was to add them.
    for (const int id : {portrait, other}) {
        const TestPiwigoServer::StoredUpload photo = m_server->photo(id);
        QCOMPARE(photo.name, id == portrait ? QStringLiteral("Portrait") : QStringLiteral("Other"));
        QCOMPARE(photo.comment,
                 id == portrait ? QStringLiteral("Only two lines") : QStringLiteral("Kept"));
        QCOMPARE(photo.tags, QStringList());
        QCOMPARE(photo.albums.contains(4), button == 1);
    }
    // One file upload whatever the answer: the two duplicates are never sent as data, only linked
    // when added.
    QCOMPARE(m_server->uploads().size(), 1);
    QCOMPARE(m_server->photosIn(4).size(), sent);
}

void tst_WindowPiwigo::largePhotoArrivesInChunks_data()
{
    QTest::addColumn<bool>("resize");
    QTest::addRow("read from the file") << false;
    QTest::addRow("scaled copy") << true;
}

void tst_WindowPiwigo::largePhotoArrivesInChunks()
{
    QFETCH(bool, resize);
    // 64 KB chunks, well under the large photo's size.
    constexpr int chunkKb = 64;
    m_server->setChunkSizeKb(chunkKb);
    const QString stored = m_dir->filePath(QStringLiteral("stored"));
    QVERIFY(QDir().mkpath(stored));
    // The server writes the assembled file into this directory, so it can be compared with the
    // upload afterwards.
    m_server->setStoreDir(stored);
    // Scaled to half its sides, the noise is still several chunks (and smaller than the file,
    // which a scaled copy must be to be sent).
    connectWindow(QStringLiteral("anna"), resize ? 600 : 0);
    const QString path = addLargePhoto();
    QVERIFY(!path.isEmpty());
    setTexts(0, QStringLiteral("Harbour at night"), QStringLiteral("sea, Night"));
    chooseAlbum(QStringLiteral("Holidays"));

    QVERIFY(sendAndWait());
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_prompter.last().title, QStringLiteral("Upload finished"));
    QCOMPARE(m_server->uploads().size(), 1);
    const TestPiwigoServer::StoredUpload upload = m_server->uploads().first();
    // A photo bigger than a chunk goes through uploadAsync.
    QCOMPARE(upload.method, QStringLiteral("pwg.images.uploadAsync"));
    QCOMPARE(upload.category, 1);
    QCOMPARE(upload.fileName, QStringLiteral("large.jpg"));
    QCOMPARE(upload.name, QStringLiteral("Harbour at night"));
    QCOMPARE(upload.comment, QStringLiteral("summary 1\n\nline one\nline two of 1"));
    QCOMPARE(upload.tags, QStringList({"sea", "Night"}));

    const QByteArray original = fileBytes(path);
    if (resize) {
        QCOMPARE(QImage::fromData(upload.data).size(), QSize(600, 450));
        QCOMPARE(exifValue(upload.data, "Exif.Image.Model"), QStringLiteral("VX-100"));
    } else {
        QCOMPARE(upload.data, original);
    }
    // The file the server wrote is the photo whole.
    const QStringList files = QDir(stored).entryList({"*.jpg"}, QDir::Files);
    // Exactly one file is stored, named with a "0001-" prefix.
    QCOMPARE(files, QStringList{"0001-large.jpg"});
    QCOMPARE(fileBytes(QDir(stored).filePath(files.first())), upload.data);

    const qint64 chunkBytes = chunkKb * 1024;
    // Ceiling division: for example, 200000 bytes with 65536-byte chunks gives (200000 + 65535) /
    // 65536 = 4 chunks.
    const int chunks = int((upload.data.size() + chunkBytes - 1) / chunkBytes);
    QVERIFY2(chunks > 1, "the photo must need several chunks");
    QCOMPARE(upload.chunks, chunks);
    // One uploadAsync request per chunk, and no addSimple.
    QCOMPARE(m_server->requestCount(QStringLiteral("pwg.images.uploadAsync")), chunks);
    QCOMPARE(m_server->requestCount(QStringLiteral("pwg.images.addSimple")), 0);
    // No request carries more than one chunk of the photo.
    for (const TestPiwigoServer::ReceivedRequest &request : m_server->requests()) {
        // Each file part sent is at most one chunk.
        for (const TestPiwigoServer::FilePart &part : request.files)
            QVERIFY2(part.size <= chunkBytes, qPrintable(QString::number(part.size)));
    }
    QCOMPARE(photoList()->sentCount(), 1);
}

void tst_WindowPiwigo::endedSessionIsRenewedQuietly_data()
{
    QTest::addColumn<int>("chunkKb");
    QTest::addColumn<int>("lostAfterChunks"); // -1: ended before Send
    // With 500 KB chunks each photo goes in one request. The last row loses the session after the
    // third chunk of the large photo.
    QTest::addRow("ended before Send, one request each") << 500 << -1;
    QTest::addRow("ended before Send, in chunks") << 64 << -1;
    QTest::addRow("ended between two chunks") << 64 << 3;
}

void tst_WindowPiwigo::endedSessionIsRenewedQuietly()
{
    QFETCH(int, chunkKb);
    QFETCH(int, lostAfterChunks);
    m_server->setChunkSizeKb(chunkKb);
    connectWindow();
    const QString large = addLargePhoto();
    QVERIFY(!large.isEmpty());
    const QStringList small = addPhotos(1, QSize(320, 240));
    QCOMPARE(small.size(), 1);
    setTexts(0, QStringLiteral("Large"), QStringLiteral("one"));
    setTexts(1, QStringLiteral("Small"), QStringLiteral("two"));
    chooseAlbum(QStringLiteral("Old town"));
    // This object is the context of both connections, so they end with the test function and the
    // lambdas never outlive the locals they capture.
    QObject listening;
    int chunks = 0;
    if (lostAfterChunks < 0) {
        // All sessions end before Send, so the first upload request meets an ended session.
        m_server->expireSessions();
    } else {
        // Counts uploadAsync requests as they arrive. At the lostAfterChunks-th one it arms a
        // fault that loses the session before a later uploadAsync request.
        connect(m_server.get(), &TestPiwigoServer::requestReceived, &listening, [&, this] {
            if (m_server->requests().last().wsMethod == QLatin1String("pwg.images.uploadAsync") &&
                ++chunks == lostAfterChunks)
                m_server->setFault(TestPiwigoServer::Fault::loseSessionBefore(), 1,
                                   QStringLiteral("pwg.images.uploadAsync"));
        });
    }
    QString statusLine;
    // Empty texts are ignored: they clear the status bar, and the test needs the last real
    // message.
    connect(m_window->statusBar(), &QStatusBar::messageChanged, &listening,
            [&statusLine](const QString &text) {
                if (!text.isEmpty())
                    statusLine = text;
            });

    QVERIFY(sendAndWait());
    // No question: the result is the only box, the renewal a status-bar line.
    QCOMPARE(m_prompter.messages.size(), 1);
    QVERIFY2(m_prompter.last().text.startsWith(QStringLiteral("Sent 2 of 2 photos to Old town")),
             qPrintable(m_prompter.last().text));
    QCOMPARE(statusLine, QStringLiteral("The gallery had ended the session; logged in again."));
    // Two logins: one at connect and one renewal.
    QCOMPARE(m_server->requestCount(QStringLiteral("pwg.session.login")), 2);

    const QList<TestPiwigoServer::StoredUpload> uploads = m_server->uploads();
    QCOMPARE(uploads.size(), 2);
    // Both photos arrive whole, in order, with their texts, despite the renewal.
    QCOMPARE(uploads.at(0).name, QStringLiteral("Large"));
    QCOMPARE(uploads.at(0).data, fileBytes(large));
    QCOMPARE(uploads.at(0).tags, QStringList{"one"});
    QCOMPARE(uploads.at(1).name, QStringLiteral("Small"));
    QCOMPARE(uploads.at(1).data, fileBytes(small.first()));
    QCOMPARE(uploads.at(1).tags, QStringList{"two"});
    QCOMPARE(photoList()->sentCount(), 2);
}

void tst_WindowPiwigo::userWithoutRightsIsToldWhy_data()
{
    QTest::addColumn<int>("chunkKb");
    // Answering Stop sends nothing.
    QTest::addColumn<bool>("retryWithRights"); // else Stop
    QTest::addRow("one request, stopped") << 500 << false;
    QTest::addRow("in chunks, stopped") << 64 << false;
    QTest::addRow("in chunks, rights given, retried") << 64 << true;
}

void tst_WindowPiwigo::userWithoutRightsIsToldWhy()
{
    QFETCH(int, chunkKb);
    QFETCH(bool, retryWithRights);
    m_server->setChunkSizeKb(chunkKb);
    // An administrator at connect, whom the gallery's administrator demotes before Send: the
    // server's refusal is all that tells.
    m_server->addUser(QStringLiteral("bob"), QStringLiteral("s3cret"));
    connectWindow(QStringLiteral("bob"));
    m_server->addUser(QStringLiteral("bob"), QStringLiteral("s3cret"),
                      TestPiwigoServer::Status::Normal);
    // With 500 KB chunks a small photo goes in one request; otherwise the large photo goes in
    // chunks.
    const QString path = chunkKb == 500 ? addPhotos(1, QSize(320, 240)).value(0) : addLargePhoto();
    QVERIFY(!path.isEmpty());
    setTexts(0, QStringLiteral("Mine"), QStringLiteral("own"));
    chooseAlbum(QStringLiteral("Holidays"));
    if (retryWithRights) {
        // The administrator gives bob the rights while the question is open.
        m_prompter.onMessage = [this](const TestPrompter::Message &message) {
            if (message.kind == QLatin1String("choose"))
                m_server->addUser(QStringLiteral("bob"), QStringLiteral("s3cret"));
        };
    }
    // The index is into the buttons Retry, Skip, Stop.
    m_prompter.choices.enqueue(retryWithRights ? 0 : 2); // Retry, Skip, Stop

    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    // The test waits until the question has been asked, the session is idle and the progress
    // dialog is closed.
    QTRY_VERIFY_WITH_TIMEOUT(m_prompter.count(QStringLiteral("choose")) == 1 && idle() &&
                                 !progressDialog()->isVisible(),
                             20000);
    // An administrator connects without messages, so the first message is the refusal.
    const TestPrompter::Message refusal = m_prompter.messages.first();
    QCOMPARE(refusal.kind, QStringLiteral("choose"));
    QCOMPARE(refusal.title, QStringLiteral("Upload failed"));
    QCOMPARE(refusal.buttons, QStringList({"Retry", "Skip", "Stop"}));
    // The file name is taken from the item's path, since the text names the file rather than its
    // title.
    const QString fileName = QFileInfo(photoList()->photoFields(0).img_path).fileName();
    QCOMPARE(refusal.text,
             QStringLiteral("%1 was not accepted.\nPiwigo refused: bob may not add photos or "
                            "albums through its web API. On a standard Piwigo only "
                            "administrators may: log in as one, or ask the gallery's "
                            "administrator for the rights.")
                 .arg(fileName));
    // A refusal of rights is not taken for an ended session: one login only.
    QCOMPARE(m_server->requestCount(QStringLiteral("pwg.session.login")), 1);

    if (!retryWithRights) {
        QVERIFY(m_server->uploads().isEmpty());
        QCOMPARE(photoList()->sentCount(), 0);
        return;
    }
    QCOMPARE(m_prompter.last().title, QStringLiteral("Upload finished"));
    QCOMPARE(m_server->uploads().size(), 1);
    QCOMPARE(m_server->uploads().first().data, fileBytes(path));
    // The refusal came at the duplicate check, before any piece of the photo went out.
    QCOMPARE(m_server->uploads().first().chunks, m_server->requestCount("pwg.images.uploadAsync"));
    // Two existence checks: the refused one and the retried one.
    QCOMPARE(m_server->requestCount(QStringLiteral("pwg.images.exist")), 2);
    QCOMPARE(m_server->uploads().first().tags, QStringList{"own"});
    QCOMPARE(photoList()->sentCount(), 1);
}

void tst_WindowPiwigo::newAlbum_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("chosen"); // title of the album selected; empty: none
    QTest::addColumn<int>("parent");
    QTest::addColumn<QString>("parentTitle"); // as the question shows it

    // A parent of -1 marks the row where the server refuses. 0 is the top level, which the
    // question names "Top level".
    QTest::addRow("top level") << "anna"
                               << "" << 0 << "Top level";
    QTest::addRow("under the selected album") << "anna"
                                              << "Zürich & Genève" << 2 << "Zürich & Genève";
    QTest::addRow("refused to a normal user") << "bob"
                                              << "Holidays" << -1 << "Holidays";
}

void tst_WindowPiwigo::newAlbum()
{
    QFETCH(QString, user);
    QFETCH(QString, chosen);
    QFETCH(int, parent);
    QFETCH(QString, parentTitle);

    // Piwigo shows albums without photos to administrators alone.
    m_server->addPhoto(1, QStringLiteral("pier.jpg"));
    connectWindow(user);
    // Clears the "Look only" message a Normal-status account gets, so the later counts start at
    // zero.
    m_prompter.messages.clear();
    chooseAlbum(chosen);
    const NewAlbumInfo info{QStringLiteral("Sea & Sun, été"), QStringLiteral("A week"),
                            QStringLiteral("Day one\nDay two")};
    m_prompter.newAlbumAnswers.enqueue(info);
    QVERIFY(trigger(m_window.get(), QStringLiteral("New album…")));
    QCOMPARE(m_prompter.count(QStringLiteral("newAlbum")), 1);
    QCOMPARE(m_prompter.last().text, parentTitle);
    QCOMPARE(m_prompter.last().server, ServerType::Piwigo);
    // The six demo albums counted in connectShowsTheAlbumTree.
    const int albumsBefore = 6;

    // The refused row expects one critical box, no new album and a session still connected.
    if (parent < 0) {
        QTRY_COMPARE_WITH_TIMEOUT(m_prompter.count(QStringLiteral("critical")), 1, 10000);
        QCOMPARE(m_prompter.last().title, QStringLiteral("New album"));
        QVERIFY2(m_prompter.last().text.contains(
                     QStringLiteral("Piwigo refused: %1 may not add photos or albums").arg(user)),
                 qPrintable(m_prompter.last().text));
        QCOMPARE(m_server->albums().size(), albumsBefore);
        QTRY_VERIFY(idle());
        QCOMPARE(session()->state(), GallerySession::State::Connected);
        return;
    }

    QTRY_COMPARE_WITH_TIMEOUT(m_server->albums().size(), albumsBefore + 1, 10000);
    const TestPiwigoServer::Album made = m_server->albums().last();
    QCOMPARE(made.parent, parent);
    QCOMPARE(made.name, info.title);
    // As with uploads, the summary and description are joined by a blank line.
    QCOMPARE(made.comment, QStringLiteral("A week\n\nDay one\nDay two"));
    // The tree shows it where it belongs, selected: the next upload goes there.
    QTRY_COMPARE_WITH_TIMEOUT(tree()->currentItemData(AlbumNameRole).toString(),
                              QString::number(made.id), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 10000);
    const QModelIndex shown = tree()->currentIndex();
    QCOMPARE(shown.data(Qt::DisplayRole).toString(), info.title);
    // A top-level album has an invalid parent index, so its name is empty.
    QCOMPARE(shown.parent().data(AlbumNameRole).toString(),
             parent == 0 ? QString() : QString::number(parent));
    QCOMPARE(m_prompter.messages.size(), 1);

    // The next upload goes to the new album's id, because it is the one selected.
    QCOMPARE(addPhotos(1, QSize(64, 48)).size(), 1);
    QVERIFY(sendAndWait());
    QCOMPARE(m_server->uploads().size(), 1);
    QCOMPARE(m_server->uploads().first().category, made.id);
}

void tst_WindowPiwigo::viewerMayLookButNotSend()
{
    // With photos only in albums 3 and 5, the Normal-status account sees those albums and their
    // ancestors. Night shots and Private are not shown.
    m_server->addPhoto(3, QStringLiteral("alley.jpg"));
    m_server->addPhoto(5, QStringLiteral("portrait.jpg"));
    QString statusLine;
    QObject listening;
    connectWindow(QStringLiteral("bob"));
    // Albums without photos are not shown to him; those shown are greyed, and say why.
    QCOMPARE(renderTree(*session()->albumModel()),
             QStringLiteral("Holidays{Zürich & Genève{Old town}},Family's \"best\" <2024>"));
    const QString reason = QStringLiteral("Piwigo lets only its administrators add photos and "
                                          "albums: bob may look at the albums, but not upload.");
    // The look-only notice is an information box.
    QCOMPARE(m_prompter.last().kind, QStringLiteral("information"));
    QCOMPARE(m_prompter.last().text,
             reason + QStringLiteral("\nThe albums are shown greyed, and no photos can be sent "
                                     "to them. To upload, log in as an administrator of the "
                                     "gallery."));
    // The same reason also stays on the status bar.
    QCOMPARE(m_window->statusBar()->currentMessage(), reason);
    const QModelIndex family =
        findTitles(*session()->albumModel(), "Family's \"best\" <2024>").value(0);
    // Each shown album is marked not writable, and its tooltip is the title followed by the
    // reason.
    QVERIFY(!family.data(AlbumWritableRole).toBool());
    QCOMPARE(family.data(Qt::ToolTipRole).toString(),
             QStringLiteral("Family's \"best\" <2024>\n") + reason);

    // Send does not start; the photo stays unsent.
    QCOMPARE(addPhotos(1, QSize(64, 48)).size(), 1);
    chooseAlbum(QStringLiteral("Family's \"best\" <2024>"));
    // Records are cleared, so the empty request list proves that Send contacted the server not at
    // all.
    m_server->clearRecords();
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QCOMPARE(m_prompter.last().kind, QStringLiteral("warning"));
    QCOMPARE(m_prompter.last().title, QStringLiteral("Can't send"));
    QCOMPARE(m_prompter.last().text,
             QStringLiteral("Photos cannot be sent to Family's \"best\" <2024>.\n") + reason);
    QVERIFY(!progressDialog()->isVisible());
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(photoList()->sentCount(), 0);

    // Told once: a reload says it on the status bar alone.
    const int messages = int(m_prompter.messages.size());
    QVERIFY(trigger(m_window.get(), QStringLiteral("Reload albums")));
    // The reload is done when the session is idle and the tree has its two top-level albums again.
    QTRY_VERIFY_WITH_TIMEOUT(idle() && session()->albumModel()->rowCount() == 2, 10000);
    QCOMPARE(m_prompter.messages.size(), messages);
    QCOMPARE(m_window->statusBar()->currentMessage(), reason);
}

void tst_WindowPiwigo::untitledPhotoTakesPiwigosTitle_data()
{
    QTest::addColumn<int>("chunkKb");
    QTest::addRow("one request") << 500;
    QTest::addRow("in chunks") << 64;
}

void tst_WindowPiwigo::untitledPhotoTakesPiwigosTitle()
{
    QFETCH(int, chunkKb);
    m_server->setChunkSizeKb(chunkKb);
    connectWindow();
    const QString path = chunkKb == 500 ? addPhotos(1, QSize(320, 240)).value(0) : addLargePhoto();
    QVERIFY(!path.isEmpty());
    // An empty header leaves the title to Piwigo.
    setTexts(0, QString(), QString());
    chooseAlbum(QStringLiteral("Holidays"));
    QVERIFY(sendAndWait());
    QCOMPARE(m_server->uploads().size(), 1);
    // What Piwigo itself names a photo: its file name without the extension, "_" a space.
    const QString expected =
        QFileInfo(path).completeBaseName().replace(QLatin1Char('_'), QLatin1Char(' '));
    QCOMPARE(m_server->uploads().first().name, expected);
}

void tst_WindowPiwigo::kindFoundOnceIsRemembered()
{
    connectWindow();
    QCOMPARE(m_server->requestCount(QStringLiteral("pwg.session.getStatus")), 3); // the probe
    // The next run asks the address no more: the login comes first.
    m_window.reset();
    m_server->clearRecords();
    connectWindow();
    QCOMPARE(m_server->requests().first().wsMethod, QStringLiteral("pwg.session.login"));

    // Another address is found out anew.
    TestPiwigoServer other;
    QVERIFY(other.start());
    other.addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    other.addDemoAlbums();
    m_window.reset();
    {
        QSettings settings(m_dir->filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
        // Only the address changes; every other setting in the file, including what was
        // remembered, stays.
        settings.setValue("g2url", other.url());
    }
    // The window is built directly, because connectWindow would point the address back at the
    // first server.
    m_window = std::make_unique<MainWindow>(nullptr, &m_prompter, &m_secrets,
                                            m_dir->filePath(QStringLiteral("config.ini")));
    m_window->show();
    QVERIFY(trigger(m_window.get(), QStringLiteral("Connect")));
    QTRY_VERIFY_WITH_TIMEOUT(session()->state() == GallerySession::State::Connected && idle(),
                             10000);
    // The new address is probed first, with the same number of getStatus requests as the first
    // run.
    QCOMPARE(other.requests().first().wsMethod, QStringLiteral("pwg.session.getStatus"));
    QCOMPARE(other.requestCount(QStringLiteral("pwg.session.getStatus")), 3);
}

// QTEST_MAIN provides main with an application object. The moc include is needed because Q_OBJECT
// is declared in this .cpp file.
QTEST_MAIN(tst_WindowPiwigo)
#include "tst_windowpiwigo.moc"
