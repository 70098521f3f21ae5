/*
 * Gives the bytes of one upload, either from the array held in memory or from a file that is
 * reopened and checked before every read. open() is the one way into the file: it refuses anything
 * that is no longer a regular file of the size recorded when the data was prepared. read() and
 * computeMd5() both go through it and report a file that gives too few bytes as changed. A
 * temporary copy's folder is held through a shared pointer, so it lasts as long as any copy of the
 * data.
 */
#include "uploaddata.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

UploadData UploadData::fromFile(const QString &path, qint64 size)
{
    UploadData data;
    data.m_path = path;
    data.m_size = size;
    return data;
}

UploadData UploadData::fromTemporaryFile(std::shared_ptr<QTemporaryDir> folder, const QString &path,
                                         qint64 size)
{
    // The folder pointer is moved in, so each copy of the returned data shares ownership of the
    // temporary folder.
    UploadData data = fromFile(path, size);
    data.m_folder = std::move(folder);
    return data;
}

QString UploadData::changedText() const
{
    return QCoreApplication::translate("UploadData", "%1 changed while it was being sent.")
        .arg(m_path);
}

bool UploadData::open(QFile &file, QString *error) const
{
    const auto cannotRead = [this, error](const QString &reason) {
        if (error)
            *error = QCoreApplication::translate("UploadData", "%1 cannot be read: %2")
                         .arg(m_path, reason);
        return false;
    };
    // Only a regular file of the size prepared is read: a photo replaced by something else
    // meanwhile must not be sent half old, half new, nor a device read without end.
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // O_NONBLOCK on the open keeps a FIFO from waiting for a writer. A file that is gone counts as
    // changed rather than unreadable.
    if (fd < 0) {
        if (errno == ENOENT) {
            if (error)
                *error = changedText();
            return false;
        }
        return cannotRead(QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat status = {};
    // fstat looks at the descriptor already open, so the type and size checked are those of
    // exactly what will be read, even if the path is replaced afterwards.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != m_size) {
        ::close(fd);
        if (error)
            *error = changedText();
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(m_path);
    // With AutoCloseHandle the QFile owns the descriptor and closes it; only when this open fails
    // does the descriptor still need closing here.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return cannotRead(file.errorString());
    }
    return true;
#else
    const QFileInfo info(m_path);
    if (!info.isFile() || info.size() != m_size) {
        if (error)
            *error = changedText();
        return false;
    }
    file.setFileName(m_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return cannotRead(file.errorString());
    // The size is checked again on the opened file, since the file can change between the
    // QFileInfo check and the open.
    if (file.size() != m_size) {
        file.close();
        if (error)
            *error = changedText();
        return false;
    }
    return true;
#endif
}

QByteArray UploadData::read(qint64 offset, qint64 length, QString *error) const
{
    // Clamped to the data: with m_size 100, offset 90 and length 50 give 10 bytes from 90, and
    // offset 150 becomes 100 with length 0.
    offset = qBound<qint64>(0, offset, m_size);
    length = qBound<qint64>(0, length, m_size - offset);
    if (!isFile()) {
        if (offset == 0 && length == m_bytes.size())
            return m_bytes;
        // The slice points into m_bytes, which this object keeps alive and never changes.
        return QByteArray::fromRawData(m_bytes.constData() + offset, length);
    }
    QFile file;
    // Each call opens the file anew, so a change between two slices of one upload is still caught.
    if (!open(file, error))
        return {};
    if (!file.seek(offset)) {
        if (error)
            *error = QCoreApplication::translate("UploadData", "%1 cannot be read: %2")
                         .arg(m_path, file.errorString());
        return {};
    }
    QByteArray bytes(length, Qt::Uninitialized);
    const qint64 got = file.read(bytes.data(), length);
    // A short read without an error means the file holds fewer bytes than expected, which is
    // reported as a change.
    if (got != length) {
        if (error)
            *error = got >= 0 ? changedText()
                              : QCoreApplication::translate("UploadData", "%1 cannot be read: %2")
                                    .arg(m_path, file.errorString());
        return {};
    }
    return bytes;
}

bool UploadData::computeMd5(QString *error)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!isFile()) {
        hash.addData(m_bytes);
        m_md5 = QString::fromLatin1(hash.result().toHex());
        return true;
    }
    QFile file;
    if (!open(file, error))
        return false;
    // The checksum must be that of the size prepared: the file is read to it and no further.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 left = m_size;
    while (left > 0) {
        const qint64 got = file.read(buffer.data(), qMin<qint64>(left, buffer.size()));
        // Zero before m_size bytes were hashed means the file ended early.
        if (got <= 0) {
            if (error)
                *error = got == 0
                             ? changedText()
                             : QCoreApplication::translate("UploadData", "%1 cannot be read: %2")
                                   .arg(m_path, file.errorString());
            return false;
        }
        hash.addData(QByteArrayView(buffer.constData(), got));
        left -= got;
    }
    m_md5 = QString::fromLatin1(hash.result().toHex());
    return true;
}
