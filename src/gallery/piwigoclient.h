#pragma once

#include <QHash>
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
/// the upload chunk size, the user's rights) after logging in; the album list checks first
/// that the session still knows the login. A photo up to the server's chunk size goes in one
/// pwg.images.addSimple with its texts and tag names; a larger one in chunks through
/// pwg.images.upload, then its texts and tags (made where missing) through
/// pwg.images.setInfo, so no request is larger than the server allows.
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

    /// Sends the piece m_chunk; false, with the reason, when the file cannot give it.
    bool send_chunk(QString *read_error);
    void chunk_sent(bool error);
    void find_tags();
    void add_next_tag();
    void set_info();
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
    QString m_image_id;
    /// Tag names (lower case) to their ids on the server, learnt during this login.
    QHash<QString, QString> m_tag_ids;
    bool m_tags_listed = false;
};
