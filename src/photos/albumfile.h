#pragma once

#include <QList>

#include "photos/photoitem.h"

class QString;

/// An album file (.g2a): the photos of the list with their text fields and sent marks, in INI
/// format.
class AlbumFile
{
public:
    /// The photos stored in path, in stored order; empty for a missing file or one that holds
    /// no album.
    static QList<PhotoFields> read(const QString &path);
    /// Stores photos in path. False when QSettings reports an error: the file could not be
    /// written, or the file it replaced (written all the same) was not in INI format.
    static bool write(const QString &path, const QList<PhotoFields> &photos);
};
