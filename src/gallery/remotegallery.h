#pragma once

#include <QString>

#include "gallery/answerparser.h"
#include "gallery/gallerybackend.h"

/// The GalleryRemote client: login, album fetch, upload and new albums against one Gallery2
/// server (see GalleryBackend for how commands end).
class RemoteGallery : public GalleryBackend
{
    Q_OBJECT

public:
    /// nam (not owned) carries the requests when given; otherwise the client makes its own.
    explicit RemoteGallery(QObject *parent = nullptr, QNetworkAccessManager *nam = nullptr);
    ~RemoteGallery() override;

    ServerType type() const override { return ServerType::Gallery2; }
    Capabilities capabilities() const override { return {}; }

    /// server: "host[:port][/path]" (http) or "http[s]://host[:port][/path]", also as copied
    /// from the browser (see HttpEngine::set_host).
    bool login(const QString &server, const QString &user, const QString &password,
               GalleryLoginAnswer *answer) override;
    bool get_albums(GalleryGetAlbumAnswer *answer) override;
    using GalleryBackend::send_file;
    bool send_file(const QString &album_name, const SendFileInfo &info, const UploadData &data,
                   GallerySendFileAnswer *answer) override;
    /// Gallery fails this command inside itself instead of answering a status: then the
    /// status is GalleryAnswer::StatusNotUnderstood and the text Gallery's error line.
    bool new_album(const QString &parent_name, const NewAlbumInfo &info,
                   GalleryNewAlbumAnswer *answer) override;

    /// The folder name asked for a new album titled title: its words in ASCII letters and
    /// digits joined by "_", at most 64 characters; empty when none is left (Gallery then
    /// names it "album"). Gallery makes it unique within the parent itself.
    static QString album_path_name(const QString &title);

private:
    void slot_login_finish(bool error);
    void slot_get_albums_finish(bool error);
    void slot_send_file_finish(bool error);
    void slot_new_album_finish(bool error);

    void add_common_fields(HttpRequest &request) const;
    AnswerMap read_answer();
    /// Reads map, the answer of the last request, into the answer of the command.
    void read_answer(const AnswerMap &map, bool has_marker);

    QString m_server;
    QString m_auth_token;
};
