#pragma once

// Reading back what the program wrote, as text a test can compare.

#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <initializer_list>

class QAbstractItemModel;

/// The titles of a tree model as one line: "Trips{Alps,Coast},Family".
QString renderTree(const QAbstractItemModel &model, const QModelIndex &parent = {});

/// The item reached by rows from the top: {1, 0} is the first child of the second top row.
QModelIndex itemAt(const QAbstractItemModel &model, std::initializer_list<int> rows);

/// The items of the whole tree whose title is title (or matches it as flags say).
QModelIndexList findTitles(const QAbstractItemModel &model, const QString &title,
                           Qt::MatchFlags flags = Qt::MatchExactly | Qt::MatchRecursive);

/// The keys of an INI file as they are on disk. QSettings objects of one process share unsaved
/// changes, so this reads a copy of the file: only what really reached the disk shows.
QVariantMap keysOnDisk(const QString &path);

/// The values of every IPTC dataset named key ("Iptc.Application2.Keywords") in the bytes of an
/// image file, in file order, read by Exiv2 from memory and taken as UTF-8. One entry
/// "<unreadable>" when Exiv2 cannot read the bytes.
QStringList iptcValues(const QByteArray &file, const char *key);

/// The value of the Exif tag named key ("Exif.Image.Orientation") in the bytes of an image
/// file, as Exiv2 prints it; empty when the file has no such tag, "<unreadable>" when Exiv2
/// cannot read the bytes.
QString exifValue(const QByteArray &file, const char *key);
