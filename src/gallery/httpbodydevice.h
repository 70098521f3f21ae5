#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>

/// A read-only, seekable device over the pieces of a request body, so an upload is streamed
/// from the caller's arrays without joining them into one copy.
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
    explicit HttpBodyDevice(const QList<QByteArray> &parts, QObject *parent = nullptr);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override;
    /// Lets the network stack read the body once more from the start.
    void allow_rewind() { m_read_to_end = false; }
    /// Lets go of the pieces once the request is over: the reply that owns the device is
    /// deleted later, and a photo's piece must not wait for that while the next one is read.
    void release();

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    QList<QByteArray> m_parts;
    QList<qint64> m_starts; ///< offset of each piece in the body
    qint64 m_size = 0;
    qsizetype m_part = 0; ///< piece that holds the current position
    bool m_read_to_end = false;
};
