#pragma once

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

/// Turns progress reports of a transfer into a smoothed rate and the time left, and formats
/// sizes (for every text that gives one), rates and times. Pure arithmetic: the caller supplies the
/// clock.
///
/// The rate is an exponentially weighted moving average over the reports, weighted by the time
/// each report covers (time constant SmoothingMs): a burst of bytes after a short pause moves it
/// a little, not to the burst's own rate, and a stall lets it sink gradually.
class TransferEstimate
{
    Q_DECLARE_TR_FUNCTIONS(TransferEstimate)

public:
    static constexpr qint64 SmoothingMs = 3000;

    void reset();
    /// elapsedMs since the transfer began, bytes sent so far and the bytes expected in all
    /// (0 or less when unknown). Fewer bytes than before (a photo sent again) start the rate's
    /// reference anew without a sample.
    void update(qint64 elapsedMs, qint64 bytesDone, qint64 bytesTotal);

    /// False until a report with time and bytes passed after the first one.
    bool hasRate() const { return m_hasRate; }
    /// Smoothed bytes per second; 0 without a rate.
    double bytesPerSecond() const { return m_hasRate ? m_rate : 0.0; }
    /// Seconds until bytesTotal at the smoothed rate, rounded up; 0 when done, -1 when unknown
    /// (no total, no rate yet, or a rate of 0).
    qint64 secondsLeft() const;
    qint64 bytesDone() const { return m_done; }
    qint64 bytesTotal() const { return m_total; }

    /// bytes in the locale's units with one decimal: "2.4 MiB", "350.0 KiB", "512 bytes".
    static QString formatSize(qint64 bytes);
    /// "2.4 MiB of 6.1 MiB"; "2.4 MiB" when total is unknown (0 or less).
    static QString formatBytes(qint64 done, qint64 total);
    /// "1.2 MiB/s", "350.0 KiB/s"; empty for a rate of 0 or less.
    static QString formatRate(double bytesPerSecond);
    /// "about 0:42 left", "about 1:02:03 left"; empty for a negative (unknown) time.
    static QString formatTimeLeft(qint64 seconds);

private:
    /// The report the next sample is measured from; none before the first.
    bool m_hasReference = false;
    qint64 m_lastMs = 0;
    qint64 m_lastBytes = 0;
    qint64 m_done = 0;
    qint64 m_total = 0;
    double m_rate = 0.0;
    bool m_hasRate = false;
};
