#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include "testgalleryserver.h"

// Runs the test gallery so Velbrin can be tried without a Gallery2 server.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("testgallery"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A GalleryRemote test server. Gallery Url for Velbrin: the printed URL."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption albumsOption(
        QStringLiteral("albums"),
        QStringLiteral("Album file, lines name|parent|title[|tags supported 0/1[|tags]]; "
                       "default: a demo set."),
        QStringLiteral("file"));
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
    parser.addOptions({portOption, albumsOption, userOption, passwordOption, storeOption,
                       limitsOption, tlsCertOption, tlsKeyOption, throttleOption});
    parser.process(app);

    QTextStream err(stderr);
    TestGalleryServer server;
    // Nobody reads the records here; keeping every upload in memory would only grow.
    server.setKeepRecords(false);
    server.addUser(parser.value(userOption), parser.value(passwordOption));
    if (parser.isSet(albumsOption)) {
        QString error;
        if (!server.loadAlbums(parser.value(albumsOption), &error)) {
            err << "Cannot read " << parser.value(albumsOption) << ": " << error << Qt::endl;
            return 1;
        }
    } else {
        server.addDemoAlbums();
    }
    if (parser.isSet(storeOption)) {
        const QString dir = parser.value(storeOption);
        if (!QDir().mkpath(dir)) {
            err << "Cannot create " << dir << Qt::endl;
            return 1;
        }
        server.setStoreDir(dir);
    }
    if (parser.isSet(tlsCertOption) != parser.isSet(tlsKeyOption)) {
        err << "--tls-cert and --tls-key go together" << Qt::endl;
        return 1;
    }
    if (parser.isSet(tlsCertOption)) {
        QString error;
        if (!server.setTlsCertificate(parser.value(tlsCertOption), parser.value(tlsKeyOption),
                                      &error)) {
            err << "Cannot serve HTTPS: " << error << Qt::endl;
            return 1;
        }
    }
    if (parser.isSet(throttleOption))
        server.setReadThrottle(parser.value(throttleOption).toLongLong());
    if (parser.isSet(limitsOption))
        server.setUploadLimits(2 * 1024 * 1024, 8 * 1024 * 1024);
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535 || !server.start(quint16(port))) {
        err << "Cannot listen on port " << parser.value(portOption) << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << server.url() << Qt::endl;
    return app.exec();
}
