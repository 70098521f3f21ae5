/*
 * Implements the Prompter dialogs for tests. Each call becomes a Message appended to messages,
 * then onMessage runs, then the answer is taken from that call's queue, or a fixed default when
 * the queue is empty. The three file dialogs share one queue through nextFiles and remember the
 * last caption, folder and filter. Tests fill the queues before the code under test asks, in the
 * order the questions will come.
 */
#include "testprompter.h"

int TestPrompter::count(const QString &kind) const
{
    int n = 0;
    // Adds one for each message whose kind matches exactly; a kind never recorded counts 0.
    for (const Message &m : messages)
        n += m.kind == kind;
    return n;
}

void TestPrompter::record(const Message &message)
{
    // The message is appended before onMessage runs, so the callback already finds it in messages
    // and through last().
    messages.append(message);
    if (onMessage)
        onMessage(message);
}

void TestPrompter::record(const QString &kind, QWidget *parent, const QString &title,
                          const QString &text)
{
    Message m;
    m.kind = kind;
    m.title = title;
    m.text = text;
    m.parent = parent;
    record(m);
}

void TestPrompter::warning(QWidget *parent, const QString &title, const QString &text)
{
    record(QStringLiteral("warning"), parent, title, text);
}

void TestPrompter::critical(QWidget *parent, const QString &title, const QString &text)
{
    record(QStringLiteral("critical"), parent, title, text);
}

void TestPrompter::information(QWidget *parent, const QString &title, const QString &text)
{
    record(QStringLiteral("information"), parent, title, text);
}

QMessageBox::StandardButton TestPrompter::question(QWidget *parent, const QString &title,
                                                   const QString &text,
                                                   QMessageBox::StandardButton defaultButton)
{
    record(QStringLiteral("question"), parent, title, text);
    // A queued answer is taken whatever defaultButton is; only an empty queue falls back to it.
    return answers.isEmpty() ? defaultButton : answers.dequeue();
}

int TestPrompter::choose(QWidget *parent, const QString &title, const QString &text,
                         const QStringList &buttons, int defaultIndex)
{
    Message m;
    m.kind = QStringLiteral("choose");
    m.title = title;
    m.text = text;
    m.parent = parent;
    m.buttons = buttons;
    m.defaultIndex = defaultIndex;
    record(m);
    // The queued index is returned as it is, without being checked against buttons.
    return choices.isEmpty() ? defaultIndex : choices.dequeue();
}

void TestPrompter::about(QWidget *parent, const QString &title, const QString &text)
{
    record(QStringLiteral("about"), parent, title, text);
}

Prompter::SaveChoice TestPrompter::askSaveChanges(QWidget *parent, const QString &file)
{
    record(QStringLiteral("saveChanges"), parent, QString(), file);
    return saveAnswers.isEmpty() ? SaveChoice::Discard : saveAnswers.dequeue();
}

std::optional<NewAlbumInfo> TestPrompter::askNewAlbum(QWidget *parent, const QString &parentTitle,
                                                      ServerType server)
{
    record(QStringLiteral("newAlbum"), parent, QStringLiteral("New album"), parentTitle);
    // record has just appended this message, so last() is this message; the server is set
    // afterwards because the four-argument record has no place for it.
    messages.last().server = server;
    return newAlbumAnswers.isEmpty() ? std::nullopt : newAlbumAnswers.dequeue();
}

bool TestPrompter::askTrustCertificate(QWidget *parent, const CertificateInfo &certificate)
{
    Message m;
    m.kind = QStringLiteral("certificate");
    m.title = certificate.server;
    m.text = certificate.fingerprint;
    m.parent = parent;
    m.certificate = certificate;
    record(m);
    // && skips the dequeue when the queue is empty, so the certificate is refused.
    return !certificateAnswers.isEmpty() && certificateAnswers.dequeue();
}

std::optional<ProxyLogin> TestPrompter::askProxyLogin(QWidget *parent, const QString &proxy,
                                                      const QString &realm, const QString &user)
{
    Message m;
    m.kind = QStringLiteral("proxyLogin");
    m.title = proxy;
    m.text = realm;
    m.parent = parent;
    m.user = user;
    record(m);
    return proxyLoginAnswers.isEmpty() ? std::nullopt : proxyLoginAnswers.dequeue();
}

QStringList TestPrompter::nextFiles(const QString &caption, const QString &dir,
                                    const QString &filter)
{
    // These are remembered even when no answer is queued, so a test can check a dialog that was
    // cancelled.
    lastDialogCaption = caption;
    lastDialogDir = dir;
    lastDialogFilter = filter;
    return fileAnswers.isEmpty() ? QStringList() : fileAnswers.dequeue();
}

QStringList TestPrompter::getOpenFileNames(QWidget *, const QString &caption, const QString &dir,
                                           const QString &filter)
{
    return nextFiles(caption, dir, filter);
}

QString TestPrompter::getOpenFileName(QWidget *, const QString &caption, const QString &dir,
                                      const QString &filter)
{
    // Single-file dialogs take the first path of the queued list; an empty list or an empty queue
    // gives an empty string, as a cancelled dialog does.
    return nextFiles(caption, dir, filter).value(0);
}

QString TestPrompter::getSaveFileName(QWidget *, const QString &caption, const QString &dir,
                                      const QString &filter)
{
    return nextFiles(caption, dir, filter).value(0);
}
