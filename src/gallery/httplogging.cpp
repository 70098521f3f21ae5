/*
 * Defines the HTTP trace category, enabled from debug level, or from info in release builds.
 */
#include "httplogging.h"

#ifdef VELBRIN_RELEASE_BUILD
Q_LOGGING_CATEGORY(lcHttp, "velbrin.http", QtInfoMsg)
#else
Q_LOGGING_CATEGORY(lcHttp, "velbrin.http", QtDebugMsg)
#endif
