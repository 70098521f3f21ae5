/*
 * Gives each answer class its out-of-line destructor and turns a refusal into the text the user
 * reads, with the raw status and text written only to the HTTP trace.
 */
#include "galleryanswer.h"

#include <QCoreApplication>

#include "gallery/httplogging.h"

GalleryAnswer::~GalleryAnswer() = default;
GalleryLoginAnswer::~GalleryLoginAnswer() = default;
GalleryGetAlbumAnswer::~GalleryGetAlbumAnswer() = default;
GallerySendFileAnswer::~GallerySendFileAnswer() = default;
GalleryNewAlbumAnswer::~GalleryNewAlbumAnswer() = default;

QString GalleryAnswer::statusMessage() const
{
    qCDebug(lcHttp) << "refused with status" << m_status << m_status_text;
    // A text of only whitespace counts as none, so the user never sees a blank message.
    if (!m_status_text.trimmed().isEmpty())
        return m_status_text;
    return QCoreApplication::translate("GalleryAnswer", "The gallery refused without saying why.");
}
