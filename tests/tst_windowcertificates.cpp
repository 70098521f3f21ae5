/*
 * Runs the real main window against a local HTTPS gallery server with self-signed certificates,
 * and checks how the user's certificate decision is asked for, stored and reused. Two certificates
 * are made once per run. Each test gets a fresh config.ini with the server URL and login, a fresh
 * prompter and a running server that presents the first certificate. makeWindow builds a window on
 * that file, and connectAndSettle triggers Connect and waits until the attempt ends in a
 * connection or a prompt. Decisions come from answers queued on the prompter, and
 * storedFingerprint reads what config.ini kept for the server.
 */
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/mainwindow.h"
#include "gallery/albumtreemodel.h"
#include "gallery/gallerysession.h"
#include "settings/memorysecretstore.h"
#include "support/testprompter.h"
#include "support/windowprobe.h"
#include "testcertificate.h"
#include "testgalleryserver.h"
#include "widgets/waitdialog.h"

namespace {
GallerySession *session(const MainWindow *window)
{
    return window->findChild<GallerySession *>();
}
} // namespace

// The real window against the test gallery over HTTPS with a self-signed certificate: the
// user's decision on it, kept in config.ini per server and asked again when it changes.
class tst_WindowCertificates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refusedCertificateConnectsNothingAndStoresNothing();
    void trustedCertificateIsStoredAndNotAskedAfterRestart();
    void changedCertificateIsAskedAgain();

private:
    MainWindow *makeWindow();
    /// Connect, then wait until the command and any question are over.
    bool connectAndSettle(MainWindow *window);
    QString serverName() const { return QStringLiteral("127.0.0.1:%1").arg(m_server->port()); }
    /// The fingerprint config.ini keeps for the test server; empty when none.
    QString storedFingerprint() const;

    QTemporaryDir m_certificateDir;
    TestCertificate m_certificate;
    TestCertificate m_otherCertificate;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestGalleryServer> m_server;
    MemorySecretStore m_secrets;
    TestPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;
};

void tst_WindowCertificates::initTestCase()
{
    QVERIFY(m_certificateDir.isValid());
    QString error;
    m_certificate = TestCertificate::create(m_certificateDir.path(), QStringLiteral("first"),
                                            TestCertificate::Kind::Valid, &error);
    QVERIFY2(!m_certificate.isNull(), qPrintable(error));
    // Both are valid but distinct, so switching the server from one to the other shows a changed
    // fingerprint.
    m_otherCertificate = TestCertificate::create(m_certificateDir.path(), QStringLiteral("second"),
                                                 TestCertificate::Kind::Valid, &error);
    QVERIFY2(!m_otherCertificate.isNull(), qPrintable(error));
}

void tst_WindowCertificates::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Replacing the prompter with a new one clears the queued answers and recorded messages of an
    // earlier test.
    m_prompter = TestPrompter();
    m_server = std::make_unique<TestGalleryServer>();
    QVERIFY(m_server->setTlsCertificate(m_certificate.certFile, m_certificate.keyFile));
    QVERIFY(m_server->start());
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    m_server->addAlbum(QStringLiteral("12"), QStringLiteral("Trips"), QStringLiteral("7"));
    m_server->addAlbum(QStringLiteral("7"), QStringLiteral("Gallery"), QStringLiteral("0"));

    // Each test writes config.ini in its own new temporary directory, so no trusted fingerprint
    // carries over between tests.
    QSettings settings(m_dir->filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
    settings.setValue("g2url", m_server->url());
    settings.setValue("login", "anna");
    settings.setValue("password", "s3cret"); // a legacy clear value reads as the password
}

void tst_WindowCertificates::cleanup()
{
    // The window is destroyed before the server it connected to.
    m_window.reset();
    m_server.reset();
}

MainWindow *tst_WindowCertificates::makeWindow()
{
    // Resetting first destroys the old window before the new one reads config.ini; plain
    // assignment would build the new window while the old one still exists.
    m_window.reset();
    m_window = std::make_unique<MainWindow>(nullptr, &m_prompter, &m_secrets,
                                            m_dir->filePath(QStringLiteral("config.ini")));
    return m_window.get();
}

bool tst_WindowCertificates::connectAndSettle(MainWindow *window)
{
    // Counts taken before the attempt let the wait tell new messages and logins apart from those
    // of earlier connects.
    const qsizetype before = m_prompter.messages.size();
    const int logins = m_server->requestCount(QStringLiteral("login"));
    if (!trigger(window, QStringLiteral("Connect")))
        return false;
    // Over when connected, or when a question or message came and nothing runs any more.
    return QTest::qWaitFor(
        [&] {
            const bool idle =
                !session(window)->isBusy() && !window->findChild<WaitDialog *>()->isVisible();
            // Requiring a new login request stops a Connected state left by an earlier attempt
            // from ending the wait. In the refused case, before is 0, the question makes messages
            // 1 and the session goes idle, so the result is true; it is false only when Connect
            // can't be triggered or 10 s pass.
            const bool connected = session(window)->state() == GallerySession::State::Connected &&
                                   m_server->requestCount(QStringLiteral("login")) > logins;
            return idle && (connected || m_prompter.messages.size() > before);
        },
        10000);
}

QString tst_WindowCertificates::storedFingerprint() const
{
    const QSettings settings(m_dir->filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
    return settings
        .value(QStringLiteral("trusted_certificates/") +
               QString::fromLatin1(serverName().toUtf8().toHex()))
        .toString();
}

void tst_WindowCertificates::refusedCertificateConnectsNothingAndStoresNothing()
{
    MainWindow *window = makeWindow();
    QVERIFY(connectAndSettle(window));

    // No answer was queued, and the question was refused: one certificate question, parented to
    // the window, for this server and fingerprint, and not marked as changed since nothing was
    // trusted before.
    QCOMPARE(m_prompter.messages.size(), 1);
    const TestPrompter::Message asked = m_prompter.last();
    QCOMPARE(asked.kind, QStringLiteral("certificate"));
    QCOMPARE(asked.parent, window);
    QCOMPARE(asked.certificate.server, serverName());
    QCOMPARE(asked.certificate.fingerprint, m_certificate.opensslFingerprint());
    QVERIFY(!asked.certificate.changed());
    QCOMPARE(session(window)->state(), GallerySession::State::NotConnected);
    QVERIFY(actionNamed(window, QStringLiteral("Connect"))->isEnabled());
    QVERIFY(!actionNamed(window, QStringLiteral("Send photos"))->isEnabled());
    // The refusal comes before any request reaches the server, and config.ini gains no
    // trusted_certificates group at all.
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(storedFingerprint().isEmpty());
    const QSettings settings(m_dir->filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
    QVERIFY(!settings.childGroups().contains(QStringLiteral("trusted_certificates")));

    // Refused is not remembered: the next connect asks again.
    QVERIFY(connectAndSettle(window));
    QCOMPARE(m_prompter.count(QStringLiteral("certificate")), 2);
    QVERIFY(m_server->requests().isEmpty());
}

void tst_WindowCertificates::trustedCertificateIsStoredAndNotAskedAfterRestart()
{
    m_prompter.certificateAnswers.enqueue(true);
    MainWindow *window = makeWindow();
    QVERIFY(connectAndSettle(window));
    // Waits up to 10 s for the albums to load after connecting, until the model has one top-level
    // row.
    QTRY_COMPARE_WITH_TIMEOUT(session(window)->albumModel()->rowCount(), 1, 10000);
    QCOMPARE(session(window)->state(), GallerySession::State::Connected);
    QCOMPARE(m_prompter.count(QStringLiteral("certificate")), 1);
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(storedFingerprint(), m_certificate.opensslFingerprint());
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 1);

    // A new window with the same settings file: trusted without a question.
    window = makeWindow();
    QVERIFY(connectAndSettle(window));
    QCOMPARE(session(window)->state(), GallerySession::State::Connected);
    // The prompter and server outlive the first window, so messages stay at 1 and logins rise from
    // 1 to 2.
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 2);
}

void tst_WindowCertificates::changedCertificateIsAskedAgain()
{
    m_prompter.certificateAnswers.enqueue(true);
    MainWindow *window = makeWindow();
    QVERIFY(connectAndSettle(window));
    QCOMPARE(session(window)->state(), GallerySession::State::Connected);

    // The server now shows another certificate; the next start must not take it silently.
    QVERIFY(m_server->setTlsCertificate(m_otherCertificate.certFile, m_otherCertificate.keyFile));
    window = makeWindow();
    QVERIFY(connectAndSettle(window));
    QCOMPARE(m_prompter.count(QStringLiteral("certificate")), 2);
    // The second question carries both fingerprints: the one the server shows now and the one
    // trusted before.
    const CertificateInfo asked = m_prompter.last().certificate;
    QVERIFY(asked.changed());
    QCOMPARE(asked.fingerprint, m_otherCertificate.opensslFingerprint());
    QCOMPARE(asked.previousFingerprint, m_certificate.opensslFingerprint());
    // No answer is queued this time, so the new window stays unconnected and the login count is
    // still the 1 from the first window.
    QCOMPARE(session(window)->state(), GallerySession::State::NotConnected);
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 1);
    // Refused: the certificate trusted before stays the one trusted.
    QCOMPARE(storedFingerprint(), m_certificate.opensslFingerprint());

    // Accepting on the same window's next connect replaces the stored fingerprint and logs in a
    // second time.
    m_prompter.certificateAnswers.enqueue(true);
    QVERIFY(connectAndSettle(window));
    QCOMPARE(session(window)->state(), GallerySession::State::Connected);
    QCOMPARE(storedFingerprint(), m_otherCertificate.opensslFingerprint());
    QCOMPARE(m_server->requestCount(QStringLiteral("login")), 2);
}

QTEST_MAIN(tst_WindowCertificates)
#include "tst_windowcertificates.moc"
