#pragma once

#include <QString>

class QAction;
class QWidget;

/// The window's action with this text, or null; tests reach commands as a user sees them.
QAction *actionNamed(const QWidget *window, const QString &text);
/// Triggers the window's action with this text; false when there is none or it is disabled.
bool trigger(const QWidget *window, const QString &text);
