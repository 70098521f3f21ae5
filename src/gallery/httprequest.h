#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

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

    void add_field(const QString &name, const QString &value);
    /// Appends the file part of a multipart body (the last part); does nothing when url-encoded.
    void add_file(const QString &file_name, const QByteArray &data);

    QString path() const { return m_path; }
    /// Header fields in the order they were set.
    QList<QPair<QByteArray, QByteArray>> header_fields() const { return m_header; }
    QByteArray header_value(const QByteArray &name) const;
    /// Replaces a field in place, or appends it when it is not set yet.
    void set_header_value(const QByteArray &name, const QByteArray &value);

    /// Request line and header fields, with the Cookie value masked.
    QByteArray trace_header() const;
    /// The body rebuilt with secret values masked and file bytes summarised.
    QByteArray trace_body() const;

    static QByteArray url_encode(const QByteArray &bytes);
    static QByteArray field_bytes(const QString &value);

    QByteArray m_body;
    int m_kind = UrlEncoded;
    QString m_boundary;

private:
    static bool is_secret_field(const QString &name);
    void append_field(QByteArray &body, const QString &name, const QByteArray &value) const;
    void append_file(QByteArray &body, const QString &file_name, const QByteArray &data) const;
    void update_length();

    QString m_path;
    QList<QPair<QByteArray, QByteArray>> m_header;
    QList<QPair<QString, QString>> m_fields;
    bool m_has_file = false;
    QString m_file_name;
    qsizetype m_file_size = 0;
};
