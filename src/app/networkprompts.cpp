/*
 * Connects a gallery session to the user for three network needs: untrusted server certificates,
 * proxy logins and cancelling the command in flight. The constructor gives the trust store to the
 * session and subscribes to its failures, its proxy login requests and the wait dialog's Cancel.
 * slotFailed acts only on untrusted-certificate failures: it asks, records the fingerprint for
 * that server and reconnects. slotProxyLogin fills the authenticator before the signal returns.
 */
#include "networkprompts.h"

#include <QAuthenticator>
#include <QNetworkProxy>

#include "gallery/certificatetrust.h"
#include "gallery/gallerysession.h"
#include "widgets/prompter.h"
#include "widgets/waitdialog.h"

NetworkPrompts::NetworkPrompts(GallerySession *session, CertificateTrust *trust, WaitDialog *wait,
                               Prompter *prompter, QWidget *window)
    : QObject(window), m_session(session), m_trust(trust), m_wait(wait), m_prompter(prompter),
      m_window(window)
{
    m_session->setCertificateTrust(m_trust);
    connect(m_session, &GallerySession::failed, this, &NetworkPrompts::slotFailed);
    // The login must be in the authenticator when the signal returns: a direct connection.
    connect(m_session, &GallerySession::proxyAuthenticationRequired, this,
            &NetworkPrompts::slotProxyLogin, Qt::DirectConnection);
    m_wait->setCancelVisible(true);
    connect(m_wait, &WaitDialog::signalCancelPressed, m_session, &GallerySession::abort);
}

void NetworkPrompts::slotFailed(const GalleryFailure &failure)
{
    // Every other failure kind is left to the window's own failure handling.
    if (failure.kind != GalleryFailure::Kind::Untrusted)
        return;
    // The wait ends before the question, so declining leaves no wait dialog running.
    m_wait->stop();
    if (!m_prompter->askTrustCertificate(m_window, failure.certificate))
        return;
    m_trust->setTrustedFingerprint(failure.certificate.server, failure.certificate.fingerprint);
    m_wait->setText(tr("Connecting to the gallery..."));
    m_wait->start();
    // When the repeated connect does not start, nothing would ever end the wait, so it is stopped
    // here.
    if (!m_session->reconnect())
        m_wait->stop();
}

void NetworkPrompts::slotProxyLogin(const QNetworkProxy &proxy, QAuthenticator *authenticator)
{
    // The proxy is shown to the user as host and port, such as "host:8080".
    const QString name = proxy.hostName() + QLatin1Char(':') + QString::number(proxy.port());
    // After a refused login Qt asks again with the name that was tried.
    const std::optional<ProxyLogin> login =
        m_prompter->askProxyLogin(m_window, name, authenticator->realm(), authenticator->user());
    // On Cancel the authenticator keeps no new user or password.
    if (!login)
        return;
    authenticator->setUser(login->user);
    authenticator->setPassword(login->password);
}
