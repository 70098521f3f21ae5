/*
 * Checks the main window as a whole through its actions, menus, status bar, settings file, dialogs
 * and photo list. Every test builds a MainWindow with the test's TestPrompter, a MemorySecretStore
 * and a config path inside a temporary folder, so file dialogs, message boxes and save questions
 * are answered from queues and recorded instead of being shown. init gives each test a new folder
 * and a newly constructed prompter, so no config file or queued answer carries over from the test
 * before. Tests drive the window by triggering actions, emitting its children's signals, sending
 * drop events or calling openUrls. They then check the title, status messages, list contents, the
 * INI file written at close and the recorded messages.
 */
#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include "app/mainwindow.h"
#include "gallery/gallerysession.h"
#include "photos/albumfile.h"
#include "photos/photoitem.h"
#include "photos/thumbviewer.h"
#include "properties/photopropeditor.h"
#include "settings/memorysecretstore.h"
#include "settings/optdialog.h"
#include "support/photofixtures.h"
#include "support/testprompter.h"
#include "support/windowprobe.h"
#include "widgets/albumstree.h"
#include "widgets/progressdialog.h"
#include "widgets/waitdialog.h"

#include <algorithm>
#include <sys/stat.h>

// Registers the enum with the meta-type system, so QTest::addColumn and QFETCH in
// unsavedChangesAsked can carry a Prompter::SaveChoice in a data row.
Q_DECLARE_METATYPE(Prompter::SaveChoice)

namespace {

// Reduces photo records to their image paths and keeps list order, so comparisons check both which
// photos are in the list and where they are; an empty list gives an empty result.
QStringList pathsOf(const QList<PhotoFields> &photos)
{
    QStringList paths;
    for (const PhotoFields &fields : photos)
        paths << fields.img_path;
    return paths;
}

// Drops local files onto widget as a file manager does; true when the drop was accepted.
bool dropFiles(QWidget *widget, const QStringList &paths)
{
    // The events only point at this data, so it has to outlive both sendEvent calls; sendEvent
    // delivers at once, so a stack object lasts long enough.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint centre = widget->rect().center();
    // The drag enter goes first because a widget usually takes a drop only after it has accepted
    // the enter event; the function reports true only when both events were accepted.
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

} // namespace

// Test class run by QTEST_MAIN; each private slot is a test, and every *_data slot feeds the rows
// of the test with the same name.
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
    void saveAlbumNamesAndTitle_data();
    void saveAlbumNamesAndTitle();
    void albumNotSavedIsShown();
    void unsavedChangesAsked_data();
    void unsavedChangesAsked();
    void duplicatesNamedInStatusBar();
    void settingsNotSavedWarnedOnce();
    void headerGoesToCtrlClickedPhotos();
    void droppedPhotosAndAlbum();
    void turnsFollowSelectionAndShowAtOnce();
    void openUrlsOpensAlbumThenPhotos();
    void openUrlsRefusesSpecialFiles();

private:
    // The config lives inside the per-test folder, so a window starts with no settings file unless
    // writeConfig wrote one first.
    QString configPath() const { return m_dir->filePath(QStringLiteral("config.ini")); }
    // The QSettings object is destroyed when the function returns, which writes the values to disk
    // before any window is built to read them.
    void writeConfig(const QList<QPair<QString, QVariant>> &values);
    /// A small JPEG written into folder (made when missing) below the test's folder.
    QString photoIn(const QString &folder, const QString &name = QStringLiteral("a.jpg")) const;
    /// The folder the Add photos dialog opens in (the dialog is answered with nothing).
    QString addPhotosDialogFolder(MainWindow *window);

    // Held by pointer so init can replace it with a fresh folder for every test.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Passed to every window as its secret store, so no test reaches a real keyring.
    MemorySecretStore m_secrets;
    // Holds the queued answers (fileAnswers, saveAnswers) and the recorded messages and dialog
    // folders that tests inspect after an action.
    TestPrompter m_prompter;
};

void tst_MainWindow::init()
{
    // A new QTemporaryDir is made per test; replacing the old pointer lets the previous folder go.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Assigning a newly constructed prompter puts it back in its starting state, so queued answers
    // or an onMessage handler from an earlier test can't reach this one.
    m_prompter = TestPrompter();
}

void tst_MainWindow::writeConfig(const QList<QPair<QString, QVariant>> &values)
{
    // Writes INI format to the same file that the window gets as its config path.
    QSettings settings(configPath(), QSettings::IniFormat);
    for (const auto &value : values)
        settings.setValue(value.first, value.second);
}

QString tst_MainWindow::photoIn(const QString &folder, const QString &name) const
{
    // mkpath makes nested folders such as "folder/deeper" in one call and does nothing harmful
    // when the folder is already there.
    QDir(m_dir->path()).mkpath(folder);
    const QString path = m_dir->filePath(folder + QLatin1Char('/') + name);
    // A small filled 32×24 image is enough to give a readable JPEG file for the list to load.
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // On a failed write an empty string comes back, so callers can test the result with isEmpty.
    return image.save(path, "JPEG") ? path : QString();
}

QString tst_MainWindow::addPhotosDialogFolder(MainWindow *window)
{
    // Cleared first so that a folder recorded by an earlier dialog isn't returned when the action
    // opens none.
    m_prompter.lastDialogDir.clear();
    // A marker string stands in when the action can't be triggered, so the QCOMPARE failure shows
    // the reason instead of an empty path.
    if (!trigger(window, QStringLiteral("Add photos")))
        return QStringLiteral("<Add photos not triggered>");
    return m_prompter.lastDialogDir;
}

void tst_MainWindow::actions_data()
{
    // Each row gives one action's visible text, its shortcut as text, its status tip and its
    // enabled, visible and checkable states right after construction.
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
    // Save album, Send photos, Reload albums, Delete and the three turn actions start disabled;
    // later tests show Delete and Save following the item count and the turns following the
    // selection.
    QTest::addRow("save album") << "Save album"
                                << "Ctrl+S"
                                << "Save album from current images" << false << true << false;
    QTest::addRow("connect") << "Connect"
                             << "Ctrl+Shift+C"
                             << "Log in to the gallery set in the options and load its albums"
                             << true << true << false;
    QTest::addRow("send") << "Send photos"
                          << "Ctrl+G"
                          << "Send the photos to the chosen album" << false << true << false;
    // An empty shortcut string makes QKeySequence("") an empty sequence, so these rows require
    // that the action has no shortcut at all; the two view toggles are the only checkable rows.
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
    // Reload albums is the one row with an empty status tip.
    QTest::addRow("reload") << "Reload albums"
                            << ""
                            << "" << false << true << false;
    QTest::addRow("delete") << "Delete"
                            << ""
                            << "Delete selected items from list" << false << true << false;
    QTest::addRow("rotate left") << "Rotate left"
                                 << "Ctrl+L"
                                 << "Rotate selected items left" << false << true << false;
    QTest::addRow("rotate right") << "Rotate right"
                                  << "Ctrl+R"
                                  << "Rotate selected items right" << false << true << false;
    QTest::addRow("flip") << "Flip"
                          << ""
                          << "Flip selected items" << false << true << false;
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
    // The action is looked up by the row's text; when none is found, the check fails with that
    // text as its message.
    QAction *action = actionNamed(&window, text);
    QVERIFY2(action, qPrintable(text));
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    QCOMPARE(action->statusTip(), statusTip);
    QCOMPARE(action->isEnabled(), enabled);
    QCOMPARE(action->isVisible(), visible);
    QCOMPARE(action->isCheckable(), checkable);
    // Every listed action must carry an icon, as all of them also appear on the toolbar or in a
    // menu.
    QVERIFY(!action->icon().isNull());
}

void tst_MainWindow::menusAndToolBar()
{
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    QStringList titles;
    for (QAction *menu : window.menuBar()->actions())
        titles << menu->text();
    // Menu titles are compared with their "&" mnemonic markers, so changing an accelerator letter
    // fails this test.
    QCOMPARE(titles, QStringList({"&File", "&Connection", "&Edit", "&View", "&Options", "&Help"}));

    QStringList fileMenu;
    // Index 0 is the File menu, given the order checked just above.
    for (QAction *action : window.menuBar()->actions().at(0)->menu()->actions())
        fileMenu << action->text();
    // The empty string is the separator between Send photos and Quit, as a separator's text is
    // empty.
    QCOMPARE(fileMenu, QStringList({"&Add photos", "&Open album", "&Save album", "S&end photos", "",
                                    "&Quit"}));

    QStringList tools;
    const auto *toolBar = window.findChild<QToolBar *>();
    for (QAction *action : toolBar->actions())
        tools << (action->isSeparator() ? QStringLiteral("|") : action->iconText());
    QCOMPARE(tools,
             QStringList({"Add photos", "Open album", "Save album", "|", "Connect", "Reload albums",
                          "Send photos", "Options", "|", "Albums tree", "Property window", "|",
                          "Delete", "Rotate left", "Rotate right", "Flip"}));
    // Toolbar icons are expected at 32×32 pixels.
    QCOMPARE(toolBar->iconSize(), QSize(32, 32));
    // The tree and the photo list show their actions as context menus.
    QVERIFY(window.findChild<AlbumsTree *>()->actions().contains(
        actionNamed(&window, QStringLiteral("Reload albums"))));
    QStringList listMenu;
    for (QAction *action : window.findChild<ThumbViewer *>()->actions())
        listMenu << withoutMnemonic(action->text());
    QCOMPARE(listMenu, QStringList({"Delete", "Rotate left", "Rotate right", "Flip"}));
    QStringList editMenu;
    // Index 2 is the Edit menu.
    for (QAction *action : window.menuBar()->actions().at(2)->menu()->actions())
        editMenu << withoutMnemonic(action->text());
    QCOMPARE(editMenu, listMenu);

    // The same program speaks to Gallery2 and Piwigo: no menu entry, tip or tool button names
    // one of them.
    for (const QAction *action : window.findChildren<QAction *>()) {
        // Text, tooltip and status tip are joined so that a single contains check covers all three
        // places a name could appear.
        const QString words = action->text() + action->toolTip() + action->statusTip();
        QVERIFY2(!words.contains(QStringLiteral("Gallery2")) &&
                     !words.contains(QStringLiteral("Gallery 2")) &&
                     !words.contains(QStringLiteral("Piwigo")),
                 qPrintable(words));
    }
}

void tst_MainWindow::firstRunState()
{
    // Precondition: the fresh folder has no config file, so every value below is a built-in
    // default.
    QVERIFY(!QFile::exists(configPath()));
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), QStringLiteral("Velbrin"));
    // Default geometry without stored settings is 980×640 at (200, 200).
    QCOMPARE(window.size(), QSize(980, 640));
    QCOMPARE(window.pos(), QPoint(200, 200));
    // By default the albums tree is hidden and the property editor shown, and the check states of
    // the toggle actions must agree with that.
    QVERIFY(!window.findChild<QWidget *>(QStringLiteral("albumsPane"))->isVisible());
    QVERIFY(!actionNamed(&window, QStringLiteral("Albums tree"))->isChecked());
    QVERIFY(window.findChild<PhotoPropEditor *>()->isVisible());
    QVERIFY(actionNamed(&window, QStringLiteral("Property window"))->isChecked());
    // Without stored settings the window must not try to connect at start.
    QCOMPARE(window.findChild<GallerySession *>()->state(), GallerySession::State::NotConnected);
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("connectionIcon"))->toolTip(),
             QStringLiteral("<b>Not connected</b>"));
    QVERIFY(window.findChild<QLabel *>(QStringLiteral("itemCountLabel"))->text().isEmpty());
    // With an empty list the status bar shows the hint to add photos.
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("Add your photos to send them to your gallery"));
    QCOMPARE(window.findChild<WaitDialog *>()->windowTitle(), QStringLiteral("Gallery"));
    QCOMPARE(window.findChild<ProgressDialog *>()->windowTitle(),
             QStringLiteral("Operation in progress..."));
    // No message box may appear on a first run.
    QVERIFY(m_prompter.messages.isEmpty());
    QVERIFY(!window.findChild<OptDialog *>()->isVisible());
}

void tst_MainWindow::settingsWrittenAtCloseAndRestored()
{
    {
        // Inner scope so that this window is destroyed before the settings file is read and the
        // second window is built.
        MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.move(310, 260);
        window.resize(1000, 700);
        // trigger flips a checkable action, so after one trigger each the tree is shown and the
        // property window hidden.
        QVERIFY(trigger(&window, QStringLiteral("Albums tree")));     // now checked: tree shown
        QVERIFY(trigger(&window, QStringLiteral("Property window"))); // now unchecked
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("albumsPane"))->isVisible());
        // not squeezed to nothing
        QVERIFY(window.findChild<QSplitter *>()->sizes().value(0) > 100);
        QVERIFY(!window.findChild<PhotoPropEditor *>()->isVisible());
        // The folder of the photos added last is where the next file dialog opens.
        m_prompter.fileAnswers.enqueue({photoIn(QStringLiteral("photos/2026"))});
        QVERIFY(trigger(&window, QStringLiteral("Add photos")));
        // close() must be accepted, and the settings checked below are the ones written during
        // that close.
        QVERIFY(window.close());
    }
    {
        QSettings settings(configPath(), QSettings::IniFormat);
        // Size and the two toggles are stored as set above; img_path holds the folder of the last
        // added photos, not the photo's own path.
        QCOMPARE(settings.value("size").toSize(), QSize(1000, 700));
        QCOMPARE(settings.value("show_tree").toBool(), true);
        QCOMPARE(settings.value("show_preview").toBool(), false);
        QCOMPARE(settings.value("img_path").toString(), m_dir->filePath("photos/2026"));
    }
    MainWindow again(nullptr, &m_prompter, &m_secrets, configPath());
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.size(), QSize(1000, 700));
    // The restored position must match whatever was stored, which the test reads back from the
    // file rather than assuming the point passed to move().
    QCOMPARE(again.pos(),
             QSettings(configPath(), QSettings::IniFormat).value("position").toPoint());
    QVERIFY(actionNamed(&again, QStringLiteral("Albums tree"))->isChecked());
    QVERIFY(again.findChild<QWidget *>(QStringLiteral("albumsPane"))->isVisible());
    QVERIFY(!actionNamed(&again, QStringLiteral("Property window"))->isChecked());
    QVERIFY(!again.findChild<PhotoPropEditor *>()->isVisible());
    // The next Add photos dialog opens in the folder remembered from the first window.
    QCOMPARE(addPhotosDialogFolder(&again), m_dir->filePath("photos/2026"));
}

void tst_MainWindow::smallStoredSizeOpensAtMinimum()
{
    // A stored size smaller than the window allows; the window must grow to at least 840×590 while
    // it keeps the stored position.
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
    // Auto-connect is switched on with a URL and a login in the config; the window is expected to
    // warn instead of connecting.
    writeConfig({{"auto_connect", true}, {"g2url", "gallery.example.org"}, {"login", "anna"}});
    // Starts true, so the check fails if the handler never runs.
    bool optionsVisibleDuringWarning = true;
    MainWindow *created = nullptr;
    // The handler runs when the prompter records a message, so it sees which top-level widgets are
    // visible at the moment of the warning.
    m_prompter.onMessage = [&](const TestPrompter::Message &) {
        // The options dialog opens only after the warning was closed.
        optionsVisibleDuringWarning = false;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<OptDialog *>(w) && w->isVisible())
                optionsVisibleDuringWarning = true;
    };
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    created = &window;
    // All of this happens inside the constructor: exactly one warning, then the options dialog is
    // open and the session is still not connected.
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_prompter.last().kind, QStringLiteral("warning"));
    QCOMPARE(m_prompter.last().title, QStringLiteral("Can't connect"));
    QCOMPARE(m_prompter.last().text, QStringLiteral("Set connection parameters"));
    QVERIFY(!optionsVisibleDuringWarning);
    QVERIFY(created->findChild<OptDialog *>()->isVisible());
    QCOMPARE(created->findChild<GallerySession *>()->state(), GallerySession::State::NotConnected);
}

void tst_MainWindow::itemCountEnablesDeleteAndSave()
{
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    auto *list = window.findChild<ThumbViewer *>();
    const auto *countLabel = window.findChild<QLabel *>(QStringLiteral("itemCountLabel"));
    // Emitting the list's signal by hand drives the window's reaction without loading any photo,
    // so only that reaction is checked.
    emit list->signalItemCountChanged(1);
    QVERIFY(actionNamed(&window, QStringLiteral("Delete"))->isEnabled());
    QVERIFY(actionNamed(&window, QStringLiteral("Save album"))->isEnabled());
    QCOMPARE(countLabel->text(), QStringLiteral("Item count: 1"));
    // Once the list has items, the first-run hint is taken off the status bar.
    QVERIFY(window.statusBar()->currentMessage().isEmpty());

    // A message set by someone else must survive the count dropping to 0: the window updates the
    // label and actions but doesn't put its hint back over it.
    window.statusBar()->showMessage(QStringLiteral("/photos/a.jpg"));
    emit list->signalItemCountChanged(0);
    QVERIFY(!actionNamed(&window, QStringLiteral("Delete"))->isEnabled());
    QVERIFY(!actionNamed(&window, QStringLiteral("Save album"))->isEnabled());
    QCOMPARE(countLabel->text(), QStringLiteral("Item count: 0"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("/photos/a.jpg"));
}

void tst_MainWindow::aboutNamesTheVersion()
{
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    QVERIFY(trigger(&window, QStringLiteral("About")));
    QCOMPARE(m_prompter.last().kind, QStringLiteral("about"));
    QCOMPARE(m_prompter.last().title, QStringLiteral("About"));
    // Only the first line of the about text is checked; section with index 0 gives the text up to
    // the first newline.
    QCOMPARE(m_prompter.last().text.section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("Velbrin 0.2.4"));
}

void tst_MainWindow::cancelActsOnCurrentOperation()
{
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    auto *list = window.findChild<ThumbViewer *>();
    auto *progress = window.findChild<ProgressDialog *>();
    // A cancel with nothing running must leave nothing behind that would stop the next load, as
    // the full load of three photos below shows.
    emit progress->canceled(); // nothing started: nothing to stop, the next load is whole

    QStringList photos;
    for (int i = 0; i < 6; ++i)
        photos << photoIn(QStringLiteral("load"), QStringLiteral("p%1.jpg").arg(i));
    m_prompter.fileAnswers.enqueue(photos.mid(0, 3));
    QVERIFY(trigger(&window, QStringLiteral("Add photos")));
    QCOMPARE(list->count(), 3);

    // While photos load, Cancel stops the load before its next file.
    connect(list, &ThumbViewer::signalProgressChanged, progress, [progress](int index) {
        if (index == 1)
            emit progress->canceled();
    });
    // mid(3) gives p3, p4 and p5; stopping after index 1 adds two of them, so the count goes from
    // 3 to 5 and loading is finished.
    m_prompter.fileAnswers.enqueue(photos.mid(3));
    QVERIFY(trigger(&window, QStringLiteral("Add photos")));
    QCOMPARE(list->count(), 5);
    QVERIFY(!list->isLoading());
}

void tst_MainWindow::optionsOkRevertsImageFolderToStoredOne()
{
    // The stored folder need not exist, as the prompter only records where the dialog would open.
    writeConfig({{"img_path", "/stored/folder"}});
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    QCOMPARE(addPhotosDialogFolder(&window), QStringLiteral("/stored/folder"));
    m_prompter.fileAnswers.enqueue({photoIn(QStringLiteral("chosen"))});
    QVERIFY(trigger(&window, QStringLiteral("Add photos")));
    // After photos are added, the dialog opens in their folder instead of the stored one.
    QCOMPARE(addPhotosDialogFolder(&window), m_dir->filePath(QStringLiteral("chosen")));
    // The signal is emitted as the options dialog emits it, and the window then takes its image
    // folder from the stored settings again, dropping the folder chosen in this session.
    emit window.findChild<OptDialog *>()->signalDataChanged();
    QCOMPARE(addPhotosDialogFolder(&window), QStringLiteral("/stored/folder"));
}

void tst_MainWindow::saveAlbumNamesAndTitle_data()
{
    // The suffix is added only when the name doesn't already end in it, ignoring case: "notes.txt"
    // becomes "notes.txt.g2a", while "TRIP.G2A" is kept as typed.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::addRow("without suffix") << "holiday"
                                    << "holiday.g2a";
    QTest::addRow("with suffix") << "holiday.g2a"
                                 << "holiday.g2a";
    QTest::addRow("suffix in capitals") << "TRIP.G2A"
                                        << "TRIP.G2A";
    QTest::addRow("another suffix") << "notes.txt"
                                    << "notes.txt.g2a";
}

void tst_MainWindow::saveAlbumNamesAndTitle()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    QCOMPARE(window.windowTitle(), QStringLiteral("Velbrin"));
    m_prompter.fileAnswers.enqueue({photoIn(QStringLiteral("photos"))});
    QVERIFY(trigger(&window, QStringLiteral("Add photos")));
    // An unsaved new list is shown as "untitled" with an asterisk; the title separator is an en
    // dash.
    QCOMPARE(window.windowTitle(), QStringLiteral("untitled* – Velbrin"));

    // The file answer is a full path inside the test folder, built from the typed name.
    m_prompter.fileAnswers.enqueue({m_dir->filePath(typed)});
    QVERIFY(trigger(&window, QStringLiteral("Save album")));
    QCOMPARE(m_prompter.lastDialogCaption, QStringLiteral("Save album"));
    // A successful save shows no message.
    QVERIFY(m_prompter.messages.isEmpty());
    const QString file = m_dir->filePath(saved);
    // The album on disk must hold exactly the one added photo.
    QCOMPARE(pathsOf(AlbumFile::read(file)), QStringList{m_dir->filePath("photos/a.jpg")});
    // After saving, the title shows the stored file name without the asterisk.
    QCOMPARE(window.windowTitle(), saved + QStringLiteral(" – Velbrin"));
    QCOMPARE(window.findChild<ThumbViewer *>()->albumFileName(), file);
}

void tst_MainWindow::albumNotSavedIsShown()
{
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    m_prompter.fileAnswers.enqueue({photoIn(QStringLiteral("photos"))});
    QVERIFY(trigger(&window, QStringLiteral("Add photos")));
    // A file where the folder should be: nothing can be written below it.
    const QString plain = photoIn(QStringLiteral("photos"), QStringLiteral("plain"));
    m_prompter.fileAnswers.enqueue({plain + QStringLiteral("/holiday.g2a")});
    QVERIFY(trigger(&window, QStringLiteral("Save album")));

    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_prompter.last().kind, QStringLiteral("critical"));
    QCOMPARE(m_prompter.last().title, QStringLiteral("Album not saved"));
    // The message starts with the target in native separators followed by a newline and the error
    // detail, and the next check requires that the detail doesn't end in a newline.
    QVERIFY2(m_prompter.last().text.startsWith(
                 QStringLiteral("The album could not be saved to %1:\n")
                     .arg(QDir::toNativeSeparators(plain + QStringLiteral("/holiday.g2a")))),
             qPrintable(m_prompter.last().text));
    QVERIFY(!m_prompter.last().text.endsWith(QLatin1Char('\n')));
    // After the failure the list stays untitled and unsaved.
    QCOMPARE(window.windowTitle(), QStringLiteral("untitled* – Velbrin"));
}

void tst_MainWindow::unsavedChangesAsked_data()
{
    using Choice = Prompter::SaveChoice;
    // goesOn tells whether the close or Open album proceeds; savedHeader is the header the album
    // file holds afterwards.
    QTest::addColumn<bool>("closing"); // else Open album
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<QString>("savedHeader");

    // Only Save writes the edited header back; Discard and Cancel leave "Stored" on disk, and
    // Cancel also stops the close or the open.
    QTest::addRow("close, save") << true << Choice::Save << true << "Edited";
    QTest::addRow("close, discard") << true << Choice::Discard << true << "Stored";
    QTest::addRow("close, cancel") << true << Choice::Cancel << false << "Stored";
    QTest::addRow("open album, save") << false << Choice::Save << true << "Edited";
    QTest::addRow("open album, discard") << false << Choice::Discard << true << "Stored";
    QTest::addRow("open album, cancel") << false << Choice::Cancel << false << "Stored";
}

void tst_MainWindow::unsavedChangesAsked()
{
    QFETCH(bool, closing);
    QFETCH(Prompter::SaveChoice, choice);
    QFETCH(bool, goesOn);
    QFETCH(QString, savedHeader);

    const QString album = m_dir->filePath(QStringLiteral("holiday.g2a"));
    const QString other = m_dir->filePath(QStringLiteral("other.g2a"));
    const QString photo = photoIn(QStringLiteral("photos"));
    // Each record is built from the photo path, a header and three empty strings.
    QVERIFY(AlbumFile::write(album, {{photo, "Stored", "", "", ""}}));
    QVERIFY(AlbumFile::write(other, {{photo, "Other", "", "", ""}}));

    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *list = window.findChild<ThumbViewer *>();
    m_prompter.fileAnswers.enqueue({album});
    QVERIFY(trigger(&window, QStringLiteral("Open album")));
    QCOMPARE(list->count(), 1);
    QCOMPARE(window.windowTitle(), QStringLiteral("holiday.g2a – Velbrin"));
    // Nothing changed yet: nothing asked.
    QVERIFY(!list->isModified());

    // Changing an item's header data marks the list as modified, which the title's asterisk shows.
    list->item(0)->setData(HeaderRole, QStringLiteral("Edited"));
    QCOMPARE(window.windowTitle(), QStringLiteral("holiday.g2a* – Velbrin"));

    // One save answer and one file answer are queued; the file answer is used only when Open album
    // goes on past the question.
    m_prompter.saveAnswers.enqueue(choice);
    m_prompter.fileAnswers.enqueue({other});
    bool closed = false;
    // close() returns false when the close was refused.
    if (closing)
        closed = window.close();
    else
        QVERIFY(trigger(&window, QStringLiteral("Open album")));

    // Whatever the choice, the question is asked exactly once, its text is the album's path, and
    // no error follows.
    QCOMPARE(m_prompter.count(QStringLiteral("saveChanges")), 1);
    QCOMPARE(m_prompter.last().text, album);
    QCOMPARE(m_prompter.count(QStringLiteral("critical")), 0);
    // The album is saved to its own file, without a file dialog.
    QCOMPARE(AlbumFile::read(album).value(0).header, savedHeader);
    if (closing) {
        QCOMPARE(closed, goesOn);
        // Closing never opens a file dialog, so the queued file answer is still there.
        QCOMPARE(m_prompter.fileAnswers.size(), 1);
    } else {
        // Open album uses the file answer only when it goes on; it then shows "other.g2a" with its
        // "Other" header, while a cancel keeps the edited list.
        QCOMPARE(m_prompter.fileAnswers.isEmpty(), goesOn);
        QCOMPARE(list->albumFileName(), goesOn ? other : album);
        QCOMPARE(list->photoFields(0).header, QString::fromLatin1(goesOn ? "Other" : "Edited"));
    }
    // A cancelled action leaves the list modified, asterisk included.
    if (!goesOn)
        QCOMPARE(window.windowTitle(), QStringLiteral("holiday.g2a* – Velbrin"));
}

void tst_MainWindow::duplicatesNamedInStatusBar()
{
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    // Two photos with the same file name in different folders are distinct paths, so both are
    // added.
    const QString first = photoIn(QStringLiteral("card1"), QStringLiteral("DSC_0001.JPG"));
    const QString second = photoIn(QStringLiteral("card2"), QStringLiteral("DSC_0001.JPG"));
    m_prompter.fileAnswers.enqueue({first, second});
    QVERIFY(trigger(&window, QStringLiteral("Add photos")));
    QCOMPARE(window.findChild<ThumbViewer *>()->count(), 2);
    // No "Already" message here, because duplicates are matched by full path and not by name.
    QVERIFY(!window.statusBar()->currentMessage().startsWith(QStringLiteral("Already")));

    // Adding the same path again keeps the count at 2 and names the path in the status bar, with
    // no message box.
    m_prompter.fileAnswers.enqueue({second});
    QVERIFY(trigger(&window, QStringLiteral("Add photos")));
    QCOMPARE(window.findChild<ThumbViewer *>()->count(), 2);
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("Already in the list: ") + QDir::toNativeSeparators(second));
    QVERIFY(m_prompter.messages.isEmpty());
}

void tst_MainWindow::settingsNotSavedWarnedOnce()
{
    // A file where the folder should be: config.ini can never be written.
    const QString plain = photoIn(QStringLiteral("conf"), QStringLiteral("plain"));
    const QString path = plain + QStringLiteral("/config.ini");
    // The config path lies below a plain file, so every write of the settings fails.
    MainWindow window(nullptr, &m_prompter, &m_secrets, path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Starting with an unwritable config gives no warning; only writing does.
    QVERIFY(m_prompter.messages.isEmpty());

    QVERIFY(trigger(&window, QStringLiteral("Options")));
    // OK in the options dialog writes the settings, which fails and brings the one warning checked
    // below.
    QTest::mouseClick(
        window.findChild<OptDialog *>()->findChild<QPushButton *>(QStringLiteral("okButton")),
        Qt::LeftButton);
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_prompter.last().kind, QStringLiteral("warning"));
    QCOMPARE(m_prompter.last().title, QStringLiteral("Settings not saved"));
    QCOMPARE(m_prompter.last().text, QStringLiteral("The settings could not be written to %1.")
                                         .arg(QDir::toNativeSeparators(path)));

    // Closing writes the settings again but must not warn a second time.
    QVERIFY(window.close());
    QCOMPARE(m_prompter.messages.size(), 1);
}

void tst_MainWindow::headerGoesToCtrlClickedPhotos()
{
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *list = window.findChild<ThumbViewer *>();
    auto *editor = window.findChild<PhotoPropEditor *>();
    QLineEdit *header = nullptr;
    // The header field is found through its group box's title, since the editor holds more than
    // one line edit.
    for (QGroupBox *box : editor->findChildren<QGroupBox *>()) {
        if (box->title() == QStringLiteral("Header"))
            header = box->findChild<QLineEdit *>();
    }
    QVERIFY(header);

    QStringList photos;
    for (int i = 1; i <= 3; ++i)
        photos << photoIn(QStringLiteral("picked"), QStringLiteral("photo%1.jpg").arg(i));
    m_prompter.fileAnswers.enqueue(photos);
    QVERIFY(trigger(&window, QStringLiteral("Add photos")));
    QCOMPARE(list->count(), 3);
    // After a load, only the last added photo is selected.
    QCOMPARE(list->selectedItems(), QList<QListWidgetItem *>{list->item(2)});

    // Clicks the centre of a row's rectangle in the viewport, with the given keyboard modifiers.
    const auto click = [list](int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                          list->visualItemRect(list->item(row)).center());
    };
    // A plain click selects row 0 alone; Ctrl+click then adds row 2, leaving rows 0 and 2 selected
    // with row 2 current.
    click(0, Qt::NoModifier);
    click(2, Qt::ControlModifier);
    QTest::keyClicks(header, QStringLiteral("Harbour"));
    // Return commits the typed header to every selected photo, so row 1 stays empty.
    QTest::keyClick(header, Qt::Key_Return);

    QCOMPARE(list->item(0)->data(HeaderRole).toString(), QStringLiteral("Harbour"));
    QCOMPARE(list->item(1)->data(HeaderRole).toString(), QString());
    QCOMPARE(list->item(2)->data(HeaderRole).toString(), QStringLiteral("Harbour"));
    QVERIFY(list->item(2)->isSelected());
    QCOMPARE(list->currentItem(), list->item(2));
    // The editor's first label and the status bar show the path of the current photo, while the
    // count label reports the two selected.
    QCOMPARE(editor->findChild<QLabel *>()->toolTip(), photos.at(2));
    QCOMPARE(window.statusBar()->currentMessage(), photos.at(2));
    QCOMPARE(editor->findChild<QLabel *>(QStringLiteral("selectionCountLabel"))->text(),
             QStringLiteral("2 photos selected"));
}

void tst_MainWindow::droppedPhotosAndAlbum()
{
    const QString first = photoIn(QStringLiteral("dropped"), QStringLiteral("p1.jpg"));
    const QString second = photoIn(QStringLiteral("dropped/more"), QStringLiteral("p2.jpg"));
    const QString album = m_dir->filePath(QStringLiteral("trip.g2a"));
    QVERIFY(AlbumFile::write(album, {{first, "Stored", "", "", ""}}));

    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *list = window.findChild<ThumbViewer *>();
    auto *progress = window.findChild<ProgressDialog *>();
    // Cancel reaches a load started by a drop, as it reaches Add photos.
    bool cancelled = false;
    connect(list, &ThumbViewer::signalProgressChanged, progress, [&](int index) {
        // The flag makes the cancel happen once only, because the later single-file drop also
        // reports progress.
        if (index == 1 && !cancelled) {
            cancelled = true;
            emit progress->canceled();
        }
    });
    // p4 is created after the handler is connected and before the drop, and the check makes sure
    // it was written.
    QVERIFY(!photoIn(QStringLiteral("dropped"), QStringLiteral("p4.jpg")).isEmpty());
    const QString third = photoIn(QStringLiteral("single"), QStringLiteral("p3.jpg"));
    // The folder gives its photos in path order: more/p2, p1, p4; Cancel comes after p1.
    QVERIFY(dropFiles(list->viewport(), {m_dir->filePath(QStringLiteral("dropped"))}));
    // QTRY_ macros spin the event loop, since the dropped load can still be running after
    // dropFiles returns.
    QTRY_VERIFY(cancelled);
    QTRY_VERIFY(!list->isLoading());
    QCOMPARE(pathsOf(list->allPhotoFields()), (QStringList{second, first}));

    // A dropped single photo is appended after the earlier ones, and adding photos never asks
    // about unsaved changes.
    QVERIFY(dropFiles(list->viewport(), {third}));
    QTRY_COMPARE(list->count(), 3);
    QCOMPARE(pathsOf(list->allPhotoFields()), (QStringList{second, first, third}));
    QCOMPARE(m_prompter.count(QStringLiteral("saveChanges")), 0);

    // An album dropped onto a changed list asks first; Cancel keeps the list.
    m_prompter.saveAnswers.enqueue(Prompter::SaveChoice::Cancel);
    // With Cancel, the list keeps its three photos and gets no album file name.
    QVERIFY(dropFiles(list->viewport(), {album}));
    QTRY_COMPARE(m_prompter.count(QStringLiteral("saveChanges")), 1);
    QCOMPARE(list->count(), 3);
    QVERIFY(list->albumFileName().isEmpty());

    m_prompter.saveAnswers.enqueue(Prompter::SaveChoice::Discard);
    QVERIFY(dropFiles(list->viewport(), {album}));
    // With Discard, the album replaces the list: one photo with the stored header, and no file
    // dialog is used.
    QTRY_COMPARE(list->albumFileName(), album);
    QCOMPARE(m_prompter.count(QStringLiteral("saveChanges")), 2);
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->photoFields(0).header, QStringLiteral("Stored"));
    QCOMPARE(m_prompter.fileAnswers.size(), 0);
}

// The turn commands work on the selection alone, from the menu or the keyboard, even while a
// text is being typed, and the preview turns with the thumbnail.
void tst_MainWindow::turnsFollowSelectionAndShowAtOnce()
{
    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    window.show();
    // The window has to be active, as the keyboard shortcut below only reaches it then.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *list = window.findChild<ThumbViewer *>();
    auto *editor = window.findChild<PhotoPropEditor *>();
    QLineEdit *header = editor->findChild<QLineEdit *>();
    QAction *left = actionNamed(&window, QStringLiteral("Rotate left"));
    QAction *right = actionNamed(&window, QStringLiteral("Rotate right"));
    QAction *flip = actionNamed(&window, QStringLiteral("Flip"));

    QStringList photos;
    for (const QString &name : {QStringLiteral("one.jpg"), QStringLiteral("two.jpg")}) {
        photos << m_dir->filePath(name);
        // Each picture is 64×48, wider than tall, so a quarter turn makes the preview taller than
        // wide.
        QVERIFY(quadrantPicture(QSize(64, 48)).save(photos.last(), "jpg", 95));
    }
    m_prompter.fileAnswers.enqueue(photos);
    QVERIFY(trigger(&window, QStringLiteral("Add photos")));
    // Saving gives the list a file name and clears the modified state, so the asterisk later shows
    // that a turn counts as a change.
    m_prompter.fileAnswers.enqueue({m_dir->filePath(QStringLiteral("holiday.g2a"))});
    QVERIFY(trigger(&window, QStringLiteral("Save album")));
    QCOMPARE(window.windowTitle(), QStringLiteral("holiday.g2a – Velbrin"));
    // The load selected the last photo.
    for (QAction *action : {left, right, flip})
        QVERIFY(action->isEnabled());

    // With no selection, all three turn actions are disabled.
    list->clearSelection();
    for (QAction *action : {left, right, flip})
        QVERIFY(!action->isEnabled());

    // setCurrentRow selects row 0 alone, so the turn below must change photo 0 and leave photo 1
    // as it is.
    list->setCurrentRow(0);
    // The progress dialog of the load took the focus for a while.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    header->setFocus();
    QTest::keyClicks(header, QStringLiteral("Half typed"));
    // Ctrl+R typed while the header field has focus still reaches Rotate right, and the half-typed
    // text is neither lost nor committed.
    QTest::keyClick(header, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(list->photoFields(0).transform, PhotoTransform::rotateRight());
    QCOMPARE(header->text(), QStringLiteral("Half typed"));
    // The preview is already turned when the action returns: its pixmap is now taller than wide
    // and its corner colours follow the turn.
    const QPixmap preview = editor->findChild<QLabel *>()->pixmap();
    QVERIFY(preview.height() > preview.width());
    QCOMPARE(cornerColours(preview.toImage()), QStringLiteral("bryg"));
    QCOMPARE(window.windowTitle(), QStringLiteral("holiday.g2a* – Velbrin"));

    QVERIFY(trigger(&window, QStringLiteral("Flip")));
    QCOMPARE(cornerColours(editor->findChild<QLabel *>()->pixmap().toImage()),
             QStringLiteral("rbgy"));
    // Right, mirrored, left: upside down mirrored.
    QVERIFY(trigger(&window, QStringLiteral("Rotate left")));
    QCOMPARE(cornerColours(editor->findChild<QLabel *>()->pixmap().toImage()),
             QStringLiteral("byrg"));
    // Turning right, flipping and turning left combine into the one transform built from EXIF
    // orientation 4; photo 1 keeps the default transform.
    QCOMPARE(list->photoFields(0).transform, PhotoTransform::fromExif(4));
    QCOMPARE(list->photoFields(1).transform, PhotoTransform());
}

void tst_MainWindow::openUrlsOpensAlbumThenPhotos()
{
    const QString kept = photoIn(QStringLiteral("kept"));
    const QString stored = photoIn(QStringLiteral("stored"));
    const QString album = m_dir->filePath(QStringLiteral("trip.g2a"));
    QVERIFY(AlbumFile::write(album, {{stored, "Stored", "", "", ""}}));
    // The folder "folder" holds a.jpg, deeper/b.jpg and notes.txt, which is made next and must be
    // left out.
    const QString loose = photoIn(QStringLiteral("loose"), QStringLiteral("z.png"));
    const QString deeper = photoIn(QStringLiteral("folder/deeper"), QStringLiteral("b.jpg"));
    const QString inFolder = photoIn(QStringLiteral("folder"), QStringLiteral("a.jpg"));
    const QString notes = m_dir->filePath(QStringLiteral("folder/notes.txt"));
    // The temporary QFile creates an empty file and closes it when destroyed.
    QFile(notes).open(QIODevice::WriteOnly);

    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *list = window.findChild<ThumbViewer *>();
    // The first photo leaves the list changed, so the album opened next has to ask first.
    QVERIFY(window.openUrls({QUrl::fromLocalFile(kept)}));
    QTRY_COMPARE(list->count(), 1);

    // The album replaces the changed list once the user lets it go; the photos join it after,
    // a folder's in path order, other files left out.
    m_prompter.saveAnswers.enqueue(Prompter::SaveChoice::Discard);
    // The album comes last among the URLs yet is opened first; the photos are then appended in URL
    // order, the folder's in path order (a.jpg before deeper/b.jpg), and notes.txt is skipped.
    QVERIFY(window.openUrls({QUrl::fromLocalFile(loose), QUrl::fromLocalFile(notes),
                             QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("folder"))),
                             QUrl::fromLocalFile(album)}));
    // "kept" is gone because Discard let the album replace the list.
    QTRY_COMPARE(pathsOf(list->allPhotoFields()), (QStringList{stored, loose, inFolder, deeper}));
    QCOMPARE(m_prompter.count(QStringLiteral("saveChanges")), 1);
    QCOMPARE(list->albumFileName(), album);
    QCOMPARE(list->photoFields(0).header, QStringLiteral("Stored"));
}

// As from the command line or another start of the program: a FIFO as the album and a FIFO
// and a device among the photos are named in warnings; the good photo still comes.
void tst_MainWindow::openUrlsRefusesSpecialFiles()
{
    const QString good = photoIn(QStringLiteral("good"));
    const QString album = m_dir->filePath(QStringLiteral("pipe.g2a"));
    const QString pipe = m_dir->filePath(QStringLiteral("pipe.jpg"));
    for (const QString &path : {album, pipe})
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const QString zero = m_dir->filePath(QStringLiteral("zero.jpg"));
    // A symbolic link with a photo name points at a character device.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));

    MainWindow window(nullptr, &m_prompter, &m_secrets, configPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *list = window.findChild<ThumbViewer *>();
    // The spy keeps every status message, since the success message may be replaced before the
    // checks run.
    QSignalSpy status(window.statusBar(), &QStatusBar::messageChanged);
    QVERIFY(window.openUrls({QUrl::fromLocalFile(album), QUrl::fromLocalFile(pipe),
                             QUrl::fromLocalFile(zero), QUrl::fromLocalFile(good)}));
    // Only the good photo reaches the list.
    QTRY_COMPARE(pathsOf(list->allPhotoFields()), QStringList{good});
    // The count is of the photos added, not of the paths asked for.
    QTRY_VERIFY(std::any_of(status.cbegin(), status.cend(), [](const QList<QVariant> &args) {
        return args.at(0).toString() == QLatin1String("Loaded 1 photo");
    }));
    QTRY_COMPARE(m_prompter.count(QStringLiteral("warning")), 2);
    // The album warning comes first, then one warning for the photos that lists both files in URL
    // order, one per line, with no trailing newline.
    QCOMPARE(m_prompter.messages.at(0).title, QStringLiteral("Album not opened"));
    QVERIFY(m_prompter.messages.at(0).text.endsWith(album + ": not a regular file"));
    QCOMPARE(m_prompter.messages.at(1).title, QStringLiteral("Photos not added"));
    QCOMPARE(m_prompter.messages.at(1).text, QStringLiteral("These files were not added:\n") +
                                                 pipe + ": not a regular file\n" + zero +
                                                 ": not a regular file");
    // The album was refused, so the list has no album file name.
    QCOMPARE(list->albumFileName(), QString());
}

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
