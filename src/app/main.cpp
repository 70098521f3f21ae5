/*
 * Starts the program. The command line is read before any window exists. A second start hands its
 * files to the instance already running with the same settings file. Otherwise the main window
 * opens and then loads the files given.
 */
#include <QApplication>
#include <QDir>
#include <QTextStream>
#include <QTimer>

#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/singleinstance.h"
#include "app/startup.h"

int main(int argc, char *argv[])
{
    Startup::setIdentity();
    // Before the application object: --help and --version need no display.
    const CommandLine command =
        CommandLine::parse(Startup::arguments(argc, argv), QDir::currentPath());
    if (command.action != CommandLine::Action::Run)
        return Startup::answerWithoutWindow(command, argc, argv);

    QApplication app(argc, argv);
    Startup::prepare(app);
    QTextStream err(stderr);
    for (const QString &warning : command.warnings)
        err << "velbrin: " << warning << Qt::endl;

    const QString settings = Startup::settingsFile(command);
    // Keyed by the settings file, so copies started with different --config files run side by
    // side.
    SingleInstance instance(settings);
    switch (instance.start(command.files)) {
    case SingleInstance::Start::HandedOver:
        return 0;
    case SingleInstance::Start::NoAnswer:
        err << "velbrin: " << instance.errorString() << Qt::endl;
        return 1;
    // No other instance answered and this one cannot listen either: it prints why and runs alone.
    case SingleInstance::Start::Alone:
        err << "velbrin: " << instance.errorString() << Qt::endl;
        break;
    case SingleInstance::Start::Listening:
        break;
    }

    MainWindow window(nullptr, nullptr, nullptr, settings);
    Startup::forwardFiles(&instance, &window);
    window.show();
    // Once the window is on screen, so the loading shows over it.
    QTimer::singleShot(0, &window, [&window, &command] { window.openUrls(command.files); });
    return app.exec();
}
