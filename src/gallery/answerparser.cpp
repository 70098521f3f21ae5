#include "answerparser.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include "gallery/galleryanswer.h"
#include "gallery/httpresponse.h"

namespace {

QString decode_entities(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

} // namespace

QString unescape_answer_text(QStringView text)
{
    // Most keys and values hold no escape: one copy instead of a character-by-character build.
    if (!text.contains(QLatin1Char('\\')))
        return text.toString();
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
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

AnswerMap parse_answer(const QByteArray &body, bool *has_marker)
{
    AnswerMap map;
    const qsizetype start = body.indexOf(answer_marker);
    if (has_marker)
        *has_marker = start >= 0;
    if (start < 0)
        return map;

    const QString text = QString::fromUtf8(body.constData() + start, body.size() - start);
    // Album lists run to tens of thousands of lines of about 25 characters.
    map.reserve(text.size() / 24 + 1);
    const QChar *const chars = text.constData();
    const qsizetype size = text.size();
    qsizetype pos = 0;
    while (pos < size) {
        // One scan per line finds its end, the first two unescaped "=" and any escape.
        const qsizetype line_start = pos;
        qsizetype first = -1;
        qsizetype second = -1;
        bool escaped = false;
        for (; pos < size && chars[pos] != QLatin1Char('\n'); ++pos) {
            const char16_t c = chars[pos].unicode();
            if (c == u'\\') {
                escaped = true;
                if (pos + 1 < size && chars[pos + 1] != QLatin1Char('\n'))
                    ++pos;
            } else if (c == u'=' && second < 0) {
                (first < 0 ? first : second) = pos;
            }
        }
        QStringView line(chars + line_start, pos - line_start);
        ++pos;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.front() == QLatin1Char('#'))
            continue;
        const auto text_of = [escaped](QStringView part) {
            return escaped ? unescape_answer_text(part) : part.toString();
        };
        if (first < 0) {
            map.insert(text_of(line), QString());
            continue;
        }
        first -= line_start;
        // A value ends at a second unescaped "=", as the protocol has always been read.
        const QStringView value =
            second < 0 ? line.mid(first + 1) : line.mid(first + 1, second - line_start - first - 1);
        map.insert(text_of(line.left(first)), text_of(value));
    }
    return map;
}

QString html_title(const QByteArray &body)
{
    static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = title.match(QString::fromUtf8(body));
    if (!match.hasMatch())
        return {};
    return decode_entities(match.captured(1).simplified());
}

AnswerMap read_answer(const HttpResponse &response, GalleryAnswer *answer, QString *auth_token)
{
    bool has_marker = false;
    AnswerMap map = parse_answer(response.m_body, &has_marker);
    bool numeric = false;
    const int status = map.value(QStringLiteral("status")).toInt(&numeric, 10);
    if (has_marker && numeric) {
        *auth_token = map.value(QStringLiteral("auth_token"));
        answer->m_status = status;
        answer->m_status_text = map.value(QStringLiteral("status_text"));
        return map;
    }

    // Without a protocol status nothing was done; success must not be assumed.
    answer->m_status = GalleryAnswer::StatusNotUnderstood;
    const QString title = html_title(response.m_body);
    QString text =
        title.isEmpty()
            ? QCoreApplication::translate(
                  "RemoteGallery", "The server's answer was not understood (HTTP status %1).")
                  .arg(response.m_status_code)
            : QCoreApplication::translate(
                  "RemoteGallery",
                  "The server's answer was not understood (HTTP status %1, page \"%2\").")
                  .arg(QString::number(response.m_status_code), title);
    const QString server_text = map.value(QStringLiteral("status_text"));
    if (!server_text.isEmpty())
        text += QLatin1Char(' ') + server_text;
    answer->m_status_text = text;
    return map;
}
