#pragma once

#include <QString>
#include <Qt>

#include "photos/phototransform.h"

/// Item data roles of a photo item in the photo list. Every part of the program reads and
/// writes a photo's fields only through these roles.
enum PhotoRole
{
    ImgPathRole = Qt::UserRole + 1, // QString: the file path as it was added
    // QPixmap: larger picture for the property editor, made on demand from the decoded
    // preview (the list keeps a few at hand and decodes the others when asked) and the turn
    PreviewRole = Qt::UserRole + 2,
    HeaderRole = Qt::UserRole + 3,      // QString: photo title
    SubheaderRole = Qt::UserRole + 4,   // QString: summary line
    TagsRole = Qt::UserRole + 5,        // QString: comma separated by convention
    DescriptionRole = Qt::UserRole + 6, // QString: plain text, may hold line breaks
    TransformRole = Qt::UserRole + 7,   // int: the user's turn as PhotoTransform::toExif()
    ImgSizeRole = Qt::UserRole + 8,     // QSize: the file's own size upright, (-1, -1) if unknown
    SentRole = Qt::UserRole + 9,        // bool: the gallery accepted the photo
    // QPixmap: the thumbnail and the preview as decoded, before TransformRole turns them
    DecodedThumbnailRole = Qt::UserRole + 10,
    DecodedPreviewRole = Qt::UserRole + 11,
    ImgErrorRole = Qt::UserRole + 12, // QString: why the file gave no pictures, else empty
    // QPixmap: PreviewRole when it is at hand; else the thumbnail blown up in its place while
    // the preview is decoded on a worker thread (the list sends signalPicturesChanged then)
    PreviewAtHandRole = Qt::UserRole + 13,
};

/// The five text fields of a photo item, whether it was sent and how the user turned it, as
/// handed to the list when an item is created or loaded from an album file.
struct PhotoFields
{
    QString img_path;
    QString header;
    QString subheader;
    QString description;
    QString tags;
    bool sent = false;
    /// Applied to the photo as shown, upright after its own Exif orientation.
    PhotoTransform transform{};
};
