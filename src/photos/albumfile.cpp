/*
 * Reads and writes album files as INI text. Reading avoids QSettings: read() opens the path as a
 * regular file and loads it in 1 MiB pieces while measuring lines, then parse() splits the text
 * into logical lines the way the settings reader does. It decodes keys and values with the helpers
 * in the anonymous namespace and gathers numbered entries of the [images] group into rows. Writing
 * goes the other way, through QSettings into a temporary folder, whose text then replaces the
 * album through QSaveFile.
 */
#include "albumfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSaveFile>
#include <QSettings>
#include <QString>
#include <QStringDecoder>
#include <QTemporaryDir>

#include "photos/regularfile.h"

#include <algorithm>
#include <vector>

namespace {

bool fail(QString *errorString, const QString &text)
{
    // A null errorString is allowed; returning false lets a caller report and fail in one
    // statement.
    if (errorString)
        *errorString = text;
    return false;
}

QString lineTooLong(qint64 line)
{
    // Lines are numbered from 1, and the limit is shown as a size in the user's locale with one
    // decimal.
    return QCoreApplication::translate("AlbumFile",
                                       "Line %1 is longer than %2; the album is not read.")
        .arg(line)
        .arg(QLocale().formattedDataSize(AlbumFile::MaxLineBytes, 1));
}

bool isSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

// One logical line of the INI text from pos, as the settings reader splits them: quotes span
// line ends, a backslash escapes the line end after it, ';' starts a comment. False at the end.
bool nextLine(QByteArrayView data, qsizetype &pos, qsizetype &start, qsizetype &length,
              qsizetype &equals)
{
    // On return start and length give the line, equals the index in data of its first '=' outside
    // quotes or -1, and pos where the next call begins. A ';' later in a line ends it and is left
    // at pos, so the next call finds it at a line's start and skips it as a comment: for "a=1
    // ;x\nb=2" the first call gives "a=1 " with equals 1, and the second gives "b=2".
    const qsizetype size = data.size();
    bool inQuotes = false;
    equals = -1;
    start = pos;
    // Leading blanks and empty lines are skipped, so start is at the first character of a key or
    // section header.
    while (start < size && isSpace(data[start]))
        ++start;
    qsizetype i = start;
    while (i < size) {
        const char ch = data[i++];
        if (ch == '=') {
            if (!inQuotes && equals == -1)
                equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (ch == '\\') {
            // The character after a backslash is taken as it is. When it is a line end, its
            // partner in a "\r\n" or "\n\r" pair is taken too, so the escaped line end joins the
            // next physical line to this one.
            if (i < size) {
                const char next = data[i++];
                if (i < size &&
                    ((next == '\n' && data[i] == '\r') || (next == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (ch == ';') {
            // A ';' first on a line comments out the rest of that physical line; the line is then
            // started again after the blanks that follow.
            if (i == start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && isSpace(data[i]))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    length = i - start;
    // A zero length means only blanks or comments were left.
    return length > 0;
}

// A key as stored: '\' separates groups, %XX and %UXXXX stand for other characters.
QString unescapedKey(QByteArrayView key)
{
    // For example "a%20b" becomes "a b" and "%U0041" becomes "A". A '%' without the two or four
    // hex digits that should follow, as in a trailing "%2", stays a literal '%', and the
    // characters after it are read normally.
    const QString decoded = QString::fromUtf8(key);
    QString result;
    result.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size();) {
        const QChar ch = decoded.at(i);
        if (ch == u'\\') {
            result += u'/';
            ++i;
            continue;
        }
        if (ch != u'%' || i == decoded.size() - 1) {
            result += ch;
            ++i;
            continue;
        }
        const qsizetype first = decoded.at(i + 1) == u'U' ? i + 2 : i + 1;
        const qsizetype digits = first == i + 2 ? 4 : 2;
        bool ok = false;
        const ushort code = first + digits <= decoded.size()
                                ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16)
                                : 0;
        if (!ok) {
            result += u'%';
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    return result;
}

void chopSpaces(QString &text, qsizetype limit)
{
    // Trailing blanks are removed, but never below limit, so spaces that came from quotes or
    // escapes are kept.
    while (text.size() > limit && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
}

int hexDigit(char ch)
{
    // Returns -1 for a character that is no hex digit; octal reading uses it too and rejects
    // digits of 8 and above.
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// A stored value with the settings format's quoting, C escapes (\x and octal ones of older
// files too) and unquoted commas, which make a list: true then, with the parts in list.
bool unescapedValue(QByteArrayView str, QString &result, QStringList &list)
{
    // Escapes that stand for one fixed character each.
    static constexpr char codes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                        {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                        {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    const qsizetype size = str.size();
    QStringDecoder utf8(QStringDecoder::Utf8);
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    qsizetype i = 0;
    const auto skipSpaces = [&] {
        while (i < size && (str[i] == ' ' || str[i] == '\t'))
            ++i;
    };
    skipSpaces();
    // chopLimit marks how far trailing blanks may be chopped; it moves up past every escaped or
    // quoted part, so those are never chopped.
    qsizetype chopLimit = result.size();
    for (;;) {
        if (i >= size) {
            // Trailing blanks are chopped only when the current part had no quotes; after a
            // closing quote they were already skipped.
            if (!quoted)
                chopSpaces(result, chopLimit);
            break;
        }
        char ch = str[i];
        if (ch == '\\') {
            // A backslash at the very end adds nothing.
            if (++i >= size)
                break;
            ch = str[i++];
            bool coded = false;
            for (const auto &code : codes) {
                if (ch == code[0]) {
                    result += QLatin1Char(code[1]);
                    coded = true;
                    break;
                }
            }
            if (!coded && ch == 'x' && i >= size)
                break;
            // "\x41" and "\101" both give 'A'. A backslash before any other character, "\x"
            // without a hex digit included, adds nothing and that character is dropped.
            const bool hex = !coded && ch == 'x' && hexDigit(str[i]) >= 0;
            const bool octal = !coded && ch >= '0' && ch <= '7';
            if (hex || octal) {
                // As many digits as follow; the character wraps at 16 bits.
                char16_t code = octal ? char16_t(ch - '0') : 0;
                const int base = hex ? 16 : 8;
                while (i < size) {
                    const int digit = hexDigit(str[i]);
                    if (digit < 0 || digit >= base)
                        break;
                    code = char16_t(code * base + digit);
                    ++i;
                }
                result += QChar(code);
                if (i >= size)
                    break;
            } else if (!coded && (ch == '\n' || ch == '\r')) {
                if (i < size && (str[i] == '\n' || str[i] == '\r') && str[i] != ch)
                    ++i;
            }
            chopLimit = result.size();
            continue;
        }
        // Quote marks are not kept; a comma between them is text.
        if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipSpaces();
                chopLimit = result.size();
            }
            continue;
        }
        // An unquoted comma closes a part: "a , b" gives the parts "a" and "b" and makes the
        // function return true.
        if (ch == ',' && !inQuotes) {
            if (!quoted)
                chopSpaces(result, chopLimit);
            if (!isList) {
                isList = true;
                list.clear();
            }
            list.append(result);
            result.clear();
            quoted = false;
            ++i;
            skipSpaces();
            chopLimit = 0;
            continue;
        }
        // j starts after ch, so a comma inside quotes is taken as text. The run goes through one
        // stateful UTF-8 decoder, which carries a partial sequence over to the next run.
        qsizetype j = i + 1;
        while (j < size && str[j] != '\\' && str[j] != '"' && str[j] != ',')
            ++j;
        result += utf8(str.sliced(i, j - i));
        i = j;
    }
    // The last part joins the list only when a comma was seen.
    if (isList)
        list.append(result);
    return isList;
}

// What the settings reader makes of one text; false for a stored Qt value, which it would
// decode through QDataStream.
bool plainValue(const QString &text, QVariant *value)
{
    if (!text.startsWith(u'@')) {
        *value = text;
        return true;
    }
    // These need QDataStream decoding, which this reader refuses.
    if (text.startsWith(QLatin1String("@Variant(")) || text.startsWith(QLatin1String("@DateTime(")))
        return false;
    if (text.endsWith(u')')) {
        // "@ByteArray(ab)" gives the bytes "ab" as a QByteArray, not a QString; "@String(ab)"
        // gives the text "ab".
        if (text.startsWith(QLatin1String("@ByteArray("))) {
            *value = QStringView(text).sliced(11).chopped(1).toLatin1();
            return true;
        }
        if (text.startsWith(QLatin1String("@String("))) {
            *value = QStringView(text).sliced(8).chopped(1).toString();
            return true;
        }
        // Rectangles, sizes, points: no text, number or mark.
        for (const char *other : {"@Rect(", "@Size(", "@Point(", "@Invalid()"}) {
            if (text.startsWith(QLatin1String(other))) {
                *value = QString();
                return true;
            }
        }
    }
    *value = text.startsWith(QLatin1String("@@")) ? text.sliced(1) : text;
    return true;
}

bool storedValue(QByteArrayView raw, QVariant *value)
{
    QString text;
    QStringList list;
    // A value without an unquoted comma is read as plainValue reads it.
    if (!unescapedValue(raw, text, list))
        return plainValue(text, value);
    QStringList texts;
    bool allTexts = true;
    for (const QString &part : std::as_const(list)) {
        QVariant partValue;
        // One stored Qt value in any part refuses the whole value.
        if (!plainValue(part, &partValue))
            return false;
        // A @ByteArray part is a QByteArray, so for "a, @ByteArray(b)" the value becomes an empty
        // string.
        allTexts = allTexts && partValue.typeId() == QMetaType::QString;
        texts << partValue.toString();
    }
    // A list with other values has no text.
    *value = allTexts ? QVariant(texts) : QVariant(QString());
    return true;
}

// Unquoted commas in a hand-edited album make a list; keep the text.
QString albumText(const QVariant &value)
{
    // Parts are joined with ", " whatever the spacing was, so "a,b" comes back as "a, b".
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

// An entry number as written: decimal without sign or leading zero, 1 to INT_MAX.
int entryNumber(QStringView text)
{
    // Zero means no entry: "", "01", "+1" and "9999999999" all give 0, the last because toInt
    // fails above INT_MAX.
    if (text.isEmpty() || text.size() > 10 || text.front() == u'0')
        return 0;
    for (const QChar ch : text) {
        if (ch < u'0' || ch > u'9')
            return 0;
    }
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? number : 0;
}

// An entry number as found in the keys, with the fields read for it so far.
struct Entry
{
    int number = 0;
    PhotoFields fields;
};

} // namespace

QList<PhotoFields> AlbumFile::parse(QByteArrayView text, QString *errorString)
{
    if (errorString)
        errorString->clear();
    // A UTF-8 byte order mark at the start is skipped.
    if (text.startsWith("\xef\xbb\xbf"))
        text = text.sliced(3);
    QVariant size;
    std::vector<Entry> entries;
    QHash<int, qsizetype> entryAt; // entry number -> index in entries
    // The index in entries of the entry last written to; it equals entries.size() while there is
    // none.
    size_t current = 0;
    QString section;
    qsizetype pos = 0;
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1;
    while (nextLine(text, pos, start, length, equals)) {
        // This measures the logical line, which can span physical lines inside quotes or after
        // escapes. Its number is that of its first physical line, counted by '\n'.
        if (length > MaxLineBytes) {
            fail(errorString, lineTooLong(text.first(start).count('\n') + 1));
            return {};
        }
        const QByteArrayView line = text.sliced(start, length);
        // A header without ']' takes the rest of the line as its name.
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            const QByteArray name =
                (close == -1 ? line.sliced(1) : line.sliced(1, close - 1)).toByteArray().trimmed();
            // "[General]" in any letter case is the top level, and "[%General]" is a group
            // literally named General.
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.sliced(1)) + u'/';
            else
                section = unescapedKey(name) + u'/';
            continue;
        }
        // Only the [images] group is read: the settings reader found no album in keys such as
        // images\size under [General].
        if (equals == -1 || section != QLatin1String("images/"))
            continue;
        // Blanks before '=' are not part of the key; blanks before the key were already skipped by
        // nextLine.
        qsizetype keyEnd = equals;
        while (keyEnd > start && (text[keyEnd - 1] == ' ' || text[keyEnd - 1] == '\t'))
            --keyEnd;
        // Groups of the key as read, an empty one too (the settings reader keeps "a//b" apart
        // from "a/b"); a fourth means deeper.
        const QString key = section + unescapedKey(text.sliced(start, keyEnd - start));
        QStringView parts[4];
        int depth = 0;
        // "images/12/header" gives images, 12 and header with depth 3, and "images/12/a/b" stops
        // at its fourth part with depth 4.
        for (qsizetype from = 0; depth < 4;) {
            const qsizetype slash = key.indexOf(u'/', from);
            const qsizetype to = slash == -1 ? key.size() : slash;
            parts[depth++] = QStringView(key).sliced(from, to - from);
            if (slash == -1)
                break;
            from = slash + 1;
        }
        if (depth < 2 || parts[0] != QLatin1String("images"))
            continue;
        QVariant value;
        // The value is checked before the key's depth or name, so a stored Qt value under any
        // images key refuses the whole album.
        if (!storedValue(text.sliced(equals + 1, start + length - equals - 1), &value)) {
            fail(errorString,
                 QCoreApplication::translate(
                     "AlbumFile", "Line %1 holds a stored program value, which albums never "
                                  "contain; the album is not read.")
                     .arg(text.first(start).count('\n') + 1));
            return {};
        }
        if (depth == 2) {
            if (parts[1] == QLatin1String("size"))
                size = value;
            continue;
        }
        const int number = entryNumber(parts[1]);
        // Keys whose second part is no entry number are ignored.
        if (number == 0)
            continue;
        // An entry's keys usually follow each other: the hash only when the number changes.
        if (current == entries.size() || entries[current].number != number) {
            const auto at = entryAt.constFind(number);
            if (at == entryAt.constEnd()) {
                current = entries.size();
                entryAt.insert(number, qsizetype(current));
                // A new number gets an entry even when all its keys are deeper or unknown ones,
                // which leave the fields empty and still make a row.
                entries.push_back({number, {}});
            } else {
                current = size_t(*at);
            }
        }
        PhotoFields &fields = entries[current].fields;
        // Keys with a fourth part keep the entry but set nothing.
        if (depth != 3)
            continue;
        const QStringView name = parts[2];
        if (name == QLatin1String("img_path"))
            fields.img_path = albumText(value);
        else if (name == QLatin1String("header"))
            fields.header = albumText(value);
        else if (name == QLatin1String("subheader"))
            fields.subheader = albumText(value);
        else if (name == QLatin1String("tags"))
            fields.tags = albumText(value);
        else if (name == QLatin1String("description"))
            fields.description = albumText(value);
        else if (name == QLatin1String("sent"))
            fields.sent = value.toBool();
        // The user's turn as an Exif orientation number; older files have none.
        else if (name == QLatin1String("transform"))
            fields.transform = PhotoTransform::fromExif(value.toInt());
    }

    // Entries past the size key are left over from a larger album.
    const int claimed = size.toInt();
    // A missing or non-numeric size makes claimed 0, so no entry is kept. Numbers are unique
    // through entryAt, so the order after sorting is fully fixed.
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.number < b.number; });
    // Points past the last entry numbered up to claimed.
    const auto end = std::upper_bound(entries.begin(), entries.end(), claimed,
                                      [](int n, const Entry &e) { return n < e.number; });
    // Gap rows may add up to no more than the entries kept.
    qsizetype emptyRowsLeft = end - entries.begin();
    QList<PhotoFields> photos;
    photos.reserve(emptyRowsLeft);
    // previous starts at 0, so a first entry numbered 4 has three empty rows before it when they
    // fit.
    int previous = 0;
    for (auto it = entries.begin(); it != end; ++it) {
        const qint64 gap = qint64(it->number) - previous - 1;
        // Entries 1, 3 and 10 under size 10 leave emptyRowsLeft at 3. Entry 3 has a gap of 1,
        // which is filled (2 left), and entry 10 a gap of 6, which is closed up. That gives four
        // rows: 1, an empty row, 3 and 10.
        if (gap > 0 && gap <= emptyRowsLeft) {
            emptyRowsLeft -= gap;
            photos.insert(photos.size(), gap, PhotoFields{});
        }
        photos << std::move(it->fields);
        previous = it->number;
    }
    return photos;
}

QList<PhotoFields> AlbumFile::read(const QString &path, QString *errorString)
{
    if (errorString)
        errorString->clear();
    // A missing file is an empty album, as a new one.
    if (!QFileInfo::exists(path))
        return {};
    // Opened checked: a FIFO or device given as the album would block or never end.
    QString error;
    QFile file;
    if (!RegularFile::open(file, path, &error)) {
        fail(errorString, error);
        return {};
    }
    const qint64 size = file.size();
    // The size comes from the opened file and is checked before any byte is read.
    if (size > MaxBytes) {
        fail(errorString, QCoreApplication::translate("AlbumFile", "%1, over the limit of %2")
                              .arg(QLocale().formattedDataSize(size, 1),
                                   QLocale().formattedDataSize(MaxBytes, 1)));
        return {};
    }
    // Read in pieces, so one endless line is refused before it is all in memory.
    QByteArray text;
    text.reserve(qsizetype(qMin<qint64>(size, MaxLineBytes)));
    qint64 lineLength = 0;
    qint64 lines = 1;
    // Reading stops after size bytes even if the file grew. An empty piece before then, from a
    // read error or a file that shrank, refuses the album.
    while (text.size() < size) {
        const QByteArray piece = file.read(qMin<qint64>(size - text.size(), 1024 * 1024));
        if (piece.isEmpty()) {
            fail(errorString, file.errorString());
            return {};
        }
        for (const char ch : piece) {
            // '\n' and '\r' both end a physical line, but only '\n' adds to the line count.
            // lineLength carries over between pieces, so a line split across two pieces is
            // measured whole. parse() measures logical lines again.
            if (ch == '\n' || ch == '\r') {
                lineLength = 0;
                lines += ch == '\n';
            } else if (++lineLength > MaxLineBytes) {
                fail(errorString, lineTooLong(lines));
                return {};
            }
        }
        text += piece;
    }
    // parse() clears errorString again and sets it only for its own failures.
    return parse(text, errorString);
}

bool AlbumFile::write(const QString &path, const QList<PhotoFields> &photos, QString *errorString)
{
    // QSettings cannot write through QSaveFile: it writes the INI text to a private file
    // first, and QSaveFile then replaces the album in one rename once all of it is on disk.
    const QTemporaryDir scratch;
    // scratch, with everything written in it, is removed when it goes out of scope.
    if (!scratch.isValid())
        return fail(errorString, scratch.errorString());
    const QString iniPath = scratch.filePath(QStringLiteral("album.ini"));
    {
        // The inner scope destroys settings before its file is read back.
        QSettings settings(iniPath, QSettings::IniFormat);
        // QSettings arrays number entries from 1, and endArray writes images/size as
        // photos.size(), which is what parse() keeps: entry numbers up to size.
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
        // sync() writes the file now, so status reports the outcome before the text is used.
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
    // commit() moves the new file into place only after all the text was written.
    if (album.write(text) != text.size() || !album.commit())
        return fail(errorString, album.errorString());
    return true;
}
