// libFuzzer entry: the album file reader gets the bytes as a file opened by menu, drop or
// command line would give them, and every field of every row is read.
#include <QByteArray>
#include <QString>

#include "photos/albumfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const QList<PhotoFields> photos = AlbumFile::parse(text, &error);
    // Never more rows than entries, and an entry takes at least a few bytes.
    if (photos.size() > qsizetype(size) || (!photos.isEmpty() && !error.isEmpty()))
        __builtin_trap();
    qsizetype characters = 0;
    for (const PhotoFields &photo : photos)
        characters += photo.img_path.size() + photo.header.size() + photo.subheader.size() +
                      photo.tags.size() + photo.description.size() + photo.transform.toExif();
    return characters < 0;
}
