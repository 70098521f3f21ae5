#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTextStream>

#include "contactsheet.h"
#include "iconpainter.h"

namespace {

bool save(const QImage &image, const QString &path)
{
    if (image.save(path, "PNG"))
        return true;
    QTextStream(stderr) << "icongen: cannot write " << path << '\n';
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("icongen");

    QCommandLineParser parser;
    parser.setApplicationDescription("Paints Velbrin's icons and wait frames as PNG files.");
    parser.addHelpOption();
    parser.addPositionalArgument("folder", "Output folder (default src/resources/images).");
    const QCommandLineOption sheetOption("sheet", "Also write a review sheet of the set to <file>.",
                                         "file");
    parser.addOption(sheetOption);
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    const QString folder = args.isEmpty() ? QStringLiteral("src/resources/images") : args.first();
    if (!QDir().mkpath(folder)) {
        QTextStream(stderr) << "icongen: cannot create " << folder << '\n';
        return 1;
    }
    const QDir dir(folder);

    bool ok = true;
    for (const QString &name : IconPainter::iconNames())
        ok = save(IconPainter::paintIcon(name), dir.filePath(name + ".png")) && ok;
    for (int i = 1; i <= IconPainter::FrameCount; ++i)
        ok = save(IconPainter::paintWaitFrame(i),
                  dir.filePath(QString("wait_icon_frame%1.png").arg(i))) &&
             ok;
    if (parser.isSet(sheetOption))
        ok = save(ContactSheet::compose(), parser.value(sheetOption)) && ok;
    return ok ? 0 : 1;
}
