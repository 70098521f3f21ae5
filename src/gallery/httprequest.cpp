/*
 * Builds the header fields and form body of one POST request, url-encoded or multipart, as fields
 * and a file are added. The body is a list of UploadData pieces. Plain field texts collect in one
 * growing text piece, while each secret field value and the file data get pieces of their own that
 * nothing appends to. Content-Length is rewritten after every addition. The trace methods rebuild
 * the body from the recorded fields with secrets masked, and the destructor wipes the secret texts
 * once the pieces no longer share them.
 */
#include "httprequest.h"

#include "gallery/wipe.h"

namespace {
const QByteArray crlf = QByteArrayLiteral("\r\n");
const QByteArray mask = QByteArrayLiteral("***");
} // namespace

// Content-Length is not set here: the first add_field or add_file appends it after these three
// fields, so a request given no body carries none.
HttpRequest::HttpRequest(int kind, const QString &host, const QString &path)
    : m_kind(kind), m_boundary(QStringLiteral("7d44e178b0434")), m_path(path)
{
    m_header.append({QByteArray("host"), host.toUtf8()});
    if (m_kind == Multipart)
        m_header.append(
            {QByteArray("Content-Type"),
             QStringLiteral("multipart/form-data; boundary=\"%1\"").arg(m_boundary).toLatin1()});
    else
        m_header.append(
            {QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")});
    m_header.append({QByteArray("User-Agent"), QByteArray("Gallery upload program by Tolvan/1.0")});
}

// Everything from the first NUL byte on is dropped, so "ab\0cd" becomes "ab"; a value without NUL
// is its plain UTF-8.
QByteArray HttpRequest::field_bytes(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return bytes;
}

QByteArray HttpRequest::url_encode(const QByteArray &bytes)
{
    // Form encoding keeps only letters, digits and "*-._"; "~" must be escaped, space is "+".
    QByteArray encoded = bytes.toPercentEncoding(QByteArrayLiteral("* "), QByteArrayLiteral("~"));
    // Space was left unescaped by the exclude list so it can become '+' here: "a b~" gives "a
    // b%7E", then "a+b%7E".
    encoded.replace(' ', '+');
    return encoded;
}

HttpRequest::~HttpRequest()
{
    // The pieces share the secret texts; without them the texts may be the last copies.
    m_body_parts.clear();
    for (QByteArray &text : m_secret_texts)
        wipe_unshared(text);
    // The typed values of secret fields are also kept in m_fields for trace_body, so they are
    // wiped too.
    for (auto &field : m_fields) {
        if (is_secret_field(field.first))
            wipe_unshared(field.second);
    }
}

// Every field is recorded in m_fields, which trace_body rebuilds from. m_body_size == 0 marks the
// first part: in multipart only that part writes the opening boundary line, because each field
// tail already ends with the next boundary line.
void HttpRequest::add_field(const QString &name, const QString &value)
{
    m_fields.append({name, value});
    if (!is_secret_field(name)) {
        append_text(field_text(name, field_bytes(value), m_body_size == 0));
        update_length();
        return;
    }
    // Built in place at its final size and kept in a piece of its own that nothing grows:
    // every copy a growing array leaves behind would hold the secret in freed memory.
    QByteArray bytes = field_bytes(value);
    // Only the url-encoded form escapes the value; multipart sends the bytes as they are, so
    // encoded stays empty then.
    QByteArray encoded = m_kind == UrlEncoded ? url_encode(bytes) : QByteArray();
    const QByteArray head = field_head(name, m_body_size == 0);
    const QByteArray tail = field_tail();
    const QByteArray &secret = m_kind == UrlEncoded ? encoded : bytes;
    QByteArray text;
    text.reserve(head.size() + secret.size() + tail.size());
    text.append(head).append(secret).append(tail);
    // Once their bytes are copied into text, the intermediate arrays are wiped.
    wipe_unshared(bytes);
    wipe_unshared(encoded);
    // m_secret_texts keeps a second reference so the destructor can reach this text;
    // m_last_part_shared makes the next append_text start a new piece instead of growing this one.
    m_secret_texts.append(text);
    m_body_parts.append(UploadData(text));
    m_body_size += text.size();
    m_last_part_shared = true;
    update_length();
}

void HttpRequest::add_file(const QString &file_name, const QByteArray &data,
                           const QString &field_name, const QByteArray &content_type)
{
    add_file(file_name, UploadData(data), field_name, content_type);
}

void HttpRequest::add_file(const QString &file_name, const UploadData &data,
                           const QString &field_name, const QByteArray &content_type)
{
    // A url-encoded body has no file part, so the call is ignored.
    if (m_kind != Multipart)
        return;
    // Kept for trace_body, which writes m_file_size in place of the file bytes.
    m_has_file = true;
    m_file_field = field_name;
    m_file_type = content_type;
    m_file_name = file_name;
    m_file_size = data.size();
    append_text(file_head(file_name, m_body_size == 0));
    // An empty file adds no data piece, only its head and tail. The tail is the closing boundary,
    // which is why the file is the last part.
    if (data.size() > 0) {
        m_body_parts.append(data);
        m_body_size += data.size();
        m_last_part_shared = true;
    }
    append_text(file_tail());
    update_length();
}

void HttpRequest::append_text(const QByteArray &text)
{
    // Small texts go into one growing piece; a shared data piece is never written to.
    if (m_body_parts.isEmpty() || m_last_part_shared) {
        m_text = text;
        m_body_parts.append(UploadData(m_text));
        m_last_part_shared = false;
    } else {
        // m_text is the array behind the last piece, so the grown text replaces that piece: two
        // plain fields in a row end up as one piece holding both.
        m_text += text;
        m_body_parts.last() = UploadData(m_text);
    }
    m_body_size += text.size();
}

QList<QByteArray> HttpRequest::body_parts() const
{
    QList<QByteArray> parts;
    for (const UploadData &piece : m_body_parts)
        parts.append(piece.readAll(nullptr));
    return parts;
}

QByteArray HttpRequest::body() const
{
    QByteArray whole;
    whole.reserve(m_body_size);
    for (const UploadData &piece : m_body_parts)
        whole += piece.readAll(nullptr);
    return whole;
}

QByteArray HttpRequest::field_text(const QString &name, const QByteArray &value, bool first) const
{
    return field_head(name, first) + (m_kind == UrlEncoded ? url_encode(value) : value) +
           field_tail();
}

// For a first part named "a" with boundary B this gives "--B\r\nContent-Disposition: form-data;
// name=\"a\"\r\n\r\n"; later parts start at Content-Disposition.
QByteArray HttpRequest::field_head(const QString &name, bool first) const
{
    if (m_kind == UrlEncoded)
        return url_encode(field_bytes(name)) + '=';
    QByteArray text = first ? "--" + m_boundary.toLatin1() + crlf : QByteArray();
    text += "Content-Disposition: form-data; name=\"" + field_bytes(name) + "\"\r\n\r\n";
    return text;
}

QByteArray HttpRequest::field_tail() const
{
    // Each url-encoded field ends with "&", so fields a=1 and b=2 give "a=1&b=2&".
    if (m_kind == UrlEncoded)
        return QByteArrayLiteral("&");
    return crlf + "--" + m_boundary.toLatin1() + crlf;
}

QByteArray HttpRequest::file_head(const QString &file_name, bool first) const
{
    QByteArray text = first ? "--" + m_boundary.toLatin1() + crlf : QByteArray();
    // As browsers send it (HTML's form encoding): UTF-8, with the quote and line breaks
    // escaped so the name cannot end the header.
    QByteArray name = field_bytes(file_name);
    name.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    // The field name and content type come from add_file, which sets them before it calls
    // file_head.
    text += "Content-Disposition: form-data; name=\"" + field_bytes(m_file_field) +
            "\"; filename=\"" + name + "\"\r\nContent-Type: " + m_file_type +
            "\r\nContent-Transfer-Encoding: binary\r\n\r\n";
    return text;
}

QByteArray HttpRequest::file_tail() const
{
    // The trailing "--" after the boundary closes the multipart body.
    return crlf + "--" + m_boundary.toLatin1() + "--" + crlf;
}

void HttpRequest::update_length()
{
    // Called after each addition, so Content-Length tracks m_body_size. The first call appends the
    // field; later calls replace it in place.
    set_header_value("Content-Length", QByteArray::number(m_body_size));
}

QByteArray HttpRequest::header_value(const QByteArray &name) const
{
    // Returns the first field whose name matches case-insensitively, or an empty array when none
    // does.
    for (const auto &field : m_header) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return {};
}

void HttpRequest::set_header_value(const QByteArray &name, const QByteArray &value)
{
    for (auto &field : m_header) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            field.second = value;
            return;
        }
    }
    m_header.append({name, value});
}

bool HttpRequest::is_secret_field(const QString &name)
{
    // Values of these fields get pieces of their own, are wiped by the destructor and are masked
    // in trace_body.
    return name == QLatin1String("g2_form[password]") || name == QLatin1String("g2_authToken") ||
           name == QLatin1String("password") || name == QLatin1String("pwg_token");
}

QByteArray HttpRequest::trace_header() const
{
    // Path "/ws.php" with query "format=json" gives "POST /ws.php?format=json HTTP/1.1"; an empty
    // query adds no '?'.
    QByteArray text = "POST " + m_path.toUtf8() +
                      (m_query.isEmpty() ? QByteArray() : '?' + m_query.toUtf8()) + " HTTP/1.1\r\n";
    for (const auto &field : m_header) {
        const bool secret = field.first.compare("Cookie", Qt::CaseInsensitive) == 0;
        text += field.first + ": " + (secret ? mask : field.second) + crlf;
    }
    return text;
}

QByteArray HttpRequest::trace_body() const
{
    QByteArray body;
    // Rebuilt from m_fields, not from the body pieces. Secret values become "***", which
    // url_encode leaves as it is because '*' is excluded.
    for (const auto &field : m_fields)
        body +=
            field_text(field.first, is_secret_field(field.first) ? mask : field_bytes(field.second),
                       body.isEmpty());
    // A binary dump of the photo makes the trace unreadable; its size says what matters.
    if (m_has_file)
        body += file_head(m_file_name, body.isEmpty()) + "[" + QByteArray::number(m_file_size) +
                " bytes of file data]" + file_tail();
    return body;
}
