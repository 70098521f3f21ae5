#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class GalleryAnswer;
struct HttpResponse;

/// The line that starts every GalleryRemote answer.
inline constexpr char answer_marker[] = "#__GR2PROTO__";

/// Keys of an answer to their values. A hash, not an ordered map: nothing needs the key order,
/// and an album list of 10 000 entries is read several times faster this way.
using AnswerMap = QHash<QString, QString>;

/// The key/value map of an answer body, read from the marker line on (text before it is
/// ignored). Keys and values have their escapes decoded. Without the marker the map is empty
/// and *has_marker (when given) is false.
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

/// Reads response into answer and returns the answer map. Only a protocol answer with a
/// numeric status replaces *auth_token; anything else leaves it and sets the status to
/// GalleryAnswer::StatusNotUnderstood with a text naming the HTTP status and what the page is
/// about.
AnswerMap read_answer(const HttpResponse &response, GalleryAnswer *answer, QString *auth_token);
