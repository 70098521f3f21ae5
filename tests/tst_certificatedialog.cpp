/*
 * Exercises CertificateDialog against one real expired self-signed certificate, made and described
 * once in initTestCase. Labels are found by object name and compared with what
 * CertificateInfo::describe reported. Other cases check that server text is shown as plain text,
 * that Enter and Escape both refuse, and that Prompter::dialogs()->askTrustCertificate returns the
 * button the user chose.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSslCertificate>
#include <QSslError>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "gallery/certificateinfo.h"
#include "testcertificate.h"
#include "widgets/certificatedialog.h"
#include "widgets/prompter.h"

namespace {
// Returns a placeholder naming the label when none is found, so a missing label fails the
// comparison with a readable message instead of dereferencing null.
QString labelText(const QWidget &dialog, const char *name)
{
    const auto *label = dialog.findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
}
} // namespace

// The question whether to trust a certificate the system does not trust: what it shows of a
// real certificate, that refusing is the easy way out, and the prompter that shows it.
class tst_CertificateDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void showsTheCertificate_data();
    void showsTheCertificate();
    void serverTextIsNeverMarkup();
    void refuseIsTheDefault_data();
    void refuseIsTheDefault();
    void prompterAnswers_data();
    void prompterAnswers();

private:
    // The temporary directory holds the certificate files for the whole run and is removed with
    // the test object.
    QTemporaryDir m_dir;
    TestCertificate m_expired;
    CertificateInfo m_info;
};

void tst_CertificateDialog::initTestCase()
{
    QString error;
    // Made once here, while each test copies m_info and changes only what it needs.
    m_expired = TestCertificate::create(m_dir.path(), QStringLiteral("expired"),
                                        TestCertificate::Kind::Expired, &error);
    QVERIFY2(!m_expired.isNull(), qPrintable(error));
    const QList<QSslCertificate> loaded = QSslCertificate::fromPath(m_expired.certFile);
    QCOMPARE(loaded.size(), 1);
    // Both errors are attached, so the problems label must name both the expiry and the
    // self-signed state.
    const QList<QSslError> errors{QSslError(QSslError::SelfSignedCertificate, loaded.first()),
                                  QSslError(QSslError::CertificateExpired, loaded.first())};
    // describe gets an empty previous fingerprint, so the unchanged info gives the never-trusted
    // heading.
    m_info = CertificateInfo::describe(loaded.first(), errors,
                                       QStringLiteral("gallery.example.org:443"), QString());
}

void tst_CertificateDialog::showsTheCertificate_data()
{
    // A non-empty trustedBefore selects the changed-certificate heading and adds the
    // previousFingerprint label.
    QTest::addColumn<QString>("trustedBefore");
    QTest::addColumn<QString>("heading");
    QTest::addRow("never trusted")
        << QString() << "The system does not trust the certificate of gallery.example.org:443.";
    QTest::addRow("changed") << "AB:CD:EF"
                             << "The certificate of gallery.example.org:443 has changed since "
                                "you trusted it.";
}

void tst_CertificateDialog::showsTheCertificate()
{
    QFETCH(QString, trustedBefore);
    QFETCH(QString, heading);

    CertificateInfo info = m_info;
    info.previousFingerprint = trustedBefore;
    CertificateDialog dialog(info);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Untrusted certificate"));
    QCOMPARE(labelText(dialog, "heading"), heading);
    QCOMPARE(labelText(dialog, "server"), QStringLiteral("gallery.example.org:443"));
    QCOMPARE(labelText(dialog, "subject"), QStringLiteral("CN=127.0.0.1, O=Velbrin test"));
    QCOMPARE(labelText(dialog, "issuer"), QStringLiteral("CN=127.0.0.1, O=Velbrin test"));
    QCOMPARE(labelText(dialog, "names"), QStringLiteral("localhost, 127.0.0.1"));
    QVERIFY2(labelText(dialog, "validUntil").endsWith(QStringLiteral("(expired)")),
             qPrintable(labelText(dialog, "validUntil")));
    QVERIFY(labelText(dialog, "validUntil").contains(QStringLiteral("2020")));
    QVERIFY(!labelText(dialog, "validFrom").contains(QStringLiteral("expired")));
    // Wrapped for reading, but every byte pair there, as openssl prints them.
    QCOMPARE(labelText(dialog, "fingerprint").remove(QLatin1Char('\n')),
             m_expired.opensslFingerprint());
    const QString problems = labelText(dialog, "problems");
    QVERIFY2(problems.contains(QSslError(QSslError::CertificateExpired).errorString()) &&
                 problems.contains(QSslError(QSslError::SelfSignedCertificate).errorString()),
             qPrintable(problems));
    const auto *previous = dialog.findChild<QLabel *>(QStringLiteral("previousFingerprint"));
    // The previousFingerprint label exists only when a fingerprint was trusted before.
    QCOMPARE(previous != nullptr, !trustedBefore.isEmpty());
    if (previous)
        QCOMPARE(previous->text(), trustedBefore);
}

void tst_CertificateDialog::serverTextIsNeverMarkup()
{
    CertificateInfo info = m_info;
    info.subject = QStringLiteral("CN=<b>bank</b>");
    info.errors = QStringList{QStringLiteral("<i>bad</i>")};
    CertificateDialog dialog(info);
    // Each listed label must be forced to Qt::PlainText, so markup in a subject or error shows as
    // literal characters.
    for (const char *name : {"subject", "problems", "heading", "fingerprint"}) {
        const auto *label = dialog.findChild<QLabel *>(QString::fromLatin1(name));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    QCOMPARE(labelText(dialog, "subject"), QStringLiteral("CN=<b>bank</b>"));
}

void tst_CertificateDialog::refuseIsTheDefault_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("clickTrust");
    QTest::addColumn<int>("result");
    QTest::addRow("Enter refuses") << int(Qt::Key_Return) << false << int(QDialog::Rejected);
    QTest::addRow("Escape refuses") << int(Qt::Key_Escape) << false << int(QDialog::Rejected);
    QTest::addRow("only Trust trusts") << 0 << true << int(QDialog::Accepted);
}

void tst_CertificateDialog::refuseIsTheDefault()
{
    QFETCH(int, key);
    QFETCH(bool, clickTrust);
    QFETCH(int, result);

    CertificateDialog dialog(m_info);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Refuse is the default button, so Enter presses it, while Escape rejects the dialog on its
    // own.
    QVERIFY(dialog.refuseButton()->isDefault());
    QVERIFY(!dialog.trustButton()->isDefault());
    QCOMPARE(dialog.trustButton()->text(), QStringLiteral("&Trust this certificate"));
    if (clickTrust)
        QTest::mouseClick(dialog.trustButton(), Qt::LeftButton);
    else
        QTest::keyClick(&dialog, Qt::Key(key));
    // Either way the dialog closes, and result tells a refusal from trust.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), result);
}

void tst_CertificateDialog::prompterAnswers_data()
{
    QTest::addColumn<bool>("trust");
    QTest::addRow("trusted") << true;
    QTest::addRow("refused") << false;
}

void tst_CertificateDialog::prompterAnswers()
{
    QFETCH(bool, trust);
    QWidget window;
    bool answered = false;
    // The real prompter runs the dialog modally; answer it from inside that loop.
    QTimer::singleShot(0, &window, [&answered, trust] {
        // The zero timer fires only once an event loop runs, which here is the modal loop inside
        // askTrustCertificate, so the active modal widget is the dialog.
        auto *dialog = qobject_cast<CertificateDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        (trust ? dialog->trustButton() : dialog->refuseButton())->click();
        // answered proves the dialog was found and clicked, rather than the prompter returning
        // without showing it.
        answered = true;
    });
    const bool trusted = Prompter::dialogs()->askTrustCertificate(&window, m_info);
    QVERIFY(answered);
    QCOMPARE(trusted, trust);
}

QTEST_MAIN(tst_CertificateDialog)
#include "tst_certificatedialog.moc"
