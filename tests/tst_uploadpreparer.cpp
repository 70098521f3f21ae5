/*
 * Tests UploadPreparer::prepare, prepareUpload, resizeImage and resizedSize by building photo
 * fixtures on disk, running a preparation, and checking the bytes and SendFileInfo it returns.
 * Fixtures are noise, quadrant or detailed pictures saved by Qt, then given Exif, IPTC, a comment
 * and sometimes XMP, either through Exiv2 or by splicing raw JPEG segments. Most tests wrap the
 * run in a Scratch, which points TMPDIR at a private folder so the test can end by asserting that
 * the preparation left no temporary files and did not change the source file. Results are checked
 * against independent paths: a full Qt decode and re-encode, libjpeg quantisation tables,
 * libjpeg-turbo lossless transforms, and the exiv2 command-line tool when it is installed.
 * Expected debug trace lines are declared with QTest::ignoreMessage before each call, which only
 * works because initTestCase switches the upload category on.
 */
#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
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

#include "gallery/uploaddata.h"
#include "photos/phototransform.h"
#include "support/photofixtures.h"
#include "support/readback.h"
#include "upload/uploadlog.h"
#include "upload/uploadpreparer.h"

#include <algorithm>
#include <cmath>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <sys/resource.h>
#include <turbojpeg.h>

namespace {

// The default box for preparation(); a picture is scaled only when it exceeds it, as the
// resizeImage rows show.
const QSize Limits1024(1024, 1024);

// Fine shapes and grain, compressing to about the size of a camera JPEG: a wrong filter in
// the scaled path falls below 40 dB on it. (The pixel noise of makePicture is a worst case
// that no reduced decode follows to 40 dB.)
QImage makeDetailedPicture(const QSize &size)
{
    // RGB32 stores one QRgb per pixel, which is what lets each scanline be written through a QRgb
    // pointer below.
    QImage image(size, QImage::Format_RGB32);
    // A fixed seed gives the same picture on every run, so the 40 dB threshold in
    // prepareResizedMatchesFullDecode is reproducible.
    quint32 seed = 7;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // A 32-bit linear congruential step that relies on unsigned wraparound; only its top
            // bits are used below.
            seed = seed * 1664525u + 1013904223u;
            // The top five bits give 0..31, so the grain ranges from -16 to 15 on every channel.
            const int grain = int(seed >> 27) - 16;
            // The two terms together stay within -70..70, added to or subtracted from each
            // channel's gradient.
            const double wave =
                40 * std::sin(x / 9.25) * std::cos(y / 13.25) + 30 * std::sin((x + y) / 52.75);
            // Each channel is a gradient across the picture plus the wave and grain, clamped to
            // 0..255; at x = 0, y = 0 both sines are 0, so red is 90 plus the grain.
            line[x] = qRgb(qBound(0, int(90 + x * 120 / size.width() + wave) + grain, 255),
                           qBound(0, int(110 + wave + y * 60 / size.height()) + grain, 255),
                           qBound(0, int(160 - y * 100 / size.height() - wave) + grain, 255));
        }
    }
    return image;
}

// The path goes through QFile::encodeName so that non-ASCII paths reach Exiv2 as local 8-bit
// bytes; the factory's pointer is moved into a std::unique_ptr that frees the image.
std::unique_ptr<Exiv2::Image> openExiv2(const QString &path)
{
    return std::unique_ptr<Exiv2::Image>(
        Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString()).release());
}

// Uses add() rather than iptc[key]: the subscript reuses the first dataset with that key, while
// add() appends a new one, which is how the two Keywords entries both survive.
void addIptcString(Exiv2::IptcData &iptc, const char *key, const char *text)
{
    Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::string);
    value->read(text);
    iptc.add(Exiv2::IptcKey(key), value.get());
}

// Gives the file the metadata a camera and a photo manager would have written.
void writeTestMetadata(const QString &path, const QSize &size)
{
    // The metadata is read first so that writeMetadata later keeps the file's other segments; the
    // Exif and IPTC below are built fresh and replace whatever was there.
    auto image = openExiv2(path);
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Velbrin Camera Works";
    exif["Exif.Image.Model"] = "VX-100";
    // Orientation 6 is the Exif value the exiv2 tool prints as "right, top"; hugePicture and the
    // turn tests combine it with the user's turn.
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Photo.DateTimeOriginal"] = "2023:05:17 14:32:08";
    // The pixel dimensions record the size as written; uprightExifLines rewrites exactly these two
    // lines for a turned copy.
    exif["Exif.Photo.PixelXDimension"] = uint32_t(size.width());
    exif["Exif.Photo.PixelYDimension"] = uint32_t(size.height());
    Exiv2::IptcData iptc;
    addIptcString(iptc, "Iptc.Application2.Caption", "Harbour at dawn");
    // These two keywords, in this order, are the "harbour" and "boats" that every keyword test
    // expects ahead of the added ones.
    addIptcString(iptc, "Iptc.Application2.Keywords", "harbour");
    addIptcString(iptc, "Iptc.Application2.Keywords", "boats");
    image->setExifData(exif);
    image->setIptcData(iptc);
    image->setComment("Shot from the pier");
    // Rewrites the file in place, so the caller's picture bytes stay but its metadata segments
    // change.
    image->writeMetadata();
}

// Returns the path on success and an empty string when Qt could not save the picture, which
// callers test with isEmpty().
QString makePhoto(const QString &path, const QSize &size, const char *format = "jpg")
{
    // Creates missing parent folders such as "photos/" inside the scratch folder before saving.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!noisePicture(size).save(path, format, 90))
        return QString();
    writeTestMetadata(path, size);
    return path;
}

// Builds preparation options from the four settings the tests vary; captionFromPhoto and
// fileAsItIs keep whatever defaults Options has unless a test sets them afterwards.
UploadPreparer::Options preparation(bool resize, const QSize &limits = Limits1024,
                                    const QStringList &keywords = QStringList(), int quality = 90)
{
    UploadPreparer::Options options;
    options.resize = resize;
    options.limits = limits;
    options.keywords = keywords;
    options.quality = quality;
    return options;
}

// Only the path and the typed header are set; the transform and other fields keep PhotoFields'
// defaults.
PhotoFields photo(const QString &path, const QString &header = QString())
{
    PhotoFields fields;
    fields.img_path = path;
    fields.header = header;
    return fields;
}

// An unopenable file yields an empty array rather than an error, so comparing against a deleted or
// unreadable file fails the comparison instead of stopping the test.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE inside a void helper mark the test failed and return only from this helper,
// so the caller carries on with a missing or short file.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Metadata as "key = value" lines in Exiv2's listing order, so a QCOMPARE failure shows which line
// differs.
struct Metadata
{
    QStringList exif;
    QStringList iptc;
    QString comment;
};

Metadata metadataOf(Exiv2::Image &image)
{
    // readMetadata must come before the accessors, which are empty until the image has been
    // parsed.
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
    // Exiv2 parses straight from the bytes in memory, so prepared data can be checked without
    // writing it to disk.
    std::unique_ptr<Exiv2::Image> image(
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.constData()),
                                  long(bytes.size()))
            .release());
    return metadataOf(*image);
}

// The IPTC dataset keys the keyword tests read and the prefixes otherIptc filters on.
const char KeywordsKey[] = "Iptc.Application2.Keywords";
const char CharacterSetKey[] = "Iptc.Envelope.CharacterSet";
// The value the preparation is expected to write as the IPTC character set when a non-ASCII
// keyword goes in; writeTitles writes the same value.
const QString Utf8Marker = QStringLiteral("\x1b%G");

// The IPTC lines of Metadata other than the ones keywords may add or change.
QStringList otherIptc(const QStringList &iptc)
{
    // Keeps every line whose key is neither Keywords nor CharacterSet, so a caption or other
    // dataset lost while keywords were written still shows as a difference.
    QStringList other;
    for (const QString &line : iptc) {
        if (!line.startsWith(QLatin1String(KeywordsKey)) &&
            !line.startsWith(QLatin1String(CharacterSetKey)))
            other << line;
    }
    return other;
}

QString xmpPacketOf(const QByteArray &bytes)
{
    std::unique_ptr<Exiv2::Image> image(
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.constData()),
                                  long(bytes.size()))
            .release());
    image->readMetadata();
    // Otherwise Exiv2 hands out the packet re-serialised from its parsed form.
    image->writeXmpFromPacket(true);
    // Returns the raw packet text, so comparing it with HandWrittenXmp tells whether the packet's
    // own layout survived.
    return QString::fromStdString(image->xmpPacket());
}

// Laid out unlike Exiv2's output (no padding, no toolkit name), so a packet re-serialised by
// Exiv2 shows.
const char HandWrittenXmp[] =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
    "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\" xmp:CreatorTool=\"Hand "
    "written\"/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

// Inserted as bytes: Exiv2 itself would write the packet in its own layout.
void addXmpSegment(const QString &path)
{
    // Works on the whole file in memory and writes it back, so the segment lands exactly where it
    // is inserted.
    QByteArray jpeg = fileBytes(path);
    // A JPEG must open with the start-of-image marker; the segment is placed right after it.
    QVERIFY(jpeg.startsWith("\xFF\xD8"));
    // The 28-character XMP namespace URI plus its terminating NUL makes 29 bytes; the explicit
    // length is needed because a plain char pointer would stop at the NUL.
    const QByteArray payload = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + HandWrittenXmp;
    // A JPEG segment length counts its own two length bytes but not the marker; a payload of 100
    // bytes gives 102, written as 0x00 0x66.
    const int length = int(payload.size()) + 2;
    // APP1 marker followed by the big-endian length and the payload.
    const QByteArray segment =
        QByteArray("\xFF\xE1") + char(length >> 8) + char(length & 0xFF) + payload;
    // Offset 2 puts this segment ahead of the Exif APP1 that Exiv2 wrote earlier.
    jpeg.insert(2, segment);
    writeBytes(path, jpeg);
}

// Dates the file in the past, so that a write shows even within the same second.
QDateTime makeOld(const QString &path)
{
    // Any fixed past moment works; it only has to differ from a time a new write would set.
    const QDateTime old(QDate(2020, 1, 2), QTime(3, 4, 5));
    QFile file(path);
    // Qt needs the file open to set its modification time; a failure returns a null QDateTime,
    // which callers reject with isValid().
    if (!file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(old, QFileDevice::FileModificationTime))
        return QDateTime();
    return old;
}

QSize decodedSize(const QByteArray &bytes, QByteArray *format)
{
    // The bytes are read from a QBuffer, so prepared data never has to be written out to be
    // measured.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Auto-transform off gives the size as stored; with it on, the orientation 6 of the fixtures
    // would swap width and height.
    reader.setAutoTransform(false);
    *format = reader.format();
    return reader.read().size();
}

// Values of every quantisation table of a JPEG; libjpeg writes only 1s at quality 100.
QList<int> jpegQuantizers(const QByteArray &jpeg)
{
    // Walks the JPEG segment by segment, starting after the two start-of-image bytes.
    QList<int> values;
    const auto byte = [&jpeg](int at) { return int(uchar(jpeg.at(at))); };
    int at = 2;
    // Stops at the end of the bytes or at anything that is not a marker, so damaged input ends the
    // walk instead of reading out of range.
    while (at + 4 <= jpeg.size() && byte(at) == 0xFF) {
        const int marker = byte(at + 1);
        const int length = byte(at + 2) << 8 | byte(at + 3);
        // Start of scan: entropy-coded data follows with no segment length, so nothing after it
        // can be walked.
        if (marker == 0xDA)
            break;
        // One DQT segment may hold several tables; for each, the high nibble of the first byte is
        // the precision, 0 for 8-bit and 1 for 16-bit entries.
        if (marker == 0xDB) {
            // The segment ends at at + 2 + length; a length of 67 is 2 length bytes, 1 precision
            // byte and 64 one-byte entries, so exactly one table.
            for (int p = at + 4; p < at + 2 + length;) {
                const bool wide = byte(p) >> 4;
                ++p;
                // Every table has 64 entries, one or two bytes each depending on the precision.
                for (int i = 0; i < 64; ++i, p += wide ? 2 : 1)
                    values << (wide ? byte(p) << 8 | byte(p + 1) : byte(p));
            }
        }
        // Skips the two marker bytes and the length-counted body to the next marker.
        at += 2 + length;
    }
    return values;
}

// The tables libjpeg writes for quality.
QList<int> quantizersAtQuality(int quality)
{
    // Encodes a small colour picture in memory at the given quality; since the tables depend on
    // the quality and not on the content, comparing them with a prepared JPEG's tables shows which
    // quality encoded it.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    noisePicture(QSize(64, 48)).save(&buffer, "jpg", quality);
    return jpegQuantizers(encoded);
}

// The plain way to the uploaded pixels: full decode, resizeImage, quality 100, decoded again.
QImage fullDecodeResult(const QString &path, const QSize &limits)
{
    // Auto-transform off matches the preparation, which scales the pixels as stored when the user
    // asks for no turn.
    QImageReader reader(path);
    reader.setAutoTransform(false);
    QImage image = reader.read();
    // The same resize the preparation is expected to use, applied to a full-size decode.
    UploadPreparer::resizeImage(image, limits);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    // Quality 100 keeps the reference's own encoding loss small, so what remains between it and
    // the upload comes mainly from the decoding path.
    image.save(&buffer, "jpg", 100);
    return QImage::fromData(encoded, "jpg");
}

QString exiv2Tool(const QStringList &arguments)
{
    // Runs the tool found on PATH; only its standard output is returned.
    QProcess process;
    process.start(QStringLiteral("exiv2"), arguments);
    // After 30 seconds the placeholder text comes back, so a hung tool shows up as a visible
    // mismatch in the next comparison.
    if (!process.waitForFinished(30000))
        return QStringLiteral("<exiv2 did not finish>");
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// A fixture folder, and the temporary folder the preparation sees (TMPDIR) inside it, so
/// that what it leaves behind can be checked.
class Scratch
{
public:
    // qgetenv returns a null array when TMPDIR is unset, which the destructor tells apart from an
    // empty value. m_root is constructed before this body runs, so it is created under the
    // temporary folder in force before the change.
    Scratch() : m_oldTmpdir(qgetenv("TMPDIR"))
    {
        // The "tmp" subfolder is what the preparation sees; fixtures live beside it, so they never
        // count as leftovers.
        QDir(m_root.path()).mkpath(QStringLiteral("tmp"));
        // Qt reads TMPDIR when asked for the temporary path, so every later preparation in this
        // test writes under tmp().
        qputenv("TMPDIR", QFile::encodeName(tmp()));
    }
    // The body restores TMPDIR first; m_root is destroyed after it and removes the fixtures and
    // tmp() with it.
    ~Scratch()
    {
        // A variable that was unset before is unset again rather than left empty.
        if (m_oldTmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTmpdir);
    }

    // Also checks that Qt now reports tmp() as the temporary path; if it did not, a test would
    // leave files in the real temporary folder and its leftovers check would prove nothing.
    bool isValid() const { return m_root.isValid() && QDir::tempPath() == tmp(); }
    QString tmp() const { return m_root.filePath(QStringLiteral("tmp")); }
    QString path(const QString &name) const { return m_root.filePath(name); }
    // Hidden and system entries are listed too, so a dot-file or stray entry left by a failed
    // write still counts.
    QStringList leftovers() const
    {
        return QDir(tmp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                     QDir::System);
    }

private:
    QByteArray m_oldTmpdir;
    QTemporaryDir m_root;
};

// A camera photo (IPTC caption included) whose titles are then set as given: an empty text
// leaves that field out. Non-ASCII IPTC text is UTF-8 with its character-set marker.
bool writeTitles(const QString &path, const QString &headline, const QString &caption,
                 const QString &description)
{
    // A fixed 1600 x 1200 photo, over the default limits, so the resized rows of captionFromPhoto
    // really scale.
    const QSize size(1600, 1200);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // writeCameraMetadata receives the description, so an empty text there leaves out the Exif
    // description as well.
    if (!noisePicture(size).save(path, "jpg", 90) || !writeCameraMetadata(path, size, description))
        return false;
    try {
        auto image = openExiv2(path);
        image->readMetadata();
        Exiv2::IptcData iptc = image->iptcData();
        // The camera's own caption is removed first, so an empty caption argument really means no
        // caption dataset.
        const auto cameraCaption = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
        if (cameraCaption != iptc.end())
            iptc.erase(cameraCaption);
        if (!caption.isEmpty())
            addIptcString(iptc, "Iptc.Application2.Caption", caption.toUtf8().constData());
        if (!headline.isEmpty())
            addIptcString(iptc, "Iptc.Application2.Headline", headline.toUtf8().constData());
        // The character set is written whether or not the titles are ASCII, so non-ASCII titles
        // are read as UTF-8.
        iptc["Iptc.Envelope.CharacterSet"] = "\x1b%G";
        image->setIptcData(iptc);
        image->writeMetadata();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Quadrants with a little grain, so that a re-encode changes pixels; a JPEG at quality 75, so
// that its tables differ from those of a re-encode at the preparation's 90.
QString makeQuadrantPhoto(const QString &path, const QSize &size)
{
    QImage image = quadrantPicture(size);
    // A different fixed seed from makeDetailedPicture, so the grain is reproducible.
    quint32 seed = 5;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0..15, so the grain ranges from -8 to 7, enough to change
            // pixels on re-encode without blurring the quadrant colours.
            const int grain = int(seed >> 28) - 8;
            line[x] =
                qRgb(qBound(0, qRed(line[x]) + grain, 255), qBound(0, qGreen(line[x]) + grain, 255),
                     qBound(0, qBlue(line[x]) + grain, 255));
        }
    }
    // PNG is saved with Qt's default compression (-1); JPEG at quality 75, whose tables differ
    // from the 90 of a re-encode.
    const bool png = path.endsWith(QLatin1String(".png"));
    return image.save(path, png ? "png" : "jpg", png ? -1 : 75) ? path : QString();
}

// The camera metadata of writeTestMetadata with this orientation, an Exif thumbnail and an
// XMP packet that names the orientation too.
void writeTurnMetadata(const QString &path, const QSize &size, int orientation)
{
    // Starts from the full camera metadata and then changes only what the turn tests need.
    writeTestMetadata(path, size);
    auto image = openExiv2(path);
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    // Replaces the orientation 6 written by writeTestMetadata with the row's own value.
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    QByteArray thumbnail;
    QBuffer buffer(&thumbnail);
    buffer.open(QIODevice::WriteOnly);
    // A 16 x 12 thumbnail gives the Exif thumbnail lines that a turned copy must drop, as
    // uprightExifLines expects.
    quadrantPicture(QSize(16, 12)).save(&buffer, "jpg");
    Exiv2::ExifThumb(exif).setJpegThumbnail(
        reinterpret_cast<const Exiv2::byte *>(thumbnail.constData()), long(thumbnail.size()));
    image->setExifData(exif);
    // A fresh XMP set: the orientation that a lossless turn must reset to 1, and a rating that
    // must come through unchanged.
    Exiv2::XmpData xmp;
    xmp["Xmp.tiff.Orientation"] = std::to_string(orientation);
    xmp["Xmp.xmp.Rating"] = "4";
    image->setXmpData(xmp);
    image->writeMetadata();
}

// The JPEG turned by libjpeg-turbo without decoding; null when that is not exact.
QByteArray losslessTurn(const QByteArray &jpeg, const PhotoTransform &transform)
{
    // Indexed by Exif orientation minus one, in Exif order 1 to 8: none, mirror, half turn,
    // vertical mirror, transpose, right turn, transverse, left turn.
    const int operations[] = {TJXOP_NONE,      TJXOP_HFLIP, TJXOP_ROT180,     TJXOP_VFLIP,
                              TJXOP_TRANSPOSE, TJXOP_ROT90, TJXOP_TRANSVERSE, TJXOP_ROT270};
    tjhandle handle = tjInitTransform();
    tjtransform operation{};
    operation.op = operations[transform.toExif() - 1];
    // With the perfect option tjTransform fails rather than trimming partial edge blocks, so a
    // null result means the turn could not be exact.
    operation.options = TJXOPT_PERFECT;
    // tjTransform allocates the output buffer itself; it is copied into the QByteArray and then
    // freed with tjFree.
    unsigned char *turned = nullptr;
    unsigned long size = 0;
    QByteArray result;
    // One transform is applied; only a zero return fills the result.
    if (tjTransform(handle, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                    static_cast<unsigned long>(jpeg.size()), 1, &turned, &size, &operation, 0) == 0)
        result = QByteArray(reinterpret_cast<const char *>(turned), int(size));
    tjFree(turned);
    tjDestroy(handle);
    return result;
}

QImage decodedAsStored(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Auto-transform off gives the pixels as stored, which is what the corner and reference checks
    // are written against.
    reader.setAutoTransform(false);
    // Converting to RGB32 makes grey JPEGs, colour JPEGs and PNGs comparable pixel for pixel.
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

QByteArray sha256(const QString &path)
{
    // Hashing the whole file catches any byte change, including changes to metadata alone.
    return QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256);
}

// The Exif lines a turned copy of a photo with this Exif must have: the orientation normal,
// the pixel size that of the copy, no thumbnail.
QStringList uprightExifLines(const QStringList &source, const QSize &size)
{
    // Example: for a copy of 768 x 1024, "Exif.Photo.PixelXDimension = 1600" becomes "= 768" and
    // the orientation line becomes "= 1"; every other line passes unchanged and in the same order.
    QStringList lines;
    for (const QString &line : source) {
        // A turned copy carries no thumbnail, so every thumbnail line is dropped rather than
        // rewritten.
        if (line.startsWith(QLatin1String("Exif.Thumbnail.")))
            continue;
        if (line.startsWith(QLatin1String("Exif.Image.Orientation = ")))
            lines << QStringLiteral("Exif.Image.Orientation = 1");
        else if (line.startsWith(QLatin1String("Exif.Photo.PixelXDimension = ")))
            lines << QStringLiteral("Exif.Photo.PixelXDimension = %1").arg(size.width());
        else if (line.startsWith(QLatin1String("Exif.Photo.PixelYDimension = ")))
            lines << QStringLiteral("Exif.Photo.PixelYDimension = %1").arg(size.height());
        else
            lines << line;
    }
    return lines;
}

// Each value selects how prepareFailures builds its bad input.
enum class Fixture
{
    DeletedFile,
    Folder,
    TextFile,
    JpegWithoutPicture,
    EmptyFile,
    UnknownSuffix,
    Bmp,
    NoTemporaryFolder,
};

// Each value selects the file type keywordsByFileType gives the preparation.
enum class KeywordFixture
{
    Png,
    Bmp,
    NotAnImage,
};

// How the %1 in an expected error text is filled: not at all, with the source path, or with a
// temporary path that is checked only by its shape.
enum class TextArg
{
    None,
    SourcePath,
    TempPath,
};

} // namespace

// QTest runs the private slots in the order they are declared here, which the comment on
// hugePicture_data relies on.
class TestUploadPreparer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // First after the start, while the process's peak memory is still small.
    void hugePicture_data();
    void hugePicture();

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
    void prepareSendsFileWhenScalingGainsNothing_data();
    void prepareSendsFileWhenScalingGainsNothing();
    void prepareFailures_data();
    void prepareFailures();
    void captionFromPhoto_data();
    void captionFromPhoto();

    void keywordsWritten_data();
    void keywordsWritten();
    void keywordsByFileType_data();
    void keywordsByFileType();
    void keywordsReadByExiv2Tool();

    void turnedCopy_data();
    void turnedCopy();

    void preparedAsFile_data();
    void preparedAsFile();
};

// const_cast because lcUpload() hands out a const category; without debug output on, every
// expected trace line would be missing and QTest fails a test whose ignored message never arrives.
void TestUploadPreparer::initTestCase()
{
    // The trace lines are part of the behaviour; CTest switches the category off.
    const_cast<QLoggingCategory &>(lcUpload()).setEnabled(QtDebugMsg, true);
}

void TestUploadPreparer::hugePicture_data()
{
    // Whether the preparation scales, the user's turn, the size expected to be sent, and the
    // corner colours.
    QTest::addColumn<bool>("resize");
    QTest::addColumn<int>("turn");   // as an Exif orientation
    QTest::addColumn<QSize>("sent"); // empty: refused
    // Red or blue at top left, top right, bottom left, bottom right of what is sent.
    QTest::addColumn<QString>("corners");

    // Unturned: the red left half stays at both left corners, giving "rbrb" in the order top left,
    // top right, bottom left, bottom right.
    QTest::addRow("scaled") << true << 1 << QSize(1024, 1024) << "rbrb";
    // The file's own orientation turns right, the user's turn once more: upside down.
    QTest::addRow("scaled and turned") << true << 6 << QSize(1024, 1024) << "brbr";
    // Without scaling the whole picture would have to be decoded, so it is refused.
    QTest::addRow("turned at full size: refused") << false << 6 << QSize() << "";
}

// A 16000 x 16000 PNG (about 0.7 MB on disk, 1 GB decoded): scaled for upload it is read
// reduced, with its metadata copied; to be sent whole it is refused, with its size named.
void TestUploadPreparer::hugePicture()
{
    QFETCH(bool, resize);
    QFETCH(int, turn);
    QFETCH(QSize, sent);
    QFETCH(QString, corners);

    // Static, so the 16000 x 16000 PNG is written once and reused by all three data rows; it goes
    // when the process ends.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.png"));
    const QSize size(16000, 16000);
    // Left half red, right half blue.
    if (!QFileInfo::exists(path)) {
        // Written row by row at 8 bits per channel, so the test never holds the whole picture in
        // memory. The row index is ignored because every row is the same.
        QVERIFY(writePngRows(path, size, 8, false, false, [size](int, quint16 *rgba) {
            for (int x = 0; x < size.width(); ++x, rgba += 4) {
                const bool left = x < size.width() / 2;
                rgba[0] = left ? 0xffff : 0;
                rgba[1] = 0;
                rgba[2] = left ? 0 : 0xffff;
                rgba[3] = 0xffff;
            }
        }));
        writeTestMetadata(path, size);
    }
    // Zero-initialised so the later read starts from known values.
    rusage usage{};

    Scratch scratch;
    QVERIFY(scratch.isValid());
    PhotoFields fields = photo(path);
    // The user's turn as a PhotoTransform; 1 means no turn.
    fields.transform = PhotoTransform::fromExif(turn);
    QByteArray data;
    SendFileInfo info;
    // The resize trace line is expected only when scaling is on.
    if (resize)
        QTest::ignoreMessage(QtDebugMsg, "m_resize_mode = resize");
    const auto result = UploadPreparer::prepare(fields, preparation(resize), &data, &info);
    // Measured after the preparation; the peak covers the whole process lifetime, which is why
    // this test runs first.
    getrusage(RUSAGE_SELF, &usage);
    // Decoded whole, the picture alone takes 977 MiB.
    QVERIFY2(usage.ru_maxrss / 1024 < 400, qPrintable(QString::number(usage.ru_maxrss / 1024)));
    QCOMPARE(scratch.leftovers(), QStringList());

    // An empty expected size means the preparation must refuse the picture.
    if (sent.isEmpty()) {
        QVERIFY(!result.ok);
        QCOMPARE(result.title, QStringLiteral("Error read image"));
        // 16000 x 16000 is 256 million pixels, just above the 250 megapixel bound the message
        // names.
        QCOMPARE(result.text,
                 QStringLiteral("The picture in %1 is 16000 x 16000 pixels: pictures of more "
                                "than 250 megapixels are not decoded.")
                     .arg(path));
        QCOMPARE(result.reason, QStringLiteral("picture of 16000 x 16000 pixels too large"));
        QVERIFY(data.isEmpty());
        return;
    }
    QVERIFY2(result.ok, qPrintable(result.title + ": " + result.text));
    QImage image;
    // A scaled PNG stays PNG, so the data must decode as PNG.
    QVERIFY(image.loadFromData(data, "png"));
    QCOMPARE(image.size(), sent);
    QString seen;
    // Points 10 pixels in from each corner of the 1024 square, away from any edge effects of the
    // scaling.
    for (const QPoint &corner :
         {QPoint(10, 10), QPoint(1013, 10), QPoint(10, 1013), QPoint(1013, 1013)}) {
        const QColor colour(image.pixel(corner));
        // Colours must match exactly; anything else shows as '?'.
        seen += colour == QColor(Qt::red) ? 'r' : colour == QColor(Qt::blue) ? 'b' : '?';
    }
    QCOMPARE(seen, corners);
    // A turned copy has its orientation and pixel size rewritten, so only the camera make is
    // checked in that case.
    const bool turned = turn != 1;
    const Metadata source = metadataOfFile(path);
    const Metadata uploaded = metadataOfBytes(data);
    QVERIFY(source.exif.contains("Exif.Image.Make = Velbrin Camera Works"));
    if (turned)
        QVERIFY(uploaded.exif.contains("Exif.Image.Make = Velbrin Camera Works"));
    else
        QCOMPARE(uploaded.exif, source.exif);
    // IPTC is copied unchanged whether or not the picture was turned.
    QCOMPARE(uploaded.iptc, source.iptc);
    QCOMPARE(uploaded.comment, "Shot from the pier");
}

void TestUploadPreparer::resizeImage_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QSize>("limits");
    QTest::addColumn<QSize>("expected");

    // 4000 x 3000: the factor 1024 / 4000 = 0.256 makes the height 3000 x 0.256 = 768.
    QTest::addRow("landscape over both limits goes by width")
        << QSize(4000, 3000) << Limits1024 << QSize(1024, 768);
    // 2000 x 3000: the factor 1024 / 3000 makes the width 682.67, rounded to 683.
    QTest::addRow("portrait over both limits goes by height, width rounded")
        << QSize(2000, 3000) << Limits1024 << QSize(683, 1024);
    // A square is scaled by its width, so a height limit of 800 still ends at 1024 x 1024.
    QTest::addRow("square goes by width even under a smaller height limit")
        << QSize(2000, 2000) << QSize(1024, 800) << QSize(1024, 1024);
    QTest::addRow("one pixel over both limits")
        << QSize(1025, 1025) << Limits1024 << QSize(1024, 1024);
    // Only one side is over, so nothing is scaled; the next row is the same case the other way
    // round.
    QTest::addRow("wide but within the height limit")
        << QSize(3000, 800) << Limits1024 << QSize(3000, 800);
    QTest::addRow("tall but within the width limit")
        << QSize(800, 3000) << Limits1024 << QSize(800, 3000);
    QTest::addRow("exactly at the limits") << Limits1024 << Limits1024 << Limits1024;
    // With a zero width limit, this landscape is kept while the portrait of the next row is scaled
    // by height.
    QTest::addRow("no width limit keeps a landscape")
        << QSize(4000, 3000) << QSize(0, 1024) << QSize(4000, 3000);
    QTest::addRow("no width limit still scales a portrait")
        << QSize(2000, 3000) << QSize(0, 1024) << QSize(683, 1024);
    QTest::addRow("no height limit keeps a portrait")
        << QSize(2000, 3000) << QSize(1024, 0) << QSize(2000, 3000);
    // An empty size must come back empty without any scaling attempt.
    QTest::addRow("null image stays null") << QSize(0, 0) << Limits1024 << QSize(0, 0);
    // 3001 x 2001: the factor 1024 / 3001 gives 682.77, rounded to 683; cutting would give 682.
    QTest::addRow("each side rounded, not cut")
        << QSize(3001, 2001) << Limits1024 << QSize(1024, 683);
    // The factor 1 / 5000 would make the 2-pixel height round to 0, so the image is kept as it is.
    QTest::addRow("short side that would round to nothing keeps the image")
        << QSize(5000, 2) << QSize(1, 1) << QSize(5000, 2);
}

void TestUploadPreparer::resizeImage()
{
    QFETCH(QSize, imageSize);
    QFETCH(QSize, limits);
    QFETCH(QSize, expected);

    QImage image;
    // An empty size leaves the QImage null, which is the null-image row.
    if (!imageSize.isEmpty()) {
        image = QImage(imageSize, QImage::Format_RGB32);
        // A uniform fill survives smooth scaling exactly, so the centre check below proves the
        // content was scaled rather than replaced.
        image.fill(qRgb(200, 120, 40));
    }
    UploadPreparer::resizeImage(image, limits);

    QCOMPARE(image.size(), expected);
    // The scaled JPEG read asks the decoder for this size before there are any pixels.
    QCOMPARE(UploadPreparer::resizedSize(imageSize, limits), expected);
    // Only images that are not empty have a centre pixel to read.
    if (!expected.isEmpty())
        QCOMPARE(image.pixel(expected.width() / 2, expected.height() / 2), qRgb(200, 120, 40));
}

void TestUploadPreparer::prepareWithoutResize_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("expectedCaption");

    // A typed header is used as given; when it is empty, the file name with its extension is used.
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

    // Aggregate order: path, header, then the three fields the checks below find in summary,
    // description and tags.
    PhotoFields fields{path, header, "Morning", "Fishing boats\nleave the harbour", "sea,boats"};
    QByteArray data;
    SendFileInfo info;
    const auto result = UploadPreparer::prepare(fields, preparation(false), &data, &info);

    QVERIFY(result.ok);
    QVERIFY(result.title.isEmpty() && result.text.isEmpty() && result.reason.isEmpty());
    // Without scaling, keywords or a turn, the upload is the file byte for byte.
    QCOMPARE(data, fileBytes(path));
    QCOMPARE(info.file_name, "pier.jpg");
    QCOMPARE(info.caption, expectedCaption);
    QCOMPARE(info.summary, "Morning");
    QCOMPARE(info.description, "Fishing boats\nleave the harbour");
    QCOMPARE(info.tags, "sea,boats");
    // Nothing was written to the temporary folder for an unchanged upload.
    QCOMPARE(scratch.leftovers(), QStringList());
}

// Rows show the order of choice: a typed header, then the IPTC headline, then the caption, then
// the trimmed Exif description, then the file name without extension; with the option off, the
// file name with extension.
void TestUploadPreparer::captionFromPhoto_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("resize");
    QTest::addColumn<QString>("expected");

    const QString pier = QStringLiteral("pier.jpg");
    // Every title rule is run both with and without scaling, so both preparation paths read titles
    // the same way.
    for (const bool resize : {false, true}) {
        const char *mode = resize ? "resized" : "unresized";
        QTest::addRow("%s: headline before caption and description", mode)
            << pier << "Boats at dawn"
            << "Harbour at dawn"
            << "Camera text"
            << "" << true << resize << "Boats at dawn";
        QTest::addRow("%s: only a caption", mode) << pier << ""
                                                  << "Harbour at dawn"
                                                  << ""
                                                  << "" << true << resize << "Harbour at dawn";
        QTest::addRow("%s: only an Exif description, trimmed", mode)
            << pier << ""
            << ""
            << "  Pier at low tide  "
            << "" << true << resize << "Pier at low tide";
        QTest::addRow("%s: no title gives the file name without extension", mode)
            << pier << ""
            << ""
            << ""
            << "" << true << resize << "pier";
        QTest::addRow("%s: typed header wins", mode) << pier << "Boats at dawn"
                                                     << "Harbour at dawn"
                                                     << "Camera text"
                                                     << "Typed" << true << resize << "Typed";
        QTest::addRow("%s: option off gives the file name with extension", mode)
            << pier << "Boats at dawn"
            << "Harbour at dawn"
            << "Camera text"
            << "" << false << resize << "pier.jpg";
        QTest::addRow("%s: non-ASCII caption", mode)
            << pier << "" << QStringLiteral("Hafen im Morgengrauen, Ærø – 港") << ""
            << "" << true << resize << QStringLiteral("Hafen im Morgengrauen, Ærø – 港");
    }
    // A headline of spaces alone counts as absent.
    QTest::addRow("blank headline falls back to the caption")
        << pier << "   "
        << "Harbour at dawn"
        << ""
        << "" << true << false << "Harbour at dawn";
    // Only the text after the last dot is removed as the extension.
    QTest::addRow("only the last extension is dropped") << "pier.at.dawn.jpg"
                                                        << ""
                                                        << ""
                                                        << ""
                                                        << "" << true << false << "pier.at.dawn";
}

void TestUploadPreparer::captionFromPhoto()
{
    QFETCH(QString, fileName);
    QFETCH(QString, headline);
    QFETCH(QString, caption);
    QFETCH(QString, description);
    QFETCH(QString, header);
    QFETCH(bool, option);
    QFETCH(bool, resize);
    QFETCH(QString, expected);

    Scratch scratch;
    QVERIFY(scratch.isValid());
    // A subfolder path; writeTitles creates the folder.
    const QString path = scratch.path(QStringLiteral("photos/") + fileName);
    QVERIFY(writeTitles(path, headline, caption, description));
    const QByteArray original = fileBytes(path);
    // The modification time is taken after the fixture is written, so the later check shows that
    // reading titles wrote nothing.
    const QDateTime modified = QFileInfo(path).lastModified();

    UploadPreparer::Options options = preparation(resize);
    options.captionFromPhoto = option;
    QByteArray data;
    SendFileInfo info;
    const auto result = UploadPreparer::prepare(photo(path, header), options, &data, &info);

    QVERIFY(result.ok);
    QCOMPARE(info.caption, expected);
    QCOMPARE(info.file_name, fileName);
    // Only the unscaled upload can be compared byte for byte; the scaled one is a new encode.
    if (!resize)
        QCOMPARE(data, original);
    QCOMPARE(fileBytes(path), original);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    QCOMPARE(scratch.leftovers(), QStringList());
}

void TestUploadPreparer::prepareResized_data()
{
    QTest::addColumn<QSize>("photoSize");
    QTest::addColumn<QSize>("limits");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<int>("quality");

    QTest::addRow("4000x3000 to 1024x768")
        << QSize(4000, 3000) << Limits1024 << QSize(1024, 768) << 90;
    QTest::addRow("3000x800 keeps its size")
        << QSize(3000, 800) << Limits1024 << QSize(3000, 800) << 90;
    QTest::addRow("2000x3000 portrait to 683x1024")
        << QSize(2000, 3000) << Limits1024 << QSize(683, 1024) << 90;
    QTest::addRow("no width limit, 4000x3000 keeps its size")
        << QSize(4000, 3000) << QSize(0, 1024) << QSize(4000, 3000) << 90;
    QTest::addRow("no width limit, 2000x3000 portrait to 683x1024")
        << QSize(2000, 3000) << QSize(0, 1024) << QSize(683, 1024) << 90;
    // The last three rows differ only in quality, which is checked through the quantisation
    // tables.
    QTest::addRow("quality 100") << QSize(2000, 1500) << Limits1024 << QSize(1024, 768) << 100;
    QTest::addRow("quality 40") << QSize(2000, 1500) << Limits1024 << QSize(1024, 768) << 40;
    QTest::addRow("quality 1") << QSize(2000, 1500) << Limits1024 << QSize(1024, 768) << 1;
}

void TestUploadPreparer::prepareResized()
{
    QFETCH(QSize, photoSize);
    QFETCH(QSize, limits);
    QFETCH(QSize, expected);
    QFETCH(int, quality);

    Scratch scratch;
    QVERIFY(scratch.isValid());
    const QString path = makePhoto(scratch.path("photo.jpg"), photoSize);
    QVERIFY(!path.isEmpty());
    const QByteArray original = fileBytes(path);

    QByteArray data;
    SendFileInfo info;
    // Declared before the call because QTest matches messages as they arrive.
    QTest::ignoreMessage(QtDebugMsg, "m_resize_mode = resize");
    const auto result = UploadPreparer::prepare(
        photo(path, "Dawn"), preparation(true, limits, QStringList(), quality), &data, &info);

    QVERIFY2(result.ok, qPrintable(result.title + ": " + result.text));
    QCOMPARE(info.file_name, "photo.jpg");
    QCOMPARE(info.caption, "Dawn");
    QByteArray format;
    QCOMPARE(decodedSize(data, &format), expected);
    QCOMPARE(format, "jpeg");
    if (expected == photoSize) {
        // Nothing to scale: the file's own bytes, not a re-encode.
        QCOMPARE(data, original);
    } else {
        // A downscaled re-encode must come out smaller than the original.
        QVERIFY(data.size() < original.size());
        const QList<int> quantizers = jpegQuantizers(data);
        QVERIFY(!quantizers.isEmpty());
        // The tables equal those of a plain encode at the requested quality, so the copy was
        // encoded at that quality, down to quality 1.
        QCOMPARE(quantizers, quantizersAtQuality(quality));
    }

    const Metadata source = metadataOfFile(path);
    const Metadata uploaded = metadataOfBytes(data);
    // The source keeps orientation 6, and because the copy's Exif equals it, scaling without a
    // user turn leaves the orientation tag as it was.
    QVERIFY(source.exif.contains("Exif.Image.Orientation = 6"));
    QVERIFY(source.iptc.contains("Iptc.Application2.Keywords = boats"));
    QCOMPARE(uploaded.exif, source.exif);
    QCOMPARE(uploaded.iptc, source.iptc);
    QCOMPARE(uploaded.comment, "Shot from the pier");

    // The source file is read again to show the preparation never wrote to it.
    QCOMPARE(fileBytes(path), original);
    QCOMPARE(scratch.leftovers(), QStringList());
}

void TestUploadPreparer::prepareResizedMatchesFullDecode_data()
{
    QTest::addColumn<QSize>("photoSize");
    QTest::addColumn<bool>("grey");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<bool>("identical");

    // 4000 x 3000 decoded at 3/8 is 1500 x 1125, then scaled to 1024 x 768; 2400 x 1800 at 1/2 is
    // 1200 x 900.
    QTest::addRow("landscape, decoded at 3/8")
        << QSize(4000, 3000) << false << QSize(1024, 768) << false;
    QTest::addRow("grey, decoded at 1/2") << QSize(2400, 1800) << true << QSize(1024, 768) << false;
    // Sides that do not divide into the reduced sizes take the full decode, so that output must
    // equal the reference exactly.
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
    // Quality 100 matches fullDecodeResult, so the difference comes from the decoding path, not
    // from the encoding.
    const auto result = UploadPreparer::prepare(
        photo(path), preparation(true, Limits1024, QStringList(), 100), &data, &info);
    QVERIFY2(result.ok, qPrintable(result.title + ": " + result.text));

    const QImage reference = fullDecodeResult(path, Limits1024);
    const QImage uploaded = QImage::fromData(data, "jpg");
    QCOMPARE(reference.size(), expected);
    QCOMPARE(uploaded.size(), expected);
    // A grey source must come out grey, as the reference does.
    QCOMPARE(uploaded.format(), reference.format());
    if (identical)
        QCOMPARE(uploaded, reference);
    // The reduced-decode rows differ slightly from the reference; 40 dB is the bound
    // makeDetailedPicture is built for.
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
    // The tool is optional; without it the test is skipped rather than failed.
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

    // -pa prints all Exif, IPTC and XMP lines as key, type, count and value.
    const QString sourceTags = exiv2Tool({"-pa", path});
    QVERIFY2(sourceTags.contains(
                 QRegularExpression("Exif.Image.Make +Ascii +\\d+ +Velbrin Camera Works")),
             qPrintable(sourceTags));
    // Exif orientation 6 is printed as "right, top".
    QVERIFY(sourceTags.contains(QRegularExpression("Exif.Image.Orientation .*right, top")));
    // Both keyword datasets are present in the source.
    QCOMPARE(sourceTags.count("Iptc.Application2.Keywords"), 2);
    // The tool's whole listing must match, so the copy carries the same datasets, types and counts
    // as the source.
    QCOMPARE(exiv2Tool({"-pa", uploaded}), sourceTags);
    // -pc prints the JPEG comment.
    QCOMPARE(exiv2Tool({"-pc", uploaded}), "Shot from the pier\n");
    // -ps prints a summary that includes the image size.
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
    // 1600 x 1200 in an 800 x 800 box: the factor 0.5 gives 800 x 600.
    const auto result =
        UploadPreparer::prepare(photo(path), preparation(true, QSize(800, 800)), &data, &info);

    QVERIFY2(result.ok, qPrintable(result.title + ": " + result.text));
    // With no header the caption is the file name with its extension.
    QCOMPARE(info.caption, "chart.png");
    QByteArray format;
    QCOMPARE(decodedSize(data, &format), QSize(800, 600));
    // A scaled PNG is re-encoded as PNG, not converted to JPEG.
    QCOMPARE(format, "png");
    const Metadata source = metadataOfFile(path);
    const Metadata uploaded = metadataOfBytes(data);
    QVERIFY(source.exif.contains("Exif.Image.Make = Velbrin Camera Works"));
    // The Exif written into the PNG fixture is carried into the scaled PNG.
    QCOMPARE(uploaded.exif, source.exif);
    QCOMPARE(uploaded.iptc, source.iptc);
    QCOMPARE(uploaded.comment, "Shot from the pier");
    QCOMPARE(scratch.leftovers(), QStringList());
}

void TestUploadPreparer::prepareNonAsciiPath()
{
    Scratch scratch;
    QVERIFY(scratch.isValid());
    // Spaces, umlauts, a sharp s and a currency sign in both the folder and the file name.
    const QString path = makePhoto(
        scratch.path(QString::fromUtf8("Fotos Ünïcode/Straße am Meer €.jpg")), QSize(1600, 1200));
    QVERIFY(!path.isEmpty());

    QByteArray data;
    SendFileInfo info;
    // First run: nothing to change, so the file's own bytes.
    QVERIFY(UploadPreparer::prepare(photo(path), preparation(false), &data, &info).ok);
    QCOMPARE(data, fileBytes(path));

    // Cleared between runs so each check sees only the output of its own run.
    data.clear();
    const QStringList keywords = {QStringLiteral("Straße")};
    QVERIFY(
        UploadPreparer::prepare(photo(path), preparation(false, Limits1024, keywords), &data, &info)
            .ok);
    // The added keyword follows the file's own two.
    QCOMPARE(iptcValues(data, KeywordsKey), QStringList({"harbour", "boats", "Straße"}));

    data.clear();
    QTest::ignoreMessage(QtDebugMsg, "m_resize_mode = resize");
    // Third run: scaled, which also writes the copy under the temporary folder.
    const auto result = UploadPreparer::prepare(photo(path), preparation(true), &data, &info);
    QVERIFY2(result.ok, qPrintable(result.title + ": " + result.text));
    // file_name holds the name alone, without the folder, with its non-ASCII characters kept.
    QCOMPARE(info.file_name, QString::fromUtf8("Straße am Meer €.jpg"));
    QByteArray format;
    QCOMPARE(decodedSize(data, &format), QSize(1024, 768));
    // The scaled copy keeps the source's Exif.
    QCOMPARE(metadataOfBytes(data).exif, metadataOfFile(path).exif);
    QCOMPARE(scratch.leftovers(), QStringList());
}

void TestUploadPreparer::prepareSendsFileWhenScalingGainsNothing_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("photoSize");
    QTest::addColumn<int>("savedQuality");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<bool>("scaledLarger");

    const QStringList keywords = {QStringLiteral("sea")};
    // A PNG already within the limits: quality -1 lets Qt choose.
    QTest::addRow("small PNG") << QByteArray("png") << QSize(120, 90) << -1 << QStringList()
                               << false;
    // A JPEG exactly at the limits is not over them, so it is not scaled.
    QTest::addRow("JPEG within the limits")
        << QByteArray("jpg") << QSize(1024, 768) << 90 << QStringList() << false;
    QTest::addRow("JPEG within the limits, with keywords")
        << QByteArray("jpg") << QSize(800, 600) << 90 << keywords << false;
    // 1400 x 1200 at quality 5: scaled to 1024 x 878 and re-encoded at quality 100 it comes out
    // larger than the heavily compressed file.
    QTest::addRow("JPEG whose scaled copy is larger")
        << QByteArray("jpg") << QSize(1400, 1200) << 5 << QStringList() << true;
    QTest::addRow("JPEG whose scaled copy is larger, with keywords")
        << QByteArray("jpg") << QSize(1400, 1200) << 5 << keywords << true;
}

void TestUploadPreparer::prepareSendsFileWhenScalingGainsNothing()
{
    QFETCH(QByteArray, format);
    QFETCH(QSize, photoSize);
    QFETCH(int, savedQuality);
    QFETCH(QStringList, keywords);
    QFETCH(bool, scaledLarger);

    Scratch scratch;
    QVERIFY(scratch.isValid());
    const QString path = scratch.path(QStringLiteral("photo.") + QString::fromLatin1(format));
    // savedQuality is passed as given, so -1 leaves the PNG at Qt's default.
    QVERIFY(noisePicture(photoSize).save(path, format.constData(), savedQuality));
    writeTestMetadata(path, photoSize);
    const QByteArray original = fileBytes(path);

    // With resizing off: the file, or its keyword copy.
    QByteArray unscaled;
    SendFileInfo info;
    // Resizing off gives the reference: the file itself, or a copy that differs from it only by
    // the added keywords.
    QVERIFY(UploadPreparer::prepare(photo(path), preparation(false, Limits1024, keywords, 100),
                                    &unscaled, &info)
                .ok);
    // The bytes equal the file exactly when no keywords are asked for.
    QCOMPARE(unscaled == original, keywords.isEmpty());

    QByteArray data;
    QTest::ignoreMessage(QtDebugMsg, "m_resize_mode = resize");
    // This second trace line appears only when a scaled copy was made and then discarded for being
    // larger.
    if (scaledLarger)
        QTest::ignoreMessage(QtDebugMsg,
                             "Scaled copy larger than the file, the file goes as it is");
    const auto result = UploadPreparer::prepare(
        photo(path), preparation(true, Limits1024, keywords, 100), &data, &info);

    QVERIFY2(result.ok, qPrintable(result.title + ": " + result.text));
    // With scaling on, the upload equals the unscaled one: keywords go into the file's own bytes,
    // not into a discarded scaled copy.
    QCOMPARE(data, unscaled);
    // The fixture's two keywords come first, then the requested ones.
    QCOMPARE(iptcValues(data, KeywordsKey), QStringList({"harbour", "boats"}) + keywords);
    QCOMPARE(fileBytes(path), original);
    QCOMPARE(scratch.leftovers(), QStringList());
}

void TestUploadPreparer::prepareFailures_data()
{
    // Empty title and text mean the failure reports only a reason; traceLine is a debug line that
    // must appear.
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<bool>("resizeMode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextArg>("textArg");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("traceLine");

    // A deleted file gives only a reason, with or without scaling.
    QTest::addRow("deleted file, resizing off") << Fixture::DeletedFile << false << ""
                                                << "" << TextArg::None << "file not found"
                                                << "";
    QTest::addRow("deleted file, resizing on") << Fixture::DeletedFile << true << ""
                                               << "" << TextArg::None << "file not found"
                                               << "";
    // A folder named like a JPEG opens as nothing readable, and the text names the path.
    QTest::addRow("folder in place of the file, resizing off")
        << Fixture::Folder << false << "Error"
        << "Error open file %1" << TextArg::SourcePath << "could not open file"
        << "";
    // Plain text under a JPEG name fails when metadata is read, reported by a trace line rather
    // than a title.
    QTest::addRow("text file, resizing on") << Fixture::TextFile << true << ""
                                            << "" << TextArg::None << "could not read metadata"
                                            << "Could not read metadata";
    // Only start-of-image and end-of-image markers: a JPEG with no picture.
    QTest::addRow("JPEG without picture data, resizing on")
        << Fixture::JpegWithoutPicture << true << "Error read image"
        << "The picture in %1 could not be decoded: its data is damaged or incomplete."
        << TextArg::SourcePath << "could not decode image"
        << "";
    // A zero-byte file is refused the same way with scaling on or off.
    for (const bool resize : {false, true})
        QTest::addRow("0-byte file, resizing %s", resize ? "on" : "off")
            << Fixture::EmptyFile << resize << "Error"
            << "The file %1 is empty (0 bytes)." << TextArg::SourcePath << "empty file"
            << "";
    // JPEG content under a suffix Qt cannot save to: the error names the temporary file it tried
    // to write.
    QTest::addRow("suffix that names no image format, resizing on")
        << Fixture::UnknownSuffix << true << "Error save image"
        << "Error save resized image to file %1" << TextArg::TempPath
        << "could not save resized image"
        << "";
    // A BMP is scaled, but its copy cannot take the Exif.
    QTest::addRow("BMP, which takes no Exif, resizing on")
        << Fixture::Bmp << true << ""
        << "" << TextArg::None << "could not write metadata"
        << "Could not write metadata";
    // The temporary folder cannot be made, so nothing can be saved.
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
        // Made and then removed, so the path is valid but the file is gone.
        path = makePhoto(scratch.path("gone.jpg"), QSize(320, 240));
        QVERIFY(QFile::remove(path));
        break;
    case Fixture::Folder:
        path = scratch.path("folder.jpg");
        QVERIFY(QDir().mkpath(path));
        break;
    case Fixture::TextFile:
        path = scratch.path("notes.jpg");
        // Text that neither Qt nor Exiv2 reads as a JPEG.
        writeBytes(path, "These are notes, not a photo.\n");
        break;
    case Fixture::JpegWithoutPicture:
        path = scratch.path("empty.jpg");
        writeBytes(path, QByteArray("\xFF\xD8\xFF\xD9", 4));
        // Qt's JPEG reader warns about the missing image; declaring the warning keeps it out of
        // the failure output.
        QTest::ignoreMessage(QtWarningMsg, "JPEG datastream contains no image");
        break;
    case Fixture::EmptyFile:
        path = scratch.path("empty.jpg");
        writeBytes(path, QByteArray());
        break;
    case Fixture::UnknownSuffix:
        // Written as a JPEG, so only the suffix is unusable.
        path = makePhoto(scratch.path("photo.xyz"), QSize(1600, 1200), "jpg");
        break;
    case Fixture::Bmp:
        path = scratch.path("scan.bmp");
        // Saved without any metadata.
        QVERIFY(noisePicture(QSize(1600, 1200)).save(path, "bmp"));
        break;
    case Fixture::NoTemporaryFolder:
        path = makePhoto(scratch.path("photo.jpg"), QSize(1600, 1200));
        // A file where the folder should be: no folder can be made inside it.
        writeBytes(scratch.path("not-a-folder"), "x");
        // TMPDIR now names a regular file; the Scratch destructor restores the old value as for
        // every other row.
        qputenv("TMPDIR", QFile::encodeName(scratch.path("not-a-folder")));
        break;
    }
    QVERIFY(!path.isEmpty());

    // A deleted or empty file is refused before the resize trace line is written, so no such line
    // is expected for them.
    if (resizeMode && fixture != Fixture::DeletedFile && fixture != Fixture::EmptyFile)
        QTest::ignoreMessage(QtDebugMsg, "m_resize_mode = resize");
    if (!traceLine.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(traceLine));

    QByteArray data;
    SendFileInfo info;
    const auto result = UploadPreparer::prepare(photo(path), preparation(resizeMode), &data, &info);

    QVERIFY(!result.ok);
    // Null, not just empty: the output array is never touched on failure.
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
        // An empty argument removes the %1, leaving the fixed start of the message.
        const QString prefix = text.arg(QString());
        QVERIFY2(result.text.startsWith(prefix), qPrintable(result.text));
        // The rest of the text is the temporary file's path.
        const QFileInfo tempFile(result.text.mid(prefix.size()));
        // The copy is named after the source file.
        QCOMPARE(tempFile.fileName(), QFileInfo(path).fileName());
        // The copy sits in a folder directly under the scratch tmp folder, so the preparation
        // makes its own subfolder there.
        QCOMPARE(QFileInfo(tempFile.absolutePath()).absolutePath(), scratch.tmp());
        break;
    }
    }
    // Even on failure the temporary folder is left empty.
    QCOMPARE(scratch.leftovers(), QStringList());
}

void TestUploadPreparer::keywordsWritten_data()
{
    QTest::addColumn<bool>("resize");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("utf8");

    // The fixture holds "harbour" and "boats".
    const QStringList own = {"harbour", "boats"};
    // Filler strings chosen so that the next character crosses the 64-byte limit.
    const QString x63(63, QLatin1Char('x'));
    const QString a62(62, QLatin1Char('a'));
    for (const bool resize : {false, true}) {
        const char *mode = resize ? "resizing on" : "resizing off";
        QTest::addRow("plain ASCII, %s", mode)
            << resize << QStringList{"sea", "fishing boats"}
            << own + QStringList{"sea", "fishing boats"} << false;
        // A non-ASCII keyword must bring the UTF-8 marker in the character-set dataset.
        QTest::addRow("non-ASCII sets the UTF-8 marker, %s", mode)
            << resize << QStringList{"Straße", "港"} << own + QStringList{"Straße", "港"} << true;
        // 35 u-umlauts are 70 UTF-8 bytes at 2 each; 64 bytes keep 32 characters.
        QTest::addRow("70 bytes of two-byte characters cut to 64, %s", mode)
            << resize << QStringList{QString(35, QChar(0xFC))}
            << own + QStringList{QString(32, QChar(0xFC))} << true;
        // 63 x's plus a 3-byte euro sign would end at byte 66, so the cut falls before it and
        // leaves 63 ASCII bytes, which need no marker.
        QTest::addRow("70 bytes cut before a three-byte character, %s", mode)
            << resize << QStringList{x63 + QStringLiteral("€abcd")} << own + QStringList{x63}
            << false;
        // 62 a's plus a 4-byte emoji would end at byte 66, so 62 bytes are kept; the cut never
        // splits a character.
        QTest::addRow("70 bytes cut before a four-byte character, %s", mode)
            << resize << QStringList{a62 + QStringLiteral("😀bcde")} << own + QStringList{a62}
            << false;
        // "boats" is already there and " harbour " matches after trimming, so both are skipped;
        // "Harbour" differs in case and is added; "sea " repeats "sea" after trimming.
        QTest::addRow("own kept, present and repeated ones skipped, %s", mode)
            << resize << QStringList{"boats", " harbour ", "Harbour", "sea", "sea "}
            << own + QStringList{"Harbour", "sea"} << false;
        // Empty and all-space keywords add nothing, and the character-set marker is not set.
        QTest::addRow("blank ones add nothing, %s", mode)
            << resize << QStringList{"", "  "} << own << false;
    }
}

void TestUploadPreparer::keywordsWritten()
{
    QFETCH(bool, resize);
    QFETCH(QStringList, keywords);
    QFETCH(QStringList, expected);
    QFETCH(bool, utf8);

    Scratch scratch;
    QVERIFY(scratch.isValid());
    const QString path = makePhoto(scratch.path("pier.jpg"), QSize(1600, 1200));
    QVERIFY(!path.isEmpty());
    // The hand-written XMP packet is added before the file is dated, so the date check below
    // covers every later write.
    addXmpSegment(path);
    const QDateTime modified = makeOld(path);
    QVERIFY(modified.isValid());
    const QByteArray original = fileBytes(path);
    // Confirms that Exiv2 reads the packet back in its hand-written layout before the preparation
    // runs.
    QCOMPARE(xmpPacketOf(original), QString::fromLatin1(HandWrittenXmp));

    QByteArray data;
    SendFileInfo info;
    if (resize)
        QTest::ignoreMessage(QtDebugMsg, "m_resize_mode = resize");
    const auto result = UploadPreparer::prepare(
        photo(path), preparation(resize, Limits1024, keywords), &data, &info);
    QVERIFY2(result.ok, qPrintable(result.title + ": " + result.text));

    QCOMPARE(iptcValues(data, KeywordsKey), expected);
    // The marker is present only when a written keyword is non-ASCII.
    QCOMPARE(iptcValues(data, CharacterSetKey), utf8 ? QStringList{Utf8Marker} : QStringList());
    const Metadata source = metadataOfFile(path);
    const Metadata sent = metadataOfBytes(data);
    QVERIFY(source.exif.contains("Exif.Image.Make = Velbrin Camera Works"));
    QCOMPARE(sent.exif, source.exif);
    QVERIFY(otherIptc(source.iptc).contains("Iptc.Application2.Caption = Harbour at dawn"));
    // Adding keywords leaves every other IPTC dataset, such as the caption, as it was.
    QCOMPARE(otherIptc(sent.iptc), otherIptc(source.iptc));
    QCOMPARE(sent.comment, "Shot from the pier");
    if (resize) {
        QByteArray format;
        // The scaled path also carried the keywords into its 1024 x 768 copy.
        QCOMPARE(decodedSize(data, &format), QSize(1024, 768));
    } else {
        // Unscaled, the XMP packet keeps its exact hand-written layout, so keywords were written
        // without re-serialising XMP.
        QCOMPARE(xmpPacketOf(data), xmpPacketOf(original));
        // Writing keywords changes metadata only; the decoded pixels are the same.
        QCOMPARE(QImage::fromData(data), QImage::fromData(original));
        // Nothing to add: the file goes as it is.
        if (expected == iptcValues(original, KeywordsKey))
            QCOMPARE(data, original);
    }

    // The source keeps its bytes and its old date, so the keywords went only into the upload.
    QCOMPARE(fileBytes(path), original);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    QCOMPARE(scratch.leftovers(), QStringList());
}

void TestUploadPreparer::keywordsByFileType_data()
{
    QTest::addColumn<KeywordFixture>("fixture");
    QTest::addColumn<bool>("resize");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("traceLine");

    // A PNG takes IPTC keywords whether it is scaled or not.
    QTest::addRow("PNG, resizing off") << KeywordFixture::Png << false << true << "";
    QTest::addRow("PNG, resizing on") << KeywordFixture::Png << true << true << "";
    // A BMP has no IPTC, so the file goes as it is and a trace line says why.
    QTest::addRow("BMP, which takes no IPTC, resizing off")
        << KeywordFixture::Bmp << false << false
        << "No IPTC in this file type, keywords not written";
    // A file Exiv2 cannot parse also goes as it is; the preparation still succeeds.
    QTest::addRow("text Exiv2 cannot read, resizing off")
        << KeywordFixture::NotAnImage << false << false << "Could not write keywords";
}

void TestUploadPreparer::keywordsByFileType()
{
    QFETCH(KeywordFixture, fixture);
    QFETCH(bool, resize);
    QFETCH(bool, written);
    QFETCH(QString, traceLine);

    Scratch scratch;
    QVERIFY(scratch.isValid());
    QString path;
    switch (fixture) {
    case KeywordFixture::Png:
        path = makePhoto(scratch.path("chart.png"), QSize(1600, 1200), "png");
        break;
    case KeywordFixture::Bmp:
        path = scratch.path("scan.bmp");
        // A BMP saved with no metadata at all.
        QVERIFY(noisePicture(QSize(320, 240)).save(path, "bmp"));
        break;
    case KeywordFixture::NotAnImage:
        path = scratch.path("notes.jpg");
        writeBytes(path, "These are notes, not a photo.\n");
        break;
    }
    QVERIFY(!path.isEmpty());
    // Dated in the past, so the check below catches a write within the same second.
    const QDateTime modified = makeOld(path);
    QVERIFY(modified.isValid());
    const QByteArray original = fileBytes(path);

    if (resize)
        QTest::ignoreMessage(QtDebugMsg, "m_resize_mode = resize");
    if (!traceLine.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(traceLine));
    QByteArray data;
    SendFileInfo info;
    // One keyword is non-ASCII, so the character-set marker is expected when they are written.
    const QStringList keywords = {QStringLiteral("sea"), QStringLiteral("Straße")};
    const auto result = UploadPreparer::prepare(
        photo(path), preparation(resize, Limits1024, keywords), &data, &info);

    // The preparation succeeds even when the keywords could not be written.
    QVERIFY2(result.ok, qPrintable(result.title + ": " + result.text));
    if (written) {
        // The PNG carries the fixture's "harbour" and "boats" from makePhoto, followed by the two
        // requested keywords.
        QCOMPARE(iptcValues(data, KeywordsKey), QStringList({"harbour", "boats", "sea", "Straße"}));
        QCOMPARE(iptcValues(data, CharacterSetKey), QStringList{Utf8Marker});
        QByteArray format;
        QCOMPARE(decodedSize(data, &format), resize ? QSize(1024, 768) : QSize(1600, 1200));
        QCOMPARE(format, "png");
    } else {
        QCOMPARE(data, original);
    }
    QCOMPARE(fileBytes(path), original);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    QCOMPARE(scratch.leftovers(), QStringList());
}

void TestUploadPreparer::keywordsReadByExiv2Tool()
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiv2")).isEmpty())
        QSKIP("the exiv2 command-line tool is not installed");
    Scratch scratch;
    QVERIFY(scratch.isValid());
    const QString path = makePhoto(scratch.path("pier.jpg"), QSize(640, 480));
    QVERIFY(!path.isEmpty());

    QByteArray data;
    SendFileInfo info;
    const QStringList keywords = {QStringLiteral("sea"), QStringLiteral("Straße")};
    QVERIFY(
        UploadPreparer::prepare(photo(path), preparation(false, Limits1024, keywords), &data, &info)
            .ok);
    const QString uploaded = scratch.path("uploaded.jpg");
    writeBytes(uploaded, data);

    // -pi prints the IPTC datasets with type, byte count and value.
    const QString sent = exiv2Tool({"-pi", uploaded});
    QStringList sentKeywords;
    // Captures the byte count and the value of each keyword line.
    const QRegularExpression keywordLine(
        QStringLiteral("^Iptc\\.Application2\\.Keywords +String +(\\d+) +(.*)$"),
        QRegularExpression::MultilineOption);
    for (auto match = keywordLine.globalMatch(sent); match.hasNext();) {
        const auto line = match.next();
        // Each entry becomes "value/count", so the next comparison checks text and byte size
        // together.
        sentKeywords << line.captured(2) + QLatin1Char('/') + line.captured(1);
    }
    // Sizes in bytes: "Straße" went in as UTF-8.
    QCOMPARE(sentKeywords, QStringList({"harbour/7", "boats/5", "sea/3", "Straße/7"}));
    // The character-set dataset holds 3 bytes, the marker written for UTF-8.
    QVERIFY2(sent.contains(QRegularExpression(
                 QStringLiteral("Iptc\\.Envelope\\.CharacterSet +String +3 +\x1b%G\n"))),
             qPrintable(sent));
    // Every line the tool prints for the source also appears for the upload, so no original IPTC
    // dataset was lost.
    for (const QString &line : exiv2Tool({"-pi", path}).split(QLatin1Char('\n')))
        QVERIFY2(sent.contains(line), qPrintable(line));
    // Keywords do not touch the Exif.
    QCOMPARE(exiv2Tool({"-pe", uploaded}), exiv2Tool({"-pe", path}));
    QCOMPARE(exiv2Tool({"-pc", uploaded}), "Shot from the pier\n");
}

void TestUploadPreparer::turnedCopy_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("photoSize");
    QTest::addColumn<int>("orientation"); // the file's own Exif orientation
    QTest::addColumn<int>("turn");        // the user's, as an Exif orientation number
    QTest::addColumn<QSize>("limits");    // empty: resizing off
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QString>("corners"); // of the copy's pixels as stored
    QTest::addColumn<bool>("lossless");

    // Qt writes JPEGs with 2x2 chroma subsampling: blocks of 16 x 16 pixels.
    const QSize aligned(64, 48);
    // 65 x 49 leaves partial 16 x 16 blocks at the right and bottom edges.
    const QSize odd(65, 49);
    const QSize none;
    // Each corners string permutes the stored layout "rgby" that the cancelling turns of the
    // fourth row keep; turned right, r g over b y becomes b r over y g.
    QTest::addRow("aligned JPEG turned right")
        << "a.jpg" << aligned << 1 << 6 << none << QSize(48, 64) << "bryg" << true;
    QTest::addRow("aligned JPEG turned upside down")
        << "a.jpg" << aligned << 1 << 3 << none << aligned << "ybgr" << true;
    QTest::addRow("aligned JPEG flipped")
        << "a.jpg" << aligned << 1 << 2 << none << aligned << "gryb" << true;
    // Orientation 6 followed by turn 8 cancels, so the copy has the stored size and layout.
    QTest::addRow("aligned JPEG shown turned right, turned back left")
        << "a.jpg" << aligned << 6 << 8 << none << aligned << "rgby" << true;
    // Two right turns make a half turn of the stored pixels.
    QTest::addRow("aligned JPEG shown turned right, turned right again")
        << "a.jpg" << aligned << 6 << 6 << none << aligned << "ybgr" << true;
    // A right turn then a mirror makes a transpose: sides swapped, r and y fixed on the diagonal.
    QTest::addRow("aligned JPEG shown turned right, flipped")
        << "a.jpg" << aligned << 6 << 2 << none << QSize(48, 64) << "rbgy" << true;
    // Turning right moves the partial edge blocks to where they cannot stay partial, so the
    // perfect transform fails and the copy is decoded and re-encoded.
    QTest::addRow("odd JPEG turned right is re-encoded")
        << "o.jpg" << odd << 1 << 6 << none << QSize(49, 65) << "bryg" << false;
    QTest::addRow("odd JPEG shown turned right, turned right again, is re-encoded")
        << "o.jpg" << odd << 6 << 6 << none << odd << "ybgr" << false;
    // A transpose keeps the partial blocks at the right and bottom edges, so it stays exact even
    // at odd sides.
    QTest::addRow("odd JPEG transposed stays lossless")
        << "o.jpg" << odd << 1 << 5 << none << QSize(49, 65) << "rbgy" << true;
    QTest::addRow("PNG turned right")
        << "p.png" << aligned << 1 << 6 << none << QSize(48, 64) << "bryg" << false;
    QTest::addRow("PNG shown turned right, turned back left")
        << "p.png" << aligned << 6 << 8 << none << aligned << "rgby" << false;
    // 1600 x 1200 turned right is 1200 x 1600, scaled by height to 768 x 1024.
    QTest::addRow("resized JPEG turned right scales as a portrait")
        << "r.jpg" << QSize(1600, 1200) << 1 << 6 << Limits1024 << QSize(768, 1024) << "bryg"
        << false;
    // The turns cancel, so the landscape is scaled as stored.
    QTest::addRow("resized JPEG shown turned right, turned back left")
        << "r.jpg" << QSize(1600, 1200) << 6 << 8 << Limits1024 << QSize(1024, 768) << "rgby"
        << false;
    // 1296 x 704 exceeds 1200 x 600; turned to 704 x 1296 it is within the width limit.
    QTest::addRow("JPEG within the limits once turned goes losslessly at full size")
        << "w.jpg" << QSize(1296, 704) << 1 << 6 << QSize(1200, 600) << QSize(704, 1296) << "bryg"
        << true;
    // 1600 x 1200 turned left is 1200 x 1600; in an 800 box that gives 600 x 800.
    QTest::addRow("resized PNG turned left")
        << "p.png" << QSize(1600, 1200) << 1 << 8 << QSize(800, 800) << QSize(600, 800) << "gyrb"
        << false;
}

// A photo the user turned goes as they saw it: its own orientation and their turn in the
// pixels, the orientation tag normal, the rest of its metadata as it was, its file untouched.
void TestUploadPreparer::turnedCopy()
{
    QFETCH(QString, file);
    QFETCH(QSize, photoSize);
    QFETCH(int, orientation);
    QFETCH(int, turn);
    QFETCH(QSize, limits);
    QFETCH(QSize, expected);
    QFETCH(QString, corners);
    QFETCH(bool, lossless);

    Scratch scratch;
    QVERIFY(scratch.isValid());
    const QString path = makeQuadrantPhoto(scratch.path(file), photoSize);
    QVERIFY(!path.isEmpty());
    // Replaces the quadrant file's metadata with the camera set, this orientation, a thumbnail and
    // XMP.
    writeTurnMetadata(path, photoSize, orientation);
    const QByteArray original = fileBytes(path);
    // Taken after the fixture is complete, to show at the end that the preparation never wrote to
    // the file.
    const QByteArray hash = sha256(path);

    PhotoFields fields = photo(path, QStringLiteral("Quadrants"));
    fields.transform = PhotoTransform::fromExif(turn);
    // An empty limits size marks the rows with resizing off.
    const bool resize = !limits.isEmpty();
    if (resize)
        QTest::ignoreMessage(QtDebugMsg, "m_resize_mode = resize");
    // An unscaled JPEG turn that cannot be exact first tries the lossless turn, and that failure
    // is traced.
    if (!lossless && file.endsWith(QLatin1String(".jpg")) && !resize)
        QTest::ignoreMessage(QtDebugMsg,
                             "No lossless turn: tjTransform(): Transform is not perfect");
    QByteArray data;
    SendFileInfo info;
    const auto result = UploadPreparer::prepare(
        fields, preparation(resize, limits, {QStringLiteral("quadrants")}), &data, &info);

    QVERIFY2(result.ok, qPrintable(result.title + ": " + result.text));
    QCOMPARE(info.file_name, file);
    QCOMPARE(info.caption, QStringLiteral("Quadrants"));
    QByteArray format;
    QCOMPARE(decodedSize(data, &format), expected);
    // The copy keeps the source's format.
    QCOMPARE(format, file.endsWith(QLatin1String(".png")) ? "png" : "jpeg");
    const QImage sent = decodedAsStored(data);
    QCOMPARE(cornerColours(sent), corners);

    // The pixels: the photo's own orientation first, then the user's turn.
    const PhotoTransform total =
        PhotoTransform::fromExif(orientation).then(PhotoTransform::fromExif(turn));
    const QImage stored = decodedAsStored(original);
    QImage reference = total.apply(stored);
    if (reference.size() != expected)
        reference = reference.scaled(expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // An unscaled PNG turn loses nothing, so the pixels must match exactly.
    if (format == "png" && !resize) {
        QCOMPARE(sent, reference);
    } else if (lossless) {
        // Turned back without loss, the copy decodes to the very pixels of the file: its
        // blocks were moved, not decoded and encoded again.
        const QByteArray back = losslessTurn(data, total.inverted());
        QVERIFY(!back.isEmpty());
        QCOMPARE(decodedAsStored(back), stored);
        // The file's own tables, transposed along with a sideways turn.
        QList<int> tables = jpegQuantizers(data);
        QList<int> originalTables = jpegQuantizers(original);
        // A sideways turn transposes each table, changing the order of its entries but not the
        // values, so both lists are sorted before comparing.
        std::sort(tables.begin(), tables.end());
        std::sort(originalTables.begin(), originalTables.end());
        QCOMPARE(tables, originalTables);
    } else if (format == "jpeg") {
        // Re-encoded JPEGs use the preparation's quality of 90.
        QCOMPARE(jpegQuantizers(data), quantizersAtQuality(90));
    }
    const double quality = psnr(sent, reference);
    // 30 dB, lower than elsewhere, because the reference and the copy both start from the quality
    // 75 file and the copy may also be scaled and re-encoded.
    QVERIFY2(quality >= 30.0, qPrintable(QString::number(quality, 'f', 2) + " dB"));

    const Metadata source = metadataOfFile(path);
    const Metadata uploaded = metadataOfBytes(data);
    QVERIFY(source.exif.contains(QStringLiteral("Exif.Image.Orientation = %1").arg(orientation)));
    // The source really has a thumbnail, so its absence from the copy is meaningful.
    QVERIFY(!source.exif.filter(QStringLiteral("Exif.Thumbnail.")).isEmpty());
    // The copy's Exif is the source's with orientation 1, the copy's size and no thumbnail.
    QCOMPARE(uploaded.exif, uprightExifLines(source.exif, expected));
    QCOMPARE(otherIptc(uploaded.iptc), otherIptc(source.iptc));
    QCOMPARE(iptcValues(data, KeywordsKey), QStringList({"harbour", "boats", "quadrants"}));
    QCOMPARE(uploaded.comment, "Shot from the pier");
    if (lossless) {
        // The XMP packet came along with the blocks; its orientation must not turn it again.
        std::unique_ptr<Exiv2::Image> copy(
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(data.constData()),
                                      long(data.size()))
                .release());
        copy->readMetadata();
        // A viewer would otherwise turn the already turned pixels again from the XMP orientation.
        QCOMPARE(copy->xmpData()["Xmp.tiff.Orientation"].toString(), std::string("1"));
        QCOMPARE(copy->xmpData()["Xmp.xmp.Rating"].toString(), std::string("4"));
    }

    // The hash shows the source file is byte-identical after the preparation.
    QCOMPARE(sha256(path), hash);
    QCOMPARE(scratch.leftovers(), QStringList());
}

// Defines main() for the test class; the member definitions below it still belong to the class
// declared above.
QTEST_MAIN(TestUploadPreparer)
void TestUploadPreparer::preparedAsFile_data()
{
    // ownFile is true when the upload can stream the photo's own file, false when a private copy
    // must be made.
    QTest::addColumn<bool>("resize");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("captionFromPhoto");
    QTest::addColumn<bool>("ownFile");
    QTest::addColumn<QString>("name");

    const QSize big(1600, 1200);
    // Nothing to change, so the photo's own file is streamed.
    QTest::addRow("as it is") << false << big << QStringList() << 1 << false << true << "pier.jpg";
    // Taking the title from the photo changes only the caption, not the bytes, so the own file
    // still goes.
    QTest::addRow("title from the photo")
        << false << big << QStringList() << 1 << true << true << "pier.jpg";
    // 800 x 600 is within the limits, so scaling makes no copy.
    QTest::addRow("within the limits")
        << true << QSize(800, 600) << QStringList() << 1 << false << true << "pier.jpg";
    QTest::addRow("scaled") << true << big << QStringList() << 1 << false << false << "pier.jpg";
    QTest::addRow("scaled PNG") << true << big << QStringList() << 1 << false << false
                                << "pier.png";
    // Keywords alone need a copy, even without scaling.
    QTest::addRow("keywords") << false << big << QStringList{"sea", "Kai"} << 1 << false << false
                              << "pier.jpg";
    QTest::addRow("scaled with keywords")
        << true << big << QStringList{"sea"} << 1 << false << false << "pier.jpg";
    // 1600 x 1200 turns losslessly; 1601 x 1201 has partial blocks and is decoded.
    QTest::addRow("turned") << false << big << QStringList() << 6 << false << false << "pier.jpg";
    QTest::addRow("turned, odd size")
        << false << QSize(1601, 1201) << QStringList() << 6 << false << false << "pier.jpg";
    // Orientation 8 here is the user's turn, on top of the file's own orientation 6, combined with
    // scaling and a title from the photo.
    QTest::addRow("turned and scaled")
        << true << big << QStringList() << 8 << true << false << "pier.jpg";
}

// A photo prepared to be streamed is the very file prepare() gives in memory: the photo's own
// file when it goes unchanged, else a private copy that lives as long as the upload refers
// to it, and then leaves nothing behind.
void TestUploadPreparer::preparedAsFile()
{
    QFETCH(bool, resize);
    QFETCH(QSize, size);
    QFETCH(QStringList, keywords);
    QFETCH(int, orientation);
    QFETCH(bool, captionFromPhoto);
    QFETCH(bool, ownFile);
    QFETCH(QString, name);

    Scratch scratch;
    QVERIFY(scratch.isValid());
    const QString path =
        makePhoto(scratch.path("photos/" + name), size, name.endsWith(".png") ? "png" : "jpg");
    QVERIFY(!path.isEmpty());
    const QByteArray original = fileBytes(path);
    // Aggregate order as in prepareWithoutResize: path, header, summary, description, tags.
    PhotoFields fields{path, QString(), "Morning", "Boats", "sea"};
    fields.transform = PhotoTransform::fromExif(orientation);
    UploadPreparer::Options options = preparation(resize, Limits1024, keywords);
    options.captionFromPhoto = captionFromPhoto;
    // Asks prepareUpload for a file to stream rather than bytes in memory.
    options.fileAsItIs = true;

    QByteArray inMemory;
    SendFileInfo memoryInfo;
    // The same options with in-memory output give the reference bytes the streamed file must
    // equal.
    UploadPreparer::Options memoryOptions = options;
    memoryOptions.fileAsItIs = false;
    QVERIFY(UploadPreparer::prepare(fields, memoryOptions, &inMemory, &memoryInfo).ok);

    {
        UploadData upload;
        SendFileInfo info;
        // prepareUpload fills an UploadData instead of a QByteArray.
        const auto result = UploadPreparer::prepareUpload(fields, options, &upload, &info);
        QVERIFY(result.ok);
        QVERIFY(result.asFile);
        QVERIFY(upload.isFile());
        // The reported size is the size of the file that will be streamed.
        QCOMPARE(result.fileSize, upload.size());
        // The upload points at the photo itself exactly when nothing had to change.
        QCOMPARE(upload.path() == path, ownFile);
        // A private copy shows as a leftover while the upload exists; the own file leaves none.
        QCOMPARE(scratch.leftovers().isEmpty(), ownFile);
        QString error;
        // Whether streamed from the photo or from a copy, the bytes are the same as the in-memory
        // preparation.
        QVERIFY(upload.readAll(&error) == inMemory);
        QVERIFY(error.isEmpty());
        QCOMPARE(info.file_name, memoryInfo.file_name);
        QCOMPARE(info.caption, memoryInfo.caption);
        QCOMPARE(info.summary, "Morning");
        QCOMPARE(info.tags, "sea");
        // A copy of the upload keeps the file; the last one gone takes it away.
        const UploadData kept = upload;
        // Dropping this reference must not remove the file while kept still refers to it.
        upload = UploadData();
        QVERIFY(QFileInfo::exists(kept.path()));
    }
    // Once the last UploadData is destroyed at the end of the block, its private copy is gone from
    // the temporary folder.
    QCOMPARE(scratch.leftovers(), QStringList());
    // The photo itself is unchanged, including when it was streamed as the upload.
    QVERIFY(fileBytes(path) == original);
}

#include "tst_uploadpreparer.moc"
