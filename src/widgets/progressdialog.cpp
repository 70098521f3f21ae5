/*
 * Shows the progress of a run of uploads: a bar for the current photo, a bar for the whole run, a
 * byte-count line and a rate line fed by setTransfer, and an elapsed-time line. start() resets
 * everything, starts a 100 ms timer and shows the dialog; stop() kills the timer and closes it. On
 * each tick the timer refreshes the elapsed time. When no transfer report has arrived for StallMs,
 * it also feeds the estimate its last counts again, so that time without bytes is taken into
 * account. While m_keepOpen is true, Escape and the window's close button do nothing, and Cancel
 * only emits canceled.
 */
#include "progressdialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

// How long, in milliseconds, without a transfer report before the timer refreshes the rate by
// itself.
constexpr qint64 StallMs = 1000;

} // namespace

ProgressDialog::ProgressDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    m_fileLabel = new QLabel(this);
    m_fileProgress = new QProgressBar(this);
    m_fileProgress->setTextVisible(true);
    m_totalLabel = new QLabel(this);
    m_totalProgress = new QProgressBar(this);
    m_totalProgress->setTextVisible(true);
    m_transferLabel = new QLabel(this);
    m_rateLabel = new QLabel(this);
    m_timeLabel = new QLabel(this);
    // The byte and rate lines start hidden; setTransfer updates them but does not show them.
    setTransferVisible(false);

    m_cancelButton =
        new QPushButton(QIcon(QStringLiteral(":/images/cancel.png")), tr("Cancel"), this);
    m_cancelButton->setMaximumWidth(80);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_timeLabel);
    bottom->addWidget(m_cancelButton, 0, Qt::AlignRight);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_fileLabel);
    layout->addWidget(m_fileProgress);
    layout->addWidget(m_totalLabel);
    layout->addWidget(m_totalProgress);
    layout->addWidget(m_transferLabel);
    layout->addWidget(m_rateLabel);
    layout->addLayout(bottom);

    setMinimumWidth(340);
    setModal(true);

    // Cancel does not close the dialog; the caller decides when to stop it.
    connect(m_cancelButton, &QPushButton::clicked, this, &ProgressDialog::canceled);
}

void ProgressDialog::reset()
{
    // Clears the texts, the bars and the estimate. It leaves the timer and m_keepOpen alone, since
    // start and stop handle those.
    m_elapsed.clear();
    m_fileLabel->clear();
    m_fileProgress->reset();
    m_totalProgress->reset();
    m_timeLabel->clear();
    m_transferLabel->clear();
    m_rateLabel->clear();
    m_estimate.reset();
    m_lastTransferMs = 0;
    m_waitingForGallery = false;
}

void ProgressDialog::setFileProgressHidden(bool hide)
{
    m_fileLabel->setHidden(hide);
    m_fileProgress->setHidden(hide);
}

void ProgressDialog::start()
{
    // A second start without stop must not leave an orphaned timer running.
    stopTimer();
    m_timerId = startTimer(100);
    // The clock restarts at zero, which matches the m_lastTransferMs of 0 that reset sets next.
    m_time.start();
    reset();
    show();
}

void ProgressDialog::stopTimer()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void ProgressDialog::stop()
{
    stopTimer();
    // m_keepOpen is cleared first, because otherwise closeEvent would ignore this close.
    m_keepOpen = false;
    setTransferVisible(false);
    close();
}

void ProgressDialog::reject()
{
    // Escape ends up here; while m_keepOpen is true it is swallowed.
    if (!m_keepOpen)
        QDialog::reject();
}

void ProgressDialog::closeEvent(QCloseEvent *event)
{
    if (m_keepOpen) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ProgressDialog::setTransferVisible(bool visible)
{
    m_transferVisible = visible;
    m_transferLabel->setVisible(visible);
    m_rateLabel->setVisible(visible);
}

void ProgressDialog::setTransfer(qint64 fileDone, qint64 fileTotal, qint64 runDone, qint64 runTotal)
{
    updateTransfer(elapsedMilliseconds(), fileDone, fileTotal, runDone, runTotal);
}

void ProgressDialog::updateTransfer(qint64 elapsedMs, qint64 fileDone, qint64 fileTotal,
                                    qint64 runDone, qint64 runTotal)
{
    m_lastTransferMs = elapsedMs;
    m_estimate.update(elapsedMs, runDone, runTotal);
    // The last byte went out; the gallery stores and renders the photo before it answers,
    // which can take seconds that no rate foretells.
    m_waitingForGallery = fileTotal > 0 && fileDone >= fileTotal;
    const QString all = TransferEstimate::formatBytes(runDone, runTotal);
    // Without a file size, only the run's totals are shown.
    m_transferLabel->setText(
        fileTotal > 0
            ? tr("Photo: %1, all: %2").arg(TransferEstimate::formatBytes(fileDone, fileTotal), all)
            : tr("All: %1").arg(all));
    showRate();
}

void ProgressDialog::showRate()
{
    if (m_waitingForGallery) {
        m_rateLabel->setText(tr("Sent; waiting for the gallery to answer..."));
        return;
    }
    const QString rate = TransferEstimate::formatRate(m_estimate.bytesPerSecond());
    const QString left = TransferEstimate::formatTimeLeft(m_estimate.secondsLeft());
    // If either part is empty, only the rate is shown, and that may itself be empty.
    if (rate.isEmpty() || left.isEmpty())
        m_rateLabel->setText(rate);
    else
        m_rateLabel->setText(tr("%1, %2").arg(rate, left));
}

QString ProgressDialog::transferText() const
{
    return m_transferLabel->text();
}

QString ProgressDialog::rateText() const
{
    return m_rateLabel->text();
}

void ProgressDialog::setFileText(const QString &text)
{
    m_fileLabel->setText(text);
}

void ProgressDialog::setTotalText(const QString &text)
{
    m_totalLabel->setText(text);
}

void ProgressDialog::setFileMaximum(int maximum)
{
    m_fileProgress->setMaximum(maximum);
}

void ProgressDialog::setFileValue(int value)
{
    m_fileProgress->setValue(value);
}

void ProgressDialog::setTotalMaximum(int maximum)
{
    m_totalProgress->setMaximum(maximum);
}

void ProgressDialog::setTotalValue(int value)
{
    m_totalProgress->setValue(value);
}

int ProgressDialog::totalMaximum() const
{
    return m_totalProgress->maximum();
}

int ProgressDialog::fileMaximum() const
{
    return m_fileProgress->maximum();
}

QString ProgressDialog::fileText() const
{
    return m_fileLabel->text();
}

QString ProgressDialog::formatElapsed(qint64 ms)
{
    // For example, 3725000 ms is 3725 s: 1 hour with 125 s left, which is 2 minutes and 5 seconds,
    // giving "01:02:05". Hours do not wrap at 24 and can grow past two digits.
    const qint64 s = ms / 1000;
    const qint64 hours = s / 3600;
    const qint64 rest = s - 3600 * hours;
    const qint64 minutes = rest / 60;
    const qint64 seconds = rest - 60 * minutes;
    const auto two = [](qint64 n) {
        return QString::number(n).rightJustified(2, QLatin1Char('0'));
    };
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
}

void ProgressDialog::timerEvent(QTimerEvent *event)
{
    // Skips other timers, and any event that arrives after stopTimer has set the id back to 0.
    if (event->timerId() != m_timerId || m_timerId == 0)
        return;
    const qint64 ms = m_time.elapsed();
    m_elapsed = formatElapsed(ms);
    m_timeLabel->setText(tr("Time elapsed: %1").arg(m_elapsed));
    // A stalled transfer sends no reports; without this its rate would stay at the last one.
    if (m_transferVisible && m_estimate.hasRate() && ms - m_lastTransferMs >= StallMs) {
        m_lastTransferMs = ms;
        m_estimate.update(ms, m_estimate.bytesDone(), m_estimate.bytesTotal());
        showRate();
    }
}
