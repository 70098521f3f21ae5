#include "httpengine.h"

#include <QDateTime>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

#include "gallery/certificatetrust.h"
#include "gallery/httpbodydevice.h"
#include "gallery/httplogging.h"
#include "gallery/httprequest.h"
#include "gallery/httpresponse.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// How much of an answer Qt may hold before it is read.
constexpr qint64 ReadBufferBytes = 1024 * 1024;

QByteArray masked_answer_body(const QByteArray &body)
{
    static const QRegularExpression token_line(
        QStringLiteral("(^|\\n)(auth_token\\s*=)[^\\r\\n]*"));
    QString text = QString::fromUtf8(body);
    text.replace(token_line, QStringLiteral("\\1\\2***"));
    return text.toUtf8();
}

QByteArray response_header_text(QNetworkReply *reply)
{
    // QNetworkReply tells HTTP/2 apart, but not HTTP/1.0 from HTTP/1.1.
    QByteArray text =
        reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool() ? "HTTP/2 " : "HTTP/1.x ";
    text += reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toByteArray();
    // HTTP/2 has no reason phrase.
    const QByteArray reason =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    if (!reason.isEmpty())
        text += ' ' + reason;
    text += "\r\n";
    for (const auto &field : reply->rawHeaderPairs()) {
        const bool secret = field.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0 ||
                            field.first.compare("Cookie", Qt::CaseInsensitive) == 0;
        text += field.first + ": " + (secret ? QByteArray("***") : field.second) + "\r\n";
    }
    return text;
}

// A Set-Cookie field that tells the client to drop the cookie: an expiry in the past or a
// Max-Age of 0 or less.
bool cookie_expired(const QByteArray &field)
{
    const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(field);
    if (parsed.isEmpty())
        return false;
    const QDateTime expires = parsed.first().expirationDate();
    if (expires.isValid() && expires <= QDateTime::currentDateTimeUtc())
        return true;
    static const QRegularExpression max_age(QStringLiteral(";\\s*max-age\\s*=\\s*(-?\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = max_age.match(QString::fromLatin1(field));
    return match.hasMatch() && match.captured(1).toLongLong() <= 0;
}

// An address as typed, for messages: a password written into it ("user:pw@host") is not
// shown back.
QString without_user_info(const QString &address)
{
    static const QRegularExpression user_info(QStringLiteral("^([a-zA-Z][a-zA-Z0-9+.-]*://)?"
                                                             "[^/?#@]*@"));
    QString shown = address;
    return shown.replace(user_info, QStringLiteral("\\1***@"));
}

// Failures below the HTTP layer: nothing usable arrived from the server.
bool is_transport_failure(QNetworkReply *reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError)
        return false;
    if (error < QNetworkReply::ContentAccessDenied)
        return true;
    return !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

} // namespace

HttpEngine::HttpEngine(QNetworkAccessManager *nam, QObject *parent)
    : QObject(parent), m_nam(nam), m_deadline_timer(new QTimer(this))
{
    m_deadline_timer->setSingleShot(true);
    connect(m_deadline_timer, &QTimer::timeout, this, [this] {
        fail_now(tr("The server did not finish its answer within %1 seconds.")
                     .arg(m_deadline_timer->interval() / 1000));
    });
    if (!m_nam) {
        // The user's proxy settings (environment, desktop) apply, as in other desktop programs;
        // Qt never sends loopback addresses through a proxy.
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        m_nam = new QNetworkAccessManager(this);
    }
    connect(m_nam, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            [this](const QNetworkProxy &proxy, QAuthenticator *authenticator) {
                m_proxy_name = proxy.hostName() + QLatin1Char(':') + QString::number(proxy.port());
                // The proxy answered instead of passing the request on: sending it again is safe.
                if (m_body_device)
                    m_body_device->allow_rewind();
                emit proxy_authentication_required(proxy, authenticator);
            });
}

HttpEngine::~HttpEngine()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QUrl HttpEngine::endpoint_for(const QString &server, const QString &script)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s"));
    static const QRegularExpression query_or_fragment(QStringLiteral("[?#]"));
    static const QRegularExpression scheme_and_slashes(
        QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    // A colon after a name starts a port only when digits follow ("host:8080").
    static const QRegularExpression other_scheme(
        QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?!\\d)"));

    QString text = server.trimmed();
    if (text.isEmpty() || text.contains(whitespace))
        return {};
    // An address copied from the browser names a page of the gallery; the gallery is before it.
    const qsizetype page_part = text.indexOf(query_or_fragment);
    if (page_part >= 0)
        text.truncate(page_part);
    if (!scheme_and_slashes.match(text).hasMatch()) {
        if (other_scheme.match(text).hasMatch())
            return {};
        text.prepend(QStringLiteral("http://"));
    }

    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    // A password must not be kept or sent as part of the address.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    url.setScheme(scheme);

    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // A page of the gallery (main.php, index.php, Piwigo's picture.php, ws.php) names the
    // gallery's folder.
    const qsizetype last_slash = path.lastIndexOf(QLatin1Char('/'));
    if (path.endsWith(QLatin1String(".php"), Qt::CaseInsensitive) && last_slash >= 0)
        path.truncate(last_slash);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QLatin1Char('/') + script);
    return url;
}

bool HttpEngine::set_host(const QString &server, const QString &script)
{
    m_server = server;
    m_endpoint = endpoint_for(server, script);
    return m_endpoint.isValid();
}

QString HttpEngine::host_header() const
{
    if (!m_endpoint.isValid())
        return m_server;
    const int default_port = m_endpoint.scheme() == QLatin1String("https") ? 443 : 80;
    const int port = m_endpoint.port(default_port);
    QString host = m_endpoint.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return port == default_port ? host : host + QLatin1Char(':') + QString::number(port);
}

QString HttpEngine::server_key() const
{
    if (!m_endpoint.isValid())
        return QString();
    const int port = m_endpoint.port(m_endpoint.scheme() == QLatin1String("https") ? 443 : 80);
    QString host = m_endpoint.host(QUrl::FullyEncoded).toLower();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return host + QLatin1Char(':') + QString::number(port);
}

QString HttpEngine::request_path() const
{
    return m_endpoint.isValid() ? m_endpoint.path(QUrl::FullyEncoded) : QStringLiteral("/main.php");
}

void HttpEngine::clear_cookies()
{
    m_cookies.clear();
}

void HttpEngine::fail_later(const QString &text)
{
    QTimer::singleShot(0, this, [this, text] {
        m_error_string = text;
        emit request_finished(true);
    });
}

void HttpEngine::send_request(const HttpRequest &request, HttpResponse *response)
{
    m_response = response;
    const int id = ++m_request_id;

    if (m_reply) {
        fail_later(tr("Another request is still running."));
        return;
    }
    m_cancelled = false;
    m_body_sent = false;
    m_certificate_seen = false;
    m_untrusted = CertificateInfo();
    if (!m_endpoint.isValid()) {
        fail_later(m_server.trimmed().isEmpty()
                       ? tr("No server address is set.")
                       : tr("The gallery address \"%1\" cannot be used. Write it as "
                            "gallery.example.org, gallery.example.org:8080/gallery2 or "
                            "https://example.org/gallery2.")
                             .arg(without_user_info(m_server.trimmed())));
        return;
    }

    QUrl url = m_endpoint;
    if (!request.query().isEmpty())
        url.setQuery(request.query());
    QNetworkRequest network_request(url);
    HttpRequest sent = request;
    const QByteArray cookie_text = cookie_header(url);
    if (!cookie_text.isEmpty())
        sent.set_header_value("Cookie", cookie_text);
    for (const auto &field : sent.header_fields())
        network_request.setRawHeader(field.first, field.second);
    network_request.setAttribute(QNetworkRequest::CookieLoadControlAttribute,
                                 QNetworkRequest::Manual);
    network_request.setAttribute(QNetworkRequest::CookieSaveControlAttribute,
                                 QNetworkRequest::Manual);
    network_request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::ManualRedirectPolicy);
    network_request.setTransferTimeout(m_transfer_timeout);
    // Content-Length is set, so the body can go out as it is read; no staging copy.
    network_request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);

    if (lcHttp().isDebugEnabled()) {
        qCDebug(lcHttp) << "------------ Request start ----------------------------";
        qCDebug(lcHttp) << QString::fromUtf8(sent.trace_header());
        qCDebug(lcHttp) << QString::fromUtf8(sent.trace_body());
        qCDebug(lcHttp) << "------------ Request finish ---------------------------";
    }

    // A file in the body is opened now, checked against the size it was prepared with, and
    // read by Qt as the body goes out.
    auto *body = new HttpBodyDevice(sent.body_pieces());
    // A server may close a kept-alive connection just as a request goes out on it; Qt then
    // sends the request again, which only a request that stores nothing may allow.
    body->set_always_rewindable(sent.repeatable());
    if (!body->isOpen()) {
        fail_later(body->openError());
        delete body;
        return;
    }
    m_error_string.clear();
    m_engine_failure.clear();
    m_body.clear();
    m_cookie_deleted = false;
    m_aborted = false;
    const qint64 body_size = sent.body_size();
    m_request = std::move(sent);
    m_body_device = body;
    // Queued: the device fails inside Qt's read of it, where the reply must not be ended.
    connect(body, &HttpBodyDevice::readFailed, this, &HttpEngine::fail_now, Qt::QueuedConnection);
    m_reply = m_nam->post(network_request, body);
    // The device must live as long as the reply, which may read it again for a re-send.
    body->setParent(m_reply);
    m_reply->setProperty("velbrin_request_id", id);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &HttpEngine::read_response_header);
    connect(m_reply, &QNetworkReply::uploadProgress, this, &HttpEngine::relay_upload_progress);
    // Qt's own buffer stays small too: it stops reading from the server when it is full.
    m_reply->setReadBufferSize(qMin<qint64>(m_answer_limit + 1, ReadBufferBytes));
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpEngine::read_body);
    connect(m_reply, &QNetworkReply::finished, this, &HttpEngine::finish_request);
    m_deadline_timer->start(int(qMin<qint64>(deadline_for(body_size), INT_MAX)));
    connect(m_reply, &QNetworkReply::sslErrors, this, &HttpEngine::check_certificate);
    connect(m_reply, &QNetworkReply::encrypted, this, [this] { m_certificate_seen = true; });
    request_started(id);
}

void HttpEngine::abort()
{
    if (!m_reply)
        return;
    // QNetworkReply reports an abort like a time-out; the flag tells them apart.
    m_aborted = true;
    const QNetworkReply *reply = m_reply;
    m_reply->abort();
    // The reply normally finishes inside abort(); make sure the one signal has gone out. A
    // request its handler sent meanwhile is not this one.
    if (m_reply == reply)
        finish_request();
}

void HttpEngine::fail_now(const QString &text)
{
    if (!m_reply)
        return;
    m_engine_failure = text;
    const QNetworkReply *reply = m_reply;
    m_reply->abort();
    if (m_reply == reply)
        finish_request();
}

void HttpEngine::read_body()
{
    if (!m_reply)
        return;
    // Read as it comes, so an answer without end is stopped at the limit, not in the
    // network buffer.
    m_body += m_reply->readAll();
    if (m_body.size() > m_answer_limit)
        fail_now(too_large_text());
}

void HttpEngine::check_certificate(const QList<QSslError> &errors)
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    QSslCertificate peer = reply->sslConfiguration().peerCertificate();
    for (const QSslError &error : errors) {
        if (!peer.isNull())
            break;
        peer = error.certificate();
    }
    // An error that names no certificate is not one a decision on a certificate can settle.
    const bool aboutCertificates =
        std::all_of(errors.cbegin(), errors.cend(),
                    [](const QSslError &e) { return !e.certificate().isNull(); });
    if (peer.isNull() || !aboutCertificates)
        return;
    m_certificate_seen = true;
    const QString server = server_key();
    const QString trusted = m_trust ? m_trust->trustedFingerprint(server) : QString();
    if (CertificateInfo::sameFingerprint(trusted, CertificateInfo::fingerprintOf(peer))) {
        // Each error names its certificate, so this accepts the chain of the one the user
        // trusted and nothing else.
        reply->ignoreSslErrors(errors);
        return;
    }
    // Left unignored, the errors make Qt drop the connection before the request is sent.
    m_untrusted = CertificateInfo::describe(peer, errors, server, trusted);
    qCDebug(lcHttp) << "certificate not trusted:" << m_untrusted.fingerprint << m_untrusted.errors;
}

QString HttpEngine::failure_text(QNetworkReply *reply) const
{
    if (m_cancelled)
        return tr("Cancelled");
    if (!m_engine_failure.isEmpty())
        return m_engine_failure;
    if (!m_untrusted.isNull()) {
        const QString problems = m_untrusted.errors.join(QLatin1Char('\n'));
        if (m_untrusted.changed())
            return tr("The certificate of %1 has changed since you trusted it, and the system "
                      "does not trust the new one:\n%2")
                .arg(m_untrusted.server, problems);
        return tr("The system does not trust the certificate of %1:\n%2")
            .arg(m_untrusted.server, problems);
    }
    switch (reply->error()) {
    case QNetworkReply::OperationCanceledError:
        return tr("The server did not answer within %1 seconds.").arg(m_transfer_timeout / 1000.0);
    case QNetworkReply::SslHandshakeFailedError:
        // No certificate came back: the other end does not speak TLS at all.
        if (!m_certificate_seen)
            return tr("The server at %1 did not answer with HTTPS. Check whether the address "
                      "should start with http://\n(%2)")
                .arg(server_key(), reply->errorString());
        break;
    case QNetworkReply::ConnectionRefusedError:
        // Qt's words name no address; a mistyped port or a stopped server shows here.
        return tr("Nothing answers at %1: the connection was refused. Check the address and "
                  "port, and whether the gallery's web server is running.")
            .arg(server_key());
    case QNetworkReply::ContentReSendError:
        // The body would not go back to its start for Qt's own second attempt.
        return tr("The server closed the connection before it answered.");
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return tr("The proxy server %1 asks for a login, and none was given or accepted.")
            .arg(m_proxy_name);
    default:
        break;
    }
    return reply->errorString();
}

void HttpEngine::request_started(int id)
{
    qCDebug(lcHttp) << "httpRequestStarted: id:" << id;
}

void HttpEngine::relay_upload_progress(qint64 done, qint64 total)
{
    // The last report may be (0, 0); passing it on would turn a bar into a busy indicator.
    if (total <= 0)
        return;
    if (done >= total)
        m_body_sent = true;
    emit data_send_progress(int(qMin<qint64>(done, INT_MAX)), int(qMin<qint64>(total, INT_MAX)));
}

void HttpEngine::read_response_header()
{
    QNetworkReply *reply = m_reply;
    if (!reply || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return;
    if (lcHttp().isDebugEnabled())
        qCDebug(lcHttp) << "readResponseHeader, header:"
                        << QString::fromUtf8(response_header_text(reply));

    // A stated length over the limit is refused before any of it is read.
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (length > m_answer_limit) {
        fail_now(too_large_text());
        return;
    }

    // Qt joins repeated Set-Cookie fields with line feeds.
    bool changed = false;
    for (const QByteArray &field : reply->rawHeader("Set-Cookie").split('\n'))
        changed = take_cookie(field, reply->url()) || changed;
    if (!changed)
        return;
    for (int i = 0; i < m_cookies.size(); ++i)
        qCDebug(lcHttp) << "cookie[" << i << "] = '" << QString::fromUtf8(m_cookies.at(i).name())
                        << " = "
                        << "***";
}

bool HttpEngine::take_cookie(const QByteArray &field, const QUrl &reply_url)
{
    const qsizetype semicolon = field.indexOf(';');
    const QByteArray pair = field.left(semicolon < 0 ? field.size() : semicolon);
    // Control characters make the whole field no cookie (RFC 6265 4.1.1): a server must not
    // be able to put them into the next request's header.
    for (const char c : pair) {
        if (uchar(c) < 0x20 || uchar(c) == 0x7f)
            return false;
    }
    const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(field);
    if (parsed.size() != 1 || parsed.first().name().isEmpty())
        return false;
    QNetworkCookie cookie = parsed.first();
    const bool explicit_domain = !cookie.domain().isEmpty();
    cookie.normalize(reply_url);
    const QString host = reply_url.host().toLower();
    QString domain = cookie.domain().toLower();
    if (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    // Only the server's own host or a domain it is in, never another site's; an address by
    // number takes cookies for that number alone.
    const bool numeric_host = !QHostAddress(host).isNull();
    const bool domain_fits =
        host == domain || (!numeric_host && explicit_domain && domain.contains(QLatin1Char('.')) &&
                           host.endsWith(QLatin1Char('.') + domain));
    // A secure cookie comes only over HTTPS.
    if (!domain_fits || (cookie.isSecure() && reply_url.scheme() != QLatin1String("https")))
        return false;
    cookie.setDomain(host == domain ? host : QLatin1Char('.') + domain);

    const auto known =
        std::find_if(m_cookies.begin(), m_cookies.end(), [&cookie](const QNetworkCookie &c) {
            return c.name() == cookie.name() && c.domain() == cookie.domain() &&
                   c.path() == cookie.path();
        });
    if (cookie_expired(field)) {
        // The server ends this cookie, as Gallery does with a session it no longer knows.
        if (known == m_cookies.end())
            return false;
        m_cookies.erase(known);
        m_cookie_deleted = true;
        return true;
    }
    // A later cookie of the same name wins (servers send a blank session id first).
    if (known != m_cookies.end())
        *known = cookie;
    else
        m_cookies.append(cookie);
    return true;
}

QByteArray HttpEngine::cookie_header(const QUrl &url) const
{
    const QString host = url.host().toLower();
    const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    const bool https = url.scheme() == QLatin1String("https");
    QByteArray text;
    for (const QNetworkCookie &cookie : m_cookies) {
        const QString domain = cookie.domain();
        const bool domain_fits = domain.startsWith(QLatin1Char('.'))
                                     ? host == domain.mid(1) || host.endsWith(domain)
                                     : host == domain;
        const QString cookie_path = cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path();
        const bool path_fits =
            path == cookie_path ||
            (path.startsWith(cookie_path) && (cookie_path.endsWith(QLatin1Char('/')) ||
                                              path.at(cookie_path.size()) == QLatin1Char('/')));
        if (!domain_fits || !path_fits || (cookie.isSecure() && !https))
            continue;
        if (!text.isEmpty())
            text += "; ";
        text += cookie.name() + '=' + cookie.value();
    }
    return text;
}

QString HttpEngine::too_large_text() const
{
    return tr("The server's answer is too large (over %1).")
        .arg(QLocale().formattedDataSize(m_answer_limit, 1));
}

void HttpEngine::finish_request()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    m_deadline_timer->stop();
    if (m_body_device)
        m_body_device->release();
    m_request.reset();
    const int id = reply->property("velbrin_request_id").toInt();
    const bool error = m_aborted || !m_engine_failure.isEmpty() || is_transport_failure(reply);
    qCDebug(lcHttp) << "httpRequestFinished: id:" << id;
    qCDebug(lcHttp) << "httpRequestFinished: error:" << (error ? "yes" : "no");

    if (error) {
        m_cancelled = std::exchange(m_aborted, false);
        m_error_string = failure_text(reply);
        m_body = QByteArray();
    } else if (m_response) {
        m_response->m_status_code =
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        m_response->m_header = reply->rawHeaderPairs();
        m_response->m_body = std::exchange(m_body, QByteArray()) + reply->readAll();
        if (lcHttp().isDebugEnabled())
            qCDebug(lcHttp) << QString::fromUtf8(masked_answer_body(m_response->m_body));
    }
    emit request_finished(error);
}
