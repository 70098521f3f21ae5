#pragma once

#include <QList>

#include "photos/photoitem.h"

class QString;

/// An album file (.g2a): the photos of the list with their text fields, sent marks and turns,
/// in INI format.
class AlbumFile
{
public:
    /// The photos stored in path, in stored order; empty for a missing file or one that holds
    /// no album.
    static QList<PhotoFields> read(const QString &path);
    /// Stores photos in path, replacing the file as a whole only once the new one is complete:
    /// on failure (folder not writable, disk full) a file already there is left as it was,
    /// false is returned and errorString, when given, says why.
    static bool write(const QString &path, const QList<PhotoFields> &photos,
                      QString *errorString = nullptr);
};
