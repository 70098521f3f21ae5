#pragma once

#include <QList>
#include <QQueue>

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
        // "warning", "critical", "information", "question", "about", "saveChanges"
        QString kind;
        QString title;
        QString text;
        QString informativeText;
        QWidget *parent = nullptr;
    };

    QList<Message> messages;
    QQueue<QMessageBox::StandardButton> answers;
    QQueue<QStringList> fileAnswers;
    /// Answers to askSaveChanges; Discard when empty, so a window under test can close.
    QQueue<SaveChoice> saveAnswers;
    /// Called after a message is recorded, before the call returns (like a box being closed).
    std::function<void(const Message &)> onMessage;

    int count(const QString &kind) const;
    Message last() const { return messages.isEmpty() ? Message() : messages.last(); }
    void clear() { messages.clear(); }

    void warning(QWidget *parent, const QString &title, const QString &text) override;
    void critical(QWidget *parent, const QString &title, const QString &text) override;
    void information(QWidget *parent, const QString &title, const QString &text) override;
    QMessageBox::StandardButton question(QWidget *parent, const QString &text,
                                         const QString &informativeText,
                                         QMessageBox::StandardButton defaultButton) override;
    void about(QWidget *parent, const QString &title, const QString &text) override;
    SaveChoice askSaveChanges(QWidget *parent, const QString &file) override;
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
    void record(const QString &kind, QWidget *parent, const QString &title, const QString &text,
                const QString &informative = QString());
    QStringList nextFiles(const QString &caption, const QString &dir, const QString &filter);
};
