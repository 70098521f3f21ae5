#include "answerparser.h"

#include "gallery/galleryanswer.h"
#include "gallery/httpresponse.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// Position of the first "=" not preceded by an escaping backslash, or -1.
qsizetype unescaped_equals(QStringView line, qsizetype from)
{
    for (qsizetype i = from; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('\\'))
            ++i;
        else if (line.at(i) == QLatin1Char('='))
            return i;
    }
    return -1;
}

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

QMap<QString, QString> parse_answer(const QByteArray &body, bool *has_marker)
{
    QMap<QString, QString> map;
    const qsizetype start = body.indexOf(answer_marker);
    if (has_marker)
        *has_marker = start >= 0;
    if (start < 0)
        return map;

    const QString text = QString::fromUtf8(body.constData() + start, body.size() - start);
    const QStringView view(text);
    qsizetype line_start = 0;
    while (line_start < view.size()) {
        qsizetype line_end = view.indexOf(QLatin1Char('\n'), line_start);
        if (line_end < 0)
            line_end = view.size();
        QStringView line = view.mid(line_start, line_end - line_start);
        line_start = line_end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype first = unescaped_equals(line, 0);
        if (first < 0) {
            map.insert(unescape_answer_text(line), QString());
            continue;
        }
        // A value ends at a second unescaped "=", as the protocol has always been read.
        const qsizetype second = unescaped_equals(line, first + 1);
        const QStringView value =
            second < 0 ? line.mid(first + 1) : line.mid(first + 1, second - first - 1);
        map.insert(unescape_answer_text(line.left(first)), unescape_answer_text(value));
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

QMap<QString, QString> read_answer(const HttpResponse &response, GalleryAnswer *answer,
                                   QString *auth_token)
{
    bool has_marker = false;
    QMap<QString, QString> map = parse_answer(response.m_body, &has_marker);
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
