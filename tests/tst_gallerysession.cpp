#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include "gallery/albumroles.h"
#include "gallery/connectionsettings.h"
#include "gallery/gallerysession.h"
#include "testgalleryserver.h"

Q_DECLARE_METATYPE(GalleryFailure)

// The connection workflow without a window: login, album load, state and failures, over
// loopback to the test gallery. Links the gallery library alone, which keeps it widget-free.
class tst_GallerySession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void connectLoadsAlbumsAndChangesState();
    void failures_data();
    void failures();
    void reloadEmptiesModelBeforeTheAnswer();
    void secondCommandWhileOneRunsIsRefused();
    void reconnectAfterTransportFailure();
    void reloadAfterEndedSessionLogsInAgainSilently();
    void failedReloginLeavesNotConnected();
    void emptyAlbumListIsExplained();
    void connectWhileConnectedStartsAnew();
    void addressForms_data();
    void addressForms();

private:
    ConnectionSettings settings(const QString &password = QStringLiteral("s3cret")) const;

    std::unique_ptr<TestGalleryServer> m_server;
};

void tst_GallerySession::init()
{
    m_server = std::make_unique<TestGalleryServer>();
    QVERIFY(m_server->start());
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    m_server->addAlbum(QStringLiteral("15"), QStringLiteral("Alps"), QStringLiteral("12"));
    m_server->addAlbum(QStringLiteral("12"), QStringLiteral("Trips"), QStringLiteral("7"), true,
                       QStringLiteral("travel, summer"));
    m_server->addAlbum(QStringLiteral("20"), QStringLiteral("Family"), QStringLiteral("7"));
    m_server->addAlbum(QStringLiteral("7"), QStringLiteral("Gallery"), QStringLiteral("0"));
}

ConnectionSettings tst_GallerySession::settings(const QString &password) const
{
    ConnectionSettings settings;
    settings.url = m_server->url();
    settings.login = QStringLiteral("anna");
    settings.password = password;
    return settings;
}

void tst_GallerySession::connectLoadsAlbumsAndChangesState()
{
    GallerySession session;
    QSignalSpy states(&session, &GallerySession::stateChanged);
    QSignalSpy loading(&session, &GallerySession::albumsLoading);
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy failed(&session, &GallerySession::failed);
    QCOMPARE(session.state(), GallerySession::State::NotConnected);

    QVERIFY(session.connectTo(settings()));
    QVERIFY(session.isBusy());
    QVERIFY(loaded.wait(10000));
    QVERIFY(!session.isBusy());
    QCOMPARE(session.state(), GallerySession::State::Connected);
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.at(0).at(0).value<GallerySession::State>(), GallerySession::State::Connected);
    QCOMPARE(loading.size(), 1);
    QCOMPARE(failed.size(), 0);

    // The root album is not shown; its children form the top level.
    QStandardItemModel *model = session.albumModel();
    QCOMPARE(model->rowCount(), 2);
    QStandardItem *trips = model->item(0);
    QCOMPARE(trips->text(), QStringLiteral("Trips"));
    QCOMPARE(trips->data(AlbumNameRole).toString(), QStringLiteral("12"));
    QVERIFY(trips->data(TagsSupportedRole).toBool());
    QCOMPARE(trips->data(AlbumTagsRole).toString(), QStringLiteral("travel, summer"));
    QCOMPARE(trips->child(0)->text(), QStringLiteral("Alps"));
    QCOMPARE(model->item(1)->text(), QStringLiteral("Family"));
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("fetch-albums-prune")), 1);
}

void tst_GallerySession::failures_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("faultCommand");
    QTest::addColumn<TestGalleryServer::Fault>("fault");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<GalleryFailure::Command>("command");
    QTest::addColumn<GalleryFailure::Kind>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("textPattern");
    QTest::addColumn<GallerySession::State>("state");

    using C = GalleryFailure::Command;
    using K = GalleryFailure::Kind;
    using S = GallerySession::State;
    const TestGalleryServer::Fault none;
    QTest::addRow("wrong password")
        << "wrong" << QString() << none << false << C::Login << K::Refused << "Error"
        << "^[^\\n].*\\nStatus = [1-9][0-9]*\\.$" << S::NotConnected;
    QTest::addRow("unreachable") << "s3cret" << QString() << none << true << C::Login
                                 << K::Transport << "Connection Error"
                                 << ".+" << S::NotConnected;
    QTest::addRow("login answer not understood")
        << "s3cret"
        << "login" << TestGalleryServer::Fault::htmlPage(500, "Database Error") << false << C::Login
        << K::Refused << "Error"
        << "500.*Database Error|Database Error.*500" << S::NotConnected;
    QTest::addRow("albums refused")
        << "s3cret"
        << "fetch-albums-prune" << TestGalleryServer::Fault::statusError(403, "No access") << false
        << C::Albums << K::Refused << "Error"
        << "^No access\\nStatus = 403\\.$" << S::Connected;
}

void tst_GallerySession::failures()
{
    QFETCH(QString, password);
    QFETCH(QString, faultCommand);
    QFETCH(TestGalleryServer::Fault, fault);
    QFETCH(bool, unreachable);
    QFETCH(GalleryFailure::Command, command);
    QFETCH(GalleryFailure::Kind, kind);
    QFETCH(QString, title);
    QFETCH(QString, textPattern);
    QFETCH(GallerySession::State, state);

    if (!faultCommand.isEmpty())
        m_server->setFault(fault, 1, faultCommand);
    ConnectionSettings target = settings(password);
    if (unreachable) {
        const quint16 port = m_server->port();
        m_server->stop();
        target.url = QStringLiteral("127.0.0.1:%1").arg(port);
    }

    GallerySession session;
    QSignalSpy failed(&session, &GallerySession::failed);
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QVERIFY(session.connectTo(target));
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.size(), 1);
    const auto failure = failed.at(0).at(0).value<GalleryFailure>();
    QCOMPARE(failure.command, command);
    QCOMPARE(failure.kind, kind);
    QCOMPARE(failure.title, title);
    QVERIFY2(QRegularExpression(textPattern, QRegularExpression::DotMatchesEverythingOption)
                 .match(failure.text)
                 .hasMatch(),
             qPrintable(failure.text));
    QCOMPARE(session.state(), state);
    QVERIFY(!session.isBusy());
    QCOMPARE(loaded.size(), 0);
    QCOMPARE(session.albumModel()->rowCount(), 0);
    // A refused login never goes on to the albums.
    if (command == GalleryFailure::Command::Login)
        QCOMPARE(m_server->requestCount(QStringLiteral("fetch-albums-prune")), 0);
}

void tst_GallerySession::reloadEmptiesModelBeforeTheAnswer()
{
    GallerySession session;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QVERIFY(session.connectTo(settings()));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(session.albumModel()->rowCount(), 2);

    m_server->setFault(TestGalleryServer::Fault::delay(300), 1);
    QSignalSpy loading(&session, &GallerySession::albumsLoading);
    QVERIFY(session.reloadAlbums());
    QCOMPARE(loading.size(), 1);
    QCOMPARE(session.albumModel()->rowCount(), 0);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(session.albumModel()->rowCount(), 2);
    QCOMPARE(m_server->requestCount(QStringLiteral("fetch-albums-prune")), 2);
}

void tst_GallerySession::secondCommandWhileOneRunsIsRefused()
{
    m_server->setFault(TestGalleryServer::Fault::delay(300), 1, QStringLiteral("login"));
    GallerySession session;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy loading(&session, &GallerySession::albumsLoading);
    QVERIFY(session.connectTo(settings()));
    QVERIFY(!session.connectTo(settings()));
    QVERIFY(!session.reloadAlbums());
    QCOMPARE(session.errorString(), QStringLiteral("Another gallery command is still running."));
    QCOMPARE(loading.size(), 0);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("fetch-albums-prune")), 1);
}

void tst_GallerySession::reconnectAfterTransportFailure()
{
    GallerySession session;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy failed(&session, &GallerySession::failed);
    QVERIFY(session.connectTo(settings()));
    QVERIFY(loaded.wait(10000));

    // Qt Network silently retries a request whose connection dropped: keep dropping.
    m_server->setFault(TestGalleryServer::Fault::dropBeforeBody(), -1);
    QVERIFY(session.reloadAlbums());
    QVERIFY(failed.wait(10000));
    const auto failure = failed.at(0).at(0).value<GalleryFailure>();
    QCOMPARE(failure.command, GalleryFailure::Command::Albums);
    QCOMPARE(failure.kind, GalleryFailure::Kind::Transport);
    QCOMPARE(failure.title, QStringLiteral("Connection Error"));
    QCOMPARE(session.state(), GallerySession::State::NotConnected);

    m_server->clearFaults();
    QVERIFY(session.connectTo(settings()));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(session.state(), GallerySession::State::Connected);
    QCOMPARE(session.albumModel()->rowCount(), 2);
}

void tst_GallerySession::reloadAfterEndedSessionLogsInAgainSilently()
{
    GallerySession session;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy failed(&session, &GallerySession::failed);
    QSignalSpy renewed(&session, &GallerySession::sessionRenewed);
    QVERIFY(session.connectTo(settings()));
    QVERIFY(loaded.wait(10000));

    m_server->expireSessions();
    QVERIFY(session.reloadAlbums());
    QVERIFY(loaded.wait(10000));
    QCOMPARE(failed.size(), 0);
    QCOMPARE(renewed.size(), 1);
    QCOMPARE(session.state(), GallerySession::State::Connected);
    QCOMPARE(session.albumModel()->rowCount(), 2);
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 2);
    QCOMPARE(m_server->requestCount(QStringLiteral("fetch-albums-prune")), 3);
    // The session cookie the server deleted is not sent again as "deleted".
    for (const auto &request : m_server->requests())
        QVERIFY(!request.header("Cookie").contains("deleted"));
}

void tst_GallerySession::failedReloginLeavesNotConnected()
{
    GallerySession session;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy failed(&session, &GallerySession::failed);
    QVERIFY(session.connectTo(settings()));
    QVERIFY(loaded.wait(10000));

    m_server->expireSessions();
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("changed on the server"));
    QVERIFY(session.reloadAlbums());
    QVERIFY(failed.wait(10000));
    const auto failure = failed.at(0).at(0).value<GalleryFailure>();
    QCOMPARE(failure.command, GalleryFailure::Command::Albums);
    QCOMPARE(failure.kind, GalleryFailure::Kind::Transport);
    QCOMPARE(failure.title, QStringLiteral("Connection Error"));
    QVERIFY2(failure.text.contains(QStringLiteral("logging in again failed")) &&
                 failure.text.contains(QStringLiteral("Password incorrect.")),
             qPrintable(failure.text));
    QVERIFY(!failure.text.contains(QStringLiteral("Status = -1")));
    QCOMPARE(session.state(), GallerySession::State::NotConnected);
    QCOMPARE(loaded.size(), 1);
    QVERIFY(!session.isBusy());
}

void tst_GallerySession::emptyAlbumListIsExplained()
{
    TestGalleryServer empty;
    QVERIFY(empty.start());
    empty.addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    ConnectionSettings target = settings();
    target.url = empty.url();
    GallerySession session;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy failed(&session, &GallerySession::failed);
    QVERIFY(session.connectTo(target));
    QVERIFY(failed.wait(10000));
    QCOMPARE(loaded.size(), 1);
    const auto failure = failed.at(0).at(0).value<GalleryFailure>();
    QCOMPARE(failure.kind, GalleryFailure::Kind::NoAlbums);
    QVERIFY2(failure.text.startsWith(
                 QStringLiteral("The server lists no album that anna may add photos to.")),
             qPrintable(failure.text));
    // Logged in, and nothing suggests otherwise: no second login for an honest empty list.
    QCOMPARE(session.state(), GallerySession::State::Connected);
    QCOMPARE(empty.requestCount(QStringLiteral("login")), 1);
}

void tst_GallerySession::connectWhileConnectedStartsAnew()
{
    GallerySession session;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy states(&session, &GallerySession::stateChanged);
    QVERIFY(session.connectTo(settings()));
    QVERIFY(loaded.wait(10000));
    m_server->addAlbum(QStringLiteral("30"), QStringLiteral("New"), QStringLiteral("7"));
    QVERIFY(session.connectTo(settings()));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(session.albumModel()->rowCount(), 3);
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 2);
    QCOMPARE(states.size(), 1);
}

void tst_GallerySession::addressForms_data()
{
    // %1 is the test server's port; it serves /gallery2/main.php.
    QTest::addColumn<QString>("address");
    QTest::addRow("host:port/path without scheme") << "127.0.0.1:%1/gallery2";
    QTest::addRow("full address with main.php") << "http://127.0.0.1:%1/gallery2/main.php";
    QTest::addRow("copied from the browser") << "http://127.0.0.1:%1/gallery2/main.php?g2_itemId=7";
    QTest::addRow("index.php") << "http://127.0.0.1:%1/gallery2/index.php";
    QTest::addRow("spaces and a trailing slash") << "  http://127.0.0.1:%1/gallery2/  ";
}

void tst_GallerySession::addressForms()
{
    QFETCH(QString, address);
    ConnectionSettings target = settings();
    target.url = address.arg(m_server->port());
    GallerySession session;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QVERIFY(session.connectTo(target));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(session.albumModel()->rowCount(), 2);
    for (const auto &request : m_server->requests())
        QCOMPARE(request.path, QByteArray("/gallery2/main.php"));
}

QTEST_MAIN(tst_GallerySession)
#include "tst_gallerysession.moc"
