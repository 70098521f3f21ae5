#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class WaitWidget;

/// A small modal window without title bar: a spinner and one line of text, shown while a
/// request to the gallery runs.
class WaitDialog : public QDialog
{
    Q_OBJECT

public:
    explicit WaitDialog(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    /// Shows the dialog (modal, without a nested loop) and starts the spinner; returns at once.
    void start();
    void stop();
    void setCancelVisible(bool visible);

    WaitWidget *waitWidget() const { return m_waitWidget; }

signals:
    void signalCancelPressed();

private:
    QLabel *m_label;
    WaitWidget *m_waitWidget;
    QPushButton *m_cancelButton;
};
