#pragma once

#include <QTextEdit>

/// The description field: a plain text edit that reports when the user finishes or pauses.
class DescEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit DescEdit(QWidget *parent = nullptr);

signals:
    void signalDescriptionReady();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
