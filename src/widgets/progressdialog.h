#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

/// Shows the progress of a long operation (photo loading, uploads): a file row, a total row,
/// the elapsed time and a Cancel button that only reports the wish to cancel.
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
    /// setKeepOpen().
    void stop();
    /// While on, Escape and closing the dialog do nothing, so a running operation stays in view
    /// until stop(); Cancel is the way out.
    void setKeepOpen(bool keep) { m_keepOpen = keep; }
    bool keepsOpen() const { return m_keepOpen; }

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

    QLabel *m_fileLabel;
    QProgressBar *m_fileProgress;
    QLabel *m_totalLabel;
    QProgressBar *m_totalProgress;
    QLabel *m_timeLabel;
    QPushButton *m_cancelButton;
    QElapsedTimer m_time;
    QString m_elapsed;
    int m_timerId = 0;
    bool m_keepOpen = false;
};
