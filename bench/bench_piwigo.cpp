// Memory and throughput of a 30 MB photo sent to Piwigo in chunks read from the file
// (PiwigoClient with UploadData::fromFile), at two chunk sizes, beside the Gallery2 path, which
// holds the whole photo in memory, measured in the same run.
//
// Both test servers run as their own processes (the testgallery program), so what they receive
// counts neither in this process's memory nor against its thread. Peak memory is VmHWM from
// /proc/self/status, reset before each upload by writing 5 to /proc/self/clear_refs; where that
// is not allowed, VmRSS sampled every 2 ms stands in. It is given above the VmRSS measured right
// before the upload starts (the Gallery2 path reads the photo after that point, so it counts).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "gallery/galleryanswer.h"
#include "gallery/piwigoclient.h"
#include "gallery/remotegallery.h"
#include "gallery/sendfileinfo.h"
#include "gallery/uploaddata.h"
#include "support/benchfigures.h"

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {

constexpr double mib = 1024.0 * 1024.0;

// The peak resident size over one upload, from the high-water mark when it can be reset,
// else from samples.
class PeakWatch
{
public:
    PeakWatch()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_sampled = std::max(m_sampled, benchfigures::procStatusKiB("VmRSS") * 1024);
        });
    }

    void start()
    {
        // What the last upload left for deferred deletion (its reply, its body) is not idle.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        m_hwm = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        m_idle = benchfigures::procStatusKiB("VmRSS") * 1024;
        m_sampled = m_idle;
        m_timer.start();
    }

    qint64 idle() const { return m_idle; }

    // Bytes above idle at the highest point since start().
    qint64 stop()
    {
        m_timer.stop();
        m_sampled = std::max(m_sampled, benchfigures::procStatusKiB("VmRSS") * 1024);
        return (m_hwm ? benchfigures::procStatusKiB("VmHWM") * 1024 : m_sampled) - m_idle;
    }

    const char *method() const { return m_hwm ? "VmHWM reset by clear_refs" : "VmRSS sampled"; }

private:
    QTimer m_timer;
    qint64 m_idle = 0;
    qint64 m_sampled = 0;
    bool m_hwm = false;
};

struct Result
{
    qint64 idle = 0;
    qint64 peak_above = 0;
    double seconds = 0;
};

QString find_test_gallery()
{
    const QString given = qEnvironmentVariable("VELBRIN_TESTGALLERY");
    if (!given.isEmpty())
        return given;
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/../tools/testgallery/testgallery");
}

// Starts a test server; its URL, or empty.
QString start_server(QProcess *server, const QStringList &arguments)
{
    server->setProgram(find_test_gallery());
    server->setArguments(QStringList{"--user", "bench", "--password", "bench"} + arguments);
    server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server->start();
    if (!server->waitForStarted(10000) || !server->waitForReadyRead(10000))
        return {};
    return QString::fromLatin1(server->readLine().trimmed());
}

// Random bytes with a JPEG's start: the servers check no more of a photo than that.
bool write_photo(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (qint64 written = 0; written < size; written += block.size()) {
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (written == 0)
            block.replace(0, 3, "\xFF\xD8\xFF");
        if (file.write(block.constData(), qMin<qint64>(block.size(), size - written)) < 0)
            return false;
    }
    return true;
}

template <class Client> bool login(Client *client, const QString &url)
{
    GalleryLoginAnswer answer;
    QSignalSpy done(client, &GalleryBackend::login_finished);
    return client->login(url, QStringLiteral("bench"), QStringLiteral("bench"), &answer) &&
           done.wait(30000) && !done.at(0).at(0).toBool() && answer.m_status == 0;
}

const SendFileInfo info{QStringLiteral("photo.jpg"), QStringLiteral("Caption"),
                        QStringLiteral("Summary"), QStringLiteral("Description"),
                        QStringLiteral("tag")};

Result send_piwigo(PiwigoClient *client, const QString &photo, qint64 size)
{
    PeakWatch watch;
    watch.start();
    QElapsedTimer timer;
    timer.start();
    GallerySendFileAnswer answer;
    QSignalSpy done(client, &GalleryBackend::send_file_finished);
    if (!client->send_file(QStringLiteral("1"), info, UploadData::fromFile(photo, size), &answer) ||
        !done.wait(120000) || done.at(0).at(0).toBool() || answer.m_status != 0)
        qFatal("Piwigo upload failed: %s %s", qPrintable(client->error_string()),
               qPrintable(answer.m_status_text));
    const double seconds = timer.nsecsElapsed() / 1e9;
    return {watch.idle(), watch.stop(), seconds};
}

// Gallery2's add-item takes the photo in one request: the photo is read whole, as UploadRun
// prepares it.
Result send_gallery2(RemoteGallery *client, const QString &photo)
{
    PeakWatch watch;
    watch.start();
    QElapsedTimer timer;
    timer.start();
    QFile file(photo);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the photo");
    const QByteArray data = file.readAll();
    GallerySendFileAnswer answer;
    QSignalSpy done(client, &GalleryBackend::send_file_finished);
    if (!client->send_file(QStringLiteral("15"), info, data, &answer) || !done.wait(120000) ||
        done.at(0).at(0).toBool() || answer.m_status != 0)
        qFatal("Gallery2 upload failed: %s", qPrintable(client->error_string()));
    const double seconds = timer.nsecsElapsed() / 1e9;
    return {watch.idle(), watch.stop(), seconds};
}

template <typename T> T median(QList<T> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

QString load_average()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly)
               ? QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '))
               : QStringLiteral("?");
}

void print(const char *path, qint64 chunk, qint64 size, const QList<Result> &runs)
{
    QList<qint64> idle, peak;
    QList<double> seconds;
    for (const Result &run : runs) {
        idle << run.idle;
        peak << run.peak_above;
        seconds << run.seconds;
    }
    const double s = median(seconds);
    // Peak as a multiple of what one request holds: a chunk, or the whole photo.
    const qint64 unit = chunk > 0 ? chunk : size;
    const QString unitText =
        chunk > 0 ? QStringLiteral("%1 KB chunk").arg(chunk / 1024) : QStringLiteral("whole photo");
    std::printf("%-8s %-15s idle RSS %6.1f MiB  peak above idle %6.2f MiB (max %6.2f) = %.2f x "
                "the %s  %6.3f s  %6.1f MiB/s\n",
                path, qPrintable(unitText), median(idle) / mib, median(peak) / mib,
                *std::max_element(peak.cbegin(), peak.cend()) / mib, double(median(peak)) / unit,
                chunk > 0 ? "chunk" : "photo", s, size / mib / s);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = qMax(5, qEnvironmentVariableIntValue("VELBRIN_BENCH_RUNS"));
    const qint64 size = 30 * 1000 * 1000;

    // The photo on tmpfs when there is one: the disk is not what is measured.
    QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm"))
                          ? QStringLiteral("/dev/shm/bench_piwigo-XXXXXX")
                          : QString());
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    if (!dir.isValid() || !write_photo(photo, size)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(photo));
        return 1;
    }

    QProcess gallery2;
    const QString gallery2Url = start_server(&gallery2, {});
    RemoteGallery remote;
    if (gallery2Url.isEmpty() || !login(&remote, gallery2Url)) {
        std::fprintf(stderr, "cannot start or log in to %s (set VELBRIN_TESTGALLERY)\n",
                     qPrintable(find_test_gallery()));
        return 1;
    }
    {
        PeakWatch probe;
        probe.start();
        std::printf("bench_piwigo: %.1f MB photo, median of %d runs, test servers in their own "
                    "processes, load average %s\npeak memory: %s\n",
                    size / 1e6, runs, qPrintable(load_average()), probe.method());
        probe.stop();
    }

    send_gallery2(&remote, photo); // warm-up: connections, threads, first allocations
    QList<Result> reference;
    for (int run = 0; run < runs; ++run)
        reference << send_gallery2(&remote, photo);
    print("Gallery2", 0, size, reference);

    for (const int chunkKb : {2048, 500}) {
        QProcess piwigo;
        const QString url =
            start_server(&piwigo, {"--kind", "piwigo", "--chunk-kb", QString::number(chunkKb)});
        auto client = std::make_unique<PiwigoClient>();
        if (url.isEmpty() || !login(client.get(), url)) {
            std::fprintf(stderr, "cannot start or log in to the Piwigo test server\n");
            return 1;
        }
        if (client->chunk_bytes() != chunkKb * 1024)
            qFatal("the server said %lld bytes a chunk", client->chunk_bytes());
        send_piwigo(client.get(), photo, size);
        QList<Result> results;
        for (int run = 0; run < runs; ++run)
            results << send_piwigo(client.get(), photo, size);
        print("Piwigo", client->chunk_bytes(), size, results);
        client.reset();
        piwigo.terminate();
        piwigo.waitForFinished(5000);
    }
    std::printf("bench_piwigo: load average at the end %s\n", qPrintable(load_average()));

    gallery2.terminate();
    gallery2.waitForFinished(5000);
    return 0;
}
