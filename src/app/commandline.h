#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

/// What the program is asked to do on its command line.
class CommandLine
{
    Q_DECLARE_TR_FUNCTIONS(CommandLine)

public:
    enum class Action
    {
        Run,
        Help,
        Version,
        Error, ///< text says what is wrong
    };

    Action action = Action::Run;
    /// The settings file named with --config, absolute; empty for the standard place.
    QString configFile;
    /// Photos, folders and album files to open, as local-file URLs in the order given.
    QList<QUrl> files;
    /// One line for each argument that names nothing on disk; those are left out of files.
    QStringList warnings;
    /// For Version the line to print, for Error the message.
    QString text;

    /// arguments as the program got them, its own name first. The options the application
    /// object takes for itself (-platform, -style, ...) are accepted and left to it. Relative
    /// paths are made absolute against workingDir. Needs no application object.
    static CommandLine parse(const QStringList &arguments, const QString &workingDir);
    /// The text of --help; the usage line names the running application.
    static QString helpText();
    /// The exit code for a command line that ends without a window.
    int exitCode() const { return action == Action::Error ? 1 : 0; }
};
