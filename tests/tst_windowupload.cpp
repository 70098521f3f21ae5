/*
 * Drives the real MainWindow end to end against a TestGalleryServer listening on loopback.
 * Settings come from a per-test INI file, prompts are answered by a scripted TestPrompter, and
 * secrets are kept in memory. Each test follows the same order: init seeds the server with one
 * user and four albums, connectWindow builds the window and waits for a settled session,
 * makePhotos loads photos through "Add photos", chooseAlbum selects the target, and "Send photos"
 * starts a run that ends when the prompter records a message of a chosen kind. Faults, throttles
 * and album changes are hooked to server signals so they strike at a chosen point of a run. Checks
 * then read what the server stored, what the prompter recorded (kind, title, text, parent,
 * buttons, default) and the state of the progress dialog, session and photo list.
 */
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/mainwindow.h"
#include "gallery/albumtreemodel.h"
#include "gallery/gallerysession.h"
#include "photos/photoitem.h"
#include "photos/thumbviewer.h"
#include "settings/memorysecretstore.h"
#include "support/photofixtures.h"
#include "support/readback.h"
#include "support/testprompter.h"
#include "support/windowprobe.h"
#include "testgalleryserver.h"
#include "widgets/albumstree.h"
#include "widgets/progressdialog.h"

// Uploads the photo list through the real main window to the test gallery over loopback:
// what the window asks and shows around an upload run.
class tst_WindowUpload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void threePhotosInListOrder();
    void albumTags_data();
    void albumTags();
    void albumWithoutTagSupportStillSendsPhotoTags();
    void keywordWarningSaysWhereTheGalleryReadsThem_data();
    void keywordWarningSaysWhereTheGalleryReadsThem();
    void cancelDuringSecondOfFive();
    void cancelInTheMiddleOfASlowPhoto();
    void slowUploadShowsRateAndTimeLeft();
    void slowAnswerWaitsForTheGallery();
    void droppedConnectionThenStopResumesLater();
    void droppedConnectionThenRetrySendsAgain();
    void lostAnswerAsksBeforeSendingAgain();
    void serverRefusalOffersRetrySkipStop();
    void resendOffersOnlyUnsentPhotos();
    void emptyListSaysSo();
    void closingDuringRunAsks_data();
    void closingDuringRunAsks();
    void closingWithUnsentPhotosAsks_data();
    void closingWithUnsentPhotosAsks();
    void unreadablePhotoShowsMessageAndRunGoesOn();
    void chooseAlbumFirst();
    void endedSessionBeforeSendIsRenewedQuietly();
    void failedRenewalIsShownAndConnectWorksAgain();
    void photoOverServerLimitIsNamedWithItsSize();
    void albumThatTakesNoPhotosStopsTheRun_data();
    void albumThatTakesNoPhotosStopsTheRun();
    void rotatedPhotoIsStoredUpright();

private:
    // The flag is written as the resize_mode setting before the window reads its configuration, so
    // it must be chosen before the window exists.
    void connectWindow(bool resize = false);
    // Photos default to 640x480; the tests that need a slow transfer pass a larger size or make
    // their own noise picture instead.
    QStringList makePhotos(int count, const QSize &size = QSize(640, 480));
    void setTexts(int row, const QString &header, const QString &tags);
    void chooseAlbum(const QString &title);
    bool waitForMessage(const QString &kind);
    QList<QString> uploadedNames() const;
    QPushButton *cancelButton() const;
    // Each lookup searches the window's children on every call and returns the first match; the
    // tests rely on the window having exactly one such child.
    GallerySession *session() const { return m_window->findChild<GallerySession *>(); }
    ThumbViewer *photoList() const { return m_window->findChild<ThumbViewer *>(); }
    ProgressDialog *progressDialog() const { return m_window->findChild<ProgressDialog *>(); }

    // A fresh temporary directory per test holds config.ini, generated photos, saved albums and
    // stored server files; the next init replaces it, which removes the old one.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestGalleryServer> m_server;
    // Handed to the window by pointer and, unlike the prompter, never reset between tests.
    MemorySecretStore m_secrets;
    // Holds the queued answers (fileAnswers, answers, choices) and the record of every message the
    // window showed; it is reassigned in init, so nothing carries over between tests.
    TestPrompter m_prompter;
    // Owned here and reset in cleanup before the server, so the window never outlives the server
    // it talks to within a test.
    std::unique_ptr<MainWindow> m_window;
};

void tst_WindowUpload::init()
{
    // A new directory per test, so file names such as photo_1.jpg never collide with those of an
    // earlier test.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Replaces the prompter by value, dropping answers a failed test may have left queued and the
    // messages it recorded.
    m_prompter = TestPrompter();
    m_server = std::make_unique<TestGalleryServer>();
    // A QVERIFY failure here ends init, and the test body then does not run.
    QVERIFY(m_server->start());
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    // The arguments are id, title, parent id, a flag for an album with a tag field and the album's
    // own tags. The tests bear this out: Trips asks to add "travel, summer", "Tagged, no tags" has
    // the field but no tags, and Plain lacks the field and gets the keyword warning.
    m_server->addAlbum(QStringLiteral("12"), QStringLiteral("Trips"), QStringLiteral("7"), true,
                       QStringLiteral("travel, summer"));
    m_server->addAlbum(QStringLiteral("15"), QStringLiteral("Plain"), QStringLiteral("7"));
    m_server->addAlbum(QStringLiteral("16"), QStringLiteral("Tagged, no tags"), QStringLiteral("7"),
                       true);
    // Id "7" with parent "0" is the top album that the other three hang under.
    m_server->addAlbum(QStringLiteral("7"), QStringLiteral("Gallery"), QStringLiteral("0"));
}

void tst_WindowUpload::cleanup()
{
    // The window goes first, so its teardown runs while the server it was connected to still
    // exists.
    m_window.reset();
    m_server.reset();
}

void tst_WindowUpload::connectWindow(bool resize)
{
    // The configuration lives in the per-test directory, so one test's settings never leak into
    // another.
    const QString config = m_dir->filePath(QStringLiteral("config.ini"));
    {
        // The settings object lives only in this block: its destructor writes the INI file before
        // MainWindow opens the same path.
        QSettings settings(config, QSettings::IniFormat);
        settings.setValue("g2url", m_server->url());
        settings.setValue("login", "anna");
        settings.setValue("password", "s3cret");
        settings.setValue("resize_mode", resize);
    }
    // The window takes the prompter, secret store and configuration path; the test keeps ownership
    // of the prompter and store.
    m_window = std::make_unique<MainWindow>(nullptr, &m_prompter, &m_secrets, config);
    QVERIFY(trigger(m_window.get(), QStringLiteral("Connect")));
    // Waits up to 10 s for both conditions, so the test goes on only once the session is connected
    // and idle, not merely connected.
    QVERIFY(QTest::qWaitFor(
        [this] {
            return session()->state() == GallerySession::State::Connected && !session()->isBusy();
        },
        10000));
    // Connecting must be silent: any login error or other box recorded by the prompter fails the
    // test here.
    QVERIFY(m_prompter.messages.isEmpty());
}

QStringList tst_WindowUpload::makePhotos(int count, const QSize &size)
{
    // The files are written as photo_1.jpg, photo_2.jpg and so on (the uploads' file names below
    // rely on this). An empty result ends the helper with no photos, so the caller's count check
    // fails.
    const QStringList paths = writePlainPhotos(m_dir->path(), count, size);
    if (paths.isEmpty())
        return {};
    // The file dialog's answer must be queued before the action fires, because "Add photos" asks
    // the prompter for files synchronously.
    m_prompter.fileAnswers.enqueue(paths);
    if (!trigger(m_window.get(), QStringLiteral("Add photos")))
        return {};
    return paths;
}

void tst_WindowUpload::setTexts(int row, const QString &header, const QString &tags)
{
    // Row must exist in the list; the other texts are derived from it.
    QListWidgetItem *item = photoList()->item(row);
    item->setData(HeaderRole, header);
    // For row 0 this gives "summary 1" and "line one\nline two of 1", the exact values
    // threePhotosInListOrder later expects in the Summary and Description form fields.
    item->setData(SubheaderRole, QStringLiteral("summary %1").arg(row + 1));
    item->setData(DescriptionRole, QStringLiteral("line one\nline two of %1").arg(row + 1));
    item->setData(TagsRole, tags);
}

void tst_WindowUpload::chooseAlbum(const QString &title)
{
    // Exactly one album with this title must exist. A failing QCOMPARE only returns from this
    // helper, so the caller goes on, but the test is already marked failed.
    const QModelIndexList found = findTitles(*session()->albumModel(), title);
    QCOMPARE(found.size(), 1);
    // Making the album current in the tree is how the window learns which album a send targets.
    m_window->findChild<AlbumsTree *>()->setCurrentIndex(found.first());
}

bool tst_WindowUpload::waitForMessage(const QString &kind)
{
    // Polls for up to 15 s. The prompter is not cleared here, so an earlier message of the same
    // kind makes this return at once; tests call m_prompter.clear() before a second run for that
    // reason.
    return QTest::qWaitFor([this, kind] { return m_prompter.count(kind) > 0; }, 15000);
}

QList<QString> tst_WindowUpload::uploadedNames() const
{
    // Returns the file names in the order the server stored them, which is how the tests check
    // both which photos went and in what order.
    QList<QString> names;
    for (const auto &upload : m_server->uploads())
        names << upload.fileName;
    return names;
}

QPushButton *tst_WindowUpload::cancelButton() const
{
    // Takes the dialog's first push button and assumes that button is the one that cancels the
    // run.
    return progressDialog()->findChild<QPushButton *>();
}

void tst_WindowUpload::threePhotosInListOrder()
{
    connectWindow();
    const QStringList paths = makePhotos(3);
    QCOMPARE(photoList()->count(), 3);
    setTexts(0, QStringLiteral("Fjord"), QStringLiteral("water, blue"));
    setTexts(1, QString(), QString()); // empty header: the file name is the caption
    setTexts(2, QStringLiteral("Café ☕"), QStringLiteral("ünïcode"));
    chooseAlbum(QStringLiteral("Plain"));

    // The run starts from the window's action, just as a user would start it.
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    // Checked right after the trigger returns: the dialog is shown before any upload completes.
    QVERIFY(progressDialog()->isVisible());
    // The run always ends with an information box, so waiting for that kind means waiting for the
    // end of the run.
    QVERIFY(waitForMessage(QStringLiteral("information")));

    // The album does not take tags: one warning, before anything is sent.
    QCOMPARE(m_prompter.messages.first().kind, QStringLiteral("warning"));
    QCOMPARE(m_prompter.messages.first().text,
             QStringLiteral("This album has no tag field.\nThe tags are written into the "
                            "uploaded photos as IPTC keywords instead, which the gallery reads."));
    // The last message is the run's summary, parented to the window rather than to the progress
    // dialog.
    const TestPrompter::Message done = m_prompter.last();
    QCOMPARE(done.title, QStringLiteral("Upload finished"));
    QCOMPARE(done.parent, m_window.get());
    // The duration varies from run to run, so only its hh:mm:ss shape is matched.
    QVERIFY2(QRegularExpression(QStringLiteral("^Sent 3 of 3 photos to Plain in "
                                               "\\d\\d:\\d\\d:\\d\\d\\.$"))
                 .match(done.text)
                 .hasMatch(),
             qPrintable(done.text));

    const auto uploads = m_server->uploads();
    QCOMPARE(uploads.size(), 3);
    // Photo 2 had an empty header, so its caption falls back to its file name.
    const QStringList captions = {QStringLiteral("Fjord"), QStringLiteral("photo_2.jpg"),
                                  QStringLiteral("Café ☕")};
    const QStringList tags = {QStringLiteral("water, blue"), QString(), QStringLiteral("ünïcode")};
    // The album has no tag field: the tags also travel as IPTC keywords inside the photos.
    const QList<QStringList> keywords = {{"water", "blue"}, {}, {"ünïcode"}};
    for (int i = 0; i < 3; ++i) {
        const auto &upload = uploads.at(i);
        QFile file(paths.at(i));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray original = file.readAll();
        // The tag text "water, blue" is split into two keyword values; photo 2 has none.
        QCOMPARE(iptcValues(upload.data, "Iptc.Application2.Keywords"), keywords.at(i));
        // Writing keywords must leave the decoded pixels identical to the file on disk.
        QCOMPARE(QImage::fromData(upload.data), QImage::fromData(original));
        // A photo with no keywords to write goes out byte for byte as it is on disk.
        if (keywords.at(i).isEmpty())
            QCOMPARE(upload.data, original);
        // "15" is the id of the Plain album created in init.
        QCOMPARE(upload.album, QStringLiteral("15"));
        QCOMPARE(upload.fileName, QStringLiteral("photo_%1.jpg").arg(i + 1));
        QCOMPARE(upload.field(QStringLiteral("g2_form[caption]")), captions.at(i));
        QCOMPARE(upload.field(QStringLiteral("g2_form[extrafield.Summary]")),
                 QStringLiteral("summary %1").arg(i + 1));
        QCOMPARE(upload.field(QStringLiteral("g2_form[extrafield.Description]")),
                 QStringLiteral("line one\nline two of %1").arg(i + 1));
        QCOMPARE(upload.field(QStringLiteral("g2_form[extrafield.Tags]")), tags.at(i));
    }
    QVERIFY(!progressDialog()->isVisible());
    // The file bar never became a busy indicator (maximum 0).
    QVERIFY(progressDialog()->fileMaximum() > 0);
    QCOMPARE(photoList()->count(), 3);
    // Each uploaded photo is marked sent in the list, and the list itself keeps all three.
    QCOMPARE(photoList()->sentCount(), 3);
}

void tst_WindowUpload::albumTags_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QStringList>("expectedTags");
    // With Yes the album's tags come before the photo's own: "own" becomes "travel, summer, own",
    // and a photo without tags gets just "travel, summer". With No each photo keeps only its own
    // tags.
    QTest::addRow("accepted") << QMessageBox::Yes
                              << QStringList{"travel, summer, own", "travel, summer"};
    QTest::addRow("refused") << QMessageBox::No << QStringList{"own", ""};
}

void tst_WindowUpload::albumTags()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QStringList, expectedTags);
    connectWindow();
    makePhotos(2);
    setTexts(0, QStringLiteral("A"), QStringLiteral("own"));
    setTexts(1, QStringLiteral("B"), QString());
    chooseAlbum(QStringLiteral("Trips"));
    // This answer is consumed by the "Album tags" question that Trips triggers before anything is
    // sent.
    m_prompter.answers.enqueue(answer);

    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));
    // The question is the first message, so it is asked once per run before any upload.
    QCOMPARE(m_prompter.messages.first().kind, QStringLiteral("question"));
    QCOMPARE(m_prompter.messages.first().title, QStringLiteral("Album tags"));
    QCOMPARE(m_prompter.messages.first().text,
             QStringLiteral("Add the album's tags (travel, summer) to each photo?"));
    QCOMPARE(m_prompter.messages.first().parent, m_window.get());
    // Both photos are sent whichever way the question was answered.
    QCOMPARE(m_server->uploads().size(), 2);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(m_server->uploads().at(i).field(QStringLiteral("g2_form[extrafield.Tags]")),
                 expectedTags.at(i));
}

void tst_WindowUpload::keywordWarningSaysWhereTheGalleryReadsThem_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addRow("JPEG") << "jpg"
                          << "This album has no tag field.\nThe tags are written into the "
                             "uploaded photos as IPTC keywords instead, which the gallery reads.";
    // Gallery2's exif module reads IPTC from JPEG files only.
    QTest::addRow("PNG") << "png"
                         << "This album has no tag field.\nThe tags are written into the "
                            "uploaded photos as IPTC keywords instead. The gallery reads them "
                            "from JPEG photos only: in other photos (PNG) they stay in the file "
                            "only.";
}

void tst_WindowUpload::keywordWarningSaysWhereTheGalleryReadsThem()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    connectWindow();
    makePhotos(1);
    // The second photo is written in the row's format, so the warning text depends on the format
    // of the tagged photo.
    const QString other = m_dir->filePath(QStringLiteral("drawing.") + format);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(other));
    m_prompter.fileAnswers.enqueue({other});
    QVERIFY(trigger(m_window.get(), QStringLiteral("Add photos")));
    // Polled, because the list may take the new photo in only after the action returns.
    QTRY_COMPARE(photoList()->count(), 2);
    // Only the drawing gets tags here, so the PNG row's warning names the PNG photo as the one
    // whose keywords the gallery will not read.
    setTexts(1, QStringLiteral("Drawing"), QStringLiteral("sketch"));
    chooseAlbum(QStringLiteral("Plain"));
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));
    QCOMPARE(m_prompter.messages.first().kind, QStringLiteral("warning"));
    QCOMPARE(m_prompter.messages.first().text, text);
}

void tst_WindowUpload::albumWithoutTagSupportStillSendsPhotoTags()
{
    connectWindow();
    const QStringList paths = makePhotos(1);
    QCOMPARE(paths.size(), 1);
    QFile file(paths.first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The original bytes are kept to prove later that the file went out untouched.
    const QByteArray original = file.readAll();
    setTexts(0, QStringLiteral("A"), QStringLiteral("own"));
    chooseAlbum(QStringLiteral("Tagged, no tags"));
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));
    // Tags supported but empty: no question, no warning.
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_server->uploads().at(0).field(QStringLiteral("g2_form[extrafield.Tags]")),
             QStringLiteral("own"));
    // This album has a tag field, so the tags travel only as a form field and the file gets no
    // keywords.
    QCOMPARE(m_server->uploads().at(0).data, original);

    // The photo is marked sent now: each later Send asks before sending it again.
    m_prompter.clear();
    chooseAlbum(QStringLiteral("Plain"));
    // Three Yes answers, one for each send below: each asks first whether to send the already sent
    // photo again.
    for (int send = 0; send < 3; ++send)
        m_prompter.answers.enqueue(QMessageBox::Yes);
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));
    QCOMPARE(m_prompter.messages.first().text,
             QStringLiteral("The photo was sent already. Send it again?"));
    // The single warning is the keyword warning, since Plain has no tag field.
    QCOMPARE(m_prompter.count(QStringLiteral("warning")), 1);
    // The Tags form field is still sent to an album without a tag field, alongside the keywords
    // written into the file.
    QCOMPARE(m_server->uploads().at(1).field(QStringLiteral("g2_form[extrafield.Tags]")),
             QStringLiteral("own"));
    QCOMPARE(iptcValues(m_server->uploads().at(1).data, "Iptc.Application2.Keywords"),
             QStringList{QStringLiteral("own")});

    // Switched off in the options and confirmed with OK: the photo goes as it is.
    m_prompter.clear();
    // The options checkbox and OK button are found by object name; clicking OK is what applies the
    // change.
    m_window->findChild<QCheckBox *>(QStringLiteral("tagsAsKeywordsCheck"))->setChecked(false);
    m_window->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));
    QCOMPARE(m_server->uploads().size(), 3);
    // With the option off, no keywords are written and the bytes match the file on disk.
    QCOMPARE(m_server->uploads().at(2).data, original);
    // The warning is the second message, after the "sent already" question, and it now says that
    // the tags are dropped.
    QCOMPARE(m_prompter.messages.at(1).text,
             QStringLiteral("This album has no tag field.\nThe tags are not sent."));

    // No photo has tags: nothing to warn about.
    m_prompter.clear();
    // Whitespace-only tags count as no tags, so neither the warning nor any keyword writing
    // happens.
    setTexts(0, QStringLiteral("A"), QStringLiteral("  "));
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));
    // Only the "sent already" question and the summary remain.
    QCOMPARE(m_prompter.messages.size(), 2);
    QCOMPARE(m_prompter.count(QStringLiteral("warning")), 0);
    QCOMPARE(m_server->uploads().size(), 4);
}

void tst_WindowUpload::cancelDuringSecondOfFive()
{
    connectWindow();
    makePhotos(5);
    chooseAlbum(QStringLiteral("Plain"));
    // Counts add-item requests as the server receives them, so the click happens while photo 2 is
    // in flight.
    int addItems = 0;
    connect(m_server.get(), &TestGalleryServer::requestReceived, this, [this, &addItems] {
        // Cancel is clicked on the second add-item request, before the window sees an answer for
        // photo 2.
        if (m_server->requests().last().command() == QLatin1String("add-item") && ++addItems == 2)
            QTest::mouseClick(cancelButton(), Qt::LeftButton);
    });
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));
    QCOMPARE(m_prompter.last().title, QStringLiteral("Upload cancelled"));
    // The answer to photo 2 was abandoned: the window counts what it knows was stored.
    QCOMPARE(m_prompter.last().text, QStringLiteral("Cancelled: 1 of 5 photos sent to Plain."));
    // The server did store photo 2, even though the summary counts only the photo whose answer
    // arrived.
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg", "photo_2.jpg"}));
    QVERIFY(!progressDialog()->isVisible());
}

void tst_WindowUpload::cancelInTheMiddleOfASlowPhoto()
{
    connectWindow();
    makePhotos(5);
    // A few MB read at 50 kB/s: about a minute for this photo alone.
    const QString slow = m_dir->filePath(QStringLiteral("slow.jpg"));
    QVERIFY(noisePicture(QSize(2000, 1500)).save(slow, "JPEG", 95));
    // The slow photo is added after the five plain ones, so it is sixth in the run.
    m_prompter.fileAnswers.enqueue({slow});
    QVERIFY(trigger(m_window.get(), QStringLiteral("Add photos")));
    QCOMPARE(photoList()->count(), 6);
    chooseAlbum(QStringLiteral("Plain"));
    // Once five uploads are stored, server reads are throttled to 50 KiB/s (50 * 1024 bytes), so
    // only the sixth photo crawls.
    connect(m_server.get(), &TestGalleryServer::uploadStored, this, [this] {
        if (m_server->uploads().size() == 5)
            m_server->setReadThrottle(50 * 1024);
    });

    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    // The file line has the form "Sending file <name> (<n> from <total>)".
    QTRY_COMPARE_WITH_TIMEOUT(progressDialog()->fileText(),
                              QStringLiteral("Sending file slow.jpg (6 from 6)"), 10000);
    // A maximum above 1000 shows the bar holds the photo's byte size, so its transfer has really
    // begun when cancel is clicked.
    QTRY_VERIFY_WITH_TIMEOUT(progressDialog()->fileMaximum() > 1000, 10000);
    QElapsedTimer clock;
    clock.start();
    // Cancel must close the dialog within 2 s, even though the photo needs about a minute at this
    // rate.
    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    // Checked right after the click: hiding the dialog does not wait for the network.
    QVERIFY(!progressDialog()->isVisible());
    QVERIFY(clock.elapsed() < 2000);
    QCOMPARE(m_prompter.last().kind, QStringLiteral("information"));
    QCOMPARE(m_prompter.last().text, QStringLiteral("Cancelled: 5 of 6 photos sent to Plain."));
    QCOMPARE(m_prompter.last().parent, m_window.get());
    QVERIFY(!session()->isBusy());

    // The slow photo does not complete on the server (kept slow: bytes already in the
    // loopback buffers could still arrive whole once it reads fast again).
    QTest::qWait(300);
    QCOMPARE(uploadedNames().size(), 5);
    QVERIFY(!uploadedNames().contains(QStringLiteral("slow.jpg")));
    QCOMPARE(photoList()->sentCount(), 5);
    // Row 5 is slow.jpg; the cancelled photo must stay unmarked, so a later send offers it again.
    QVERIFY(!photoList()->item(5)->data(SentRole).toBool());
}

void tst_WindowUpload::slowUploadShowsRateAndTimeLeft()
{
    connectWindow();
    const QString slow = m_dir->filePath(QStringLiteral("slow.jpg"));
    // Larger than the loopback socket buffers take at once: still going out when looked at.
    QVERIFY(noisePicture(QSize(4000, 3000)).save(slow, "JPEG", 95));
    m_prompter.fileAnswers.enqueue({slow});
    QVERIFY(trigger(m_window.get(), QStringLiteral("Add photos")));
    // The second photo is small and waits behind the slow one for the whole check.
    const QStringList after = makePhotos(1, QSize(1600, 1200));
    QCOMPARE(photoList()->count(), 2);
    // Loading photos shows no transfer lines.
    QVERIFY(!progressDialog()->transferVisible());
    chooseAlbum(QStringLiteral("Plain"));
    // 200 KiB/s keeps the large first photo going long enough to be looked at.
    m_server->setReadThrottle(200 * 1024);

    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    // The transfer lines appear as soon as a send starts, before any bytes are counted.
    QVERIFY(progressDialog()->transferVisible());
    // A size as shown in the dialog, for example "512 bytes" or "1.5 MiB".
    const QString size = QStringLiteral("\\d+(\\.\\d)? (bytes|KiB|MiB)");
    const QRegularExpression bytes(QStringLiteral("^Photo: %1 of %1, all: %1 of %1$").arg(size));
    // The rate line looks like, for example, "200.0 KiB/s, about 0:45 left".
    const QRegularExpression rate(QStringLiteral("^%1/s, about \\d+:\\d\\d left$").arg(size));
    // All three lines must match at the same moment, while the first photo is still being sent.
    QTRY_VERIFY_WITH_TIMEOUT(progressDialog()->fileText() ==
                                     QLatin1String("Sending file slow.jpg (1 from 2)") &&
                                 rate.match(progressDialog()->rateText()).hasMatch() &&
                                 bytes.match(progressDialog()->transferText()).hasMatch(),
                             15000);
    // The run's total counts the photo still waiting, at its size on disk.
    const TransferEstimate &estimate = progressDialog()->transferEstimate();
    // The total is the first photo's bar maximum plus the waiting photo's size on disk, so a photo
    // not yet read is counted by its file size.
    QCOMPARE(estimate.bytesTotal(),
             progressDialog()->fileMaximum() + QFileInfo(after.first()).size());
    QVERIFY(estimate.bytesDone() > 0);
    QVERIFY(estimate.bytesDone() < estimate.bytesTotal());

    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    QVERIFY(!progressDialog()->isVisible());
    QVERIFY(!progressDialog()->transferVisible());
    // Neither photo finished, so the cancel summary counts 0 of 2.
    QCOMPARE(m_prompter.last().text, QStringLiteral("Cancelled: 0 of 2 photos sent to Plain."));
}

// A real gallery renders the photo before it answers: seconds after the last byte went out.
void tst_WindowUpload::slowAnswerWaitsForTheGallery()
{
    connectWindow();
    makePhotos(1);
    chooseAlbum(QStringLiteral("Plain"));
    // The second argument is how many matching requests the fault hits: here only the first
    // add-item, which is answered 3 s late.
    m_server->setFault(TestGalleryServer::Fault::delay(3000), 1, QStringLiteral("add-item"));
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    // The waiting text must show within 2.5 s, before the 3 s delay ends.
    QTRY_COMPARE_WITH_TIMEOUT(progressDialog()->rateText(),
                              QStringLiteral("Sent; waiting for the gallery to answer..."), 2500);
    // The file line still names the photo while its answer is awaited.
    QCOMPARE(progressDialog()->fileText(), QStringLiteral("Sending file photo_1.jpg (1 from 1)"));
    // The server already holds the photo; only its answer is being held back.
    QVERIFY(m_server->uploads().size() == 1);
    QVERIFY(waitForMessage(QStringLiteral("information")));
}

void tst_WindowUpload::droppedConnectionThenStopResumesLater()
{
    connectWindow();
    makePhotos(5);
    chooseAlbum(QStringLiteral("Plain"));
    // Photo 1 goes through; from photo 2 on every connection is dropped (Qt retries).
    connect(m_server.get(), &TestGalleryServer::uploadStored, this, [this] {
        // A count of -1 applies the drop to every later add-item request, including retries by the
        // network stack.
        if (m_server->uploads().size() == 1)
            m_server->setFault(TestGalleryServer::Fault::dropMidBody(), -1,
                               QStringLiteral("add-item"));
    });
    // Choice 2 is Stop among Retry, Skip and Stop.
    m_prompter.choices.enqueue(2);
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("choose")));
    const TestPrompter::Message failure = m_prompter.last();
    QCOMPARE(failure.title, QStringLiteral("Upload failed"));
    QCOMPARE(failure.buttons, QStringList({"Retry", "Skip", "Stop"}));
    // Failure questions during a run are parented to the progress dialog, not to the window.
    QCOMPARE(failure.parent, progressDialog());
    // A small photo may be all in the socket buffers when the server hangs up half-way: then
    // the client cannot know it was not stored, and says so. Either way the transport's own
    // reason follows, not a generic one.
    const bool sentInFull =
        failure.text.startsWith(QStringLiteral("photo_2.jpg was sent in full, but no answer came"));
    QVERIFY2(sentInFull || failure.text.startsWith(QStringLiteral("photo_2.jpg was not sent.\n")),
             qPrintable(failure.text));
    // When the photo may already be stored, the default is Skip (1) rather than Retry (0), so a
    // careless Enter does not store it twice.
    QCOMPARE(failure.defaultIndex, sentInFull ? 1 : 0);
    // The part after the first line, the transport's reason, must be more than a few characters
    // long.
    QVERIFY(failure.text.section(QLatin1Char('\n'), 1).size() > 5);
    QTRY_VERIFY(!progressDialog()->isVisible());
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg"}));

    // Clears the faults and removes every server connection to this test, so the earlier lambda
    // cannot arm the drop again.
    m_server->clearFaults();
    disconnect(m_server.get(), nullptr, this, nullptr);
    QString firstFileText;
    // Captures the file line at the first request of the second run, to see where that run starts.
    connect(m_server.get(), &TestGalleryServer::requestReceived, this, [this, &firstFileText] {
        if (firstFileText.isEmpty())
            firstFileText = progressDialog()->fileText();
    });
    m_prompter.clear();
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));
    QCOMPARE(m_prompter.messages.first().text,
             QStringLiteral("Send only the 4 photos not sent yet, or all 5 again?"));
    // The resumed run starts at photo 2 but still counts positions against the whole list of 5.
    QCOMPARE(firstFileText, QStringLiteral("Sending file photo_2.jpg (2 from 5)"));
    // The first 32 characters end at the first digit of the hh:mm:ss duration, which is 0 for any
    // run under ten hours.
    QCOMPARE(m_prompter.last().text.left(32), QStringLiteral("Sent 4 of 4 photos to Plain in 0"));
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg", "photo_2.jpg", "photo_3.jpg",
                                              "photo_4.jpg", "photo_5.jpg"}));
}

void tst_WindowUpload::droppedConnectionThenRetrySendsAgain()
{
    connectWindow();
    makePhotos(3);
    chooseAlbum(QStringLiteral("Plain"));
    // After photo 1 is stored, every later add-item connection is dropped before its body is read.
    connect(m_server.get(), &TestGalleryServer::uploadStored, this, [this] {
        if (m_server->uploads().size() == 1)
            m_server->setFault(TestGalleryServer::Fault::dropBeforeBody(), -1,
                               QStringLiteral("add-item"));
    });
    // The failure question heals the server before it is answered Retry.
    m_prompter.onMessage = [this](const TestPrompter::Message &message) {
        if (message.kind == QLatin1String("choose"))
            m_server->clearFaults();
    };
    // Choice 0 is Retry, answered after onMessage has already cleared the fault.
    m_prompter.choices.enqueue(0);
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));
    // One question only: the retry went through, so photo 2 was not asked about again.
    QCOMPARE(m_prompter.count(QStringLiteral("choose")), 1);
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg", "photo_2.jpg", "photo_3.jpg"}));
}

void tst_WindowUpload::lostAnswerAsksBeforeSendingAgain()
{
    connectWindow();
    makePhotos(2);
    chooseAlbum(QStringLiteral("Plain"));
    // The server stores photo 1 and the connection ends before its answer.
    m_server->setFault(TestGalleryServer::Fault::answerLost(), 1, QStringLiteral("add-item"));
    // Choice 1 is Skip, so photo 1 is not sent a second time.
    m_prompter.choices.enqueue(1);
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));
    const TestPrompter::Message question = m_prompter.messages.first();
    QCOMPARE(question.kind, QStringLiteral("choose"));
    QCOMPARE(question.buttons, QStringList({"Retry", "Skip", "Stop"}));
    // Sending again is the risky answer here, so it is not the default.
    QCOMPARE(question.defaultIndex, 1);
    QVERIFY2(question.text.startsWith(QStringLiteral(
                 "photo_1.jpg was sent in full, but no answer came: the photo may already be "
                 "in the album.")),
             qPrintable(question.text));
    // Nothing sent it a second time, the network stack included.
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg", "photo_2.jpg"}));
    // The summary counts 1 of 2, although the server holds both, and lists photo 1 with the note
    // that it may be in the album.
    const QString summary = m_prompter.last().text;
    QVERIFY2(summary.startsWith(QStringLiteral("Sent 1 of 2 photos to Plain in")) &&
                 summary.contains(QStringLiteral(
                     "photo_1.jpg (sent in full, but no answer came; it may be in the album: ")),
             qPrintable(summary));
}

void tst_WindowUpload::serverRefusalOffersRetrySkipStop()
{
    connectWindow();
    makePhotos(3);
    chooseAlbum(QStringLiteral("Plain"));
    // After photo 1 is stored, the next add-item only is refused with status 403 and the given
    // text.
    connect(m_server.get(), &TestGalleryServer::uploadStored, this, [this] {
        if (m_server->uploads().size() == 1)
            m_server->setFault(
                TestGalleryServer::Fault::statusError(
                    403, QStringLiteral("Upload failed: no space left on the server")),
                1, QStringLiteral("add-item"));
    });
    // Choice 1 is Skip: the refused photo is left out and the run goes on with photo 3.
    m_prompter.choices.enqueue(1);
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));
    const TestPrompter::Message refusal = m_prompter.messages.first();
    QCOMPARE(refusal.kind, QStringLiteral("choose"));
    QCOMPARE(refusal.title, QStringLiteral("Upload failed"));
    // The text is the file name with "was not accepted.", then the server's own words on the next
    // line.
    QCOMPARE(refusal.text, QStringLiteral("photo_2.jpg was not accepted.\nUpload failed: "
                                          "no space left on the server"));
    QCOMPARE(refusal.parent, progressDialog());
    // Skipped: the run went on, and the end message lists the photo with the server's words.
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg", "photo_3.jpg"}));
    QVERIFY(m_prompter.last().text.startsWith(QStringLiteral("Sent 2 of 3 photos to Plain in ")));
    // The summary ends by listing the skipped photo's full path with the server's reason in
    // brackets.
    QVERIFY2(m_prompter.last().text.endsWith(
                 QStringLiteral("\nThis photo was not sent:\n%1 (Upload failed: no space left "
                                "on the server)")
                     .arg(m_dir->filePath(QStringLiteral("photo_2.jpg")))),
             qPrintable(m_prompter.last().text));
    QVERIFY(!progressDialog()->isVisible());
    QVERIFY(!session()->isBusy());
    // Row 1 (photo_2.jpg) stays unmarked after the refusal.
    QVERIFY(!photoList()->item(1)->data(SentRole).toBool());
}

void tst_WindowUpload::resendOffersOnlyUnsentPhotos()
{
    connectWindow();
    makePhotos(3);
    chooseAlbum(QStringLiteral("Plain"));
    // Photo 2 is refused once and skipped.
    connect(m_server.get(), &TestGalleryServer::uploadStored, this, [this] {
        if (m_server->uploads().size() == 1)
            m_server->setFault(TestGalleryServer::Fault::statusError(403, "Upload failed: busy"), 1,
                               QStringLiteral("add-item"));
    });
    m_prompter.choices.enqueue(1);
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg", "photo_3.jpg"}));

    // Saved and opened again, as after a restart: the marks come back with the album.
    const QString album = m_dir->filePath(QStringLiteral("trip.g2a"));
    // The save dialog is answered with this path; the open dialog below gets the same path.
    m_prompter.fileAnswers.enqueue({album});
    QVERIFY(trigger(m_window.get(), QStringLiteral("Save album")));
    // The list is emptied, so any sent marks afterwards can only come from the saved album.
    photoList()->clear();
    m_prompter.fileAnswers.enqueue({album});
    QVERIFY(trigger(m_window.get(), QStringLiteral("Open album")));
    // Polled, because loading the album may finish after the action returns.
    QTRY_COMPARE(photoList()->count(), 3);
    QCOMPARE(photoList()->sentCount(), 2);

    m_prompter.clear();
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));
    const TestPrompter::Message question = m_prompter.messages.first();
    QCOMPARE(question.kind, QStringLiteral("choose"));
    // With one unsent photo the question uses the singular "photo".
    QCOMPARE(question.text, QStringLiteral("Send only the 1 photo not sent yet, or all 3 again?"));
    QCOMPARE(question.buttons, QStringList({"Unsent only", "All"}));
    QCOMPARE(question.defaultIndex, 0);
    QCOMPARE(question.parent, m_window.get());
    // Nothing stored twice.
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg", "photo_3.jpg", "photo_2.jpg"}));
    QVERIFY(m_prompter.last().text.startsWith(QStringLiteral("Sent 1 of 1 photo to Plain in ")));
    QCOMPARE(photoList()->sentCount(), 3);

    // "All" sends every photo again.
    photoList()->item(0)->setData(SentRole, false);
    m_prompter.clear();
    m_prompter.choices.enqueue(1);
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));
    // Three earlier uploads plus three from All: every photo went again, the marked ones included.
    QCOMPARE(m_server->uploads().size(), 6);
}

void tst_WindowUpload::emptyListSaysSo()
{
    connectWindow();
    chooseAlbum(QStringLiteral("Plain"));
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    // Checked without waiting: the empty list is reported synchronously, and the progress dialog
    // never opens.
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_prompter.last().kind, QStringLiteral("information"));
    QCOMPARE(m_prompter.last().text,
             QStringLiteral("There are no photos to send. Add photos first."));
    QCOMPARE(m_prompter.last().parent, m_window.get());
    QVERIFY(!progressDialog()->isVisible());
    QVERIFY(m_server->uploads().isEmpty());
}

void tst_WindowUpload::closingDuringRunAsks_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addRow("keep running") << QMessageBox::No;
    QTest::addRow("stop and close") << QMessageBox::Yes;
}

void tst_WindowUpload::closingDuringRunAsks()
{
    QFETCH(QMessageBox::StandardButton, answer);
    connectWindow();
    makePhotos(2, QSize(1600, 1200));
    chooseAlbum(QStringLiteral("Plain"));
    // Reads throttled to 20 KiB/s keep the run going while closing is tried.
    m_server->setReadThrottle(20 * 1024);
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QTRY_VERIFY(session()->isBusy());
    // Escape does not hide the running upload.
    QTest::keyClick(progressDialog(), Qt::Key_Escape);
    QVERIFY(progressDialog()->isVisible());

    m_prompter.answers.enqueue(answer);
    // QWidget::close returns false when the close event is ignored, so this tells whether the
    // window really closed.
    const bool closed = m_window->close();
    QCOMPARE(m_prompter.messages.first().kind, QStringLiteral("question"));
    QCOMPARE(m_prompter.messages.first().text,
             QStringLiteral("An upload is running. Stop it and close?"));
    QCOMPARE(m_prompter.messages.first().parent, m_window.get());
    QCOMPARE(closed, answer == QMessageBox::Yes);
    QCOMPARE(progressDialog()->isVisible(), !closed);
    // The window stays busy exactly when it stayed open.
    QCOMPARE(session()->isBusy(), !closed);
    // The throttle is set back to 0 so a kept run can finish within the wait below.
    m_server->setReadThrottle(0);
    if (!closed)
        QVERIFY(waitForMessage(QStringLiteral("information")));
    // The first information message is the run's summary, both when the run finished and when
    // closing cancelled it.
    const auto result = std::find_if(
        m_prompter.messages.cbegin(), m_prompter.messages.cend(),
        [](const TestPrompter::Message &m) { return m.kind == QLatin1String("information"); });
    QVERIFY(result != m_prompter.messages.cend());
    QVERIFY2(result->text.startsWith(closed ? "Cancelled: 0 of 2" : "Sent 2 of 2"),
             qPrintable(result->text));
    // Closing goes on to ask about the list that was never saved.
    if (closed)
        QCOMPARE(m_prompter.last().kind, QStringLiteral("saveChanges"));
}

void tst_WindowUpload::unreadablePhotoShowsMessageAndRunGoesOn()
{
    connectWindow();
    const QStringList paths = makePhotos(2);
    // A folder where the photo was: it exists but cannot be read.
    const QString folder = m_dir->filePath(QStringLiteral("folder.jpg"));
    QVERIFY(QDir().mkdir(folder));
    // The folder is added straight to the list, bypassing the file dialog.
    photoList()->addFiles({folder});
    QCOMPARE(photoList()->count(), 3);
    chooseAlbum(QStringLiteral("Plain"));
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));

    QCOMPARE(m_prompter.count(QStringLiteral("critical")), 1);
    const auto critical = std::find_if(
        m_prompter.messages.cbegin(), m_prompter.messages.cend(),
        [](const TestPrompter::Message &m) { return m.kind == QLatin1String("critical"); });
    QCOMPARE(critical->title, QStringLiteral("Error"));
    // The error names the path that could not be opened, and it is shown over the photo list.
    QCOMPARE(critical->text, QStringLiteral("Error open file %1").arg(folder));
    QCOMPARE(critical->parent, photoList());
    // The run went on past the error and sent both readable photos.
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg", "photo_2.jpg"}));
    // The summary also lists the unreadable path.
    QVERIFY(m_prompter.last().text.contains(folder));
}

void tst_WindowUpload::chooseAlbumFirst()
{
    connectWindow();
    makePhotos(1);
    // An invalid index clears the tree's selection, so no album is chosen.
    m_window->findChild<AlbumsTree *>()->setCurrentIndex(QModelIndex());
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    // Checked at once: the warning is shown synchronously and nothing starts.
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_prompter.last().title, QStringLiteral("Warning"));
    QCOMPARE(m_prompter.last().text, QStringLiteral("Choose album first!"));
    QVERIFY(!progressDialog()->isVisible());
    QVERIFY(!session()->isBusy());
}

void tst_WindowUpload::endedSessionBeforeSendIsRenewedQuietly()
{
    connectWindow();
    makePhotos(2);
    chooseAlbum(QStringLiteral("Plain"));
    // Ends every session on the server after connecting, so the first request of the send finds it
    // expired.
    m_server->expireSessions();
    QString statusLine;
    // Keeps the last non-empty status text; clearing the status bar emits an empty string, which
    // would hide the line.
    connect(m_window->statusBar(), &QStatusBar::messageChanged, this,
            [&statusLine](const QString &text) {
                if (!text.isEmpty())
                    statusLine = text;
            });
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg", "photo_2.jpg"}));
    // At most a status-bar line: the result is the only box.
    QCOMPARE(m_prompter.messages.size(), 1);
    // The renewal is reported only in the status bar.
    QCOMPARE(statusLine, QStringLiteral("The gallery had ended the session; logged in again."));
}

void tst_WindowUpload::failedRenewalIsShownAndConnectWorksAgain()
{
    connectWindow();
    makePhotos(2);
    chooseAlbum(QStringLiteral("Plain"));
    m_server->expireSessions();
    // Adding the same user again changes the password, so the automatic login after expiry fails.
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("changed on the server"));
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("critical")));
    QCOMPARE(m_prompter.last().title, QStringLiteral("Connection Error"));
    QVERIFY2(m_prompter.last().text.contains(QStringLiteral("logging in again failed")),
             qPrintable(m_prompter.last().text));
    QTRY_VERIFY(!progressDialog()->isVisible());
    // After the failed renewal the window falls back to not connected: Send is disabled and the
    // status icon's tooltip says so.
    QCOMPARE(session()->state(), GallerySession::State::NotConnected);
    QVERIFY(!actionNamed(m_window.get(), QStringLiteral("Send photos"))->isEnabled());
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("connectionIcon"))->toolTip(),
             QStringLiteral("<b>Not connected</b>"));
    // Nothing was stored before the renewal failed.
    QVERIFY(m_server->uploads().isEmpty());

    // The password is set back on the server: Connect works, and the run resumes.
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    QVERIFY(trigger(m_window.get(), QStringLiteral("Connect")));
    QVERIFY(QTest::qWaitFor(
        [this] {
            return session()->state() == GallerySession::State::Connected && !session()->isBusy();
        },
        10000));
    // The album is chosen again after reconnecting, before the photos still in the list are sent.
    chooseAlbum(QStringLiteral("Plain"));
    m_prompter.clear();
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg", "photo_2.jpg"}));
}

void tst_WindowUpload::photoOverServerLimitIsNamedWithItsSize()
{
    connectWindow();
    const QString large = m_dir->filePath(QStringLiteral("large.jpg"));
    QVERIFY(noisePicture(QSize(2000, 1500)).save(large, "JPEG", 95));
    m_prompter.fileAnswers.enqueue({large});
    QVERIFY(trigger(m_window.get(), QStringLiteral("Add photos")));
    makePhotos(1);
    chooseAlbum(QStringLiteral("Plain"));
    // The first limit is 1 MiB (1024 * 1024 bytes), below the size of the large noise JPEG.
    m_server->setUploadLimits(1024 * 1024, 0);
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));

    // One box: the run's summary names the photo with its size and says what to do.
    QCOMPARE(m_prompter.messages.size(), 1);
    const QString summary = m_prompter.last().text;
    QVERIFY2(
        summary.contains(QStringLiteral("%1 (%2, probably larger than the server accepts)")
                             .arg(large, QLocale().formattedDataSize(QFileInfo(large).size(), 1))),
        qPrintable(summary));
    QVERIFY2(summary.endsWith(QStringLiteral("\n\nTurn on \"Resize images before upload\" in the "
                                             "options, or ask the server's administrator to raise "
                                             "its upload limits.")),
             qPrintable(summary));
    QVERIFY(m_prompter.last().text.contains(large));
    // Only the small photo was stored; the large one is named in the summary instead of being
    // retried.
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg"}));
}

void tst_WindowUpload::albumThatTakesNoPhotosStopsTheRun_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("text");
    QTest::addRow("album deleted") << true
                                   << "The album \"Plain\" no longer exists on the gallery. Choose "
                                      "another album and send again: the photos not sent yet go "
                                      "then.";
    QTest::addRow("right to add taken")
        << false
        << "anna may not add photos to \"Plain\". Ask the gallery's "
           "administrator for that right, or choose another album.";
}

void tst_WindowUpload::albumThatTakesNoPhotosStopsTheRun()
{
    QFETCH(bool, deleted);
    QFETCH(QString, text);
    connectWindow();
    makePhotos(3);
    chooseAlbum(QStringLiteral("Plain"));
    // The change is made once the first photo is stored, so the second add-item meets a missing
    // album or a withdrawn right.
    connect(m_server.get(), &TestGalleryServer::uploadStored, this, [this, deleted] {
        if (deleted)
            m_server->removeAlbum(QStringLiteral("15"));
        else
            m_server->denyAddItems(QStringLiteral("15"), QStringLiteral("anna"));
    });
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    // The run ends with a warning, not with the usual information summary.
    QVERIFY(waitForMessage(QStringLiteral("warning")));
    // One box over the window, with nothing to retry; the progress dialog is gone.
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_prompter.last().title, QStringLiteral("Upload stopped"));
    QCOMPARE(m_prompter.last().text, text);
    QCOMPARE(m_prompter.last().parent, m_window.get());
    QVERIFY(!progressDialog()->isVisible());
    QTRY_VERIFY(!session()->isBusy());
    QCOMPARE(session()->state(), GallerySession::State::Connected);
    QCOMPARE(uploadedNames(), QList<QString>({"photo_1.jpg"}));
    // A single login: the refusal is not treated as an expired session, so no renewal is tried.
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 1);
    // The tree shows the gallery as it is now.
    QCOMPARE(findTitles(*session()->albumModel(), QStringLiteral("Plain")).size(), deleted ? 0 : 1);
    // Other albums are still listed after the tree is reloaded.
    QVERIFY(!findTitles(*session()->albumModel(), QStringLiteral("Trips")).isEmpty());
    // The album pane stays visible, so another album can be chosen at once.
    QVERIFY(!m_window->findChild<QWidget *>(QStringLiteral("albumsPane"))->isHidden());
}

void tst_WindowUpload::closingWithUnsentPhotosAsks_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addRow("stay") << QMessageBox::No;
    QTest::addRow("close anyway") << QMessageBox::Yes;
}

void tst_WindowUpload::closingWithUnsentPhotosAsks()
{
    QFETCH(QMessageBox::StandardButton, answer);
    connectWindow();
    makePhotos(3);
    chooseAlbum(QStringLiteral("Plain"));
    // The third photo is refused; Stop ends the run with it unsent.
    connect(m_server.get(), &TestGalleryServer::uploadStored, this, [this] {
        if (m_server->uploads().size() == 2)
            m_server->setFault(TestGalleryServer::Fault::statusError(
                                   403, QStringLiteral("Upload failed: disk full")),
                               1, QStringLiteral("add-item"));
    });
    m_prompter.choices.enqueue(2); // Retry, Skip, Stop
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    // Waits for the stopped run to end fully before closing.
    QTRY_VERIFY_WITH_TIMEOUT(!session()->isBusy() && !progressDialog()->isVisible(), 15000);
    // Two photos are marked sent, and the refused third stays unmarked.
    QCOMPARE(photoList()->sentCount(), 2);

    m_prompter.clear();
    m_prompter.answers.enqueue(answer);
    // Closing counts the unmarked photos and asks, even with no run going.
    const bool closed = m_window->close();
    QCOMPARE(m_prompter.messages.first().kind, QStringLiteral("question"));
    QCOMPARE(m_prompter.messages.first().title, QStringLiteral("Photos not sent"));
    QCOMPARE(m_prompter.messages.first().text,
             QStringLiteral("1 photo of the list has not been sent yet. Close anyway?"));
    QCOMPARE(m_prompter.messages.first().parent, m_window.get());
    QCOMPARE(closed, answer == QMessageBox::Yes);
}

// Rotate right on one photo of two: the gallery stores that one turned, with a normal
// orientation tag, and the other as it is; neither file on disk changes.
void tst_WindowUpload::rotatedPhotoIsStoredUpright()
{
    // The server writes each stored photo into this directory, so the exact bytes the gallery kept
    // can be read back.
    const QString stored = m_dir->filePath(QStringLiteral("stored"));
    QVERIFY(QDir().mkpath(stored));
    m_server->setStoreDir(stored);
    connectWindow();
    QStringList paths;
    QList<QByteArray> originals;
    // Both photos get the same picture and camera metadata; only the first is rotated below.
    for (const QString &name : {QStringLiteral("turned.jpg"), QStringLiteral("plain.jpg")}) {
        paths << m_dir->filePath(name);
        QVERIFY(quadrantPicture(QSize(64, 48)).save(paths.last(), "jpg", 90));
        QVERIFY(writeCameraMetadata(paths.last(), QSize(64, 48)));
        QFile file(paths.last());
        QVERIFY(file.open(QIODevice::ReadOnly));
        originals << file.readAll();
    }
    m_prompter.fileAnswers.enqueue(paths);
    QVERIFY(trigger(m_window.get(), QStringLiteral("Add photos")));
    QCOMPARE(photoList()->count(), 2);

    // Only row 0 is selected, so the rotation applies to turned.jpg alone.
    photoList()->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    QVERIFY(trigger(m_window.get(), QStringLiteral("Rotate right")));
    chooseAlbum(QStringLiteral("Plain"));
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    QVERIFY(waitForMessage(QStringLiteral("information")));
    QCOMPARE(m_prompter.last().title, QStringLiteral("Upload finished"));

    QStringList files = QDir(stored).entryList(QDir::Files, QDir::Name);
    // Files ending in .txt are left out, so only the stored photos are compared.
    files.removeIf([](const QString &file) { return file.endsWith(QLatin1String(".txt")); });
    // Stored names carry a four-digit sequence prefix in upload order.
    QCOMPARE(files, QStringList({"0001-turned.jpg", "0002-plain.jpg"}));
    QFile turnedFile(QDir(stored).filePath(files.at(0)));
    QVERIFY(turnedFile.open(QIODevice::ReadOnly));
    const QByteArray turned = turnedFile.readAll();
    QBuffer buffer;
    buffer.setData(turned);
    QImageReader reader(&buffer);
    // The orientation tag is not applied on reading, so the 48x64 size proves the pixels
    // themselves were turned.
    reader.setAutoTransform(false);
    const QImage pixels = reader.read();
    QCOMPARE(pixels.size(), QSize(48, 64));
    QCOMPARE(cornerColours(pixels), QStringLiteral("bryg"));
    // After the pixels are turned, the orientation tag is 1 (normal) and the pixel width field is
    // updated to 48.
    QCOMPARE(exifValue(turned, "Exif.Image.Orientation"), QStringLiteral("1"));
    QCOMPARE(exifValue(turned, "Exif.Photo.PixelXDimension"), QStringLiteral("48"));
    // The other camera metadata and keywords from the original survive the rotation.
    QCOMPARE(exifValue(turned, "Exif.Image.Model"), QStringLiteral("VX-100"));
    QCOMPARE(iptcValues(turned, "Iptc.Application2.Keywords"), QStringList{"harbour"});

    QFile plainFile(QDir(stored).filePath(files.at(1)));
    QVERIFY(plainFile.open(QIODevice::ReadOnly));
    // The photo that was not rotated is stored byte for byte as it is on disk.
    QCOMPARE(plainFile.readAll(), originals.at(1));
    // Neither source file was changed by rotating or sending.
    for (int i = 0; i < 2; ++i) {
        QFile file(paths.at(i));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), originals.at(i));
    }
}

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot above as a
// test, with init and cleanup around each one.
QTEST_MAIN(tst_WindowUpload)
#include "tst_windowupload.moc"
