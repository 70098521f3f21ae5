#pragma once

#include <QString>

/// The text fields of one upload, filled when a photo is prepared and passed to the client.
struct SendFileInfo
{
    QString file_name;
    QString caption;
    QString summary;
    QString description;
    QString tags;
};
