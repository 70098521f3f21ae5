#pragma once

#include <QList>
#include <QtGlobal>

#include "photos/photoitem.h"

class QString;

/// An album file (.g2a): the photos of the list with their text fields, sent marks and turns,
/// in INI format.
class AlbumFile
{
public:
    /// Album files larger than this are not read (about 300 000 photos).
    static constexpr qint64 MaxBytes = 64 * 1024 * 1024;

    /// The photos stored in path, in stored order; empty for a missing file or one that holds
    /// no album. A path that is no regular file (a FIFO, a device), a file over MaxBytes or
    /// one that cannot be read gives an empty list and the reason in errorString; on success
    /// errorString is cleared.
    static QList<PhotoFields> read(const QString &path, QString *errorString = nullptr);
    /// Stores photos in path, replacing the file as a whole only once the new one is complete:
    /// on failure (folder not writable, disk full) a file already there is left as it was,
    /// false is returned and errorString, when given, says why.
    static bool write(const QString &path, const QList<PhotoFields> &photos,
                      QString *errorString = nullptr);
};
