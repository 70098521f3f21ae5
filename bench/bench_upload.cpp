// Uploads to a discarding loopback sink: RemoteGallery::send_file of a photo sent as it is,
// beside Qt's own multipart post streaming the same QFile (QHttpMultiPart) and curl -F, all in
// the same run; then whole runs through UploadRun: large photos as they are (memory over the
// run), and resized 12-MP photos (the run's wall time against the sum of its steps).
//
// The sink is a small server on its own threads in this process: it reads each request's
// body, drops it, and answers a valid Gallery2 answer (login, album list and add-item alike),
// so neither a test server's parsing nor its storing limits the rate. Peak memory is VmHWM
// from /proc/self/status, reset before each measurement by writing 5 to /proc/self/clear_refs,
// minus VmRSS at that moment; curl's is its own maximum resident size (its whole process).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpMultiPart>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "gallery/galleryanswer.h"
#include "gallery/gallerysession.h"
#include "gallery/remotegallery.h"
#include "gallery/sendfileinfo.h"
#include "gallery/uploaddata.h"
#include "support/benchfigures.h"
#include "support/photofixtures.h"
#include "upload/uploadpreparer.h"
#include "upload/uploadrun.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Divides byte counts into MiB; for example, 31457280 bytes is 30.0 MiB.
constexpr double mib = 1024.0 * 1024.0;
// Matches album.name.1 in sinkAnswer, so send_file and the upload runs target the one album the
// sink lists.
const QString album = QStringLiteral("15");

// Answers every request alike: a login, an album list with album 15 and an added item.
const QByteArray sinkAnswer = "#__GR2PROTO__\nstatus=0\nstatus_text=OK\nauth_token=bench\n"
                              "album.name.1=15\nalbum.title.1=Bench\nalbum.parent.1=0\n"
                              "album.perms.add.1=true\nalbum.perms.create_sub.1=false\n"
                              "album.info.extrafields.1=Summary,Description,Tags\n"
                              "can_create_root=false\nalbum_count=1\nitem_name=1\n";

// Reads requests on loopback and drops their bodies; one thread per connection.
class DiscardSink
{
public:
    // The order matters. Shutting the listening socket makes accept4 fail so acceptLoop returns
    // and can be joined. Shutting each connection then makes its blocked recv return 0 so its
    // thread ends. The descriptors are closed only after every thread is joined.
    ~DiscardSink()
    {
        if (m_listen >= 0) {
            ::shutdown(m_listen, SHUT_RDWR);
            ::close(m_listen);
        }
        if (m_acceptor.joinable())
            m_acceptor.join();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const int fd : m_connections)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread &thread : m_threads)
            thread.join();
        for (const int fd : m_connections)
            ::close(fd);
    }

    // The zeroed address leaves the port at 0, so the kernel picks a free loopback port, and
    // getsockname reads it back. The backlog is 16. If any step fails, false is returned and a
    // listening socket already made is still closed by the destructor.
    bool start()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_listen, 16) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
        return true;
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

private:
    // Returns when accept4 fails, which the destructor causes. Each descriptor and its thread are
    // recorded under the mutex so the destructor can shut and join them.
    void acceptLoop()
    {
        for (;;) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connections.push_back(fd);
            m_threads.emplace_back([fd] { serve(fd); });
        }
    }

    // Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a closed peer into an
    // error return instead of a SIGPIPE that would end the whole benchmark.
    static bool sendAll(int fd, const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t sent =
                ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            done += sent;
        }
        return true;
    }

    // Serves requests on one connection in turn. Bytes read past a body stay in header as the
    // start of the next request, so a kept-alive client can send its next request at once.
    static void serve(int fd)
    {
        std::vector<char> buffer(256 * 1024);
        QByteArray header;
        for (;;) {
            // The header, up to its blank line; what follows it is the body's start.
            qsizetype end = -1;
            while ((end = header.indexOf("\r\n\r\n")) < 0) {
                const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
                // A peer that closes, or a header still without its blank line after 1 MiB, ends
                // the connection.
                if (got <= 0 || header.size() > 1024 * 1024)
                    return;
                header.append(buffer.data(), got);
            }
            qint64 length = 0;
            bool expectContinue = false;
            // Header names are compared in lower case. A request with no Content-Length is taken
            // to have no body.
            for (const QByteArray &line : header.left(end).split('\n')) {
                const QByteArray lower = line.trimmed().toLower();
                if (lower.startsWith("content-length:"))
                    length = lower.mid(15).trimmed().toLongLong();
                else if (lower.startsWith("expect:") && lower.contains("100-continue"))
                    expectContinue = true;
            }
            // A client that sent Expect: 100-continue waits for this line before it sends the
            // body, so it has to go out before the body is read.
            if (expectContinue && !sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
                return;
            // For example, 300 bytes buffered with the blank line ending at 104 leave 196 body
            // bytes. With a length of 1000, 804 are still to read and header becomes empty. With a
            // length of 50, none are left and header keeps the bytes from 154 on.
            const qint64 inBuffer = header.size() - (end + 4);
            qint64 left = length - qMin(length, inBuffer);
            header = header.mid(end + 4 + qMin(length, inBuffer));
            while (left > 0) {
                const ssize_t got =
                    ::recv(fd, buffer.data(), size_t(qMin<qint64>(left, qint64(buffer.size()))), 0);
                if (got <= 0)
                    return;
                left -= got;
            }
            // Read for each answer, so setting keepAlive between benchmarks changes new answers on
            // connections that are still open.
            const bool close = !keepAlive;
            const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" +
                                      QByteArray(close ? "Connection: close\r\n" : "") +
                                      "Content-Length: " + QByteArray::number(sinkAnswer.size()) +
                                      "\r\n\r\n" + sinkAnswer;
            // Shutting only the write side lets the client see the end of the answer. The
            // descriptor stays open until the destructor closes it.
            if (!sendAll(fd, answer) || close) {
                ::shutdown(fd, SHUT_WR);
                return;
            }
        }
    }

public:
    /// Off: each request on a connection (and a sink thread) of its own. A connection kept for
    /// one client's uploads keeps whatever share of the two cores its threads happened to get,
    /// and a comparison of two clients would measure that. On: connections are kept, as a web
    /// server keeps them for a run of uploads.
    static inline std::atomic<bool> keepAlive{false};

private:
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_acceptor;
    std::mutex m_mutex;
    // Both lists only grow while the sink lives. m_mutex guards them between the acceptor thread
    // and the destructor.
    std::vector<int> m_connections;
    std::vector<std::thread> m_threads;
};

// Returns the resident size the peak is measured from, in bytes.
qint64 startPeakWindow()
{
    // Hands freed heap memory back to the system first, so what earlier measurements left behind
    // does not sit in the baseline.
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        qFatal("cannot reset VmHWM through /proc/self/clear_refs");
    clear.close();
    // The status figure is multiplied by 1024 to give bytes, the same unit peakAboveMiB subtracts.
    return benchfigures::procStatusKiB("VmRSS") * 1024;
}

double peakAboveMiB(qint64 idle)
{
    // For example, a VmHWM of 120000 KiB over an idle of 102400000 bytes gives (122880000 -
    // 102400000) / mib, about 19.5 MiB.
    return (benchfigures::procStatusKiB("VmHWM") * 1024 - idle) / mib;
}

// Takes the list by value so sorting leaves the caller's list as it was, and it needs at least one
// value. For example, {3, 1, 2} gives 2, and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// One upload's rate in MiB of photo per second and its memory peak in MiB.
struct Figure
{
    double mibPerS = 0;
    double peakMiB = 0;
};

// Shared by send_file and both reference uploads, so all of them send the same names and texts.
const SendFileInfo benchInfo{QStringLiteral("photo.jpg"), QStringLiteral("Caption"),
                             QStringLiteral("Summary"), QStringLiteral("Description"),
                             QStringLiteral("tag")};

// The text fields of send_file's add-item request, in its order.
QList<QPair<QString, QString>> addItemFields()
{
    return {{QStringLiteral("g2_controller"), QStringLiteral("remote:GalleryRemote")},
            {QStringLiteral("g2_form[protocol_version]"), QStringLiteral("2.14")},
            {QStringLiteral("g2_authToken"), QStringLiteral("bench")},
            {QStringLiteral("g2_form[cmd]"), QStringLiteral("add-item")},
            {QStringLiteral("g2_form[set_albumName]"), album},
            {QStringLiteral("g2_form[userfile_name]"), benchInfo.file_name},
            {QStringLiteral("g2_form[force_filename]"), benchInfo.file_name},
            {QStringLiteral("g2_form[caption]"), benchInfo.caption},
            {QStringLiteral("g2_form[extrafield.Summary]"), benchInfo.summary},
            {QStringLiteral("g2_form[extrafield.Description]"), benchInfo.description},
            {QStringLiteral("g2_form[extrafield.Tags]"), benchInfo.tags}};
}

class SinglePhoto
{
public:
    SinglePhoto(const QString &url, const QString &photo, qint64 size)
        : m_url(url), m_photo(photo), m_size(size)
    {
        GalleryLoginAnswer answer;
        QSignalSpy done(&m_gallery, &RemoteGallery::login_finished);
        // The spies are made before the call, so a finish signal sent during the call is still
        // caught. A true first signal argument, a timeout or a nonzero status ends the program.
        if (!m_gallery.login(m_url, QStringLiteral("bench"), QStringLiteral("bench"), &answer) ||
            !done.wait(30000) || done.at(0).at(0).toBool() || answer.m_status != 0)
            qFatal("cannot log in to the sink");
    }

    // The program's path for a photo sent as it is: streamed from its file.
    Figure sendFile() { return send(UploadData::fromFile(m_photo, m_size), startPeakWindow()); }

    // For information: the photo read into memory first, as Gallery2 uploads were sent before.
    Figure sendFromMemory()
    {
        // The baseline is taken before the file is read, so the readAll copy counts in the peak.
        const qint64 idle = startPeakWindow();
        QFile file(m_photo);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read the photo");
        return send(UploadData(file.readAll()), idle);
    }

    // The reference: Qt's own multipart post of the same fields and the same QFile.
    Figure qtMultipart()
    {
        const qint64 idle = startPeakWindow();
        QElapsedTimer timer;
        timer.start();
        // The file is a child of multi, and multi becomes a child of the reply, so deleting the
        // reply frees all three.
        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto &field : addItemFields()) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"").arg(field.first));
            part.setBody(field.second.toUtf8());
            multi->append(part);
        }
        QHttpPart filePart;
        filePart.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/jpeg"));
        filePart.setHeader(
            QNetworkRequest::ContentDispositionHeader,
            QStringLiteral("form-data; name=\"g2_userfile\"; filename=\"photo.jpg\""));
        auto *file = new QFile(m_photo, multi);
        if (!file->open(QIODevice::ReadOnly))
            qFatal("cannot open the photo");
        filePart.setBodyDevice(file);
        multi->append(filePart);
        QNetworkRequest request{QUrl(m_url + QStringLiteral("main.php"))};
        QNetworkReply *reply = m_nam.post(request, multi);
        multi->setParent(reply);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // Checking isFinished first covers a reply that finished before the spy existed, which the
        // spy would never see.
        if (!reply->isFinished() && !finished.wait(300000))
            qFatal("reference upload did not finish");
        const QByteArray answer = reply->readAll();
        // The time includes reading the answer, as send's time includes waiting for
        // send_file_finished.
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (reply->error() != QNetworkReply::NoError || !answer.contains("\nstatus=0"))
            qFatal("reference upload failed: %s", qPrintable(reply->errorString()));
        delete reply;
        // Only the photo's bytes count in the rate; for example, 200 MiB in 2.5 s gives 80 MiB/s.
        return {m_size / mib / seconds, peakAboveMiB(idle)};
    }

    // curl -F with the same fields; its peak is its own maximum resident size.
    Figure curl(const QString &curlPath)
    {
        // An empty -H Expect: header stops curl from sending Expect: 100-continue. --form-string
        // sends each text field as it is, without curl reading a leading @ or < as a file.
        QList<QByteArray> arguments{
            curlPath.toLocal8Bit(), "-s", "-o", "/dev/null", "-H", "Expect:"};
        for (const auto &field : addItemFields()) {
            arguments << "--form-string";
            arguments << (field.first + QLatin1Char('=') + field.second).toUtf8();
        }
        arguments << "-F";
        arguments
            << ("g2_userfile=@" + m_photo + ";type=image/jpeg;filename=photo.jpg").toLocal8Bit();
        arguments << (m_url + QStringLiteral("main.php")).toLocal8Bit();
        std::vector<char *> argv;
        // The pointers point into the byte arrays held by arguments, which outlive the execv.
        for (QByteArray &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        QElapsedTimer timer;
        timer.start();
        // The timer runs from before the fork, so curl's own start-up counts against its rate. If
        // execv fails, the child leaves with status 127, which the parent reports as a failed
        // curl.
        const pid_t child = ::fork();
        if (child == 0) {
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        rusage usage = {};
        // wait4 reaps the child and fills in its resource use. Any failed or nonzero exit is
        // fatal.
        if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            qFatal("curl failed");
        const double seconds = timer.nsecsElapsed() / 1e9;
        // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB of curl's whole process
        // rather than a rise above a baseline.
        return {m_size / mib / seconds, usage.ru_maxrss / 1024.0};
    }

private:
    // idle comes from the caller, so sendFromMemory can start the memory window before its
    // readAll. The 300 s wait covers the 200 MiB photo.
    Figure send(const UploadData &data, qint64 idle)
    {
        GallerySendFileAnswer answer;
        QSignalSpy done(&m_gallery, &RemoteGallery::send_file_finished);
        QElapsedTimer timer;
        timer.start();
        if (!m_gallery.send_file(album, benchInfo, data, &answer) || !done.wait(300000) ||
            done.at(0).at(0).toBool() || answer.m_status != 0)
            qFatal("send_file failed: %s", qPrintable(m_gallery.error_string()));
        const double seconds = timer.nsecsElapsed() / 1e9;
        return {m_size / mib / seconds, peakAboveMiB(idle)};
    }

    QString m_url;
    QString m_photo;
    qint64 m_size = 0;
    RemoteGallery m_gallery;
    QNetworkAccessManager m_nam;
};

// The fixed seed gives the same bytes in every run, and random bytes cannot compress on the way.
// The photo is written in 1 MiB blocks, so 30 MiB takes 30 full writes, and a size not a multiple
// of 1 MiB ends with a shorter last write.
bool writeRandomPhoto(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (qint64 written = 0; written < size; written += block.size()) {
        // block.size() / 4 is 262144 words, which refills the whole 1 MiB block.
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        // The file's first two bytes are fixed whatever the random fill.
        if (written == 0) {
            block[0] = char(0xff);
            block[1] = char(0xd8);
        }
        if (file.write(block.constData(), qMin<qint64>(block.size(), size - written)) < 0)
            return false;
    }
    return true;
}

// Shapes with grain: compresses at about the rate of a camera photo (3 to 6 MB for 12 MP).
QImage cameraLikePicture(const QSize &size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // One generator step per pixel. seed >> 24 gives 0 to 255, so the noise runs from 0 *
            // 13 / 256 - 6 = -6 to 255 * 13 / 256 - 6 = 6.
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 24) * 13 / 256 - 6;
            const double wave =
                40 * std::sin(x / 37.0) * std::cos(y / 53.0) + 30 * std::sin((x + y) / 211.0);
            // Each channel is a gradient across or down the picture: red 90 to 210 from left to
            // right, green 110 to 170 from top to bottom, blue 160 to 60 from top to bottom. The
            // wave of up to about ±70 and the noise are added, then clamped to 0 to 255.
            line[x] = qRgb(qBound(0, int(90 + x * 120 / size.width() + wave) + noise, 255),
                           qBound(0, int(110 + wave + y * 60 / size.height()) + noise, 255),
                           qBound(0, int(160 - y * 100 / size.height() - wave) + noise, 255));
        }
    }
    return image;
}

// A session on the sink and an upload run over paths.
class RunBench
{
public:
    // The spy is made before connectTo so albumsLoaded is not missed. Runs start only after the
    // album list has arrived.
    explicit RunBench(const QString &url)
    {
        QSignalSpy loaded(&m_session, &GallerySession::albumsLoaded);
        ConnectionSettings settings;
        settings.url = url;
        settings.login = QStringLiteral("bench");
        settings.password = QStringLiteral("bench");
        if (!m_session.connectTo(settings) || !loaded.wait(30000))
            qFatal("cannot connect a session to the sink");
    }

    struct Outcome
    {
        double seconds = 0;
        double peakMiB = 0;
        qint64 bytes = 0;
    };

    Outcome run(const QStringList &paths, bool resize)
    {
        QList<PhotoFields> photos;
        for (const QString &path : paths)
            photos << PhotoFields{path, QString(), QString(), QString(), QString()};
        // Both lambdas capture photos by reference, which lives until run returns, so the run must
        // finish inside this call.
        UploadRun run(&m_session, {[&photos] { return int(photos.size()); },
                                   [&photos](int row) { return photos.value(row); }});
        UploadRun::Options options;
        options.albumName = album;
        options.selection = UploadRun::Selection::All;
        options.resizeMode = resize;
        options.resizeLimits = QSize(1024, 1024);
        QSignalSpy finished(&run, &UploadRun::finished);
        Outcome outcome;
        QObject::connect(&run, &UploadRun::runProgress,
                         [&outcome](qint64 done, qint64) { outcome.bytes = done; });
        // The memory window opens after the UploadRun is built and before it starts, so the peak
        // covers preparing and sending.
        const qint64 idle = startPeakWindow();
        QElapsedTimer timer;
        timer.start();
        if (!run.start(options) || !finished.wait(600000))
            qFatal("the upload run did not finish");
        outcome.seconds = timer.nsecsElapsed() / 1e9;
        outcome.peakMiB = peakAboveMiB(idle);
        const auto summary = finished.at(0).at(0).value<UploadRun::Summary>();
        // A run that ends early with fewer photos sent would make its time look good, so the count
        // is checked.
        if (summary.sent != paths.size())
            qFatal("the upload run sent %d of %d photos", summary.sent, int(paths.size()));
        return outcome;
    }

    // The parts of a resized run one after another: each preparation alone, then each
    // prepared copy sent alone.
    void parts(const QStringList &paths, double *prepareSeconds, double *sendSeconds)
    {
        // Every prepared copy is kept before any is sent, so no preparation overlaps a send. This
        // gives the two step times that the overlapped run is compared with.
        UploadPreparer::Options options;
        options.resize = true;
        options.limits = QSize(1024, 1024);
        options.fileAsItIs = true;
        std::vector<UploadData> prepared;
        std::vector<SendFileInfo> infos;
        QElapsedTimer timer;
        timer.start();
        for (const QString &path : paths) {
            UploadData data;
            SendFileInfo info;
            if (!UploadPreparer::prepareUpload(
                     PhotoFields{path, QString(), QString(), QString(), QString()}, options, &data,
                     &info)
                     .ok)
                qFatal("cannot prepare %s", qPrintable(path));
            prepared.push_back(data);
            infos.push_back(info);
        }
        *prepareSeconds = timer.nsecsElapsed() / 1e9;
        // Sends through the session's own client, so the connection and login are the ones the
        // runs use.
        GalleryBackend *client = m_session.client();
        timer.restart();
        for (std::size_t i = 0; i < prepared.size(); ++i) {
            GallerySendFileAnswer answer;
            QSignalSpy done(client, &GalleryBackend::send_file_finished);
            if (!client->send_file(album, infos[i], prepared[i], &answer) || !done.wait(60000) ||
                done.at(0).at(0).toBool() || answer.m_status != 0)
                qFatal("cannot send a prepared copy");
        }
        *sendSeconds = timer.nsecsElapsed() / 1e9;
    }

private:
    GallerySession m_session;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The machine is shared: single runs swing widely, so several runs interleaved.
    const int runs = qMax(7, qEnvironmentVariableIntValue("VELBRIN_BENCH_RUNS"));
    // Lets the finished spy store UploadRun::Summary in a QVariant so it can be read back with
    // value<>().
    qRegisterMetaType<UploadRun::Summary>();

    DiscardSink sink;
    if (!sink.start()) {
        std::fprintf(stderr, "cannot start the discarding sink\n");
        return 1;
    }
    const QString url = sink.url();
    const QString curlPath = QStandardPaths::findExecutable(QStringLiteral("curl"));
    QTemporaryDir dir;
    std::printf("bench_upload: discarding sink at %s, median of %d runs, load average %s\n",
                qPrintable(url), runs, qPrintable(benchfigures::loadAverage()));
    std::printf("peak: VmHWM (reset through /proc/self/clear_refs) above VmRSS before the "
                "upload; curl: its whole maximum resident size\n");

    bool allMet = true;
    // Each size gets its own photo and its own logged-in SinglePhoto.
    for (const int megabytes : {30, 200}) {
        const qint64 size = qint64(megabytes) * 1024 * 1024;
        const QString photo = dir.filePath(QStringLiteral("photo-%1.jpg").arg(megabytes));
        if (!writeRandomPhoto(photo, size)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(photo));
            return 1;
        }
        SinglePhoto bench(url, photo, size);
        // The untimed warm-ups run once per size, before any figure is kept.
        bench.sendFile(); // warm-up: connection, threads, page cache
        bench.qtMultipart();

        QList<double> oursRate, oursPeak, refRate, refPeak, curlRate, curlPeak, memRate, memPeak;
        QList<double> ratios;
        // In each run the four uploads go one after another, so load that changes over time
        // touches all of them alike.
        for (int run = 0; run < runs; ++run) {
            const Figure ours = bench.sendFile();
            const Figure ref = bench.qtMultipart();
            ratios << ours.mibPerS / ref.mibPerS;
            oursRate << ours.mibPerS;
            oursPeak << ours.peakMiB;
            refRate << ref.mibPerS;
            refPeak << ref.peakMiB;
            if (!curlPath.isEmpty()) {
                const Figure viaCurl = bench.curl(curlPath);
                curlRate << viaCurl.mibPerS;
                curlPeak << viaCurl.peakMiB;
            }
            const Figure memory = bench.sendFromMemory();
            memRate << memory.mibPerS;
            memPeak << memory.peakMiB;
        }
        // Each run's ratio: the two uploads ran next to each other under the same load.
        const double ratio = median(ratios);
        // The goal checks the worst peak of all runs, not the median.
        const double peak = *std::max_element(oursPeak.cbegin(), oursPeak.cend());
        std::printf("upload %d MiB photo: send_file from the file %.1f MiB/s, peak +%.1f MiB  |  "
                    "reference QHttpMultiPart(QFile) %.1f MiB/s, peak +%.1f MiB\n",
                    megabytes, median(oursRate), median(oursPeak), median(refRate),
                    median(refPeak));
        if (!curlPath.isEmpty())
            std::printf("upload %d MiB photo: curl -F %.1f MiB/s, max RSS %.1f MiB (send_file / "
                        "curl: %.2f)\n",
                        megabytes, median(curlRate), median(curlPeak),
                        median(oursRate) / median(curlRate));
        else
            std::printf("upload %d MiB photo: curl not installed, no curl -F figure\n", megabytes);
        std::printf("upload %d MiB photo: info: send_file of the photo read into memory (the "
                    "former Gallery2 path) %.1f MiB/s, peak +%.1f MiB\n",
                    megabytes, median(memRate), median(memPeak));
        std::printf("upload %d MiB photo: send_file / QHttpMultiPart %.2f, median of the runs' "
                    "ratios (%.2f-%.2f) (goal >= 0.90), worst peak above idle %.1f MiB (goal <= "
                    "16)\n",
                    megabytes, ratio, *std::min_element(ratios.cbegin(), ratios.cend()),
                    *std::max_element(ratios.cbegin(), ratios.cend()), peak);
        // Both goals must hold for every size. For example, a ratio of 0.93 with a worst peak of
        // 12 MiB keeps allMet true.
        allMet = allMet && ratio >= 0.9 && peak <= 16;
        QFile::remove(photo);
    }

    // From here on, answers keep their connection, so a run's uploads share one connection as they
    // would with a web server.
    DiscardSink::keepAlive = true;
    RunBench runs_(url);
    {
        // Large photos as they are: memory over a whole run.
        QStringList paths;
        // Four random 100 MiB files, 400 MiB in all, against a 16 MiB goal: keeping even one photo
        // in memory would break it.
        for (int i = 1; i <= 4; ++i) {
            paths << dir.filePath(QStringLiteral("large-%1.jpg").arg(i));
            if (!writeRandomPhoto(paths.last(), 100LL * 1024 * 1024))
                return 1;
        }
        // The one-photo warm-up is not timed.
        runs_.run(paths.mid(0, 1), false); // warm-up
        const RunBench::Outcome outcome = runs_.run(paths, false);
        std::printf("run of 4 photos of 100 MiB sent as they are: %.2f s, %.1f MiB/s, peak above "
                    "idle over the run +%.1f MiB (goal <= 16)\n",
                    outcome.seconds, outcome.bytes / mib / outcome.seconds, outcome.peakMiB);
        allMet = allMet && outcome.peakMiB <= 16;
        for (const QString &path : paths)
            QFile::remove(path);
    }
    {
        // Resized 12-MP photos: preparing the next one while one is on the wire.
        QStringList paths;
        for (int i = 0; i < 4; ++i) {
            const QString path = dir.filePath(QStringLiteral("camera-%1.jpg").arg(i + 1));
            // Four distinct 12-MP pictures saved at quality 92, each with metadata, so resizing
            // has real pixels and metadata to carry.
            if (!cameraLikePicture(QSize(4000, 3000), quint32(11 + i)).save(path, "jpg", 92) ||
                !writeCameraMetadata(path, QSize(4000, 3000), QString(),
                                     QStringLiteral("Shot from the pier")))
                return 1;
            paths << path;
        }
        // The other 16 photos are copies, cycling through the four: camera-5 is camera-1, camera-6
        // is camera-2, and so on up to camera-20.
        for (int i = 4; i < 20; ++i) {
            paths << dir.filePath(QStringLiteral("camera-%1.jpg").arg(i + 1));
            QFile::copy(paths.at(i % 4), paths.last());
        }
        QList<double> wall, prepare, send, peaks;
        runs_.run(paths.mid(0, 2), true); // warm-up
        for (int run = 0; run < runs; ++run) {
            double prepareSeconds = 0, sendSeconds = 0;
            // parts comes first in each run, so both the overlapped run and its steps alone face
            // the same load.
            runs_.parts(paths, &prepareSeconds, &sendSeconds);
            const RunBench::Outcome outcome = runs_.run(paths, true);
            wall << outcome.seconds;
            peaks << outcome.peakMiB;
            prepare << prepareSeconds;
            send << sendSeconds;
        }
        const double sum = median(prepare) + median(send);
        const double longer = qMax(median(prepare), median(send));
        std::printf("run of 20 resized 12-MP photos: wall %.2f s  |  steps alone: prepare %.2f s "
                    "+ send %.2f s = %.2f s, the longer %.2f s\n",
                    median(wall), median(prepare), median(send), sum, longer);
        std::printf("run of 20 resized 12-MP photos: wall / sum of steps %.2f, wall / longer step "
                    "%.2f (goal: about max(prepare, send), not the sum), peak above idle +%.1f "
                    "MiB\n",
                    median(wall) / sum, median(wall) / longer, median(peaks));
        // The run must take under 90% of the steps' sum. For example, with prepare 6 s and send 4
        // s the sum is 10 s, so the wall time must be under 9 s.
        allMet = allMet && median(wall) < 0.9 * sum;
    }
    std::printf("bench_upload: load average at the end %s; goals %s\n",
                qPrintable(benchfigures::loadAverage()), allMet ? "met" : "NOT met");
    // Returns 0 whether or not the goals were met; only the printed line reports them.
    return 0;
}
