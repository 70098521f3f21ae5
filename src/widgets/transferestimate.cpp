/*
 * Implements the rate and time-left arithmetic and the texts for sizes, rates and times. Only
 * update() and reset() change the state. The first report, and any report with fewer bytes or an
 * earlier time, just sets the reference point. Each later report that covers time gives a sample,
 * which is blended into the rate.
 */
#include "transferestimate.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>

void TransferEstimate::reset()
{
    *this = TransferEstimate();
}

void TransferEstimate::update(qint64 elapsedMs, qint64 bytesDone, qint64 bytesTotal)
{
    m_done = bytesDone;
    m_total = bytesTotal;
    if (!m_hasReference || bytesDone < m_lastBytes || elapsedMs < m_lastMs) {
        m_hasReference = true;
        m_lastMs = elapsedMs;
        m_lastBytes = bytesDone;
        return;
    }
    const qint64 dt = elapsedMs - m_lastMs;
    if (dt <= 0)
        return; // the bytes count towards the next report that covers some time
    const double sample = double(bytesDone - m_lastBytes) * 1000.0 / double(dt);
    if (!m_hasRate) {
        m_rate = sample;
        // A first sample of 0 bytes leaves hasRate false, so the next sample replaces the rate
        // instead of averaging with zero.
        m_hasRate = sample > 0;
    } else {
        // weight = 1 − e^(−dt/3000): a report covering 300 ms moves the rate about 9.5% toward its
        // sample, one covering 3000 ms about 63%.
        const double weight = 1.0 - std::exp(-double(dt) / double(SmoothingMs));
        m_rate += weight * (sample - m_rate);
    }
    m_lastMs = elapsedMs;
    m_lastBytes = bytesDone;
}

qint64 TransferEstimate::secondsLeft() const
{
    if (m_total <= 0)
        return -1;
    if (m_done >= m_total)
        return 0;
    if (!m_hasRate || m_rate <= 0)
        return -1;
    // Rounded up: 1000 bytes left at 300 B/s gives 4 seconds, not 3.
    return qint64(std::ceil(double(m_total - m_done) / m_rate));
}

QString TransferEstimate::formatSize(qint64 bytes)
{
    // The locale's units, the same in every text that gives a size.
    return QLocale().formattedDataSize(bytes, 1);
}

QString TransferEstimate::formatBytes(qint64 done, qint64 total)
{
    if (total <= 0)
        return formatSize(done);
    return tr("%1 of %2").arg(formatSize(done), formatSize(total));
}

QString TransferEstimate::formatRate(double bytesPerSecond)
{
    // The negated test also turns NaN into an empty text.
    if (!(bytesPerSecond > 0))
        return QString();
    return tr("%1/s").arg(formatSize(qRound64(bytesPerSecond)));
}

QString TransferEstimate::formatTimeLeft(qint64 seconds)
{
    if (seconds < 0)
        return QString();
    const qint64 hours = seconds / 3600;
    // For example, 3723 s gives 1 h, 2 min, 3 s, shown as "about 1:02:03 left"; 42 s gives "about
    // 0:42 left".
    const qint64 minutes = seconds / 60 % 60;
    const QString secs = QString::number(seconds % 60).rightJustified(2, QLatin1Char('0'));
    if (hours > 0)
        return tr("about %1:%2:%3 left")
            .arg(hours)
            .arg(QString::number(minutes).rightJustified(2, QLatin1Char('0')), secs);
    return tr("about %1:%2 left").arg(minutes).arg(secs);
}
