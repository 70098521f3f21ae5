#include "galleryanswer.h"

#include <QCoreApplication>

GalleryAnswer::~GalleryAnswer() = default;
GalleryLoginAnswer::~GalleryLoginAnswer() = default;
GalleryGetAlbumAnswer::~GalleryGetAlbumAnswer() = default;
GallerySendFileAnswer::~GallerySendFileAnswer() = default;
GalleryNewAlbumAnswer::~GalleryNewAlbumAnswer() = default;

QString GalleryAnswer::statusMessage() const
{
    if (m_status == StatusNotUnderstood)
        return m_status_text;
    return QCoreApplication::translate("GalleryAnswer", "%1\nStatus = %2.")
        .arg(m_status_text)
        .arg(m_status);
}
