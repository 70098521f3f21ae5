/*
 * Defines lcUpload; release builds enable it from info level, dropping debug.
 */
#include "upload/uploadlog.h"

#ifdef VELBRIN_RELEASE_BUILD
Q_LOGGING_CATEGORY(lcUpload, "velbrin.upload", QtInfoMsg)
#else
Q_LOGGING_CATEGORY(lcUpload, "velbrin.upload")
#endif
