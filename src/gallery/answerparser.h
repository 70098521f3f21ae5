#pragma once

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QVector>

#include <initializer_list>
#include <utility>

class GalleryAnswer;
struct HttpResponse;

/// The line that starts every GalleryRemote answer.
inline constexpr char answer_marker[] = "#__GR2PROTO__";

/// The key/value lines of an answer, read as views into the answer body: nothing is copied or
/// decoded until a value is asked for, so an album list of 10^5 entries costs one pass and a
/// small record per line. A key given twice reads as its last line.
class AnswerMap
{
public:
    /// One line: the key's bytes, then "=" and the value's bytes; valueSize < 0 without "=".
    struct Line
    {
        qsizetype start = 0;
        int keySize = 0;
        int valueSize = -1;
        /// The line holds a backslash: key and value need unescape_answer_text.
        bool escaped = false;
    };

    AnswerMap() = default;
    AnswerMap(std::initializer_list<std::pair<QString, QString>> entries);

    /// The value of key decoded (the last line with it); empty when there is none.
    QString value(QStringView key) const;
    bool contains(QStringView key) const;
    /// The number of distinct keys (counted when asked; costs a decode of every key).
    qsizetype size() const;
    bool isEmpty() const { return m_lines.isEmpty(); }
    /// Adds a line, its texts taken as they are (no escapes).
    void insert(const QString &key, const QString &value);
    /// Drops every line of key.
    void remove(const QString &key);

    /// The lines as read, duplicates included, in order.
    const QVector<Line> &lines() const { return m_lines; }
    /// The bytes the lines point into.
    const QByteArray &text() const { return m_text; }
    QByteArrayView rawKey(const Line &line) const
    {
        return QByteArrayView(m_text.constData() + line.start, line.keySize);
    }
    QByteArrayView rawValue(const Line &line) const
    {
        return line.valueSize < 0
                   ? QByteArrayView()
                   : QByteArrayView(m_text.constData() + line.start + line.keySize + 1,
                                    line.valueSize);
    }
    QString keyOf(const Line &line) const;
    QString valueOf(const Line &line) const;

    /// Every key with its last value.
    QHash<QString, QString> toHash() const;
    bool operator==(const AnswerMap &other) const { return toHash() == other.toHash(); }
    bool operator!=(const AnswerMap &other) const { return !(*this == other); }

private:
    friend AnswerMap parse_answer(const QByteArray &body, bool *has_marker);
    /// The line of key, the last one; null when none.
    const Line *find(QStringView key) const;

    QByteArray m_text;
    QVector<Line> m_lines;
};

Q_DECLARE_METATYPE(AnswerMap)

/// Decodes the bytes of a key or value as sent: UTF-8, with escapes when escaped.
QString answer_text(QByteArrayView bytes, bool escaped);

/// The key/value lines of an answer body, read from the marker line on (text before it is
/// ignored). Keys and values have their escapes decoded when read. Without the marker the map
/// is empty and *has_marker (when given) is false.
AnswerMap parse_answer(const QByteArray &body, bool *has_marker = nullptr);

/// Decodes Java-properties escapes: \\ \n \t \r \f \uXXXX, and a backslash before any other
/// character stands for that character.
QString unescape_answer_text(QStringView text);

/// The title of an HTML page, or an empty string.
QString html_title(const QByteArray &body);

/// What an HTML page is about: its title, or its first heading when the title says nothing
/// ("Error!", "Gallery").
QString html_page_name(const QByteArray &body);

/// Replaces HTML character references (&amp; &lt; &#039; &#x263A; ...) by their characters;
/// anything that is not a known reference stays as it is.
QString decode_html_entities(const QString &text);

/// The error Gallery prints in place of a protocol status when a command fails inside it
/// ("Error (ERROR_PERMISSION_DENIED) : message"), without its stack trace and markup; empty
/// when body holds none before the answer.
QString gallery_error_text(const QByteArray &body);

/// "The server's answer was not understood", with the HTTP status and what the page is about.
QString not_understood_text(const HttpResponse &response);

/// Reads the answer map of response (parsed already, see parse_answer) into answer, as
/// read_answer does.
void read_answer_status(const HttpResponse &response, const AnswerMap &map, bool has_marker,
                        GalleryAnswer *answer, QString *auth_token);

/// Reads response into answer and returns the answer map. Only a protocol answer with a
/// numeric status replaces *auth_token; anything else leaves it and sets the status to
/// GalleryAnswer::StatusNotUnderstood with a text naming the HTTP status and what the page is
/// about.
AnswerMap read_answer(const HttpResponse &response, GalleryAnswer *answer, QString *auth_token);
