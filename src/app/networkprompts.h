#pragma once

#include <QObject>

class CertificateTrust;
class GallerySession;
class Prompter;
class QAuthenticator;
class QNetworkProxy;
class QWidget;
class WaitDialog;
struct GalleryFailure;

/// What the network needs the user for: whether to trust a server certificate the system does
/// not trust (the decision kept as its fingerprint per server, then the connect repeated), the
/// login a proxy server asks for (kept only in memory), and the wait dialog's Cancel, which
/// ends the command in flight.
class NetworkPrompts : public QObject
{
    Q_OBJECT

public:
    /// trust (not owned) keeps the decisions and is given to the session. Make this after the
    /// window listens to the session's failures: a repeated connect starts a wait dialog that
    /// the window's failure handling must not close again.
    NetworkPrompts(GallerySession *session, CertificateTrust *trust, WaitDialog *wait,
                   Prompter *prompter, QWidget *window);

private:
    void slotFailed(const GalleryFailure &failure);
    void slotProxyLogin(const QNetworkProxy &proxy, QAuthenticator *authenticator);

    GallerySession *m_session;
    CertificateTrust *m_trust;
    WaitDialog *m_wait;
    Prompter *m_prompter;
    QWidget *m_window;
};
