/*
 * Finds a window's own actions by the text a user sees, with the mnemonic ampersands dropped, and
 * triggers one only when it is enabled, so tests reach commands by their visible names.
 */
#include "support/windowprobe.h"

#include <QAction>
#include <QWidget>

QString withoutMnemonic(const QString &text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "&&" shows one ampersand; a single one marks the next letter.
        if (text.at(i) == QLatin1Char('&') && ++i == text.size())
            break;
        shown += text.at(i);
    }
    return shown;
}

QAction *actionNamed(const QWidget *window, const QString &text)
{
    // Only actions owned directly by the window are searched. Those owned by menus or views inside
    // it never match.
    const QList<QAction *> actions = window->findChildren<QAction *>(Qt::FindDirectChildrenOnly);
    for (QAction *action : actions) {
        if (withoutMnemonic(action->text()) == text)
            return action;
    }
    return nullptr;
}

bool trigger(const QWidget *window, const QString &text)
{
    QAction *action = actionNamed(window, text);
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}
