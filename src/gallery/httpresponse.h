#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

/// The last answer of the server: status code, header fields and body.
struct HttpResponse
{
    int m_status_code = 0;
    QList<QPair<QByteArray, QByteArray>> m_header;
    QByteArray m_body;

    /// The value of a header field (case-insensitive name); repeated fields joined by ", ".
    QByteArray header_value(const QByteArray &name) const
    {
        QByteArray value;
        for (const auto &field : m_header) {
            if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
                if (!value.isEmpty())
                    value += ", ";
                value += field.second;
            }
        }
        return value;
    }
};
