#pragma once

#include <QByteArrayView>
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
    /// A line longer than this (a description of millions of characters) refuses the file.
    static constexpr qint64 MaxLineBytes = 16 * 1024 * 1024;

    /// The photos stored in path, in stored order; empty for a missing file or one that holds
    /// no album. A path that is no regular file (a FIFO, a device), a file over MaxBytes or
    /// one that cannot be read gives an empty list and the reason in errorString; on success
    /// errorString is cleared.
    static QList<PhotoFields> read(const QString &path, QString *errorString = nullptr);
    /// The photos in text, an album file's content; read without QSettings, so a claimed size
    /// makes no rows and no stored Qt value (@Variant) is decoded: such a value or a line over
    /// MaxLineBytes gives an empty list and the reason in errorString. Rows follow the entry
    /// numbers up to the size key; a gap stays as empty rows only while those rows number no
    /// more than the entries found, a longer gap is closed up.
    static QList<PhotoFields> parse(QByteArrayView text, QString *errorString = nullptr);
    /// Stores photos in path, replacing the file as a whole only once the new one is complete:
    /// on failure (folder not writable, disk full) a file already there is left as it was,
    /// false is returned and errorString, when given, says why.
    static bool write(const QString &path, const QList<PhotoFields> &photos,
                      QString *errorString = nullptr);
};
