/*
 * Tests HttpEngine, HttpRequest and HttpResponse against a local TestGalleryServer, and in one
 * case against a bare QTcpServer. Request-building tests check url-encoded and multipart bodies,
 * their Content-Length and header order. Endpoint tests check how typed server addresses become
 * the main.php URL and Host header. Network tests send a request, wait on request_finished, whose
 * first argument is the error flag, and inspect the server's recorded requests, the engine's
 * cookies, error strings and upload progress. Server faults simulate drops, slow or endless
 * answers, HTML pages and extra cookies. HttpTraceCapture collects the HTTP trace to check that
 * secrets and file bytes are masked.
 */
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "gallery/albumtreemodel.h"
#include "gallery/galleryanswer.h"
#include "gallery/httpengine.h"
#include "gallery/httplogging.h"
#include "gallery/httprequest.h"
#include "gallery/httpresponse.h"
#include "gallery/remotegallery.h"
#include "gallery/sendfileinfo.h"
#include "gallery/wipe.h"
#include "testgalleryserver.h"

#include <functional>
#include <memory>

// Registers Fault with the meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(TestGalleryServer::Fault)

namespace {

// Filled by capture_message only while an HttpTraceCapture is alive; each new capture clears it
// first.
QStringList captured_messages;

// Keeps only messages whose category is the HTTP trace one; the rest are dropped, not passed on to
// the previous handler.
void capture_message(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (context.category && QByteArray(context.category) == "velbrin.http")
        captured_messages.append(text);
}

// Collects the velbrin.http trace while it lives, whatever the logging rules say.
class HttpTraceCapture
{
public:
    // Remembers whether debug output was on, so the destructor can put the category back as it
    // found it.
    HttpTraceCapture() : m_was_enabled(category().isDebugEnabled())
    {
        category().setEnabled(QtDebugMsg, true);
        captured_messages.clear();
        // The previous handler is restored in the destructor, so captures must end in the reverse
        // order they began.
        m_previous = qInstallMessageHandler(capture_message);
    }
    ~HttpTraceCapture()
    {
        qInstallMessageHandler(m_previous);
        category().setEnabled(QtDebugMsg, m_was_enabled);
    }
    // A copy would restore the handler and category a second time.
    HttpTraceCapture(const HttpTraceCapture &) = delete;
    HttpTraceCapture &operator=(const HttpTraceCapture &) = delete;

private:
    // lcHttp hands back a const category; the cast lets the capture switch its debug level at run
    // time.
    static QLoggingCategory &category() { return const_cast<QLoggingCategory &>(lcHttp()); }

    const bool m_was_enabled;
    QtMessageHandler m_previous = nullptr;
};

// Answers each request with answer once all of it has arrived, then closes the connection:
// a server whose status line we choose.
void answer_every_request(QTcpServer &server, const QByteArray &answer)
{
    // The lambda captures server by reference, so the server must outlive every connection it
    // accepts.
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, answer] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            // One shared buffer per socket, because readyRead may deliver the request in several
            // pieces.
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, received, answer] {
                *received += socket->readAll();
                // Nothing is parsed until the blank line that ends the headers has arrived.
                const qsizetype end = received->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                // Static so it is compiled once; it is matched only against the header block,
                // case-insensitively, since the field name's case may vary.
                static const QRegularExpression length_field(
                    QStringLiteral("\\r\\ncontent-length:\\s*(\\d+)"),
                    QRegularExpression::CaseInsensitiveOption);
                const QRegularExpressionMatch length =
                    length_field.match(QString::fromLatin1(received->left(end)));
                // Without Content-Length no body is awaited. For example, headers ending at index
                // 100 with a length of 5 need 100 + 4 + 5 = 109 bytes before answering.
                const qsizetype body = length.hasMatch() ? length.captured(1).toLongLong() : 0;
                if (received->size() < end + 4 + body)
                    return;
                // The answer goes out once, after the whole request is in, and the connection is
                // closed so the client reads to the end.
                socket->write(answer);
                socket->disconnectFromHost();
            });
        }
    });
}

// Builds a url-encoded login request for the engine's Host header and path, with protocol version
// 2.14 and the given credentials.
HttpRequest login_request(const HttpEngine &engine, const QString &user, const QString &password)
{
    HttpRequest request(HttpRequest::UrlEncoded, engine.host_header(), engine.request_path());
    request.add_field("g2_controller", "remote:GalleryRemote");
    request.add_field("g2_form[protocol_version]", "2.14");
    request.add_field("g2_form[cmd]", "login");
    request.add_field("g2_form[uname]", user);
    request.add_field("g2_form[password]", password);
    return request;
}

// An album-list request with no credentials; it only gets past the server's checks with a session
// cookie from an earlier login.
HttpRequest fetch_request(const HttpEngine &engine)
{
    HttpRequest request(HttpRequest::UrlEncoded, engine.host_header(), engine.request_path());
    request.add_field("g2_controller", "remote:GalleryRemote");
    request.add_field("g2_form[cmd]", "fetch-albums-prune");
    return request;
}

} // namespace

class TestHttpEngine : public QObject
{
    Q_OBJECT

private slots:
    void urlEncodedBody_data();
    void urlEncodedBody();
    void multipartBody();
    void multipartFileName_data();
    void multipartFileName();
    void addFileOnUrlEncodedIsIgnored();
    void endpoint_data();
    void endpoint();
    void cookiesFromAnswer();
    void sameCookieNameLastWins();
    void lostSessionDeletesCookie();
    void cookiesFollowTheirRules();
    void hostileAnswersEnd_data();
    void hostileAnswersEnd();
    void pagesAreAnswers_data();
    void pagesAreAnswers();
    void transportFailures_data();
    void transportFailures();
    void noHostFails();
    void uploadProgressNeverZeroTotal();
    void streamedBodyOnTheWire_data();
    void streamedBodyOnTheWire();
    void fileBodyOnTheWire_data();
    void fileBodyOnTheWire();
    void fileCutShortWhileSent();
    void fileChangedBeforeSend_data();
    void fileChangedBeforeSend();
    void traceMasksSecrets();
    void secretsCanBeWiped_data();
    void secretsCanBeWiped();
    void traceShowsKnownHttpVersion_data();
    void traceShowsKnownHttpVersion();
};

void TestHttpEngine::urlEncodedBody_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("body");

    // Fields are flattened as name, value pairs. Each pair is written as name=value followed by
    // '&', so every expected body ends with '&'.
    QTest::addRow("login fields") << QStringList{"g2_form[cmd]", "login", "g2_form[uname]",
                                                 "tester"}
                                  << QByteArray(
                                         "g2_form%5Bcmd%5D=login&g2_form%5Buname%5D=tester&");
    QTest::addRow("space becomes plus")
        << QStringList{"a", "1", "b", "x y"} << QByteArray("a=1&b=x+y&");
    QTest::addRow("reserved characters")
        << QStringList{"v", "a&b=c+d%e"} << QByteArray("v=a%26b%3Dc%2Bd%25e&");
    // '*', '-', '.' and '_' pass through unchanged, while '~' becomes %7E.
    QTest::addRow("unreserved kept, tilde escaped")
        << QStringList{"v", "*-._~"} << QByteArray("v=*-._%7E&");
    QTest::addRow("non-ASCII as UTF-8")
        << QStringList{"v", "Åsa ü"} << QByteArray("v=%C3%85sa+%C3%BC&");
    // A NUL ends the value: "ab", NUL, "cd" encodes only "ab".
    QTest::addRow("cut at zero") << QStringList{"v", QString("ab") + QChar(0) + "cd"}
                                 << QByteArray("v=ab&");
    QTest::addRow("empty value") << QStringList{"v", ""} << QByteArray("v=&");
}

void TestHttpEngine::urlEncodedBody()
{
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, body);

    HttpRequest request(HttpRequest::UrlEncoded, "example.org");
    // Content-Length is checked after every field, so the header follows the body as it grows, not
    // just at the end.
    for (int i = 0; i < fields.size(); i += 2) {
        request.add_field(fields.at(i), fields.at(i + 1));
        QCOMPARE(request.header_value("Content-Length"), QByteArray::number(request.body().size()));
    }
    QCOMPARE(request.body(), body);
    QCOMPARE(request.header_value("Content-Length"), QByteArray::number(body.size()));
}

void TestHttpEngine::multipartBody()
{
    HttpRequest request(HttpRequest::Multipart, "example.org", "/g/main.php");
    // Three headers at construction: host, Content-Type with its fixed boundary, and User-Agent.
    // Content-Length joins them fourth once the body is built.
    QCOMPARE(request.header_fields().size(), 3);
    QCOMPARE(request.header_fields().at(0).first, QByteArray("host"));
    QCOMPARE(request.header_fields().at(0).second, QByteArray("example.org"));
    QCOMPARE(request.header_value("Content-Type"),
             QByteArray("multipart/form-data; boundary=\"7d44e178b0434\""));
    QCOMPARE(request.header_value("User-Agent"),
             QByteArray("Gallery upload program by Tolvan/1.0"));

    request.add_field("g2_form[cmd]", "add-item");
    QCOMPARE(request.header_value("Content-Length"), QByteArray::number(request.body().size()));
    request.add_field("g2_form[caption]", "Ärlig");
    QCOMPARE(request.header_value("Content-Length"), QByteArray::number(request.body().size()));
    // The file bytes hold CR LF, text that starts like the boundary and a NUL, 12 bytes in all.
    // The expected body shows they go out raw, with no escaping and no cut at the NUL.
    const QByteArray data("\xff\xd8\r\n--7d44e\x00z", 12);
    // The file part is named g2_userfile and typed image/jpeg with binary transfer encoding, as
    // the expected body spells out.
    request.add_file("a.jpg", data);

    // The caption "Ärlig" appears as its UTF-8 bytes. The closing boundary carries a trailing "--"
    // and CR LF after the last part.
    const QByteArray expected =
        "--7d44e178b0434\r\n"
        "Content-Disposition: form-data; name=\"g2_form[cmd]\"\r\n\r\nadd-item\r\n"
        "--7d44e178b0434\r\n"
        "Content-Disposition: form-data; name=\"g2_form[caption]\"\r\n\r\n\xc3\x84rlig\r\n"
        "--7d44e178b0434\r\n"
        "Content-Disposition: form-data; name=\"g2_userfile\"; filename=\"a.jpg\"\r\n"
        "Content-Type: image/jpeg\r\nContent-Transfer-Encoding: binary\r\n\r\n" +
        data + "\r\n--7d44e178b0434--\r\n";
    QCOMPARE(request.body(), expected);
    QCOMPARE(request.header_value("Content-Length"), QByteArray::number(expected.size()));
    const QList<QByteArray> order{"host", "Content-Type", "User-Agent", "Content-Length"};
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(request.header_fields().at(i).first, order.at(i));

    // With no fields, the body begins directly with the file part and ends with the file bytes and
    // the closing boundary.
    HttpRequest file_only(HttpRequest::Multipart, "example.org");
    file_only.add_file("b.jpg", "x");
    QVERIFY(file_only.body().startsWith("--7d44e178b0434\r\nContent-Disposition: form-data; "
                                        "name=\"g2_userfile\"; filename=\"b.jpg\""));
    QVERIFY(file_only.body().endsWith("x\r\n--7d44e178b0434--\r\n"));
}

void TestHttpEngine::multipartFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("parameter");
    QTest::addRow("ASCII") << QString("IMG_1.jpg") << QByteArray("IMG_1.jpg");
    QTest::addRow("Latin-1 letter in UTF-8")
        << QString("Café.jpg") << QByteArray("Caf\xc3\xa9.jpg");
    QTest::addRow("outside Latin-1 in UTF-8") << QString("Łódź.jpg")
                                              << QByteArray("\xc5\x81\xc3\xb3"
                                                            "d\xc5\xba.jpg");
    QTest::addRow("emoji in UTF-8") << QString("a😀.jpg") << QByteArray("a\xf0\x9f\x98\x80.jpg");
    // Only the quote, CR and LF are percent-encoded in the filename parameter; other characters
    // stay as UTF-8 bytes.
    QTest::addRow("quote and line breaks escaped")
        << QString("a\"b\r\nc.jpg") << QByteArray("a%22b%0D%0Ac.jpg");
}

void TestHttpEngine::multipartFileName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, parameter);
    HttpRequest request(HttpRequest::Multipart, "h");
    request.add_file(name, "data");
    // The whole body is printed if the parameter is not found.
    QVERIFY2(request.body().contains("filename=\"" + parameter + "\"\r\n"),
             request.body().constData());
}

void TestHttpEngine::addFileOnUrlEncodedIsIgnored()
{
    HttpRequest request(HttpRequest::UrlEncoded, "h");
    request.add_field("a", "1");
    request.add_file("x.jpg", "bytes");
    // add_file is ignored on a url-encoded request: the body stays "a=1&", 4 bytes, and
    // Content-Length matches.
    QCOMPARE(request.body(), QByteArray("a=1&"));
    QCOMPARE(request.header_value("Content-Length"), QByteArray("4"));
}

void TestHttpEngine::endpoint_data()
{
    // Columns: the typed address, the expected endpoint (empty when set_host must refuse it), and
    // the expected Host header.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");

    // Without a scheme, http is assumed and "/main.php" is appended after any path.
    QTest::addRow("bare host") << "gallery.example.org"
                               << "http://gallery.example.org/main.php"
                               << "gallery.example.org";
    QTest::addRow("host and port") << "localhost:8080"
                                   << "http://localhost:8080/main.php"
                                   << "localhost:8080";
    // The Host header carries only host and port; the path stays in the URL.
    QTest::addRow("host with path") << "example.org/g"
                                    << "http://example.org/g/main.php"
                                    << "example.org";
    QTest::addRow("host, port and path") << "example.org:8080/gallery2"
                                         << "http://example.org:8080/gallery2/main.php"
                                         << "example.org:8080";
    // A path already ending in main.php is not extended, and a trailing slash does not produce a
    // double slash.
    QTest::addRow("host, path and main.php") << "example.org/gallery2/main.php"
                                             << "http://example.org/gallery2/main.php"
                                             << "example.org";
    QTest::addRow("host, path and trailing slash") << "example.org/gallery2/"
                                                   << "http://example.org/gallery2/main.php"
                                                   << "example.org";
    QTest::addRow("http with path") << "http://example.org/gallery2"
                                    << "http://example.org/gallery2/main.php"
                                    << "example.org";
    QTest::addRow("trailing slash") << "http://example.org/g/"
                                    << "http://example.org/g/main.php"
                                    << "example.org";
    QTest::addRow("main.php not doubled") << "https://example.org:8443/g/main.php"
                                          << "https://example.org:8443/g/main.php"
                                          << "example.org:8443";
    QTest::addRow("https with main.php") << "https://example.org/gallery2/main.php"
                                         << "https://example.org/gallery2/main.php"
                                         << "example.org";
    // A default port is neither added to the URL nor written into the Host header.
    QTest::addRow("https default port") << "https://example.org"
                                        << "https://example.org/main.php"
                                        << "example.org";
    // An explicit ":80" stays in the URL but is left out of the Host header.
    QTest::addRow("explicit port 80 omitted") << "http://example.org:80/x"
                                              << "http://example.org:80/x/main.php"
                                              << "example.org";
    // Addresses pasted from a browser lose their query and fragment, and index.php is replaced by
    // main.php.
    QTest::addRow("browser: item query") << "http://example.org/gallery2/main.php?g2_itemId=7"
                                         << "http://example.org/gallery2/main.php"
                                         << "example.org";
    QTest::addRow("browser: view query and fragment")
        << "https://example.org/gallery2/main.php?g2_view=core.ShowItem&g2_itemId=7#x"
        << "https://example.org/gallery2/main.php"
        << "example.org";
    QTest::addRow("browser: index.php") << "http://example.org/gallery2/index.php"
                                        << "http://example.org/gallery2/main.php"
                                        << "example.org";
    QTest::addRow("browser: index.php with query")
        << "http://example.org/gallery2/index.php?g2_view=core.ShowItem&g2_itemId=7"
        << "http://example.org/gallery2/main.php"
        << "example.org";
    QTest::addRow("browser: fragment after slash") << "http://example.org/gallery2/#top"
                                                   << "http://example.org/gallery2/main.php"
                                                   << "example.org";
    QTest::addRow("browser: query without path") << "http://example.org?g2_itemId=7"
                                                 << "http://example.org/main.php"
                                                 << "example.org";
    QTest::addRow("browser: host and query, no scheme") << "example.org/g2/main.php?g2_itemId=7"
                                                        << "http://example.org/g2/main.php"
                                                        << "example.org";
    // Spaces, tabs and newlines around the address are trimmed before it is parsed.
    QTest::addRow("surrounding whitespace") << " \thttp://example.org/gallery2/ \n"
                                            << "http://example.org/gallery2/main.php"
                                            << "example.org";
    // IPv6 literals keep their brackets in both the URL and the Host header.
    QTest::addRow("IPv6 literal, port and path") << "[::1]:8080/g2"
                                                 << "http://[::1]:8080/g2/main.php"
                                                 << "[::1]:8080";
    QTest::addRow("IPv6 literal with scheme") << "https://[2001:db8::1]/g2"
                                              << "https://[2001:db8::1]/g2/main.php"
                                              << "[2001:db8::1]";
    // An upper-case scheme is accepted and written in lower case.
    QTest::addRow("upper-case scheme") << "HTTP://example.org/gallery2"
                                       << "http://example.org/gallery2/main.php"
                                       << "example.org";
    QTest::addRow("upper-case https and index.php") << "HTTPS://example.org:8443/g/index.php"
                                                    << "https://example.org:8443/g/main.php"
                                                    << "example.org:8443";

    // Refused rows: set_host returns false, the endpoint is empty, and host_header holds the typed
    // text unchanged, whitespace included.
    QTest::addRow("empty") << ""
                           << ""
                           << "";
    QTest::addRow("only whitespace") << " \t "
                                     << ""
                                     << " \t ";
    QTest::addRow("ftp scheme") << "ftp://example.org"
                                << ""
                                << "ftp://example.org";
    QTest::addRow("file scheme") << "file:///srv/gallery2"
                                 << ""
                                 << "file:///srv/gallery2";
    QTest::addRow("scheme without slashes") << "file:/srv/gallery2"
                                            << ""
                                            << "file:/srv/gallery2";
    QTest::addRow("http without slashes") << "http:example.org"
                                          << ""
                                          << "http:example.org";
    QTest::addRow("space inside") << "exa mple.org"
                                  << ""
                                  << "exa mple.org";
    QTest::addRow("space in the path") << "http://example.org/my gallery"
                                       << ""
                                       << "http://example.org/my gallery";
    // An address carrying a user name or password is refused, with or without a scheme.
    QTest::addRow("user and password") << "http://user:pw@example.org/g2"
                                       << ""
                                       << "http://user:pw@example.org/g2";
    QTest::addRow("user and password, no scheme") << "user:pw@example.org/g2"
                                                  << ""
                                                  << "user:pw@example.org/g2";
    QTest::addRow("user and digit password, no scheme") << "user:123@example.org"
                                                        << ""
                                                        << "user:123@example.org";
    QTest::addRow("user name only") << "user@example.org"
                                    << ""
                                    << "user@example.org";
    QTest::addRow("scheme only") << "https://"
                                 << ""
                                 << "https://";
    QTest::addRow("no host before the path") << "http:///gallery2"
                                             << ""
                                             << "http:///gallery2";
    QTest::addRow("port and path only") << ":8080/gallery2"
                                        << ""
                                        << ":8080/gallery2";
    QTest::addRow("path only") << "/gallery2"
                               << ""
                               << "/gallery2";
    QTest::addRow("query only") << "?g2_itemId=7"
                                << ""
                                << "?g2_itemId=7";
    // Refused because the port is above 65535.
    QTest::addRow("port out of range") << "example.org:99999"
                                       << ""
                                       << "example.org:99999";
    // An IPv6 address without brackets is refused, since its colons cannot be told apart from a
    // port.
    QTest::addRow("IPv6 without brackets") << "::1"
                                           << ""
                                           << "::1";
}

void TestHttpEngine::endpoint()
{
    QFETCH(QString, server);
    QFETCH(QString, url);
    QFETCH(QString, host);
    HttpEngine engine;
    // set_host's result must match whether a URL is expected in this row.
    QCOMPARE(engine.set_host(server), !url.isEmpty());
    QCOMPARE(engine.endpoint().toString(), url);
    // Compared for refused input too, where host_header keeps the raw typed text.
    QCOMPARE(engine.host_header(), host);
}

void TestHttpEngine::cookiesFromAnswer()
{
    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addDemoAlbums();
    QVERIFY(server.start());
    HttpEngine engine;
    QVERIFY(engine.set_host(server.url()));
    HttpResponse response;
    QSignalSpy finished(&engine, &HttpEngine::request_finished);

    // Login's answer sets the session cookie, which the engine keeps for later requests.
    engine.send_request(login_request(engine, "tester", "pw"), &response);
    QVERIFY(finished.wait());
    // The first argument of request_finished is the error flag; false means the exchange
    // succeeded.
    QCOMPARE(finished.last().at(0).toBool(), false);
    QCOMPARE(engine.cookies().size(), 1);
    const QByteArray session = engine.cookies().at(0).value();
    QVERIFY(!session.isEmpty());
    QCOMPARE(server.requests().at(0).header("Cookie"), QByteArray());
    QCOMPARE(server.requests().at(0).header("host"),
             "127.0.0.1:" + QByteArray::number(server.port()));

    // The album answer sets no cookie: the stored one goes out again, twice.
    for (int i = 1; i <= 2; ++i) {
        // Each fetch sends back the session cookie taken from the login answer.
        engine.send_request(fetch_request(engine), &response);
        QVERIFY(finished.wait());
        QCOMPARE(server.requests().at(i).header("Cookie"), "GALLERYSID=" + session);
    }

    // A new login replaces the session cookie rather than adding to it.
    engine.send_request(login_request(engine, "tester", "pw"), &response);
    QVERIFY(finished.wait());
    QCOMPARE(engine.cookies().size(), 1);
    QVERIFY(engine.cookies().at(0).value() != session);

    // After clear_cookies, the next request goes out without a Cookie header.
    engine.clear_cookies();
    engine.send_request(fetch_request(engine), &response);
    QVERIFY(finished.wait());
    QCOMPARE(server.requests().last().header("Cookie"), QByteArray());
}

void TestHttpEngine::sameCookieNameLastWins()
{
    TestGalleryServer server;
    server.addUser("tester", "pw");
    // Under this fault the engine must still end with exactly one non-empty cookie and send that
    // same one back.
    server.setFault(TestGalleryServer::Fault::blankCookieFirst());
    QVERIFY(server.start());
    HttpEngine engine;
    QVERIFY(engine.set_host(server.url()));
    HttpResponse response;
    QSignalSpy finished(&engine, &HttpEngine::request_finished);

    engine.send_request(login_request(engine, "tester", "pw"), &response);
    QVERIFY(finished.wait());
    QCOMPARE(engine.cookies().size(), 1);
    QVERIFY(!engine.cookies().at(0).value().isEmpty());
    engine.send_request(fetch_request(engine), &response);
    QVERIFY(finished.wait());
    QCOMPARE(server.requests().last().header("Cookie"),
             "GALLERYSID=" + engine.cookies().at(0).value());
}

void TestHttpEngine::cookiesFollowTheirRules()
{
    TestGalleryServer server;
    server.addUser("tester", "pw");
    // Another site's domain, control characters, a secure cookie over plain HTTP, a path the
    // gallery is not under: none of them may come back. One fit cookie does.
    server.setFault(TestGalleryServer::Fault::extraCookies("OTHER=x; Domain=other.example\n"
                                                           "GALLERYSID=evil; Domain=127.0.0.2\n"
                                                           "BAD=a\x01"
                                                           "b\x7f"
                                                           "c\n"
                                                           "SEC=1; Secure\n"
                                                           "PATHED=1; Path=/elsewhere\n"
                                                           "GOOD=1; Path=/gallery2"));
    QVERIFY(server.start());
    HttpEngine engine;
    QVERIFY(engine.set_host(server.url()));
    HttpResponse response;
    QSignalSpy finished(&engine, &HttpEngine::request_finished);
    engine.send_request(login_request(engine, "tester", "pw"), &response);
    QVERIFY(finished.wait());
    QVERIFY(!engine.cookies().isEmpty());
    const QByteArray session = engine.cookies().first().value();
    QVERIFY(!session.isEmpty() && session != "evil");

    engine.send_request(fetch_request(engine), &response);
    QVERIFY(finished.wait());
    // Only the session cookie and GOOD return, in that order, joined by "; "; each other cookie
    // was refused.
    QCOMPARE(server.requests().last().header("Cookie"), "GALLERYSID=" + session + "; GOOD=1");

    // A cookie set again is replaced, not added beside the old one.
    server.setFault(TestGalleryServer::Fault::extraCookies("GOOD=2; Path=/gallery2"));
    // The first fetch receives GOOD=2, and the second shows that value sent back in place of
    // GOOD=1.
    engine.send_request(fetch_request(engine), &response);
    QVERIFY(finished.wait());
    engine.send_request(fetch_request(engine), &response);
    QVERIFY(finished.wait());
    QCOMPARE(server.requests().last().header("Cookie"), "GALLERYSID=" + session + "; GOOD=2");
}

void TestHttpEngine::hostileAnswersEnd_data()
{
    // limit caps the answer size in bytes; deadline is the time allowed for the answer, in
    // milliseconds.
    QTest::addColumn<TestGalleryServer::Fault>("fault");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("deadline");
    QTest::addColumn<QString>("text");

    // A 2 MiB cap with a 60 s deadline, so the size cap ends the endless body before the deadline
    // does.
    QTest::addRow("endless answer")
        << TestGalleryServer::Fault::endlessBody() << qint64(2 * 1024 * 1024) << 60000
        << "The server's answer is too large (over 2.0 MiB).";
    // Default size limit with a 2 s deadline; the error text states that deadline in seconds.
    QTest::addRow("one byte now and then")
        << TestGalleryServer::Fault::slowDrip(200) << HttpEngine::DefaultAnswerLimit << 2000
        << "The server did not finish its answer within 2 seconds.";
    // The album list states its length: refused before any of it is read.
    QTest::addRow("stated length over the limit")
        << TestGalleryServer::Fault() << qint64(64 * 1024) << 60000
        << "The server's answer is too large (over 64.0 KiB).";
}

void TestHttpEngine::hostileAnswersEnd()
{
    QFETCH(TestGalleryServer::Fault, fault);
    QFETCH(qint64, limit);
    QFETCH(int, deadline);
    QFETCH(QString, text);

    // A server elsewhere: on its own thread, so it sends as fast as it can while the client
    // reads, as a remote one would.
    QThread thread;
    thread.start();
    // A plain object moved to the thread, so invokeMethod on it runs work there.
    QObject there;
    there.moveToThread(&thread);
    TestGalleryServer *server = nullptr;
    QString url;
    const auto onServerThread = [&there](const std::function<void()> &work) {
        // BlockingQueuedConnection makes the calling thread wait until the work has run, so server
        // and url are set on return.
        QMetaObject::invokeMethod(&there, work, Qt::BlockingQueuedConnection);
    };
    onServerThread([&] {
        server = new TestGalleryServer;
        server->addUser("tester", "pw");
        server->addAlbum("7", "Gallery", "0");
        // 1992 child albums under album 7 make the album list big enough for the 64 KiB row to
        // refuse it.
        for (int n = 8; n < 2000; ++n)
            server->addAlbum(QString::number(n), "An album with a title", "7");
        if (server->start())
            url = server->url();
    });
    // Deletes the server on its own thread and stops the thread, even when a QVERIFY returns
    // early.
    const auto stopServer = qScopeGuard([&] {
        onServerThread([&] { delete server; });
        thread.quit();
        thread.wait();
    });
    QVERIFY(!url.isEmpty());

    HttpEngine engine;
    QVERIFY(engine.set_host(url));
    HttpResponse response;
    QSignalSpy finished(&engine, &HttpEngine::request_finished);
    // Login runs under the default limits; only the fetch meets the row's limit and deadline.
    engine.send_request(login_request(engine, "tester", "pw"), &response);
    QVERIFY(finished.wait());

    // A default Fault has kind None, as in the stated-length row, and is not set.
    if (fault.kind != TestGalleryServer::FaultKind::None)
        onServerThread([&] { server->setFault(fault); });
    // Set after login and before the fetch, so they apply to the next request.
    engine.set_answer_limit(limit);
    engine.set_deadline(deadline);
    engine.send_request(fetch_request(engine), &response);
    // A longer wait than usual leaves room for the 2 s deadline and for reading 2 MiB.
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.last().at(0).toBool(), true);
    QCOMPARE(engine.error_string(), text);
    // The request ended with an error, not a cancel, and the engine is idle again.
    QVERIFY(!engine.was_cancelled());
    QVERIFY(!engine.is_running());
}

void TestHttpEngine::lostSessionDeletesCookie()
{
    TestGalleryServer server;
    server.addUser("tester", "pw");
    QVERIFY(server.start());
    HttpEngine engine;
    QVERIFY(engine.set_host(server.url()));
    HttpResponse response;
    QSignalSpy finished(&engine, &HttpEngine::request_finished);
    engine.send_request(login_request(engine, "tester", "pw"), &response);
    QVERIFY(finished.wait());
    QCOMPARE(engine.cookies().size(), 1);

    // The server forgets its sessions, so the fetch answer deletes GALLERYSID with Max-Age=0.
    server.expireSessions();
    engine.send_request(fetch_request(engine), &response);
    QVERIFY(finished.wait());
    // Not an error flag: an HTTP answer arrived, even though the session is gone.
    QCOMPARE(finished.last().at(0).toBool(), false);
    QCOMPARE(response.header_value("Set-Cookie"),
             QByteArray("GALLERYSID=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT; Max-Age=0; "
                        "path=/gallery2/"));
    // The engine follows the deleting Set-Cookie and holds no cookie afterwards.
    QCOMPARE(engine.cookies().size(), 0);
}

void TestHttpEngine::pagesAreAnswers_data()
{
    QTest::addColumn<TestGalleryServer::Fault>("fault");
    QTest::addColumn<int>("statusCode");
    QTest::addColumn<QByteArray>("bodyPart");

    QTest::addRow("500 page") << TestGalleryServer::Fault::htmlPage(500, "Database Error") << 500
                              << QByteArray("<title>Database Error</title>");
    QTest::addRow("404 page") << TestGalleryServer::Fault::htmlPage(404, "Item not found") << 404
                              << QByteArray("Item not found");
    // A 302 comes back as the answer with its own page and is not followed.
    QTest::addRow("redirect not followed")
        << TestGalleryServer::Fault::redirect() << 302 << QByteArray("<title>Found</title>");
}

void TestHttpEngine::pagesAreAnswers()
{
    QFETCH(TestGalleryServer::Fault, fault);
    QFETCH(int, statusCode);
    QFETCH(QByteArray, bodyPart);

    TestGalleryServer server;
    server.setFault(fault);
    QVERIFY(server.start());
    HttpEngine engine;
    QVERIFY(engine.set_host(server.url()));
    HttpResponse response;
    QSignalSpy finished(&engine, &HttpEngine::request_finished);
    engine.send_request(fetch_request(engine), &response);
    QVERIFY(finished.wait());
    // One finish without the error flag: HTTP error pages reach the caller with their status code
    // and body.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(response.m_status_code, statusCode);
    QVERIFY(response.m_body.contains(bodyPart));
    // Only one request reached the server, so nothing was re-sent or followed.
    QCOMPARE(server.requests().size(), 1);
}

void TestHttpEngine::transportFailures_data()
{
    QTest::addColumn<TestGalleryServer::Fault>("fault");
    QTest::addRow("dropped before body") << TestGalleryServer::Fault::dropBeforeBody();
    QTest::addRow("dropped in the body") << TestGalleryServer::Fault::dropMidBody();
    QTest::addRow("no answer in time") << TestGalleryServer::Fault::delay(3000);
}

void TestHttpEngine::transportFailures()
{
    QFETCH(TestGalleryServer::Fault, fault);
    TestGalleryServer server;
    QVERIFY(server.start());
    HttpEngine engine;
    // A 500 ms transfer timeout makes the three-second delay row fail well within the wait below.
    engine.set_transfer_timeout(500);
    QVERIFY(engine.set_host(server.url()));
    HttpResponse response;
    // A body filled in beforehand shows that a failed request leaves the response's body
    // untouched.
    response.m_body = "earlier body";
    QSignalSpy finished(&engine, &HttpEngine::request_finished);

    // -1 applies the fault to every request, so no retry can succeed.
    server.setFault(fault, -1);
    HttpRequest request(HttpRequest::Multipart, engine.host_header(), engine.request_path());
    request.add_field("g2_form[cmd]", "add-item");
    request.add_file("a.jpg", QByteArray(512 * 1024, 'x'));
    engine.send_request(request, &response);
    // Up to 10 s, to leave room for the timeout and for connection handling.
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(!engine.error_string().isEmpty());
    QCOMPARE(response.m_body, QByteArray("earlier body"));
    QVERIFY(!engine.is_running());
}

void TestHttpEngine::noHostFails()
{
    HttpEngine engine;
    HttpResponse response;
    QSignalSpy finished(&engine, &HttpEngine::request_finished);
    // No host set: the engine refuses, yet reports through request_finished like any other end.
    engine.send_request(HttpRequest(HttpRequest::UrlEncoded, ""), &response);
    QCOMPARE(finished.size(), 0); // reported from the event loop, like any other end
    QVERIFY(finished.wait());
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(engine.error_string(), QString("No server address is set."));

    // A port nobody listens on: refused.
    QTcpServer probe;
    // Listening and then closing gives a local port that nothing listens on at that moment.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    QVERIFY(engine.set_host(QString("127.0.0.1:%1").arg(port)));
    engine.send_request(fetch_request(engine), &response);
    QVERIFY(finished.wait());
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.at(1).at(0).toBool(), true);
    // Where nothing answered, so a wrong port shows.
    QVERIFY2(engine.error_string().contains("refused", Qt::CaseInsensitive) &&
                 engine.error_string().contains(QString("127.0.0.1:%1").arg(port)),
             qPrintable(engine.error_string()));
}

void TestHttpEngine::uploadProgressNeverZeroTotal()
{
    TestGalleryServer server;
    QVERIFY(server.start());
    HttpEngine engine;
    QVERIFY(engine.set_host(server.url()));
    HttpResponse response;
    QSignalSpy finished(&engine, &HttpEngine::request_finished);
    QSignalSpy progress(&engine, &HttpEngine::data_send_progress);

    HttpRequest request(HttpRequest::Multipart, engine.host_header(), engine.request_path());
    request.add_field("g2_form[cmd]", "add-item");
    request.add_file("a.jpg", QByteArray(4 * 1024 * 1024, 'x'));
    engine.send_request(request, &response);
    QVERIFY(finished.wait());
    QVERIFY(!progress.isEmpty());
    // Each progress step reports the full body size as its total, never zero, and the count sent
    // never passes it.
    for (const QList<QVariant> &step : std::as_const(progress)) {
        QCOMPARE(step.at(1).toInt(), int(request.body().size()));
        QVERIFY(step.at(0).toInt() <= step.at(1).toInt());
    }
}

void TestHttpEngine::streamedBodyOnTheWire_data()
{
    // drops is how many requests the server cuts mid-body (-1 for all); error is whether
    // request_finished must report failure.
    QTest::addColumn<int>("drops");
    QTest::addColumn<bool>("error");
    QTest::addRow("one connection") << 0 << false;
    // Qt sends the request again on a new connection; the body must start over intact.
    QTest::addRow("re-sent after a drop mid-body") << 1 << false;
    QTest::addRow("every attempt dropped") << -1 << true;
}

void TestHttpEngine::streamedBodyOnTheWire()
{
    QFETCH(int, drops);
    QFETCH(bool, error);

    TestGalleryServer server;
    QVERIFY(server.start());
    HttpEngine engine;
    QVERIFY(engine.set_host(server.url()));
    HttpResponse response;
    QSignalSpy finished(&engine, &HttpEngine::request_finished);
    QSignalSpy progress(&engine, &HttpEngine::data_send_progress);

    QByteArray data(6 * 1024 * 1024 + 3, Qt::Uninitialized);
    // Each byte is derived from its own index, so a piece sent twice or out of order changes the
    // body.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 2654435761u) >> 13);
    HttpRequest request(HttpRequest::Multipart, engine.host_header(), engine.request_path());
    request.add_field("g2_form[cmd]", "add-item");
    request.add_field("g2_form[caption]", "Ärlig");
    request.add_file("big.jpg", data);
    bool shared = false;
    // One body part must share the caller's array (same data pointer), showing add_file took the
    // bytes without copying them.
    for (const QByteArray &part : request.body_parts())
        shared = shared || part.constData() == data.constData();
    QVERIFY2(shared, "the file bytes were copied into the request");

    if (drops != 0)
        server.setFault(TestGalleryServer::Fault::dropMidBody(), drops);
    engine.send_request(request, &response);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.size(), 1);
    QVERIFY(!server.requests().isEmpty());
    const TestGalleryServer::ReceivedRequest received = server.requests().last();
    // Whether Qt re-sends after a single drop depends on when it notices the close; when it
    // does not, the drop must end as a transport failure, never as a half-sent success.
    if (drops == 1 && finished.at(0).at(0).toBool()) {
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(received.dropped);
        QVERIFY(!engine.error_string().isEmpty());
        return;
    }
    QCOMPARE(finished.at(0).at(0).toBool(), error);
    QCOMPARE(received.dropped, error);
    if (error) {
        QVERIFY(!engine.error_string().isEmpty());
        // The next request goes out on a fresh connection as usual.
        server.clearFaults();
        engine.send_request(fetch_request(engine), &response);
        QVERIFY(finished.wait());
        QCOMPARE(finished.at(1).at(0).toBool(), false);
        QCOMPARE(server.requests().last().command(), QString("fetch-albums-prune"));
        return;
    }
    // One request per drop plus the one that completed, and the last arrived whole.
    QCOMPARE(server.requests().size(), drops + 1);
    const QByteArray expected = request.body();
    QCOMPARE(received.header("Content-Length"), QByteArray::number(expected.size()));
    QVERIFY(received.body == expected);
    // Keeps received headers whose values match the request's, lower-cased, in arrival order; the
    // engine's four must arrive in the order they were added.
    QList<QByteArray> order;
    for (const auto &field : received.headers) {
        if (request.header_value(field.first) == field.second)
            order.append(field.first.toLower());
    }
    QCOMPARE(order, QList<QByteArray>({"host", "content-type", "user-agent", "content-length"}));
    QVERIFY(!progress.isEmpty());
    // The last progress step reports the whole body sent out of the whole body.
    QCOMPARE(progress.last().at(0).toLongLong(), qlonglong(expected.size()));
    QCOMPARE(progress.last().at(1).toLongLong(), qlonglong(expected.size()));
}

void TestHttpEngine::secretsCanBeWiped_data()
{
    // Passed as an int because the row data holds the enum's value; the constructor takes it as
    // such.
    QTest::addColumn<int>("kind");
    QTest::addRow("url-encoded") << int(HttpRequest::UrlEncoded);
    QTest::addRow("multipart") << int(HttpRequest::Multipart);
}

void TestHttpEngine::secretsCanBeWiped()
{
    QFETCH(int, kind);
    // The password sits in a piece of its own, which nothing grows or copies: the request's
    // last copy can wipe it, and no field around it goes with it.
    HttpRequest request(kind, "example.org");
    request.add_field("g2_form[cmd]", "login");
    request.add_field("g2_form[password]", "pa55 w\u00f6rd");
    request.add_field("g2_form[uname]", "anna");
    // The password as it appears in the body: form-encoded ("+" for the space, UTF-8
    // percent-escapes) for url-encoded requests, raw UTF-8 for multipart.
    const QByteArray secret = kind == HttpRequest::UrlEncoded ? QByteArray("pa55+w%C3%B6rd")
                                                              : QString("pa55 w\u00f6rd").toUtf8();
    QList<QByteArray> holding;
    for (const QByteArray &part : request.body_parts()) {
        if (part.contains(secret))
            holding.append(part);
    }
    // Exactly one piece holds the password, and that piece holds neither neighbouring field.
    QCOMPARE(holding.size(), 1);
    QVERIFY(!holding.first().contains("login"));
    QVERIFY(!holding.first().contains("anna"));
    QVERIFY(request.body().contains(secret));

    // Wiping overwrites an array in place when nothing else shares it, never a shared one.
    QByteArray alone = holding.takeFirst();
    QByteArray shared = alone;
    // The second reference makes the array shared, so wipe_unshared leaves it as it was.
    wipe_unshared(shared);
    QVERIFY(shared.contains(secret));
    shared = QByteArray();
    // With the other reference gone and the array detached, alone owns its bytes, which the wipe
    // zeroes in place at the same address.
    alone.detach();
    const char *bytes = alone.constData();
    wipe_unshared(alone);
    QCOMPARE(alone.constData(), bytes);
    QCOMPARE(alone, QByteArray(alone.size(), '\0'));
    // The QString form of wipe_unshared fills the string with four null characters.
    QString text = QStringLiteral("pa55");
    text.detach();
    wipe_unshared(text);
    QCOMPARE(text, QString(4, QChar()));
}

namespace {

// A file of count bytes that differ from place to place, so a piece out of order shows.
QString write_pattern_file(const QTemporaryDir &dir, const QString &name, qint64 count)
{
    // Uses the same index-derived byte pattern as the streamed test.
    QByteArray data(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 2654435761u) >> 13);
    QFile file(dir.filePath(name));
    // Returns an empty path when the file cannot be opened or written whole; callers check for
    // that.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return {};
    return file.fileName();
}

} // namespace

void TestHttpEngine::fileBodyOnTheWire_data()
{
    QTest::addColumn<int>("drops");
    QTest::addRow("one connection") << 0;
    // Qt sends the request again on a new connection and seeks the body back: the file must
    // be read again from its start.
    QTest::addRow("re-sent after a drop mid-body") << 1;
}

// A file piece goes out as read from the file, byte for byte the body a request built from
// the same bytes in memory would send.
void TestHttpEngine::fileBodyOnTheWire()
{
    QFETCH(int, drops);
    QTemporaryDir dir;
    const QString path = write_pattern_file(dir, "big.jpg", 6 * 1024 * 1024 + 5);
    QVERIFY(!path.isEmpty());
    TestGalleryServer server;
    QVERIFY(server.start());
    HttpEngine engine;
    QVERIFY(engine.set_host(server.url()));
    HttpResponse response;
    QSignalSpy finished(&engine, &HttpEngine::request_finished);
    QSignalSpy progress(&engine, &HttpEngine::data_send_progress);

    // One builder for both file-backed and in-memory data, with a field after the file so bytes
    // follow the file part.
    const auto build = [&engine](const UploadData &data) {
        HttpRequest request(HttpRequest::Multipart, engine.host_header(), engine.request_path());
        request.add_field("g2_form[cmd]", "add-item");
        request.add_field("g2_form[caption]", "Ärlig");
        request.add_file("big.jpg", data);
        request.add_field("after", "the file");
        return request;
    };
    // fromFile is given the size the file is expected to have when the request is sent.
    const UploadData fromFile = UploadData::fromFile(path, QFileInfo(path).size());
    const HttpRequest request = build(fromFile);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The reference body built from the file's bytes in memory; the file-backed request must match
    // it in size, Content-Length and bytes on the wire.
    const QByteArray expected = build(UploadData(file.readAll())).body();
    QCOMPARE(request.body_size(), qint64(expected.size()));
    QCOMPARE(request.header_value("Content-Length"), QByteArray::number(expected.size()));
    // The trace equals one built from the same number of 'x' bytes, so it does not depend on the
    // file's content.
    QCOMPARE(request.trace_body(),
             build(UploadData(QByteArray(fromFile.size(), 'x'))).trace_body());

    if (drops != 0)
        server.setFault(TestGalleryServer::Fault::dropMidBody(), drops);
    engine.send_request(request, &response);
    QVERIFY(finished.wait(20000));
    // Whether Qt re-sends after a drop depends on when it notices the close; when it does
    // not, the drop ends as a transport failure, never as a half-sent success.
    if (drops == 1 && finished.at(0).at(0).toBool()) {
        QVERIFY(server.requests().last().dropped);
        return;
    }
    // Otherwise the upload succeeded, with one request per drop plus the complete one.
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(server.requests().size(), drops + 1);
    const TestGalleryServer::ReceivedRequest received = server.requests().last();
    QCOMPARE(received.header("Content-Length"), QByteArray::number(expected.size()));
    QVERIFY(received.body == expected);
    QCOMPARE(progress.last().at(0).toLongLong(), qlonglong(expected.size()));
}

// A photo cut short while it is read for the wire ends the request with a reason, instead of
// a body of the stated length with other bytes in it or a wait for bytes that never come.
void TestHttpEngine::fileCutShortWhileSent()
{
    QTemporaryDir dir;
    const QString path = write_pattern_file(dir, "cut.jpg", 24 * 1024 * 1024);
    QVERIFY(!path.isEmpty());
    TestGalleryServer server;
    QVERIFY(server.start());
    // 24 MiB read at 2 MiB a second takes 12 s, beyond the 10 s wait, so only the cut can end the
    // request in time.
    server.setReadThrottle(2 * 1024 * 1024);
    HttpEngine engine;
    QVERIFY(engine.set_host(server.url()));
    HttpResponse response;
    QSignalSpy finished(&engine, &HttpEngine::request_finished);
    bool cut = false;
    // On the first progress with bytes already sent, the file is cut to 1 MiB while the engine is
    // still reading it; cut records whether the resize worked.
    connect(&engine, &HttpEngine::data_send_progress, this, [&](int done, int) {
        if (done > 0 && !cut)
            cut = QFile::resize(path, 1024 * 1024);
    });

    HttpRequest request(HttpRequest::Multipart, engine.host_header(), engine.request_path());
    request.add_field("g2_form[cmd]", "add-item");
    // The engine expects 24 MiB, which the cut file can no longer give.
    request.add_file("cut.jpg", UploadData::fromFile(path, 24 * 1024 * 1024));
    engine.send_request(request, &response);
    // At the server's pace the whole body would take twelve seconds.
    QVERIFY(finished.wait(10000));
    QVERIFY(cut);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    // The error names the file's path.
    QCOMPARE(engine.error_string(), path + " changed while it was being sent.");
    QVERIFY(!engine.was_cancelled());
    QVERIFY(!engine.is_running());
}

void TestHttpEngine::fileChangedBeforeSend_data()
{
    QTest::addColumn<QString>("change");
    QTest::addRow("removed") << "remove";
    QTest::addRow("grown") << "grow";
    QTest::addRow("a folder now") << "folder";
}

// A file that is no longer what was prepared is not sent at all: the request fails at once
// with the reason, and nothing reaches the server.
void TestHttpEngine::fileChangedBeforeSend()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString path = write_pattern_file(dir, "photo.jpg", 100000);
    QVERIFY(!path.isEmpty());
    // Prepared with the size the file has now; the change below comes after this point.
    const UploadData data = UploadData::fromFile(path, 100000);
    // The folder row removes the file first so a directory can take its name.
    if (change == "remove" || change == "folder")
        QVERIFY(QFile::remove(path));
    // Grown by a single byte, from 100000 to 100001, which is enough to count as changed.
    if (change == "grow")
        QVERIFY(QFile::resize(path, 100001));
    if (change == "folder")
        QVERIFY(QDir().mkdir(path));

    TestGalleryServer server;
    QVERIFY(server.start());
    HttpEngine engine;
    QVERIFY(engine.set_host(server.url()));
    HttpResponse response;
    QSignalSpy finished(&engine, &HttpEngine::request_finished);
    HttpRequest request(HttpRequest::Multipart, engine.host_header(), engine.request_path());
    request.add_file("photo.jpg", data);
    engine.send_request(request, &response);
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(engine.error_string(), path + " changed while it was being sent.");
    // No request reached the server: the check happens before anything is sent.
    QVERIFY(server.requests().isEmpty());
    // The engine is free for the next request.
    engine.send_request(fetch_request(engine), &response);
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(1).at(0).toBool(), false);
}

void TestHttpEngine::traceMasksSecrets()
{
    TestGalleryServer server;
    // The '&' and '=' in the password must not break the masking of the encoded form field.
    const QString password = "pa55&word=secret";
    server.addUser("tester", password);
    server.addDemoAlbums();
    QVERIFY(server.start());

    RemoteGallery gallery;
    GalleryLoginAnswer login;
    GalleryGetAlbumAnswer albums;
    AlbumTreeModel model;
    albums.m_model = &model;
    GallerySendFileAnswer sent;
    QSignalSpy login_done(&gallery, &RemoteGallery::login_finished);
    QSignalSpy albums_done(&gallery, &RemoteGallery::get_albums_finished);
    QSignalSpy send_done(&gallery, &RemoteGallery::send_file_finished);
    {
        // Scoped so the capture covers login, album fetch and upload, and the previous handler is
        // back before the checks.
        HttpTraceCapture trace;
        QVERIFY(gallery.login(server.url(), "tester", password, &login));
        QVERIFY(login_done.wait());
        QVERIFY(gallery.get_albums(&albums));
        QVERIFY(albums_done.wait());
        // The file bytes are the marker "JPEGDATA", searched for in every trace line below.
        QVERIFY(
            gallery.send_file("15", SendFileInfo{"a.jpg", "c", "s", "d", "t"}, "JPEGDATA", &sent));
        QVERIFY(send_done.wait());
    }
    QCOMPARE(sent.m_status, 0);

    // The auth token and session cookie are read from the server's last request, then looked for
    // in each trace line.
    const QString token = server.requests().last().field("g2_authToken");
    const QByteArray cookie = server.requests().last().header("Cookie");
    QVERIFY(!token.isEmpty());
    QVERIFY(cookie.startsWith("GALLERYSID="));
    // mid(11) skips "GALLERYSID=", which is 11 characters, leaving the session value.
    const QString session = QString::fromLatin1(cookie.mid(11));
    const QString all = captured_messages.join('\n');
    QVERIFY(all.contains("Request start"));
    QVERIFY(all.contains("httpRequestFinished: error: no"));
    // Masked forms that must appear: the encoded password field, the auth token, the Cookie header
    // and the stored cookie lines.
    QVERIFY(all.contains("g2_form%5Bpassword%5D=***&"));
    QVERIFY(all.contains("auth_token=***"));
    QVERIFY(all.contains("Cookie: ***"));
    QVERIFY(all.contains("cookie["));
    for (const QString &line : std::as_const(captured_messages)) {
        QVERIFY2(!line.contains(token), qPrintable(line));
        QVERIFY2(!line.contains(session), qPrintable(line));
        QVERIFY2(!line.contains("pa55"), qPrintable(line));
        QVERIFY2(!line.contains("JPEGDATA"), qPrintable(line));
    }
}

void TestHttpEngine::traceShowsKnownHttpVersion_data()
{
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<int>("statusCode");
    QTest::addColumn<QString>("traced");
    // Qt does not say which HTTP/1 version answered: the trace must not guess.
    QTest::addRow("HTTP/1.0 server") << QByteArray("HTTP/1.0 500 Internal Server Error") << 500
                                     << "HTTP/1.x 500 Internal Server Error";
    QTest::addRow("HTTP/1.1 server")
        << QByteArray("HTTP/1.1 404 Not Found") << 404 << "HTTP/1.x 404 Not Found";
}

void TestHttpEngine::traceShowsKnownHttpVersion()
{
    QFETCH(QByteArray, statusLine);
    QFETCH(int, statusCode);
    QFETCH(QString, traced);

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // A raw answer with Content-Length 5 for the body "error", closed after sending.
    answer_every_request(server, statusLine + "\r\nContent-Type: text/html\r\nContent-Length: 5\r\n"
                                              "Connection: close\r\n\r\nerror");
    HttpEngine engine;
    QVERIFY(engine.set_host(QString("127.0.0.1:%1").arg(server.serverPort())));
    HttpResponse response;
    QSignalSpy finished(&engine, &HttpEngine::request_finished);
    {
        HttpTraceCapture trace;
        engine.send_request(fetch_request(engine), &response);
        QVERIFY(finished.wait());
    }
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(response.m_status_code, statusCode);
    QCOMPARE(response.m_body, QByteArray("error"));

    // The header text is traced quoted, its line ends escaped.
    const QString start = "readResponseHeader, header: \"";
    QStringList status_lines;
    // Takes the text after the prefix up to the first escaped CR LF, that is, the status line.
    for (const QString &message : std::as_const(captured_messages)) {
        if (message.startsWith(start))
            status_lines.append(message.mid(start.size()).section("\\r\\n", 0, 0));
    }
    // Exactly one traced status line, showing the version as HTTP/1.x whichever version the server
    // sent.
    QCOMPARE(status_lines, QStringList{traced});
}

QTEST_MAIN(TestHttpEngine)
#include "tst_httpengine.moc"
