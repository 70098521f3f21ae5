/*
 * Builds the wait dialog's row: a spinner, the text and a Cancel button that stays hidden until
 * setCancelVisible(true). start() shows the dialog and starts the spinner; stop() halts the
 * spinner and closes the dialog.
 */
#include "waitdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "widgets/waitwidget.h"

WaitDialog::WaitDialog(QWidget *parent) : QDialog(parent)
{
    // CustomizeWindowHint without any title hints leaves the window with no title bar and no close
    // button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    setModal(true);
    setFixedHeight(40);
    setMinimumWidth(180);

    m_waitWidget = new WaitWidget(this);
    m_label = new QLabel(this);
    m_cancelButton = new QPushButton(this);
    m_cancelButton->hide();
    m_cancelButton->setText(tr("Cancel"));
    m_cancelButton->setIcon(QIcon(QStringLiteral(":/images/cancel.png")));
    m_cancelButton->setMaximumWidth(70);
    // Cancel fires on press, not on release, and only emits signalCancelPressed; the dialog stays
    // open until stop().
    connect(m_cancelButton, &QPushButton::pressed, this, &WaitDialog::signalCancelPressed);

    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(m_waitWidget);
    layout->addWidget(m_label);
    layout->addWidget(m_cancelButton);
    setLayout(layout);
}

void WaitDialog::setText(const QString &text)
{
    m_label->setText(text);
}

QString WaitDialog::text() const
{
    return m_label->text();
}

void WaitDialog::start()
{
    setVisible(true);
    m_waitWidget->start();
}

void WaitDialog::stop()
{
    m_waitWidget->stop();
    close();
}

void WaitDialog::setCancelVisible(bool visible)
{
    m_cancelButton->setVisible(visible);
}
