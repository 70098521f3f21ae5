#pragma once

#include <QAuthenticator>
#include <QByteArray>
#include <QNetworkProxy>
#include <QObject>
#include <QString>

#include "gallery/answerparser.h"
#include "gallery/certificateinfo.h"

#include <memory>

class CertificateTrust;
class GalleryAnswer;
class GalleryGetAlbumAnswer;
class GalleryLoginAnswer;
class GalleryNewAlbumAnswer;
class GallerySendFileAnswer;
class HttpEngine;
class HttpRequest;
struct HttpResponse;
struct NewAlbumInfo;
class QNetworkAccessManager;
struct SendFileInfo;

/// The GalleryRemote client: login, album fetch, upload and new albums against one Gallery2
/// server.
///
/// Each command returns true when it was started and then ends with exactly one finished
/// signal. It returns false, with no signal to follow, when another command is still in flight
/// (or no answer object was given); error_string() then says why.
/// A finished signal with error true means the transport failed: the answer object, the auth
/// token and the album model are untouched, and error_string() holds the reason. With error
/// false the answer object holds the server's status (0 success) and text; an answer that is
/// not a protocol answer gives GalleryAnswer::StatusNotUnderstood and a text saying so.
/// abort() ends a command early; its one finished signal then comes with error true.
class RemoteGallery : public QObject
{
    Q_OBJECT

public:
    /// nam (not owned) carries the requests when given; otherwise the client makes its own.
    explicit RemoteGallery(QObject *parent = nullptr, QNetworkAccessManager *nam = nullptr);
    ~RemoteGallery() override;

    /// server: "host[:port][/path]" (http) or "http[s]://host[:port][/path]", also as copied
    /// from the browser (see HttpEngine::set_host). An address that cannot be used is sent
    /// nowhere: the login still returns true and ends with login_finished(true), the answer
    /// untouched and error_string() naming the address and the forms expected (for a blank
    /// address, that none is set).
    bool login(const QString &server, const QString &user, const QString &password,
               GalleryLoginAnswer *answer);
    /// Appends the albums to answer->m_model; the caller empties the model first.
    bool get_albums(GalleryGetAlbumAnswer *answer);
    /// Uploads data as info.file_name into the album, with the text fields of info.
    bool send_file(const QString &album_name, const SendFileInfo &info, const QByteArray &data,
                   GallerySendFileAnswer *answer);
    /// Makes an album with the texts of info in the album parent_name (for the top level, the
    /// root album's name); the server chooses its name and answers it in answer->m_album_name.
    /// Gallery fails this command inside itself instead of answering a status: then the
    /// status is GalleryAnswer::StatusNotUnderstood and the text Gallery's error line.
    bool new_album(const QString &parent_name, const NewAlbumInfo &info,
                   GalleryNewAlbumAnswer *answer);

    QString error_string() const;
    bool is_busy() const { return m_busy; }
    /// Ends the command in flight at once: its finished signal comes (from inside this call)
    /// with error true and error_string() "Cancelled". Nothing happens when none is running.
    void abort();

    /// The last command ended because abort() was called.
    bool was_cancelled() const;
    /// The certificate that ended the last command because it is not trusted; null otherwise.
    CertificateInfo untrusted_certificate() const;
    /// The certificates the user trusts (not owned; see HttpEngine::set_certificate_trust).
    void set_certificate_trust(const CertificateTrust *trust);

    /// A request that makes no progress for this long fails (default 60 s).
    void set_transfer_timeout(int milliseconds);

signals:
    void login_finished(bool error);
    void get_albums_finished(bool error);
    void send_file_finished(bool error);
    void new_album_finished(bool error);
    void data_send_progress(int done, int total);
    /// A proxy asks for a login; see HttpEngine::proxy_authentication_required.
    void proxy_authentication_required(const QNetworkProxy &proxy, QAuthenticator *authenticator);

private:
    using FinishHandler = void (RemoteGallery::*)(bool error);

    void slot_login_finish(bool error);
    void slot_get_albums_finish(bool error);
    void slot_send_file_finish(bool error);
    void slot_new_album_finish(bool error);

    bool begin_command(GalleryAnswer *answer);
    /// Sends request; its end goes to finish, then the command is over.
    void start_command(const HttpRequest &request, FinishHandler finish);
    void add_common_fields(HttpRequest &request) const;
    AnswerMap read_answer();

    QString m_server;
    HttpEngine *m_engine = nullptr;
    std::unique_ptr<HttpResponse> m_response;
    QString m_auth_token;
    GalleryAnswer *m_answer = nullptr;
    FinishHandler m_finish = nullptr;
    bool m_busy = false;
    QString m_refusal;
};
