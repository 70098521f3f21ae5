/*
 * Reads figures of the running process and the machine from Linux's /proc files, and the pixel
 * size of a pixmap; each call opens and reads its file anew, and a file that cannot be opened
 * gives -1 or "?".
 */
#include "benchfigures.h"

#include <QFile>
#include <QList>
#include <QPixmap>

namespace benchfigures {

qint64 procStatusKiB(QByteArray field)
{
    if (!field.endsWith(':'))
        field += ':';
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

qint64 pixmapBytes(const QPixmap &pixmap)
{
    // Example: 100 × 100 pixels at depth 32 give 40000 bytes.
    return qint64(pixmap.width()) * pixmap.height() * pixmap.depth() / 8;
}

} // namespace benchfigures
