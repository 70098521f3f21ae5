#include "upload/uploadpreparer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>

#include "upload/uploadlog.h"

#include <algorithm>
#include <exception>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <string>

namespace {

// Qt's default of 128 MB refuses photos above about 32 MP; a 100 MP photo still decodes.
constexpr int DecodeAllocationLimitMB = 1024;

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

// Debian's Exiv2 has no wide-character path functions; it takes the local 8-bit encoding.
std::string exivPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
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

// Asked for an exact M/8 of the stored size, the JPEG plug-in lets libjpeg decode at that
// scale, which skips most of the decoding work and the page faults of a full-size buffer.
// One smooth scale then gives the size resizeImage would give.
QImage readResized(QImageReader &reader, const QSize &limits)
{
    const QSize storedSize = reader.size();
    const QSize targetSize = UploadPreparer::resizedSize(storedSize, limits);
    const int eighths = targetSize != storedSize && reader.format() == "jpeg"
                            ? dctScaleEighths(storedSize, targetSize)
                            : 8;
    if (eighths == 8) {
        QImage image = reader.read();
        UploadPreparer::resizeImage(image, limits);
        return image;
    }
    reader.setScaledSize(
        QSize(storedSize.width() * eighths / 8, storedSize.height() * eighths / 8));
    const QImage reduced = reader.read();
    if (reduced.isNull())
        return reduced;
    return reduced.scaled(targetSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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

void copyMetadata(const Exiv2::Image &source, const QString &targetPath,
                  const QStringList &keywords)
{
    std::unique_ptr<Exiv2::Image> target(Exiv2::ImageFactory::open(exivPath(targetPath)).release());
    if (!target)
        throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType);
    // Keeps what the encoder wrote (colour profile) instead of dropping it on write.
    target->readMetadata();
    Exiv2::IptcData iptc = source.iptcData();
    if (!keywords.isEmpty()) {
        if (takesIptc(*target))
            addKeywords(iptc, keywords);
        else
            qCDebug(lcUpload, "No IPTC in this file type, keywords not written");
    }
    target->setIptcData(iptc);
    target->setExifData(source.exifData());
    target->setComment(source.comment());
    target->writeMetadata();
}

bool tryCopyMetadata(const Exiv2::Image &source, const QString &targetPath,
                     const QStringList &keywords)
{
    try {
        copyMetadata(source, targetPath, keywords);
        return true;
    } catch (const std::exception &) {
        return false;
    }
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

QByteArray keywordsNotWritten()
{
    qCDebug(lcUpload, "Could not write keywords");
    return QByteArray();
}

// The file's bytes with the keywords added, through a private copy so that the photo's own
// file stays untouched. Null when the bytes go as they are.
QByteArray bytesWithKeywords(const QByteArray &bytes, const QString &fileName,
                             const QStringList &keywords)
{
    const QTemporaryDir tempDir;
    QFile copy(tempDir.filePath(fileName));
    if (!tempDir.isValid() || !copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size())
        return keywordsNotWritten();
    copy.close();
    try {
        if (!writeKeywords(copy.fileName(), keywords))
            return QByteArray();
    } catch (const std::exception &) { // Exiv2::AnyError, or bad_alloc on a broken file
        return keywordsNotWritten();
    }
    if (!copy.open(QIODevice::ReadOnly))
        return keywordsNotWritten();
    return copy.readAll();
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

QString captionOrBaseName(const QString &caption, const QString &path)
{
    return caption.isEmpty() ? QFileInfo(path).completeBaseName() : caption;
}

UploadPreparer::Result success()
{
    UploadPreparer::Result result;
    result.ok = true;
    return result;
}

// The file's own bytes, or with keywords to add the private copy that has them.
UploadPreparer::Result sendOriginal(const QByteArray &bytes, const QString &fileName,
                                    const QStringList &keywords, QByteArray *data)
{
    *data = bytes;
    if (!keywords.isEmpty()) {
        const QByteArray tagged = bytesWithKeywords(bytes, fileName, keywords);
        if (!tagged.isNull())
            *data = tagged;
    }
    return success();
}

} // namespace

UploadPreparer::Result UploadPreparer::prepare(const PhotoFields &fields, const Options &options,
                                               QByteArray *data, SendFileInfo *info)
{
    const QString &path = fields.img_path;
    if (!QFile::exists(path))
        return failure(QString(), QString(),
                       QCoreApplication::translate("UploadPreparer", "file not found"));

    info->file_name = QFileInfo(path).fileName();
    info->caption = fields.header.isEmpty() ? info->file_name : fields.header;
    info->summary = fields.subheader;
    info->description = fields.description;
    info->tags = fields.tags;
    const bool captionFromPhoto = options.captionFromPhoto && fields.header.isEmpty();

    if (!options.resize) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return failure(
                QCoreApplication::translate("UploadPreparer", "Error"),
                QCoreApplication::translate("UploadPreparer", "Error open file %1").arg(path),
                QCoreApplication::translate("UploadPreparer", "could not open file"));
        const QByteArray bytes = file.readAll();
        if (captionFromPhoto)
            info->caption = captionOrBaseName(metadataCaption(bytes), path);
        return sendOriginal(bytes, info->file_name, options.keywords, data);
    }

    qCDebug(lcUpload, "m_resize_mode = resize");

    // The file is read once: Exiv2 and the decoder both work on these bytes.
    QByteArray bytes;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }

    std::unique_ptr<Exiv2::Image> source;
    try {
        if (!bytes.isEmpty())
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

    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    // The Exif orientation is copied as it is, so the pixels must stay as stored.
    reader.setAutoTransform(false);
    reader.setAllocationLimit(DecodeAllocationLimitMB);
    // A photo within the limits goes as it is: a re-encode only makes it larger.
    const QSize storedSize = reader.size();
    if (storedSize.isValid() && resizedSize(storedSize, options.limits) == storedSize)
        return sendOriginal(bytes, info->file_name, options.keywords, data);
    QImage image = readResized(reader, options.limits);

    const QString suffix = QFileInfo(path).suffix();

    // A private folder of our own: a fixed name in the shared temporary folder could be
    // pre-created or linked elsewhere by another local user.
    const QTemporaryDir tempDir;
    if (!tempDir.isValid())
        return failure(QCoreApplication::translate("UploadPreparer", "Error save image"),
                       QCoreApplication::translate("UploadPreparer", "Error get tmp dir"),
                       QCoreApplication::translate("UploadPreparer", "no temporary folder"));
    const QString tempPath = tempDir.filePath(info->file_name);

    // The quality only means JPEG quality; for PNG it would set the compression level.
    const QByteArray format = suffix.toLatin1().toLower();
    const bool jpeg = format == "jpg" || format == "jpeg";
    if (image.isNull() ||
        !image.save(tempPath, suffix.toLatin1().constData(), jpeg ? options.quality : -1))
        return failure(
            QCoreApplication::translate("UploadPreparer", "Error save image"),
            QCoreApplication::translate("UploadPreparer", "Error save resized image to file %1")
                .arg(tempPath),
            QCoreApplication::translate("UploadPreparer", "could not save resized image"));

    bool copied = tryCopyMetadata(*source, tempPath, options.keywords);
    // A failure the keywords caused must not cost the photo: try once more without them.
    if (!copied && !options.keywords.isEmpty()) {
        copied = tryCopyMetadata(*source, tempPath, QStringList());
        if (copied)
            qCDebug(lcUpload, "Could not write keywords");
    }
    if (!copied) {
        qCDebug(lcUpload, "Could not write metadata");
        return failure(QString(), QString(),
                       QCoreApplication::translate("UploadPreparer", "could not write metadata"));
    }

    if (!QFile::exists(tempPath))
        return failure(
            QCoreApplication::translate("UploadPreparer", "Error"),
            QCoreApplication::translate("UploadPreparer", "File %1 doesn't exist!").arg(tempPath),
            QCoreApplication::translate("UploadPreparer", "resized file missing"));
    QFile tempFile(tempPath);
    if (!tempFile.open(QIODevice::ReadOnly))
        return failure(
            QCoreApplication::translate("UploadPreparer", "Error"),
            QCoreApplication::translate("UploadPreparer", "Error open file %1").arg(tempPath),
            QCoreApplication::translate("UploadPreparer", "could not open resized file"));
    const QByteArray scaled = tempFile.readAll();
    // tempDir removes the file and its folder on every return.
    if (scaled.size() > bytes.size()) {
        qCDebug(lcUpload, "Scaled copy larger than the file, the file goes as it is");
        return sendOriginal(bytes, info->file_name, options.keywords, data);
    }
    *data = scaled;
    return success();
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
