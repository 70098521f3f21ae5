/*
 * Starts one of two test servers, TestGalleryServer or TestPiwigoServer, from command-line options
 * and runs the Qt event loop until the process is stopped. main declares every option and picks
 * the server type from --kind, and applies the one option each type alone has before handing over.
 * The template serve then applies the options both types share, plus a branch chosen at compile
 * time for options only one type understands. Last, it starts listening and prints the URL a
 * client should use. Any setup failure prints to stderr and returns 1 before the loop starts.
 */
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include "testgalleryserver.h"
#include "testpiwigoserver.h"

#include <type_traits>

namespace {

// Sets up either server from the shared options, starts it and prints its URL.
template <class Server> int serve(Server &server, const QCommandLineParser &parser)
{
    QTextStream err(stderr);
    // Nobody reads the records here; keeping every upload in memory would only grow.
    server.setKeepRecords(false);
    // For the piwigo kind with --viewer, the same user is added a second time below with a status.
    server.addUser(parser.value(QStringLiteral("user")), parser.value(QStringLiteral("password")));
    // An album file replaces the demo set entirely. loadAlbums reports why the file was refused
    // through error.
    if (parser.isSet(QStringLiteral("albums"))) {
        QString error;
        if (!server.loadAlbums(parser.value(QStringLiteral("albums")), &error)) {
            err << "Cannot read " << parser.value(QStringLiteral("albums")) << ": " << error
                << Qt::endl;
            return 1;
        }
    } else {
        server.addDemoAlbums();
    }
    // if constexpr discards the branch not taken. That lets calls that exist on only one server
    // type compile just for that type: the status-taking addUser, albums() and addPhoto on one
    // side, setMayAddItems on the other.
    if constexpr (std::is_same_v<Server, TestPiwigoServer>) {
        if (parser.isSet(QStringLiteral("viewer"))) {
            // Re-adding the user with Status::Normal makes them the non-administrator the --viewer
            // help describes.
            server.addUser(parser.value(QStringLiteral("user")),
                           parser.value(QStringLiteral("password")),
                           TestPiwigoServer::Status::Normal);
            // Piwigo shows others than administrators only albums with photos.
            for (const TestPiwigoServer::Album &album : server.albums())
                server.addPhoto(album.id, QStringLiteral("photo_%1.jpg").arg(album.id));
        }
    } else {
        // The value is split on commas, empty pieces are skipped and each name is trimmed, so "a,
        // b," marks albums a and b. When the option is not given the value is empty and no album
        // is touched.
        for (const QString &album :
             parser.value(QStringLiteral("read-only")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            server.setMayAddItems(album.trimmed(), false);
    }
    // The folder is created now, so a bad path fails at startup rather than at the first upload.
    if (parser.isSet(QStringLiteral("store"))) {
        const QString dir = parser.value(QStringLiteral("store"));
        if (!QDir().mkpath(dir)) {
            err << "Cannot create " << dir << Qt::endl;
            return 1;
        }
        server.setStoreDir(dir);
    }
    // Comparing the two isSet results catches either option given without the other; giving
    // neither passes.
    if (parser.isSet(QStringLiteral("tls-cert")) != parser.isSet(QStringLiteral("tls-key"))) {
        err << "--tls-cert and --tls-key go together" << Qt::endl;
        return 1;
    }
    if (parser.isSet(QStringLiteral("tls-cert"))) {
        QString error;
        if (!server.setTlsCertificate(parser.value(QStringLiteral("tls-cert")),
                                      parser.value(QStringLiteral("tls-key")), &error)) {
            err << "Cannot serve HTTPS: " << error << Qt::endl;
            return 1;
        }
    }
    // A value that is not a number converts to 0 here.
    if (parser.isSet(QStringLiteral("throttle")))
        server.setReadThrottle(parser.value(QStringLiteral("throttle")).toLongLong());
    // One fault with a count of 1, tied to the named command, so only the first request of that
    // command loses its answer.
    if (parser.isSet(QStringLiteral("lose-answer")))
        server.setFault(Server::Fault::answerLost(), 1,
                        parser.value(QStringLiteral("lose-answer")));
    // 2 MB per file and 8 MB per request, the limits the --php-limits help text names.
    if (parser.isSet(QStringLiteral("php-limits")))
        server.setUploadLimits(2 * 1024 * 1024, 8 * 1024 * 1024);
    bool ok = false;
    // The port is parsed as uint and checked against 65535 before narrowing, so 70000 is refused
    // instead of wrapping to 4464. The default "0" asks for any free port.
    const uint port = parser.value(QStringLiteral("port")).toUInt(&ok);
    if (!ok || port > 65535 || !server.start(quint16(port))) {
        err << "Cannot listen on port " << parser.value(QStringLiteral("port")) << Qt::endl;
        return 1;
    }
    // The URL goes to stdout while every error goes to stderr, so a script can capture the URL
    // alone.
    QTextStream(stdout) << server.url() << Qt::endl;
    // The event loop runs until the process is stopped, and its return value becomes the exit
    // code.
    return QCoreApplication::exec();
}

} // namespace

// Runs the test gallery so Velbrin can be tried without a Gallery2 server.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("testgallery"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A Gallery2 (GalleryRemote) or Piwigo test server. Gallery Url for "
                       "Velbrin: the printed URL."));
    parser.addHelpOption();
    // The port, kind, user and password options carry defaults, so parser.value returns something
    // usable even when they are not given. The others are empty unless set.
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption kindOption(QStringLiteral("kind"),
                                        QStringLiteral("gallery2 (the default) or piwigo."),
                                        QStringLiteral("kind"), QStringLiteral("gallery2"));
    const QCommandLineOption albumsOption(
        QStringLiteral("albums"),
        QStringLiteral("Album file, lines name|parent|title[|tags supported 0/1[|tags]] "
                       "(piwigo: id|parent|name[|private 0/1[|comment]]); default: a demo set."),
        QStringLiteral("file"));
    const QCommandLineOption chunkOption(
        QStringLiteral("chunk-kb"),
        QStringLiteral("piwigo: the upload chunk size in KB it tells admins (500)."),
        QStringLiteral("kb"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("User name."),
                                        QStringLiteral("name"), QStringLiteral("admin"));
    const QCommandLineOption passwordOption(QStringLiteral("password"), QStringLiteral("Password."),
                                            QStringLiteral("password"), QStringLiteral("admin"));
    const QCommandLineOption storeOption(QStringLiteral("store"),
                                         QStringLiteral("Folder that receives every upload."),
                                         QStringLiteral("dir"));
    const QCommandLineOption limitsOption(
        QStringLiteral("php-limits"),
        QStringLiteral(
            "Refuse uploads as Debian's PHP does: files over 2 MB, requests over 8 MB."));
    const QCommandLineOption tlsCertOption(
        QStringLiteral("tls-cert"),
        QStringLiteral("Serve HTTPS with the certificate in this PEM file (with --tls-key)."),
        QStringLiteral("file"));
    const QCommandLineOption tlsKeyOption(QStringLiteral("tls-key"),
                                          QStringLiteral("The private key of --tls-cert (PEM)."),
                                          QStringLiteral("file"));
    const QCommandLineOption throttleOption(
        QStringLiteral("throttle"),
        QStringLiteral("Read uploads at most this many bytes a second, as a slow line would."),
        QStringLiteral("bytes"));
    const QCommandLineOption loseOption(
        QStringLiteral("lose-answer"),
        QStringLiteral("Carry out the first request of this command (gallery2: add-item; piwigo: "
                       "a method such as pwg.images.addSimple), then end its connection without "
                       "an answer, as when the network loses it."),
        QStringLiteral("command"));
    const QCommandLineOption viewerOption(
        QStringLiteral("viewer"),
        QStringLiteral("piwigo: the user is no administrator, so may look but not upload; every "
                       "album gets a photo, as Piwigo hides empty albums from such users."));
    const QCommandLineOption readOnlyOption(
        QStringLiteral("read-only"),
        QStringLiteral("gallery2: albums (names, comma-separated) the user may not add photos to."),
        QStringLiteral("albums"));
    const QCommandLineOption deleteOption(
        QStringLiteral("delete-album"),
        QStringLiteral("gallery2: delete this album (its number) once the first photo is stored, "
                       "as an administrator might in the gallery's web pages during an upload."),
        QStringLiteral("album"));
    // Every option is registered for both kinds. Options meant for the other kind are accepted but
    // have no effect.
    parser.addOptions({kindOption, portOption, albumsOption, chunkOption, userOption,
                       passwordOption, storeOption, limitsOption, tlsCertOption, tlsKeyOption,
                       throttleOption, loseOption, viewerOption, readOnlyOption, deleteOption});
    parser.process(app);

    const QString kind = parser.value(kindOption);
    // The kind must match exactly. Any value other than piwigo or gallery2 ends with an error.
    if (kind == QLatin1String("piwigo")) {
        TestPiwigoServer server;
        // The chunk size is applied here rather than in serve, because only this server type has
        // setChunkSizeKb. A value that is not a number converts to 0.
        if (parser.isSet(chunkOption))
            server.setChunkSizeKb(parser.value(chunkOption).toInt());
        return serve(server, parser);
    }
    if (kind != QLatin1String("gallery2")) {
        QTextStream(stderr) << "--kind is gallery2 or piwigo" << Qt::endl;
        return 1;
    }
    TestGalleryServer server;
    // The server itself is the connection's context. The lambda copies the album number, and it
    // checks that the album still exists before removing it. After the first removal, later
    // uploadStored signals find the album gone and do nothing.
    if (parser.isSet(deleteOption)) {
        QObject::connect(&server, &TestGalleryServer::uploadStored, &server,
                         [&server, album = parser.value(deleteOption)] {
                             if (server.album(album))
                                 server.removeAlbum(album);
                         });
    }
    return serve(server, parser);
}
