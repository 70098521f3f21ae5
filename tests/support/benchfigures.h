#pragma once

#include <QByteArray>
#include <QString>

class QPixmap;

/// What the benchmarks read of this process and the machine.
namespace benchfigures {

/// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"; a trailing colon is allowed); -1
/// when there is none.
qint64 procStatusKiB(QByteArray field);
/// The first three figures of /proc/loadavg, "?" when it cannot be read.
QString loadAverage();
/// The bytes of a pixmap's pixels.
qint64 pixmapBytes(const QPixmap &pixmap);

} // namespace benchfigures
