#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "gallery/uploaddata.h"

/// One POST request to the gallery under construction: header fields and a form body.
class HttpRequest
{
public:
    enum Kind
    {
        UrlEncoded = 0,
        Multipart = 1
    };

    HttpRequest(int kind, const QString &host, const QString &path = QStringLiteral("/main.php"));
    /// The last copy wipes the secret values (password, tokens) it holds.
    ~HttpRequest();
    HttpRequest(const HttpRequest &) = default;
    HttpRequest &operator=(const HttpRequest &) = default;

    void add_field(const QString &name, const QString &value);
    /// Appends the file part of a multipart body (the last part), named field_name in the form
    /// and announced as content_type; does nothing when url-encoded.
    void add_file(const QString &file_name, const QByteArray &data,
                  const QString &field_name = QStringLiteral("g2_userfile"),
                  const QByteArray &content_type = QByteArrayLiteral("image/jpeg"));
    /// The same with the file's bytes as data holds them: a file stays a file, read only as
    /// the body goes out.
    void add_file(const QString &file_name, const UploadData &data,
                  const QString &field_name = QStringLiteral("g2_userfile"),
                  const QByteArray &content_type = QByteArrayLiteral("image/jpeg"));

    QString path() const { return m_path; }
    /// The query of the address the request goes to ("format=json&method=..."); empty: none.
    void set_query(const QString &query) { m_query = query; }
    QString query() const { return m_query; }
    /// The request changes nothing on the server (a login, a list): the network stack may
    /// send it again on a new connection when the kept-alive one was closed under it. Off by
    /// default: a body that stores something goes once.
    void set_repeatable(bool repeatable) { m_repeatable = repeatable; }
    bool repeatable() const { return m_repeatable; }
    /// Header fields in the order they were set.
    QList<QPair<QByteArray, QByteArray>> header_fields() const { return m_header; }
    QByteArray header_value(const QByteArray &name) const;
    /// Replaces a field in place, or appends it when it is not set yet.
    void set_header_value(const QByteArray &name, const QByteArray &value);

    /// Request line and header fields, with the Cookie value masked.
    QByteArray trace_header() const;
    /// The body rebuilt with secret values masked and file bytes summarised.
    QByteArray trace_body() const;

    /// The whole body joined into one array (a file piece read whole); made on each call, for
    /// tests and checks only.
    QByteArray body() const;
    /// The body in order as arrays; a file piece is read whole. For tests and checks only.
    QList<QByteArray> body_parts() const;
    /// The body in order as the engine sends it: texts, and the file data as given to
    /// add_file (an array shared, never copied, or a file streamed as it goes out).
    QList<UploadData> body_pieces() const { return m_body_parts; }
    qint64 body_size() const { return m_body_size; }

    static QByteArray url_encode(const QByteArray &bytes);
    static QByteArray field_bytes(const QString &value);

    int m_kind = UrlEncoded;
    QString m_boundary;

private:
    static bool is_secret_field(const QString &name);
    QByteArray field_text(const QString &name, const QByteArray &value, bool first) const;
    QByteArray field_head(const QString &name, bool first) const;
    QByteArray field_tail() const;
    QByteArray file_head(const QString &file_name, bool first) const;
    QByteArray file_tail() const;
    void append_text(const QByteArray &text);
    void update_length();

    QList<UploadData> m_body_parts;
    /// The texts of secret fields, each the whole of a piece of its own, wiped by the last copy.
    QList<QByteArray> m_secret_texts;
    qint64 m_body_size = 0;
    bool m_last_part_shared = false;
    /// The text piece being written (the last piece while no file follows it).
    QByteArray m_text;

    QString m_path;
    QString m_query;
    bool m_repeatable = false;
    QString m_file_field;
    QByteArray m_file_type;
    QList<QPair<QByteArray, QByteArray>> m_header;
    QList<QPair<QString, QString>> m_fields;
    bool m_has_file = false;
    QString m_file_name;
    qint64 m_file_size = 0;
};
