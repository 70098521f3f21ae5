/*
 * Builds the proxy login dialog: an intro naming the proxy and, on a repeated question, the name
 * it refused, then the user and password fields and Ok/Cancel. Ok stays disabled while the user
 * name is empty, so an accepted dialog always has a user name. login() reads both fields as they
 * stand.
 */
#include "proxylogindialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ProxyLoginDialog::ProxyLoginDialog(const QString &proxy, const QString &realm, const QString &user,
                                   QWidget *parent)
    : QDialog(parent), m_userEdit(new QLineEdit(user, this)), m_passwordEdit(new QLineEdit(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(tr("Proxy login"));
    setMinimumWidth(380);

    // An empty user marks the first question; otherwise the text names the refused user.
    QString text = user.isEmpty()
                       ? tr("The proxy server %1 asks for a login.").arg(proxy)
                       : tr("The proxy server %1 did not accept the login of %2.").arg(proxy, user);
    if (!realm.isEmpty())
        text += QLatin1Char('\n') + tr("It names itself “%1”.").arg(realm);
    auto *intro = new QLabel(text, this);
    intro->setObjectName(QStringLiteral("intro"));
    // The realm comes from the proxy: never markup.
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    auto *note = new QLabel(tr("The password is kept only until Velbrin ends."), this);
    note->setWordWrap(true);

    m_userEdit->setObjectName(QStringLiteral("userEdit"));
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    auto *form = new QFormLayout;
    const auto addField = [this, form](const QString &label, QLineEdit *field) {
        auto *name = new QLabel(label, this);
        // With the buddy set, the & shortcuts in the labels (Alt+U, Alt+P) move focus to the
        // field.
        name->setBuddy(field);
        form->addRow(name, field);
    };
    addField(tr("&User name:"), m_userEdit);
    addField(tr("&Password:"), m_passwordEdit);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    const auto updateOk = [this] {
        m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!m_userEdit->text().isEmpty());
    };
    connect(m_userEdit, &QLineEdit::textChanged, this, updateOk);
    // Run once now because textChanged does not fire for the text set in the constructor; with an
    // empty user, Ok starts disabled.
    updateOk();
    (user.isEmpty() ? m_userEdit : m_passwordEdit)->setFocus();
}

ProxyLogin ProxyLoginDialog::login() const
{
    return {m_userEdit->text(), m_passwordEdit->text()};
}
