#include "descedit.h"

#include <QKeyEvent>

DescEdit::DescEdit(QWidget *parent) : QTextEdit(parent)
{
    // Tab and Backtab move between the fields; a tab character has no place in a caption.
    setTabChangesFocus(true);
}

void DescEdit::keyPressEvent(QKeyEvent *event)
{
    // Emitted before the line break goes in, so Return writes the text typed so far.
    if (event->key() == Qt::Key_Return)
        emit signalDescriptionReady();
    QTextEdit::keyPressEvent(event);
}

void DescEdit::focusOutEvent(QFocusEvent *event)
{
    emit signalDescriptionReady();
    QTextEdit::focusOutEvent(event);
}
