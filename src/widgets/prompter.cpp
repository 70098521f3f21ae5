/*
 * Implements the Prompter interface with real windows. DialogPrompter shows message boxes, the
 * program's own album, certificate and proxy dialogs, and file dialogs, each run with exec(), so
 * every method returns only after the user answers. Message texts pass through plainBox, which
 * forces plain text. Prompter::dialogs() hands out one shared DialogPrompter, built on the first
 * call.
 */
#include "prompter.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

#include "widgets/certificatedialog.h"
#include "widgets/newalbumdialog.h"
#include "widgets/proxylogindialog.h"

namespace {

// The texts carry names from the gallery and the disk ("Tom's <b>best</b>"): shown as they
// are, never guessed to be markup as QMessageBox would.
QMessageBox::StandardButton plainBox(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                     const QString &text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    const int answer = box.exec();
    // An answer of -1 (no button clicked) becomes Escape, so callers always get a StandardButton
    // value.
    return answer == -1 ? QMessageBox::Escape : QMessageBox::StandardButton(answer);
}

} // namespace

Prompter *Prompter::dialogs()
{
    // A function-local static: the language builds it once, on the first call, and every caller
    // gets the same instance, which has no state of its own.
    static DialogPrompter prompter;
    return &prompter;
}

void DialogPrompter::warning(QWidget *parent, const QString &title, const QString &text)
{
    // Ok is the only choice and also the default, so the answer is dropped.
    plainBox(QMessageBox::Warning, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void DialogPrompter::critical(QWidget *parent, const QString &title, const QString &text)
{
    plainBox(QMessageBox::Critical, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void DialogPrompter::information(QWidget *parent, const QString &title, const QString &text)
{
    plainBox(QMessageBox::Information, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton DialogPrompter::question(QWidget *parent, const QString &title,
                                                     const QString &text,
                                                     QMessageBox::StandardButton defaultButton)
{
    const QMessageBox::StandardButton answer =
        plainBox(QMessageBox::Question, parent, title, text, QMessageBox::Yes | QMessageBox::No,
                 defaultButton);
    // Anything but Yes, Escape from a closed box included, counts as No, so callers see exactly
    // two answers.
    return answer == QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::No;
}

int DialogPrompter::choose(QWidget *parent, const QString &title, const QString &text,
                           const QStringList &buttons, int defaultIndex)
{
    // No standard buttons: only the caller's labels appear, all with AcceptRole, so the clicked
    // button, not its role, tells them apart.
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton *> added;
    for (const QString &label : buttons)
        added << box.addButton(label, QMessageBox::AcceptRole);
    // An out-of-range defaultIndex, such as -1, or 2 with two labels, leaves the choice of default
    // to QMessageBox.
    if (defaultIndex >= 0 && defaultIndex < added.size())
        box.setDefaultButton(static_cast<QPushButton *>(added.at(defaultIndex)));
    box.exec();
    // The buttons were added in the order of buttons, so a button's index in added is its label's
    // index; a null clickedButton() is not in added, and indexOf yields -1.
    return int(added.indexOf(box.clickedButton()));
}

void DialogPrompter::about(QWidget *parent, const QString &title, const QString &text)
{
    // Unlike the other boxes, this text is not forced to plain text.
    QMessageBox::about(parent, title, text);
}

Prompter::SaveChoice DialogPrompter::askSaveChanges(QWidget *parent, const QString &file)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QCoreApplication::translate("Prompter", "Unsaved changes"));
    // An empty file means a list never saved; otherwise only the name part is shown, so
    // /albums/trip.album appears as trip.album.
    box.setText(file.isEmpty()
                    ? QCoreApplication::translate("Prompter", "The photo list has unsaved changes.")
                    : QCoreApplication::translate("Prompter", "The album %1 has unsaved changes.")
                          .arg(QFileInfo(file).fileName()));
    box.setInformativeText(
        QCoreApplication::translate("Prompter", "Do you want to save them as an album?"));
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    // Any other result, closing the box included, becomes Cancel.
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveChoice::Save;
    case QMessageBox::Discard:
        return SaveChoice::Discard;
    default:
        return SaveChoice::Cancel;
    }
}

std::optional<NewAlbumInfo> DialogPrompter::askNewAlbum(QWidget *parent, const QString &parentTitle,
                                                        ServerType server)
{
    NewAlbumDialog dialog(parentTitle, parent);
    dialog.setServerType(server);
    // Any result but Accepted, a closed window included, yields no info.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.info();
}

bool DialogPrompter::askTrustCertificate(QWidget *parent, const CertificateInfo &certificate)
{
    CertificateDialog dialog(certificate, parent);
    // Only an accepted dialog means trust; rejecting or closing it gives false.
    return dialog.exec() == QDialog::Accepted;
}

std::optional<ProxyLogin> DialogPrompter::askProxyLogin(QWidget *parent, const QString &proxy,
                                                        const QString &realm, const QString &user)
{
    ProxyLoginDialog dialog(proxy, realm, user, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.login();
}

QStringList DialogPrompter::getOpenFileNames(QWidget *parent, const QString &caption,
                                             const QString &dir, const QString &filter)
{
    // Plain pass-throughs to QFileDialog; a cancelled dialog gives an empty list or an empty
    // string.
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString DialogPrompter::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                        const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString DialogPrompter::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                        const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}
