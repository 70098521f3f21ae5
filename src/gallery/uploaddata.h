#pragma once

#include <QByteArray>
#include <QString>

/// The bytes of one upload: a prepared copy in memory, or a photo file sent as it is, read
/// piece by piece as it goes out so that a large photo is never held whole.
class UploadData
{
public:
    UploadData() = default;
    explicit UploadData(const QByteArray &bytes) : m_bytes(bytes), m_size(bytes.size()) {}
    /// The file at path, expected to hold size bytes (its size when prepared); a read finds out
    /// when it changed since.
    static UploadData fromFile(const QString &path, qint64 size);

    bool isFile() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    qint64 size() const { return m_size; }

    /// length bytes from offset (fewer at the end). Memory data is shared, never copied. A file
    /// that cannot be read or has changed size gives an empty array and sets *error to the
    /// reason; *error is left as it is otherwise.
    QByteArray read(qint64 offset, qint64 length, QString *error) const;
    QByteArray readAll(QString *error) const { return read(0, m_size, error); }

private:
    QByteArray m_bytes;
    QString m_path;
    qint64 m_size = 0;
};
