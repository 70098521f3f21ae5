/*
 * Reads GalleryRemote answers and the HTML pages a server may send in their place. parse_answer
 * scans a body once from the marker line and records each key=value line in an AnswerMap as
 * offsets into the shared body. The map decodes keys and values only when asked, through
 * answer_text and unescape_answer_text. read_answer_status turns such a map into a GalleryAnswer.
 * When there is no protocol status, the HTML helpers pull a page name or a Gallery error out of
 * the markup, and decode_html_entities resolves character references.
 */
#include "answerparser.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>

#include "gallery/galleryanswer.h"
#include "gallery/httpresponse.h"

#include <cstring>

namespace {

// The first element's text, tags inside it removed and entities decoded.
QString element_text(const QString &html, const QString &tag)
{
    // Built on each call because the tag varies. The pattern is non-greedy and lets dots match
    // newlines, so it takes the first element of that tag in any letter case, even when the
    // element spans lines.
    const QRegularExpression element(QStringLiteral("<%1[^>]*>(.*?)</%1>").arg(tag),
                                     QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression markup(QStringLiteral("<[^>]*>"));
    const QRegularExpressionMatch match = element.match(html);
    if (!match.hasMatch())
        return {};
    // Inner tags are dropped and whitespace runs collapsed before references are decoded, so a
    // decoded "&lt;" is never taken for markup.
    return decode_html_entities(match.captured(1).remove(markup).simplified());
}

// Titles that say nothing about what went wrong; the page's heading says more.
bool is_generic_title(const QString &title)
{
    static const QStringList generic = {QStringLiteral("error!"), QStringLiteral("error"),
                                        QStringLiteral("gallery")};
    // The comparison is made in lower case, so "Error!" and "GALLERY" are generic too; an empty
    // title also counts as generic.
    return title.isEmpty() || generic.contains(title.toLower());
}

} // namespace

QString decode_html_entities(const QString &text)
{
    // Without an ampersand there can be no reference, and the text is returned unchanged.
    if (!text.contains(QLatin1Char('&')))
        return text;
    static const QHash<QString, QChar> named = {
        {QStringLiteral("amp"), QLatin1Char('&')},   {QStringLiteral("lt"), QLatin1Char('<')},
        {QStringLiteral("gt"), QLatin1Char('>')},    {QStringLiteral("quot"), QLatin1Char('"')},
        {QStringLiteral("apos"), QLatin1Char('\'')}, {QStringLiteral("nbsp"), QChar(0xa0)},
    };
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), i + 1);
        // A reference needs a ';' at most 10 characters after the '&', so its name is at most 9
        // characters long; any other character, or a lone ampersand, is copied as it is.
        if (text.at(i) != QLatin1Char('&') || semicolon < 0 || semicolon - i > 10) {
            result += text.at(i++);
            continue;
        }
        const QStringView name = QStringView(text).mid(i + 1, semicolon - i - 1);
        char32_t code = 0;
        bool ok = false;
        if (name.startsWith(QLatin1Char('#'))) {
            const bool hex = name.size() > 1 &&
                             (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'));
            // "#x263A" is read as hex 0x263A and "#039" as decimal 39.
            code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            // Zero, values above the Unicode range and UTF-16 surrogate values are refused, so
            // such a reference is kept as text.
            ok = ok && code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        } else if (const auto it = named.constFind(name.toString()); it != named.cend()) {
            code = it->unicode();
            ok = true;
        }
        if (!ok) {
            // An unknown or refused reference copies only its '&', and scanning goes on at the
            // next character, so the name after it is copied as plain text.
            result += text.at(i++);
            continue;
        }
        result += QString::fromUcs4(&code, 1);
        i = semicolon + 1;
    }
    return result;
}

QString unescape_answer_text(QStringView text)
{
    // Most keys and values hold no escape: one copy instead of a character-by-character build.
    if (!text.contains(QLatin1Char('\\')))
        return text.toString();
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash that ends the text has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            result += c;
            continue;
        }
        const QChar next = text.at(++i);
        switch (next.unicode()) {
        case 'n':
            result += QLatin1Char('\n');
            break;
        case 't':
            result += QLatin1Char('\t');
            break;
        case 'r':
            result += QLatin1Char('\r');
            break;
        case 'f':
            result += QLatin1Char('\f');
            break;
        case 'u': {
            bool ok = false;
            // Four characters must follow the 'u' and parse as hex, so a backslash followed by
            // "u00e9" gives "é". Otherwise only the 'u' is added, and the characters after it are
            // copied on the following steps.
            const ushort code = i + 4 < text.size() ? text.mid(i + 1, 4).toUShort(&ok, 16) : 0;
            if (ok) {
                result += QChar(code);
                i += 4;
            } else {
                result += next;
            }
            break;
        }
        default:
            result += next;
        }
    }
    return result;
}

QString answer_text(QByteArrayView bytes, bool escaped)
{
    const QString text = QString::fromUtf8(bytes);
    return escaped ? unescape_answer_text(text) : text;
}

AnswerMap::AnswerMap(std::initializer_list<std::pair<QString, QString>> entries)
{
    for (const auto &[key, value] : entries)
        insert(key, value);
}

void AnswerMap::insert(const QString &key, const QString &value)
{
    const QByteArray k = key.toUtf8();
    const QByteArray v = value.toUtf8();
    // The line records where its key starts in m_text and both sizes; the '=' appended between
    // them is what rawValue skips with its + 1. The line is never marked escaped, so a backslash
    // in key or value stays literal when read.
    m_lines.append({m_text.size(), int(k.size()), int(v.size()), false});
    m_text += k;
    m_text += '=';
    m_text += v;
}

void AnswerMap::remove(const QString &key)
{
    // Every key is decoded for the comparison, so a key sent with escapes is dropped when its
    // decoded text equals key.
    m_lines.removeIf([this, &key](const Line &line) { return keyOf(line) == key; });
}

QString AnswerMap::keyOf(const Line &line) const
{
    return answer_text(rawKey(line), line.escaped);
}

QString AnswerMap::valueOf(const Line &line) const
{
    return answer_text(rawValue(line), line.escaped);
}

const AnswerMap::Line *AnswerMap::find(QStringView key) const
{
    const QByteArray wanted = key.toUtf8();
    // From the end: the last line of a key wins, and answers end with their status.
    for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
        const Line &line = m_lines.at(i);
        // Unescaped keys are compared as bytes with the UTF-8 of key, checking the size first;
        // only escaped lines pay for a decode.
        if (!line.escaped) {
            if (line.keySize == wanted.size() && rawKey(line) == QByteArrayView(wanted))
                return &line;
        } else if (keyOf(line) == key) {
            return &line;
        }
    }
    return nullptr;
}

QString AnswerMap::value(QStringView key) const
{
    const Line *line = find(key);
    return line ? valueOf(*line) : QString();
}

bool AnswerMap::contains(QStringView key) const
{
    return find(key) != nullptr;
}

qsizetype AnswerMap::size() const
{
    // Keys are decoded before counting, so two lines whose keys differ only in escapes count once.
    QSet<QString> keys;
    for (const Line &line : m_lines)
        keys.insert(keyOf(line));
    return keys.size();
}

QHash<QString, QString> AnswerMap::toHash() const
{
    QHash<QString, QString> hash;
    // QHash::insert replaces an existing entry, so a later line of the same key overwrites an
    // earlier one and each key keeps its last value.
    for (const Line &line : m_lines)
        hash.insert(keyOf(line), valueOf(line));
    return hash;
}

AnswerMap parse_answer(const QByteArray &body, bool *has_marker)
{
    AnswerMap map;
    // The marker line itself begins with '#', so the loop below skips it like any other comment
    // line.
    const qsizetype start = body.indexOf(answer_marker);
    if (has_marker)
        *has_marker = start >= 0;
    if (start < 0)
        return map;

    map.m_text = body; // shared, not copied: the lines point into it
    // Album lists run to tens of thousands of lines of about 25 bytes.
    map.m_lines.reserve((body.size() - start) / 24 + 1);
    const char *const chars = body.constData();
    const qsizetype size = body.size();
    qsizetype pos = start;
    while (pos < size) {
        // Line ends, "=" and backslashes found with memchr: a list of 10^5 albums has 10^6
        // lines of about 25 bytes.
        const qsizetype line_start = pos;
        const char *newline =
            static_cast<const char *>(std::memchr(chars + pos, '\n', size_t(size - pos)));
        qsizetype line_end = newline ? newline - chars : size;
        // pos moves past the '\n' before the '\r' is trimmed, so "a=b\r\n" gives the line "a=b"
        // and the next line starts after the newline.
        pos = line_end + 1;
        if (line_end > line_start && chars[line_end - 1] == '\r')
            --line_end;
        // Empty lines and lines starting with '#' are comments and are not recorded.
        if (line_end == line_start || chars[line_start] == '#')
            continue;
        const size_t length = size_t(line_end - line_start);
        // One backslash anywhere marks the whole line escaped, so both its key and its value go
        // through unescape_answer_text when read.
        const bool escaped = std::memchr(chars + line_start, '\\', length) != nullptr;
        qsizetype first = -1;
        qsizetype second = -1;
        if (!escaped) {
            const char *equals =
                static_cast<const char *>(std::memchr(chars + line_start, '=', length));
            if (equals) {
                first = equals - chars;
                const char *next = static_cast<const char *>(
                    std::memchr(equals + 1, '=', size_t(line_end - first - 1)));
                second = next ? next - chars : -1;
            }
        } else {
            // An escaped "=" is part of the key or value: the first two unescaped ones count.
            for (qsizetype i = line_start; i < line_end && second < 0; ++i) {
                // A backslash skips the character after it, so in "a\=b=c" the first unescaped '='
                // is the one after "a\=b".
                if (chars[i] == '\\')
                    ++i;
                else if (chars[i] == '=')
                    (first < 0 ? first : second) = i;
            }
        }
        if (first < 0) {
            // A line without '=' is kept with valueSize -1, so contains still finds its key while
            // rawValue gives a null view.
            map.m_lines.append({line_start, int(line_end - line_start), -1, escaped});
            continue;
        }
        // A value ends at a second unescaped "=", as the protocol has always been read.
        const qsizetype value_end = second < 0 ? line_end : second;
        map.m_lines.append(
            {line_start, int(first - line_start), int(value_end - first - 1), escaped});
    }
    return map;
}

QString html_title(const QByteArray &body)
{
    return element_text(QString::fromUtf8(body), QStringLiteral("title"));
}

QString html_page_name(const QByteArray &body)
{
    const QString html = QString::fromUtf8(body);
    const QString title = element_text(html, QStringLiteral("title"));
    // A title that names the page is used as it is; a generic one is replaced by the first
    // non-empty, non-generic heading, looking at h1, then h2, then h3.
    if (!is_generic_title(title))
        return title;
    for (const QString &tag : {QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3")}) {
        const QString heading = element_text(html, tag);
        if (!heading.isEmpty() && !is_generic_title(heading))
            return heading;
    }
    // With no better heading, the generic, possibly empty, title is returned.
    return title;
}

QString gallery_error_text(const QByteArray &body)
{
    const qsizetype marker = body.indexOf(answer_marker);
    // Only the text before the marker is searched; without a marker the whole body is.
    const QString before = QString::fromUtf8(marker < 0 ? body : body.left(marker));
    // Matches "Error (" followed by one or more ERROR_ codes separated by ", " and then ")", such
    // as "Error (ERROR_PERMISSION_DENIED)".
    static const QRegularExpression error(QStringLiteral("Error \\((ERROR_[A-Z_]+(, )?)+\\)"));
    const QRegularExpressionMatch match = error.match(before);
    if (!match.hasMatch())
        return {};
    // The text is kept from the match on, so the message after the codes stays: for "x Error
    // (ERROR_MISSING_OBJECT) : gone<br>" and a newline, cutting at the newline and removing tags
    // leaves "Error (ERROR_MISSING_OBJECT) : gone".
    QString text = before.mid(match.capturedStart());
    // The trace follows the message at once: "<b>in</b> file at line <b>n</b>", a line each.
    static const QRegularExpression trace(QStringLiteral("<b>\\s*in\\s*</b>|\\n"),
                                          QRegularExpression::CaseInsensitiveOption);
    const qsizetype end = text.indexOf(trace);
    if (end >= 0)
        text.truncate(end);
    static const QRegularExpression markup(QStringLiteral("<[^>]*>"));
    return decode_html_entities(text.remove(markup).simplified());
}

QString not_understood_text(const HttpResponse &response)
{
    const QString title = html_page_name(response.m_body);
    // Without a page name, the text names only the HTTP status.
    if (title.isEmpty())
        return QCoreApplication::translate(
                   "RemoteGallery", "The server's answer was not understood (HTTP status %1).")
            .arg(response.m_status_code);
    return QCoreApplication::translate(
               "RemoteGallery",
               "The server's answer was not understood (HTTP status %1, page \"%2\").")
        .arg(QString::number(response.m_status_code), title);
}

AnswerMap read_answer(const HttpResponse &response, GalleryAnswer *answer, QString *auth_token)
{
    bool has_marker = false;
    AnswerMap map = parse_answer(response.m_body, &has_marker);
    read_answer_status(response, map, has_marker, answer, auth_token);
    return map;
}

void read_answer_status(const HttpResponse &response, const AnswerMap &map, bool has_marker,
                        GalleryAnswer *answer, QString *auth_token)
{
    // The flag is cleared on every call, before either branch.
    answer->m_session_lost = false;
    bool numeric = false;
    const int status = map.value(QStringLiteral("status")).toInt(&numeric, 10);
    // Only a body with the marker and a status that parses as a decimal integer counts as a
    // protocol answer; "status=ok", or a page without the marker, takes the not-understood branch
    // and leaves *auth_token as it was.
    if (has_marker && numeric) {
        *auth_token = map.value(QStringLiteral("auth_token"));
        answer->m_status = status;
        answer->m_status_text = map.value(QStringLiteral("status_text"));
        answer->m_http_status = response.m_status_code;
        return;
    }

    // Without a protocol status nothing was done; success must not be assumed.
    answer->m_status = GalleryAnswer::StatusNotUnderstood;
    QString text = not_understood_text(response);
    const QString server_text = map.value(QStringLiteral("status_text"));
    // Any status_text the server sent is appended after the not-understood text.
    if (!server_text.isEmpty())
        text += QLatin1Char(' ') + server_text;
    answer->m_status_text = text;
    answer->m_http_status = response.m_status_code;
}
