#pragma once

#include <QLoggingCategory>

// Trace of every request and answer; on for debug builds, off in release builds unless
// QT_LOGGING_RULES switches it on.
Q_DECLARE_LOGGING_CATEGORY(lcHttp)
