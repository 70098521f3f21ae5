// Paths that name no regular file (a FIFO, a device) wherever a path comes in: photos added,
// dropped or listed in an album file, the album file itself, photos sent. None may block the
// program or read without end; each is refused with its path and "not a regular file".

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "photos/albumfile.h"
#include "photos/photoitem.h"
#include "photos/thumbnailloader.h"
#include "photos/thumbviewer.h"
#include "support/photofields.h"
#include "support/testprompter.h"
#include "upload/uploadpreparer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Opens the FIFO for writing and closes it again as soon as a reader opens it: a reader that
// opened it blocking gets an empty stream instead of hanging the test, so a wrong acceptance
// shows as a failed check. Released at the end whether or not anyone read.
class FifoWriter
{
public:
    explicit FifoWriter(const QString &path) : m_path(QFile::encodeName(path))
    {
        m_thread = std::thread([this] {
            const int fd = ::open(m_path.constData(), O_WRONLY);
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~FifoWriter()
    {
        // A reader of our own lets the writer's open return.
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        m_thread.join();
        if (fd >= 0)
            ::close(fd);
    }
    FifoWriter(const FifoWriter &) = delete;
    FifoWriter &operator=(const FifoWriter &) = delete;

private:
    QByteArray m_path;
    std::thread m_thread;
};

// Peak resident memory of this process so far, in MiB.
long peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

class TestSpecialFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void photoPathsRefused_data();
    void photoPathsRefused();
    void albumFileRefused_data();
    void albumFileRefused();
    void sendRefused_data();
    void sendRefused();

private:
    // A special file named name in m_dir: "fifo" makes a FIFO, "zero" a link to /dev/zero.
    QString special(const QString &kind, const QString &name);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FifoWriter> m_writer;
};

void TestSpecialFiles::init()
{
    m_writer.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestSpecialFiles::special(const QString &kind, const QString &name)
{
    const QString path = m_dir->filePath(name);
    if (kind == QLatin1String("fifo")) {
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
            return QString();
        m_writer = std::make_unique<FifoWriter>(path);
    } else if (!QFile::link(QStringLiteral("/dev/zero"), path)) {
        return QString();
    }
    return path;
}

void TestSpecialFiles::photoPathsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("way");

    for (const QString kind : {"fifo", "zero"}) {
        for (const QString way : {"add photos", "one photo", "drop", "album entry"})
            QTest::addRow("%s, %s", qPrintable(kind), qPrintable(way)) << kind << way;
    }
}

// The photo beside the special file is added; the special file gets no item and is named in
// one warning with its reason.
void TestSpecialFiles::photoPathsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, way);

    const QString good = m_dir->filePath(QStringLiteral("good.jpg"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(good));
    const QString odd = special(kind, QStringLiteral("odd.jpg"));
    QVERIFY(!odd.isEmpty());

    TestPrompter prompter;
    ThumbViewer list(nullptr, &prompter);
    QSignalSpy refused(&list, &ThumbViewer::signalFilesRefused);
    if (way == QLatin1String("add photos")) {
        list.addFiles({odd, good});
    } else if (way == QLatin1String("one photo")) {
        QVERIFY(!list.addFile(odd));
        QVERIFY(list.addFile(good));
    } else if (way == QLatin1String("drop")) {
        list.addFiles(ThumbViewer::imageFiles(
            {QUrl::fromLocalFile(odd), QUrl::fromLocalFile(m_dir->path())}));
    } else {
        const QString album = m_dir->filePath(QStringLiteral("trip.g2a"));
        QVERIFY(AlbumFile::write(album, {{odd, "Odd", "", "", ""}, {good, "Good", "", "", ""}}));
        list.openAlbum(album);
        // The list is not the album's any more: the entry was left out.
        QVERIFY(list.isModified());
    }

    QCOMPARE(list.count(), 1);
    QCOMPARE(list.item(0)->data(ImgPathRole).toString(), good);
    QCOMPARE(prompter.count(QStringLiteral("warning")), 1);
    const QString reason = QDir::toNativeSeparators(odd) + QStringLiteral(": not a regular file");
    QVERIFY2(prompter.last().text.contains(reason), qPrintable(prompter.last().text));
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.at(0).at(0).toStringList(), QStringList{reason});

    // Decoding on any thread says so too, without opening it.
    const ThumbnailLoader::Images images = ThumbnailLoader::decode(odd);
    QVERIFY(!images.ok);
    QCOMPARE(images.error, QStringLiteral("not a regular file"));
}

void TestSpecialFiles::albumFileRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::addRow("FIFO") << "fifo"
                          << "not a regular file";
    QTest::addRow("link to /dev/zero") << "zero"
                                       << "not a regular file";
    QTest::addRow("file over the size limit") << "large"
                                              << "65.0 MiB, over the limit of 64.0 MiB";
}

// Opening such an album leaves the list as it was and says why, naming the file; dropped, it
// takes the same way.
void TestSpecialFiles::albumFileRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    QString album = m_dir->filePath(QStringLiteral("trip.g2a"));
    if (kind == QLatin1String("large")) {
        // Sparse: nothing is written to the disk.
        QFile file(album);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(AlbumFile::MaxBytes + 1024 * 1024));
    } else {
        album = special(kind, QStringLiteral("trip.g2a"));
        QVERIFY(!album.isEmpty());
    }

    QString error = QStringLiteral("left over");
    QCOMPARE(AlbumFile::read(album, &error), QList<PhotoFields>());
    QCOMPARE(error, reason);

    TestPrompter prompter;
    ThumbViewer list(nullptr, &prompter);
    QVERIFY(list.addFile(QStringLiteral("/nowhere/kept.jpg")));
    QCOMPARE(ThumbViewer::albumFile({QUrl::fromLocalFile(album)}), album);
    list.openAlbum(album);
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.item(0)->data(ImgPathRole).toString(), QStringLiteral("/nowhere/kept.jpg"));
    QCOMPARE(list.albumFileName(), QString());
    QCOMPARE(prompter.count(QStringLiteral("warning")), 1);
    QVERIFY2(prompter.last().text.contains(QDir::toNativeSeparators(album) + ": " + reason),
             qPrintable(prompter.last().text));
}

void TestSpecialFiles::sendRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("resize");
    QTest::addColumn<bool>("turned");

    for (const QString kind : {"fifo", "zero"}) {
        QTest::addRow("%s as it is", qPrintable(kind)) << kind << false << false;
        QTest::addRow("%s resized", qPrintable(kind)) << kind << true << false;
        QTest::addRow("%s turned", qPrintable(kind)) << kind << false << true;
    }
}

// A photo replaced by a special file after it was added: the preparation fails at once with
// the path and the reason, and reads nothing (/dev/zero would fill the memory).
void TestSpecialFiles::sendRefused()
{
    QFETCH(QString, kind);
    QFETCH(bool, resize);
    QFETCH(bool, turned);

    const QString path = special(kind, QStringLiteral("photo.jpg"));
    QVERIFY(!path.isEmpty());
    PhotoFields fields{path, "", "", "", ""};
    if (turned)
        fields.transform = PhotoTransform::rotateRight();
    UploadPreparer::Options options;
    options.resize = resize;
    options.limits = QSize(800, 600);
    QByteArray data("untouched");
    SendFileInfo info;
    const long before = peakMiB();
    const UploadPreparer::Result result = UploadPreparer::prepare(fields, options, &data, &info);

    QVERIFY(!result.ok);
    QCOMPARE(result.reason, QStringLiteral("not a regular file"));
    QCOMPARE(result.text, path + QStringLiteral(" cannot be sent: not a regular file."));
    QCOMPARE(data, QByteArray("untouched"));
    QVERIFY2(peakMiB() - before < 64, qPrintable(QString::number(peakMiB() - before)));
}

QTEST_MAIN(TestSpecialFiles)
#include "tst_specialfiles.moc"
