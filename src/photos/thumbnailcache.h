#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QFileInfo;

/// The thumbnail cache the desktop shares (the freedesktop Thumbnail Managing Standard): PNGs
/// under $XDG_CACHE_HOME/thumbnails/<size>/, named by the MD5 of the file's URI, each carrying
/// Thumb::URI and Thumb::MTime. File managers read what we write and we read what they wrote.
/// Every function is thread-safe; a cache that cannot be read or written only costs a decode.
namespace ThumbnailCache {

/// $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails when the variable is unset or relative.
QString folder();
/// The file URI the standard names an entry by: file:// and the absolute path, escaped.
QByteArray uri(const QString &path);
/// Where the entry of path in the box of side pixels (128 normal, 256 large, 512 x-large,
/// 1024 xx-large) lives.
QString entryPath(const QString &path, int side);

/// The side of the smallest box (128, 256, 512 or 1024) whose entries have pixels.
int sideFor(const QSize &pixels);
/// picture (upright, in the photo's shape) scaled to the size of the photo's entry in the box
/// of side: fitted into it, never larger than the photo (upright, its size upright). A
/// thumbnail made from this and one made from the entry read back are the same.
QImage entryPicture(const QImage &picture, const QSize &upright, int side);

/// The upright picture of a current entry for the file of info that has at least pixels, in
/// the shape of upright (the photo's own size upright), scaled to exactly pixels. Null when
/// no entry of a size that suffices is there, it names another file, the file changed since
/// (modification time or size differ) or its shape is not the photo's.
QImage read(const QFileInfo &info, const QSize &upright, const QSize &pixels);

/// Writes the entry of the file of info from picture (upright, at least as large as the box
/// unless the photo is smaller) into the normal folder, and into the large one too when
/// pixels (what the list shows) needs more than the normal box; atomically, mode 0600,
/// folders 0700. False when it could not be written.
bool write(const QFileInfo &info, const QImage &picture, const QSize &upright, const QSize &pixels);

} // namespace ThumbnailCache
