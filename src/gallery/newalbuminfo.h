#pragma once

#include <QString>

/// The texts of an album to be made on the server, as the user typed them.
struct NewAlbumInfo
{
    QString title;
    QString summary;
    QString description;
};
