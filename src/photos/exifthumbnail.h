#pragma once

#include <QByteArray>

class QIODevice;

/// The JPEG thumbnail a camera stores in the Exif data of a JPEG file (the second image file
/// directory), as its bytes; empty when the file is no JPEG or has none. Reads only the
/// segments before the picture data, from the device's start. It is in the photo's stored
/// orientation, and its shape may differ from the photo's (some cameras pad it to 160 x 120).
QByteArray embeddedThumbnail(QIODevice *device);
