#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "widgets/prompter.h"
#include "widgets/proxylogindialog.h"

namespace {
QLineEdit *edit(const QWidget &dialog, const char *name)
{
    return dialog.findChild<QLineEdit *>(QString::fromLatin1(name));
}

QPushButton *okButton(const QWidget &dialog)
{
    return dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}
} // namespace

// The login a proxy server asks for, and the prompter that shows it.
class tst_ProxyLoginDialog : public QObject
{
    Q_OBJECT

private slots:
    void firstQuestion();
    void questionAfterARefusal();
    void prompterAnswers_data();
    void prompterAnswers();
};

void tst_ProxyLoginDialog::firstQuestion()
{
    ProxyLoginDialog dialog(QStringLiteral("proxy.example:3128"), QStringLiteral("<b>Office</b>"),
                            QString());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Proxy login"));
    const QString intro = dialog.findChild<QLabel *>(QStringLiteral("intro"))->text();
    QVERIFY2(intro.contains(QStringLiteral("proxy.example:3128")) &&
                 intro.contains(QStringLiteral("<b>Office</b>")),
             qPrintable(intro));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("intro"))->textFormat(), Qt::PlainText);
    QCOMPARE(edit(dialog, "passwordEdit")->echoMode(), QLineEdit::Password);
    QCOMPARE(QApplication::focusWidget(), edit(dialog, "userEdit"));
    for (const char *field : {"userEdit", "passwordEdit"}) {
        bool named = false;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            named = named || label->buddy() == edit(dialog, field);
        QVERIFY2(named, field);
    }

    QVERIFY(!okButton(dialog)->isEnabled());
    QTest::keyClicks(edit(dialog, "userEdit"), QStringLiteral("ola"));
    QVERIFY(okButton(dialog)->isEnabled());
    QTest::keyClicks(edit(dialog, "passwordEdit"), QStringLiteral("s3 cret"));
    QCOMPARE(dialog.login().user, QStringLiteral("ola"));
    QCOMPARE(dialog.login().password, QStringLiteral("s3 cret"));
}

void tst_ProxyLoginDialog::questionAfterARefusal()
{
    ProxyLoginDialog dialog(QStringLiteral("proxy.example:3128"), QString(), QStringLiteral("ola"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString intro = dialog.findChild<QLabel *>(QStringLiteral("intro"))->text();
    QVERIFY2(intro.contains(QStringLiteral("did not accept")) && intro.contains("ola"),
             qPrintable(intro));
    QCOMPARE(edit(dialog, "userEdit")->text(), QStringLiteral("ola"));
    // The name stands; the password is what was wrong.
    QCOMPARE(QApplication::focusWidget(), edit(dialog, "passwordEdit"));
    QVERIFY(edit(dialog, "passwordEdit")->text().isEmpty());
    QVERIFY(okButton(dialog)->isEnabled());
}

void tst_ProxyLoginDialog::prompterAnswers_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addRow("Ok gives the login") << true;
    QTest::addRow("Cancel gives none") << false;
}

void tst_ProxyLoginDialog::prompterAnswers()
{
    QFETCH(bool, accept);
    QWidget window;
    bool answered = false;
    // The real prompter runs the dialog modally; answer it from inside that loop.
    QTimer::singleShot(0, &window, [&answered, accept] {
        auto *dialog = qobject_cast<ProxyLoginDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        QTest::keyClicks(edit(*dialog, "userEdit"), QStringLiteral("ola"));
        QTest::keyClicks(edit(*dialog, "passwordEdit"), QStringLiteral("pw"));
        if (accept)
            okButton(*dialog)->click();
        else
            dialog->reject();
        answered = true;
    });
    const std::optional<ProxyLogin> login = Prompter::dialogs()->askProxyLogin(
        &window, QStringLiteral("proxy.example:3128"), QStringLiteral("Office"), QString());
    QVERIFY(answered);
    QCOMPARE(login.has_value(), accept);
    if (accept) {
        QCOMPARE(login->user, QStringLiteral("ola"));
        QCOMPARE(login->password, QStringLiteral("pw"));
    }
}

QTEST_MAIN(tst_ProxyLoginDialog)
#include "tst_proxylogindialog.moc"
