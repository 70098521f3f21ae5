#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "app/mainwindow.h"
#include "gallery/albumstree.h"
#include "photos/thumbviewer.h"
#include "properties/photopropeditor.h"
#include "settings/memorysecretstore.h"
#include "settings/optdialog.h"
#include "support/testprompter.h"
#include "widgets/progressdialog.h"

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void actions_data();
    void actions();
    void menusAndToolBar();
    void firstRunState();
    void settingsWrittenAtCloseAndRestored();
    void smallStoredSizeOpensAtMinimum();
    void autoConnectWithoutDataWarnsThenOpensOptions();
    void itemCountEnablesDeleteAndSave();
    void aboutNamesTheVersion();
    void cancelActsOnCurrentOperation();
    void optionsOkRevertsImageFolderToStoredOne();

private:
    QString configPath() const { return m_dir->filePath(QStringLiteral("config.ini")); }
    void writeConfig(const QList<QPair<QString, QVariant>> &values);

    std::unique_ptr<QTemporaryDir> m_dir;
    MemorySecretStore m_secrets;
    TestPrompter m_prompter;
};

void tst_MainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prompter = TestPrompter();
}

void tst_MainWindow::writeConfig(const QList<QPair<QString, QVariant>> &values)
{
    QSettings settings(configPath(), QSettings::IniFormat);
    for (const auto &value : values)
        settings.setValue(value.first, value.second);
}

void tst_MainWindow::actions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("statusTip");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("checkable");

    QTest::addRow("add photos") << "Add photos"
                                << "Ctrl+N"
                                << "Add photos for send" << true << true << false;
    QTest::addRow("open album") << "Open album"
                                << "Ctrl+O"
                                << "Open album from existing file" << true << true << false;
    QTest::addRow("save album") << "Save album"
                                << "Ctrl+S"
                                << "Save album from current images" << false << true << false;
    QTest::addRow("connect") << "Connect To Gallery2"
                             << "Ctrl+C"
                             << "Connect To Gallery2" << true << true << false;
    QTest::addRow("send") << "Send photos"
                          << "Ctrl+G"
                          << "Send photos to Gallery2" << false << true << false;
    QTest::addRow("albums tree") << "Albums tree"
                                 << ""
                                 << "Show/Hide albums tree" << true << true << true;
    QTest::addRow("property window") << "Property window"
                                     << ""
                                     << "Show/Hide property window" << true << true << true;
    QTest::addRow("options") << "Options"
                             << "Ctrl+P"
                             << "Show Options Dialog" << true << true << false;
    QTest::addRow("help") << "Help"
                          << ""
                          << "Show Help Topics" << true << true << false;
    QTest::addRow("about") << "About"
                           << ""
                           << "Show About Dialog" << true << true << false;
    QTest::addRow("reload") << "Reload albums"
                            << ""
                            << "" << false << true << false;
    QTest::addRow("delete") << "Delete"
                            << ""
                            << "Delete selected items from list" << false << true << false;
    QTest::addRow("rotate left") << "Rotate left"
                                 << ""
                                 << "Rotate selected items left" << false << false << false;
    QTest::addRow("rotate right") << "Rotate right"
                                  << ""
                                  << "Rotate selected items right" << false << false << false;
    QTest::addRow("flip") << "Flip"
                          << ""
                          << "Flip selected items" << false << false << false;
}

void tst_MainWindow::actions()
{
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    QFETCH(QString, statusTip);
    QFETCH(bool, enabled);
    QFETCH(bool, visible);
    QFETCH(bool, checkable);

    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    QAction *action = nullptr;
    for (QAction *candidate : window.findChildren<QAction *>(Qt::FindDirectChildrenOnly))
        if (candidate->text() == text)
            action = candidate;
    QVERIFY2(action, qPrintable(text));
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    QCOMPARE(action->statusTip(), statusTip);
    QCOMPARE(action->isEnabled(), enabled);
    QCOMPARE(action->isVisible(), visible);
    QCOMPARE(action->isCheckable(), checkable);
    QVERIFY(!action->icon().isNull());
}

void tst_MainWindow::menusAndToolBar()
{
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    QStringList titles;
    for (QAction *menu : window.menuBar()->actions())
        titles << menu->text();
    QCOMPARE(titles, QStringList({"&File", "&Connection", "&Edit", "&View", "&Options", "&Help"}));

    QStringList fileMenu;
    for (QAction *action : window.m_fileMenu->actions())
        fileMenu << action->text();
    QCOMPARE(fileMenu, QStringList({"Add photos", "Open album", "Save album", "Send photos"}));

    QStringList tools;
    for (QAction *action : window.m_toolBar->actions())
        tools << (action->isSeparator() ? QStringLiteral("|") : action->text());
    QCOMPARE(tools, QStringList({"Add photos", "Open album", "Save album", "|",
                                 "Connect To Gallery2", "Reload albums", "Send photos", "Options",
                                 "|", "Albums tree", "Property window", "|", "Delete",
                                 "Rotate left", "Rotate right", "Flip"}));
    QCOMPARE(window.m_toolBar->iconSize(), QSize(32, 32));
    // The tree and the photo list show their actions as context menus.
    QVERIFY(window.m_albumsTree->actions().contains(window.m_reloadAlbumsAction));
    QVERIFY(window.m_photoList->actions().contains(window.m_deleteAction));
}

void tst_MainWindow::firstRunState()
{
    QVERIFY(!QFile::exists(configPath()));
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), QStringLiteral("Velbrin"));
    QCOMPARE(window.size(), QSize(980, 640));
    QCOMPARE(window.pos(), QPoint(200, 200));
    QVERIFY(!window.m_albumsPane->isVisible());
    QVERIFY(!window.m_albumsTreeAction->isChecked());
    QVERIFY(window.m_propEditor->isVisible());
    QVERIFY(window.m_propertyWindowAction->isChecked());
    QCOMPARE(window.m_connectionState, 0);
    QCOMPARE(window.m_connectionIcon->toolTip(), QStringLiteral("<b>Not connected</b>"));
    QVERIFY(window.m_itemCountLabel->text().isEmpty());
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("Add you photos to send them to Gallery2"));
    QVERIFY(m_prompter.messages.isEmpty());
    QVERIFY(!window.m_optDialog->isVisible());
}

void tst_MainWindow::settingsWrittenAtCloseAndRestored()
{
    {
        MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.move(310, 260);
        window.resize(1000, 700);
        window.m_albumsTreeAction->trigger();     // now checked: tree shown
        window.m_propertyWindowAction->trigger(); // now unchecked: editor hidden
        QVERIFY(window.m_albumsPane->isVisible());
        QVERIFY(window.m_splitter->sizes().value(0) > 100); // not squeezed to nothing
        QVERIFY(!window.m_propEditor->isVisible());
        window.m_imageDir = QStringLiteral("/photos/2026");
        QVERIFY(window.close());
    }
    {
        QSettings settings(configPath(), QSettings::IniFormat);
        QCOMPARE(settings.value("size").toSize(), QSize(1000, 700));
        QCOMPARE(settings.value("show_tree").toBool(), true);
        QCOMPARE(settings.value("show_preview").toBool(), false);
        QCOMPARE(settings.value("img_path").toString(), QStringLiteral("/photos/2026"));
    }
    MainWindow again(nullptr, &m_prompter, &m_secrets, configPath());
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.size(), QSize(1000, 700));
    QCOMPARE(again.pos(),
             QSettings(configPath(), QSettings::IniFormat).value("position").toPoint());
    QVERIFY(again.m_albumsTreeAction->isChecked());
    QVERIFY(again.m_albumsPane->isVisible());
    QVERIFY(!again.m_propertyWindowAction->isChecked());
    QVERIFY(!again.m_propEditor->isVisible());
    QCOMPARE(again.m_imageDir, QStringLiteral("/photos/2026"));
}

void tst_MainWindow::smallStoredSizeOpensAtMinimum()
{
    writeConfig({{"size", QSize(500, 400)}, {"position", QPoint(50, 60)}});
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.width() >= 840);
    QVERIFY(window.height() >= 590);
    QCOMPARE(window.pos(), QPoint(50, 60));
}

void tst_MainWindow::autoConnectWithoutDataWarnsThenOpensOptions()
{
    writeConfig({{"auto_connect", true}, {"g2url", "gallery.example.org"}, {"login", "anna"}});
    bool optionsVisibleDuringWarning = true;
    MainWindow *created = nullptr;
    m_prompter.onMessage = [&](const TestPrompter::Message &) {
        // The options dialog opens only after the warning was closed.
        optionsVisibleDuringWarning = false;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<OptDialog *>(w) && w->isVisible())
                optionsVisibleDuringWarning = true;
    };
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    created = &window;
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_prompter.last().kind, QStringLiteral("warning"));
    QCOMPARE(m_prompter.last().title, QStringLiteral("Can't connect"));
    QCOMPARE(m_prompter.last().text, QStringLiteral("Set connection parameters"));
    QVERIFY(!optionsVisibleDuringWarning);
    QVERIFY(created->m_optDialog->isVisible());
    QCOMPARE(created->m_connectionState, 0);
}

void tst_MainWindow::itemCountEnablesDeleteAndSave()
{
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    window.slotItemCountChanged(1);
    QVERIFY(window.m_deleteAction->isEnabled());
    QVERIFY(window.m_saveAlbumAction->isEnabled());
    QCOMPARE(window.m_itemCountLabel->text(), QStringLiteral("Item count: 1"));
    QVERIFY(window.statusBar()->currentMessage().isEmpty());

    window.statusBar()->showMessage(QStringLiteral("/photos/a.jpg"));
    window.slotItemCountChanged(0);
    QVERIFY(!window.m_deleteAction->isEnabled());
    QVERIFY(!window.m_saveAlbumAction->isEnabled());
    QCOMPARE(window.m_itemCountLabel->text(), QStringLiteral("Item count: 0"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("/photos/a.jpg"));
}

void tst_MainWindow::aboutNamesTheVersion()
{
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    window.m_aboutAction->trigger();
    QCOMPARE(m_prompter.last().kind, QStringLiteral("about"));
    QCOMPARE(m_prompter.last().title, QStringLiteral("About"));
    QCOMPARE(m_prompter.last().text.section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("velbrin v. 0.2.4"));
}

void tst_MainWindow::cancelActsOnCurrentOperation()
{
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    window.m_sendCount = 4;
    window.slotCancelOperation(); // nothing started: nothing changes
    QCOMPARE(window.m_sendCount, 4);
    QVERIFY(!window.m_photoList->isStopRequested());

    window.m_currentOperation = 2;
    window.slotCancelOperation();
    QCOMPARE(window.m_sendCount, 0);
    QVERIFY(!window.m_photoList->isStopRequested());

    window.m_sendCount = 4;
    window.m_currentOperation = 1;
    window.slotCancelOperation();
    QVERIFY(window.m_photoList->isStopRequested());
    QCOMPARE(window.m_sendCount, 4);
}

void tst_MainWindow::optionsOkRevertsImageFolderToStoredOne()
{
    writeConfig({{"img_path", "/stored/folder"}});
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    QCOMPARE(window.m_imageDir, QStringLiteral("/stored/folder"));
    window.m_imageDir = QStringLiteral("/chosen/since/start");
    emit window.m_optDialog->signalDataChanged();
    QCOMPARE(window.m_imageDir, QStringLiteral("/stored/folder"));
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
