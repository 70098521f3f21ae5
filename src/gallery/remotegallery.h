#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "gallery/answerparser.h"

#include <memory>

class GalleryAnswer;
class GalleryGetAlbumAnswer;
class GalleryLoginAnswer;
class GallerySendFileAnswer;
class HttpEngine;
class HttpRequest;
struct HttpResponse;
class QNetworkAccessManager;

/// The GalleryRemote client: login, album fetch and upload against one Gallery2 server.
///
/// Each command returns true when it was started and then ends with exactly one finished
/// signal. It returns false, with no signal to follow, when another command is still in flight
/// (or no answer object was given); error_string() then says why.
/// A finished signal with error true means the transport failed: the answer object, the auth
/// token and the album model are untouched, and error_string() holds the reason. With error
/// false the answer object holds the server's status (0 success) and text; an answer that is
/// not a protocol answer gives GalleryAnswer::StatusNotUnderstood and a text saying so.
class RemoteGallery : public QObject
{
    Q_OBJECT

public:
    /// nam (not owned) carries the requests when given; otherwise the client makes its own.
    explicit RemoteGallery(QObject *parent = nullptr, QNetworkAccessManager *nam = nullptr);
    ~RemoteGallery() override;

    /// server: a host name (http, port 80), "host:port", or "http[s]://host[:port]/path".
    bool login(const QString &server, const QString &user, const QString &password,
               GalleryLoginAnswer *answer);
    /// Appends the albums to answer->m_model; the caller empties the model first.
    bool get_albums(GalleryGetAlbumAnswer *answer);
    bool send_file(const QString &album_name, const QString &caption, const QString &summary,
                   const QString &description, const QString &file_name, const QString &tags,
                   const QByteArray &data, GallerySendFileAnswer *answer);

    QString error_string() const;
    bool is_busy() const { return m_busy; }

    /// A request that makes no progress for this long fails (default 60 s).
    void set_transfer_timeout(int milliseconds);

signals:
    void login_finished(bool error);
    void get_albums_finished(bool error);
    void send_file_finished(bool error);
    void data_send_progress(int done, int total);

private:
    void slot_login_finish(bool error);
    void slot_get_albums_finish(bool error);
    void slot_send_file_finish(bool error);

    bool begin_command(GalleryAnswer *answer);
    void add_common_fields(HttpRequest &request) const;
    AnswerMap read_answer();

    QString m_server;
    HttpEngine *m_engine = nullptr;
    std::unique_ptr<HttpResponse> m_response;
    QString m_auth_token;
    GalleryAnswer *m_answer = nullptr;
    bool m_busy = false;
    QString m_refusal;
};
