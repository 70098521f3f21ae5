/*
 * Tests the command-line parser in two ways. In process, it feeds argument lists to
 * CommandLine::parse and resolves them against a temporary working folder that initTestCase fills.
 * Out of process, it starts the built program with no display and checks its exit code and output.
 * Each data-driven slot reads its rows by column name through QFETCH, so the names and types in
 * its _data method must match exactly. The fixture folder lasts for the whole test case, so every
 * row resolves relative names against the same files.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/commandline.h"

// Registers the enum with the meta-type system so that QTest::addColumn and QFETCH can carry it as
// a column value.
Q_DECLARE_METATYPE(CommandLine::Action)

// The command line: what the parser makes of it, and the real program's answers that need no
// window.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void parse_data();
    void parse();
    void helpNamesEveryOption();

    void programAnswersWithoutDisplay_data();
    void programAnswersWithoutDisplay();

private:
    // The working folder shared by every row. QTemporaryDir removes it by default when the test
    // object is destroyed.
    QTemporaryDir m_dir;
};

void TestCommandLine::initTestCase()
{
    // Every later row depends on these files. A failure in initTestCase skips the remaining tests,
    // so rows never fail for an unrelated reason.
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());
    QVERIFY(dir.mkpath(QStringLiteral("trip")));
    // Empty files are enough because the rows only need them to exist. The name starting with a
    // dash is for the row that uses -- to end options. The .g2a file is for the row that mixes it
    // with photos and a folder.
    for (const char *name : {"a.jpg", "b.png", "trip/c.jpg", "holiday.g2a", "-dash.jpg"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        // Opening for writing creates the file. It is closed when the QFile leaves scope at the
        // end of each iteration.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QString>("config");    // below the working folder; empty for none
    QTest::addColumn<QStringList>("files"); // below the working folder
    // The number of entries expected in command.warnings, for example one for each named file that
    // does not exist.
    QTest::addColumn<int>("warnings");

    using A = CommandLine::Action;
    const QString d = m_dir.path();
    // An empty argument list is a normal start, not an error: Run, no files and no warnings.
    QTest::addRow("nothing") << QStringList{} << A::Run << QString() << QStringList{} << 0;
    QTest::addRow("photos, folder and album in the order given")
        << QStringList{"b.png", "trip", "holiday.g2a", "a.jpg"} << A::Run << QString()
        << QStringList{"b.png", "trip", "holiday.g2a", "a.jpg"} << 0;
    // An absolute path and a file URL must both end up as the same local-file QUrl that the
    // relative name would give.
    QTest::addRow("absolute path and file URL")
        << QStringList{d + "/a.jpg", QUrl::fromLocalFile(d + "/trip/c.jpg").toString()} << A::Run
        << QString() << QStringList{"a.jpg", "trip/c.jpg"} << 0;
    QTest::addRow("path with dots is cleaned")
        << QStringList{"trip/../a.jpg"} << A::Run << QString() << QStringList{"a.jpg"} << 0;
    // A name that does not exist is dropped from files but counted as one warning. The action
    // stays Run.
    QTest::addRow("missing file is left out with a warning")
        << QStringList{"a.jpg", "nothere.jpg"} << A::Run << QString() << QStringList{"a.jpg"} << 1;
    QTest::addRow("file name after -- may start with a dash")
        << QStringList{"--", "-dash.jpg"} << A::Run << QString() << QStringList{"-dash.jpg"} << 0;
    QTest::addRow("--config relative")
        << QStringList{"--config", "portable/settings.ini", "a.jpg"} << A::Run
        << "portable/settings.ini" << QStringList{"a.jpg"} << 0;
    // The expected column holds only my.ini, because parse() compares against
    // dir.filePath(config), which gives d + "/my.ini", the same absolute path that was passed.
    QTest::addRow("--config=absolute")
        << QStringList{"--config=" + d + "/my.ini"} << A::Run << "my.ini" << QStringList{} << 0;
    // The option names and their values (offscreen, fusion) must neither become files nor cause
    // Error. Only a.jpg remains.
    QTest::addRow("toolkit options are left to the toolkit")
        << QStringList{"-platform", "offscreen", "-style", "fusion", "-reverse", "a.jpg"} << A::Run
        << QString() << QStringList{"a.jpg"} << 0;
    QTest::addRow("-h") << QStringList{"-h"} << A::Help << QString() << QStringList{} << 0;
    // Help wins even when it comes after a file, and the file list is then empty.
    QTest::addRow("--help wins over files")
        << QStringList{"a.jpg", "--help"} << A::Help << QString() << QStringList{} << 0;
    QTest::addRow("-v") << QStringList{"-v"} << A::Version << QString() << QStringList{} << 0;
    QTest::addRow("--version") << QStringList{"--version"} << A::Version << QString()
                               << QStringList{} << 0;
    // An unknown option gives Error and empties the file list, even though a.jpg exists.
    QTest::addRow("unknown option")
        << QStringList{"--upload-all", "a.jpg"} << A::Error << QString() << QStringList{} << 0;
    QTest::addRow("--config without a file")
        << QStringList{"--config"} << A::Error << QString() << QStringList{} << 0;
    // trip is the folder created in initTestCase, so naming it as the config file must be
    // rejected.
    QTest::addRow("--config naming a folder")
        << QStringList{"--config", "trip"} << A::Error << QString() << QStringList{} << 0;
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, config);
    QFETCH(QStringList, files);
    QFETCH(int, warnings);
    const QDir dir(m_dir.path());

    // The first element takes argv's place for the program name, so the parser must skip it. The
    // working folder is passed explicitly so that relative names resolve against the fixture and
    // not the test's current directory.
    const CommandLine command =
        CommandLine::parse(QStringList{QStringLiteral("velbrin")} + arguments, m_dir.path());

    QCOMPARE(command.action, action);
    // Only Error exits with 1. Run, Help and Version all expect 0.
    QCOMPARE(command.exitCode(), action == CommandLine::Action::Error ? 1 : 0);
    if (action == CommandLine::Action::Error)
        QVERIFY(!command.text.isEmpty());
    if (action == CommandLine::Action::Version)
        QCOMPARE(command.text, QStringLiteral("velbrin " VELBRIN_VERSION));
    // An empty config column means no config file at all, which is compared against a null
    // QString.
    QCOMPARE(command.configFile, config.isEmpty() ? QString() : dir.filePath(config));
    QList<QUrl> expected;
    for (const QString &file : files)
        expected << QUrl::fromLocalFile(dir.filePath(file));
    QCOMPARE(command.files, expected);
    QCOMPARE(command.warnings.size(), warnings);
}

void TestCommandLine::helpNamesEveryOption()
{
    // helpText is static and takes no arguments, so it can be checked without parsing anything.
    const QString help = CommandLine::helpText();
    // QVERIFY2 names the missing text in the failure message.
    for (const char *text : {"--help", "--version", "--config <file>", "[files...]"})
        QVERIFY2(help.contains(QLatin1String(text)), text);
    // The toolkit's options stay out of the help.
    QVERIFY(!help.contains(QLatin1String("platform")));
}

void TestCommandLine::programAnswersWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // When out ends in a newline it is compared whole. Otherwise it only has to appear somewhere
    // in stdout, as with the long help text.
    QTest::addRow("--version") << QStringList{"--version"} << 0
                               << QStringLiteral("velbrin " VELBRIN_VERSION "\n") << QString();
    QTest::addRow("-v with a file") << QStringList{"a.jpg", "-v"} << 0
                                    << QStringLiteral("velbrin " VELBRIN_VERSION "\n") << QString();
    QTest::addRow("--help") << QStringList{"--help"} << 0 << QStringLiteral("--config <file>")
                            << QString();
    // Error output is checked by prefix, so text after this first line may vary.
    QTest::addRow("unknown option") << QStringList{"--bogus"} << 1 << QString()
                                    << QStringLiteral("velbrin: Unknown option 'bogus'.\n");
}

void TestCommandLine::programAnswersWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // No display of any kind: an application object that needs one would end the program with
    // an error before it could answer.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These are removed so the program cannot find any display. LANGUAGE goes with them so that
    // only the LC_ALL setting below decides the language of the output.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE"})
        env.remove(QString::fromLatin1(name));
    // The help is translated: the English one whatever the language of the machine.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(m_dir.path());
    // VELBRIN_PROGRAM is a path given by the build. The working folder is the fixture, so a.jpg in
    // the "-v with a file" row exists.
    program.start(QStringLiteral(VELBRIN_PROGRAM), arguments);
    // Waits up to 30000 ms. If the program hangs, for example waiting for a display, the test
    // fails here instead of blocking.
    QVERIFY(program.waitForFinished(30000));
    const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());

    // A crash gives CrashExit and fails here, before the exit code is read. On a wrong exit code,
    // stderr becomes the failure message.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == exitCode, qPrintable(stdErr));
    if (out.endsWith(QLatin1Char('\n')))
        QCOMPARE(stdOut, out);
    else
        QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
    // An empty err column means stderr must be completely empty.
    if (err.isEmpty())
        QCOMPARE(stdErr, QString());
    else
        QVERIFY2(stdErr.startsWith(err), qPrintable(stdErr));
}

// QTEST_GUILESS_MAIN creates only a QCoreApplication, so the in-process checks also run without a
// display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
