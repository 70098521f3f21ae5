#include "httpbodydevice.h"

#include <algorithm>
#include <cstring>

HttpBodyDevice::HttpBodyDevice(const QList<UploadData> &pieces, QObject *parent) : QIODevice(parent)
{
    m_pieces.reserve(std::size_t(pieces.size()));
    for (const UploadData &data : pieces) {
        if (data.size() <= 0)
            continue;
        Piece piece;
        piece.data = data;
        piece.start = m_size;
        piece.length = data.size();
        if (data.isFile()) {
            piece.file = std::make_unique<QFile>();
            if (!data.open(*piece.file, &m_open_error)) {
                m_pieces.clear();
                m_size = 0;
                return;
            }
        } else {
            piece.bytes = data.readAll(nullptr);
        }
        m_size += piece.length;
        m_pieces.push_back(std::move(piece));
    }
    // Unbuffered: QIODevice would otherwise copy every chunk once more into its own buffer.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

HttpBodyDevice::~HttpBodyDevice() = default;

void HttpBodyDevice::release()
{
    m_pieces.clear();
    m_size = 0;
    m_piece = 0;
}

bool HttpBodyDevice::seek(qint64 pos)
{
    if (m_read_to_end && !m_always_rewindable && pos < m_size)
        return false;
    if (pos < 0 || pos > m_size || !QIODevice::seek(pos))
        return false;
    const auto after = std::upper_bound(
        m_pieces.cbegin(), m_pieces.cend(), pos,
        [](qint64 position, const Piece &piece) { return position < piece.start; });
    m_piece = std::size_t(qMax<std::ptrdiff_t>(0, (after - m_pieces.cbegin()) - 1));
    return true;
}

qint64 HttpBodyDevice::readData(char *data, qint64 maxlen)
{
    if (m_failed)
        return 0;
    qint64 position = pos();
    qint64 done = 0;
    while (done < maxlen && position < m_size) {
        while (m_piece + 1 < m_pieces.size() && m_pieces[m_piece + 1].start <= position)
            ++m_piece;
        Piece &piece = m_pieces[m_piece];
        const qint64 offset = position - piece.start;
        const qint64 count = qMin(maxlen - done, piece.length - offset);
        if (piece.file) {
            // Straight into the caller's buffer; the file's own position follows the body's
            // except after a seek (a re-send starts over).
            if (piece.file->pos() != offset && !piece.file->seek(offset))
                return done;
            const qint64 got = piece.file->read(data + done, count);
            if (got != count) {
                // Cut short (or unreadable) since it was opened: never send a body of the
                // stated length with other bytes in it. Qt waits for data that never comes
                // until the engine ends the request with this reason.
                m_failed = true;
                emit readFailed(piece.data.changedText());
                return 0;
            }
        } else {
            std::memcpy(data + done, piece.bytes.constData() + offset, size_t(count));
        }
        done += count;
        position += count;
    }
    if (position >= m_size && m_size > 0)
        m_read_to_end = true;
    return done;
}

qint64 HttpBodyDevice::writeData(const char *, qint64)
{
    return -1;
}
