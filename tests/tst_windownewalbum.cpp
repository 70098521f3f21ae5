/*
 * Drives the main window's New album command against the Gallery2 test server over loopback: when
 * the command is enabled, what the prompter is asked, what album the server stores, and what the
 * tree selects afterwards. Each test gets a fresh temporary directory and server from init, which
 * holds one user and a four-album tree and writes the config.ini the window reads. Tests then
 * connect through connectWindow, or build the window themselves, and queue answers on the
 * TestPrompter before triggering actions. The prompter records every message in order, so
 * assertions read its counts and its last message. cleanup destroys the window before the server.
 */
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/mainwindow.h"
#include "gallery/albumroles.h"
#include "gallery/albumtreemodel.h"
#include "gallery/gallerysession.h"
#include "gallery/remotegallery.h"
#include "settings/memorysecretstore.h"
#include "support/photofixtures.h"
#include "support/readback.h"
#include "support/testprompter.h"
#include "support/windowprobe.h"
#include "testgalleryserver.h"
#include "widgets/albumstree.h"
#include "widgets/waitdialog.h"

// Makes albums through the real main window in the test gallery over loopback: the command,
// its question, what the server keeps and what the tree shows after.
class tst_WindowNewAlbum : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commandOnlyWhileConnected();
    void createsAndSelects_data();
    void createsAndSelects();
    void newAlbumTakesTheNextUpload();
    void refusalShowsTheServersWords_data();
    void refusalShowsTheServersWords();
    void cancelledQuestionSendsNothing();

private:
    void connectWindow();
    void chooseAlbum(const QString &title);
    GallerySession *session() const { return m_window->findChild<GallerySession *>(); }
    AlbumsTree *tree() const { return m_window->findChild<AlbumsTree *>(); }
    QString selectedName() const { return tree()->currentItemData(AlbumNameRole).toString(); }
    bool idle() const;

    // Holds config.ini and any written photos; init replaces it, so no test sees another test's
    // files.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestGalleryServer> m_server;
    MemorySecretStore m_secrets;
    // Receives every question and message box the window raises, records them in messages, and
    // answers from the queues the tests fill.
    TestPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;
};

void tst_WindowNewAlbum::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A fresh prompter drops the previous test's queued answers and recorded messages.
    m_prompter = TestPrompter();
    m_server = std::make_unique<TestGalleryServer>();
    QVERIFY(m_server->start());
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    // Arguments are name, title and parent name. Album 7 is the root, with Trips and Family under
    // it and Alps under Trips.
    m_server->addAlbum(QStringLiteral("7"), QStringLiteral("Gallery"), QStringLiteral("0"));
    m_server->addAlbum(QStringLiteral("12"), QStringLiteral("Trips"), QStringLiteral("7"));
    m_server->addAlbum(QStringLiteral("15"), QStringLiteral("Alps"), QStringLiteral("12"));
    m_server->addAlbum(QStringLiteral("20"), QStringLiteral("Family"), QStringLiteral("7"));

    const QString config = m_dir->filePath(QStringLiteral("config.ini"));
    // The QSettings object goes out of scope when init returns, which writes the file before any
    // test builds a window that reads it.
    QSettings settings(config, QSettings::IniFormat);
    settings.setValue("g2url", m_server->url());
    settings.setValue("login", "anna");
    settings.setValue("password", "s3cret");
}

void tst_WindowNewAlbum::cleanup()
{
    // The window goes first, while the server it talks to still exists.
    m_window.reset();
    m_server.reset();
}

void tst_WindowNewAlbum::connectWindow()
{
    // The window gets the test's prompter, secret store and config path, so it logs in as the
    // configured user without showing a real dialog.
    m_window = std::make_unique<MainWindow>(nullptr, &m_prompter, &m_secrets,
                                            m_dir->filePath(QStringLiteral("config.ini")));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(trigger(m_window.get(), QStringLiteral("Connect")));
    // Connected alone is not enough: the wait also needs the session not busy and the wait dialog
    // hidden, which covers the album load after login. The limit is 10 s.
    QVERIFY(QTest::qWaitFor(
        [this] { return session()->state() == GallerySession::State::Connected && idle(); },
        10000));
    // A normal connect raises no message at all, so later counts start from zero.
    QVERIFY(m_prompter.messages.isEmpty());
}

bool tst_WindowNewAlbum::idle() const
{
    // The WaitDialog pointer is dereferenced without a check, so this needs a window that owns
    // one.
    return !session()->isBusy() && !m_window->findChild<WaitDialog *>()->isVisible();
}

void tst_WindowNewAlbum::chooseAlbum(const QString &title)
{
    // An empty title clears the selection, which makes New album target the root album.
    if (title.isEmpty()) {
        tree()->clearSelection();
        return;
    }
    const QModelIndexList found = findTitles(*session()->albumModel(), title);
    // Exactly one match is required, so a title that appears twice in the tree fails the test
    // here.
    QCOMPARE(found.size(), 1);
    tree()->setCurrentIndex(found.first());
}

void tst_WindowNewAlbum::commandOnlyWhileConnected()
{
    // The window is built but neither shown nor connected, which lets the test check the disabled
    // state first.
    m_window = std::make_unique<MainWindow>(nullptr, &m_prompter, &m_secrets,
                                            m_dir->filePath(QStringLiteral("config.ini")));
    QAction *newAlbum = actionNamed(m_window.get(), QStringLiteral("New album…"));
    QVERIFY(newAlbum);
    QVERIFY(!newAlbum->isEnabled());
    // In the Connection menu and in the album tree's context menu.
    QMenu *connection = nullptr;
    // The menu is found by its text including the mnemonic ampersand.
    for (QAction *menu : m_window->menuBar()->actions()) {
        if (menu->text() == QStringLiteral("&Connection"))
            connection = menu->menu();
    }
    QVERIFY(connection);
    QVERIFY(connection->actions().contains(newAlbum));
    // With ActionsContextMenu the tree's actions() list is its context menu, so the next check
    // covers the context menu.
    QCOMPARE(tree()->contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(tree()->actions().contains(newAlbum));

    QVERIFY(trigger(m_window.get(), QStringLiteral("Connect")));
    QTRY_VERIFY_WITH_TIMEOUT(newAlbum->isEnabled(), 10000);
    // The album list follows the login; the fault must not hit it.
    QAction *reload = actionNamed(m_window.get(), QStringLiteral("Reload albums"));
    QTRY_VERIFY_WITH_TIMEOUT(reload->isEnabled() && idle(), 10000);

    // A lost connection takes it away again.
    m_server->setFault(TestGalleryServer::Fault::dropBeforeBody(), -1);
    // With the server dropping every reply before its body, the reload fails and raises one
    // critical box. After that the command must be disabled again.
    QVERIFY(trigger(m_window.get(), QStringLiteral("Reload albums")));
    QTRY_COMPARE_WITH_TIMEOUT(m_prompter.count(QStringLiteral("critical")), 1, 10000);
    QVERIFY(!newAlbum->isEnabled());
}

void tst_WindowNewAlbum::createsAndSelects_data()
{
    // Each row gives the album to select, the parent name the server must record, the parent title
    // the question shows, and the new album's title.
    QTest::addColumn<QString>("chosen"); // title of the album selected; empty: none
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("parentTitle"); // as the question shows it
    QTest::addColumn<QString>("title");

    QTest::addRow("in the selected album") << "Family"
                                           << "20"
                                           << "Family"
                                           << "Ski days";
    QTest::addRow("in a sub-album") << "Alps"
                                    << "15"
                                    << "Alps"
                                    << "Summit";
    // With nothing selected, the album goes into root album 7, which the question names "Gallery".
    // The title's &, < and > check that the text reaches the server unchanged.
    QTest::addRow("nothing selected: in the root") << ""
                                                   << "7"
                                                   << "Gallery"
                                                   << "Sea & Sun <2025>";
}

void tst_WindowNewAlbum::createsAndSelects()
{
    QFETCH(QString, chosen);
    QFETCH(QString, parent);
    QFETCH(QString, parentTitle);
    QFETCH(QString, title);

    connectWindow();
    chooseAlbum(chosen);
    // The second field is a summary and the third a two-line description. Only the title and
    // description are compared with what the server stored.
    const NewAlbumInfo info{title, QStringLiteral("A week"), QStringLiteral("Day one\nDay two")};
    // The answer is queued before the trigger, so the prompter has it ready when the question is
    // asked.
    m_prompter.newAlbumAnswers.enqueue(info);
    QVERIFY(trigger(m_window.get(), QStringLiteral("New album…")));
    // There is exactly one question. Its text is the parent's title, its parent widget is the main
    // window, and it is told the server type.
    QCOMPARE(m_prompter.count(QStringLiteral("newAlbum")), 1);
    QCOMPARE(m_prompter.last().text, parentTitle);
    QCOMPARE(m_prompter.last().parent, m_window.get());
    // The dialog says what Gallery2 does with a summary.
    QCOMPARE(m_prompter.last().server, ServerType::Gallery2);
    // Straight after the answer the wait dialog is up, because the request runs asynchronously.
    QVERIFY(m_window->findChild<WaitDialog *>()->isVisible());

    // The server made it where asked, with the texts typed; the tree selects it.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->albums().size(), 5, 10000);
    const TestGalleryServer::Album made = m_server->albums().last();
    QCOMPARE(made.parent, parent);
    QCOMPARE(made.title, title);
    QCOMPARE(made.description, info.description);
    // The path name is whatever RemoteGallery::album_path_name derives from the title.
    QCOMPARE(made.pathName, RemoteGallery::album_path_name(title));
    // The selection is matched on AlbumNameRole, the server's name for the album, not on its
    // title.
    QTRY_COMPARE_WITH_TIMEOUT(selectedName(), made.name, 10000);
    QVERIFY(idle());
    QCOMPARE(tree()->currentItemData(Qt::DisplayRole).toString(), title);
    const QModelIndex shown = tree()->currentIndex();
    // An item under the root album has an invalid parent index in the tree, so its name is empty.
    // For row "15", the parent is Alps and its name is "15".
    QCOMPARE(shown.parent().data(AlbumNameRole).toString(), parent == "7" ? QString() : parent);
    // visualRect is valid only for a row that is laid out, which needs every ancestor expanded.
    QVERIFY(tree()->visualRect(shown).isValid()); // its parents are expanded
    // The single message is the New album question itself.
    QCOMPARE(m_prompter.messages.size(), 1);
    // Two album fetches: one at connect and one after the album is made.
    QCOMPARE(m_server->requestCount(QStringLiteral("fetch-albums-prune")), 2);
}

void tst_WindowNewAlbum::newAlbumTakesTheNextUpload()
{
    connectWindow();
    chooseAlbum(QStringLiteral("Trips"));
    m_prompter.newAlbumAnswers.enqueue(NewAlbumInfo{QStringLiteral("Ski days"), {}, {}});
    QVERIFY(trigger(m_window.get(), QStringLiteral("New album…")));
    // The test waits on the server, then the selection, then idle, so the upload starts from a
    // settled window.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->albums().size(), 5, 10000);
    const QString made = m_server->albums().last().name;
    QTRY_COMPARE_WITH_TIMEOUT(selectedName(), made, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 10000);

    const QStringList photos = writePlainPhotos(m_dir->path(), 1, QSize(64, 48));
    QCOMPARE(photos.size(), 1);
    // Queued for the file question that Add photos raises.
    m_prompter.fileAnswers.enqueue(photos);
    QVERIFY(trigger(m_window.get(), QStringLiteral("Add photos")));
    QVERIFY(trigger(m_window.get(), QStringLiteral("Send photos")));
    // The information box marks the end of the upload. The limit is 15 s.
    QTRY_COMPARE_WITH_TIMEOUT(m_prompter.count(QStringLiteral("information")), 1, 15000);
    QCOMPARE(m_server->uploads().size(), 1);
    // The photo lands in the new album, not in Trips, which was selected before.
    QCOMPARE(m_server->uploads().first().album, made);
    QVERIFY2(m_prompter.last().text.contains(QStringLiteral("to Ski days")),
             qPrintable(m_prompter.last().text));
}

void tst_WindowNewAlbum::refusalShowsTheServersWords_data()
{
    QTest::addColumn<QString>("chosen");
    // In each row one of denied and removed is set and the other left empty.
    QTest::addColumn<QString>("denied");  // an album nobody may make albums in
    QTest::addColumn<QString>("removed"); // an album deleted on the server after the load
    QTest::addColumn<QString>("words");

    QTest::addRow("no permission on the selected album")
        << "Family"
        << "20"
        << ""
        << "The gallery refused to create the album: Error (ERROR_PERMISSION_DENIED) : user id: "
           "6 doesn't have permission: core.addAlbumItem for item id: 20\n"
           "anna may not create albums in that album.";
    QTest::addRow("no permission on the root")
        << ""
        << "7"
        << ""
        << "The gallery refused to create the album: Error (ERROR_PERMISSION_DENIED) : user id: "
           "6 doesn't have permission: core.addAlbumItem for item id: 7\n"
           "anna may not create albums in that album.";
    // The album is removed after the tree was loaded, so the window still offers it and the
    // request names an album the server no longer has.
    QTest::addRow("album gone from the server")
        << "Family"
        << ""
        << "20"
        << "The gallery refused to create the album: Error (ERROR_MISSING_OBJECT)\n"
           "That album is gone from the server, or anna may not see it. Reload the albums and "
           "choose again.";
}

void tst_WindowNewAlbum::refusalShowsTheServersWords()
{
    QFETCH(QString, chosen);
    QFETCH(QString, denied);
    QFETCH(QString, removed);
    QFETCH(QString, words);

    connectWindow();
    chooseAlbum(chosen);
    // Both are applied after connect, so the tree still shows the albums as they were when loaded.
    m_server->setCanCreateSubalbum(denied, false);
    m_server->removeAlbum(removed);
    // The count is taken after the removal, so the comparison at the end checks that no album was
    // added.
    const int albums = int(m_server->albums().size());
    m_prompter.newAlbumAnswers.enqueue(NewAlbumInfo{QStringLiteral("Ski days"), {}, {}});
    QVERIFY(trigger(m_window.get(), QStringLiteral("New album…")));
    QTRY_COMPARE_WITH_TIMEOUT(m_prompter.count(QStringLiteral("critical")), 1, 10000);

    const TestPrompter::Message box = m_prompter.last();
    QCOMPARE(box.title, QStringLiteral("New album"));
    QCOMPARE(box.text, words);
    QCOMPARE(box.parent, m_window.get());
    QVERIFY(idle());
    QCOMPARE(int(m_server->albums().size()), albums);
    // Nothing changed: still connected, the same album chosen, the command there to try again.
    QCOMPARE(session()->state(), GallerySession::State::Connected);
    // The selection is unchanged, compared by title.
    QCOMPARE(tree()->currentItemData(Qt::DisplayRole).toString(), chosen);
    QVERIFY(actionNamed(m_window.get(), QStringLiteral("New album…"))->isEnabled());
    // No reload follows a refusal: the connect fetch is the only one.
    QCOMPARE(m_server->requestCount(QStringLiteral("fetch-albums-prune")), 1);
}

void tst_WindowNewAlbum::cancelledQuestionSendsNothing()
{
    connectWindow();
    chooseAlbum(QStringLiteral("Family"));
    QVERIFY(trigger(m_window.get(), QStringLiteral("New album…"))); // no answer: Cancel
    // The question is still asked exactly once even though it is cancelled.
    QCOMPARE(m_prompter.count(QStringLiteral("newAlbum")), 1);
    QVERIFY(idle());
    // No new-album request reached the server.
    QCOMPARE(m_server->requestCount(QStringLiteral("new-album")), 0);
    // Family, name "20", stays selected.
    QCOMPARE(selectedName(), QStringLiteral("20"));
}

// QTEST_MAIN provides main with an application object. The moc include is needed because Q_OBJECT
// is declared in this .cpp file.
QTEST_MAIN(tst_WindowNewAlbum)
#include "tst_windownewalbum.moc"
