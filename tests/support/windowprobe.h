#pragma once

#include <QString>

class QAction;
class QWidget;

/// text as shown, without its mnemonic marks ("S&end photos" is "Send photos").
QString withoutMnemonic(const QString &text);
/// The window's action with this text (mnemonic marks aside), or null; tests reach commands
/// as a user sees them.
QAction *actionNamed(const QWidget *window, const QString &text);
/// Triggers the window's action with this text; false when there is none or it is disabled.
bool trigger(const QWidget *window, const QString &text);
