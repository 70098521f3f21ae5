/*
 * Renders every icon and every wait-indicator frame from IconPainter into PNG files in an output
 * folder, and can also write the program's icon in the hicolor theme layout and a review sheet
 * from ContactSheet. Each file is attempted even after an earlier one fails. Failures are folded
 * into the exit code, so one unwritable file does not stop the rest from being written.
 */
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QTextStream>

#include "contactsheet.h"
#include "iconpainter.h"

namespace {

bool save(const QImage &image, const QString &path)
{
    // The format is forced to PNG rather than guessed from the file suffix. On failure the path
    // goes to stderr and the caller decides the exit status.
    if (image.save(path, "PNG"))
        return true;
    QTextStream(stderr) << "icongen: cannot write " << path << '\n';
    return false;
}

// The theme's layout (hicolor/<size>x<size>/apps/<id>.png and scalable/apps/<id>.svg), so the
// folder installs as it is.
bool saveAppIcons(const QString &folder)
{
    const QString id = QStringLiteral(VELBRIN_APP_ID);
    const QDir dir(folder);
    bool ok = true;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString sub = QString("hicolor/%1x%1/apps").arg(size);
        // ok stays last in the && chain, so an earlier failure cannot short-circuit the mkpath and
        // save for the remaining sizes.
        ok = dir.mkpath(sub) &&
             save(IconPainter::paintIcon("logo", size), dir.filePath(sub + "/" + id + ".png")) &&
             ok;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no half-written SVG behind.
    QSaveFile svg(dir.filePath("hicolor/scalable/apps/" + id + ".svg"));
    if (!dir.mkpath("hicolor/scalable/apps") || !svg.open(QIODevice::WriteOnly) ||
        svg.write(IconPainter::logoSvg()) < 0 || !svg.commit()) {
        QTextStream(stderr) << "icongen: cannot write " << svg.fileName() << '\n';
        return false;
    }
    return ok;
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
    const QCommandLineOption appIconsOption(
        "app-icons", "Also write the program's icon for the hicolor theme below <folder>.",
        "folder");
    parser.addOption(appIconsOption);
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    const QString folder = args.isEmpty() ? QStringLiteral("src/resources/images") : args.first();
    if (!QDir().mkpath(folder)) {
        QTextStream(stderr) << "icongen: cannot create " << folder << '\n';
        return 1;
    }
    const QDir dir(folder);

    bool ok = true;
    // This follows the same pattern: each save runs before ok is looked at. Frames are numbered
    // from 1 up to and including FrameCount, the range paintWaitFrame accepts.
    for (const QString &name : IconPainter::iconNames())
        ok = save(IconPainter::paintIcon(name), dir.filePath(name + ".png")) && ok;
    for (int i = 1; i <= IconPainter::FrameCount; ++i)
        ok = save(IconPainter::paintWaitFrame(i),
                  dir.filePath(QString("wait_icon_frame%1.png").arg(i))) &&
             ok;
    // Both extra outputs go to paths taken from their own options rather than below the icon
    // folder.
    if (parser.isSet(appIconsOption))
        ok = saveAppIcons(parser.value(appIconsOption)) && ok;
    if (parser.isSet(sheetOption))
        ok = save(ContactSheet::compose(), parser.value(sheetOption)) && ok;
    return ok ? 0 : 1;
}
