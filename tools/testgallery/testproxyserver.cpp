/*
 * Runs an HTTP proxy on loopback for tests. Each accepted socket gets a Client buffer, and
 * readClient cuts whole requests out of that buffer using the blank line and Content-Length.
 * handle then either answers 407 and keeps reading, or answers 502, or rewrites the request and
 * relays it over a new connection to 127.0.0.1. After a relay or a 502, readClient stops parsing
 * that connection. m_refused and m_forwarded count the 407 and relay outcomes.
 */
#include "testproxyserver.h"

#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

struct TestProxyServer::Client
{
    QByteArray buffer;
};

namespace {

// Returns the trimmed value of the first line whose name before its first colon matches
// case-insensitively. Lines with no colon or a leading colon are skipped, and no match gives an
// empty array.
QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QByteArray answer(const QByteArray &status, const QList<QByteArray> &fields, bool close)
{
    // Content-Length is always 0, so no answer from the proxy itself carries a body.
    QByteArray bytes = "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\n";
    for (const QByteArray &field : fields)
        bytes += field + "\r\n";
    return bytes + (close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n");
}

} // namespace

TestProxyServer::TestProxyServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TestProxyServer::accept);
}

TestProxyServer::~TestProxyServer()
{
    qDeleteAll(m_clients);
}

bool TestProxyServer::start()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 TestProxyServer::port() const
{
    return m_server->serverPort();
}

void TestProxyServer::setLogin(const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
}

void TestProxyServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_clients.insert(socket, new Client);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readClient(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // take removes the entry, so any later readyRead for this socket finds no client and
            // readClient returns at once.
            delete m_clients.take(socket);
            socket->deleteLater();
        });
    }
}

void TestProxyServer::readClient(QTcpSocket *socket)
{
    Client *client = m_clients.value(socket);
    if (!client)
        return;
    client->buffer += socket->readAll();
    for (;;) {
        const qsizetype end = client->buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray header = client->buffer.left(end);
        const qsizetype length =
            headerValue(header.split('\n'), "Content-Length").trimmed().toLongLong();
        // A missing or non-numeric Content-Length reads as 0. With the header ending at 40 and
        // Content-Length 5, 49 bytes must be buffered before the request is taken.
        if (client->buffer.size() < end + 4 + length)
            return;
        const QByteArray body = client->buffer.mid(end + 4, length);
        client->buffer.remove(0, end + 4 + length);
        // Only a 407 answer keeps the loop going, so a retried request already buffered behind it
        // is parsed next.
        if (!handle(socket, header, body))
            return;
    }
}

bool TestProxyServer::handle(QTcpSocket *socket, const QByteArray &header, const QByteArray &body)
{
    const QList<QByteArray> lines = header.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QByteArray expected =
        "Basic " + (m_user + QLatin1Char(':') + m_password).toUtf8().toBase64();
    // The header is compared as exact bytes to "Basic " plus base64 of user:password.
    if (!m_user.isEmpty() && headerValue(lines, "Proxy-Authorization") != expected) {
        ++m_refused;
        socket->write(answer("407 Proxy Authentication Required",
                             {"Proxy-Authenticate: Basic realm=\"" + m_realm.toUtf8() + '"'},
                             false));
        return true;
    }
    const QUrl url(QString::fromLatin1(requestLine.value(1)));
    // url.port() is -1 when the absolute URL has no explicit port, so such requests also get 502.
    if (url.host().toLower() != m_target || url.port() <= 0) {
        socket->write(answer("502 Bad Gateway", {}, true));
        socket->disconnectFromHost();
        return false;
    }
    ++m_forwarded;
    // The origin gets its own request form and closes after its answer, which ends this
    // connection too: no answer framing needs reading here.
    QByteArray forwarded = requestLine.value(0) + ' ' +
                           url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + ' ' +
                           requestLine.value(2) + "\r\n";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray name = lines.at(i).left(lines.at(i).indexOf(':')).trimmed().toLower();
        // Proxy-only and connection fields are dropped; a Connection: close is appended after the
        // loop instead.
        if (name != "proxy-authorization" && name != "proxy-connection" && name != "connection")
            forwarded += lines.at(i).trimmed() + "\r\n";
    }
    forwarded += "Connection: close\r\n\r\n" + body;

    // origin is a child of the client socket, and client is held as a QPointer, so the callbacks
    // skip writing once the client socket is gone.
    auto *origin = new QTcpSocket(socket);
    QPointer<QTcpSocket> client(socket);
    connect(origin, &QTcpSocket::connected, origin,
            [origin, forwarded] { origin->write(forwarded); });
    connect(origin, &QTcpSocket::readyRead, origin, [origin, client] {
        if (client)
            client->write(origin->readAll());
    });
    const auto finish = [origin, client] {
        if (client) {
            client->write(origin->readAll());
            client->disconnectFromHost();
        }
        origin->deleteLater();
    };
    connect(origin, &QTcpSocket::disconnected, origin, finish);
    // Errors raised while still connected are left to the disconnected handler; other errors, such
    // as a failed connect, end the relay here.
    connect(origin, &QTcpSocket::errorOccurred, origin, [origin, finish] {
        if (origin->state() != QAbstractSocket::ConnectedState)
            finish();
    });
    origin->connectToHost(QHostAddress::LocalHost, quint16(url.port()));
    // Returning false stops readClient from parsing more of this connection while the relay runs.
    return false;
}
