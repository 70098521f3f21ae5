#include "httpbodydevice.h"

#include <algorithm>
#include <cstring>

HttpBodyDevice::HttpBodyDevice(const QList<QByteArray> &parts, QObject *parent) : QIODevice(parent)
{
    m_parts.reserve(parts.size());
    for (const QByteArray &part : parts) {
        if (part.isEmpty())
            continue;
        m_parts.append(part);
        m_starts.append(m_size);
        m_size += part.size();
    }
    // Unbuffered: QIODevice would otherwise copy every chunk once more into its own buffer.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void HttpBodyDevice::release()
{
    m_parts.clear();
    m_starts.clear();
    m_size = 0;
    m_part = 0;
}

bool HttpBodyDevice::seek(qint64 pos)
{
    if (m_read_to_end && pos < m_size)
        return false;
    if (pos < 0 || pos > m_size || !QIODevice::seek(pos))
        return false;
    const auto after = std::upper_bound(m_starts.cbegin(), m_starts.cend(), pos);
    m_part = qMax<qsizetype>(0, (after - m_starts.cbegin()) - 1);
    return true;
}

qint64 HttpBodyDevice::readData(char *data, qint64 maxlen)
{
    qint64 position = pos();
    qint64 done = 0;
    while (done < maxlen && position < m_size) {
        while (m_part + 1 < m_parts.size() && m_starts.at(m_part + 1) <= position)
            ++m_part;
        const QByteArray &part = m_parts.at(m_part);
        const qint64 offset = position - m_starts.at(m_part);
        const qint64 count = qMin(maxlen - done, qint64(part.size()) - offset);
        std::memcpy(data + done, part.constData() + offset, size_t(count));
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
