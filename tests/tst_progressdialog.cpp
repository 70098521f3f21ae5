#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimerEvent>

#include "widgets/progressdialog.h"

class tst_ProgressDialog : public QObject
{
    Q_OBJECT

private slots:
    void formatElapsed_data();
    void formatElapsed();
    void tickShowsElapsedTime();
    void shortOperationLeavesElapsedEmpty();
    void resetKeepsTotalLabelAndRanges();
    void cancelEmitsButKeepsRunning();
    void escapeAndClose_data();
    void escapeAndClose();
    void otherTimersAreIgnored();
    void transferLinesOnlyForUploads();
    void transferShowsBytesRateAndTimeLeft();
    void stalledTransferLowersTheRate();
    void photoSentWholeWaitsForTheGallery();
};

void tst_ProgressDialog::formatElapsed_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::addRow("zero") << qint64(0) << "00:00:00";
    QTest::addRow("just under a minute") << qint64(59999) << "00:00:59";
    QTest::addRow("one hour") << qint64(3600000) << "01:00:00";
    QTest::addRow("mixed") << qint64(3723000) << "01:02:03";
    QTest::addRow("over 99 hours") << qint64(360000000) << "100:00:00";
}

void tst_ProgressDialog::formatElapsed()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(ProgressDialog::formatElapsed(ms), text);
}

void tst_ProgressDialog::tickShowsElapsedTime()
{
    ProgressDialog dialog;
    dialog.start();
    QVERIFY(dialog.isVisible());
    // The real timer ticks at all; how often it ticks on a loaded machine is not asked.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.elapsedText().isEmpty(), 30000);
    QVERIFY(dialog.elapsedText().contains(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$")));

    // A tick driven by hand shows the clock as it stands between the two readings around it.
    const qint64 before = dialog.elapsedMilliseconds();
    QTimerEvent tick(dialog.m_timerId);
    QCoreApplication::sendEvent(&dialog, &tick);
    const qint64 after = dialog.elapsedMilliseconds();
    const QString shown = dialog.elapsedText();
    QVERIFY2(shown >= ProgressDialog::formatElapsed(before) &&
                 shown <= ProgressDialog::formatElapsed(after),
             qPrintable(shown));
    QCOMPARE(dialog.m_timeLabel->text(), QStringLiteral("Time elapsed: %1").arg(shown));
    dialog.stop();
    QVERIFY(!dialog.isVisible());
    // The last time shown survives stop, for the completion message.
    QCOMPARE(dialog.elapsedText(), shown);
}

void tst_ProgressDialog::shortOperationLeavesElapsedEmpty()
{
    ProgressDialog dialog;
    dialog.start();
    dialog.stop();
    QVERIFY(dialog.elapsedText().isEmpty());
    QVERIFY(dialog.elapsedMilliseconds() >= 0);
}

void tst_ProgressDialog::resetKeepsTotalLabelAndRanges()
{
    ProgressDialog dialog;
    dialog.setTotalText(QStringLiteral("Total progress"));
    dialog.setTotalMaximum(7);
    dialog.setTotalValue(3);
    dialog.setFileMaximum(1000);
    dialog.setFileValue(500);
    dialog.setFileText(QStringLiteral("Sending file a.jpg (1 from 7)"));

    dialog.reset();

    QCOMPARE(dialog.m_totalLabel->text(), QStringLiteral("Total progress"));
    QCOMPARE(dialog.totalMaximum(), 7);
    QCOMPARE(dialog.m_totalProgress->value(), -1);
    QCOMPARE(dialog.m_fileProgress->maximum(), 1000);
    QCOMPARE(dialog.m_fileProgress->value(), -1);
    QVERIFY(dialog.m_fileLabel->text().isEmpty());
    QVERIFY(dialog.m_timeLabel->text().isEmpty());
}

void tst_ProgressDialog::cancelEmitsButKeepsRunning()
{
    ProgressDialog dialog;
    QSignalSpy canceled(&dialog, &ProgressDialog::canceled);
    dialog.start();
    QTest::mouseClick(dialog.m_cancelButton, Qt::LeftButton);
    QCOMPARE(canceled.count(), 1);
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.m_timerId != 0);
    dialog.stop();
}

void tst_ProgressDialog::escapeAndClose_data()
{
    QTest::addColumn<bool>("keepOpen");
    QTest::addRow("loading photos: hides") << false;
    QTest::addRow("upload running: stays") << true;
}

void tst_ProgressDialog::escapeAndClose()
{
    QFETCH(bool, keepOpen);
    ProgressDialog dialog;
    QSignalSpy canceled(&dialog, &ProgressDialog::canceled);
    dialog.start();
    dialog.setKeepOpen(keepOpen);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(dialog.isVisible(), keepOpen);
    dialog.show();
    QCOMPARE(dialog.close(), !keepOpen);
    QCOMPARE(dialog.isVisible(), keepOpen);
    // Neither counts as Cancel.
    QCOMPARE(canceled.count(), 0);
    // stop() closes it all the same and ends keepOpen.
    dialog.show();
    dialog.stop();
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.keepsOpen());
}

void tst_ProgressDialog::otherTimersAreIgnored()
{
    ProgressDialog dialog;
    dialog.start();
    QTimerEvent foreign(dialog.m_timerId + 1000);
    QCoreApplication::sendEvent(&dialog, &foreign);
    QVERIFY(dialog.elapsedText().isEmpty());
    dialog.stop();
}

void tst_ProgressDialog::transferLinesOnlyForUploads()
{
    ProgressDialog dialog;
    dialog.start();
    // Loading photos: the dialog looks as it always did.
    QVERIFY(!dialog.transferVisible());
    QVERIFY(!dialog.m_transferLabel->isVisible());
    QVERIFY(!dialog.m_rateLabel->isVisible());
    dialog.setTransferVisible(true);
    QVERIFY(dialog.m_transferLabel->isVisible());
    QVERIFY(dialog.m_rateLabel->isVisible());
    // The end of an upload ends them, so the next loading does not show them.
    dialog.stop();
    QVERIFY(!dialog.transferVisible());
    dialog.start();
    QVERIFY(!dialog.m_transferLabel->isVisible());
    dialog.stop();
}

void tst_ProgressDialog::transferShowsBytesRateAndTimeLeft()
{
    const qint64 mb = 1024 * 1024;
    ProgressDialog dialog;
    dialog.start();
    dialog.setTransferVisible(true);
    dialog.updateTransfer(0, 0, 2 * mb, 0, 4 * mb);
    QCOMPARE(dialog.transferText(),
             QStringLiteral("Photo: 0 bytes of 2.0 MiB, all: 0 bytes of 4.0 MiB"));
    QVERIFY(dialog.rateText().isEmpty());
    dialog.updateTransfer(1000, mb, 2 * mb, mb, 4 * mb);
    QCOMPARE(dialog.transferText(),
             QStringLiteral("Photo: 1.0 MiB of 2.0 MiB, all: 1.0 MiB of 4.0 MiB"));
    QCOMPARE(dialog.rateText(), QStringLiteral("1.0 MiB/s, about 0:03 left"));
    // Between photos only the run's bytes are known.
    dialog.updateTransfer(2000, 0, 0, 2 * mb, 4 * mb);
    QCOMPARE(dialog.transferText(), QStringLiteral("All: 2.0 MiB of 4.0 MiB"));
    QCOMPARE(dialog.rateText(), QStringLiteral("1.0 MiB/s, about 0:02 left"));
    // A new start forgets the last run's bytes and rate.
    dialog.start();
    QVERIFY(dialog.transferText().isEmpty());
    QVERIFY(dialog.rateText().isEmpty());
    QVERIFY(!dialog.m_estimate.hasRate());
    dialog.stop();
}

void tst_ProgressDialog::stalledTransferLowersTheRate()
{
    const qint64 mb = 1024 * 1024;
    ProgressDialog dialog;
    dialog.start();
    dialog.setTransferVisible(true);
    // The last report came two seconds before the clock's start: nothing arrived since.
    dialog.updateTransfer(-3000, 0, 2 * mb, 0, 10 * mb);
    dialog.updateTransfer(-2000, mb, 2 * mb, mb, 10 * mb);
    QCOMPARE(dialog.rateText(), QStringLiteral("1.0 MiB/s, about 0:09 left"));
    QTimerEvent tick(dialog.m_timerId);
    QCoreApplication::sendEvent(&dialog, &tick);
    // About exp(-2/3) of the rate: lower, yet not 0.
    QVERIFY2(QRegularExpression(QStringLiteral("^(5[0-4]\\d\\.\\d) KiB/s, about 0:1\\d left$"))
                 .match(dialog.rateText())
                 .hasMatch(),
             qPrintable(dialog.rateText()));
    dialog.stop();
}

// The last chunk's answer takes seconds on a real server (it renders the photo): no time left
// to count down then, and "0:00 left" would be wrong for as long as it takes.
void tst_ProgressDialog::photoSentWholeWaitsForTheGallery()
{
    const qint64 mb = 1024 * 1024;
    ProgressDialog dialog;
    dialog.start();
    dialog.setTransferVisible(true);
    dialog.updateTransfer(0, 0, 2 * mb, 0, 2 * mb);
    dialog.updateTransfer(1000, mb, 2 * mb, mb, 2 * mb);
    QCOMPARE(dialog.rateText(), QStringLiteral("1.0 MiB/s, about 0:01 left"));
    dialog.updateTransfer(2000, 2 * mb, 2 * mb, 2 * mb, 2 * mb);
    const QString waiting = QStringLiteral("Sent; waiting for the gallery to answer...");
    QCOMPARE(dialog.rateText(), waiting);
    QCOMPARE(dialog.transferText(), QStringLiteral("Photo: 2.0 MiB of 2.0 MiB, all: 2.0 MiB of "
                                                   "2.0 MiB"));
    // Seconds pass without a report: it still waits.
    dialog.m_lastTransferMs = -5000;
    QTimerEvent tick(dialog.m_timerId);
    QCoreApplication::sendEvent(&dialog, &tick);
    QCOMPARE(dialog.rateText(), waiting);
    // The next photo's bytes bring the rate back.
    dialog.updateTransfer(9000, 0, 0, 2 * mb, 4 * mb);
    QVERIFY2(dialog.rateText().endsWith(QStringLiteral(" left")), qPrintable(dialog.rateText()));
    dialog.stop();
}

QTEST_MAIN(tst_ProgressDialog)
#include "tst_progressdialog.moc"
