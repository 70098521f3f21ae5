#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "app/startup.h"

namespace {

// The C locale has no translation of its own: the program's English texts with the English
// plural forms ("1 photo", "3 photos"), installed as the program installs them.
void installEnglishTexts()
{
    QLocale::setDefault(QLocale::c());
    Startup::installTranslators(*QCoreApplication::instance());
}

// The list reads and writes the desktop's thumbnail cache: every test process gets an empty one
// of its own (also for the programs it starts), never the user's.
void useOwnThumbnailCache()
{
    static QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installEnglishTexts)
Q_COREAPP_STARTUP_FUNCTION(useOwnThumbnailCache)
