#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

/// A small HTTP proxy on loopback: it asks for a Basic login (407) until the right one comes,
/// then passes each request for one made-up host name on to that port of 127.0.0.1.
class TestProxyServer : public QObject
{
    Q_OBJECT

public:
    explicit TestProxyServer(QObject *parent = nullptr);
    ~TestProxyServer() override;

    /// Listens on an ephemeral loopback port.
    bool start();
    quint16 port() const;

    /// The login asked for; empty user: none is asked.
    void setLogin(const QString &user, const QString &password);
    void setRealm(const QString &realm) { m_realm = realm; }
    /// Requests for host (any port) go to 127.0.0.1 at the port of their address; others get 502.
    void setTarget(const QString &host) { m_target = host.toLower(); }

    /// Requests answered with 407: without a login, or with a wrong one.
    int refusedCount() const { return m_refused; }
    /// Requests passed on to the target.
    int forwardedCount() const { return m_forwarded; }

private:
    struct Client;

    void accept();
    void readClient(QTcpSocket *socket);
    /// Answers or passes on one whole request; false when the connection ends with it.
    bool handle(QTcpSocket *socket, const QByteArray &header, const QByteArray &body);

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, Client *> m_clients;
    QString m_user;
    QString m_password;
    QString m_realm = QStringLiteral("x");
    QString m_target;
    int m_refused = 0;
    int m_forwarded = 0;
};
