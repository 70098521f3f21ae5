/*
 * Startup steps run before and around the main window. They set the application's identity and
 * read the arguments. They answer help, version and argument errors without a window. They prepare
 * the GUI application with a plug-in path, translators and a style sheet. They resolve the
 * settings file and log any move of it. They forward a later start's files to the window.
 */
#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/singleinstance.h"
#include "settings/settingslocation.h"

namespace {

// Info is the default threshold, so settings moves are logged without any extra logging setup.
Q_LOGGING_CATEGORY(lcSettings, "velbrin.settings", QtInfoMsg)

// Files handed over while the list loads or an upload runs wait for it to end.
void openWhenFree(MainWindow *window, const QList<QUrl> &files)
{
    // Retries every 200 ms until the window accepts the files. With the window as the timer's
    // context, pending retries end when it is destroyed.
    if (!window->openUrls(files))
        QTimer::singleShot(200, window, [window, files] { openWhenFree(window, files); });
}

} // namespace

QString Startup::appId()
{
    return QStringLiteral(VELBRIN_APP_ID);
}

void Startup::setIdentity()
{
    // Qt builds per-application folder paths without an organization part when the name is empty.
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setOrganizationDomain(QStringLiteral("velbrin.github.io"));
    QCoreApplication::setApplicationName(QStringLiteral("velbrin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELBRIN_VERSION));
}

QStringList Startup::arguments(int argc, char *argv[])
{
    QStringList arguments;
    // Every argument is decoded from the local 8-bit encoding, the program name in argv[0]
    // included.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

int Startup::answerWithoutWindow(const CommandLine &command, int &argc, char *argv[])
{
    // A core application is enough to print text, so no display is needed. Its translators give
    // the messages in the user's language.
    QCoreApplication app(argc, argv);
    installTranslators(app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    switch (command.action) {
    case CommandLine::Action::Help:
        out << CommandLine::helpText();
        break;
    case CommandLine::Action::Version:
        out << command.text << '\n';
        break;
    case CommandLine::Action::Error:
        err << "velbrin: " << command.text << '\n'
            << CommandLine::tr("Try \"velbrin --help\".") << '\n';
        break;
    case CommandLine::Action::Run:
        break;
    }
    // Run prints nothing, and the command alone decides the exit code.
    return command.exitCode();
}

void Startup::prepare(QApplication &app)
{
    QGuiApplication::setDesktopFileName(appId());
    // Resolved against the program's own folder: a relative path would let whatever folder
    // the program is started from supply plug-ins to it.
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() +
                                     QStringLiteral("/plugins"));

    installTranslators(app);

    QFile styleSheet(QStringLiteral(":/velbrin.qss"));
    if (styleSheet.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = styleSheet.readAll();
        // Only the text before the first NUL byte is used. With a NUL at index 6, bytes 0 to 5
        // become the style sheet.
        const int nul = bytes.indexOf('\0');
        app.setStyleSheet(QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul)));
    }
}

void Startup::installTranslators(QCoreApplication &app)
{
    const auto install = [&app](const QLocale &locale, const QString &name, const QString &dir) {
        // Parented to the application so it lives as long as it; deleted again when no file loads
        // for the locale.
        auto *translator = new QTranslator(&app);
        // Looks in dir for files named from name, "_" and the locale's UI languages.
        if (translator->load(locale, name, QStringLiteral("_"), dir))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    };
    const QString ours = QStringLiteral(":/i18n");
    // Installed first, so asked last: English plural forms ("1 photo") for a text that the
    // locale's language does not translate.
    install(QLocale(QLocale::English), QStringLiteral("velbrin"), ours);
    // Installed after the English one, so it is asked first.
    install(QLocale(), QStringLiteral("velbrin"), ours);
    // Qt's own texts in the user's language, from Qt's translations folder.
    install(QLocale(), QStringLiteral("qtbase"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString Startup::settingsFile(const CommandLine &command)
{
    using Move = SettingsLocation::Move;
    // The settings path is whatever resolve returns, whether or not the move succeeded.
    const SettingsLocation::Result result =
        SettingsLocation::resolve(command.configFile, QDir::currentPath());
    const QString from = QDir::toNativeSeparators(result.oldPath);
    const QString to = QDir::toNativeSeparators(result.path);
    switch (result.move) {
    case Move::None:
        break;
    case Move::Moved:
        qCInfo(lcSettings) << "Settings moved from" << from << "to" << to;
        break;
    case Move::OldLeft:
        qCWarning(lcSettings) << "Settings copied from" << from << "to" << to
                              << "; the old file could not be removed and is no longer read";
        break;
    case Move::Failed:
        // The path kept is the old one, so the program goes on using the settings where they were.
        qCWarning(lcSettings) << "Settings could not be copied to"
                              << QDir::toNativeSeparators(SettingsLocation::standardPath())
                              << "; they stay in" << to;
        break;
    }
    return result.path;
}

void Startup::forwardFiles(SingleInstance *instance, MainWindow *window)
{
    // With the window as the context, the connection ends when the window is destroyed.
    QObject::connect(instance, &SingleInstance::filesReceived, window,
                     [window](const QList<QUrl> &files) {
                         // Clears only the minimized flag, so a maximized or full-screen state is
                         // kept.
                         window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                         window->show();
                         window->raise();
                         window->activateWindow();
                         openWhenFree(window, files);
                     });
}
