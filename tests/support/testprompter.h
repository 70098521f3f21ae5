#pragma once

#include <QList>
#include <QQueue>

#include "gallery/certificateinfo.h"
#include "widgets/prompter.h"

#include <functional>

/// Records every message and question instead of showing it, and answers from queues.
/// Questions without a queued answer take their default button; file dialogs without a
/// queued answer return nothing (as if cancelled).
class TestPrompter : public Prompter
{
public:
    struct Message
    {
        // "warning", "critical", "information", "question", "choose", "about", "saveChanges",
        // "newAlbum" (text: the parent album's title), "certificate" (title: the server, text:
        // the fingerprint), "proxyLogin" (title: the proxy, text: the realm)
        QString kind;
        QString title;
        QString text;
        QWidget *parent = nullptr;
        /// The buttons of a "choose" question and its default.
        QStringList buttons;
        int defaultIndex = -1;
        /// The certificate of a "certificate" question.
        CertificateInfo certificate;
        /// The name a proxy refused, for a "proxyLogin" question.
        QString user;
        /// The kind of server of a "newAlbum" question.
        ServerType server = ServerType::Automatic;
    };

    QList<Message> messages;
    QQueue<QMessageBox::StandardButton> answers;
    /// Button indexes for choose(); without one the default button is taken.
    QQueue<int> choices;
    QQueue<QStringList> fileAnswers;
    /// Answers to askSaveChanges; Discard when empty, so a window under test can close.
    QQueue<SaveChoice> saveAnswers;
    /// Answers to askNewAlbum; cancelled (none) when empty.
    QQueue<std::optional<NewAlbumInfo>> newAlbumAnswers;
    /// Answers to askTrustCertificate; refused when empty.
    QQueue<bool> certificateAnswers;
    /// Answers to askProxyLogin; cancelled (none) when empty.
    QQueue<std::optional<ProxyLogin>> proxyLoginAnswers;
    /// Called after a message is recorded, before the call returns (like a box being closed).
    std::function<void(const Message &)> onMessage;

    int count(const QString &kind) const;
    Message last() const { return messages.isEmpty() ? Message() : messages.last(); }
    void clear() { messages.clear(); }

    void warning(QWidget *parent, const QString &title, const QString &text) override;
    void critical(QWidget *parent, const QString &title, const QString &text) override;
    void information(QWidget *parent, const QString &title, const QString &text) override;
    QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButton defaultButton) override;
    int choose(QWidget *parent, const QString &title, const QString &text,
               const QStringList &buttons, int defaultIndex) override;
    void about(QWidget *parent, const QString &title, const QString &text) override;
    SaveChoice askSaveChanges(QWidget *parent, const QString &file) override;
    std::optional<NewAlbumInfo> askNewAlbum(QWidget *parent, const QString &parentTitle,
                                            ServerType server) override;
    bool askTrustCertificate(QWidget *parent, const CertificateInfo &certificate) override;
    std::optional<ProxyLogin> askProxyLogin(QWidget *parent, const QString &proxy,
                                            const QString &realm, const QString &user) override;
    QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) override;
    QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                            const QString &filter) override;
    QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                            const QString &filter) override;

    /// The caption and start folder of the last file dialog asked for.
    QString lastDialogCaption;
    QString lastDialogDir;
    QString lastDialogFilter;

private:
    void record(const Message &message);
    void record(const QString &kind, QWidget *parent, const QString &title, const QString &text);
    QStringList nextFiles(const QString &caption, const QString &dir, const QString &filter);
};
