#pragma once

#include <QLoggingCategory>

// Trace of photo preparation and the upload run; on in debug builds, off in release builds
// unless switched on with QT_LOGGING_RULES="velbrin.upload.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcUpload)
