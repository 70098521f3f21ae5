#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include "widgets/transferestimate.h"

class QLabel;
class QProgressBar;
class QPushButton;

/// Shows the progress of a long operation (photo loading, uploads): a file row, a total row,
/// for uploads the bytes sent with the rate and time left, the elapsed time and a Cancel button
/// that only reports the wish to cancel.
class ProgressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ProgressDialog(QWidget *parent = nullptr);

    void reset();
    void setFileProgressHidden(bool hide);
    /// Starts the elapsed-time clock and its 100 ms refresh, resets the rows, shows the dialog.
    void start();
    void stopTimer();
    /// Stops the refresh and closes the dialog; elapsedText() keeps the last time shown. Ends
    /// setKeepOpen() and setTransferVisible().
    void stop();
    /// While on, Escape and closing the dialog do nothing, so a running operation stays in view
    /// until stop(); Cancel is the way out.
    void setKeepOpen(bool keep) { m_keepOpen = keep; }
    bool keepsOpen() const { return m_keepOpen; }

    /// Shows the bytes, rate and time-left lines (uploads); off until set, and after stop().
    void setTransferVisible(bool visible);
    bool transferVisible() const { return m_transferVisible; }
    /// Bytes of the current photo and of the whole run (runTotal partly estimated; 0 or less
    /// when unknown), timed by the elapsed-time clock. A photo sent whole waits for the gallery:
    /// the rate line says so until the next report.
    void setTransfer(qint64 fileDone, qint64 fileTotal, qint64 runDone, qint64 runTotal);
    /// "Photo: 0.8 MiB of 1.2 MiB, all: 2.4 MiB of 6.1 MiB"
    QString transferText() const;
    /// "1.2 MiB/s, about 0:42 left"; empty until a rate is known; while the gallery works on a
    /// photo sent in full, that it waits for the gallery.
    QString rateText() const;
    /// The bytes and rate behind the transfer lines.
    const TransferEstimate &transferEstimate() const { return m_estimate; }

    void setFileText(const QString &text);
    void setTotalText(const QString &text);
    void setFileMaximum(int maximum);
    void setFileValue(int value);
    void setTotalMaximum(int maximum);
    void setTotalValue(int value);
    int totalMaximum() const;
    int fileMaximum() const;
    QString fileText() const;
    QString elapsedText() const { return m_elapsed; }
    /// Milliseconds since the last start(); 0 before the first.
    qint64 elapsedMilliseconds() const { return m_time.isValid() ? m_time.elapsed() : 0; }

    /// Milliseconds as HH:MM:SS; more hour digits after 99 hours.
    static QString formatElapsed(qint64 ms);

signals:
    void canceled();

public slots:
    void reject() override;

protected:
    void timerEvent(QTimerEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend class tst_ProgressDialog;

    void updateTransfer(qint64 elapsedMs, qint64 fileDone, qint64 fileTotal, qint64 runDone,
                        qint64 runTotal);
    void showRate();

    QLabel *m_fileLabel;
    QProgressBar *m_fileProgress;
    QLabel *m_totalLabel;
    QProgressBar *m_totalProgress;
    QLabel *m_transferLabel;
    QLabel *m_rateLabel;
    QLabel *m_timeLabel;
    QPushButton *m_cancelButton;
    QElapsedTimer m_time;
    QString m_elapsed;
    int m_timerId = 0;
    bool m_keepOpen = false;
    bool m_transferVisible = false;
    TransferEstimate m_estimate;
    /// When the last transfer report came, for noticing a stall between reports.
    qint64 m_lastTransferMs = 0;
    /// The current photo went out whole; its answer has not come yet.
    bool m_waitingForGallery = false;
};
