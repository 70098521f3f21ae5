#include "galleryanswer.h"

GalleryAnswer::~GalleryAnswer() = default;
GalleryLoginAnswer::~GalleryLoginAnswer() = default;
GalleryGetAlbumAnswer::~GalleryGetAlbumAnswer() = default;
GallerySendFileAnswer::~GallerySendFileAnswer() = default;
