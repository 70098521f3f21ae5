/*
 * Decides which settings file the program uses, and once moves a config.ini from the working
 * folder into the platform folder. resolve takes a command-line path when one is given, otherwise
 * the standard path. Only when that file does not exist yet and an old one does, resolve calls
 * copyChecked. copyChecked copies the bytes and compares both files key by key through QSettings
 * before the old file is removed.
 */
#include "settingslocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

QString SettingsLocation::fileName()
{
    return QStringLiteral("config.ini");
}

QString SettingsLocation::standardPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // No writable folder gives an empty path, and resolve then keeps the file in the working
    // folder.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(fileName());
}

SettingsLocation::Result SettingsLocation::resolve(const QString &explicitPath,
                                                   const QString &workingDir)
{
    Result result;
    const QDir working(workingDir);
    if (!explicitPath.isEmpty()) {
        // A relative path is taken against workingDir, and cleanPath removes "." and ".." parts.
        result.path = QDir::cleanPath(working.absoluteFilePath(explicitPath));
        return result;
    }
    const QString oldPath = working.absoluteFilePath(fileName());
    result.path = standardPath();
    if (result.path.isEmpty()) {
        result.path = oldPath;
        return result;
    }
    // The settings folder may not exist yet; QSettings would not make it.
    QDir().mkpath(QFileInfo(result.path).absolutePath());
    if (QFileInfo::exists(result.path) || !QFileInfo(oldPath).isFile())
        return result;

    result.oldPath = oldPath;
    // On failure nothing was left at the new path, so the next start tries the move again.
    if (!copyChecked(oldPath, result.path)) {
        result.path = oldPath;
        result.move = Move::Failed;
        return result;
    }
    // The copy is in place either way; only the old file's fate differs.
    result.move = QFile::remove(oldPath) ? Move::Moved : Move::OldLeft;
    return result;
}

bool SettingsLocation::copyChecked(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // The bytes as they are: comments, escapes and keys this version does not know survive.
    const QByteArray bytes = source.readAll();
    QSaveFile target(to);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves
    // nothing at to.
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() ||
        !target.commit())
        return false;

    const QSettings before(from, QSettings::IniFormat);
    const QSettings after(to, QSettings::IniFormat);
    const QStringList keys = before.allKeys();
    // Both files must parse alike and list the same keys before values are compared one by one.
    bool same = after.status() == before.status() && keys == after.allKeys();
    for (const QString &key : keys) {
        if (!same)
            break;
        same = before.value(key) == after.value(key);
    }
    if (!same)
        QFile::remove(to);
    else // it holds the server address and the protected password
        QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return same;
}
