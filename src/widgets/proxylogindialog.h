#pragma once

#include <QDialog>

#include "widgets/proxylogin.h"

class QDialogButtonBox;
class QLineEdit;

/// Asks for the user name and password a proxy server wants. Ok needs a user name.
class ProxyLoginDialog : public QDialog
{
    Q_OBJECT

public:
    /// proxy: "host:port"; realm: the proxy's own words; user: the name the proxy refused,
    /// empty at the first question.
    ProxyLoginDialog(const QString &proxy, const QString &realm, const QString &user,
                     QWidget *parent = nullptr);

    ProxyLogin login() const;

private:
    QLineEdit *m_userEdit;
    QLineEdit *m_passwordEdit;
    QDialogButtonBox *m_buttons;
};
