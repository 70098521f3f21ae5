#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "support/photofixtures.h"
#include "upload/uploadlog.h"
#include "upload/uploadpreparer.h"

#include <cmath>
#include <exiv2/exiv2.hpp>
#include <memory>

namespace {

const QSize Limits1024(1024, 1024);

// Fine shapes and grain, compressing to about the size of a camera JPEG: a wrong filter in
// the scaled path falls below 40 dB on it. (The pixel noise of makePicture is a worst case
// that no reduced decode follows to 40 dB.)
QImage makeDetailedPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 27) - 16;
            const double wave =
                40 * std::sin(x / 9.25) * std::cos(y / 13.25) + 30 * std::sin((x + y) / 52.75);
            line[x] = qRgb(qBound(0, int(90 + x * 120 / size.width() + wave) + grain, 255),
                           qBound(0, int(110 + wave + y * 60 / size.height()) + grain, 255),
                           qBound(0, int(160 - y * 100 / size.height() - wave) + grain, 255));
        }
    }
    return image;
}

std::unique_ptr<Exiv2::Image> openExiv2(const QString &path)
{
    return std::unique_ptr<Exiv2::Image>(
        Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString()).release());
}

void addIptcString(Exiv2::IptcData &iptc, const char *key, const char *text)
{
    Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::string);
    value->read(text);
    iptc.add(Exiv2::IptcKey(key), value.get());
}

// Gives the file the metadata a camera and a photo manager would have written.
void writeTestMetadata(const QString &path, const QSize &size)
{
    auto image = openExiv2(path);
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Velbrin Camera Works";
    exif["Exif.Image.Model"] = "VX-100";
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Photo.DateTimeOriginal"] = "2023:05:17 14:32:08";
    exif["Exif.Photo.PixelXDimension"] = uint32_t(size.width());
    exif["Exif.Photo.PixelYDimension"] = uint32_t(size.height());
    Exiv2::IptcData iptc;
    addIptcString(iptc, "Iptc.Application2.Caption", "Harbour at dawn");
    addIptcString(iptc, "Iptc.Application2.Keywords", "harbour");
    addIptcString(iptc, "Iptc.Application2.Keywords", "boats");
    image->setExifData(exif);
    image->setIptcData(iptc);
    image->setComment("Shot from the pier");
    image->writeMetadata();
}

QString makePhoto(const QString &path, const QSize &size, const char *format = "jpg")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!noisePicture(size).save(path, format, 90))
        return QString();
    writeTestMetadata(path, size);
    return path;
}

UploadPreparer::Options preparation(bool resize, const QSize &limits = Limits1024)
{
    UploadPreparer::Options options;
    options.resize = resize;
    options.limits = limits;
    return options;
}

PhotoFields photo(const QString &path, const QString &header = QString())
{
    PhotoFields fields;
    fields.img_path = path;
    fields.header = header;
    return fields;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

struct Metadata
{
    QStringList exif;
    QStringList iptc;
    QString comment;
};

Metadata metadataOf(Exiv2::Image &image)
{
    image.readMetadata();
    Metadata metadata;
    for (const auto &datum : image.exifData())
        metadata.exif << QString::fromStdString(datum.key() + " = " + datum.toString());
    for (const auto &datum : image.iptcData())
        metadata.iptc << QString::fromStdString(datum.key() + " = " + datum.toString());
    metadata.comment = QString::fromStdString(image.comment());
    return metadata;
}

Metadata metadataOfFile(const QString &path)
{
    return metadataOf(*openExiv2(path));
}

Metadata metadataOfBytes(const QByteArray &bytes)
{
    std::unique_ptr<Exiv2::Image> image(
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.constData()),
                                  long(bytes.size()))
            .release());
    return metadataOf(*image);
}

QSize decodedSize(const QByteArray &bytes, QByteArray *format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    *format = reader.format();
    return reader.read().size();
}

// Values of every quantisation table of a JPEG; libjpeg writes only 1s at quality 100.
QList<int> jpegQuantizers(const QByteArray &jpeg)
{
    QList<int> values;
    const auto byte = [&jpeg](int at) { return int(uchar(jpeg.at(at))); };
    int at = 2;
    while (at + 4 <= jpeg.size() && byte(at) == 0xFF) {
        const int marker = byte(at + 1);
        const int length = byte(at + 2) << 8 | byte(at + 3);
        if (marker == 0xDA)
            break;
        if (marker == 0xDB) {
            for (int p = at + 4; p < at + 2 + length;) {
                const bool wide = byte(p) >> 4;
                ++p;
                for (int i = 0; i < 64; ++i, p += wide ? 2 : 1)
                    values << (wide ? byte(p) << 8 | byte(p + 1) : byte(p));
            }
        }
        at += 2 + length;
    }
    return values;
}

// The plain way to the uploaded pixels: full decode, resizeImage, quality 100, decoded again.
QImage fullDecodeResult(const QString &path, const QSize &limits)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    QImage image = reader.read();
    UploadPreparer::resizeImage(image, limits);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpg", 100);
    return QImage::fromData(encoded, "jpg");
}

QString exiv2Tool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("exiv2"), arguments);
    if (!process.waitForFinished(30000))
        return QStringLiteral("<exiv2 did not finish>");
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// A fixture folder, and the temporary folder the preparation sees (TMPDIR) inside it, so
/// that what it leaves behind can be checked.
class Scratch
{
public:
    Scratch() : m_oldTmpdir(qgetenv("TMPDIR"))
    {
        QDir(m_root.path()).mkpath(QStringLiteral("tmp"));
        qputenv("TMPDIR", QFile::encodeName(tmp()));
    }
    ~Scratch()
    {
        if (m_oldTmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTmpdir);
    }

    bool isValid() const { return m_root.isValid() && QDir::tempPath() == tmp(); }
    QString tmp() const { return m_root.filePath(QStringLiteral("tmp")); }
    QString path(const QString &name) const { return m_root.filePath(name); }
    QStringList leftovers() const
    {
        return QDir(tmp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                     QDir::System);
    }

private:
    QByteArray m_oldTmpdir;
    QTemporaryDir m_root;
};

enum class Fixture
{
    DeletedFile,
    Folder,
    TextFile,
    JpegWithoutPicture,
    UnknownSuffix,
    Bmp,
    NoTemporaryFolder,
};

enum class TextArg
{
    None,
    SourcePath,
    TempPath,
};

} // namespace

class TestUploadPreparer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void resizeImage_data();
    void resizeImage();

    void prepareWithoutResize_data();
    void prepareWithoutResize();
    void prepareResized_data();
    void prepareResized();
    void prepareResizedMatchesFullDecode_data();
    void prepareResizedMatchesFullDecode();
    void prepareResizedMatchesExiv2Tool();
    void prepareResizedPng();
    void prepareNonAsciiPath();
    void prepareFailures_data();
    void prepareFailures();
};

void TestUploadPreparer::initTestCase()
{
    // The trace lines are part of the behaviour; CTest switches the category off.
    const_cast<QLoggingCategory &>(lcUpload()).setEnabled(QtDebugMsg, true);
}

void TestUploadPreparer::resizeImage_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QSize>("limits");
    QTest::addColumn<QSize>("expected");

    QTest::addRow("landscape over both limits goes by width")
        << QSize(4000, 3000) << Limits1024 << QSize(1024, 768);
    QTest::addRow("portrait over both limits goes by height, width rounded")
        << QSize(2000, 3000) << Limits1024 << QSize(683, 1024);
    QTest::addRow("square goes by width even under a smaller height limit")
        << QSize(2000, 2000) << QSize(1024, 800) << QSize(1024, 1024);
    QTest::addRow("one pixel over both limits")
        << QSize(1025, 1025) << Limits1024 << QSize(1024, 1024);
    QTest::addRow("wide but within the height limit")
        << QSize(3000, 800) << Limits1024 << QSize(3000, 800);
    QTest::addRow("tall but within the width limit")
        << QSize(800, 3000) << Limits1024 << QSize(800, 3000);
    QTest::addRow("exactly at the limits") << Limits1024 << Limits1024 << Limits1024;
    QTest::addRow("no width limit keeps a landscape")
        << QSize(4000, 3000) << QSize(0, 1024) << QSize(4000, 3000);
    QTest::addRow("no width limit still scales a portrait")
        << QSize(2000, 3000) << QSize(0, 1024) << QSize(683, 1024);
    QTest::addRow("no height limit keeps a portrait")
        << QSize(2000, 3000) << QSize(1024, 0) << QSize(2000, 3000);
    QTest::addRow("null image stays null") << QSize(0, 0) << Limits1024 << QSize(0, 0);
    QTest::addRow("each side rounded, not cut")
        << QSize(3001, 2001) << Limits1024 << QSize(1024, 683);
    QTest::addRow("short side that would round to nothing keeps the image")
        << QSize(5000, 2) << QSize(1, 1) << QSize(5000, 2);
}

void TestUploadPreparer::resizeImage()
{
    QFETCH(QSize, imageSize);
    QFETCH(QSize, limits);
    QFETCH(QSize, expected);

    QImage image;
    if (!imageSize.isEmpty()) {
        image = QImage(imageSize, QImage::Format_RGB32);
        image.fill(qRgb(200, 120, 40));
    }
    UploadPreparer::resizeImage(image, limits);

    QCOMPARE(image.size(), expected);
    // The scaled JPEG read asks the decoder for this size before there are any pixels.
    QCOMPARE(UploadPreparer::resizedSize(imageSize, limits), expected);
    if (!expected.isEmpty())
        QCOMPARE(image.pixel(expected.width() / 2, expected.height() / 2), qRgb(200, 120, 40));
}

void TestUploadPreparer::prepareWithoutResize_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("expectedCaption");

    QTest::addRow("header is the caption") << "Harbour"
                                           << "Harbour";
    QTest::addRow("empty header gives the file name") << ""
                                                      << "pier.jpg";
}

void TestUploadPreparer::prepareWithoutResize()
{
    QFETCH(QString, header);
    QFETCH(QString, expectedCaption);

    Scratch scratch;
    QVERIFY(scratch.isValid());
    const QString path = makePhoto(scratch.path("photos/pier.jpg"), QSize(1600, 1200));
    QVERIFY(!path.isEmpty());

    PhotoFields fields{path, header, "Morning", "Fishing boats\nleave the harbour", "sea,boats"};
    QByteArray data;
    SendFileInfo info;
    const auto result = UploadPreparer::prepare(fields, preparation(false), &data, &info);

    QVERIFY(result.ok);
    QVERIFY(result.title.isEmpty() && result.text.isEmpty() && result.reason.isEmpty());
    QCOMPARE(data, fileBytes(path));
    QCOMPARE(info.file_name, "pier.jpg");
    QCOMPARE(info.caption, expectedCaption);
    QCOMPARE(info.summary, "Morning");
    QCOMPARE(info.description, "Fishing boats\nleave the harbour");
    QCOMPARE(info.tags, "sea,boats");
    QCOMPARE(scratch.leftovers(), QStringList());
}

void TestUploadPreparer::prepareResized_data()
{
    QTest::addColumn<QSize>("photoSize");
    QTest::addColumn<QSize>("limits");
    QTest::addColumn<QSize>("expected");

    QTest::addRow("4000x3000 to 1024x768") << QSize(4000, 3000) << Limits1024 << QSize(1024, 768);
    QTest::addRow("3000x800 keeps its size") << QSize(3000, 800) << Limits1024 << QSize(3000, 800);
    QTest::addRow("2000x3000 portrait to 683x1024")
        << QSize(2000, 3000) << Limits1024 << QSize(683, 1024);
    QTest::addRow("no width limit, 4000x3000 keeps its size")
        << QSize(4000, 3000) << QSize(0, 1024) << QSize(4000, 3000);
    QTest::addRow("no width limit, 2000x3000 portrait to 683x1024")
        << QSize(2000, 3000) << QSize(0, 1024) << QSize(683, 1024);
}

void TestUploadPreparer::prepareResized()
{
    QFETCH(QSize, photoSize);
    QFETCH(QSize, limits);
    QFETCH(QSize, expected);

    Scratch scratch;
    QVERIFY(scratch.isValid());
    const QString path = makePhoto(scratch.path("photo.jpg"), photoSize);
    QVERIFY(!path.isEmpty());
    const QByteArray original = fileBytes(path);

    QByteArray data;
    SendFileInfo info;
    QTest::ignoreMessage(QtDebugMsg, "m_resize_mode = resize");
    const auto result =
        UploadPreparer::prepare(photo(path, "Dawn"), preparation(true, limits), &data, &info);

    QVERIFY2(result.ok, qPrintable(result.title + ": " + result.text));
    QCOMPARE(info.file_name, "photo.jpg");
    QCOMPARE(info.caption, "Dawn");
    QVERIFY(data != original);
    QByteArray format;
    QCOMPARE(decodedSize(data, &format), expected);
    QCOMPARE(format, "jpeg");
    const QList<int> quantizers = jpegQuantizers(data);
    QVERIFY(!quantizers.isEmpty());
    QCOMPARE(quantizers, QList<int>(quantizers.size(), 1));

    const Metadata source = metadataOfFile(path);
    const Metadata uploaded = metadataOfBytes(data);
    QVERIFY(source.exif.contains("Exif.Image.Orientation = 6"));
    QVERIFY(source.iptc.contains("Iptc.Application2.Keywords = boats"));
    QCOMPARE(uploaded.exif, source.exif);
    QCOMPARE(uploaded.iptc, source.iptc);
    QCOMPARE(uploaded.comment, "Shot from the pier");

    QCOMPARE(fileBytes(path), original);
    QCOMPARE(scratch.leftovers(), QStringList());
}

void TestUploadPreparer::prepareResizedMatchesFullDecode_data()
{
    QTest::addColumn<QSize>("photoSize");
    QTest::addColumn<bool>("grey");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<bool>("identical");

    QTest::addRow("landscape, decoded at 3/8")
        << QSize(4000, 3000) << false << QSize(1024, 768) << false;
    QTest::addRow("grey, decoded at 1/2") << QSize(2400, 1800) << true << QSize(1024, 768) << false;
    QTest::addRow("odd sides take the full decode")
        << QSize(2001, 3001) << false << QSize(683, 1024) << true;
}

void TestUploadPreparer::prepareResizedMatchesFullDecode()
{
    QFETCH(QSize, photoSize);
    QFETCH(bool, grey);
    QFETCH(QSize, expected);
    QFETCH(bool, identical);

    Scratch scratch;
    QVERIFY(scratch.isValid());
    const QString path = scratch.path("photo.jpg");
    QImage picture = makeDetailedPicture(photoSize);
    if (grey)
        picture.convertTo(QImage::Format_Grayscale8);
    QVERIFY(picture.save(path, "jpg", 90));
    writeTestMetadata(path, photoSize);

    QByteArray data;
    SendFileInfo info;
    QTest::ignoreMessage(QtDebugMsg, "m_resize_mode = resize");
    const auto result = UploadPreparer::prepare(photo(path), preparation(true), &data, &info);
    QVERIFY2(result.ok, qPrintable(result.title + ": " + result.text));

    const QImage reference = fullDecodeResult(path, Limits1024);
    const QImage uploaded = QImage::fromData(data, "jpg");
    QCOMPARE(reference.size(), expected);
    QCOMPARE(uploaded.size(), expected);
    QCOMPARE(uploaded.format(), reference.format());
    if (identical)
        QCOMPARE(uploaded, reference);
    const double quality = psnr(uploaded, reference);
    QVERIFY2(quality >= 40.0, qPrintable(QString::number(quality, 'f', 2) + " dB"));

    const Metadata source = metadataOfFile(path);
    const Metadata sent = metadataOfBytes(data);
    QCOMPARE(sent.exif, source.exif);
    QCOMPARE(sent.iptc, source.iptc);
    QCOMPARE(sent.comment, "Shot from the pier");
}

void TestUploadPreparer::prepareResizedMatchesExiv2Tool()
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiv2")).isEmpty())
        QSKIP("the exiv2 command-line tool is not installed");
    Scratch scratch;
    QVERIFY(scratch.isValid());
    const QString path = makePhoto(scratch.path("source.jpg"), QSize(4000, 3000));
    QVERIFY(!path.isEmpty());

    QByteArray data;
    SendFileInfo info;
    QTest::ignoreMessage(QtDebugMsg, "m_resize_mode = resize");
    QVERIFY(UploadPreparer::prepare(photo(path), preparation(true), &data, &info).ok);
    const QString uploaded = scratch.path("uploaded.jpg");
    writeBytes(uploaded, data);

    const QString sourceTags = exiv2Tool({"-pa", path});
    QVERIFY2(sourceTags.contains(
                 QRegularExpression("Exif.Image.Make +Ascii +\\d+ +Velbrin Camera Works")),
             qPrintable(sourceTags));
    QVERIFY(sourceTags.contains(QRegularExpression("Exif.Image.Orientation .*right, top")));
    QCOMPARE(sourceTags.count("Iptc.Application2.Keywords"), 2);
    QCOMPARE(exiv2Tool({"-pa", uploaded}), sourceTags);
    QCOMPARE(exiv2Tool({"-pc", uploaded}), "Shot from the pier\n");
    QVERIFY(exiv2Tool({"-ps", uploaded}).contains("1024 x 768"));
}

void TestUploadPreparer::prepareResizedPng()
{
    Scratch scratch;
    QVERIFY(scratch.isValid());
    const QString path = makePhoto(scratch.path("chart.png"), QSize(1600, 1200), "png");
    QVERIFY(!path.isEmpty());

    QByteArray data;
    SendFileInfo info;
    QTest::ignoreMessage(QtDebugMsg, "m_resize_mode = resize");
    const auto result =
        UploadPreparer::prepare(photo(path), preparation(true, QSize(800, 800)), &data, &info);

    QVERIFY2(result.ok, qPrintable(result.title + ": " + result.text));
    QCOMPARE(info.caption, "chart.png");
    QByteArray format;
    QCOMPARE(decodedSize(data, &format), QSize(800, 600));
    QCOMPARE(format, "png");
    const Metadata source = metadataOfFile(path);
    const Metadata uploaded = metadataOfBytes(data);
    QVERIFY(source.exif.contains("Exif.Image.Make = Velbrin Camera Works"));
    QCOMPARE(uploaded.exif, source.exif);
    QCOMPARE(uploaded.iptc, source.iptc);
    QCOMPARE(uploaded.comment, "Shot from the pier");
    QCOMPARE(scratch.leftovers(), QStringList());
}

void TestUploadPreparer::prepareNonAsciiPath()
{
    Scratch scratch;
    QVERIFY(scratch.isValid());
    const QString path = makePhoto(
        scratch.path(QString::fromUtf8("Fotos Ünïcode/Straße am Meer €.jpg")), QSize(1600, 1200));
    QVERIFY(!path.isEmpty());

    QByteArray data;
    SendFileInfo info;
    QVERIFY(UploadPreparer::prepare(photo(path), preparation(false), &data, &info).ok);
    QCOMPARE(data, fileBytes(path));

    data.clear();
    QTest::ignoreMessage(QtDebugMsg, "m_resize_mode = resize");
    const auto result = UploadPreparer::prepare(photo(path), preparation(true), &data, &info);
    QVERIFY2(result.ok, qPrintable(result.title + ": " + result.text));
    QCOMPARE(info.file_name, QString::fromUtf8("Straße am Meer €.jpg"));
    QByteArray format;
    QCOMPARE(decodedSize(data, &format), QSize(1024, 768));
    QCOMPARE(metadataOfBytes(data).exif, metadataOfFile(path).exif);
    QCOMPARE(scratch.leftovers(), QStringList());
}

void TestUploadPreparer::prepareFailures_data()
{
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<bool>("resizeMode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextArg>("textArg");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("traceLine");

    QTest::addRow("deleted file, resizing off") << Fixture::DeletedFile << false << ""
                                                << "" << TextArg::None << "file not found"
                                                << "";
    QTest::addRow("deleted file, resizing on") << Fixture::DeletedFile << true << ""
                                               << "" << TextArg::None << "file not found"
                                               << "";
    QTest::addRow("folder in place of the file, resizing off")
        << Fixture::Folder << false << "Error"
        << "Error open file %1" << TextArg::SourcePath << "could not open file"
        << "";
    QTest::addRow("text file, resizing on") << Fixture::TextFile << true << ""
                                            << "" << TextArg::None << "could not read metadata"
                                            << "Could not read metadata";
    QTest::addRow("JPEG without picture data, resizing on")
        << Fixture::JpegWithoutPicture << true << "Error save image"
        << "Error save resized image to file %1" << TextArg::TempPath
        << "could not save resized image"
        << "";
    QTest::addRow("suffix that names no image format, resizing on")
        << Fixture::UnknownSuffix << true << "Error save image"
        << "Error save resized image to file %1" << TextArg::TempPath
        << "could not save resized image"
        << "";
    QTest::addRow("BMP, which takes no Exif, resizing on")
        << Fixture::Bmp << true << ""
        << "" << TextArg::None << "could not write metadata"
        << "Could not write metadata";
    QTest::addRow("temporary folder missing, resizing on")
        << Fixture::NoTemporaryFolder << true << "Error save image"
        << "Error get tmp dir" << TextArg::None << "no temporary folder"
        << "";
}

void TestUploadPreparer::prepareFailures()
{
    QFETCH(Fixture, fixture);
    QFETCH(bool, resizeMode);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(TextArg, textArg);
    QFETCH(QString, reason);
    QFETCH(QString, traceLine);

    Scratch scratch;
    QVERIFY(scratch.isValid());
    QString path;
    switch (fixture) {
    case Fixture::DeletedFile:
        path = makePhoto(scratch.path("gone.jpg"), QSize(320, 240));
        QVERIFY(QFile::remove(path));
        break;
    case Fixture::Folder:
        path = scratch.path("folder.jpg");
        QVERIFY(QDir().mkpath(path));
        break;
    case Fixture::TextFile:
        path = scratch.path("notes.jpg");
        writeBytes(path, "These are notes, not a photo.\n");
        break;
    case Fixture::JpegWithoutPicture:
        path = scratch.path("empty.jpg");
        writeBytes(path, QByteArray("\xFF\xD8\xFF\xD9", 4));
        QTest::ignoreMessage(QtWarningMsg, "JPEG datastream contains no image");
        break;
    case Fixture::UnknownSuffix:
        path = makePhoto(scratch.path("photo.xyz"), QSize(320, 240), "jpg");
        break;
    case Fixture::Bmp:
        path = scratch.path("scan.bmp");
        QVERIFY(noisePicture(QSize(320, 240)).save(path, "bmp"));
        break;
    case Fixture::NoTemporaryFolder:
        path = makePhoto(scratch.path("photo.jpg"), QSize(320, 240));
        // A file where the folder should be: no folder can be made inside it.
        writeBytes(scratch.path("not-a-folder"), "x");
        qputenv("TMPDIR", QFile::encodeName(scratch.path("not-a-folder")));
        break;
    }
    QVERIFY(!path.isEmpty());

    if (resizeMode && fixture != Fixture::DeletedFile)
        QTest::ignoreMessage(QtDebugMsg, "m_resize_mode = resize");
    if (!traceLine.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(traceLine));

    QByteArray data;
    SendFileInfo info;
    const auto result = UploadPreparer::prepare(photo(path), preparation(resizeMode), &data, &info);

    QVERIFY(!result.ok);
    QVERIFY(data.isNull());
    QCOMPARE(result.title, title);
    QCOMPARE(result.reason, reason);
    switch (textArg) {
    case TextArg::None:
        QCOMPARE(result.text, text);
        break;
    case TextArg::SourcePath:
        QCOMPARE(result.text, text.arg(path));
        break;
    case TextArg::TempPath: {
        const QString prefix = text.arg(QString());
        QVERIFY2(result.text.startsWith(prefix), qPrintable(result.text));
        const QFileInfo tempFile(result.text.mid(prefix.size()));
        QCOMPARE(tempFile.fileName(), QFileInfo(path).fileName());
        QCOMPARE(QFileInfo(tempFile.absolutePath()).absolutePath(), scratch.tmp());
        break;
    }
    }
    QCOMPARE(scratch.leftovers(), QStringList());
}

QTEST_MAIN(TestUploadPreparer)
#include "tst_uploadpreparer.moc"
