#pragma once

#include <QString>

/// Where the settings file lives: the platform's folder for each user's settings, or a file
/// named on the command line. A config.ini that older versions kept in the folder the program
/// was started from is moved there once.
class SettingsLocation
{
public:
    /// What resolve() did with a config.ini in the working folder.
    enum class Move
    {
        None,    ///< no old file, a file named on the command line, or the new file existed
        Moved,   ///< copied, read back alike and the old file removed
        OldLeft, ///< copied and read back alike; the old file could not be removed
        Failed,  ///< could not be copied: the old file stays the settings file
    };

    struct Result
    {
        QString path; ///< the settings file to use, absolute
        Move move = Move::None;
        QString oldPath; ///< the old file, when there was one to move
    };

    /// The name of the file, in the standard folder and in the old place alike.
    static QString fileName();
    /// The file in the platform's folder (QStandardPaths::AppConfigLocation): with the names
    /// the program sets, ~/.config/velbrin/config.ini on Linux. Empty when there is no such
    /// folder.
    static QString standardPath();
    /// explicitPath not empty: that file, made absolute against workingDir; nothing moves.
    /// Otherwise the standard file. Once it exists it wins: an old file is then never read
    /// again, so an old file that could not be removed stays harmless.
    static Result resolve(const QString &explicitPath, const QString &workingDir);

private:
    /// Writes a copy of from at to and reads both back; the copy is removed when any key
    /// reads differently.
    static bool copyChecked(const QString &from, const QString &to);
};
