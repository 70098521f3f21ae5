/*
 * Reads and writes PNG thumbnails in the per-user thumbnail cache, one folder per box size, each
 * entry named by the MD5 hex of the photo's encoded file URI. An entry carries the photo's URI,
 * modification time in whole seconds and byte size as PNG text, and read accepts it only when
 * these match the file and its shape matches the upright photo. read tries boxes from the smallest
 * that can hold the wanted pixels and returns the entry scaled to exactly those pixels. write
 * stores only the 128 and 256 boxes, each through a temporary file renamed into place.
 */
#include "thumbnailcache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>
#include <iterator>

namespace {

// Box sides in ascending order; read and sideFor rely on this order to pick the smallest fitting
// box.
constexpr int Sides[] = {128, 256, 512, 1024};

const char *sideFolder(int side)
{
    switch (side) {
    case 128:
        return "normal";
    case 256:
        return "large";
    case 512:
        return "x-large";
    default:
        // Any side other than 128, 256 or 512 lands in the largest folder.
        return "xx-large";
    }
}

// One pixel of rounding either way is the same shape.
bool sameShape(const QSize &picture, const QSize &upright)
{
    if (picture.isEmpty() || upright.isEmpty())
        return false;
    // The height picture would have at upright's aspect ratio, rounded to nearest: for a 128-wide
    // picture of a 4000 x 3000 photo, (768000 + 4000) / 8000 = 96, so 128 x 96 matches while 96 x
    // 128 gives 72 and does not.
    const qint64 height = (qint64(picture.width()) * upright.height() * 2 + upright.width()) /
                          (2 * qint64(upright.width()));
    return qAbs(height - picture.height()) <= 1;
}

// Owner only, as the standard asks: thumbnails show what the user's files hold.
bool ensureFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    // When mkdir fails because another process made the folder meanwhile, the isDir check still
    // counts it as success.
    return QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
           QFileInfo(path).isDir();
}

bool writeEntry(const QString &target, const QImage &entry)
{
    const QString folder = QFileInfo(target).absolutePath();
    // Both the size folder and the cache folder above it get owner-only permissions when created
    // here.
    if (!ensureFolder(QFileInfo(folder).absolutePath()) || !ensureFolder(folder))
        return false;
    // Written beside its place and renamed over it, so no reader ever sees half an entry.
    QTemporaryFile file(folder + QStringLiteral("/velbrin-XXXXXX.png"));
    if (!file.open())
        return false;
    QImageWriter writer(&file, "png");
    if (!writer.write(entry) || !file.flush())
        return false;
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(target).constData()) != 0)
        return false;
    // Done only after the rename succeeded; on any earlier failure the temporary file is still
    // removed when it goes out of scope.
    file.setAutoRemove(false);
    return true;
}

} // namespace

namespace ThumbnailCache {

QString folder()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, as is an unset one.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/thumbnails");
}

QByteArray uri(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
}

QString entryPath(const QString &path, int side)
{
    return folder() + QLatin1Char('/') + QLatin1String(sideFolder(side)) + QLatin1Char('/') +
           QString::fromLatin1(
               QCryptographicHash::hash(uri(path), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

int sideFor(const QSize &pixels)
{
    // Smallest box holding the longer side: 200 x 150 gives 256; anything over 1024 still gives
    // 1024.
    for (const int side : Sides) {
        if (side >= qMax(pixels.width(), pixels.height()))
            return side;
    }
    return Sides[std::size(Sides) - 1];
}

QImage entryPicture(const QImage &picture, const QSize &upright, int side)
{
    // The upright photo fitted into the box but never enlarged: 4000 x 3000 in 256 gives 256 x
    // 192, while 100 x 80 stays 100 x 80.
    const QSize size = upright.boundedTo(upright.scaled(QSize(side, side), Qt::KeepAspectRatio));
    if (picture.isNull() || picture.size() == size)
        return picture;
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage read(const QFileInfo &info, const QSize &upright, const QSize &pixels)
{
    const QByteArray name = uri(info.absoluteFilePath());
    const QString mtime = QString::number(info.lastModified().toSecsSinceEpoch());
    for (const int side : Sides) {
        // A smaller box cannot hold enough pixels, unless the photo itself is that small.
        if (side < qMax(pixels.width(), pixels.height()) &&
            side < qMax(upright.width(), upright.height()))
            continue;
        QImageReader reader(entryPath(info.absoluteFilePath(), side), "png");
        QImage entry = reader.read();
        if (entry.isNull())
            continue;
        if (entry.text(QStringLiteral("Thumb::URI")).toLatin1() != name ||
            entry.text(QStringLiteral("Thumb::MTime")) != mtime)
            continue;
        const QString size = entry.text(QStringLiteral("Thumb::Size"));
        // A missing size text is accepted; only a present, different size rejects the entry.
        if (!size.isEmpty() && size.toLongLong() != info.size())
            continue;
        // An entry made without the photo's orientation, or padded, is not its thumbnail.
        if (!sameShape(entry.size(), upright) || entry.width() + 1 < pixels.width() ||
            entry.height() + 1 < pixels.height())
            continue;
        if (entry.size() != pixels)
            entry = entry.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return entry;
    }
    return QImage();
}

bool write(const QFileInfo &info, const QImage &picture, const QSize &upright, const QSize &pixels)
{
    if (picture.isNull())
        return false;
    const QString path = info.absoluteFilePath();
    bool written = true;
    for (const int side : {128, 256}) {
        // A photo wanted at 128 or less needs no 256 entry.
        if (side == 256 && qMax(pixels.width(), pixels.height()) <= 128)
            break;
        const QSize size =
            upright.boundedTo(upright.scaled(QSize(side, side), Qt::KeepAspectRatio));
        // Not made larger than the picture at hand: the list never shows more.
        if (picture.width() + 1 < size.width() && picture.height() + 1 < size.height())
            break;
        QImage entry = entryPicture(picture, upright, side);
        entry = entry.convertToFormat(entry.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);
        entry.setDevicePixelRatio(1.0);
        entry.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(uri(path)));
        entry.setText(QStringLiteral("Thumb::MTime"),
                      QString::number(info.lastModified().toSecsSinceEpoch()));
        entry.setText(QStringLiteral("Thumb::Size"), QString::number(info.size()));
        entry.setText(QStringLiteral("Thumb::Image::Width"), QString::number(upright.width()));
        entry.setText(QStringLiteral("Thumb::Image::Height"), QString::number(upright.height()));
        entry.setText(QStringLiteral("Software"), QStringLiteral("Velbrin"));
        // writeEntry comes first so every size is attempted even after an earlier one failed.
        written = writeEntry(entryPath(path, side), entry) && written;
    }
    return written;
}

} // namespace ThumbnailCache
