#pragma once

#include <QString>
#include <QStringList>

class AlbumTreeModel;

/// The outcome of one gallery command as the server stated it.
class GalleryAnswer
{
public:
    /// m_status when the server's answer was not a protocol answer (an HTML page, no "status"
    /// line, a status that is not a number). Gallery's own status codes are never negative.
    static constexpr int StatusNotUnderstood = -1;

    virtual ~GalleryAnswer();

    int m_status = 0; ///< 0: the server carried the command out
    QString m_status_text;
    int m_http_status = 0; ///< of the page that carried the answer
    /// The answer shows the server no longer knows the login (it deleted the session cookie,
    /// named the guest user or refused the auth token): logging in again may help.
    bool m_session_lost = false;

    /// The refusal as the user reads it: the server's text, or words for a refusal without
    /// one. The status number goes to the trace only.
    QString statusMessage() const;
};

/// Answer of the login command.
class GalleryLoginAnswer : public GalleryAnswer
{
public:
    ~GalleryLoginAnswer() override;
};

/// Answer of the album fetch; the albums replace the tree of m_model.
class GalleryGetAlbumAnswer : public GalleryAnswer
{
public:
    ~GalleryGetAlbumAnswer() override;

    AlbumTreeModel *m_model = nullptr; ///< not owned
    /// The root album of the last list read: the model leaves it out, but new albums can be
    /// made in it. Empty when the list names none.
    QString m_root_name;
    QString m_root_title;
};

/// Answer of the add-item command.
class GallerySendFileAnswer : public GalleryAnswer
{
public:
    ~GallerySendFileAnswer() override;

    /// The photo's id on the server, where the server names it.
    QString m_item_id;
    /// Not empty: the server holds the photo's bytes already as this item, and nothing was
    /// sent (the status is 0). Its title and the titles of its albums, where the server told
    /// them (Piwigo strips the markup from these: the album list's titles are whole), with
    /// the albums' names.
    QString m_duplicate_id;
    QString m_duplicate_title;
    QStringList m_duplicate_albums;
    QStringList m_duplicate_album_names;
    /// The server stored the photo (or would have) outside the album: the album is gone.
    bool m_album_missing = false;
    /// The server cannot store a text of the photo (Piwigo: characters beyond the BMP, such as
    /// emoji); sent again without them, it goes.
    bool m_text_unstorable = false;
};

/// Answer of the new-album command.
class GalleryNewAlbumAnswer : public GalleryAnswer
{
public:
    ~GalleryNewAlbumAnswer() override;

    QString m_album_name; ///< the name (numeric id) the server gave the album; empty unless made
};
