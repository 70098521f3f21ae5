#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;
class QTemporaryDir;

/// The bytes of one upload: a prepared copy in memory, or a file (the photo sent as it is, or
/// a prepared copy in a private temporary folder) that is streamed as it goes out, so that a
/// large photo is never held whole.
class UploadData
{
public:
    UploadData() = default;
    explicit UploadData(const QByteArray &bytes) : m_bytes(bytes), m_size(bytes.size()) {}
    /// The file at path, expected to hold size bytes (its size when prepared); a read finds out
    /// when it changed since.
    static UploadData fromFile(const QString &path, qint64 size);
    /// A prepared copy at path inside folder, which is removed once the last UploadData that
    /// refers to it is gone.
    static UploadData fromTemporaryFile(std::shared_ptr<QTemporaryDir> folder, const QString &path,
                                        qint64 size);

    bool isFile() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    qint64 size() const { return m_size; }

    /// length bytes from offset (fewer at the end). Memory data is shared, never copied. A file
    /// that cannot be read or has changed size gives an empty array and sets *error to the
    /// reason; *error is left as it is otherwise.
    QByteArray read(qint64 offset, qint64 length, QString *error) const;
    QByteArray readAll(QString *error) const { return read(0, m_size, error); }

    /// Opens the file for reading, unbuffered, when it is still a regular file of the size
    /// prepared (checked on the open file, so nothing swapped in after a check is read, and
    /// never with an open that waits for a FIFO's writer). False with *error set otherwise.
    bool open(QFile &file, QString *error) const;

    /// "<path> changed while it was being sent."
    QString changedText() const;

    /// The MD5 of the bytes as lower-case hex, as Piwigo compares photos; empty until
    /// computeMd5() read them.
    QString md5() const { return m_md5; }
    /// Reads the whole data once to learn its MD5 (for a large file, best off the window's
    /// thread); false with *error set when the file cannot give its bytes.
    bool computeMd5(QString *error);

private:
    QByteArray m_bytes;
    QString m_path;
    qint64 m_size = 0;
    std::shared_ptr<QTemporaryDir> m_folder;
    QString m_md5;
};
