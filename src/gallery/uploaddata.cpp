#include "uploaddata.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

UploadData UploadData::fromFile(const QString &path, qint64 size)
{
    UploadData data;
    data.m_path = path;
    data.m_size = size;
    return data;
}

QByteArray UploadData::read(qint64 offset, qint64 length, QString *error) const
{
    offset = qBound<qint64>(0, offset, m_size);
    length = qBound<qint64>(0, length, m_size - offset);
    if (!isFile()) {
        if (offset == 0 && length == m_bytes.size())
            return m_bytes;
        // The slice points into m_bytes, which this object keeps alive and never changes.
        return QByteArray::fromRawData(m_bytes.constData() + offset, length);
    }
    QFile file(m_path);
    // Only a regular file of the size prepared is read: a photo replaced by something else
    // meanwhile must not be sent half old, half new, nor a device read without end.
    const QFileInfo info(m_path);
    if (!info.isFile() || info.size() != m_size) {
        if (error)
            *error =
                QCoreApplication::translate("UploadData", "%1 changed while it was being sent.")
                    .arg(m_path);
        return {};
    }
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) {
        if (error)
            *error = QCoreApplication::translate("UploadData", "%1 cannot be read: %2")
                         .arg(m_path, file.errorString());
        return {};
    }
    QByteArray bytes = file.read(length);
    if (bytes.size() != length) {
        if (error)
            *error = QCoreApplication::translate("UploadData", "%1 cannot be read: %2")
                         .arg(m_path, file.errorString());
        return {};
    }
    return bytes;
}
