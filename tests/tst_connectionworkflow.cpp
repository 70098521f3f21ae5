/*
 * Runs the real MainWindow against a TestGalleryServer on loopback and checks what the window
 * shows at each step of connecting and loading albums. Each window gets a TestPrompter, a
 * MemorySecretStore and a config.ini in a fresh temporary directory. Before each test, init starts
 * a server holding one user and four albums. A test writes the config, builds the window, triggers
 * actions by their text, and then checks the wait dialog, the session state, which actions are
 * enabled, the album model, the server's request counts and the prompter's recorded boxes. Server
 * faults such as delays, HTML pages, status errors and dropped connections steer single requests,
 * so each failure path can be reached.
 */
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include "app/mainwindow.h"
#include "gallery/albumroles.h"
#include "gallery/albumtreemodel.h"
#include "gallery/gallerysession.h"
#include "settings/memorysecretstore.h"
#include "settings/optdialog.h"
#include "support/readback.h"
#include "support/testprompter.h"
#include "support/windowprobe.h"
#include "testgalleryserver.h"
#include "widgets/albumstree.h"
#include "widgets/waitdialog.h"

namespace {
// Uses findChild, which returns the first matching descendant or null; callers dereference the
// result without a check.
GallerySession *session(const MainWindow *window)
{
    return window->findChild<GallerySession *>();
}

// Looked up afresh on each call, so the polling lambda in waitConnected always reads the window's
// current child.
WaitDialog *waitDialog(const MainWindow *window)
{
    return window->findChild<WaitDialog *>();
}
} // namespace

// Drives the real main window against the test gallery over loopback: what the window shows
// of the connection workflow.
class tst_ConnectionWorkflow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void connectLoadsAlbums();
    void wrongPasswordIsRefused();
    void unreachableServer();
    void notUnderstoodLoginAnswer();
    void albumAnswerRefusedAfterLogin();
    void albumTransportFailureWhileConnected();
    void clickingAlbumsShowsTags();
    void lastAlbumSelectedAgainPerGallery();
    void reloadEmptiesTreeAndTags();
    void autoConnectAtStart();
    void cancelledOptionsAreNotUsedByNextConnect();
    void secondCommandWhileOneRunsIsRefused();
    void cancelOnTheWaitDialogEndsTheCommand_data();
    void cancelOnTheWaitDialogEndsTheCommand();
    void reloadAfterEndedSessionBringsTreeBack();
    void escapedAlbumTitleShownDecoded();
    void emptyAlbumListIsExplained();

private:
    static void fillGallery(TestGalleryServer *server);
    MainWindow *connectedWindow();
    void writeConfig(const QString &url, const QString &password, bool autoConnect = false);
    MainWindow *makeWindow();
    bool waitConnected(MainWindow *window);

    // Recreated by init, so each test reads and writes its own config.ini.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestGalleryServer> m_server;
    // init does not recreate it, so whatever it holds stays for later tests run by the same
    // object.
    MemorySecretStore m_secrets;
    // Records each box the window would have shown; tests read messages and last() instead of
    // seeing real dialogs.
    TestPrompter m_prompter;
    // Owns the window under test; makeWindow and reset() destroy any earlier one.
    std::unique_ptr<MainWindow> m_window;
};

void tst_ConnectionWorkflow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Assigning a fresh prompter empties its message list, so each test's wait for exactly one
    // message counts only its own boxes.
    m_prompter = TestPrompter();
    m_server = std::make_unique<TestGalleryServer>();
    // The server must be listening before url() gives an address that a test can write into the
    // config.
    QVERIFY(m_server->start());
    fillGallery(m_server.get());
}

// Builds a three-level tree in which each album's third argument names its parent. "7" Gallery has
// parent "0" and acts as the root; "12" Trips and "20" Family hang under it, and "15" Alps hangs
// under Trips. Trips alone carries the tags "travel, summer". The function is static so that
// lastAlbumSelectedAgainPerGallery can fill a second server identically.
void tst_ConnectionWorkflow::fillGallery(TestGalleryServer *server)
{
    server->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    server->addAlbum(QStringLiteral("15"), QStringLiteral("Alps"), QStringLiteral("12"));
    server->addAlbum(QStringLiteral("12"), QStringLiteral("Trips"), QStringLiteral("7"), true,
                     QStringLiteral("travel, summer"));
    server->addAlbum(QStringLiteral("20"), QStringLiteral("Family"), QStringLiteral("7"));
    server->addAlbum(QStringLiteral("7"), QStringLiteral("Gallery"), QStringLiteral("0"));
}

// The window goes first, so the server it talks to is still alive while the window and its session
// are destroyed; m_dir lasts until the next init replaces it.
void tst_ConnectionWorkflow::cleanup()
{
    m_window.reset();
    m_server.reset();
}

// Must run before makeWindow, because the window is built with the path to this file. The
// QSettings object writes the file when it goes out of scope at the end of this function. The
// login is always "anna", which matches the user added by fillGallery.
void tst_ConnectionWorkflow::writeConfig(const QString &url, const QString &password,
                                         bool autoConnect)
{
    QSettings settings(m_dir->filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
    settings.setValue("g2url", url);
    settings.setValue("login", "anna");
    settings.setValue("password", password); // a legacy clear value reads as the password
    // When true, the window starts logging in from its constructor, as autoConnectAtStart checks.
    settings.setValue("auto_connect", autoConnect);
}

// The window has no parent and uses the fixture's prompter and secret store plus the config path
// written by writeConfig.
MainWindow *tst_ConnectionWorkflow::makeWindow()
{
    m_window = std::make_unique<MainWindow>(nullptr, &m_prompter, &m_secrets,
                                            m_dir->filePath(QStringLiteral("config.ini")));
    return m_window.get();
}

// Polls for up to 10 s. All three conditions are needed because the state turns Connected once the
// login succeeds while the album fetch may still be running. For example, reloadEmptiesTreeAndTags
// sees 0 rows while busy and 2 rows only after this returns true.
bool tst_ConnectionWorkflow::waitConnected(MainWindow *window)
{
    return QTest::qWaitFor(
        [window] {
            return session(window)->state() == GallerySession::State::Connected &&
                   !session(window)->isBusy() && !waitDialog(window)->isVisible();
        },
        10000);
}

// Returns null on any failure instead of using QVERIFY, because QVERIFY returns void and so cannot
// be used in a function that returns a pointer. Callers check the result with QVERIFY(window). The
// || chain stops at the first failing step: exposure, then the trigger, then the wait.
MainWindow *tst_ConnectionWorkflow::connectedWindow()
{
    MainWindow *window = makeWindow();
    window->show();
    if (!QTest::qWaitForWindowExposed(window) || !trigger(window, QStringLiteral("Connect")) ||
        !waitConnected(window))
        return nullptr;
    return window;
}

void tst_ConnectionWorkflow::connectLoadsAlbums()
{
    writeConfig(m_server->url(), QStringLiteral("s3cret"));
    MainWindow *window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QVERIFY(trigger(window, QStringLiteral("Connect")));
    // The wait dialog is visible right after the trigger returns, so starting a command shows it
    // synchronously.
    QVERIFY(waitDialog(window)->isVisible());
    QCOMPARE(waitDialog(window)->text(), QStringLiteral("Connecting to the gallery..."));
    QVERIFY(waitConnected(window));

    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("connectionIcon"))->toolTip(),
             QStringLiteral("<b>Connected</b>"));
    // Connect stays usable: it starts the session anew, after changed options say.
    QVERIFY(actionNamed(window, QStringLiteral("Connect"))->isEnabled());
    QVERIFY(actionNamed(window, QStringLiteral("Send photos"))->isEnabled());
    QVERIFY(actionNamed(window, QStringLiteral("Reload albums"))->isEnabled());
    QVERIFY(actionNamed(window, QStringLiteral("Albums tree"))->isChecked());
    QVERIFY(window->findChild<QWidget *>(QStringLiteral("albumsPane"))->isVisible());
    QVERIFY(m_prompter.messages.isEmpty());

    // The root album is not shown; its children form the top level, depth first.
    const AlbumTreeModel &model = *session(window)->albumModel();
    // Two rows: Trips and Family. Gallery, whose parent is "0", is not itself a row.
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(itemAt(model, {0}).data().toString(), QStringLiteral("Trips"));
    QCOMPARE(model.rowCount(itemAt(model, {0})), 1);
    QCOMPARE(itemAt(model, {0, 0}).data().toString(), QStringLiteral("Alps"));
    QCOMPARE(itemAt(model, {1}).data().toString(), QStringLiteral("Family"));
    // Exactly one login and one album fetch: connecting asks for the albums once and does not
    // retry.
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("fetch-albums-prune")), 1);
}

// The window is never shown here; the outcome is read from the prompter and from the session
// state.
void tst_ConnectionWorkflow::wrongPasswordIsRefused()
{
    writeConfig(m_server->url(), QStringLiteral("wrong"));
    MainWindow *window = makeWindow();
    QVERIFY(trigger(window, QStringLiteral("Connect")));
    QTRY_COMPARE_WITH_TIMEOUT(m_prompter.messages.size(), 1, 10000);

    const TestPrompter::Message box = m_prompter.last();
    QCOMPARE(box.kind, QStringLiteral("critical"));
    QCOMPARE(box.title, QStringLiteral("Error"));
    // The server's words, without its status number.
    QCOMPARE(box.text, QStringLiteral("Password incorrect."));
    QVERIFY(!waitDialog(window)->isVisible());
    QCOMPARE(session(window)->state(), GallerySession::State::NotConnected);
    QVERIFY(actionNamed(window, QStringLiteral("Connect"))->isEnabled());
    QVERIFY(!actionNamed(window, QStringLiteral("Send photos"))->isEnabled());
    // A refused login must not lead to any album request.
    QCOMPARE(m_server->requestCount(QStringLiteral("fetch-albums-prune")), 0);
}

void tst_ConnectionWorkflow::unreachableServer()
{
    // Take a free port and close it again, so nothing listens there.
    quint16 port = 0;
    {
        // The server is destroyed at the closing brace, which frees the port it held; the window
        // then connects to a port with no listener.
        TestGalleryServer closed;
        QVERIFY(closed.start());
        port = closed.port();
    }
    // The address carries no scheme, only host and port.
    writeConfig(QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("s3cret"));
    MainWindow *window = makeWindow();
    QVERIFY(trigger(window, QStringLiteral("Connect")));
    QTRY_COMPARE_WITH_TIMEOUT(m_prompter.messages.size(), 1, 10000);
    QCOMPARE(m_prompter.last().kind, QStringLiteral("critical"));
    QCOMPARE(m_prompter.last().title, QStringLiteral("Connection Error"));
    QVERIFY(!m_prompter.last().text.isEmpty());
    QCOMPARE(session(window)->state(), GallerySession::State::NotConnected);
    QVERIFY(actionNamed(window, QStringLiteral("Connect"))->isEnabled());
    QVERIFY(!waitDialog(window)->isVisible());
}

void tst_ConnectionWorkflow::notUnderstoodLoginAnswer()
{
    writeConfig(m_server->url(), QStringLiteral("s3cret"));
    // The HTML fault applies to one login request only. The message must still name the page's
    // title and its status, which shows the window reports an answer it could not read along with
    // both parts.
    m_server->setFault(TestGalleryServer::Fault::htmlPage(500, QStringLiteral("Database Error")), 1,
                       QStringLiteral("login"));
    MainWindow *window = makeWindow();
    QVERIFY(trigger(window, QStringLiteral("Connect")));
    QTRY_COMPARE_WITH_TIMEOUT(m_prompter.messages.size(), 1, 10000);
    QCOMPARE(m_prompter.last().title, QStringLiteral("Error"));
    QVERIFY2(m_prompter.last().text.contains(QStringLiteral("Database Error")),
             qPrintable(m_prompter.last().text));
    QVERIFY(m_prompter.last().text.contains(QStringLiteral("500")));
    QCOMPARE(session(window)->state(), GallerySession::State::NotConnected);
    QCOMPARE(m_server->requestCount(QStringLiteral("fetch-albums-prune")), 0);
}

void tst_ConnectionWorkflow::albumAnswerRefusedAfterLogin()
{
    writeConfig(m_server->url(), QStringLiteral("s3cret"));
    // The login succeeds; only the first album fetch gets a 403 with the text "No access".
    m_server->setFault(TestGalleryServer::Fault::statusError(403, QStringLiteral("No access")), 1,
                       QStringLiteral("fetch-albums-prune"));
    MainWindow *window = makeWindow();
    QVERIFY(trigger(window, QStringLiteral("Connect")));
    QTRY_COMPARE_WITH_TIMEOUT(m_prompter.messages.size(), 1, 10000);
    QCOMPARE(m_prompter.last().title, QStringLiteral("Error"));
    QCOMPARE(m_prompter.last().text, QStringLiteral("No access"));
    // A refused album answer keeps the session Connected. The pane stays hidden even though
    // "Albums tree" is checked, because the model has no rows to show.
    QCOMPARE(session(window)->state(), GallerySession::State::Connected);
    QVERIFY(actionNamed(window, QStringLiteral("Reload albums"))->isEnabled());
    QVERIFY(actionNamed(window, QStringLiteral("Albums tree"))->isChecked());
    QVERIFY(window->findChild<QWidget *>(QStringLiteral("albumsPane"))->isHidden());
    QCOMPARE(session(window)->albumModel()->rowCount(), 0);
}

void tst_ConnectionWorkflow::albumTransportFailureWhileConnected()
{
    writeConfig(m_server->url(), QStringLiteral("s3cret"));
    MainWindow *window = makeWindow();
    QVERIFY(trigger(window, QStringLiteral("Connect")));
    QVERIFY(waitConnected(window));

    // Qt Network silently retries a request whose connection dropped: keep dropping.
    m_server->setFault(TestGalleryServer::Fault::dropBeforeBody(), -1);
    // The wait dialog already shows the loading text when the trigger returns.
    QVERIFY(trigger(window, QStringLiteral("Reload albums")));
    QCOMPARE(waitDialog(window)->text(), QStringLiteral("Loading albums..."));
    QTRY_COMPARE_WITH_TIMEOUT(m_prompter.messages.size(), 1, 10000);
    QCOMPARE(m_prompter.last().title, QStringLiteral("Connection Error"));
    // A transport failure ends the session, unlike the status error in
    // albumAnswerRefusedAfterLogin. Reload albums still stays enabled.
    QCOMPARE(session(window)->state(), GallerySession::State::NotConnected);
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("connectionIcon"))->toolTip(),
             QStringLiteral("<b>Not connected</b>"));
    QVERIFY(!actionNamed(window, QStringLiteral("Send photos"))->isEnabled());
    QVERIFY(actionNamed(window, QStringLiteral("Connect"))->isEnabled());
    QVERIFY(actionNamed(window, QStringLiteral("Reload albums"))->isEnabled());
}

void tst_ConnectionWorkflow::clickingAlbumsShowsTags()
{
    writeConfig(m_server->url(), QStringLiteral("s3cret"));
    MainWindow *window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(trigger(window, QStringLiteral("Connect")));
    QVERIFY(waitConnected(window));

    AlbumsTree *tree = window->findChild<AlbumsTree *>();
    const QModelIndex trips = itemAt(*session(window)->albumModel(), {0});
    const QModelIndex alps = itemAt(*session(window)->albumModel(), {0, 0});
    // Alps is only reachable as a row once its parent Trips is expanded.
    tree->expand(trips);
    // The pane has just been shown for the first time; it must get a usable width.
    QVERIFY(window->findChild<QSplitter *>()->sizes().value(0) > 100);
    // Waits until Alps lies inside the viewport, so the clicks below land on real rows.
    QTRY_VERIFY(tree->viewport()->rect().contains(tree->visualRect(alps).center()));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(trips).center());
    QCOMPARE(window->findChild<QTextEdit *>(QStringLiteral("albumTagsEdit"))->toPlainText(),
             QStringLiteral("travel, summer"));
    // Alps was added without tags, so clicking it clears the text shown for Trips.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(alps).center());
    QVERIFY(
        window->findChild<QTextEdit *>(QStringLiteral("albumTagsEdit"))->toPlainText().isEmpty());
}

// All three windows share one temporary directory and one secret store. What the second window
// restores must therefore have been kept when the first window closed. The third window differs
// only in the server's address and port.
void tst_ConnectionWorkflow::lastAlbumSelectedAgainPerGallery()
{
    writeConfig(m_server->url(), QStringLiteral("s3cret"));
    MainWindow *window = connectedWindow();
    QVERIFY(window);
    AlbumsTree *tree = window->findChild<AlbumsTree *>();
    QModelIndex trips = itemAt(*session(window)->albumModel(), {0});
    QModelIndex alps = itemAt(*session(window)->albumModel(), {0, 0});
    // Nothing stored yet: the first level open, nothing chosen.
    QVERIFY(tree->isExpanded(trips));
    QVERIFY(!tree->currentItemData(AlbumNameRole).isValid());
    QTRY_VERIFY(tree->viewport()->rect().contains(tree->visualRect(alps).center()));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(alps).center());
    QCOMPARE(tree->currentItemData(AlbumNameRole).toString(), QStringLiteral("15"));
    // close() returns true only if the window accepted being closed; the reset then destroys it
    // before the next window is built.
    QVERIFY(window->close());
    m_window.reset();

    window = connectedWindow();
    QVERIFY(window);
    tree = window->findChild<AlbumsTree *>();
    trips = itemAt(*session(window)->albumModel(), {0});
    alps = itemAt(*session(window)->albumModel(), {0, 0});
    // The stored album "15" comes back as current, selected and visible, with its parent expanded.
    QCOMPARE(tree->currentItemData(AlbumNameRole).toString(), QStringLiteral("15"));
    QCOMPARE(tree->currentIndex(), alps);
    QVERIFY(tree->selectionModel()->isSelected(alps));
    QVERIFY(tree->isExpanded(trips));
    QTRY_VERIFY(tree->viewport()->rect().contains(tree->visualRect(alps).center()));
    QVERIFY(window->close());
    m_window.reset();

    // Another gallery with the same albums has none of its own yet.
    TestGalleryServer other;
    QVERIFY(other.start());
    fillGallery(&other);
    writeConfig(other.url(), QStringLiteral("s3cret"));
    window = connectedWindow();
    QVERIFY(window);
    tree = window->findChild<AlbumsTree *>();
    QCOMPARE(session(window)->albumModel()->rowCount(), 2);
    QVERIFY(!tree->currentItemData(AlbumNameRole).isValid());
    QVERIFY(!tree->currentIndex().isValid());
    QVERIFY(tree->isExpanded(itemAt(*session(window)->albumModel(), {0})));
    QVERIFY(m_prompter.messages.isEmpty());
    // The window is destroyed while the local server other still exists, since other is destroyed
    // at the end of this function.
    m_window.reset();
}

void tst_ConnectionWorkflow::reloadEmptiesTreeAndTags()
{
    writeConfig(m_server->url(), QStringLiteral("s3cret"));
    MainWindow *window = makeWindow();
    QVERIFY(trigger(window, QStringLiteral("Connect")));
    QVERIFY(waitConnected(window));
    window->findChild<QTextEdit *>(QStringLiteral("albumTagsEdit"))
        ->setPlainText(QStringLiteral("travel, summer"));

    // The one-time 300 ms delay keeps the reload running long enough to check the emptied tree and
    // tags before the new list arrives.
    m_server->setFault(TestGalleryServer::Fault::delay(300), 1);
    QVERIFY(trigger(window, QStringLiteral("Reload albums")));
    // The tag text and the model are cleared synchronously when the reload is triggered.
    QVERIFY(
        window->findChild<QTextEdit *>(QStringLiteral("albumTagsEdit"))->toPlainText().isEmpty());
    QCOMPARE(session(window)->albumModel()->rowCount(), 0);
    QVERIFY(waitConnected(window));
    QCOMPARE(session(window)->albumModel()->rowCount(), 2);
}

void tst_ConnectionWorkflow::autoConnectAtStart()
{
    writeConfig(m_server->url(), QStringLiteral("s3cret"), true);
    MainWindow *window = makeWindow();
    // The login starts during construction, before the window is first shown.
    QVERIFY(!window->isVisible());
    // The wait dialog and the busy flag are already set before show() is ever called.
    QVERIFY(waitDialog(window)->isVisible());
    QVERIFY(session(window)->isBusy());
    QVERIFY(waitConnected(window));
    QCOMPARE(session(window)->albumModel()->rowCount(), 2);
}

void tst_ConnectionWorkflow::cancelledOptionsAreNotUsedByNextConnect()
{
    writeConfig(m_server->url(), QStringLiteral("s3cret"));
    MainWindow *window = makeWindow();
    QVERIFY(trigger(window, QStringLiteral("Options")));
    auto *urlEdit =
        window->findChild<OptDialog *>()->findChild<QLineEdit *>(QStringLiteral("urlEdit"));
    QVERIFY(urlEdit);
    // The address typed here would break the connection if it were used; cancelling must drop it.
    urlEdit->setText(QStringLiteral("gallery.invalid"));
    QTest::mouseClick(
        window->findChild<OptDialog *>()->findChild<QPushButton *>(QStringLiteral("cancelButton")),
        Qt::LeftButton);
    QVERIFY(!window->findChild<OptDialog *>()->isVisible());

    // The stored address, not the cancelled one.
    QVERIFY(trigger(window, QStringLiteral("Connect")));
    QVERIFY(waitConnected(window));
    // One login reaching the test server, together with the unchanged g2url value, shows the
    // stored address was used.
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 1);
    QCOMPARE(QSettings(m_dir->filePath(QStringLiteral("config.ini")), QSettings::IniFormat)
                 .value("g2url")
                 .toString(),
             m_server->url());
}

void tst_ConnectionWorkflow::secondCommandWhileOneRunsIsRefused()
{
    writeConfig(m_server->url(), QStringLiteral("s3cret"));
    // The first login is held for 500 ms, so the second Connect arrives while it still runs.
    m_server->setFault(TestGalleryServer::Fault::delay(500), 1, QStringLiteral("login"));
    MainWindow *window = makeWindow();
    QVERIFY(trigger(window, QStringLiteral("Connect")));
    QVERIFY(waitDialog(window)->isVisible());
    // Escape hides the dialog, but the login goes on; the later single login count depends on
    // this.
    QTest::keyClick(waitDialog(window), Qt::Key_Escape);
    QVERIFY(!waitDialog(window)->isVisible());

    // Connect is still enabled (not connected yet); the second login must not go out.
    QVERIFY(trigger(window, QStringLiteral("Connect")));
    QVERIFY(waitDialog(window)->isVisible());
    // The refused second command is reported in the status bar rather than in a box; the prompter
    // stays empty.
    QVERIFY(!window->statusBar()->currentMessage().isEmpty());
    QVERIFY(waitConnected(window));
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 1);
    QVERIFY(m_prompter.messages.isEmpty());
}

// Each row names the request to stall and the state the session must be in after the cancel.
// Cancelling the login leaves it NotConnected; cancelling the album fetch, which comes after a
// successful login, leaves it Connected.
void tst_ConnectionWorkflow::cancelOnTheWaitDialogEndsTheCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<GallerySession::State>("state");
    QTest::addRow("connecting") << "login" << GallerySession::State::NotConnected;
    QTest::addRow("loading albums") << "fetch-albums-prune" << GallerySession::State::Connected;
}

void tst_ConnectionWorkflow::cancelOnTheWaitDialogEndsTheCommand()
{
    QFETCH(QString, command);
    QFETCH(GallerySession::State, state);

    writeConfig(m_server->url(), QStringLiteral("s3cret"));
    // Longer than any test waits: only the cancel can end it.
    m_server->setFault(TestGalleryServer::Fault::delay(120000), 1, command);
    MainWindow *window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(trigger(window, QStringLiteral("Connect")));
    // Waits until the server has received the stalled request, so the cancel lands while the
    // request is in flight.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(command), 1, 10000);
    QVERIFY(waitDialog(window)->isVisible());
    QPushButton *cancel = waitDialog(window)->findChild<QPushButton *>();
    QVERIFY(cancel && cancel->isVisible());
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));

    // Uses a press rather than a click so the checks run between press and release; the command
    // must already have ended on the press.
    QTest::mousePress(cancel, Qt::LeftButton);
    QVERIFY(!session(window)->isBusy());
    QVERIFY(!waitDialog(window)->isVisible());
    QCOMPARE(session(window)->state(), state);
    QVERIFY(m_prompter.messages.isEmpty());
    QVERIFY(actionNamed(window, QStringLiteral("Connect"))->isEnabled());
    if (state == GallerySession::State::Connected)
        QVERIFY(actionNamed(window, QStringLiteral("Reload albums"))->isEnabled());
    QTest::mouseRelease(cancel, Qt::LeftButton);

    // Nothing of the cancelled command is left in flight.
    QVERIFY(trigger(window, QStringLiteral("Connect")));
    QVERIFY(waitConnected(window));
    QCOMPARE(session(window)->albumModel()->rowCount(), 2);
    QVERIFY(m_prompter.messages.isEmpty());
}

void tst_ConnectionWorkflow::reloadAfterEndedSessionBringsTreeBack()
{
    writeConfig(m_server->url(), QStringLiteral("s3cret"));
    MainWindow *window = makeWindow();
    QVERIFY(trigger(window, QStringLiteral("Connect")));
    QVERIFY(waitConnected(window));
    // The server forgets its sessions; the next album request therefore meets an ended session.
    m_server->expireSessions();
    QVERIFY(trigger(window, QStringLiteral("Reload albums")));
    // Reloading logs in again without showing a box and reports it only in the status bar.
    QVERIFY(waitConnected(window));
    QTRY_COMPARE(session(window)->albumModel()->rowCount(), 2);
    QVERIFY(m_prompter.messages.isEmpty());
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("The gallery had ended the session; logged in again."));
}

void tst_ConnectionWorkflow::escapedAlbumTitleShownDecoded()
{
    // A fifth album under the root whose title holds &, < and >, so its title reaches the window
    // in escaped form.
    m_server->addAlbum(QStringLiteral("30"), QStringLiteral("Sea & Sun <2025>"),
                       QStringLiteral("7"));
    writeConfig(m_server->url(), QStringLiteral("s3cret"));
    MainWindow *window = makeWindow();
    QVERIFY(trigger(window, QStringLiteral("Connect")));
    QVERIFY(waitConnected(window));
    const QModelIndexList found =
        findTitles(*session(window)->albumModel(), QStringLiteral("Sea & Sun <2025>"));
    // Exactly one row has the decoded title, and its tooltip also shows the title decoded.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().data(Qt::ToolTipRole).toString(), QStringLiteral("Sea & Sun <2025>"));
    QCOMPARE(found.first().data(AlbumNameRole).toString(), QStringLiteral("30"));
}

void tst_ConnectionWorkflow::emptyAlbumListIsExplained()
{
    // This local server has the user but no albums, so the fetch returns an empty list.
    TestGalleryServer empty;
    QVERIFY(empty.start());
    empty.addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    writeConfig(empty.url(), QStringLiteral("s3cret"));
    MainWindow *window = makeWindow();
    QVERIFY(trigger(window, QStringLiteral("Connect")));
    QTRY_COMPARE_WITH_TIMEOUT(m_prompter.messages.size(), 1, 10000);
    // An empty gallery gets an information box, not an error, and the session stays Connected.
    QCOMPARE(m_prompter.last().kind, QStringLiteral("information"));
    QCOMPARE(m_prompter.last().title, QStringLiteral("No albums"));
    QVERIFY(m_prompter.last().text.contains(QStringLiteral("may add photos to")));
    QCOMPARE(session(window)->state(), GallerySession::State::Connected);
}

// QTEST_MAIN supplies main() for this test. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_MAIN(tst_ConnectionWorkflow)
#include "tst_connectionworkflow.moc"
