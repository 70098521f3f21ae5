#pragma once

#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <functional>

class Prompter;
class QWidget;

/// Opens the user's guide: the copy installed with the program (the README) when there is
/// one, since it needs no network and matches this version; the web page otherwise. When
/// nothing can show it, tells the user where it is.
class HelpLauncher
{
    Q_DECLARE_TR_FUNCTIONS(HelpLauncher)

public:
    /// Hands an address to a program that shows it; false when none could be started.
    using UrlOpener = std::function<bool(const QUrl &)>;

    /// prompter stays owned by the caller. guide: the installed guide's path (it need not
    /// exist); opener defaults to the desktop's URL handler.
    explicit HelpLauncher(Prompter *prompter, const QString &guide = installedGuide(),
                          UrlOpener opener = {});

    /// <prefix>/share/doc/velbrin/README.md for <prefix>/bin/velbrin; the build puts a copy
    /// at the same place relative to the program it builds.
    static QString installedGuide();
    static QUrl webAddress();

    /// The installed guide as a file address when it exists, else the web page.
    QUrl url() const;
    /// Opens url(); when that fails, says over parent where the guide is. True when opened.
    bool show(QWidget *parent);

private:
    Prompter *m_prompter;
    QString m_guide;
    UrlOpener m_opener;
};
