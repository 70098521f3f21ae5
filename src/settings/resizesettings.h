#pragma once

#include <QSize>
#include <QString>

/// How photos are scaled down before upload, as the user entered it.
struct ResizeSettings
{
    bool enabled = false;
    // Texts, not numbers: an emptied field is stored as an empty value, not as "0".
    QString width = QStringLiteral("1024");
    QString height = QStringLiteral("1024");
    /// JPEG quality of a scaled copy, 1..100.
    int quality = 90;

    /// The largest width and height; 0 (an empty or unreadable text) means no limit.
    QSize limits() const
    {
        return QSize(int(width.toUInt(nullptr, 10)), int(height.toUInt(nullptr, 10)));
    }
};
