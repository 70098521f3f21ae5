#pragma once

#include <QString>
#include <QStringList>

class CommandLine;
class MainWindow;
class QApplication;
class QCoreApplication;
class SingleInstance;

/// The steps of the program's start, shared by main() and the tests.
class Startup
{
public:
    /// The reverse-DNS id of the desktop entry, the icon, the metainfo and the window.
    static QString appId();
    /// The names that decide where settings live. No organisation: the folder is then
    /// ~/.config/velbrin on Linux, not ~/.config/<organisation>/velbrin.
    static void setIdentity();
    /// main()'s arguments, read before any application object exists.
    static QStringList arguments(int argc, char *argv[]);
    /// Prints what a command line that needs no window asks for (help, version, an error),
    /// with an application object that needs no display; returns the exit code.
    static int answerWithoutWindow(const CommandLine &command, int &argc, char *argv[]);
    /// Plug-in folder, translator and style sheet for the application just made.
    static void prepare(QApplication &app);
    /// The program's texts and Qt's own in the language of QLocale() (the system's unless a
    /// default was set); English plural forms where no translation has the text.
    static void installTranslators(QCoreApplication &app);
    /// The settings file to use, after an old one in the working folder was moved into the
    /// user's settings folder; says on the log what moved.
    static QString settingsFile(const CommandLine &command);
    /// The window comes forward and opens the files that later starts hand over.
    static void forwardFiles(SingleInstance *instance, MainWindow *window);
};
