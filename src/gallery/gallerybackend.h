#pragma once

#include <QAuthenticator>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QStringList>

#include "gallery/certificateinfo.h"
#include "gallery/connectionsettings.h"

#include <functional>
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
class QThreadPool;
struct SendFileInfo;
class UploadData;

/// One kind of gallery server as the session and the upload run see it: log in, list the
/// albums, make an album and upload one photo with its texts. Each kind speaks its own
/// protocol over the shared HttpEngine; the commands, their answers and their signals are the
/// same for all.
///
/// Each command returns true when it was started and then ends with exactly one finished
/// signal. It returns false, with no signal to follow, when another command is still in flight
/// (or no answer object was given); error_string() then says why. A finished signal with error
/// true means the transport failed: the answer object is untouched and error_string() holds
/// the reason. With error false the answer object holds the server's status (0 success) and
/// text; an answer that is not one of the protocol gives GalleryAnswer::StatusNotUnderstood
/// and a text saying so. abort() ends a command early; its one finished signal then comes with
/// error true.
class GalleryBackend : public QObject
{
    Q_OBJECT

public:
    /// What the server can store beside the photo itself.
    struct Capabilities
    {
        /// Every album takes tags (otherwise an album says so, see TagsSupportedRole).
        bool nativeTags = false;
        /// Large photos go in pieces, so the server's upload size limit does not stop them.
        bool chunkedUpload = false;
    };

    ~GalleryBackend() override;

    virtual ServerType type() const = 0;
    virtual Capabilities capabilities() const = 0;

    /// server: the gallery's address as the user wrote it (see HttpEngine::set_host). An
    /// address that cannot be used is sent nowhere: the login still returns true and ends with
    /// login_finished(true), error_string() naming the address and the forms expected.
    virtual bool login(const QString &server, const QString &user, const QString &password,
                       GalleryLoginAnswer *answer) = 0;
    /// Replaces the tree of answer->m_model by the albums. The answer is read and the tree
    /// built on a worker thread; the model changes on this object's thread right before the
    /// finished signal.
    virtual bool get_albums(GalleryGetAlbumAnswer *answer) = 0;
    /// Uploads data as info.file_name into the album, with the text fields of info.
    virtual bool send_file(const QString &album_name, const SendFileInfo &info,
                           const UploadData &data, GallerySendFileAnswer *answer) = 0;
    bool send_file(const QString &album_name, const SendFileInfo &info, const QByteArray &data,
                   GallerySendFileAnswer *answer);
    /// Puts the photo the server holds as item_id (see GallerySendFileAnswer::m_duplicate_id)
    /// into the album as well, leaving its texts and tags as they are; ends with
    /// send_file_finished(), as the photo's upload would. A server that never reports such a
    /// photo refuses.
    virtual bool add_to_album(const QString &album_name, const QString &item_id,
                              GallerySendFileAnswer *answer);
    /// Tells the server that an upload run into the album is over, having stored the photos
    /// item_ids: Piwigo shows photos added through its API only then (or minutes later). Ends
    /// with run_end_finished(); a server that needs no such word (Gallery2) ends it at once,
    /// from inside this call.
    virtual bool end_run(const QString &album_name, const QStringList &item_ids,
                         GalleryAnswer *answer);
    /// Makes an album with the texts of info in the album parent_name (for the top level, the
    /// root album's name of the last album list); the server answers its name in
    /// answer->m_album_name.
    virtual bool new_album(const QString &parent_name, const NewAlbumInfo &info,
                           GalleryNewAlbumAnswer *answer) = 0;

    QString error_string() const;
    bool is_busy() const { return m_busy; }
    /// Ends the command in flight at once: its finished signal comes (from inside this call)
    /// with error true and error_string() "Cancelled". Nothing happens when none is running.
    void abort();
    /// The last command ended because abort() was called.
    bool was_cancelled() const;
    /// The last send_file failed in transport after the photo had reached the server in full
    /// (or had been stored): it may be in the album although no answer said so.
    bool photo_may_be_stored() const { return m_photo_may_be_stored; }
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
    void run_end_finished(bool error);
    /// Bytes of the photo in flight sent so far, of its whole upload.
    void data_send_progress(int done, int total);
    /// A proxy asks for a login; see HttpEngine::proxy_authentication_required.
    void proxy_authentication_required(const QNetworkProxy &proxy, QAuthenticator *authenticator);

protected:
    using FinishHandler = std::function<void(bool error)>;

    /// nam (not owned) carries the requests when given; otherwise the engine makes its own.
    explicit GalleryBackend(QNetworkAccessManager *nam, QObject *parent);

    /// Marks a command as running with its answer object; false (and a reason) when busy.
    bool begin_command(GalleryAnswer *answer);
    /// Sends one request of the running command; its end goes to finish.
    void send(const HttpRequest &request, FinishHandler finish);
    /// The command is over: the next may start. Call before emitting its finished signal.
    void end_command()
    {
        m_busy = false;
        m_sending_file = false;
    }
    /// Runs work on this backend's worker thread, then done(false) on this object's thread.
    /// When abort() comes first, done(true) is called from abort() and the work's end is
    /// dropped; the destructor waits for work in flight. work must not touch this object.
    void run_off_thread(std::function<void()> work, FinishHandler done);
    /// Ends a command begun but not sent: returns false with error_string() reason.
    bool refuse_command(const QString &reason);
    /// Upload progress of the request in flight; passed on as data_send_progress while a
    /// send_file command runs. A command that sends a photo in pieces adds what went before.
    virtual void send_progress(qint64 done, qint64 total);

    HttpEngine *m_engine = nullptr;
    std::unique_ptr<HttpResponse> m_response;
    GalleryAnswer *m_answer = nullptr;
    /// A send_file command is running.
    bool m_sending_file = false;
    bool m_photo_may_be_stored = false;

private:
    FinishHandler m_finish;
    /// The step in flight on the worker thread, and the number that tells its end from the
    /// end of a dropped one.
    FinishHandler m_off_thread_done;
    quint64 m_off_thread_generation = 0;
    bool m_cancelled_off_thread = false;
    std::unique_ptr<QThreadPool> m_pool;
    bool m_busy = false;
    QString m_refusal;
};
