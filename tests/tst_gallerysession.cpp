/*
 * Exercises GallerySession against a TestGalleryServer on loopback. connectTo sends a login and
 * then a fetch-albums-prune request, and fills the session's AlbumTreeModel. Each command ends in
 * albumsLoaded, albumCreated or failed, which carries a GalleryFailure with its command, kind,
 * title and text. init gives each test a fresh server holding one user and four albums, so request
 * counts, faults and expired sessions never carry over between tests. The certificates for the
 * HTTPS tests are made once in initTestCase and served by tlsServer, with a MemoryTrust standing
 * in for the user's stored decisions. A session runs one command at a time and refuses any other
 * while it is busy.
 */
#include <QHash>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QSslError>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "gallery/albumroles.h"
#include "gallery/albumtreemodel.h"
#include "gallery/certificatetrust.h"
#include "gallery/connectionsettings.h"
#include "gallery/gallerysession.h"
#include "testcertificate.h"
#include "testgalleryserver.h"

// Registering these types lets them be QTest data columns and lets failure signals be read back
// from QSignalSpy with value<GalleryFailure>().
Q_DECLARE_METATYPE(GalleryFailure)
Q_DECLARE_METATYPE(TestCertificate::Kind)
Q_DECLARE_METATYPE(QSslError::SslError)

namespace {
// The user's certificate decisions, kept in memory.
class MemoryTrust : public CertificateTrust
{
public:
    // Keys are "host:port" as the tests insert them; QHash::value gives an empty fingerprint for a
    // server with no stored decision.
    QHash<QString, QString> fingerprints;

    QString trustedFingerprint(const QString &server) const override
    {
        return fingerprints.value(server);
    }
    void setTrustedFingerprint(const QString &server, const QString &fingerprint) override
    {
        fingerprints.insert(server, fingerprint);
    }
};
} // namespace

// The connection workflow without a window: login, album load, state and failures, over
// loopback to the test gallery. Links the gallery library alone, which keeps it widget-free.
class tst_GallerySession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void connectLoadsAlbumsAndChangesState();
    void albumsClosedToTheUserAreReadOnly();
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
    void newAlbum_data();
    void newAlbum();
    void newAlbumFailures_data();
    void newAlbumFailures();
    void newAlbumAfterEndedSessionLogsInAgain();
    void newAlbumFailedReloginLeavesNotConnected();
    void untrustedCertificateEndsTheLogin_data();
    void untrustedCertificateEndsTheLogin();
    void trustedCertificateConnects();
    void changedCertificateAsksAgain();
    void httpsToAnHttpPortFailsSoon();
    void abortEndsTheCommandAsCancelled_data();
    void abortEndsTheCommandAsCancelled();
    void deepChainLoadsReloadsAndGoes();
    void largeListLeavesTheEventLoopTurning();
    void abortWhileTheListIsBuiltDropsIt();

private:
    // The default password is the one fill gives the test user, so settings() alone logs in and a
    // different argument makes the login fail.
    ConnectionSettings settings(const QString &password = QStringLiteral("s3cret")) const;
    // Static so that tlsServer can fill servers other than m_server with the same tree.
    static void fill(TestGalleryServer *server);
    /// The test gallery over HTTPS with certificate; null when it cannot start.
    std::unique_ptr<TestGalleryServer> tlsServer(const TestCertificate &certificate) const;
    TestCertificate certificate(TestCertificate::Kind kind) const;

    // Replaced in each init, which also stops the previous test's server when the old pointer is
    // destroyed.
    std::unique_ptr<TestGalleryServer> m_server;
    // Holds the certificate and key files for the whole run; it must outlive every TestCertificate
    // that points into it.
    QTemporaryDir m_certificateDir;
    TestCertificate m_valid;
    TestCertificate m_otherValid;
    TestCertificate m_wrongHost;
    TestCertificate m_expired;
};

// Runs once before any test. Two Valid certificates under different names give two fingerprints,
// which changedCertificateAsksAgain needs to swap one for the other.
void tst_GallerySession::initTestCase()
{
    QVERIFY(m_certificateDir.isValid());
    QString error;
    using Kind = TestCertificate::Kind;
    const QString dir = m_certificateDir.path();
    m_valid = TestCertificate::create(dir, QStringLiteral("valid"), Kind::Valid, &error);
    QVERIFY2(!m_valid.isNull(), qPrintable(error));
    m_otherValid = TestCertificate::create(dir, QStringLiteral("other"), Kind::Valid, &error);
    QVERIFY2(!m_otherValid.isNull(), qPrintable(error));
    m_wrongHost =
        TestCertificate::create(dir, QStringLiteral("wronghost"), Kind::WrongHost, &error);
    QVERIFY2(!m_wrongHost.isNull(), qPrintable(error));
    m_expired = TestCertificate::create(dir, QStringLiteral("expired"), Kind::Expired, &error);
    QVERIFY2(!m_expired.isNull(), qPrintable(error));
}

void tst_GallerySession::init()
{
    // Runs before each test function and each data row, so every test starts with zero requests,
    // no faults and live sessions.
    m_server = std::make_unique<TestGalleryServer>();
    QVERIFY(m_server->start());
    fill(m_server.get());
}

void tst_GallerySession::fill(TestGalleryServer *server)
{
    // The tree is root 7 "Gallery", with Trips (12) and Family (20) beneath it and Alps (15)
    // inside Trips. The root is hidden, so the model's top level holds two rows.
    server->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    server->addAlbum(QStringLiteral("15"), QStringLiteral("Alps"), QStringLiteral("12"));
    // Trips is the only album added with the extra flag and tag text, which
    // connectLoadsAlbumsAndChangesState reads back as tags supported, with those tags.
    server->addAlbum(QStringLiteral("12"), QStringLiteral("Trips"), QStringLiteral("7"), true,
                     QStringLiteral("travel, summer"));
    server->addAlbum(QStringLiteral("20"), QStringLiteral("Family"), QStringLiteral("7"));
    server->addAlbum(QStringLiteral("7"), QStringLiteral("Gallery"), QStringLiteral("0"));
}

std::unique_ptr<TestGalleryServer>
tst_GallerySession::tlsServer(const TestCertificate &certificate) const
{
    auto server = std::make_unique<TestGalleryServer>();
    // Returns null if the certificate cannot be loaded or the server cannot listen; every caller
    // checks the pointer with QVERIFY before use.
    if (!server->setTlsCertificate(certificate.certFile, certificate.keyFile) || !server->start())
        return nullptr;
    fill(server.get());
    return server;
}

TestCertificate tst_GallerySession::certificate(TestCertificate::Kind kind) const
{
    // Valid and any kind not named here fall through to m_valid.
    switch (kind) {
    case TestCertificate::Kind::WrongHost:
        return m_wrongHost;
    case TestCertificate::Kind::Expired:
        return m_expired;
    default:
        return m_valid;
    }
}

ConnectionSettings tst_GallerySession::settings(const QString &password) const
{
    ConnectionSettings settings;
    // Reads m_server, so this is only usable after init has started it.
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
    // Waiting on albumsLoaded covers both steps, since a login alone emits nothing the spy sees.
    QVERIFY(loaded.wait(10000));
    QVERIFY(!session.isBusy());
    QCOMPARE(session.state(), GallerySession::State::Connected);
    // Only the one change to Connected is signalled; NotConnected is the starting state and is
    // never emitted.
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.at(0).at(0).value<GallerySession::State>(), GallerySession::State::Connected);
    QCOMPARE(loading.size(), 1);
    QCOMPARE(failed.size(), 0);

    // The root album is not shown; its children form the top level.
    AlbumTreeModel *model = session.albumModel();
    QCOMPARE(model->rowCount(), 2);
    const QModelIndex trips = model->index(0, 0);
    QCOMPARE(trips.data().toString(), QStringLiteral("Trips"));
    QCOMPARE(trips.data(AlbumNameRole).toString(), QStringLiteral("12"));
    QVERIFY(trips.data(TagsSupportedRole).toBool());
    QCOMPARE(trips.data(AlbumTagsRole).toString(), QStringLiteral("travel, summer"));
    QCOMPARE(model->index(0, 0, trips).data().toString(), QStringLiteral("Alps"));
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Family"));
    // One login and one album fetch per connect; later tests count on this baseline.
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("fetch-albums-prune")), 1);
}

void tst_GallerySession::albumsClosedToTheUserAreReadOnly()
{
    m_server->addUser(QStringLiteral("bert"), QStringLiteral("pw"));
    // The third argument limits the refusal to that user on Trips, while Family is closed to
    // everyone.
    m_server->setMayAddItems(QStringLiteral("12"), false, QStringLiteral("anna"));
    m_server->setMayAddItems(QStringLiteral("20"), false);
    GallerySession session;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QVERIFY(session.connectTo(settings()));
    QVERIFY(loaded.wait(10000));
    AlbumTreeModel *model = session.albumModel();
    const QModelIndex trips = model->index(0, 0);
    QCOMPARE(trips.data().toString(), QStringLiteral("Trips"));
    QVERIFY(!trips.data(AlbumWritableRole).toBool());
    QVERIFY(model->index(0, 0, trips).data(AlbumWritableRole).toBool()); // Alps
    QVERIFY(!model->index(1, 0).data(AlbumWritableRole).toBool());       // Family, for all
    // Gallery2 has no account-wide refusal: each album says for itself.
    QVERIFY(session.readOnlyReason().isEmpty());

    // Another user's rights are his own.
    ConnectionSettings bert = settings();
    bert.login = QStringLiteral("bert");
    bert.password = QStringLiteral("pw");
    // Clearing the spy lets the next wait see the second load and not the first.
    loaded.clear();
    // A connectTo while connected starts anew with the new account, and the same model object is
    // refilled.
    QVERIFY(session.connectTo(bert));
    QVERIFY(loaded.wait(10000));
    QVERIFY(model->index(0, 0).data(AlbumWritableRole).toBool());
    QVERIFY(!model->index(1, 0).data(AlbumWritableRole).toBool());
}

void tst_GallerySession::failures_data()
{
    // A QString() fault command means no fault is installed, and the default-constructed Fault
    // beside it is unused.
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("faultCommand");
    QTest::addColumn<TestGalleryServer::Fault>("fault");
    // Unreachable stops the server and reuses its port, so the connection is refused at once
    // instead of timing out.
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<GalleryFailure::Command>("command");
    QTest::addColumn<GalleryFailure::Kind>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("textPattern");
    QTest::addColumn<GallerySession::State>("state");

    using C = GalleryFailure::Command;
    using K = GalleryFailure::Kind;
    using S = GallerySession::State;
    // Rows expect Login failures to leave the session NotConnected, while a refused album list
    // keeps it Connected, because the login succeeded.
    const TestGalleryServer::Fault none;
    QTest::addRow("wrong password")
        << "wrong" << QString() << none << false << C::Login << K::Refused << "Error"
        << "^Password incorrect\\.$" << S::NotConnected;
    QTest::addRow("unreachable") << "s3cret" << QString() << none << true << C::Login
                                 << K::Transport << "Connection Error"
                                 << "127\\.0\\.0\\.1:[0-9]+.*refused" << S::NotConnected;
    QTest::addRow("login answer not understood")
        << "s3cret"
        << "login" << TestGalleryServer::Fault::htmlPage(500, "Database Error") << false << C::Login
        << K::Refused << "Error"
        << "500.*Database Error|Database Error.*500" << S::NotConnected;
    // A status error on the album fetch puts the server's own message into the text, which the
    // anchored pattern expects as the whole text.
    QTest::addRow("albums refused")
        << "s3cret"
        << "fetch-albums-prune" << TestGalleryServer::Fault::statusError(403, "No access") << false
        << C::Albums << K::Refused << "Error"
        << "^No access$" << S::Connected;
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

    // The count of 1 applies the fault once, and only to the named command.
    if (!faultCommand.isEmpty())
        m_server->setFault(fault, 1, faultCommand);
    ConnectionSettings target = settings(password);
    if (unreachable) {
        const quint16 port = m_server->port();
        m_server->stop();
        // The address has no scheme, which the session accepts, as addressForms also shows.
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
    // DotMatchesEverything lets ".*" cross line breaks in a failure text that spans lines.
    QVERIFY2(QRegularExpression(textPattern, QRegularExpression::DotMatchesEverythingOption)
                 .match(failure.text)
                 .hasMatch(),
             qPrintable(failure.text));
    QCOMPARE(session.state(), state);
    QVERIFY(!session.isBusy());
    QCOMPARE(loaded.size(), 0);
    // No row is added on any failure, including the Connected case where only the list failed.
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

    // With no command named, the delay hits the next request, which is the reload's fetch. That
    // keeps the answer away long enough to observe the emptied model.
    m_server->setFault(TestGalleryServer::Fault::delay(300), 1);
    QSignalSpy loading(&session, &GallerySession::albumsLoading);
    QVERIFY(session.reloadAlbums());
    // albumsLoading and the emptying of the model both happen inside reloadAlbums, before it
    // returns.
    QCOMPARE(loading.size(), 1);
    QCOMPARE(session.albumModel()->rowCount(), 0);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(session.albumModel()->rowCount(), 2);
    QCOMPARE(m_server->requestCount(QStringLiteral("fetch-albums-prune")), 2);
}

void tst_GallerySession::secondCommandWhileOneRunsIsRefused()
{
    // The 300 ms login delay keeps the first command running while the next three calls are made.
    m_server->setFault(TestGalleryServer::Fault::delay(300), 1, QStringLiteral("login"));
    GallerySession session;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy loading(&session, &GallerySession::albumsLoading);
    QVERIFY(session.connectTo(settings()));
    // Each refusal is synchronous: the call returns false, sets errorString and sends nothing to
    // the server.
    QVERIFY(!session.connectTo(settings()));
    QVERIFY(!session.reloadAlbums());
    QVERIFY(!session.createAlbum(QStringLiteral("7"), {QStringLiteral("Too early"), {}, {}}));
    QCOMPARE(session.errorString(), QStringLiteral("Another gallery command is still running."));
    QCOMPARE(loading.size(), 0);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("fetch-albums-prune")), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("new-album")), 0);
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
    // A transport failure on the album fetch drops the login as well, unlike a refused album list.
    QCOMPARE(session.state(), GallerySession::State::NotConnected);

    // With faults cleared, the same session object logs in again from scratch.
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

    // Every session ends on the server side; the client learns this only from its next request.
    m_server->expireSessions();
    QVERIFY(session.reloadAlbums());
    QVERIFY(loaded.wait(10000));
    QCOMPARE(failed.size(), 0);
    // sessionRenewed fires once, and no failed signal is emitted, because the session logs in
    // again and repeats the fetch on its own.
    QCOMPARE(renewed.size(), 1);
    QCOMPARE(session.state(), GallerySession::State::Connected);
    QCOMPARE(session.albumModel()->rowCount(), 2);
    // Worked count: fetches are 3, one for the first load, one answered as an ended session, and
    // one repeated after the second login.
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
    // Adding the same user again changes the password, so the silent second login is refused.
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("changed on the server"));
    QVERIFY(session.reloadAlbums());
    QVERIFY(failed.wait(10000));
    const auto failure = failed.at(0).at(0).value<GalleryFailure>();
    // The album command fails as a transport failure whose text carries the refused login's
    // reason.
    QCOMPARE(failure.command, GalleryFailure::Command::Albums);
    QCOMPARE(failure.kind, GalleryFailure::Kind::Transport);
    QCOMPARE(failure.title, QStringLiteral("Connection Error"));
    QVERIFY2(failure.text.contains(QStringLiteral("logging in again failed")) &&
                 failure.text.contains(QStringLiteral("Password incorrect.")),
             qPrintable(failure.text));
    // No raw status placeholder leaks into the text shown to the user.
    QVERIFY(!failure.text.contains(QStringLiteral("Status = -1")));
    QCOMPARE(session.state(), GallerySession::State::NotConnected);
    // The only load is the one from the first connect; the failed reload adds none.
    QCOMPARE(loaded.size(), 1);
    QVERIFY(!session.isBusy());
}

void tst_GallerySession::emptyAlbumListIsExplained()
{
    // A server with the user but no albums at all.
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
    // albumsLoaded still arrives once for the empty list, and failed follows with NoAlbums.
    QCOMPARE(loaded.size(), 1);
    const auto failure = failed.at(0).at(0).value<GalleryFailure>();
    QCOMPARE(failure.kind, GalleryFailure::Kind::NoAlbums);
    QVERIFY2(failure.text.startsWith(
                 QStringLiteral("The server lists no album that anna may add photos to.")),
             qPrintable(failure.text));
    // Logged in, and nothing suggests otherwise: no second login for an honest empty list.
    QCOMPARE(session.state(), GallerySession::State::Connected);
    // An empty list is not taken as an ended session, so no second login is tried.
    QCOMPARE(empty.requestCount(QStringLiteral("login")), 1);
}

void tst_GallerySession::connectWhileConnectedStartsAnew()
{
    GallerySession session;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy states(&session, &GallerySession::stateChanged);
    QVERIFY(session.connectTo(settings()));
    QVERIFY(loaded.wait(10000));
    // Added while connected, it proves the second connect fetched the tree again: 3 top-level rows
    // instead of 2.
    m_server->addAlbum(QStringLiteral("30"), QStringLiteral("New"), QStringLiteral("7"));
    QVERIFY(session.connectTo(settings()));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(session.albumModel()->rowCount(), 3);
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 2);
    // Still one state change, because the reconnect does not pass through NotConnected on the
    // signal.
    QCOMPARE(states.size(), 1);
}

void tst_GallerySession::addressForms_data()
{
    // %1 is the test server's port; it serves /gallery2/main.php.
    QTest::addColumn<QString>("address");
    // Every form below must reach the same script: a missing scheme, a query, index.php,
    // whitespace and a trailing slash are all normalised to /gallery2/main.php.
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
    // The %1 in the row is filled with the live server's port.
    target.url = address.arg(m_server->port());
    GallerySession session;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QVERIFY(session.connectTo(target));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(session.albumModel()->rowCount(), 2);
    // Checks every request, login and fetch alike, not just the first.
    for (const auto &request : m_server->requests())
        QCOMPARE(request.path, QByteArray("/gallery2/main.php"));
}

void tst_GallerySession::newAlbum_data()
{
    QTest::addColumn<QString>("parent");         // empty: the root album the tree leaves out
    QTest::addColumn<QStringList>("shownUnder"); // titles from the top level down
    QTest::addColumn<QString>("title");

    QTest::addRow("in an album") << "20" << QStringList{"Family"} << "Ski days";
    QTest::addRow("in a sub-album") << "15" << QStringList{"Trips", "Alps"} << "Summit";
    // A title with characters that are special in HTML and URLs, which must come back exactly as
    // typed.
    QTest::addRow("at the top level") << "" << QStringList{} << "Sea & Sun <2025>";
}

void tst_GallerySession::newAlbum()
{
    QFETCH(QString, parent);
    QFETCH(QStringList, shownUnder);
    QFETCH(QString, title);

    GallerySession session;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy loading(&session, &GallerySession::albumsLoading);
    QSignalSpy created(&session, &GallerySession::albumCreated);
    QSignalSpy failed(&session, &GallerySession::failed);
    QVERIFY(session.connectTo(settings()));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(session.rootAlbumName(), QStringLiteral("7"));
    QCOMPARE(session.rootAlbumTitle(), QStringLiteral("Gallery"));

    // An empty row parent means the root album, whose name only the session knows after loading.
    const QString parentName = parent.isEmpty() ? session.rootAlbumName() : parent;
    const NewAlbumInfo info{title, QStringLiteral("Short"), QStringLiteral("Line one\nLine two")};
    // The three fields are title, summary and description, as the checks below read them back.
    QVERIFY(session.createAlbum(parentName, info));
    QVERIFY(created.wait(10000));
    QCOMPARE(failed.size(), 0);
    // Two loads: the connect's and the reload that follows a successful creation.
    QCOMPARE(loading.size(), 2);
    QCOMPARE(loaded.size(), 2);

    // The server chose the name; it holds the album under the parent with the texts sent.
    const QString name = created.at(0).at(0).toString();
    const std::optional<TestGalleryServer::Album> album = m_server->album(name);
    QVERIFY2(album.has_value(), qPrintable(name));
    QCOMPARE(album->parent, parentName);
    QCOMPARE(album->title, title);
    QCOMPARE(album->description, info.description);
    // The third request, after the login and the first fetch, is the creation itself.
    const TestGalleryServer::ReceivedRequest request = m_server->requests().at(2);
    QCOMPARE(request.command(), QStringLiteral("new-album"));
    QCOMPARE(request.field(QStringLiteral("g2_form[extrafield.Summary]")), info.summary);

    // The reloaded tree holds it, with its title as typed, under the parent's item.
    AlbumTreeModel *model = session.albumModel();
    QModelIndex under;
    // Walks down by exact titles, each searched among the children of the previous step, starting
    // at row 0.
    for (const QString &step : shownUnder) {
        const QModelIndexList found =
            model->match(model->index(0, 0, under), Qt::DisplayRole, step, 1, Qt::MatchExactly);
        QVERIFY2(!found.isEmpty(), qPrintable(step));
        under = found.first();
    }
    // Without MatchRecursive this searches only the parent's direct children, so a hit proves the
    // album sits right under it.
    const QModelIndexList mine =
        model->match(model->index(0, 0, under), AlbumNameRole, name, 1, Qt::MatchExactly);
    QCOMPARE(mine.size(), 1);
    QCOMPARE(mine.first().data().toString(), title);
    QCOMPARE(m_server->requestCount(QStringLiteral("fetch-albums-prune")), 2);
}

void tst_GallerySession::newAlbumFailures_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("denied"); // an album nobody may make albums in
    QTest::addColumn<TestGalleryServer::Fault>("fault");
    QTest::addColumn<GalleryFailure::Kind>("kind");
    QTest::addColumn<QString>("textPattern");
    QTest::addColumn<GallerySession::State>("state");

    using K = GalleryFailure::Kind;
    using S = GallerySession::State;
    const TestGalleryServer::Fault none;
    // The denied column is given to setCanCreateSubalbum; rows with an empty column leave every
    // album open.
    QTest::addRow("no permission on the parent")
        << "20"
        << "20" << none << K::Refused
        << "^The gallery refused to create the album: Error \\(ERROR_PERMISSION_DENIED\\) : "
           "user id: 6 doesn't have permission: core.addAlbumItem for item id: 20\n"
           "anna may not create albums in that album\\.$"
        << S::Connected;
    QTest::addRow("no permission on the root")
        << "7"
        << "7" << none << K::Refused << "for item id: 7\nanna may not" << S::Connected;
    // 99 names no album on the server, which answers with a missing-object error.
    QTest::addRow("unknown parent")
        << "99"
        << "" << none << K::Refused
        << "^The gallery refused to create the album: Error \\(ERROR_MISSING_OBJECT\\)\n"
           "That album is gone from the server, or anna may not see it\\."
        << S::Connected;
    QTest::addRow("refused with a status")
        << "20"
        << "" << TestGalleryServer::Fault::statusError(502, "Create album failed") << K::Refused
        << "^The gallery refused to create the album: Create album failed$" << S::Connected;
    QTest::addRow("answer not understood")
        << "20"
        << "" << TestGalleryServer::Fault::htmlPage(500, "Database Error") << K::Refused
        << "^The album was not created\\.\n.*500.*Database Error" << S::Connected;
    // A dropped connection is a transport failure and ends the login too, so the state goes to
    // NotConnected.
    QTest::addRow("connection dropped") << "20"
                                        << "" << TestGalleryServer::Fault::dropBeforeBody()
                                        << K::Transport << ".+" << S::NotConnected;
}

void tst_GallerySession::newAlbumFailures()
{
    QFETCH(QString, parent);
    QFETCH(QString, denied);
    QFETCH(TestGalleryServer::Fault, fault);
    QFETCH(GalleryFailure::Kind, kind);
    QFETCH(QString, textPattern);
    QFETCH(GallerySession::State, state);

    GallerySession session;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy created(&session, &GallerySession::albumCreated);
    QSignalSpy failed(&session, &GallerySession::failed);
    QVERIFY(session.connectTo(settings()));
    QVERIFY(loaded.wait(10000));
    m_server->setCanCreateSubalbum(denied, false);
    // Qt Network repeats a request whose connection dropped: keep dropping.
    const bool drop = fault.kind == TestGalleryServer::FaultKind::DropBeforeBody;
    // A drop applies to every request (-1, no command), since Qt Network would otherwise repeat
    // the request and succeed. Other faults hit the new-album request once.
    m_server->setFault(fault, drop ? -1 : 1, drop ? QString() : QStringLiteral("new-album"));
    // Taken after the server is set up, so that the later check shows no album was added.
    const int albumCount = int(m_server->albums().size());

    QVERIFY(session.createAlbum(parent, {QStringLiteral("Ski days"), {}, {}}));
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.size(), 1);
    const auto failure = failed.at(0).at(0).value<GalleryFailure>();
    QCOMPARE(failure.command, GalleryFailure::Command::NewAlbum);
    QCOMPARE(failure.kind, kind);
    QVERIFY2(QRegularExpression(textPattern).match(failure.text).hasMatch(),
             qPrintable(failure.text));
    QVERIFY(!failure.text.contains(QStringLiteral("Status = -1")));
    QCOMPARE(session.state(), state);
    QVERIFY(!session.isBusy());
    QCOMPARE(created.size(), 0);
    // The server's album count is unchanged, so no partial creation took place.
    QCOMPARE(int(m_server->albums().size()), albumCount);
    // Nothing was made, so the tree is not loaded again and stays as it was.
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(session.albumModel()->rowCount(), 2);
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 1);
}

void tst_GallerySession::newAlbumAfterEndedSessionLogsInAgain()
{
    GallerySession session;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy created(&session, &GallerySession::albumCreated);
    QSignalSpy renewed(&session, &GallerySession::sessionRenewed);
    QSignalSpy failed(&session, &GallerySession::failed);
    QVERIFY(session.connectTo(settings()));
    QVERIFY(loaded.wait(10000));

    // The creation is the first request after the sessions end, so it meets an ended session.
    m_server->expireSessions();
    QVERIFY(session.createAlbum(QStringLiteral("20"), {QStringLiteral("Ski days"), {}, {}}));
    QVERIFY(created.wait(10000));
    QCOMPARE(failed.size(), 0);
    QCOMPARE(renewed.size(), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 2);
    // The guest was refused and nothing made: the album is made once, by the second request.
    QCOMPARE(m_server->requestCount(QStringLiteral("new-album")), 2);
    const QList<TestGalleryServer::Album> albums = m_server->albums();
    // Worked count: the 4 albums from fill plus exactly one new one, so the refused first attempt
    // made nothing.
    QCOMPARE(albums.size(), 5);
    QCOMPARE(albums.last().name, created.at(0).at(0).toString());
    QCOMPARE(albums.last().parent, QStringLiteral("20"));
    QCOMPARE(session.state(), GallerySession::State::Connected);
}

void tst_GallerySession::newAlbumFailedReloginLeavesNotConnected()
{
    GallerySession session;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy failed(&session, &GallerySession::failed);
    QVERIFY(session.connectTo(settings()));
    QVERIFY(loaded.wait(10000));

    m_server->expireSessions();
    // Changing the password makes the second login fail after the creation meets the ended
    // session.
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("changed on the server"));
    QVERIFY(session.createAlbum(QStringLiteral("20"), {QStringLiteral("Ski days"), {}, {}}));
    QVERIFY(failed.wait(10000));
    const auto failure = failed.at(0).at(0).value<GalleryFailure>();
    QCOMPARE(failure.command, GalleryFailure::Command::NewAlbum);
    QCOMPARE(failure.kind, GalleryFailure::Kind::Transport);
    QVERIFY2(failure.text.contains(QStringLiteral("logging in again failed")) &&
                 failure.text.contains(QStringLiteral("Password incorrect.")),
             qPrintable(failure.text));
    QCOMPARE(session.state(), GallerySession::State::NotConnected);
    // The creation is sent once and never repeated, because the login before the repeat failed.
    QCOMPARE(m_server->requestCount(QStringLiteral("new-album")), 1);
    QCOMPARE(m_server->albums().size(), 4);
}

void tst_GallerySession::untrustedCertificateEndsTheLogin_data()
{
    QTest::addColumn<TestCertificate::Kind>("kind");
    QTest::addColumn<QSslError::SslError>("error");
    QTest::addColumn<QString>("subject");
    // Each kind pairs with the QSslError it must produce. The subject also serves as the expected
    // issuer, because these certificates sign themselves.
    QTest::addRow("self-signed") << TestCertificate::Kind::Valid << QSslError::SelfSignedCertificate
                                 << "CN=127.0.0.1, O=Velbrin test";
    QTest::addRow("wrong host name")
        << TestCertificate::Kind::WrongHost << QSslError::HostNameMismatch
        << "CN=wrong.example, O=Velbrin test";
    QTest::addRow("expired") << TestCertificate::Kind::Expired << QSslError::CertificateExpired
                             << "CN=127.0.0.1, O=Velbrin test";
}

void tst_GallerySession::untrustedCertificateEndsTheLogin()
{
    QFETCH(TestCertificate::Kind, kind);
    QFETCH(QSslError::SslError, error);
    QFETCH(QString, subject);

    const TestCertificate used = certificate(kind);
    const std::unique_ptr<TestGalleryServer> server = tlsServer(used);
    QVERIFY(server);
    ConnectionSettings target = settings();
    target.url = server->url();
    MemoryTrust trust;
    GallerySession session;
    session.setCertificateTrust(&trust);
    QSignalSpy failed(&session, &GallerySession::failed);
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QVERIFY(session.connectTo(target));
    QVERIFY(failed.wait(10000));

    QCOMPARE(failed.size(), 1);
    const auto failure = failed.at(0).at(0).value<GalleryFailure>();
    QCOMPARE(failure.command, GalleryFailure::Command::Login);
    QCOMPARE(failure.kind, GalleryFailure::Kind::Untrusted);
    const CertificateInfo &shown = failure.certificate;
    // Trust is keyed and shown as "host:port", with the port of this run's server.
    const QString server127 = QStringLiteral("127.0.0.1:%1").arg(server->port());
    QCOMPARE(shown.server, server127);
    // The fingerprint is shown in openssl's spelling, so it can be compared with what the user
    // stored.
    QCOMPARE(shown.fingerprint, used.opensslFingerprint());
    QVERIFY2(shown.errors.contains(QSslError(error).errorString()),
             qPrintable(shown.errors.join(QLatin1Char('\n'))));
    QCOMPARE(shown.subject, subject);
    QCOMPARE(shown.issuer, subject);
    // Nothing was stored for this server before, so the certificate counts as new rather than
    // changed.
    QVERIFY(!shown.changed());
    // An expired certificate is checked by its fixed end date; the others by lying within their
    // validity period now.
    if (kind == TestCertificate::Kind::Expired)
        QCOMPARE(shown.validUntil, QDateTime(QDate(2020, 1, 31), QTime(0, 0), Qt::UTC));
    else
        QVERIFY(shown.validFrom <= QDateTime::currentDateTimeUtc() &&
                shown.validUntil > QDateTime::currentDateTimeUtc());
    QVERIFY2(failure.text.contains(server127) &&
                 failure.text.contains(QSslError(error).errorString()),
             qPrintable(failure.text));
    // Nothing beyond the handshake: no request, so no password, reached the server.
    QVERIFY(server->requests().isEmpty());
    QCOMPARE(loaded.size(), 0);
    QCOMPARE(session.state(), GallerySession::State::NotConnected);
    QVERIFY(!session.isBusy());
    // The session only reports the certificate; storing a decision is left to whoever owns the
    // trust object.
    QVERIFY(trust.fingerprints.isEmpty());
}

void tst_GallerySession::trustedCertificateConnects()
{
    const std::unique_ptr<TestGalleryServer> server = tlsServer(m_valid);
    QVERIFY(server);
    ConnectionSettings target = settings();
    target.url = server->url();
    MemoryTrust trust;
    // As the user stored it, in openssl's spelling.
    trust.fingerprints.insert(QStringLiteral("127.0.0.1:%1").arg(server->port()),
                              m_valid.opensslFingerprint());
    GallerySession session;
    session.setCertificateTrust(&trust);
    QSignalSpy failed(&session, &GallerySession::failed);
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QVERIFY(session.connectTo(target));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(failed.size(), 0);
    QCOMPARE(session.state(), GallerySession::State::Connected);
    QCOMPARE(session.albumModel()->rowCount(), 2);
    QCOMPARE(server->requestCount(QStringLiteral("login")), 1);
    QCOMPARE(server->requestCount(QStringLiteral("fetch-albums-prune")), 1);

    // Trust is for that server only: the same certificate under another name is asked about.
    MemoryTrust otherName;
    otherName.fingerprints.insert(QStringLiteral("localhost:%1").arg(server->port()),
                                  m_valid.opensslFingerprint());
    GallerySession second;
    second.setCertificateTrust(&otherName);
    QSignalSpy secondFailed(&second, &GallerySession::failed);
    QVERIFY(second.connectTo(target));
    QVERIFY(secondFailed.wait(10000));
    QCOMPARE(secondFailed.at(0).at(0).value<GalleryFailure>().kind,
             GalleryFailure::Kind::Untrusted);
    // The refused second session never logged in, so the count stays at the first session's single
    // login.
    QCOMPARE(server->requestCount(QStringLiteral("login")), 1);
}

void tst_GallerySession::changedCertificateAsksAgain()
{
    const std::unique_ptr<TestGalleryServer> server = tlsServer(m_valid);
    QVERIFY(server);
    ConnectionSettings target = settings();
    target.url = server->url();
    const QString name = QStringLiteral("127.0.0.1:%1").arg(server->port());
    MemoryTrust trust;
    trust.fingerprints.insert(name, m_valid.opensslFingerprint());
    GallerySession session;
    session.setCertificateTrust(&trust);
    QSignalSpy failed(&session, &GallerySession::failed);
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QVERIFY(session.connectTo(target));
    QVERIFY(loaded.wait(10000));

    // The running server switches certificates, so the already-connected session meets the new one
    // on its next request.
    QVERIFY(server->setTlsCertificate(m_otherValid.certFile, m_otherValid.keyFile));
    QVERIFY(session.reloadAlbums());
    QVERIFY(failed.wait(10000));
    const auto failure = failed.at(0).at(0).value<GalleryFailure>();
    QCOMPARE(failure.command, GalleryFailure::Command::Albums);
    QCOMPARE(failure.kind, GalleryFailure::Kind::Untrusted);
    // changed() holds because a different fingerprint was stored for this server, and the failure
    // carries both fingerprints.
    QVERIFY(failure.certificate.changed());
    QCOMPARE(failure.certificate.fingerprint, m_otherValid.opensslFingerprint());
    QCOMPARE(failure.certificate.previousFingerprint, m_valid.opensslFingerprint());
    QVERIFY2(failure.text.contains(QStringLiteral("changed")), qPrintable(failure.text));
    QCOMPARE(session.state(), GallerySession::State::NotConnected);
    // The reload never reached the script: the fetch count is still the one from the first
    // connect.
    QCOMPARE(server->requestCount(QStringLiteral("fetch-albums-prune")), 1);

    // Trusted now, the same session connects again.
    trust.setTrustedFingerprint(name, failure.certificate.fingerprint);
    // reconnect repeats the last connection settings with a full login, which is why there are two
    // logins in all.
    QVERIFY(session.reconnect());
    QVERIFY(loaded.wait(10000));
    // Still only the one failure from the changed certificate.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(session.state(), GallerySession::State::Connected);
    QCOMPARE(server->requestCount(QStringLiteral("login")), 2);
}

void tst_GallerySession::httpsToAnHttpPortFailsSoon()
{
    ConnectionSettings target = settings();
    target.url = QStringLiteral("https://127.0.0.1:%1/gallery2").arg(m_server->port());
    GallerySession session;
    QSignalSpy failed(&session, &GallerySession::failed);
    QVERIFY(session.connectTo(target));
    // Far below the 60 s transfer time-out, which would also end it.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    const auto failure = failed.at(0).at(0).value<GalleryFailure>();
    QCOMPARE(failure.kind, GalleryFailure::Kind::Transport);
    QVERIFY2(failure.text.startsWith(
                 QStringLiteral("The server at 127.0.0.1:%1 did not answer with HTTPS. Check "
                                "whether the address should start with http://")
                     .arg(m_server->port())),
             qPrintable(failure.text));
    // No handshake completed, so no certificate is attached to the failure.
    QVERIFY(failure.certificate.isNull());
    QCOMPARE(session.state(), GallerySession::State::NotConnected);
    // The plain-HTTP server never saw a request it could understand as a login.
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 0);
}

void tst_GallerySession::abortEndsTheCommandAsCancelled_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<GalleryFailure::Command>("failedCommand");
    QTest::addColumn<GallerySession::State>("state");
    // Aborting a login leaves the session NotConnected.
    QTest::addRow("login") << "login" << GalleryFailure::Command::Login
                           << GallerySession::State::NotConnected;
    // Still logged in: only the list is missing.
    QTest::addRow("album load") << "fetch-albums-prune" << GalleryFailure::Command::Albums
                                << GallerySession::State::Connected;
}

void tst_GallerySession::abortEndsTheCommandAsCancelled()
{
    QFETCH(QString, command);
    QFETCH(GalleryFailure::Command, failedCommand);
    QFETCH(GallerySession::State, state);

    GallerySession session;
    QSignalSpy failed(&session, &GallerySession::failed);
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    // The album-load row first needs a finished connect, so that the aborted command is a reload.
    if (command != QLatin1String("login")) {
        QVERIFY(session.connectTo(settings()));
        QVERIFY(loaded.wait(10000));
    }
    // A 30 s delay on the named command holds its answer far beyond the moment of the abort.
    m_server->setFault(TestGalleryServer::Fault::delay(30000), 1, command);
    // Waiting for the request to arrive makes sure the abort hits a request in flight, not one
    // still being queued.
    QSignalSpy received(m_server.get(), &TestGalleryServer::requestReceived);
    QVERIFY(command == QLatin1String("login") ? session.connectTo(settings())
                                              : session.reloadAlbums());
    QVERIFY(received.wait(10000));
    QCOMPARE(failed.size(), 0);

    // abort emits failed synchronously: the count is already 1 on the next line.
    session.abort();
    QCOMPARE(failed.size(), 1);
    const auto failure = failed.at(0).at(0).value<GalleryFailure>();
    QCOMPARE(failure.command, failedCommand);
    QCOMPARE(failure.kind, GalleryFailure::Kind::Cancelled);
    QCOMPARE(failure.text, QStringLiteral("Cancelled"));
    QVERIFY(!session.isBusy());
    QCOMPARE(session.state(), state);
    // The album-load row keeps its first load, while the login row never loaded.
    QCOMPARE(loaded.size(), command == QLatin1String("login") ? 0 : 1);

    // Nothing is left in flight: the next command starts and ends normally.
    QVERIFY(session.connectTo(settings()));
    QVERIFY(loaded.wait(10000));
    // The aborted reply never produces a second, late failure.
    QCOMPARE(failed.size(), 1);
}

void tst_GallerySession::deepChainLoadsReloadsAndGoes()
{
    // 30 000 albums each inside the one before. Loading, emptying for a reload and the end of
    // the session must not recurse once per level: the run named small_stack gives this test
    // a stack of 1 MB.
    const int depth = 30000;
    // Worked naming: level k of the chain is named 100000 + k - 1 and titled "Level k", so the
    // deepest of 30000 is 129999.
    m_server->addAlbumChain(QStringLiteral("20"), depth, 100000);
    auto session = std::make_unique<GallerySession>();
    QSignalSpy loaded(session.get(), &GallerySession::albumsLoaded);
    QSignalSpy failed(session.get(), &GallerySession::failed);
    QVERIFY(session->connectTo(settings()));
    QVERIFY(loaded.wait(60000));
    const QAbstractItemModel *model = session->albumModel();
    QCOMPARE(model->rowCount(), 2);
    // Family holds the chain, so descending from it reaches the deepest album.
    QModelIndex deepest = model->index(1, 0); // Family holds the chain
    int levels = 0;
    // Descends while there is exactly one child; the count of levels must equal depth.
    while (model->rowCount(deepest) == 1) {
        deepest = model->index(0, 0, deepest);
        ++levels;
    }
    QCOMPARE(levels, depth);
    QCOMPARE(deepest.data().toString(), QStringLiteral("Level 30000"));
    QCOMPARE(deepest.data(AlbumNameRole).toString(), QString::number(100000 + depth - 1));
    // Two steps up from Level 30000 is Level 29998, which checks that parent links hold at the
    // bottom.
    QCOMPARE(deepest.parent().parent().data().toString(), QStringLiteral("Level 29998"));

    QVERIFY(session->reloadAlbums());
    // The reload empties even this deep tree at once, before any answer.
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(loaded.wait(60000));
    QCOMPARE(model->rowCount(), 2);
    // Family holds the chain's first level again after the reload.
    QCOMPARE(model->rowCount(model->index(1, 0)), 1);
    QVERIFY(failed.isEmpty());
    session.reset(); // as when the window closes: the model and its tree go
}

void tst_GallerySession::largeListLeavesTheEventLoopTurning()
{
    // 100 000 albums: the answer is read and the tree built off the window's thread, so
    // between the answer's arrival and albumsLoaded the event loop goes on turning.
    const int count = 100000;
    // 100000 sibling albums are added under Family, named from 100000 up.
    m_server->addAlbumList(QStringLiteral("20"), count, 100000);
    QNetworkAccessManager nam;
    // The session gets a QNetworkAccessManager the test can watch, so the arrival of each answer
    // can be observed.
    GallerySession session(nullptr, &nam);
    int turns = 0;
    // An interval of 0 fires once per turn of the event loop, so turns counts the loop's passes.
    QTimer everyTurn;
    everyTurn.setInterval(0);
    connect(&everyTurn, &QTimer::timeout, this, [&turns] { ++turns; });
    everyTurn.start();
    int answers = 0;
    int turnsAtAnswer = 0;
    // Records the turn count at each arrival; after the last one it marks when the album list came
    // in.
    connect(&nam, &QNetworkAccessManager::finished, this, [&] {
        ++answers;
        turnsAtAnswer = turns;
    });
    int answersAtLoad = -1;
    int turnsWhileBuilt = -1;
    // The difference is the number of turns between the list's arrival and albumsLoaded; it is
    // greater than zero only if the build did not block the loop.
    connect(&session, &GallerySession::albumsLoaded, this, [&] {
        answersAtLoad = answers;
        turnsWhileBuilt = turns - turnsAtAnswer;
    });
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QVERIFY(session.connectTo(settings()));
    QVERIFY(loaded.wait(60000));
    // The login's answer and the list's answer, so the list was the last to arrive before
    // albumsLoaded.
    QCOMPARE(answersAtLoad, 2); // the login's and the album list's
    QVERIFY2(turnsWhileBuilt > 0, qPrintable(QString::number(turnsWhileBuilt)));

    // Every album is there, the last one with its texts and tags.
    const QAbstractItemModel *model = session.albumModel();
    int items = 0;
    // An iterative walk counts every row in the tree without recursion.
    QList<QModelIndex> pending{QModelIndex()};
    while (!pending.isEmpty()) {
        const QModelIndex parent = pending.takeLast();
        for (int row = 0; row < model->rowCount(parent); ++row, ++items)
            pending.append(model->index(row, 0, parent));
    }
    // Worked count: 100000 listed albums plus Trips, Family and Alps, with the hidden root not
    // counted.
    QCOMPARE(items, count + 3);
    // Searches the whole tree from the top row; the last album's name is 100000 + count - 1.
    const QModelIndexList last =
        model->match(model->index(0, 0), AlbumNameRole, QString::number(100000 + count - 1), 1,
                     Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(last.size(), 1);
    // Titles count from 1, so the album named 199999 is titled "Album 100000", and its tooltip
    // repeats the title.
    QCOMPARE(last.first().data().toString(), QStringLiteral("Album 100000"));
    QCOMPARE(last.first().data(Qt::ToolTipRole).toString(), QStringLiteral("Album 100000"));
    QVERIFY(last.first().data(TagsSupportedRole).toBool());
    QCOMPARE(last.first().data(AlbumTagsRole).toString(), QStringLiteral("tag 100000"));
}

void tst_GallerySession::abortWhileTheListIsBuiltDropsIt()
{
    m_server->addAlbumList(QStringLiteral("20"), 100000, 100000);
    QNetworkAccessManager nam;
    GallerySession session(nullptr, &nam);
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy failed(&session, &GallerySession::failed);
    QVERIFY(session.connectTo(settings()));
    QVERIFY(loaded.wait(60000));

    // The list has arrived and is being built when the user cancels.
    const QMetaObject::Connection cancel = connect(
        &nam, &QNetworkAccessManager::finished, &session, [&session] { session.abort(); },
        Qt::QueuedConnection);
    // The queued connection runs abort on the loop turn after the list has arrived, which falls
    // while the tree is being built.
    QVERIFY(session.reloadAlbums());
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 60000);
    // Disconnected so that the next reload is not cancelled as well.
    disconnect(cancel);
    const auto failure = failed.at(0).at(0).value<GalleryFailure>();
    QCOMPARE(failure.kind, GalleryFailure::Kind::Cancelled);
    QCOMPARE(failure.text, QStringLiteral("Cancelled"));
    QCOMPARE(session.state(), GallerySession::State::Connected);
    QVERIFY(!session.isBusy());
    // The state stays Connected and only the first load counts; the cancelled build emits no
    // albumsLoaded.
    QCOMPARE(loaded.size(), 1);
    // The model stays as the reload emptied it.
    QCOMPARE(session.albumModel()->rowCount(), 0);

    // The dropped tree never shows up; the next load fills the model, once.
    QVERIFY(session.reloadAlbums());
    QVERIFY(loaded.wait(60000));
    // Exactly one more load, so the dropped build never delivered a tree of its own.
    QCOMPARE(loaded.size(), 2);
    QCOMPARE(session.albumModel()->rowCount(), 2);
    // The cancellation stays the only failure.
    QCOMPARE(failed.size(), 1);
}

QTEST_MAIN(tst_GallerySession)
#include "tst_gallerysession.moc"
