/*
 * Chooses and opens the user's guide. url prefers the installed README when it is a regular file
 * and falls back to the fixed web address. show passes that address to the opener and, when
 * nothing opens it, shows the address through the prompter.
 */
#include "helplauncher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#include "widgets/prompter.h"

HelpLauncher::HelpLauncher(Prompter *prompter, const QString &guide, UrlOpener opener)
    : m_prompter(prompter), m_guide(guide), m_opener(std::move(opener))
{
    // An empty opener falls back to the desktop's URL handler, so only a caller that passes its
    // own opener bypasses the desktop.
    if (!m_opener)
        m_opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

QString HelpLauncher::installedGuide()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/" VELBRIN_DOC_FROM_BIN "/README.md"));
}

QUrl HelpLauncher::webAddress()
{
    return QUrl(QStringLiteral("https://velbrin.github.io/help/"));
}

QUrl HelpLauncher::url() const
{
    if (!m_guide.isEmpty() && QFileInfo(m_guide).isFile())
        return QUrl::fromLocalFile(QFileInfo(m_guide).absoluteFilePath());
    return webAddress();
}

bool HelpLauncher::show(QWidget *parent)
{
    const QUrl address = url();
    if (m_opener(address))
        return true;
    const QString where = address.isLocalFile() ? QDir::toNativeSeparators(address.toLocalFile())
                                                : address.toString();
    m_prompter->warning(parent, tr("Help"),
                        tr("No web browser could be started. The help is at:\n%1").arg(where));
    return false;
}
