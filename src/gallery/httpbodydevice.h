#pragma once

#include <QFile>
#include <QIODevice>
#include <QList>

#include "gallery/uploaddata.h"

#include <memory>
#include <vector>

/// A read-only, seekable device over the pieces of a request body, so an upload is streamed
/// from the caller's arrays and files without joining them into one copy: text pieces are
/// copied from memory, a file piece is read straight from the open file into the network
/// stack's buffer, never held whole.
///
/// It is random access on purpose: the network stack then neither buffers it nor fails when
/// it has to send the request again on a new connection (it seeks back to the start).
/// Once the whole body has been read, though, it refuses to go back: the connection may then
/// have carried the request to the server, and a copy sent on Qt's own initiative would store
/// a photo twice. An answer that asks for the request again (a proxy's login) allows it.
class HttpBodyDevice : public QIODevice
{
    Q_OBJECT

public:
    /// Opens every file piece at once (see UploadData::open); when one cannot be opened the
    /// device stays closed and openError() says why.
    explicit HttpBodyDevice(const QList<UploadData> &pieces, QObject *parent = nullptr);
    ~HttpBodyDevice() override;

    QString openError() const { return m_open_error; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override;
    /// Lets the network stack read the body once more from the start.
    void allow_rewind() { m_read_to_end = false; }
    /// A body that stores nothing may go any number of times.
    void set_always_rewindable(bool always) { m_always_rewindable = always; }
    /// Lets go of the pieces and closes the files once the request is over: the reply that
    /// owns the device is deleted later, and a photo must not wait for that while the next
    /// one is prepared.
    void release();

signals:
    /// A file piece gave fewer bytes than it had when it was opened (it was cut short while
    /// being sent); the device gives no more bytes. Emitted once; text says what happened.
    void readFailed(const QString &text);

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    struct Piece
    {
        UploadData data;
        QByteArray bytes;            ///< a text or memory piece
        std::unique_ptr<QFile> file; ///< a file piece, open
        qint64 start = 0;            ///< offset of the piece in the body
        qint64 length = 0;
    };
    std::vector<Piece> m_pieces;
    qint64 m_size = 0;
    std::size_t m_piece = 0; ///< piece that holds the current position
    QString m_open_error;
    bool m_failed = false;
    bool m_read_to_end = false;
    bool m_always_rewindable = false;
};
