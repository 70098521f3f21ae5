/*
 * Runs a small HTTP/1.1 server on a QTcpServer, or a QSslServer once a certificate is set, plus
 * helpers for forms, HTML pages, gzip and wire bytes. acceptConnections gives each socket a
 * Connection record. readSocket parses the header, asks dropFor whether to cut the request short,
 * and reads the body into one array. It then calls respond, turns the reply into bytes with
 * wireBytes, and lets answered record it and pick a delay before send. When a read throttle is
 * set, a shared timer reads every socket in small steps instead of readyRead, and keepStreaming
 * feeds replies that never end.
 */
#include "testhttp.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Each throttle tick reads every connection once, so a rate is spread over ten reads a second.
const int ThrottleTickMs = 100;

// A socket's read buffer holds what one tick may read; the kernel holds back the rest.
qint64 throttleStep(qint64 bytesPerSecond)
{
    // At 50000 bytes/s a tick may read 50000 * 100 / 1000 = 5000 bytes. At 5 bytes/s the product
    // rounds to 0, which as a read buffer size would mean no limit, so the step is at least 1.
    return qMax<qint64>(1, bytesPerSecond * ThrottleTickMs / 1000);
}

// Finds name=value among the ';'-separated parts, drops one pair of enclosing quotes and reads the
// rest as Latin-1; empty when absent. With name "name", the part filename="a.jpg" is skipped
// because it starts with "filename=".
QString headerParameter(const QByteArray &header, const QByteArray &name)
{
    const QList<QByteArray> parts = header.split(';');
    for (const QByteArray &part : parts) {
        const QByteArray trimmed = part.trimmed();
        if (!trimmed.startsWith(name + '='))
            continue;
        QByteArray value = trimmed.mid(name.size() + 1);
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return QString::fromLatin1(value);
    }
    return {};
}

} // namespace

// Header names match case-insensitively and the first match wins; an absent header gives an empty
// array.
QByteArray TestHttpRequest::header(const QByteArray &name) const
{
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return {};
}

// The first field of exactly this name wins; an absent field and an empty one both give an empty
// string, which hasField tells apart.
QString TestHttpRequest::field(const QString &name) const
{
    for (const auto &field : fields) {
        if (field.first == name)
            return field.second;
    }
    return {};
}

bool TestHttpRequest::hasField(const QString &name) const
{
    for (const auto &field : fields) {
        if (field.first == name)
            return true;
    }
    return false;
}

// Each later match overwrites value, so the last one wins: "GALLERYSID=; GALLERYSID=abc" gives
// "abc".
QString TestHttpRequest::cookie(const QByteArray &name) const
{
    QString value;
    const QList<QByteArray> cookies = header("Cookie").split(';');
    for (const QByteArray &cookie : cookies) {
        const QByteArray trimmed = cookie.trimmed();
        if (trimmed.startsWith(name + '='))
            value = QString::fromLatin1(trimmed.mid(name.size() + 1));
    }
    return value;
}

QByteArray TestHttpRequest::pathOnly() const
{
    const qsizetype mark = path.indexOf('?');
    return mark < 0 ? path : path.left(mark);
}

QByteArray TestHttpRequest::query() const
{
    const qsizetype mark = path.indexOf('?');
    return mark < 0 ? QByteArray() : path.mid(mark + 1);
}

namespace testhttp {

// '+' becomes a space before percent decoding, so "%2B" still decodes to a plus. A pair without
// '=' gets an empty value, and empty pairs such as those from "a=1&&b=2" are skipped.
TestHttpRequest::Fields decodeUrlEncoded(const QByteArray &text)
{
    TestHttpRequest::Fields fields;
    const QList<QByteArray> pairs = text.split('&');
    for (QByteArray pair : pairs) {
        if (pair.isEmpty())
            continue;
        pair.replace('+', ' ');
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        fields.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return fields;
}

// Fields of a url-encoded body, or the text parts of a multipart body, are appended to
// request.fields. File parts are returned as offsets into request.body rather than copies, so the
// body must outlive them.
QList<TestHttpFilePart> decodeForm(TestHttpRequest &request)
{
    const QByteArray contentType = request.header("Content-Type");
    if (!contentType.startsWith("multipart/form-data")) {
        request.fields.append(decodeUrlEncoded(request.body));
        return {};
    }
    QList<TestHttpFilePart> files;
    const QByteArray boundary = "--" + headerParameter(contentType, "boundary").toLatin1();
    const QByteArray &body = request.body;
    qsizetype pos = body.indexOf(boundary);
    while (pos >= 0) {
        pos += boundary.size();
        // "--" straight after a delimiter marks the closing one, which ends the parts.
        if (body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF after the delimiter
        // A part with no blank line after its headers, or no following delimiter, is treated as
        // the end of the body.
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            break;
        const QByteArray partHeader = body.mid(pos, headerEnd - pos);
        const qsizetype dataStart = headerEnd + 4;
        // The data ends before the CRLF that precedes the next delimiter, so that CRLF is not part
        // of the value.
        const qsizetype next = body.indexOf("\r\n" + boundary, dataStart);
        if (next < 0)
            break;
        // Only the part's first header line is read, as its Content-Disposition.
        const QByteArray disposition = partHeader.split('\n').value(0).trimmed();
        const QString name = headerParameter(disposition, "name");
        // A filename parameter, even an empty one, makes the part a file part.
        if (disposition.contains("filename="))
            files.append(
                {name, headerParameter(disposition, "filename"), dataStart, next - dataStart});
        else
            request.fields.append({name, QString::fromUtf8(body.mid(dataStart, next - dataStart))});
        // Skipping the CRLF leaves pos on the next delimiter, which the loop's first step steps
        // over.
        pos = next + 2;
    }
    return files;
}

// Codes missing from the table get the phrase "Status".
QByteArray reasonPhrase(int status)
{
    static const QHash<int, QByteArray> phrases{
        {200, "OK"},
        {302, "Found"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
    };
    return phrases.value(status, "Status");
}

bool readFieldLines(const QString &fileName,
                    const std::function<QString(const QStringList &parts)> &take, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    for (int lineNumber = 1; !file.atEnd(); ++lineNumber) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString wrong = take(line.split(QLatin1Char('|')));
        if (!wrong.isEmpty()) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(wrong);
            return false;
        }
    }
    return true;
}

// An empty heading repeats the title and an empty text gives a stock sentence; all three are
// HTML-escaped.
TestHttpReply htmlReply(int httpStatus, const QString &title, const QString &heading,
                        const QString &text)
{
    TestHttpReply reply;
    reply.httpStatus = httpStatus;
    reply.reason = reasonPhrase(httpStatus);
    reply.contentType = "text/html; charset=UTF-8";
    reply.body =
        QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<title>%1</title>\n</head>\n"
                       "<body>\n<h2>%2</h2>\n<p>%3</p>\n</body>\n</html>\n")
            .arg(title.toHtmlEscaped(), (heading.isEmpty() ? title : heading).toHtmlEscaped(),
                 text.isEmpty() ? QStringLiteral("An error has occurred.") : text.toHtmlEscaped())
            .toUtf8();
    return reply;
}

// Escapes the five characters in the table, the single quote as a numeric entity: "Tom's <b>"
// becomes "Tom&#039;s &lt;b&gt;".
QString htmlSpecialChars(const QString &text)
{
    static const QHash<char16_t, QLatin1String> entities{
        {u'&', QLatin1String("&amp;")},   {u'<', QLatin1String("&lt;")},
        {u'>', QLatin1String("&gt;")},    {u'"', QLatin1String("&quot;")},
        {u'\'', QLatin1String("&#039;")},
    };
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const auto entity = entities.constFind(c.unicode());
        if (entity == entities.cend())
            escaped += c;
        else
            escaped += *entity;
    }
    return escaped;
}

// Returns twice as many hex digits as bytes asked for: randomHex(16) gives 32.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// The C locale keeps day and month names in English whatever the system locale is.
QByteArray cookieExpiry(int days)
{
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc().addDays(days),
                  QStringLiteral("ddd, dd-MMM-yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

// qCompress output is a 4-byte length, a 2-byte zlib header, the deflate data and a 4-byte
// Adler-32. The middle is reused between a fixed 10-byte gzip header and a trailer of CRC-32 and
// input size, both little-endian.
QByteArray gzip(const QByteArray &data)
{
    // qCompress gives a zlib stream after a 4-byte length: its deflate data is gzip's too.
    const QByteArray zlib = qCompress(data, 6);
    // For a 30-byte qCompress result this keeps the 20 bytes from offset 6.
    const QByteArray deflated = zlib.mid(4 + 2, zlib.size() - 4 - 2 - 4);
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= uchar(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    const auto le32 = [](quint32 value) {
        QByteArray bytes(4, Qt::Uninitialized);
        for (int i = 0; i < 4; ++i)
            bytes[i] = char(value >> (8 * i));
        return bytes;
    };
    return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + deflated + le32(crc) +
           le32(quint32(data.size()));
}

// Uses chunked transfer when the reply asks for it or streams, and Content-Length otherwise. close
// picks the Connection header but does not itself close the socket.
QByteArray wireBytes(const TestHttpReply &reply, bool close)
{
    QByteArray bytes = reply.protocol + ' ' + QByteArray::number(reply.httpStatus) + ' ' +
                       reply.reason +
                       "\r\nServer: testgallery\r\nContent-Type: " + reply.contentType + "\r\n";
    if (reply.chunked || reply.stream != TestHttpReply::Stream::None)
        bytes += "Transfer-Encoding: chunked\r\n";
    else
        bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const QByteArray &header : reply.extraHeaders)
        bytes += header + "\r\n";
    bytes += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    // A streaming reply sends its body, if any, as the first chunk and never a last chunk.
    if (reply.stream != TestHttpReply::Stream::None) {
        // The rest follows from keepStreaming; no last chunk ever comes.
        if (!reply.body.isEmpty())
            bytes += QByteArray::number(reply.body.size(), 16) + "\r\n" + reply.body + "\r\n";
        return bytes;
    }
    if (!reply.chunked)
        return bytes + reply.body;
    // PHP flushes its output in pieces; a piece may end anywhere, even inside a marker.
    constexpr qsizetype piece = 4096;
    for (qsizetype pos = 0; pos < reply.body.size(); pos += piece) {
        const QByteArray data = reply.body.mid(pos, piece);
        bytes += QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
    }
    return bytes + "0\r\n\r\n";
}

} // namespace testhttp

// Parse state of one socket; buffer may also hold the start of a request that follows the current
// one.
struct TestHttpServer::Connection
{
    QByteArray buffer; ///< bytes of the next request header
    QByteArray body;   ///< reserved to Content-Length once the header is read
    bool haveHeader = false;
    qsizetype contentLength = 0;
    qsizetype received = 0; ///< body bytes read, kept or not
    bool discardBody = false;
    bool dropMidBody = false;
    TestHttpRequest request;
};

TestHttpServer::TestHttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this,
            &TestHttpServer::acceptConnections);
}

TestHttpServer::~TestHttpServer()
{
    stop();
}

// A TLS setting made before start swaps the plain server for a QSslServer, which must be
// reconnected because the old server and its connection are deleted.
bool TestHttpServer::start(quint16 port, const QHostAddress &address)
{
    if (m_tls && !qobject_cast<QSslServer *>(m_server)) {
        delete m_server;
        auto *server = new QSslServer(this);
        server->setSslConfiguration(m_tlsConfiguration);
        m_server = server;
        // newConnection comes before the handshake; the socket is queued only after it.
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this,
                &TestHttpServer::acceptConnections);
    }
    return m_server->listen(address, port);
}

// The key PEM is tried as EC, then RSA, then DSA, and the first that parses is kept. A key file
// that cannot be opened also reports "no private key". Clients are not asked for certificates.
bool TestHttpServer::setTlsCertificate(const QString &certFile, const QString &keyFile,
                                       QString *error)
{
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certFile);
    QFile keyData(keyFile);
    QSslKey key;
    if (keyData.open(QIODevice::ReadOnly)) {
        const QByteArray pem = keyData.readAll();
        for (const QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa, QSsl::Dsa}) {
            key = QSslKey(pem, algorithm);
            if (!key.isNull())
                break;
        }
    }
    if (chain.isEmpty() || key.isNull()) {
        if (error)
            *error = chain.isEmpty() ? QStringLiteral("no certificate in %1").arg(certFile)
                                     : QStringLiteral("no private key in %1").arg(keyFile);
        return false;
    }
    m_tlsConfiguration = QSslConfiguration::defaultConfiguration();
    m_tlsConfiguration.setLocalCertificateChain(chain);
    m_tlsConfiguration.setPrivateKey(key);
    m_tlsConfiguration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_tls = true;
    // An already running TLS server takes the new configuration, and open connections are dropped
    // so later ones use it.
    if (auto *server = qobject_cast<QSslServer *>(m_server)) {
        server->setSslConfiguration(m_tlsConfiguration);
        dropConnections();
    }
    return true;
}

void TestHttpServer::stop()
{
    m_server->close();
    dropConnections();
}

// Signals are disconnected first so the disconnected handler cannot delete a Connection that
// qDeleteAll then deletes again.
void TestHttpServer::dropConnections()
{
    const auto sockets = m_connections.keys();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    qDeleteAll(m_connections);
    m_connections.clear();
}

quint16 TestHttpServer::port() const
{
    return m_server->serverPort();
}

QString TestHttpServer::urlWithPath(const QString &path) const
{
    QString host = m_server->serverAddress().toString();
    if (m_server->serverAddress().protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("%1://%2:%3%4")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(port())
        .arg(path);
}

// A negative rate counts as 0, which turns throttling off. The timer is made once and then only
// started or stopped.
void TestHttpServer::setReadThrottle(qint64 bytesPerSecond)
{
    m_readThrottle = qMax<qint64>(0, bytesPerSecond);
    if (!m_throttleTimer) {
        m_throttleTimer = new QTimer(this);
        m_throttleTimer->setInterval(ThrottleTickMs);
        connect(m_throttleTimer, &QTimer::timeout, this, [this] {
            const QList<QTcpSocket *> sockets = m_connections.keys();
            for (QTcpSocket *socket : sockets)
                readSocket(socket);
        });
    }
    const qint64 step = m_readThrottle > 0 ? throttleStep(m_readThrottle) : 0;
    for (QTcpSocket *socket : m_connections.keys()) {
        socket->setReadBufferSize(step);
        // With throttling off the buffer becomes unlimited, and a queued read drains data held
        // back meanwhile, for which readyRead may not come again.
        if (step == 0)
            QTimer::singleShot(0, socket, [this, socket] { readSocket(socket); });
    }
    if (m_readThrottle > 0)
        m_throttleTimer->start();
    else
        m_throttleTimer->stop();
}

void TestHttpServer::acceptConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, new Connection);
        if (m_readThrottle > 0)
            socket->setReadBufferSize(throttleStep(m_readThrottle));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // Throttled sockets are read by the timer, one small buffer at a time.
            if (m_readThrottle <= 0)
                readSocket(socket);
        });
        // dropConnections disconnects this handler first, so its Connection is not already gone
        // here.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            delete m_connections.take(socket);
            socket->deleteLater();
        });
        // A TLS socket comes after its handshake, and the request may be in it already.
        if (m_readThrottle <= 0 && socket->bytesAvailable() > 0)
            readSocket(socket);
    }
}

// The loop serves several requests from one connection in turn. It stops when data runs out, a
// reply closes or streams, or a reply is delayed.
void TestHttpServer::readSocket(QTcpSocket *socket)
{
    Connection *connection = m_connections.value(socket);
    if (!connection)
        return;

    for (;;) {
        if (!connection->haveHeader) {
            connection->buffer += socket->readAll();
            // As web servers do with what is no HTTP request (a TLS hello, say): 400 at once.
            if (!connection->buffer.isEmpty() &&
                (connection->buffer.at(0) < 'A' || connection->buffer.at(0) > 'Z')) {
                send(socket,
                     testhttp::wireBytes(testhttp::htmlReply(400, QStringLiteral("Bad Request")),
                                         true),
                     true);
                connection->buffer.clear();
                return;
            }
            const qsizetype end = connection->buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                // A header still unfinished after 64 KiB aborts the connection.
                if (connection->buffer.size() > 64 * 1024)
                    socket->abort();
                return;
            }
            // The request line splits on spaces into method and path. Header lines split at their
            // first colon; lines with no colon or a leading one are skipped.
            const QList<QByteArray> lines = connection->buffer.left(end).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            TestHttpRequest request;
            request.method = requestLine.value(0);
            request.path = requestLine.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines.at(i).indexOf(':');
                if (colon > 0)
                    request.headers.append(
                        {lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
            }
            connection->request = request;
            connection->haveHeader = true;
            // A missing or unreadable Content-Length is 0, and a negative one is clamped to 0.
            connection->contentLength =
                qMax<qsizetype>(0, request.header("Content-Length").toLongLong());
            // PHP reads a body over post_max_size to its end and then acts as if none came.
            connection->discardBody = m_postLimit > 0 && connection->contentLength > m_postLimit;
            // Only bytes of this body are taken from the buffer: with 300 bytes buffered, the
            // blank line ending at 204 and Content-Length 50, 50 bytes are taken and 46 stay for
            // the next request.
            const qsizetype buffered =
                qMin(connection->buffer.size() - end - 4, connection->contentLength);
            // The body is received into one array of its final size: no regrowth, no copy.
            connection->body = QByteArray();
            if (!connection->discardBody) {
                connection->body.reserve(connection->contentLength);
                connection->body.append(connection->buffer.constData() + end + 4, buffered);
            }
            connection->received = buffered;
            connection->buffer.remove(0, end + 4 + buffered);

            // dropFor is asked before any more body is read, so a drop fault sees only the header.
            const Drop drop = dropFor(connection->request);
            if (drop == Drop::BeforeBody) {
                connection->request.dropped = true;
                answered(connection->request);
                socket->abort();
                return;
            }
            connection->dropMidBody = drop == Drop::MidBody;
        }

        QByteArray &body = connection->body;
        const qint64 missing = connection->contentLength - connection->received;
        // At most the missing bytes are read, so a following request's bytes stay in the socket. A
        // discarded body is skipped but still counted in received.
        const qint64 available = qMin(missing, socket->bytesAvailable());
        if (available > 0 && connection->discardBody) {
            connection->received += qMax<qint64>(0, socket->skip(available));
        } else if (available > 0) {
            const qsizetype had = body.size();
            body.resize(had + available);
            const qint64 got = socket->read(body.data() + had, available);
            body.resize(had + qMax<qint64>(0, got));
            connection->received = body.size();
        }

        const qsizetype received = connection->received;
        // The mid-body drop fires once half the length has arrived: 500 of 1000 bytes.
        if (connection->dropMidBody &&
            (received >= connection->contentLength / 2 || received >= connection->contentLength)) {
            connection->request.dropped = true;
            connection->request.body = body;
            answered(connection->request);
            socket->abort();
            return;
        }
        if (received < connection->contentLength)
            return;

        // The state is reset before respond, so the connection is ready for the next request
        // whatever the reply does.
        TestHttpRequest request = connection->request;
        request.body = std::move(body);
        body = QByteArray();
        connection->haveHeader = false;
        connection->discardBody = false;
        connection->dropMidBody = false;

        const TestHttpReply reply = respond(request);
        const bool close =
            reply.close || request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
        const QByteArray bytes = testhttp::wireBytes(reply, close);
        request.answer = bytes;
        // answered sees the request with the exact bytes that will be sent, and its result is a
        // delay in milliseconds.
        const int delayMs = answered(request);
        // A lost answer writes nothing and closes the connection gracefully.
        if (reply.lost) {
            socket->disconnectFromHost();
            return;
        }
        if (delayMs > 0) {
            // QPointer stops a socket deleted during the wait from being used. Returning leaves
            // later requests on this connection to the next readyRead or tick.
            QPointer<QTcpSocket> target(socket);
            QTimer::singleShot(delayMs, this, [target, bytes, close] {
                if (target)
                    send(target, bytes, close);
            });
            return;
        }
        send(socket, bytes, close);
        // A streaming reply never ends, so this connection reads nothing more.
        if (reply.stream != TestHttpReply::Stream::None) {
            keepStreaming(socket, reply);
            return;
        }
        if (close)
            return;
    }
}

// The timers are children of the socket, so they are deleted with it. A drip writes one chunk
// holding a single space each dripMs.
void TestHttpServer::keepStreaming(QTcpSocket *socket, const TestHttpReply &reply)
{
    if (reply.stream == TestHttpReply::Stream::Drip) {
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket, timer] {
            if (socket->state() != QAbstractSocket::ConnectedState)
                timer->stop();
            else
                socket->write("1\r\n \r\n");
        });
        timer->start(reply.dripMs);
        return;
    }
    // A piece of an album list, again and again: what a runaway script would print.
    static const QByteArray piece = [] {
        QByteArray chunk;
        while (chunk.size() < 256 * 1024)
            chunk += "album.name.1=runaway\nalbum.title.1=Runaway\n";
        return QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }();
    // Only as fast as the client reads, so the server's own memory stays small.
    auto *timer = new QTimer(socket);
    // Every millisecond another chunk is written only while less than two are waiting, so the pace
    // follows the client's reading.
    connect(timer, &QTimer::timeout, socket, [socket, timer] {
        if (socket->state() != QAbstractSocket::ConnectedState)
            timer->stop();
        else if (socket->bytesToWrite() < 2 * piece.size())
            socket->write(piece);
    });
    timer->start(1);
}

// disconnectFromHost closes only after the written bytes have gone out.
void TestHttpServer::send(QTcpSocket *socket, const QByteArray &bytes, bool close)
{
    socket->write(bytes);
    if (close)
        socket->disconnectFromHost();
}
