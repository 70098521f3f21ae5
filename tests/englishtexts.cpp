#include <QCoreApplication>
#include <QLocale>

#include "app/startup.h"

namespace {

// The C locale has no translation of its own: the program's English texts with the English
// plural forms ("1 photo", "3 photos"), installed as the program installs them.
void installEnglishTexts()
{
    QLocale::setDefault(QLocale::c());
    Startup::installTranslators(*QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installEnglishTexts)
