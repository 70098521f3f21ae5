/*
 * Turns the program's arguments into a CommandLine. setUp fills a QCommandLineParser with the
 * program's own options, hidden copies of the toolkit's options and a files argument. parse then
 * checks help, version and --config in that order and resolves each positional argument against
 * the working folder. helpText builds the same parser again, so the help lists exactly what parse
 * accepts. Options holds the option objects, so both paths share their names and texts.
 */
#include "commandline.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

// Options of QGuiApplication and QApplication: they reach our parser before the application
// object takes them out of the arguments, so they must not read as unknown.
void addToolkitOptions(QCommandLineParser &parser)
{
    // Each of these takes a value, so in "-style fusion" the word "fusion" is consumed here and is
    // not left over as a file to open.
    const QStringList withValue =
        QStringLiteral("platform platformpluginpath platformtheme plugin qwindowgeometry "
                       "geometry qwindowicon icon qwindowtitle title session display name "
                       "visual style stylesheet qmljsdebugger")
            .split(QLatin1Char(' '));
    const QStringList flags =
        QStringLiteral("reverse widgetcount nograb dograb sync cmap").split(QLatin1Char(' '));
    for (const QString &name : withValue) {
        QCommandLineOption option(name, QString(), QStringLiteral("value"));
        // Hidden because the application object handles them, and listing them would only crowd
        // the usage text.
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const QString &name : flags) {
        QCommandLineOption option(name);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// A fresh Options is made for each parse or help text, and tr runs when it is built, so the texts
// use the translation loaded at that moment.
struct Options
{
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            CommandLine::tr("Shows this help and ends.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               CommandLine::tr("Shows the program's version and ends.")};
    QCommandLineOption config{
        QStringLiteral("config"),
        CommandLine::tr("Keeps the settings in <file> instead of the user's settings folder, "
                        "e.g. for a portable copy."),
        CommandLine::tr("file")};
};

void setUp(QCommandLineParser &parser, const Options &options)
{
    // "-platform xcb", as the toolkit's own options are written, is one long option.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(CommandLine::tr(
        "Uploads photos to Gallery2 and Piwigo web galleries. Photos, folders and album "
        "files (*.g2a) given here are opened as if dropped onto the photo list; "
        "when Velbrin runs already with the same settings, it opens them."));
    parser.addOption(options.help);
    parser.addOption(options.version);
    parser.addOption(options.config);
    addToolkitOptions(parser);
    parser.addPositionalArgument(CommandLine::tr("files"),
                                 CommandLine::tr("Photos, folders and album files to open."),
                                 CommandLine::tr("[files...]"));
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments, const QString &workingDir)
{
    CommandLine command;
    QCommandLineParser parser;
    const Options options;
    setUp(parser, options);
    // A parse failure, such as an unknown option, wins over any -h on the same line, and the
    // parser's own message becomes text.
    if (!parser.parse(arguments)) {
        command.action = Action::Error;
        command.text = parser.errorText();
        return command;
    }
    // Help is checked before version, so with both -h and -v given only the help is shown.
    if (parser.isSet(options.help)) {
        command.action = Action::Help;
        return command;
    }
    if (parser.isSet(options.version)) {
        command.action = Action::Version;
        command.text = QStringLiteral("velbrin %1").arg(QStringLiteral(VELBRIN_VERSION));
        return command;
    }

    const QDir working(workingDir);
    if (parser.isSet(options.config)) {
        const QString file = parser.value(options.config);
        // The name is resolved against the working folder, so "--config ." or the name of an
        // existing folder is refused. A file that does not exist yet is accepted, e.g. "s.ini" run
        // from /home/u gives /home/u/s.ini.
        if (file.isEmpty() || QFileInfo(working.absoluteFilePath(file)).isDir()) {
            command.action = Action::Error;
            command.text = tr("--config needs a file name, not a folder: \"%1\"").arg(file);
            return command;
        }
        command.configFile = QDir::cleanPath(working.absoluteFilePath(file));
    }
    for (const QString &argument : parser.positionalArguments()) {
        // Some launchers pass file URLs even for %F.
        const QUrl url(argument);
        const QString path = QDir::cleanPath(
            working.absoluteFilePath(url.isLocalFile() ? url.toLocalFile() : argument));
        // Only paths that exist become files; each of the others adds a warning and parsing goes
        // on.
        if (QFileInfo::exists(path))
            command.files << QUrl::fromLocalFile(path);
        else
            command.warnings << tr("No such file or folder: %1").arg(argument);
    }
    return command;
}

QString CommandLine::helpText()
{
    QCommandLineParser parser;
    const Options options;
    setUp(parser, options);
    return parser.helpText();
}
