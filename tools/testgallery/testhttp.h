#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;

/// One request as a test server received it.
struct TestHttpRequest
{
    using Fields = QList<QPair<QString, QString>>;

    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers;
    Fields fields; ///< decoded form fields in body order (file parts not included)
    QByteArray body;
    bool dropped = false; ///< the server closed the connection without answering
    /// The answer as it went out: status line, header fields and body (chunk framing kept).
    QByteArray answer;

    QByteArray header(const QByteArray &name) const;
    QString field(const QString &name) const;
    bool hasField(const QString &name) const;
    /// The value of the cookie name in the Cookie header, empty without one.
    QString cookie(const QByteArray &name) const;
    /// The path without its query string, and the query string alone.
    QByteArray pathOnly() const;
    QByteArray query() const;
};

/// A file part of a multipart body: where its bytes lie in the body.
struct TestHttpFilePart
{
    QString field;
    QString fileName; ///< the filename parameter as sent, its bytes read as ISO 8859-1
    qsizetype start = 0;
    qsizetype size = 0;
};

struct TestHttpReply
{
    QByteArray protocol = "HTTP/1.1";
    int httpStatus = 200;
    QByteArray reason = "OK";
    QByteArray contentType = "text/plain; charset=UTF-8";
    QList<QByteArray> extraHeaders;
    QByteArray body;
    bool chunked = false; ///< sent with Transfer-Encoding: chunked, as PHP output is flushed
    bool close = false;   ///< the connection ends after this answer
    /// The request was carried out, but its answer never reaches the client: the connection
    /// ends without one, as when a proxy or the network loses it.
    bool lost = false;

    /// After the body, an answer that never ends (chunked): more of it as fast as the client
    /// reads, or one byte every dripMs, until the client hangs up.
    enum class Stream
    {
        None,
        Endless,
        Drip,
    };
    Stream stream = Stream::None;
    int dripMs = 1000;
};

namespace testhttp {

/// Fills request.fields from a multipart/form-data or url-encoded body (as PHP reads them)
/// and returns the file parts, which stay in the body.
QList<TestHttpFilePart> decodeForm(TestHttpRequest &request);
/// a=1&b=%C3%A9 in order; "+" is a space.
TestHttpRequest::Fields decodeUrlEncoded(const QByteArray &text);
QByteArray reasonPhrase(int status);
/// A small error page: title, heading (the title unless given) and text.
TestHttpReply htmlReply(int httpStatus, const QString &title, const QString &heading = {},
                        const QString &text = {});
/// PHP's htmlspecialchars with ENT_QUOTES, as galleries store what was typed in their pages.
QString htmlSpecialChars(const QString &text);
/// data in gzip's format (RFC 1952), as a web server's Content-Encoding: gzip sends it.
QByteArray gzip(const QByteArray &data);
QString randomHex(int bytes);
/// An HTTP date for cookies, "Thu, 01-Jan-1970 00:00:01 GMT" style, days from now.
QByteArray cookieExpiry(int days);
QByteArray wireBytes(const TestHttpReply &reply, bool close);
/// Reads a text file of "|"-separated lines ("#" starts a comment line) into take, which
/// returns what is wrong with a line, or nothing. False, with the reason in error, on the first
/// wrong line or when the file cannot be read.
bool readFieldLines(const QString &fileName,
                    const std::function<QString(const QStringList &parts)> &take, QString *error);

} // namespace testhttp

/// The HTTP/1.1 side of the test servers: listening (plain or TLS), reading each request's
/// header and Content-Length body (throttled if asked), dropping a body over the POST limit
/// as PHP does, and sending the answers. Subclasses answer the requests.
class TestHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    /// Listens on address:port (0: an ephemeral port). False when the port is taken.
    bool start(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    void stop();
    quint16 port() const;

    /// Serves HTTPS with the certificate and private key in these PEM files from the next
    /// start() on. On a running HTTPS server, connections from now on get the new certificate
    /// and the open ones are dropped, as by a server restarted with it. False, with a reason
    /// in error, when the files cannot be used.
    bool setTlsCertificate(const QString &certFile, const QString &keyFile,
                           QString *error = nullptr);
    bool isTls() const { return m_tls; }

    /// Reads requests at about bytesPerSecond, so an upload takes a while; 0 (the default):
    /// as fast as they come.
    void setReadThrottle(qint64 bytesPerSecond);

    /// Every upload is also written into dir, as each server lays it out; none by default.
    void setStoreDir(const QString &dir) { m_storeDir = dir; }
    /// Off: nothing received is kept in memory (long runs, benchmarks); on by default.
    void setKeepRecords(bool keep) { m_keepRecords = keep; }

    enum class Drop
    {
        None,
        BeforeBody, ///< close the connection right after the request header
        MidBody,    ///< close it once half of the body arrived
    };

signals:
    void requestReceived();
    void uploadStored();

protected:
    /// Asked once the header is read: whether this request's connection is to be dropped.
    virtual Drop dropFor(const TestHttpRequest &request) = 0;
    /// The answer to a whole request; may fill request.fields.
    virtual TestHttpReply respond(TestHttpRequest &request) = 0;
    /// The request with its answer, or with dropped set and its body as far as it came;
    /// returns how long to hold the answer back, in ms.
    virtual int answered(const TestHttpRequest &request) = 0;

    /// A body over bytes is read to its end and handed on empty (PHP's post_max_size); 0: none.
    void setPostLimit(qint64 bytes) { m_postLimit = bytes; }
    /// "http://127.0.0.1:PORT" (https with TLS) followed by path.
    QString urlWithPath(const QString &path) const;
    QString storeDir() const { return m_storeDir; }
    bool keepRecords() const { return m_keepRecords; }

private:
    struct Connection;

    void acceptConnections();
    void dropConnections();
    void readSocket(QTcpSocket *socket);
    static void send(QTcpSocket *socket, const QByteArray &bytes, bool close);
    /// Goes on with an answer that never ends (see TestHttpReply::stream).
    void keepStreaming(QTcpSocket *socket, const TestHttpReply &reply);

    QTcpServer *m_server = nullptr;
    bool m_tls = false;
    QSslConfiguration m_tlsConfiguration;
    QHash<QTcpSocket *, Connection *> m_connections;
    QString m_storeDir;
    bool m_keepRecords = true;
    qint64 m_postLimit = 0;
    qint64 m_readThrottle = 0;
    QTimer *m_throttleTimer = nullptr;
};

/// What both servers' faults have: the kinds None, DropBeforeBody, DropMidBody, HtmlPage and
/// Delay, with their values.
template <class Derived, class Kind> struct TestFault
{
    Kind kind = Kind::None;
    int http_status = 200;
    QString title;
    int delay_ms = 0;
    QByteArray text;

    static Derived of(Kind kind)
    {
        Derived fault;
        fault.kind = kind;
        return fault;
    }
    static Derived dropBeforeBody() { return of(Kind::DropBeforeBody); }
    static Derived dropMidBody() { return of(Kind::DropMidBody); }
    /// The web server's page with that status and title in place of the answer.
    static Derived htmlPage(int status, const QString &title)
    {
        Derived fault = of(Kind::HtmlPage);
        fault.http_status = status;
        fault.title = title;
        return fault;
    }
    static Derived delay(int ms)
    {
        Derived fault = of(Kind::Delay);
        fault.delay_ms = ms;
        return fault;
    }
};

/// Faults waiting for the requests they apply to: each for count requests (-1: until cleared)
/// whose name (command, method) matches, or any name when given none.
template <class Fault> class TestFaultRules
{
public:
    using Kind = decltype(Fault::kind);

    void add(const Fault &fault, int count, const QString &name)
    {
        m_rules.append({fault, count, name});
    }
    void clear() { m_rules.clear(); }

    bool take(Kind kind, const QString &name, Fault *fault)
    {
        for (qsizetype i = 0; i < m_rules.size(); ++i) {
            Rule &rule = m_rules[i];
            if (rule.fault.kind != kind || (!rule.name.isEmpty() && rule.name != name))
                continue;
            *fault = rule.fault;
            if (rule.remaining > 0 && --rule.remaining == 0)
                m_rules.removeAt(i);
            return true;
        }
        return false;
    }

    /// The drop a request gets whose name is one of names, before its body is read.
    TestHttpServer::Drop takeDrop(const QStringList &names, Kind before, Kind midBody)
    {
        Fault fault;
        for (const QString &name : names) {
            if (take(before, name, &fault))
                return TestHttpServer::Drop::BeforeBody;
            if (take(midBody, name, &fault))
                return TestHttpServer::Drop::MidBody;
        }
        return TestHttpServer::Drop::None;
    }

private:
    struct Rule
    {
        Fault fault;
        int remaining;
        QString name;
    };
    QList<Rule> m_rules;
};
