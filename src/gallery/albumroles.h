#pragma once

#include <Qt>

/// Item data roles of an album in the album model.
enum AlbumRole
{
    AlbumNameRole = Qt::UserRole + 1,     // QString: the server's album name (a numeric id)
    TagsSupportedRole = Qt::UserRole + 2, // bool: the album's extra fields include Tags
    AlbumTagsRole = Qt::UserRole + 3,     // QString: album tags; null when not supported
    AlbumWritableRole = Qt::UserRole + 4, // bool: this account may add photos to the album
    // QString: why this account may not add photos to the album; empty when it may
    AlbumReadOnlyReasonRole = Qt::UserRole + 5,
};
