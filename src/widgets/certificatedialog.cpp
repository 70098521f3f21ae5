/*
 * Builds a warning dialog from a CertificateInfo. When changed() is true, the heading and advice
 * speak of a certificate that replaced one trusted before, and an extra row shows the previous
 * fingerprint. Every text that comes from the certificate goes through plainLabel, so it is shown
 * as plain, selectable text. Fingerprints are wrapped onto two lines and set in the system's fixed
 * font. The dialog accepts on Trust and rejects on Refuse, and Refuse starts as the default button
 * with the focus.
 */
#include "certificatedialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// 32 byte pairs: two lines of sixteen read better than one of 95 characters.
QString wrappedFingerprint(const QString &fingerprint)
{
    // A string with 16 or fewer colon-separated pairs, including one with no colon at all, is
    // returned unchanged.
    const QStringList pairs = fingerprint.split(QLatin1Char(':'));
    if (pairs.size() <= 16)
        return fingerprint;
    // For 32 pairs this gives the first 16 joined by colons, then a colon and a line break, then
    // the other 16. The colon at the end of the first line shows that the value goes on.
    return pairs.mid(0, 16).join(QLatin1Char(':')) + QStringLiteral(":\n") +
           pairs.mid(16).join(QLatin1Char(':'));
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    // Certificate fields come from the server: never markup.
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Selectable, so a fingerprint or name can be copied and compared.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

CertificateDialog::CertificateDialog(const CertificateInfo &certificate, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Untrusted certificate"));
    setMinimumWidth(560);

    auto *icon = new QLabel(this);
    // The style's standard warning icon, at the size the style uses for message boxes.
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);

    auto *heading = plainLabel(
        certificate.changed()
            ? tr("The certificate of %1 has changed since you trusted it.").arg(certificate.server)
            : tr("The system does not trust the certificate of %1.").arg(certificate.server),
        this);
    heading->setObjectName(QStringLiteral("heading"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto *advice = plainLabel(
        certificate.changed()
            ? tr("Servers get new certificates, but someone posing as the server would show "
                 "another one too. Trust the new certificate only if you know that the "
                 "server changed it.")
            : tr("Someone may be posing as the server. Trust the certificate only if you know "
                 "it is the server's own, for example because its fingerprint is the one the "
                 "server's administrator gave you."),
        this);
    auto *problems =
        plainLabel(QStringLiteral("• ") + certificate.errors.join(QStringLiteral("\n• ")), this);
    problems->setObjectName(QStringLiteral("problems"));

    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QString until = locale.toString(certificate.validUntil.toLocalTime(), QLocale::ShortFormat);
    // Both date checks test isValid first, so a missing date gets neither the expired nor the
    // not-yet-valid note. The comparison with the current UTC time is by instant, so the time zone
    // does not matter.
    if (certificate.validUntil.isValid() && certificate.validUntil < now)
        until = tr("%1 (expired)").arg(until);
    QString from = locale.toString(certificate.validFrom.toLocalTime(), QLocale::ShortFormat);
    if (certificate.validFrom.isValid() && certificate.validFrom > now)
        from = tr("%1 (not yet valid)").arg(from);

    auto *details = new QFormLayout;
    // Adds one labelled row. The buddy ties the title to its value, and the object name lets the
    // value label be found by name, for example with findChild. It returns the value label so the
    // caller can change its font.
    const auto addRow = [this, details](const QString &title, const QString &value,
                                        const char *name) {
        QLabel *field = plainLabel(value, this);
        field->setObjectName(QString::fromLatin1(name));
        auto *label = new QLabel(title, this);
        label->setBuddy(field);
        details->addRow(label, field);
        return field;
    };
    addRow(tr("Server:"), certificate.server, "server");
    addRow(tr("Issued to:"), certificate.subject, "subject");
    addRow(tr("Issued by:"), certificate.issuer, "issuer");
    addRow(tr("Names:"), certificate.names.join(QStringLiteral(", ")), "names");
    addRow(tr("Valid from:"), from, "validFrom");
    addRow(tr("Valid until:"), until, "validUntil");
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    addRow(tr("SHA-256 fingerprint:"), wrappedFingerprint(certificate.fingerprint), "fingerprint")
        ->setFont(fixed);
    if (certificate.changed())
        addRow(tr("Trusted before:"), wrappedFingerprint(certificate.previousFingerprint),
               "previousFingerprint")
            ->setFont(fixed);

    auto *buttons = new QDialogButtonBox(this);
    m_trustButton = buttons->addButton(tr("&Trust this certificate"), QDialogButtonBox::AcceptRole);
    m_refuseButton = buttons->addButton(tr("&Refuse"), QDialogButtonBox::RejectRole);
    // As the default button, Refuse is what Enter presses. Escape goes to QDialog::reject through
    // the button box's rejected signal path.
    m_refuseButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *text = new QVBoxLayout;
    text->addWidget(heading);
    text->addWidget(advice);
    text->addSpacing(6);
    text->addWidget(new QLabel(tr("Why it is not trusted:"), this));
    text->addWidget(problems);
    text->addSpacing(6);
    text->addLayout(details);
    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(text, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    m_refuseButton->setFocus();
    // Sized for its wrapped texts at the width it opens with, not at their narrowest.
    const int width = qMax(minimumWidth(), sizeHint().width());
    // totalHeightForWidth gives the height that the word-wrapped labels need at exactly this
    // width.
    resize(width, layout->totalHeightForWidth(width));
}
