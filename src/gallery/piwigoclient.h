#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "gallery/gallerybackend.h"
#include "gallery/uploaddata.h"

#include <memory>

struct PiwigoReply;

/// The client of Piwigo's web API (<gallery>/ws.php, JSON): login, album list, upload and new
/// albums (see GalleryBackend for how commands end).
///
/// Commands take several requests: the login reads the session's status (its security token,
/// the upload chunk size, the user's rights, the version) after logging in; the album list
/// checks first that the session still knows the login. A photo up to the server's chunk size
/// goes in one pwg.images.addSimple with its texts and tag names; a larger one in chunks, then
/// its texts and tags (made where missing) through pwg.images.setInfo, so no request is larger
/// than the server allows. The chunks go through pwg.images.uploadAsync (Piwigo 11 and later),
/// which keeps each chunk as a file of its own and checks them: an upload sent on after an
/// interruption sends only the chunks the server lacks. An older Piwigo has only
/// pwg.images.upload, which appends every chunk to a buffer named after the upload's name and
/// keeps what an interrupted attempt left there: each attempt takes a buffer name of its own.
///
/// Piwigo takes a photo whose bytes it holds as that photo and would give it the new texts:
/// before a photo is sent, pwg.images.exist asks for its MD5, and a photo the gallery has is
/// not sent (GallerySendFileAnswer::m_duplicate_id). add_to_album() puts that photo into
/// another album without touching its texts; end_run() (pwg.images.uploadCompleted) moves the
/// photos of a run out of Piwigo's lounge into their album.
///
/// Piwigo lets only administrators add photos and albums through its API. A refusal ("Access
/// denied", 401) is followed by a status request: served as the guest, the session had ended
/// (m_session_lost); otherwise the user lacks the rights, and the answer's text says so.
class PiwigoClient : public GalleryBackend
{
    Q_OBJECT

public:
    /// Piwigo's own default chunk size, for a server that does not state it.
    static constexpr qint64 DefaultChunkBytes = 500 * 1024;

    explicit PiwigoClient(QObject *parent = nullptr, QNetworkAccessManager *nam = nullptr);
    ~PiwigoClient() override;

    ServerType type() const override { return ServerType::Piwigo; }
    Capabilities capabilities() const override { return {true, true}; }

    bool login(const QString &server, const QString &user, const QString &password,
               GalleryLoginAnswer *answer) override;
    bool get_albums(GalleryGetAlbumAnswer *answer) override;
    using GalleryBackend::send_file;
    bool send_file(const QString &album_name, const SendFileInfo &info, const UploadData &data,
                   GallerySendFileAnswer *answer) override;
    bool add_to_album(const QString &album_name, const QString &item_id,
                      GallerySendFileAnswer *answer) override;
    bool end_run(const QString &album_name, const QStringList &item_ids,
                 GalleryAnswer *answer) override;
    /// parent_name "0" (the root of the tree) makes a top-level album.
    bool new_album(const QString &parent_name, const NewAlbumInfo &info,
                   GalleryNewAlbumAnswer *answer) override;

    /// Asks server whether it runs Piwigo (its ws.php answers a status request); ends with
    /// probe_finished(). Any answer that arrives counts as an answer: error is true only when
    /// the transport failed.
    bool probe(const QString &server);
    /// The last probe found Piwigo's web API.
    bool found_piwigo() const { return m_found_piwigo; }

    /// The largest piece of a photo sent in one request, as the server stated it at login.
    qint64 chunk_bytes() const { return m_chunk_bytes; }
    /// The user logged in may add photos and albums: Piwigo's API lets administrators and
    /// webmasters alone. Known from the status read at login and before each album list.
    bool may_upload() const;
    /// Why the user logged in may not add photos, naming them as the server does (an API
    /// key's user, not the key); empty when they may.
    QString read_only_reason() const;

signals:
    void probe_finished(bool error);

private:
    /// A request of the API: method, with the fields of its form.
    HttpRequest api_request(const QString &method, int kind) const;
    /// Reads the answer of the request just ended into the command's answer object.
    PiwigoReply read_reply();
    /// Ends the command with its finished signal.
    void finish(bool error);
    /// Ends the command with a failure of Velbrin's own (a file that cannot be read, an answer
    /// without what it must hold), in text.
    void finish_with(const QString &text);
    void send_progress(qint64 done, qint64 total) override;

    /// Asks for the session's status; then gets the transport's error and the reply.
    void request_status(std::function<void(bool error, const PiwigoReply &reply)> then);
    /// Keeps the token, chunk size and rights of a status reply; false when it names the guest.
    bool read_status(const PiwigoReply &reply);
    /// After a refusal of rights: asks who the server takes the client for, then says why.
    void explain_refusal();

    /// Asks whether the gallery holds the photo's bytes; sends it only when not.
    void check_duplicate();
    /// Reads the title and albums of the photo the gallery holds as id, then ends.
    void describe_duplicate(const QString &id);
    /// Sends the photo: in one request, or the first of its chunks.
    void start_transfer();
    /// Sends the first chunk of the photo in flight the server needs; false, with the reason,
    /// when the file cannot give it.
    bool start_chunks(QString *read_error);
    /// Sends the piece m_chunk; false, with the reason, when the file cannot give it.
    bool send_chunk(QString *read_error);
    void chunk_sent(bool error);
    /// The same through pwg.images.uploadAsync.
    bool send_async_chunk(QString *read_error);
    void async_chunk_sent(bool error);
    /// The photo in flight as m_chunks_held knows it.
    QString held_key() const;
    qint64 chunk_length(int chunk) const;
    void find_tags();
    void add_next_tag();
    void set_info();
    /// Says which text PHP's page for an unstorable column (see piwigo_unstorable_column) is
    /// about; nothing for an empty column.
    void explain_unstorable_text(const QString &column);
    /// Asks whether m_album exists; then() when it does (or the list cannot tell).
    void check_album(std::function<void()> then);
    /// The photo's album is gone (a failure of the answer's own).
    void report_album_missing();
    /// The tags of the photo in flight that the server has no id for yet.
    QStringList missing_tags() const;

    QString m_user;
    QString m_token;
    QString m_user_status;
    /// The user name the server's status gives: for an API key, its user.
    QString m_status_user;
    qint64 m_chunk_bytes = DefaultChunkBytes;
    bool m_found_piwigo = false;
    std::unique_ptr<GalleryLoginAnswer> m_probe_answer;
    /// The command running: its signal is sent by finish().
    enum class Command
    {
        None,
        Probe,
        Login,
        Albums,
        Upload,
        NewAlbum,
        AddToAlbum,
        EndRun,
    };
    Command m_command = Command::None;

    /// The photo in flight.
    QString m_album;
    QString m_file_name;
    QString m_title;
    QString m_comment;
    QStringList m_tags;
    UploadData m_data;
    int m_chunk = 0;
    int m_chunks = 0;
    /// The chunk in flight completes the photo on the server.
    bool m_last_piece = false;
    /// The photo in flight goes through pwg.images.uploadAsync; m_held are its chunks the
    /// server holds (0-based).
    bool m_async_chunks = false;
    QSet<int> m_held;
    bool m_merge_restarted = false;
    /// pwg.images.upload's name for the photo in flight (a file name of this attempt's own).
    QString m_buffer_name;
    /// The most of the photo in flight shown as sent.
    qint64 m_progress_shown = 0;
    QString m_image_id;
    /// The photo's bytes are on their way: a lost answer may leave it stored.
    bool m_transferring = false;
    /// Tag names (lower case) to their ids on the server, learnt during this login.
    QHash<QString, QString> m_tag_ids;
    bool m_tags_listed = false;
    /// The server has pwg.images.uploadAsync: learnt from its version at login, and unlearnt
    /// when it does not know the method.
    bool m_upload_async = true;
    /// The chunks each photo (by MD5, size and chunk size) has on the server, as its last
    /// answer said, kept for the server and user of m_chunks_held_for across logins.
    QHash<QString, QSet<int>> m_chunks_held;
    QString m_chunks_held_for;
    /// Photos (by MD5) to the album they went to, whose upload ended without an answer after
    /// they may have been stored; for the same server and user as m_chunks_held.
    QHash<QString, QString> m_unanswered;
    /// setInfo gives the photo its own file name back (the server kept another one).
    bool m_restore_file_name = false;
};
