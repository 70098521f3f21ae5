// Upload throughput and peak memory of RemoteGallery::send_file against the test gallery,
// beside a plain streamed QNetworkAccessManager upload of the same bytes from the same run.
//
// The test gallery runs as its own process (the testgallery program), so it neither competes
// with the client's thread nor counts in the client's memory. Peak memory is VmHWM from
// /proc/self/status, reset before each upload by writing 5 to /proc/self/clear_refs; it is
// given above the VmRSS measured right before the upload (the photo bytes are read after that
// point, so they count).

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include "gallery/galleryanswer.h"
#include "gallery/httpengine.h"
#include "gallery/httprequest.h"
#include "gallery/remotegallery.h"
#include "gallery/sendfileinfo.h"
#include "support/benchfigures.h"

#include <algorithm>
#include <cstdio>
#include <malloc.h>

namespace {

constexpr double mib = 1024.0 * 1024.0;
const QString album = QStringLiteral("15");

// Returns the resident size the peak is measured from, in bytes.
qint64 start_peak_window()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        qFatal("cannot reset VmHWM through /proc/self/clear_refs");
    clear.close();
    return benchfigures::procStatusKiB("VmRSS") * 1024;
}

qint64 peak_above(qint64 idle)
{
    return benchfigures::procStatusKiB("VmHWM") * 1024 - idle;
}

QString load_average()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly)
               ? QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '))
               : QStringLiteral("?");
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

struct Result
{
    double mib_per_s = 0;
    double peak_factor = 0;
};

// The session a reference upload needs: the test gallery checks cookie and token.
struct Session
{
    QByteArray cookie;
    QString token;
};

class UploadBench
{
public:
    UploadBench(const QString &url, const QString &photo, qint64 photo_size)
        : m_url(url), m_photo(photo), m_photo_size(photo_size)
    {
        m_engine.set_host(m_url);
    }

    bool login()
    {
        GalleryLoginAnswer answer;
        QSignalSpy done(&m_gallery, &RemoteGallery::login_finished);
        if (!m_gallery.login(m_url, QStringLiteral("bench"), QStringLiteral("bench"), &answer) ||
            !done.wait(30000) || done.at(0).at(0).toBool() || answer.m_status != 0)
            return false;

        HttpRequest request(HttpRequest::UrlEncoded, m_engine.host_header(),
                            m_engine.request_path());
        request.add_field(QStringLiteral("g2_controller"), QStringLiteral("remote:GalleryRemote"));
        request.add_field(QStringLiteral("g2_form[protocol_version]"), QStringLiteral("2.14"));
        request.add_field(QStringLiteral("g2_form[cmd]"), QStringLiteral("login"));
        request.add_field(QStringLiteral("g2_form[uname]"), QStringLiteral("bench"));
        request.add_field(QStringLiteral("g2_form[password]"), QStringLiteral("bench"));
        QByteArray answer_body;
        QNetworkReply *reply = post(request, request.body(), &answer_body);
        if (!reply)
            return false;
        m_session.cookie = reply->rawHeader("Set-Cookie").split(';').value(0);
        reply->deleteLater();
        for (const QByteArray &line : answer_body.split('\n')) {
            if (line.startsWith("auth_token="))
                m_session.token = QString::fromLatin1(line.mid(11).trimmed());
        }
        return !m_session.cookie.isEmpty() && !m_session.token.isEmpty();
    }

    // The Velbrin path: the photo is read, then sent as designed.
    Result send_file()
    {
        const qint64 idle = start_peak_window();
        const QByteArray data = read_photo();
        GallerySendFileAnswer answer;
        QSignalSpy done(&m_gallery, &RemoteGallery::send_file_finished);
        QElapsedTimer timer;
        timer.start();
        if (!m_gallery.send_file(album,
                                 SendFileInfo{QStringLiteral("photo.jpg"),
                                              QStringLiteral("Caption"), QStringLiteral("Summary"),
                                              QStringLiteral("Description"), QStringLiteral("tag")},
                                 data, &answer) ||
            !done.wait(120000) || done.at(0).at(0).toBool() || answer.m_status != 0)
            qFatal("send_file failed: %s", qPrintable(m_gallery.error_string()));
        const double seconds = timer.nsecsElapsed() / 1e9;
        return {body_size() / mib / seconds, double(peak_above(idle)) / m_photo_size};
    }

    // The reference: the same body, already in one array, streamed by QNAM from a QBuffer.
    Result streamed_reference()
    {
        const qint64 idle = start_peak_window();
        const HttpRequest shape = add_item_request({});
        QByteArray body;
        body.reserve(body_size());
        body += head_of(shape);
        const qsizetype head = body.size();
        body.resize(head + m_photo_size);
        QFile file(m_photo);
        if (!file.open(QIODevice::ReadOnly) ||
            file.read(body.data() + head, m_photo_size) != m_photo_size)
            qFatal("cannot read the photo");
        body += "\r\n" + closing_of(shape);

        QBuffer buffer(&body);
        buffer.open(QIODevice::ReadOnly);
        QElapsedTimer timer;
        timer.start();
        QByteArray answer;
        QNetworkReply *reply = post(shape, &buffer, &answer);
        const double seconds = timer.nsecsElapsed() / 1e9;
        check_stored(reply, answer);
        return {body.size() / mib / seconds, double(peak_above(idle)) / m_photo_size};
    }

    // For information: the whole body joined in memory first, as the request was built before.
    Result joined_body()
    {
        const qint64 idle = start_peak_window();
        const QByteArray data = read_photo();
        QElapsedTimer timer;
        timer.start();
        const HttpRequest shape = add_item_request({});
        QByteArray body = head_of(shape);
        body += data + "\r\n";
        body += closing_of(shape);
        QByteArray answer;
        QNetworkReply *reply = post(shape, body, &answer);
        const double seconds = timer.nsecsElapsed() / 1e9;
        check_stored(reply, answer);
        return {body.size() / mib / seconds, double(peak_above(idle)) / m_photo_size};
    }

private:
    QByteArray read_photo() const
    {
        QFile file(m_photo);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read the photo");
        return file.readAll();
    }

    // The add-item request of send_file, with data standing for the photo.
    HttpRequest add_item_request(const QByteArray &data) const
    {
        HttpRequest request(HttpRequest::Multipart, m_engine.host_header(),
                            m_engine.request_path());
        request.add_field(QStringLiteral("g2_controller"), QStringLiteral("remote:GalleryRemote"));
        request.add_field(QStringLiteral("g2_form[protocol_version]"), QStringLiteral("2.14"));
        request.add_field(QStringLiteral("g2_authToken"), m_session.token);
        request.add_field(QStringLiteral("g2_form[cmd]"), QStringLiteral("add-item"));
        request.add_field(QStringLiteral("g2_form[set_albumName]"), album);
        request.add_field(QStringLiteral("g2_form[userfile_name]"), QStringLiteral("photo.jpg"));
        request.add_field(QStringLiteral("g2_form[force_filename]"), QStringLiteral("photo.jpg"));
        request.add_field(QStringLiteral("g2_form[caption]"), QStringLiteral("Caption"));
        request.add_field(QStringLiteral("g2_form[extrafield.Summary]"), QStringLiteral("Summary"));
        request.add_field(QStringLiteral("g2_form[extrafield.Description]"),
                          QStringLiteral("Description"));
        request.add_field(QStringLiteral("g2_form[extrafield.Tags]"), QStringLiteral("tag"));
        request.add_file(QStringLiteral("photo.jpg"), data);
        return request;
    }

    static QByteArray closing_of(const HttpRequest &shape)
    {
        return "--" + shape.m_boundary.toLatin1() + "--\r\n";
    }

    // The body up to the photo bytes.
    static QByteArray head_of(const HttpRequest &shape)
    {
        const QByteArray body = shape.body();
        return body.left(body.size() - 2 - closing_of(shape).size());
    }

    qint64 body_size() const { return add_item_request({}).body_size() + m_photo_size; }

    QNetworkRequest network_request(const HttpRequest &request, qint64 length) const
    {
        QNetworkRequest network_request(m_engine.endpoint());
        for (const auto &field : request.header_fields())
            network_request.setRawHeader(field.first, field.second);
        network_request.setRawHeader("Content-Length", QByteArray::number(length));
        if (!m_session.cookie.isEmpty())
            network_request.setRawHeader("Cookie", m_session.cookie);
        network_request.setAttribute(QNetworkRequest::CookieLoadControlAttribute,
                                     QNetworkRequest::Manual);
        network_request.setAttribute(QNetworkRequest::CookieSaveControlAttribute,
                                     QNetworkRequest::Manual);
        return network_request;
    }

    template <typename Body>
    QNetworkReply *post(const HttpRequest &request, const Body &body, QByteArray *answer)
    {
        qint64 length = 0;
        if constexpr (std::is_same_v<Body, QByteArray>)
            length = body.size();
        else
            length = body->size();
        QNetworkReply *reply = m_nam.post(network_request(request, length), body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(120000))
            return nullptr;
        *answer = reply->readAll();
        return reply;
    }

    void check_stored(QNetworkReply *reply, const QByteArray &answer)
    {
        if (!reply || !answer.contains("\nstatus=0"))
            qFatal("reference upload failed: %s", answer.left(200).constData());
        reply->deleteLater();
        QCoreApplication::processEvents();
    }

    QString m_url;
    QString m_photo;
    qint64 m_photo_size = 0;
    HttpEngine m_engine;
    RemoteGallery m_gallery;
    QNetworkAccessManager m_nam;
    Session m_session;
};

QString find_test_gallery()
{
    const QString given = qEnvironmentVariable("VELBRIN_TESTGALLERY");
    if (!given.isEmpty())
        return given;
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/../tools/testgallery/testgallery");
}

bool write_photo(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (qint64 written = 0; written < size; written += block.size()) {
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (written == 0) {
            block[0] = char(0xff);
            block[1] = char(0xd8);
        }
        if (file.write(block.constData(), qMin<qint64>(block.size(), size - written)) < 0)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = qMax(5, qEnvironmentVariableIntValue("VELBRIN_BENCH_RUNS"));

    QProcess server;
    server.setProgram(find_test_gallery());
    server.setArguments({QStringLiteral("--user"), QStringLiteral("bench"),
                         QStringLiteral("--password"), QStringLiteral("bench")});
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start();
    if (!server.waitForStarted(10000) || !server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "cannot start %s (set VELBRIN_TESTGALLERY)\n",
                     qPrintable(server.program()));
        return 1;
    }
    const QString url = QString::fromLatin1(server.readLine().trimmed());

    QTemporaryDir dir;
    std::printf("bench_upload: test gallery process at %s, median of %d runs, load average %s\n",
                qPrintable(url), runs, qPrintable(load_average()));
    std::printf("peak memory: VmHWM (reset through /proc/self/clear_refs) minus VmRSS before "
                "the photo is read, as a multiple of the photo size\n");

    bool all_met = true;
    for (const int megabytes : {30, 60}) {
        const qint64 size = qint64(megabytes) * 1000 * 1000;
        const QString photo = dir.filePath(QStringLiteral("photo-%1.jpg").arg(megabytes));
        if (!write_photo(photo, size)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(photo));
            return 1;
        }
        UploadBench bench(url, photo, size);
        if (!bench.login()) {
            std::fprintf(stderr, "cannot log in to the test gallery\n");
            return 1;
        }
        bench.send_file(); // warm-up: connections, threads, first allocations
        bench.streamed_reference();

        QList<double> ours_rate, ours_peak, ref_rate, ref_peak, joined_rate, joined_peak;
        for (int run = 0; run < runs; ++run) {
            const Result ours = bench.send_file();
            const Result ref = bench.streamed_reference();
            const Result joined = bench.joined_body();
            ours_rate.append(ours.mib_per_s);
            ours_peak.append(ours.peak_factor);
            ref_rate.append(ref.mib_per_s);
            ref_peak.append(ref.peak_factor);
            joined_rate.append(joined.mib_per_s);
            joined_peak.append(joined.peak_factor);
        }
        const double ratio = median(ours_rate) / median(ref_rate);
        const double peak = median(ours_peak);
        std::printf("upload %d MB: send_file %.1f MiB/s, peak %.2fx  reference QNAM streamed "
                    "(QBuffer) %.1f MiB/s, peak %.2fx  info joined in-memory body %.1f MiB/s, "
                    "peak %.2fx\n",
                    megabytes, median(ours_rate), peak, median(ref_rate), median(ref_peak),
                    median(joined_rate), median(joined_peak));
        std::printf("upload %d MB: throughput ratio %.2f (goal >= 0.90)  peak %.2fx file size "
                    "(goal <= 1.30)\n",
                    megabytes, ratio, peak);
        all_met = all_met && ratio >= 0.9 && peak <= 1.3;
    }
    std::printf("bench_upload: load average at the end %s; goals %s\n", qPrintable(load_average()),
                all_met ? "met" : "NOT met");

    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
