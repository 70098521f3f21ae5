#pragma once

#include <QAuthenticator>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "gallery/certificateinfo.h"
#include "gallery/httprequest.h"

#include <optional>

class CertificateTrust;
class HttpBodyDevice;
class HttpRequest;
struct HttpResponse;
class QNetworkAccessManager;
class QNetworkReply;
class QSslError;
class QTimer;

/// Carries the POST requests to the gallery server, keeps its cookies and traces the traffic.
class HttpEngine : public QObject
{
    Q_OBJECT

public:
    /// nam is used when given (not owned); otherwise the engine makes its own, which follows
    /// the system's proxy settings.
    explicit HttpEngine(QNetworkAccessManager *nam = nullptr, QObject *parent = nullptr);
    ~HttpEngine() override;

    /// Accepts "host[:port][/path]" (http) and "http[s]://host[:port][/path]", IPv6 hosts in
    /// brackets, surrounding blanks, and an address copied from the browser: a query or
    /// fragment is dropped and a last page ("main.php", "index.php", any "*.php") stands for
    /// the gallery it is in. Requests go to <path>/<script> ("main.php" for Gallery2, "ws.php"
    /// for Piwigo). Returns false (and keeps no host) for an unusable address: other schemes,
    /// user info, no host, blanks inside. A request sent without a usable address ends as a
    /// transport failure saying which forms are expected.
    bool set_host(const QString &server, const QString &script = QStringLiteral("main.php"));
    /// The address requests are sent to; invalid when no usable host is set.
    QUrl endpoint() const { return m_endpoint; }
    /// The "host" header text: the host, plus the port when it is not the scheme's default.
    QString host_header() const;
    QString request_path() const;
    /// "host:port" of the address set (the scheme's port when none is written): the name a
    /// certificate is trusted under.
    QString server_key() const;

    static QUrl endpoint_for(const QString &server,
                             const QString &script = QStringLiteral("main.php"));

    void clear_cookies();
    QList<QNetworkCookie> cookies() const { return m_cookies; }
    /// The last answer told the client to drop a cookie it held (an ended session).
    bool cookie_deleted() const { return m_cookie_deleted; }

    /// Sends the request; response (not owned) receives the answer. Ends with request_finished.
    void send_request(const HttpRequest &request, HttpResponse *response);
    bool is_running() const { return m_reply != nullptr; }
    /// Ends the request in flight at once: request_finished(true) follows (from inside this
    /// call) with error_string() "Cancelled". Nothing happens when no request is running.
    void abort();

    QString error_string() const { return m_error_string; }
    /// The last request ended because abort() was called.
    bool was_cancelled() const { return m_cancelled; }
    /// The whole body of the last request went out (at least once: the network stack may send
    /// it again on a new connection). After a failure this means the server may have acted on
    /// the request although no answer came.
    bool body_sent() const { return m_body_sent; }
    /// The certificate that ended the last request because neither the system nor trust
    /// trusts it; null otherwise. Such a request sends nothing beyond the TLS handshake.
    CertificateInfo untrusted_certificate() const { return m_untrusted; }

    /// The certificates the user trusts (not owned; null: none). A certificate the system
    /// does not trust is accepted only when its fingerprint is the one trusted for the server,
    /// and then only the errors reported for it are ignored.
    void set_certificate_trust(const CertificateTrust *trust) { m_trust = trust; }

    /// A request that makes no progress for this long ends as a transport failure.
    void set_transfer_timeout(int milliseconds) { m_transfer_timeout = milliseconds; }
    int transfer_timeout() const { return m_transfer_timeout; }

    /// The largest answer body read; a larger one (stated or arriving) ends the request as a
    /// transport failure saying so, before it is all in memory.
    static constexpr qint64 DefaultAnswerLimit = 64 * 1024 * 1024;
    void set_answer_limit(qint64 bytes) { m_answer_limit = bytes; }

    /// However it trickles, a request ends after this long plus the time its body takes at
    /// slow_bytes_per_second: a server that sends a byte now and then cannot hold the one
    /// command in flight for ever, and a large upload on a slow line still has its time.
    static constexpr int DefaultDeadline = 5 * 60 * 1000;
    static constexpr qint64 DefaultSlowBytesPerSecond = 16 * 1024;
    void set_deadline(int milliseconds, qint64 slow_bytes_per_second = DefaultSlowBytesPerSecond)
    {
        m_deadline = milliseconds;
        m_slow_rate = qMax<qint64>(1, slow_bytes_per_second);
    }
    /// The deadline of a request whose body has body_bytes.
    qint64 deadline_for(qint64 body_bytes) const
    {
        return m_deadline + body_bytes * 1000 / m_slow_rate;
    }

signals:
    /// error is true only when the transport failed; any page that arrived is an answer.
    void request_finished(bool error);
    void data_send_progress(int done, int total);
    /// A proxy asks for a login: fill in authenticator before returning (connect directly),
    /// or leave it, and the request fails.
    void proxy_authentication_required(const QNetworkProxy &proxy, QAuthenticator *authenticator);

private:
    void request_started(int id);
    void finish_request();
    void read_response_header();
    void read_body();
    /// Ends the request in flight as a transport failure with text (not a cancel).
    void fail_now(const QString &text);
    QString too_large_text() const;
    /// The cookies to send to url: those whose domain, path and secure flag fit it.
    QByteArray cookie_header(const QUrl &url) const;
    /// Takes one Set-Cookie field of an answer from reply_url; false when it changed nothing.
    bool take_cookie(const QByteArray &field, const QUrl &reply_url);
    void relay_upload_progress(qint64 done, qint64 total);
    void fail_later(const QString &text);
    void check_certificate(const QList<QSslError> &errors);
    QString failure_text(QNetworkReply *reply) const;

    QNetworkAccessManager *m_nam = nullptr;
    const CertificateTrust *m_trust = nullptr;
    QList<QNetworkCookie> m_cookies;
    HttpResponse *m_response = nullptr;
    QNetworkReply *m_reply = nullptr;
    QUrl m_endpoint;
    QString m_server;
    QString m_error_string;
    int m_transfer_timeout = 60000;
    qint64 m_answer_limit = DefaultAnswerLimit;
    int m_deadline = DefaultDeadline;
    qint64 m_slow_rate = DefaultSlowBytesPerSecond;
    QTimer *m_deadline_timer = nullptr;
    QPointer<HttpBodyDevice> m_body_device;
    /// The request in flight, kept so its secrets are wiped once the body lets go of them.
    std::optional<HttpRequest> m_request;
    /// The answer body as it arrives.
    QByteArray m_body;
    /// Why the request in flight was ended by the engine itself (too large, too slow).
    QString m_engine_failure;
    int m_request_id = 0;
    bool m_cookie_deleted = false;
    bool m_aborted = false;
    bool m_cancelled = false;
    bool m_body_sent = false;
    /// The server showed a certificate in this request: it does speak TLS.
    bool m_certificate_seen = false;
    CertificateInfo m_untrusted;
    QString m_proxy_name;
};
