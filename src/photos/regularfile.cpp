#include "photos/regularfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Gives the reasons a context of their own that the translation tools find.
struct RegularFileText
{
    Q_DECLARE_TR_FUNCTIONS(RegularFileText)
};

QString notRegular()
{
    return RegularFileText::tr("not a regular file");
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

QString RegularFile::refusal(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isFile() && !info.isDir() ? notRegular() : QString();
}

bool RegularFile::open(QFile &file, const QString &path, QString *error)
{
#ifdef Q_OS_UNIX
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setError(error, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        setError(error, notRegular());
        return false;
    }
    // Reads of a regular file never wait for a writer; the flag goes for plain semantics.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setError(error, file.errorString());
        return false;
    }
    return true;
#else
    if (const QString reason = refusal(path); !reason.isEmpty()) {
        setError(error, reason);
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return false;
    }
    return true;
#endif
}

QByteArray RegularFile::read(const QString &path, qint64 maxBytes, QString *error)
{
    QFile file;
    if (!open(file, path, error))
        return QByteArray();
    const qint64 size = file.size();
    if (size > maxBytes) {
        setError(error, RegularFileText::tr("%1, over the limit of %2")
                            .arg(QLocale().formattedDataSize(size, 1),
                                 QLocale().formattedDataSize(maxBytes, 1)));
        return QByteArray();
    }
    // No more than the size seen: a file that grows meanwhile is not followed.
    QByteArray bytes = file.read(size);
    if (bytes.size() != size) {
        setError(error, file.errorString());
        return QByteArray();
    }
    // An empty file gives an empty array that is not null.
    if (bytes.isNull())
        bytes = QByteArray("", 0);
    return bytes;
}
