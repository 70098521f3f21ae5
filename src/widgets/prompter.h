#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include "gallery/connectionsettings.h"
#include "gallery/newalbuminfo.h"
#include "widgets/proxylogin.h"

#include <optional>

class QWidget;
struct CertificateInfo;

/// The one place where the program asks the user something or tells them something.
/// Components never open message boxes or file dialogs themselves; they call a Prompter,
/// so tests can answer instead of a person.
class Prompter
{
public:
    /// The answers to askSaveChanges.
    enum class SaveChoice
    {
        Save,
        Discard,
        Cancel,
    };

    virtual ~Prompter() = default;

    virtual void warning(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual void critical(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual void information(QWidget *parent, const QString &title, const QString &text) = 0;
    /// A Yes/No question; returns the button chosen (No when the box is closed).
    virtual QMessageBox::StandardButton question(QWidget *parent, const QString &title,
                                                 const QString &text,
                                                 QMessageBox::StandardButton defaultButton) = 0;
    /// A question answered with one of buttons (texts, left to right); returns the index of
    /// the button chosen, or -1 when the box is closed without a choice.
    virtual int choose(QWidget *parent, const QString &title, const QString &text,
                       const QStringList &buttons, int defaultIndex) = 0;
    virtual void about(QWidget *parent, const QString &title, const QString &text) = 0;
    /// Whether to save the unsaved changes of the photo list before they are dropped; file
    /// names the album file, empty for a list never saved.
    virtual SaveChoice askSaveChanges(QWidget *parent, const QString &file) = 0;
    /// The texts of a new album to make in the album titled parentTitle on a server of the kind
    /// server; none when the user cancels. A title is never empty.
    virtual std::optional<NewAlbumInfo> askNewAlbum(QWidget *parent, const QString &parentTitle,
                                                    ServerType server) = 0;
    /// Whether to trust certificate, which the system does not trust, for its server; shows
    /// its details. False unless the user chose to trust it.
    virtual bool askTrustCertificate(QWidget *parent, const CertificateInfo &certificate) = 0;
    /// The login a proxy server (proxy: "host:port") asks for; none when the user cancels.
    /// user: the name the proxy refused, empty at the first question.
    virtual std::optional<ProxyLogin> askProxyLogin(QWidget *parent, const QString &proxy,
                                                    const QString &realm, const QString &user) = 0;

    virtual QStringList getOpenFileNames(QWidget *parent, const QString &caption,
                                         const QString &dir, const QString &filter) = 0;
    virtual QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter) = 0;
    virtual QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter) = 0;

    /// The prompter used where none was injected: real message boxes and file dialogs.
    static Prompter *dialogs();
};

/// Shows real QMessageBox and QFileDialog windows.
class DialogPrompter : public Prompter
{
public:
    void warning(QWidget *parent, const QString &title, const QString &text) override;
    void critical(QWidget *parent, const QString &title, const QString &text) override;
    void information(QWidget *parent, const QString &title, const QString &text) override;
    QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButton defaultButton) override;
    int choose(QWidget *parent, const QString &title, const QString &text,
               const QStringList &buttons, int defaultIndex) override;
    void about(QWidget *parent, const QString &title, const QString &text) override;
    SaveChoice askSaveChanges(QWidget *parent, const QString &file) override;
    /// Shows a NewAlbumDialog.
    std::optional<NewAlbumInfo> askNewAlbum(QWidget *parent, const QString &parentTitle,
                                            ServerType server) override;
    /// Shows a CertificateDialog.
    bool askTrustCertificate(QWidget *parent, const CertificateInfo &certificate) override;
    /// Shows a ProxyLoginDialog.
    std::optional<ProxyLogin> askProxyLogin(QWidget *parent, const QString &proxy,
                                            const QString &realm, const QString &user) override;
    QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) override;
    QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                            const QString &filter) override;
    QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                            const QString &filter) override;
};
