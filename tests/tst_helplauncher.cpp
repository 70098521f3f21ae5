/*
 * Checks how HelpLauncher picks between a local guide file and its web address, and the warning it
 * shows when neither can be opened. Each data row may write a guide under a fresh temporary
 * folder. It then gives the launcher an opener lambda that records every URL it is handed and
 * returns the row's success flag. The test compares the URLs tried, the URL the launcher kept and
 * the prompter's messages. A second test compares the guide found beside the program with the
 * source README. A third fires the window's Help action while QDesktopServices handlers are
 * swapped for UrlCatcher objects.
 */
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "app/helplauncher.h"
#include "app/mainwindow.h"
#include "settings/memorysecretstore.h"
#include "support/testprompter.h"
#include "support/windowprobe.h"

namespace {

// Stands in for the desktop's URL handler of one scheme: records what it was given.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Every URL passed to open, in arrival order; tests compare the whole list, so a second or
    // unexpected call shows up.
    QList<QUrl> urls;

public slots:
    // Must stay a slot: QDesktopServices::setUrlHandler invokes the handler by its method name,
    // "open".
    void open(const QUrl &url) { urls << url; }
};

} // namespace

class tst_HelpLauncher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void opensGuideOrWebPage_data();
    void opensGuideOrWebPage();
    void guideFoundBesideProgramInBuild();
    void helpActionOpensGuide();

private:
    // Held by pointer so init can replace it with a new, empty folder before each test function
    // and each data row.
    std::unique_ptr<QTemporaryDir> m_dir;
    TestPrompter m_prompter;
};

void tst_HelpLauncher::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A fresh prompter drops messages from earlier rows, since the checks count them.
    m_prompter = TestPrompter();
}

void tst_HelpLauncher::opensGuideOrWebPage_data()
{
    QTest::addColumn<QString>("guide"); // below the test's folder; empty for none
    QTest::addColumn<bool>("guideWritten");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("localTried");

    // Columns: guide path, whether the file is written, what the opener returns, and whether the
    // file URL rather than the web address must be the one tried.
    QTest::addRow("guide installed") << "doc/README.md" << true << true << true;
    QTest::addRow("no guide installed") << "doc/README.md" << false << true << false;
    // The test creates "doc" itself, so this path exists but is a folder, and the launcher goes to
    // the web page instead.
    QTest::addRow("a folder where the guide would be") << "doc" << false << true << false;
    QTest::addRow("no place for a guide") << "" << false << true << false;
    QTest::addRow("guide installed, nothing opens it") << "doc/README.md" << true << false << true;
    QTest::addRow("no guide, nothing opens the web page")
        << "doc/README.md" << false << false << false;
}

void tst_HelpLauncher::opensGuideOrWebPage()
{
    QFETCH(QString, guide);
    QFETCH(bool, guideWritten);
    QFETCH(bool, opens);
    QFETCH(bool, localTried);

    // Made for every row, so the folder row finds "doc" already present and the file rows can
    // write inside it.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("doc")));
    // An empty guide column gives an empty path, which the launcher treats like a guide that is
    // not there.
    const QString path = guide.isEmpty() ? QString() : m_dir->filePath(guide);
    if (guideWritten) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Velbrin\n");
    }
    QList<QUrl> tried;
    // The lambda stands in for the desktop: it records each URL and reports success as the row
    // says, so no browser starts.
    HelpLauncher launcher(&m_prompter, path, [&](const QUrl &url) {
        tried << url;
        return opens;
    });

    QWidget parent;
    QCOMPARE(launcher.show(&parent), opens);
    const QUrl expected =
        localTried ? QUrl::fromLocalFile(m_dir->filePath(guide)) : HelpLauncher::webAddress();
    // Exactly one attempt: with a guide present but nothing opening it, the launcher does not go
    // on to the web page.
    QCOMPARE(tried, QList<QUrl>{expected});
    QCOMPARE(launcher.url(), expected);
    if (opens) {
        QVERIFY(m_prompter.messages.isEmpty());
        return;
    }
    // A failure shows one warning titled Help, parented to the widget passed to show.
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_prompter.last().kind, QStringLiteral("warning"));
    QCOMPARE(m_prompter.last().title, QStringLiteral("Help"));
    QCOMPARE(m_prompter.last().parent, &parent);
    // The text names the file in native separators when the local guide was chosen, otherwise the
    // web address.
    const QString where = localTried ? QDir::toNativeSeparators(m_dir->filePath(guide))
                                     : QStringLiteral("https://velbrin.github.io/help/");
    QCOMPARE(m_prompter.last().text,
             QStringLiteral("No web browser could be started. The help is at:\n") + where);
}

// A program run from the build folder finds the guide where an installed one finds it.
void tst_HelpLauncher::guideFoundBesideProgramInBuild()
{
    // installedGuide must point at a readable file next to the running test program.
    QFile copy(HelpLauncher::installedGuide());
    QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(copy.fileName()));
    // Two levels above the test data folder must hold a README whose bytes equal the copy.
    QFile readme(QStringLiteral(VELBRIN_TEST_DATA_DIR "/../../README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), readme.readAll());
}

// Help in the window goes through the desktop's URL handler with the guide's address.
void tst_HelpLauncher::helpActionOpensGuide()
{
    UrlCatcher files;
    UrlCatcher web;
    // Handlers for both schemes let the test see which one the Help action used, without a real
    // browser.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &files, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &web, "open");
    MemorySecretStore secrets;
    {
        // Scoped so the window is destroyed before the handlers are removed.
        MainWindow window(nullptr, &m_prompter, &secrets, m_dir->filePath("config.ini"));
        QVERIFY(trigger(&window, QStringLiteral("Help")));
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Only the file handler got a URL, and it is the installed guide's; no web address and no
    // warning.
    QCOMPARE(files.urls, QList<QUrl>{QUrl::fromLocalFile(HelpLauncher::installedGuide())});
    QVERIFY(web.urls.isEmpty());
    QVERIFY(m_prompter.messages.isEmpty());
}

QTEST_MAIN(tst_HelpLauncher)
#include "tst_helplauncher.moc"
