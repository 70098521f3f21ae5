#pragma once

#include <Qt>

/// Item data roles of an album in the album model.
enum AlbumRole
{
    AlbumNameRole = Qt::UserRole + 1,     // QString: the server's album name (a numeric id)
    TagsSupportedRole = Qt::UserRole + 2, // bool: the album's extra fields include Tags
    AlbumTagsRole = Qt::UserRole + 3,     // QString: album tags; null when not supported
};
