#include "support/windowprobe.h"

#include <QAction>
#include <QWidget>

QAction *actionNamed(const QWidget *window, const QString &text)
{
    const QList<QAction *> actions = window->findChildren<QAction *>(Qt::FindDirectChildrenOnly);
    for (QAction *action : actions) {
        if (action->text() == text)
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
