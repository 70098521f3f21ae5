/*
 * Turns what tests produced back into values they can compare: model items found by position or
 * title, one-line tree dumps, INI keys as they are on disk, and IPTC and Exif values that Exiv2
 * reads from an image's bytes. The functions share no state. The Exiv2 readers turn any exception
 * into the text "<unreadable>".
 */
#include "readback.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <exception>
#include <exiv2/exiv2.hpp>
#include <memory>

QModelIndex itemAt(const QAbstractItemModel &model, std::initializer_list<int> rows)
{
    QModelIndex index;
    // An empty list leaves the invalid index, which stands for the root.
    for (const int row : rows)
        index = model.index(row, 0, index);
    return index;
}

QModelIndexList findTitles(const QAbstractItemModel &model, const QString &title,
                           Qt::MatchFlags flags)
{
    // An empty model has no first row to start from. The default flags include MatchRecursive, so
    // match walks the whole tree from there, and -1 asks for every hit.
    if (model.rowCount() == 0)
        return {};
    return model.match(model.index(0, 0), Qt::DisplayRole, title, -1, flags);
}

QString renderTree(const QAbstractItemModel &model, const QModelIndex &parent)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QString text = index.data().toString();
        // Only items with children get braces, so a leaf is its bare title.
        if (model.rowCount(index) > 0)
            text += QLatin1Char('{') + renderTree(model, index) + QLatin1Char('}');
        rows.append(text);
    }
    return rows.join(QLatin1Char(','));
}

QVariantMap keysOnDisk(const QString &path)
{
    // The copy lives in a temporary folder that is removed when the function returns. A failed
    // copy, as for a missing file, gives an empty map.
    QTemporaryDir copyDir;
    const QString copy = copyDir.filePath(QStringLiteral("copy.ini"));
    QVariantMap keys;
    if (!QFile::copy(path, copy))
        return keys;
    QSettings settings(copy, QSettings::IniFormat);
    for (const QString &key : settings.allKeys())
        keys.insert(key, settings.value(key));
    return keys;
}

QStringList iptcValues(const QByteArray &file, const char *key)
{
    QStringList values;
    try {
        std::unique_ptr<Exiv2::Image> image(
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(file.constData()),
                                      long(file.size()))
                .release());
        image->readMetadata();
        for (const Exiv2::Iptcdatum &datum : image->iptcData()) {
            // Every matching dataset is kept, so a repeated dataset such as Keywords yields one
            // entry per occurrence.
            if (datum.key() == key)
                values.append(QString::fromStdString(datum.toString()));
        }
    } catch (const std::exception &) {
        return {QStringLiteral("<unreadable>")};
    }
    return values;
}

QString exifValue(const QByteArray &file, const char *key)
{
    try {
        std::unique_ptr<Exiv2::Image> image(
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(file.constData()),
                                      long(file.size()))
                .release());
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        // ExifKey throws for a key name Exiv2 does not know, so such a name also gives
        // "<unreadable>".
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        return it == exif.end() ? QString() : QString::fromStdString(it->toString());
    } catch (const std::exception &) {
        return QStringLiteral("<unreadable>");
    }
}
