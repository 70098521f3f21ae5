#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/mainwindow.h"
#include "gallery/gallerysession.h"
#include "settings/memorysecretstore.h"
#include "support/testprompter.h"
#include "support/windowprobe.h"
#include "testgalleryserver.h"
#include "testproxyserver.h"
#include "widgets/waitdialog.h"

namespace {
GallerySession *session(const MainWindow *window)
{
    return window->findChild<GallerySession *>();
}

// Only the proxy knows this name. Qt never sends loopback addresses (127.0.0.1, localhost)
// through a proxy, so the gallery is reached by a name that only the proxy can resolve: a
// request that gets through went through the proxy.
const QString galleryHost = QStringLiteral("gallery.velbrin.test");
const QString proxyUser = QStringLiteral("ola");
const QString proxyPassword = QStringLiteral("pr0xy pass");
} // namespace

// The real window behind a proxy that asks for a login, found the way the desktop sets it: the
// http_proxy environment variable, read through the system's proxy settings.
class tst_WindowProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rightLoginConnectsAndIsAskedOnce();
    void refusedLoginIsAskedAgain();
    void cancelledLoginFailsClearly();

private:
    MainWindow *makeWindow();
    /// Connect, then wait until nothing runs and the window is connected or has spoken.
    bool connectAndSettle(MainWindow *window);

    TestProxyServer m_proxy;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestGalleryServer> m_server;
    MemorySecretStore m_secrets;
    TestPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;
};

void tst_WindowProxy::initTestCase()
{
    QVERIFY(m_proxy.start());
    m_proxy.setLogin(proxyUser, proxyPassword);
    m_proxy.setRealm(QStringLiteral("Velbrin test proxy"));
    m_proxy.setTarget(galleryHost);
    // Before any network object exists: the system settings are read from here.
    qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(m_proxy.port()).toLatin1());
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
}

void tst_WindowProxy::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prompter = TestPrompter();
    m_server = std::make_unique<TestGalleryServer>();
    QVERIFY(m_server->start());
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    m_server->addAlbum(QStringLiteral("12"), QStringLiteral("Trips"), QStringLiteral("7"));
    m_server->addAlbum(QStringLiteral("7"), QStringLiteral("Gallery"), QStringLiteral("0"));

    QSettings settings(m_dir->filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
    settings.setValue(
        "g2url", QStringLiteral("http://%1:%2/gallery2").arg(galleryHost).arg(m_server->port()));
    settings.setValue("login", "anna");
    settings.setValue("password", "s3cret"); // a legacy clear value reads as the password
}

void tst_WindowProxy::cleanup()
{
    m_window.reset();
    m_server.reset();
}

MainWindow *tst_WindowProxy::makeWindow()
{
    m_window = std::make_unique<MainWindow>(nullptr, &m_prompter, &m_secrets,
                                            m_dir->filePath(QStringLiteral("config.ini")));
    return m_window.get();
}

bool tst_WindowProxy::connectAndSettle(MainWindow *window)
{
    const int logins = m_server->requestCount(QStringLiteral("login"));
    const qsizetype spoken = m_prompter.count(QStringLiteral("critical"));
    if (!trigger(window, QStringLiteral("Connect")))
        return false;
    return QTest::qWaitFor(
        [&] {
            const bool idle =
                !session(window)->isBusy() && !window->findChild<WaitDialog *>()->isVisible();
            const bool connected = session(window)->state() == GallerySession::State::Connected &&
                                   m_server->requestCount(QStringLiteral("login")) > logins;
            return idle && (connected || m_prompter.count(QStringLiteral("critical")) > spoken);
        },
        10000);
}

void tst_WindowProxy::rightLoginConnectsAndIsAskedOnce()
{
    m_prompter.proxyLoginAnswers.enqueue(ProxyLogin{proxyUser, proxyPassword});
    MainWindow *window = makeWindow();
    QVERIFY(connectAndSettle(window));

    QCOMPARE(session(window)->state(), GallerySession::State::Connected);
    QCOMPARE(m_prompter.messages.size(), 1);
    const TestPrompter::Message asked = m_prompter.last();
    QCOMPARE(asked.kind, QStringLiteral("proxyLogin"));
    QCOMPARE(asked.parent, window);
    QCOMPARE(asked.title, QStringLiteral("127.0.0.1:%1").arg(m_proxy.port()));
    QCOMPARE(asked.text, QStringLiteral("Velbrin test proxy"));
    QVERIFY(asked.user.isEmpty());
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("fetch-albums-prune")), 1);
    QCOMPARE(m_proxy.forwardedCount(), 2);
    // The proxy's login does not travel on to the gallery.
    for (const auto &request : m_server->requests())
        QVERIFY(request.header("Proxy-Authorization").isEmpty());

    // Kept for the run: a later command is not asked about again.
    QVERIFY(trigger(window, QStringLiteral("Reload albums")));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(QStringLiteral("fetch-albums-prune")), 2,
                              10000);
    QTRY_VERIFY(!session(window)->isBusy());
    QCOMPARE(m_prompter.messages.size(), 1);
    // Nothing of it reached the settings file.
    QFile config(m_dir->filePath(QStringLiteral("config.ini")));
    QVERIFY(config.open(QIODevice::ReadOnly));
    const QByteArray stored = config.readAll();
    QVERIFY(!stored.contains(proxyUser.toUtf8()));
    QVERIFY(!stored.contains(proxyPassword.toUtf8()));
}

void tst_WindowProxy::refusedLoginIsAskedAgain()
{
    m_prompter.proxyLoginAnswers.enqueue(ProxyLogin{proxyUser, QStringLiteral("wrong")});
    m_prompter.proxyLoginAnswers.enqueue(ProxyLogin{proxyUser, proxyPassword});
    MainWindow *window = makeWindow();
    QVERIFY(connectAndSettle(window));

    QCOMPARE(session(window)->state(), GallerySession::State::Connected);
    QCOMPARE(m_prompter.count(QStringLiteral("proxyLogin")), 2);
    // The second question names the login the proxy refused.
    QCOMPARE(m_prompter.messages.at(1).user, proxyUser);
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 1);
}

void tst_WindowProxy::cancelledLoginFailsClearly()
{
    MainWindow *window = makeWindow();
    QVERIFY(connectAndSettle(window));

    QCOMPARE(m_prompter.count(QStringLiteral("proxyLogin")), 1);
    QCOMPARE(m_prompter.count(QStringLiteral("critical")), 1);
    const TestPrompter::Message box = m_prompter.last();
    QCOMPARE(box.title, QStringLiteral("Connection Error"));
    QCOMPARE(box.text, QStringLiteral("The proxy server 127.0.0.1:%1 asks for a login, and none "
                                      "was given or accepted.")
                           .arg(m_proxy.port()));
    QCOMPARE(session(window)->state(), GallerySession::State::NotConnected);
    QVERIFY(m_server->requests().isEmpty());
}

QTEST_MAIN(tst_WindowProxy)
#include "tst_windowproxy.moc"
