/*
 * Tests how the main window finds a place on screen and how it restores and stores its position,
 * size and maximised state through an INI file. The data-driven cases call
 * WindowPlacement::fitFrame and WindowPlacement::availableGeometry directly with fixed rectangles.
 * The window cases first write the INI with writeWindow, then build a MainWindow on that path,
 * show it, and check where it lands or what closing wrote back. init gives each test a new
 * temporary directory, so a stored place never carries over to the next test. initTestCase must
 * pass first, because every expectation assumes the two named offscreen screens with "small" as
 * primary.
 */
#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/mainwindow.h"
#include "app/windowplacement.h"
#include "settings/memorysecretstore.h"
#include "support/testprompter.h"
#include "support/windowprobe.h"

// Runs on two offscreen screens (tests/data/screens-small-and-wide.json): "small", 1024 x 768
// at the origin and primary, and "wide", 1280 x 1024 to its right.
class tst_WindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void fitFrame_data();
    void fitFrame();
    void screenThatShowsMost_data();
    void screenThatShowsMost();
    void windowOpensWholeOnScreen_data();
    void windowOpensWholeOnScreen();
    void maximisedRestoredMaximised();
    void maximisedStoresItsNormalPlace();
    void smallestWindowFitsSmallScreen();

private:
    QString configPath() const { return m_dir->filePath(QStringLiteral("config.ini")); }
    void writeWindow(const QPoint &position, const QSize &size, bool maximized = false);
    QScreen *screenNamed(const QString &name) const;

    // Held by pointer so that init can replace it for each test, which deletes the previous
    // directory and its config.ini.
    std::unique_ptr<QTemporaryDir> m_dir;
    MemorySecretStore m_secrets;
    TestPrompter m_prompter;
};

void tst_WindowPlacement::initTestCase()
{
    QVERIFY2(screenNamed(QStringLiteral("small")) && screenNamed(QStringLiteral("wide")),
             "needs QT_QPA_PLATFORM=offscreen:configfile=tests/data/screens-small-and-wide.json");
    // The fallback rows of screenThatShowsMost expect "small" only because it is the primary
    // screen.
    QCOMPARE(QGuiApplication::primaryScreen()->name(), QStringLiteral("small"));
}

void tst_WindowPlacement::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A new default prompter, so answers and messages from an earlier test do not carry over.
    m_prompter = TestPrompter();
}

// The QSettings object is destroyed at the end of this function, which writes the file before any
// MainWindow reads it.
void tst_WindowPlacement::writeWindow(const QPoint &position, const QSize &size, bool maximized)
{
    QSettings settings(configPath(), QSettings::IniFormat);
    settings.setValue("position", position);
    settings.setValue("size", size);
    settings.setValue("maximized", maximized);
}

QScreen *tst_WindowPlacement::screenNamed(const QString &name) const
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    // A null result here is what makes the check in initTestCase fail when the screens
    // configuration is absent.
    return nullptr;
}

void tst_WindowPlacement::fitFrame_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("expected");

    const QRect belowTopPanel(0, 32, 1024, 736);
    QTest::addRow("inside: kept") << QRect(100, 100, 800, 600) << belowTopPanel << QSize(400, 300)
                                  << QRect(100, 100, 800, 600);
    // The frame misses the area entirely, so it is centred: x = (1024 - 800) / 2 = 112, and y = 32
    // + (736 - 600) / 2 = 100.
    QTest::addRow("on no part of the screen: its middle")
        << QRect(5000, 100, 800, 600) << belowTopPanel << QSize(400, 300)
        << QRect(112, 100, 800, 600);
    // A frame that is partly shown is moved, not resized, until its top-left corner reaches the
    // area's corner (0, 32).
    QTest::addRow("above and left, partly shown")
        << QRect(-300, -50, 800, 600) << belowTopPanel << QSize(400, 300) << QRect(0, 32, 800, 600);
    // Both edges overflow, so each is pulled back: x = 1024 - 800 = 224 and y = (32 + 736) - 600 =
    // 168.
    QTest::addRow("below and right, partly shown") << QRect(600, 500, 800, 600) << belowTopPanel
                                                   << QSize(400, 300) << QRect(224, 168, 800, 600);
    QTest::addRow("larger than the screen: shrunk")
        << QRect(50, 50, 1600, 1200) << belowTopPanel << QSize(848, 622) << belowTopPanel;
    // The minimum wins over the area. 850 x 620 overflows the 800 x 600 area, and the frame is
    // anchored at its top-left so the title bar stays reachable.
    QTest::addRow("never below the minimum, title bar kept")
        << QRect(30, 40, 900, 700) << QRect(0, 0, 800, 600) << QSize(850, 620)
        << QRect(0, 0, 850, 620);
    // The same pull-back works with an offset origin: x = 2304 - 800 = 1504 and y = 984 - 600 =
    // 384.
    QTest::addRow("screen right of another, panel below")
        << QRect(2000, 900, 800, 600) << QRect(1024, 0, 1280, 984) << QSize(400, 300)
        << QRect(1504, 384, 800, 600);
}

void tst_WindowPlacement::fitFrame()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QSize, minimum);
    QFETCH(QRect, expected);
    QCOMPARE(WindowPlacement::fitFrame(frame, available, minimum), expected);
}

void tst_WindowPlacement::screenThatShowsMost_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QString>("screen");
    QTest::addRow("on the small one") << QRect(10, 10, 500, 400) << "small";
    QTest::addRow("on the wide one") << QRect(1500, 600, 500, 400) << "wide";
    // 124 columns of the frame lie on small and 676 on wide, so wide shows the most.
    QTest::addRow("mostly on the wide one") << QRect(900, 100, 800, 600) << "wide";
    QTest::addRow("mostly on the small one") << QRect(500, 100, 800, 600) << "small";
    // Rows 900 and below are past small's 768, and columns 100 to 600 lie left of wide's 1024, so
    // neither screen is touched and the primary is expected.
    QTest::addRow("below the small one, on none") << QRect(100, 900, 500, 400) << "small";
    QTest::addRow("far away: the primary one") << QRect(9000, 9000, 500, 400) << "small";
}

void tst_WindowPlacement::screenThatShowsMost()
{
    QFETCH(QRect, frame);
    QFETCH(QString, screen);
    QCOMPARE(WindowPlacement::availableGeometry(frame), screenNamed(screen)->availableGeometry());
}

void tst_WindowPlacement::windowOpensWholeOnScreen_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("kept");

    QTest::addRow("fits: as stored") << QPoint(60, 40) << QSize(900, 640) << "small" << true;
    // 200 + 640 = 840 exceeds small's 768 rows, so the stored place cannot be kept.
    QTest::addRow("first start: the default place")
        << QPoint(200, 200) << QSize(980, 640) << "small" << false;
    QTest::addRow("off screen to the right")
        << QPoint(5000, 200) << QSize(980, 640) << "small" << false;
    QTest::addRow("off screen above and left")
        << QPoint(-3000, -2000) << QSize(980, 640) << "small" << false;
    QTest::addRow("larger than the screen")
        << QPoint(0, 0) << QSize(1600, 1200) << "small" << false;
    QTest::addRow("on the second screen: as stored")
        << QPoint(1100, 100) << QSize(1000, 800) << "wide" << true;
    // 1100 rows already exceed wide's 1024, whatever the position.
    QTest::addRow("too tall for the second screen")
        << QPoint(1100, 100) << QSize(1000, 1100) << "wide" << false;
}

void tst_WindowPlacement::windowOpensWholeOnScreen()
{
    QFETCH(QPoint, position);
    QFETCH(QSize, size);
    QFETCH(QString, screen);
    QFETCH(bool, kept);
    writeWindow(position, size);

    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect available = screenNamed(screen)->availableGeometry();
    // The frame, decorations included, must lie inside the screen's available area. On failure,
    // the message prints that frame.
    QVERIFY2(available.contains(window.frameGeometry()),
             qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                            .arg(window.frameGeometry().x())
                            .arg(window.frameGeometry().y())
                            .arg(window.frameGeometry().width())
                            .arg(window.frameGeometry().height())));
    QVERIFY(window.width() >= window.minimumWidth());
    QVERIFY(window.height() >= window.minimumHeight());
    if (kept) {
        QCOMPARE(window.pos(), position);
        QCOMPARE(window.size(), size);
    } else {
        // Rows that are not kept only require that something changed, not any particular place.
        QVERIFY(window.pos() != position || window.size() != size);
    }
    QVERIFY(window.close());
}

void tst_WindowPlacement::maximisedRestoredMaximised()
{
    writeWindow(QPoint(60, 50), QSize(900, 600), true);
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Polled, because the maximised state may take effect after the window is first exposed.
    QTRY_VERIFY(window.isMaximized());
    // A width beyond the stored 900 shows that the maximised geometry was applied, not the stored
    // one.
    QVERIFY(window.width() > 900);
    QVERIFY(window.screen()->availableGeometry().contains(window.frameGeometry()));

    // Un-maximising goes back to the stored place, and that is what closing stores then.
    window.showNormal();
    QTRY_VERIFY(!window.isMaximized());
    // Polled, because the restored geometry can settle after the state change.
    QTRY_COMPARE(window.size(), QSize(900, 600));
    QCOMPARE(window.pos(), QPoint(60, 50));
    QVERIFY(window.close());
    QSettings settings(configPath(), QSettings::IniFormat);
    QCOMPARE(settings.value("maximized").toBool(), false);
    QCOMPARE(settings.value("size").toSize(), QSize(900, 600));
}

void tst_WindowPlacement::maximisedStoresItsNormalPlace()
{
    writeWindow(QPoint(80, 70), QSize(880, 620));
    {
        // The inner scope ends the window's life before the file is read back below.
        MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        QTRY_VERIFY(window.width() > 880);
        QVERIFY(window.close());
    }
    QSettings settings(configPath(), QSettings::IniFormat);
    QCOMPARE(settings.value("maximized").toBool(), true);
    // Although the window closed while maximised, the stored place is its normal one, not the
    // maximised geometry.
    QCOMPARE(settings.value("position").toPoint(), QPoint(80, 70));
    QCOMPARE(settings.value("size").toSize(), QSize(880, 620));
}

// At its smallest, with both panes shown, the window and a title bar fit a 1024 x 768 screen
// that a panel makes 48 pixels shorter.
void tst_WindowPlacement::smallestWindowFitsSmallScreen()
{
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Both panes must be on, so that their widths count toward the minimum measured below.
    QVERIFY(trigger(&window, QStringLiteral("Albums tree")));
    QVERIFY(actionNamed(&window, QStringLiteral("Property window"))->isChecked());
    // The larger of the set minimum and the layout's hint, plus the frame allowance for title bar
    // and borders, is the smallest outer size the window can take.
    const QSize smallest = window.minimumSize()
                               .expandedTo(window.minimumSizeHint())
                               .grownBy(WindowPlacement::frameAllowance(&window));
    QVERIFY2(smallest.width() <= 1024 && smallest.height() <= 768 - 48,
             qPrintable(QStringLiteral("%1 x %2").arg(smallest.width()).arg(smallest.height())));
}

QTEST_MAIN(tst_WindowPlacement)
#include "tst_windowplacement.moc"
