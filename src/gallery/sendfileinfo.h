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
    /// No header was typed: caption is the file name, and a server with a default title of
    /// its own for a file (Piwigo: the name without its extension) gets that instead.
    bool untitled = false;
};
