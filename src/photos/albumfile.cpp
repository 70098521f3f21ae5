#include "albumfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include "photos/regularfile.h"

namespace {

// Unquoted commas in a hand-edited album make QSettings return a list; keep the text.
QString albumText(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

bool fail(QString *errorString, const QString &text)
{
    if (errorString)
        *errorString = text;
    return false;
}

} // namespace

QList<PhotoFields> AlbumFile::read(const QString &path, QString *errorString)
{
    if (errorString)
        errorString->clear();
    // A missing file is an empty album, as a new one.
    if (!QFileInfo::exists(path))
        return {};
    // Read once, checked: a FIFO or device given as the album would block or never end.
    QString error;
    const QByteArray text = RegularFile::read(path, MaxBytes, &error);
    if (text.isNull()) {
        fail(errorString, error);
        return {};
    }
    // QSettings keeps the files it read for the rest of the run and trusts them while size and
    // time stamp stay the same: an album saved again within the time stamp's resolution would
    // read as before. A private copy of its own name is always read afresh.
    const QTemporaryDir scratch;
    if (!scratch.isValid()) {
        fail(errorString, scratch.errorString());
        return {};
    }
    const QString iniPath = scratch.filePath(QStringLiteral("album.ini"));
    QFile copy(iniPath);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(text) != text.size() || !copy.flush()) {
        fail(errorString, copy.errorString());
        return {};
    }
    copy.close();
    QSettings settings(iniPath, QSettings::IniFormat);
    int entries = settings.beginReadArray(QStringLiteral("images"));
    // A damaged size key must not make us loop over millions of entries that are not there:
    // entries past the last one stored carry no keys at all.
    int lastStored = 0;
    const QStringList groups = settings.childGroups();
    for (const QString &group : groups) {
        bool ok = false;
        const int index = group.toInt(&ok);
        if (ok && index > lastStored)
            lastStored = index;
    }
    entries = qBound(0, entries, lastStored);

    QList<PhotoFields> photos;
    photos.reserve(entries);
    for (int i = 0; i < entries; ++i) {
        settings.setArrayIndex(i);
        PhotoFields fields;
        fields.img_path = albumText(settings, QStringLiteral("img_path"));
        fields.header = albumText(settings, QStringLiteral("header"));
        fields.subheader = albumText(settings, QStringLiteral("subheader"));
        fields.tags = albumText(settings, QStringLiteral("tags"));
        fields.description = albumText(settings, QStringLiteral("description"));
        // Files written before photos were marked have no key: not sent.
        fields.sent = settings.value(QStringLiteral("sent"), false).toBool();
        // The user's turn as an Exif orientation number; older files have none.
        fields.transform =
            PhotoTransform::fromExif(settings.value(QStringLiteral("transform"), 1).toInt());
        photos << fields;
    }
    settings.endArray();
    return photos;
}

bool AlbumFile::write(const QString &path, const QList<PhotoFields> &photos, QString *errorString)
{
    // QSettings cannot write through QSaveFile: it writes the INI text to a private file
    // first, and QSaveFile then replaces the album in one rename once all of it is on disk.
    const QTemporaryDir scratch;
    if (!scratch.isValid())
        return fail(errorString, scratch.errorString());
    const QString iniPath = scratch.filePath(QStringLiteral("album.ini"));
    {
        QSettings settings(iniPath, QSettings::IniFormat);
        settings.beginWriteArray(QStringLiteral("images"));
        for (int i = 0; i < photos.size(); ++i) {
            const PhotoFields &photo = photos.at(i);
            settings.setArrayIndex(i);
            settings.setValue(QStringLiteral("img_path"), photo.img_path);
            // The item text the photo list gives the photo: part of the format, never read.
            settings.setValue(QStringLiteral("img_name"), QFileInfo(photo.img_path).baseName());
            settings.setValue(QStringLiteral("header"), photo.header);
            settings.setValue(QStringLiteral("subheader"), photo.subheader);
            settings.setValue(QStringLiteral("tags"), photo.tags);
            settings.setValue(QStringLiteral("description"), photo.description);
            settings.setValue(QStringLiteral("sent"), photo.sent);
            settings.setValue(QStringLiteral("transform"), photo.transform.toExif());
        }
        settings.endArray();
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return fail(
                errorString,
                QCoreApplication::translate("AlbumFile", "Could not write %1").arg(iniPath));
    }
    QFile ini(iniPath);
    if (!ini.open(QIODevice::ReadOnly))
        return fail(errorString, ini.errorString());
    const QByteArray text = ini.readAll();

    QSaveFile album(path);
    if (!album.open(QIODevice::WriteOnly))
        return fail(errorString, album.errorString());
    if (album.write(text) != text.size() || !album.commit())
        return fail(errorString, album.errorString());
    return true;
}
