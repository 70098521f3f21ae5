#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTranslator>

#include "app/mainwindow.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Resolved against the program's own folder: a relative path would let whatever folder
    // the program is started from supply plug-ins to it.
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() +
                                     QStringLiteral("/plugins"));

    QTranslator translator;
    QCoreApplication::installTranslator(&translator);
    (void)translator.load(QCoreApplication::applicationDirPath() + QStringLiteral("/velbrin_") +
                          QLocale::system().name());

    QFile styleSheet(QStringLiteral(":/velbrin.qss"));
    if (styleSheet.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = styleSheet.readAll();
        const int nul = bytes.indexOf('\0');
        app.setStyleSheet(QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul)));
    }

    MainWindow window;
    window.show();
    return app.exec();
}
