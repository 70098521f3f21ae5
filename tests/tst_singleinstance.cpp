/*
 * Tests SingleInstance, which allows one program per user and settings file. The first start
 * listens on a local socket whose name comes from the settings file path, under XDG_RUNTIME_DIR.
 * Later starts hand their file arguments to it and exit. The test process plays the running side,
 * with a MainWindow wired through Startup::forwardFiles; later starts are the built program,
 * launched by startProgram offscreen in the test's folder. init gives each test a new folder, and
 * cleanup kills and deletes every program started.
 */
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/mainwindow.h"
#include "app/singleinstance.h"
#include "app/startup.h"
#include "photos/albumfile.h"
#include "photos/thumbviewer.h"
#include "settings/memorysecretstore.h"
#include "support/testprompter.h"

namespace {

// Image paths in list order, so comparisons also check the order.
QStringList pathsOf(const QList<PhotoFields> &photos)
{
    QStringList paths;
    for (const PhotoFields &fields : photos)
        paths << fields.img_path;
    return paths;
}

} // namespace

// One running program per user and settings file. The running side is this test process (the
// window wired as main() wires it, so its photo list can be read); later starts are the real
// program, started as a user would start it.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void serverName_data();
    void serverName();
    void laterStartHandsFilesToWindow();
    void filesHandedOverWhileLoadingWait();
    void otherSettingsFileIsAnotherProgram();
    void socketOfCrashedProgramIsReplaced();

private:
    QString photo(const QString &relative) const;
    /// The real program started in the test's folder, offscreen.
    QProcess *startProgram(const QStringList &arguments);
    QString config() const { return m_dir->filePath(QStringLiteral("config.ini")); }

    // Lives for the whole test case; its path becomes XDG_RUNTIME_DIR in initTestCase.
    QTemporaryDir m_runtime;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Every program started, owned here and freed in cleanup.
    QList<QProcess *> m_programs;
};

void TestSingleInstance::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    // A runtime folder of the test's own: its sockets meet no program the user runs, and the
    // socket is a file the test can look at.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void TestSingleInstance::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSingleInstance::cleanup()
{
    for (QProcess *program : std::as_const(m_programs)) {
        // Kills and waits, so no program outlives its test and keeps a socket into the next one.
        program->kill();
        program->waitForFinished();
        delete program;
    }
    m_programs.clear();
}

QString TestSingleInstance::photo(const QString &relative) const
{
    const QString path = m_dir->filePath(relative);
    // Creates subfolders such as trip for "trip/day1.jpg". An empty string is returned if saving
    // fails.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image.save(path, "JPEG") ? path : QString();
}

QProcess *TestSingleInstance::startProgram(const QStringList &arguments)
{
    auto *program = new QProcess;
    m_programs << program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program->setProcessEnvironment(env);
    // Relative file names given to the program resolve against the test folder.
    program->setWorkingDirectory(m_dir->path());
    program->start(QStringLiteral(VELBRIN_PROGRAM), arguments);
    return program;
}

void TestSingleInstance::serverName_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");
    QTest::addRow("same file") << "config.ini"
                               << "config.ini" << true;
    // The "sub/.." spelling must give the same name, so the name depends on the file the path
    // leads to. sub is created so that path exists.
    QTest::addRow("same file spelt with ..") << "config.ini"
                                             << "sub/../config.ini" << true;
    QTest::addRow("another file") << "config.ini"
                                  << "portable/config.ini" << false;
}

void TestSingleInstance::serverName()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("sub")));
    const QString a = SingleInstance::serverName(m_dir->filePath(first));
    const QString b = SingleInstance::serverName(m_dir->filePath(second));
    QCOMPARE(a == b, same);
    // The socket must lie in the test's own runtime folder.
    QVERIFY(a.startsWith(m_runtime.path() + QLatin1Char('/')));
}

void TestSingleInstance::laterStartHandsFilesToWindow()
{
    const QString single = photo(QStringLiteral("single.jpg"));
    const QString inFolder = photo(QStringLiteral("trip/day1.jpg"));
    const QString stored = photo(QStringLiteral("stored.jpg"));
    // An album with one photo and the header checked later.
    QVERIFY(AlbumFile::write(m_dir->filePath(QStringLiteral("trip.g2a")),
                             {{stored, "From the album", "", "", ""}}));

    SingleInstance instance(config());
    // Nothing listens yet, so this side becomes the running program.
    QCOMPARE(instance.start({}), SingleInstance::Start::Listening);
    MemorySecretStore secrets;
    TestPrompter prompter;
    MainWindow window(nullptr, &prompter, &secrets, config());
    Startup::forwardFiles(&instance, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Minimized, so the last check can show that a handover brings the window back.
    window.showMinimized();

    // Relative names: the later start's own folder makes them whole.
    QProcess *later =
        startProgram({QStringLiteral("--config"), config(), QStringLiteral("single.jpg"),
                      QStringLiteral("trip"), QStringLiteral("trip.g2a")});
    QSignalSpy finished(later, &QProcess::finished);
    // Up to 30 seconds for the later start to hand over and exit.
    QVERIFY(finished.wait(30000));
    QCOMPARE(later->exitStatus(), QProcess::NormalExit);
    QCOMPARE(later->exitCode(), 0);
    // The later start must exit cleanly with nothing on stderr.
    QCOMPARE(later->readAllStandardError(), QByteArray());

    auto *list = window.findChild<ThumbViewer *>();
    // QTRY, since files arrive asynchronously. The expected order is the album's photo, then the
    // single file, then the folder's photo.
    QTRY_COMPARE(pathsOf(list->allPhotoFields()), (QStringList{stored, single, inFolder}));
    QCOMPARE(list->photoFields(0).header, QStringLiteral("From the album"));
    QCOMPARE(list->albumFileName(), m_dir->filePath(QStringLiteral("trip.g2a")));
    QVERIFY(!window.isMinimized());
}

void TestSingleInstance::filesHandedOverWhileLoadingWait()
{
    QStringList folder;
    for (const char *name : {"trip/1.jpg", "trip/2.jpg", "trip/3.jpg"})
        folder << photo(QString::fromLatin1(name));
    const QString later = photo(QStringLiteral("later.jpg"));

    // Never started, so it is not listening. The test emits filesReceived itself to stand in for a
    // later start.
    SingleInstance instance(config());
    MemorySecretStore secrets;
    TestPrompter prompter;
    MainWindow window(nullptr, &prompter, &secrets, config());
    Startup::forwardFiles(&instance, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *list = window.findChild<ThumbViewer *>();
    // A later start's files arrive in the middle of a load.
    bool handedOver = false;
    // Fires once, when the load reports index 1, so the files arrive in the middle of it.
    connect(list, &ThumbViewer::signalProgressChanged, this, [&](int index) {
        if (index == 1 && !handedOver) {
            handedOver = true;
            emit instance.filesReceived({QUrl::fromLocalFile(later)});
        }
    });

    // handedOver being true after openUrls returns shows the files came in during the load.
    QVERIFY(window.openUrls({QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("trip")))}));
    QVERIFY(handedOver);
    // The handed-over photo waits its turn and comes after the folder's three.
    QTRY_COMPARE(pathsOf(list->allPhotoFields()), folder + QStringList{later});
}

void TestSingleInstance::otherSettingsFileIsAnotherProgram()
{
    SingleInstance instance(config());
    QCOMPARE(instance.start({}), SingleInstance::Start::Listening);
    QSignalSpy received(&instance, &SingleInstance::filesReceived);

    const QString portable = m_dir->filePath(QStringLiteral("portable.ini"));
    // A different settings file gives a different server name.
    QProcess *other = startProgram({QStringLiteral("--config"), portable});
    // It runs on its own: it listens for its own later starts.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(SingleInstance::serverName(portable)), 30000);
    QCOMPARE(other->state(), QProcess::Running);
    QCOMPARE(received.count(), 0);
}

void TestSingleInstance::socketOfCrashedProgramIsReplaced()
{
    // The name is taken first, so the socket file can be watched for.
    const QString name = SingleInstance::serverName(config());
    QProcess *crashing = startProgram({QStringLiteral("--config"), config()});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(name), 30000);
    crashing->kill();
    QVERIFY(crashing->waitForFinished());
    QVERIFY(QFileInfo::exists(name)); // what a crash leaves behind

    SingleInstance instance(config());
    // The stale socket does not stop a new start from listening.
    QCOMPARE(instance.start({}), SingleInstance::Start::Listening);
    QSignalSpy received(&instance, &SingleInstance::filesReceived);

    const QString single = photo(QStringLiteral("single.jpg"));
    QProcess *later = startProgram({QStringLiteral("--config"), config(), single});
    QSignalSpy finished(later, &QProcess::finished);
    QVERIFY(finished.wait(30000));
    QCOMPARE(later->exitCode(), 0);
    QTRY_COMPARE(received.count(), 1);
    // Exactly one signal, carrying only the one file the later start was given.
    QCOMPARE(received.first().first().value<QList<QUrl>>(),
             QList<QUrl>{QUrl::fromLocalFile(single)});
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
