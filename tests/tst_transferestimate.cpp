/*
 * Checks TransferEstimate by feeding it timed progress reports and reading back its rate and time
 * left, then checks its three static text formatters. Each estimate() row is a list of (elapsed
 * ms, cumulative bytes) reports played through update() in order, with the same total every time.
 * The expected rate and seconds left are ranges, because the rate is smoothed rather than exact.
 * resetForgetsTheRate covers the call order update, reset, update.
 */
#include <QTest>

#include "widgets/transferestimate.h"

// The rate and time left the upload progress shows: smoothed, and silent where nothing is known.
class tst_TransferEstimate : public QObject
{
    Q_OBJECT

private slots:
    void estimate_data();
    void estimate();
    void resetForgetsTheRate();
    void formatBytes_data();
    void formatBytes();
    void formatRate_data();
    void formatRate();
    void formatTimeLeft_data();
    void formatTimeLeft();
};

namespace {

// One progress report: the elapsed time in milliseconds and the bytes done so far, counted from
// the start of the run rather than per step.
struct Report
{
    qint64 ms;
    qint64 bytes;
};
using Reports = QList<Report>;

// Reports every 200 ms after (fromMs, fromBytes) up to toMs at bytesPerSecond.
Reports steady(qint64 fromMs, qint64 toMs, qint64 fromBytes, qint64 bytesPerSecond)
{
    Reports reports;
    // The first report lies 200 ms after fromMs, so the reference report at fromMs is never
    // produced here; callers prepend it, as with start below. Bytes use integer division, so at
    // 100000 B/s each step adds exactly 20000.
    for (qint64 ms = fromMs + 200; ms <= toMs; ms += 200)
        reports.append({ms, fromBytes + (ms - fromMs) * bytesPerSecond / 1000});
    return reports;
}

} // namespace

// Lets the test data columns below hold a Reports list.
Q_DECLARE_METATYPE(Reports)

void tst_TransferEstimate::estimate_data()
{
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("hasRate");
    QTest::addColumn<double>("minRate");
    QTest::addColumn<double>("maxRate");
    QTest::addColumn<qint64>("minLeft");
    QTest::addColumn<qint64>("maxLeft");

    const Reports start{{0, 0}};
    // steady(0, 5000, 0, 100000) ends at 500000 bytes. The other 500000 bytes at 100000 B/s take
    // exactly 5 s.
    QTest::addRow("steady 100 kB/s, half done")
        << start + steady(0, 5000, 0, 100000) << qint64(1000000) << true << 99999.0 << 100001.0
        << qint64(5) << qint64(5);
    // Two reports at the same moment give no elapsed time to divide by, so there is no rate and
    // the time left is -1.
    QTest::addRow("zero elapsed") << Reports{{0, 0}, {0, 5000}} << qint64(10000) << false << 0.0
                                  << 0.0 << qint64(-1) << qint64(-1);
    // A single report is only a reference point, even at a non-zero time.
    QTest::addRow("first report only")
        << Reports{{700, 5000}} << qint64(10000) << false << 0.0 << 0.0 << qint64(-1) << qint64(-1);
    // Two seconds without a byte: the rate sinks to about exp(-2/3) of itself, not to 0.
    Reports stall = start + steady(0, 3000, 0, 100000);
    for (qint64 ms = 3200; ms <= 5000; ms += 200)
        stall.append({ms, 300000});
    // 300000 of 1000000 bytes are done, leaving 700000. At the decayed rate of about 51000 B/s
    // that is roughly 13.6 s, inside 12 to 16.
    QTest::addRow("stall") << stall << qint64(1000000) << true << 45000.0 << 60000.0 << qint64(12)
                           << qint64(16);
    // 200 kB in 100 ms is 2 MB/s for a moment; the smoothed rate stays near the steady one.
    QTest::addRow("burst") << start + steady(0, 3000, 0, 100000) + Reports{{3100, 500000}}
                           << qint64(1000000) << true << 120000.0 << 200000.0 << qint64(3)
                           << qint64(5);
    // A photo sent again starts from 0 bytes: the drop is no sample of a negative rate.
    QTest::addRow("bytes start over")
        << start + steady(0, 2000, 0, 100000) + Reports{{2200, 0}} + steady(2200, 4000, 0, 100000)
        << qint64(1000000) << true << 99999.0 << 100001.0 << qint64(9) << qint64(9);
    // All bytes are done, so 0 seconds are left while the rate is still known.
    QTest::addRow("done equals total") << start + steady(0, 2000, 0, 100000) << qint64(200000)
                                       << true << 99999.0 << 100001.0 << qint64(0) << qint64(0);
    // A total of 0 means unknown: the rate is kept, but the time left is -1.
    QTest::addRow("unknown total") << start + steady(0, 2000, 0, 100000) << qint64(0) << true
                                   << 99999.0 << 100001.0 << qint64(-1) << qint64(-1);
}

void tst_TransferEstimate::estimate()
{
    QFETCH(Reports, reports);
    QFETCH(qint64, total);
    QFETCH(bool, hasRate);
    QFETCH(double, minRate);
    QFETCH(double, maxRate);
    QFETCH(qint64, minLeft);
    QFETCH(qint64, maxLeft);

    TransferEstimate estimate;
    for (const Report &report : reports)
        estimate.update(report.ms, report.bytes, total);

    QCOMPARE(estimate.hasRate(), hasRate);
    QVERIFY2(estimate.bytesPerSecond() >= minRate && estimate.bytesPerSecond() <= maxRate,
             qPrintable(QString::number(estimate.bytesPerSecond())));
    QVERIFY2(estimate.secondsLeft() >= minLeft && estimate.secondsLeft() <= maxLeft,
             qPrintable(QString::number(estimate.secondsLeft())));
    // The estimate keeps the last report's byte count as given, even after the drop to 0 in the
    // start-over row.
    QCOMPARE(estimate.bytesDone(), reports.last().bytes);
    QCOMPARE(estimate.bytesTotal(), total);
}

void tst_TransferEstimate::resetForgetsTheRate()
{
    TransferEstimate estimate;
    for (const Report &report : steady(0, 1000, 0, 100000))
        estimate.update(report.ms, report.bytes, 1000000);
    QVERIFY(estimate.hasRate());
    estimate.reset();
    QVERIFY(!estimate.hasRate());
    QCOMPARE(estimate.secondsLeft(), qint64(-1));
    // The next run's first report is a new reference, not a sample against the old one.
    estimate.update(5000, 10, 1000);
    QVERIFY(!estimate.hasRate());
}

void tst_TransferEstimate::formatBytes_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    const qint64 mb = 1024 * 1024;
    // The C locale the tests run in: IEC units, 1024 to the next.
    QTest::addRow("megabytes") << qint64(2.4 * mb) << qint64(6.1 * mb) << "2.4 MiB of 6.1 MiB";
    QTest::addRow("kilobytes") << qint64(200 * 1024) << qint64(900 * 1024)
                               << "200.0 KiB of 900.0 KiB";
    QTest::addRow("each in its unit")
        << qint64(100 * 1024) << qint64(3 * mb) << "100.0 KiB of 3.0 MiB";
    QTest::addRow("gigabytes") << qint64(512 * mb) << qint64(2048 * mb) << "512.0 MiB of 2.0 GiB";
    // With a total of 0 only the bytes done are shown, without "of".
    QTest::addRow("unknown total") << qint64(2.4 * mb) << qint64(0) << "2.4 MiB";
    // Zero bytes are shown in plain bytes, with no decimal.
    QTest::addRow("nothing yet") << qint64(0) << qint64(0) << "0 bytes";
}

void tst_TransferEstimate::formatBytes()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    QCOMPARE(TransferEstimate::formatBytes(done, total), text);
}

void tst_TransferEstimate::formatRate_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("text");
    QTest::addRow("megabytes") << 1.2 * 1024 * 1024 << "1.2 MiB/s";
    QTest::addRow("kilobytes") << 350.0 * 1024 << "350.0 KiB/s";
    // A rate of zero or below yields empty text rather than 0 B/s.
    QTest::addRow("zero") << 0.0 << "";
    QTest::addRow("negative") << -5.0 << "";
}

void tst_TransferEstimate::formatRate()
{
    QFETCH(double, rate);
    QFETCH(QString, text);
    QCOMPARE(TransferEstimate::formatRate(rate), text);
}

void tst_TransferEstimate::formatTimeLeft_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addRow("seconds") << qint64(42) << "about 0:42 left";
    QTest::addRow("minutes") << qint64(605) << "about 10:05 left";
    // 3723 s is 1 h 2 min 3 s. Minutes and seconds are padded to two digits once hours appear.
    QTest::addRow("hours") << qint64(3723) << "about 1:02:03 left";
    QTest::addRow("done") << qint64(0) << "about 0:00 left";
    // -1, the "unknown" value of secondsLeft(), yields empty text.
    QTest::addRow("unknown") << qint64(-1) << "";
}

void tst_TransferEstimate::formatTimeLeft()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(TransferEstimate::formatTimeLeft(seconds), text);
}

QTEST_MAIN(tst_TransferEstimate)
#include "tst_transferestimate.moc"
