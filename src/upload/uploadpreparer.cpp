#include "upload/uploadpreparer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>

#include "gallery/uploaddata.h"
#include "photos/phototransform.h"
#include "photos/reduceddecode.h"
#include "photos/regularfile.h"
#include "upload/uploadlog.h"

#include <algorithm>
#include <exception>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <string>
#include <turbojpeg.h>

namespace {

// Qt's default of 128 MB refuses photos above about 32 MP; a 100 MP photo still decodes.
constexpr int DecodeAllocationLimitMB = 1024;

// Photo files larger than this are not read into memory to be sent.
constexpr qint64 MaxPhotoFileBytes = 512LL * 1024 * 1024;

// The IPTC limit of the Keywords dataset.
constexpr int KeywordMaxBytes = 64;

UploadPreparer::Result failure(const QString &title, const QString &text, const QString &reason)
{
    UploadPreparer::Result result;
    result.title = title;
    result.text = text;
    result.reason = reason;
    return result;
}

UploadPreparer::Result success()
{
    UploadPreparer::Result result;
    result.ok = true;
    return result;
}

UploadPreparer::Result openFailure(const QString &path)
{
    return failure(QCoreApplication::translate("UploadPreparer", "Error"),
                   QCoreApplication::translate("UploadPreparer", "Error open file %1").arg(path),
                   QCoreApplication::translate("UploadPreparer", "could not open file"));
}

UploadPreparer::Result noTemporaryFolder()
{
    return failure(QCoreApplication::translate("UploadPreparer", "Error save image"),
                   QCoreApplication::translate("UploadPreparer", "Error get tmp dir"),
                   QCoreApplication::translate("UploadPreparer", "no temporary folder"));
}

// Where a preparation puts the photo it sends: the bytes in memory, or a file to stream.
struct Output
{
    QByteArray *data = nullptr;
    UploadData *upload = nullptr;
};

// The prepared copy at path in folder: read into memory, or handed over as a file that lives
// as long as the upload refers to it. False when it cannot be read.
bool deliverCopy(const std::shared_ptr<QTemporaryDir> &folder, const QString &path,
                 const Output &out)
{
    QFile copy(path);
    if (!copy.open(QIODevice::ReadOnly))
        return false;
    if (out.upload) {
        *out.upload = UploadData::fromTemporaryFile(folder, path, copy.size());
        return true;
    }
    *out.data = copy.readAll();
    return true;
}

// The whole of device, its position kept for the reader that reads it too.
QByteArray wholeDevice(QIODevice *device)
{
    const qint64 at = device->pos();
    device->seek(0);
    const QByteArray bytes = device->readAll();
    device->seek(at);
    return bytes;
}

// Debian's Exiv2 has no wide-character path functions; it takes the local 8-bit encoding.
std::string exivPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Reads from the open file itself (on Linux through its descriptor, so nothing swapped in at the
// path since it was opened is read).
std::unique_ptr<Exiv2::Image> readSourceMetadata(const QFile &file)
{
#ifdef Q_OS_LINUX
    const std::string name = "/proc/self/fd/" + std::to_string(file.handle());
#else
    const std::string name = exivPath(file.fileName());
#endif
    std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(name).release());
    if (!image)
        throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType);
    image->readMetadata();
    return image;
}

// Reads from the bytes the decoder reads too; a MemIo over outside data does not copy it.
// The bytes must outlive the returned image.
std::unique_ptr<Exiv2::Image> readSourceMetadata(const QByteArray &bytes)
{
    Exiv2::BasicIo::AutoPtr memory(new Exiv2::MemIo(
        reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size())));
    std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(memory).release());
    if (!image)
        throw Exiv2::Error(Exiv2::kerMemoryContainsUnknownImageType);
    image->readMetadata();
    return image;
}

// The smallest DCT scale, in eighths, whose decode still covers the target and maps the
// source exactly (both sides divisible): a rounded-up decode would shift the picture by up to
// a pixel towards its far edges. 8 when no reduced decode qualifies.
int dctScaleEighths(const QSize &storedSize, const QSize &targetSize)
{
    for (int eighths = 1; eighths < 8; ++eighths) {
        const int width = storedSize.width() * eighths;
        const int height = storedSize.height() * eighths;
        if (width % 8 == 0 && height % 8 == 0 && width / 8 >= targetSize.width() &&
            height / 8 >= targetSize.height())
            return eighths;
    }
    return 8;
}

// The size of the stored picture whose turn by transform gives the size resizeImage gives.
// The limits apply to the photo as it is sent: a portrait turned on its side scales by width.
QSize storedTargetSize(const QSize &storedSize, const QSize &limits,
                       const PhotoTransform &transform)
{
    return transform.apply(UploadPreparer::resizedSize(transform.apply(storedSize), limits));
}

bool overWholeDecodeLimit(const QSize &size)
{
    return qint64(size.width()) * size.height() > MaxWholeDecodePixels;
}

// Set by readResized and readWhole when a picture is too large to decode whole.
struct DecodeRefusal
{
    QSize size; // the picture's own size; empty when nothing was refused
};

// Asked for an exact M/8 of the stored size, the JPEG plug-in lets libjpeg decode at that
// scale, which skips most of the decoding work and the page faults of a full-size buffer.
// PNGs are read row by row and averaged down to a whole fraction that still covers the
// target (readReduced). One smooth scale then gives the size resizeImage would give. The
// picture is turned last, when it is smallest. A picture that would have to be decoded whole
// and is over MaxWholeDecodePixels gives a null image and its size in refusal.
QImage readResized(QImageReader &reader, QIODevice *device, const QSize &limits,
                   const PhotoTransform &transform, DecodeRefusal *refusal)
{
    const QSize storedSize = reader.size();
    const QSize targetSize = storedTargetSize(storedSize, limits, transform);
    const bool scale = storedSize.isValid() && targetSize != storedSize;
    if (scale && reader.format() == "png") {
        const QImage reduced = readReduced(device, targetSize);
        if (reduced.isNull())
            return reduced;
        return transform.apply(
            reduced.scaled(targetSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    const bool jpeg = reader.format() == "jpeg";
    int eighths = scale && jpeg ? dctScaleEighths(storedSize, targetSize) : 8;
    if (eighths == 8 && overWholeDecodeLimit(storedSize)) {
        // Better a sub-pixel shift of an odd-sized JPEG than no photo at all.
        if (scale && jpeg) {
            reader.setScaledSize(targetSize);
            return transform.apply(reader.read());
        }
        refusal->size = storedSize;
        return QImage();
    }
    if (eighths == 8) {
        QImage image = reader.read();
        if (transform.isIdentity()) {
            UploadPreparer::resizeImage(image, limits);
            return image;
        }
        // The reader may not have told the size before decoding.
        const QSize target = storedTargetSize(image.size(), limits, transform);
        if (!image.isNull() && target != image.size())
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return transform.apply(image);
    }
    reader.setScaledSize(
        QSize(storedSize.width() * eighths / 8, storedSize.height() * eighths / 8));
    const QImage reduced = reader.read();
    if (reduced.isNull())
        return reduced;
    return transform.apply(
        reduced.scaled(targetSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// The whole picture, unless it is over MaxWholeDecodePixels (then its size in refusal).
QImage readWhole(QImageReader &reader, DecodeRefusal *refusal)
{
    if (overWholeDecodeLimit(reader.size())) {
        refusal->size = reader.size();
        return QImage();
    }
    return reader.read();
}

UploadPreparer::Result tooLarge(const QString &path, const QSize &size)
{
    return failure(
        QCoreApplication::translate("UploadPreparer", "Error read image"),
        QCoreApplication::translate("UploadPreparer",
                                    "The picture in %1 is %2 x %3 pixels: pictures of more than "
                                    "%4 megapixels are not decoded.")
            .arg(path)
            .arg(size.width())
            .arg(size.height())
            .arg(MaxWholeDecodePixels / 1000000),
        QCoreApplication::translate("UploadPreparer", "picture of %1 x %2 pixels too large")
            .arg(size.width())
            .arg(size.height()));
}

// libjpeg-turbo's lossless operation for each transform, by Exif orientation number.
constexpr TJXOP JpegOperations[] = {TJXOP_NONE,      TJXOP_HFLIP, TJXOP_ROT180,     TJXOP_VFLIP,
                                    TJXOP_TRANSPOSE, TJXOP_ROT90, TJXOP_TRANSVERSE, TJXOP_ROT270};

// The JPEG turned by moving its DCT blocks, without decoding: nothing is lost. The markers
// (Exif, ICC profile, XMP, comment) come along as they were. Null when libjpeg-turbo cannot
// read the file, or cannot turn it exactly: a partial block at the right or bottom edge
// would have to move to the top or left.
QByteArray turnedJpeg(const QByteArray &bytes, const PhotoTransform &transform)
{
    tjhandle handle = tjInitTransform();
    if (!handle)
        return QByteArray();
    tjtransform operation{};
    operation.op = JpegOperations[transform.toExif() - 1];
    // Never TJXOPT_TRIM: it would cut those partial blocks off the photo.
    operation.options = TJXOPT_PERFECT;
    unsigned char *turned = nullptr;
    unsigned long turnedSize = 0;
    QByteArray result;
    if (tjTransform(handle, reinterpret_cast<const unsigned char *>(bytes.constData()),
                    static_cast<unsigned long>(bytes.size()), 1, &turned, &turnedSize, &operation,
                    0) == 0)
        result = QByteArray(reinterpret_cast<const char *>(turned), qsizetype(turnedSize));
    else
        qCDebug(lcUpload, "No lossless turn: %s", tjGetErrorStr2(handle));
    tjFree(turned);
    tjDestroy(handle);
    return result;
}

PhotoTransform exifOrientation(const Exiv2::ExifData &exif)
{
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == exif.end() || it->count() == 0)
        return PhotoTransform();
    return PhotoTransform::fromExif(int(it->toLong()));
}

// The Exif for a copy whose pixels now stand upright at size: orientation normal, so that no
// viewer or gallery turns it again; the recorded pixel size that of the copy; no thumbnail,
// which would still show the photo unturned.
Exiv2::ExifData uprightExif(const Exiv2::ExifData &source, const QSize &size)
{
    Exiv2::ExifData exif = source;
    Exiv2::ExifThumb(exif).erase();
    const auto setIfPresent = [&exif](const char *key, int value) {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        // The value keeps its type: SHORT or LONG, as the camera wrote it.
        if (it != exif.end())
            it->setValue(std::to_string(value));
    };
    setIfPresent("Exif.Image.Orientation", 1);
    setIfPresent("Exif.Photo.PixelXDimension", size.width());
    setIfPresent("Exif.Photo.PixelYDimension", size.height());
    setIfPresent("Exif.Image.ImageWidth", size.width());
    setIfPresent("Exif.Image.ImageLength", size.height());
    return exif;
}

// Trimmed UTF-8, cut to the IPTC limit before a character, never inside one.
QByteArray keywordBytes(const QString &keyword)
{
    QByteArray bytes = keyword.trimmed().toUtf8();
    if (bytes.size() <= KeywordMaxBytes)
        return bytes;
    int end = KeywordMaxBytes;
    while (end > 0 && (uchar(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return bytes.trimmed();
}

bool isAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; });
}

// Appends, in order, the keywords iptc does not hold yet; true when it added any.
bool addKeywords(Exiv2::IptcData &iptc, const QStringList &keywords)
{
    const Exiv2::IptcKey key("Iptc.Application2.Keywords");
    QSet<QByteArray> present;
    for (const Exiv2::Iptcdatum &datum : iptc) {
        if (datum.record() == key.record() && datum.tag() == key.tag())
            present.insert(QByteArray::fromStdString(datum.toString()).trimmed());
    }
    bool added = false;
    bool utf8 = false;
    for (const QString &keyword : keywords) {
        const QByteArray bytes = keywordBytes(keyword);
        if (bytes.isEmpty() || present.contains(bytes))
            continue;
        present.insert(bytes);
        Exiv2::StringValue value(bytes.toStdString());
        iptc.add(key, &value);
        added = true;
        utf8 = utf8 || !isAscii(bytes);
    }
    // Without the marker readers take non-ASCII IPTC text for ISO 8859-1.
    if (utf8)
        iptc["Iptc.Envelope.CharacterSet"] = "\x1b%G";
    return added;
}

// Exiv2 quietly drops IPTC given to some types (WebP) and throws for others (BMP).
bool takesIptc(const Exiv2::Image &image)
{
    return (image.checkMode(Exiv2::mdIptc) & Exiv2::amWrite) != 0;
}

// exif: the source's own, or for a turned copy uprightExif() of it.
void copyMetadata(const Exiv2::Image &source, const Exiv2::ExifData &exif,
                  const QString &targetPath, const QStringList &keywords, bool turned)
{
    std::unique_ptr<Exiv2::Image> target(Exiv2::ImageFactory::open(exivPath(targetPath)).release());
    if (!target)
        throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType);
    // Keeps what the encoder wrote (colour profile) instead of dropping it on write.
    target->readMetadata();
    if (turned) {
        // A losslessly turned JPEG still has the file's XMP, which may name an orientation too.
        Exiv2::XmpData &xmp = target->xmpData();
        const auto orientation = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
        if (orientation != xmp.end())
            orientation->setValue("1");
        else
            target->writeXmpFromPacket(true);
    }
    Exiv2::IptcData iptc = source.iptcData();
    if (!keywords.isEmpty()) {
        if (takesIptc(*target))
            addKeywords(iptc, keywords);
        else
            qCDebug(lcUpload, "No IPTC in this file type, keywords not written");
    }
    target->setIptcData(iptc);
    target->setExifData(exif);
    target->setComment(source.comment());
    target->writeMetadata();
}

bool tryCopyMetadata(const Exiv2::Image &source, const Exiv2::ExifData &exif,
                     const QString &targetPath, const QStringList &keywords, bool turned = false)
{
    try {
        copyMetadata(source, exif, targetPath, keywords, turned);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Gives the copy at tempPath the source's IPTC, comment and keywords, and exif for its Exif;
// once more without the keywords when they made the write fail. A failure is only listed.
UploadPreparer::Result giveMetadata(const Exiv2::Image &source, const Exiv2::ExifData &exif,
                                    const QString &tempPath, const QStringList &keywords,
                                    bool turned = false)
{
    bool copied = tryCopyMetadata(source, exif, tempPath, keywords, turned);
    // A failure the keywords caused must not cost the photo: try once more without them.
    if (!copied && !keywords.isEmpty()) {
        copied = tryCopyMetadata(source, exif, tempPath, QStringList(), turned);
        if (copied)
            qCDebug(lcUpload, "Could not write keywords");
    }
    if (!copied) {
        qCDebug(lcUpload, "Could not write metadata");
        return failure(QString(), QString(),
                       QCoreApplication::translate("UploadPreparer", "could not write metadata"));
    }
    return success();
}

// In the format the file name's suffix names, as the photo's own file.
bool saveImage(const QImage &image, const QString &path, int quality)
{
    const QString suffix = QFileInfo(path).suffix();
    // The quality only means JPEG quality; for PNG it would set the compression level.
    const QByteArray format = suffix.toLatin1().toLower();
    const bool jpeg = format == "jpg" || format == "jpeg";
    return !image.isNull() && image.save(path, suffix.toLatin1().constData(), jpeg ? quality : -1);
}

// Adds the keywords to the file at path. False when it added none: all present already, or
// a type without IPTC. Throws when Exiv2 cannot read or write the file.
bool writeKeywords(const QString &path, const QStringList &keywords)
{
    std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(exivPath(path)).release());
    if (!image)
        throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType);
    image->readMetadata();
    if (!takesIptc(*image)) {
        qCDebug(lcUpload, "No IPTC in this file type, keywords not written");
        return false;
    }
    Exiv2::IptcData iptc = image->iptcData();
    if (!addKeywords(iptc, keywords))
        return false;
    image->setIptcData(iptc);
    // The XMP packet as read, not re-serialised from its parsed form.
    image->writeXmpFromPacket(true);
    image->writeMetadata();
    return true;
}

bool keywordsNotWritten()
{
    qCDebug(lcUpload, "Could not write keywords");
    return false;
}

// The file's bytes (or, with bytes null, the file at path) with the keywords added, through
// a private copy so that the photo's own file stays untouched. False when the photo goes as
// it is.
bool withKeywords(const QByteArray &bytes, const QString &path, const QString &fileName,
                  const QStringList &keywords, const Output &out)
{
    const auto tempDir = std::make_shared<QTemporaryDir>();
    QFile copy(tempDir->filePath(fileName));
    if (!tempDir->isValid())
        return keywordsNotWritten();
    if (bytes.isNull()) {
        QFile source;
        if (!RegularFile::open(source, path))
            return keywordsNotWritten();
        source.close();
        if (!QFile::copy(path, copy.fileName()))
            return keywordsNotWritten();
    } else if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size()) {
        return keywordsNotWritten();
    }
    copy.close();
    try {
        if (!writeKeywords(copy.fileName(), keywords))
            return false;
    } catch (const std::exception &) { // Exiv2::AnyError, or bad_alloc on a broken file
        return keywordsNotWritten();
    }
    return deliverCopy(tempDir, copy.fileName(), out) || keywordsNotWritten();
}

// UTF-8 when the bytes are valid UTF-8, else ISO 8859-1 (the IPTC default); trimmed.
QString metadataText(const std::string &raw)
{
    const QByteArray bytes = QByteArray::fromStdString(raw);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        text = QString::fromLatin1(bytes);
    // Exif ASCII values may carry their terminating NULs.
    text.remove(QChar(0));
    return text.trimmed();
}

template <typename Data, typename Key> QString firstText(const Data &data, const Key &key)
{
    const auto it = data.findKey(key);
    return it == data.end() ? QString() : metadataText(it->toString());
}

// The photo's own title: the first non-blank of IPTC Headline, IPTC Caption and Exif
// ImageDescription; empty when it has none.
QString metadataCaption(const Exiv2::Image &image)
{
    const Exiv2::IptcData &iptc = image.iptcData();
    for (const char *key : {"Iptc.Application2.Headline", "Iptc.Application2.Caption"}) {
        const QString text = firstText(iptc, Exiv2::IptcKey(key));
        if (!text.isEmpty())
            return text;
    }
    return firstText(image.exifData(), Exiv2::ExifKey("Exif.Image.ImageDescription"));
}

// Reads only the bytes in memory: the photo's file is not opened again.
QString metadataCaption(const QByteArray &bytes)
{
    try {
        if (!bytes.isEmpty())
            return metadataCaption(*readSourceMetadata(bytes));
    } catch (const std::exception &) { // Exiv2::AnyError, or bad_alloc on a broken file
    }
    return QString();
}

// The same, read by Exiv2 from the file itself.
QString metadataCaptionOfFile(const QString &path)
{
    try {
        std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(exivPath(path)).release());
        if (image) {
            image->readMetadata();
            return metadataCaption(*image);
        }
    } catch (const std::exception &) { // Exiv2::AnyError, or bad_alloc on a broken file
    }
    return QString();
}

QString captionOrBaseName(const QString &caption, const QString &path)
{
    return caption.isEmpty() ? QFileInfo(path).completeBaseName() : caption;
}

// The file's own bytes, or with keywords to add the private copy that has them. As a file,
// the photo's own file of size bytes (bytes may then be null: not read).
UploadPreparer::Result sendOriginal(const QByteArray &bytes, qint64 size, const QString &path,
                                    const QString &fileName, const QStringList &keywords,
                                    const Output &out)
{
    if (!keywords.isEmpty() && withKeywords(bytes, path, fileName, keywords, out))
        return success();
    if (out.upload)
        *out.upload = UploadData::fromFile(path, size);
    else
        *out.data = bytes;
    return success();
}

// The copy of a photo the user turned, standing as the user saw it: the photo's own Exif
// orientation and then the user's turn go into the pixels, and the copy's orientation says
// normal. A JPEG that is not scaled is turned losslessly where its size allows.
UploadPreparer::Result prepareTurned(const QByteArray &bytes, const Exiv2::Image &source,
                                     QImageReader &reader, QIODevice *device,
                                     const PhotoTransform &userTurn,
                                     const UploadPreparer::Options &options, const QString &path,
                                     const QString &fileName, const Output &out)
{
    const PhotoTransform transform = exifOrientation(source.exifData()).then(userTurn);
    const QSize storedSize = reader.size();
    const QSize sentSize = transform.apply(storedSize);
    const bool scale =
        options.resize && (!storedSize.isValid() ||
                           UploadPreparer::resizedSize(sentSize, options.limits) != sentSize);

    const auto tempDir = std::make_shared<QTemporaryDir>();
    if (!tempDir->isValid())
        return noTemporaryFolder();
    const QString tempPath = tempDir->filePath(fileName);
    const auto notSaved = [&tempPath] {
        return failure(
            QCoreApplication::translate("UploadPreparer", "Error save image"),
            QCoreApplication::translate("UploadPreparer", "Error save turned image to file %1")
                .arg(tempPath),
            QCoreApplication::translate("UploadPreparer", "could not save turned image"));
    };

    // The lossless turn works on the whole JPEG in memory; a photo read from its file is read
    // whole for it only.
    const QByteArray lossless =
        !scale && reader.format() == "jpeg"
            ? turnedJpeg(bytes.isNull() ? wholeDevice(device) : bytes, transform)
            : QByteArray();
    QSize size;
    if (!lossless.isNull()) {
        QFile copy(tempPath);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(lossless) != lossless.size())
            return notSaved();
        size = sentSize;
    } else {
        DecodeRefusal refusal;
        const QImage image = scale
                                 ? readResized(reader, device, options.limits, transform, &refusal)
                                 : transform.apply(readWhole(reader, &refusal));
        if (!refusal.size.isEmpty())
            return tooLarge(path, refusal.size);
        if (!saveImage(image, tempPath, options.quality))
            return notSaved();
        size = image.size();
    }

    const UploadPreparer::Result metadata = giveMetadata(
        source, uprightExif(source.exifData(), size), tempPath, options.keywords, true);
    if (!metadata.ok)
        return metadata;
    if (!deliverCopy(tempDir, tempPath, out))
        return failure(
            QCoreApplication::translate("UploadPreparer", "Error"),
            QCoreApplication::translate("UploadPreparer", "Error open file %1").arg(tempPath),
            QCoreApplication::translate("UploadPreparer", "could not open turned file"));
    return success();
}

} // namespace

namespace {

UploadPreparer::Result prepareInto(const PhotoFields &fields,
                                   const UploadPreparer::Options &options, const Output &out,
                                   SendFileInfo *info)
{
    using Result = UploadPreparer::Result;
    const auto resizedSize = &UploadPreparer::resizedSize;
    const QString &path = fields.img_path;
    if (!QFile::exists(path))
        return failure(QString(), QString(),
                       QCoreApplication::translate("UploadPreparer", "file not found"));
    // A FIFO would block the read, a device such as /dev/zero never end it.
    if (const QString refusal = RegularFile::refusal(path); !refusal.isEmpty())
        return failure(QCoreApplication::translate("UploadPreparer", "Error"),
                       QCoreApplication::translate("UploadPreparer", "%1 cannot be sent: %2.")
                           .arg(path, refusal),
                       refusal);
    // Nothing to send or decode: say so rather than fail further on without a reason.
    if (QFileInfo(path).isFile() && QFileInfo(path).size() == 0)
        return failure(
            QCoreApplication::translate("UploadPreparer", "Error"),
            QCoreApplication::translate("UploadPreparer", "The file %1 is empty (0 bytes).")
                .arg(path),
            QCoreApplication::translate("UploadPreparer", "empty file"));

    info->file_name = QFileInfo(path).fileName();
    info->caption = fields.header.isEmpty() ? info->file_name : fields.header;
    info->summary = fields.subheader;
    info->description = fields.description;
    info->tags = fields.tags;
    const bool captionFromPhoto = options.captionFromPhoto && fields.header.isEmpty();

    const bool turned = !fields.transform.isIdentity();
    // The file is read once, its size checked first: Exiv2 and the decoder both work on these
    // bytes.
    QFile file;
    const bool opened = RegularFile::open(file, path);
    if (opened && file.size() > MaxPhotoFileBytes) {
        const QString reason =
            QCoreApplication::translate("UploadPreparer", "file of %1, over the limit of %2")
                .arg(QLocale().formattedDataSize(file.size(), 1),
                     QLocale().formattedDataSize(MaxPhotoFileBytes, 1));
        return failure(QCoreApplication::translate("UploadPreparer", "Error"),
                       QCoreApplication::translate("UploadPreparer", "%1 cannot be sent: %2.")
                           .arg(path, reason),
                       reason);
    }
    if (opened && !options.resize && !turned && options.fileAsItIs && options.keywords.isEmpty() &&
        !captionFromPhoto && !out.upload) {
        Result result = success();
        result.asFile = true;
        result.fileSize = file.size();
        return result;
    }
    // As a file, a photo that goes unchanged but for keywords is copied, never read whole.
    if (opened && !options.resize && !turned && out.upload) {
        const qint64 size = file.size();
        file.close();
        if (captionFromPhoto)
            info->caption = captionOrBaseName(metadataCaptionOfFile(path), path);
        return sendOriginal(QByteArray(), size, path, info->file_name, options.keywords, out);
    }
    // As a file, the photo is never read whole: Exiv2 and the decoder read the open file.
    const bool streamed = out.upload != nullptr;
    // No more than the size seen: a file that grows meanwhile is not followed.
    const QByteArray bytes = opened && !streamed ? file.read(file.size()) : QByteArray();
    const qint64 photoBytes = streamed ? (opened ? file.size() : 0) : bytes.size();
    if (!streamed)
        file.close();

    if (!options.resize && !turned) {
        if (!opened)
            return openFailure(path);
        if (captionFromPhoto)
            info->caption = captionOrBaseName(metadataCaption(bytes), path);
        return sendOriginal(bytes, photoBytes, path, info->file_name, options.keywords, out);
    }

    if (options.resize)
        qCDebug(lcUpload, "m_resize_mode = resize");
    if (!opened && !options.resize)
        return openFailure(path);
    std::unique_ptr<Exiv2::Image> source;
    try {
        if (streamed && photoBytes > 0)
            source = readSourceMetadata(file);
        else if (!bytes.isEmpty())
            source = readSourceMetadata(bytes);
    } catch (const std::exception &) { // Exiv2::AnyError, or bad_alloc on a broken file
    }
    if (!source) {
        qCDebug(lcUpload, "Could not read metadata");
        return failure(QString(), QString(),
                       QCoreApplication::translate("UploadPreparer", "could not read metadata"));
    }
    if (captionFromPhoto)
        info->caption = captionOrBaseName(metadataCaption(*source), path);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QIODevice *device = streamed ? static_cast<QIODevice *>(&file) : &buffer;
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    // The pixels as stored: the Exif orientation is copied as it is, or for a turned photo
    // put into the pixels by prepareTurned.
    reader.setAutoTransform(false);
    reader.setAllocationLimit(DecodeAllocationLimitMB);
    if (turned)
        return prepareTurned(bytes, *source, reader, device, fields.transform, options, path,
                             info->file_name, out);
    // A photo within the limits goes as it is: a re-encode only makes it larger.
    const QSize storedSize = reader.size();
    if (storedSize.isValid() && resizedSize(storedSize, options.limits) == storedSize)
        return sendOriginal(bytes, photoBytes, path, info->file_name, options.keywords, out);
    DecodeRefusal refusal;
    const QImage image = readResized(reader, device, options.limits, PhotoTransform(), &refusal);
    if (!refusal.size.isEmpty())
        return tooLarge(path, refusal.size);
    if (image.isNull())
        return failure(QCoreApplication::translate("UploadPreparer", "Error read image"),
                       QCoreApplication::translate(
                           "UploadPreparer", "The picture in %1 could not be decoded: its data is "
                                             "damaged or incomplete.")
                           .arg(path),
                       QCoreApplication::translate("UploadPreparer", "could not decode image"));

    // A private folder of our own: a fixed name in the shared temporary folder could be
    // pre-created or linked elsewhere by another local user.
    const auto tempDir = std::make_shared<QTemporaryDir>();
    if (!tempDir->isValid())
        return noTemporaryFolder();
    const QString tempPath = tempDir->filePath(info->file_name);

    if (!saveImage(image, tempPath, options.quality))
        return failure(
            QCoreApplication::translate("UploadPreparer", "Error save image"),
            QCoreApplication::translate("UploadPreparer", "Error save resized image to file %1")
                .arg(tempPath),
            QCoreApplication::translate("UploadPreparer", "could not save resized image"));

    const Result metadata = giveMetadata(*source, source->exifData(), tempPath, options.keywords);
    if (!metadata.ok)
        return metadata;

    if (!QFile::exists(tempPath))
        return failure(
            QCoreApplication::translate("UploadPreparer", "Error"),
            QCoreApplication::translate("UploadPreparer", "File %1 doesn't exist!").arg(tempPath),
            QCoreApplication::translate("UploadPreparer", "resized file missing"));
    // tempDir removes the file and its folder on every return, or once the upload that
    // streams it is gone.
    if (QFileInfo(tempPath).size() > photoBytes) {
        qCDebug(lcUpload, "Scaled copy larger than the file, the file goes as it is");
        return sendOriginal(bytes, photoBytes, path, info->file_name, options.keywords, out);
    }
    if (!deliverCopy(tempDir, tempPath, out))
        return failure(
            QCoreApplication::translate("UploadPreparer", "Error"),
            QCoreApplication::translate("UploadPreparer", "Error open file %1").arg(tempPath),
            QCoreApplication::translate("UploadPreparer", "could not open resized file"));
    return success();
}

} // namespace

UploadPreparer::Result UploadPreparer::prepare(const PhotoFields &fields, const Options &options,
                                               QByteArray *data, SendFileInfo *info)
{
    Output out;
    out.data = data;
    return prepareInto(fields, options, out, info);
}

UploadPreparer::Result UploadPreparer::prepareUpload(const PhotoFields &fields,
                                                     const Options &options, UploadData *upload,
                                                     SendFileInfo *info)
{
    Output out;
    out.upload = upload;
    Result result = prepareInto(fields, options, out, info);
    if (result.ok) {
        result.asFile = true;
        result.fileSize = upload->size();
    }
    return result;
}

void UploadPreparer::initializeThreads()
{
    // Exiv2's XMP toolkit must be set up once before threads use it.
    static const bool initialized = Exiv2::XmpParser::initialize();
    Q_UNUSED(initialized);
}

void UploadPreparer::resizeImage(QImage &image, const QSize &limits)
{
    if (image.isNull())
        return;
    const int width = limits.width();
    const int height = limits.height();
    if (width >= image.width() || height >= image.height())
        return;
    // A 0 limit gives a null image, which leaves the photo at its size.
    const QImage scaled = image.width() < image.height()
                              ? image.scaledToHeight(height, Qt::SmoothTransformation)
                              : image.scaledToWidth(width, Qt::SmoothTransformation);
    if (!scaled.isNull())
        image = scaled;
}

QSize UploadPreparer::resizedSize(const QSize &imageSize, const QSize &limits)
{
    const int width = imageSize.width();
    const int height = imageSize.height();
    if (imageSize.isEmpty() || limits.width() >= width || limits.height() >= height)
        return imageSize;
    const bool portrait = width < height;
    const int limit = portrait ? limits.height() : limits.width();
    if (limit <= 0)
        return imageSize;
    // QImage::scaledToWidth/Height scale both sides by one factor and round each side.
    const qreal factor = qreal(limit) / (portrait ? height : width);
    const QSize scaled(qRound(factor * width), qRound(factor * height));
    return scaled.isEmpty() ? imageSize : scaled;
}
