#pragma once

#include <QByteArray>
#include <QString>

class QFile;

/// Reading files a user named: photos, album files. A FIFO, a device, a socket or a folder
/// given as a photo would block an open until a writer comes, or never end (/dev/zero), so
/// only regular files are opened, and never with an open that can wait.
namespace RegularFile {

/// Why path must not be opened at all: "not a regular file" for a FIFO, a device or a socket
/// (a symbolic link counts as what it points to). Empty for a regular file, a folder (whose
/// open fails at once) and a path that does not exist, which fail later with their reason.
QString refusal(const QString &path);

/// Opens path for reading without blocking and only when it is a regular file (checked on the
/// open file itself, so nothing swapped in after a check is read). On failure file stays
/// closed and error, when given, says why.
bool open(QFile &file, const QString &path, QString *error = nullptr);

/// The whole file at path, when it is a regular file of at most maxBytes. A null array on
/// failure, with the reason in error when given (the size and the limit when too large).
QByteArray read(const QString &path, qint64 maxBytes, QString *error = nullptr);

} // namespace RegularFile
