/*
 * Checks a type holding one of the eight quarter turns and mirrors of a picture against Qt's own
 * pixel operations and against Qt's JPEG reader. Helpers make a non-square noisy picture, turn
 * each command word into both a PhotoTransform and the matching Qt call, list the eight transforms
 * through Exif numbers 1 to 8, and write a JPEG with a chosen orientation tag through Exiv2. The
 * tests compose, invert and apply transforms, then compare Exif numbers, sizes, pixels, format and
 * device pixel ratio.
 */
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTest>
#include <QTransform>

#include "photos/phototransform.h"
#include "support/photofixtures.h"

#include <exiv2/exiv2.hpp>
#include <memory>

namespace {

// Noise on top of the quadrants, so that a pixel moved one place too far shows.
QImage markedPicture(const QSize &size)
{
    QImage image = quadrantPicture(size);
    // A fixed seed gives the same noise on every call and run, so a failing comparison can be
    // reproduced exactly.
    quint32 seed = 11;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const QRgb pixel = image.pixel(x, y);
            // seed >> 29 keeps the top three bits, 0 to 7, and XORs them into red only, so each
            // quadrant keeps its colour while neighbours differ; a red of 255 XOR 5 becomes 250.
            image.setPixel(x, y, qRgb(qRed(pixel) ^ int(seed >> 29), qGreen(pixel), qBlue(pixel)));
        }
    }
    return image;
}

// One user command done the plain way, with Qt's own calls.
QImage stepByQt(const QImage &image, const QString &step)
{
    if (step == QLatin1String("right"))
        return image.transformed(QTransform().rotate(90));
    if (step == QLatin1String("left"))
        return image.transformed(QTransform().rotate(-90));
    // Any word other than "right" or "left" becomes a horizontal mirror, the same fallback
    // stepTransform uses, so both paths read every step alike.
    return image.mirrored(true, false);
}

PhotoTransform stepTransform(const QString &step)
{
    if (step == QLatin1String("right"))
        return PhotoTransform::rotateRight();
    if (step == QLatin1String("left"))
        return PhotoTransform::rotateLeft();
    return PhotoTransform::flip();
}

QList<PhotoTransform> allTransforms()
{
    QList<PhotoTransform> all;
    // The list is in Exif order, so element i is expected to give toExif() i + 1, which
    // exifNumbersMatchQtReader checks number by number.
    for (int orientation = 1; orientation <= 8; ++orientation)
        all << PhotoTransform::fromExif(orientation);
    return all;
}

// Encodes at quality 95, opens those bytes in memory with Exiv2, replaces all Exif data with one
// Orientation tag and writes the metadata, then reads the whole new file out of Exiv2's I/O
// object, because the bytes array itself is not updated.
QByteArray jpegWithOrientation(const QImage &image, int orientation)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "jpg", 95))
        return QByteArray();
    std::unique_ptr<Exiv2::Image> jpeg(
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.constData()),
                                  long(bytes.size()))
            .release());
    Exiv2::ExifData exif;
    // Exif stores orientation as an unsigned 16-bit value, hence the cast.
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    jpeg->setExifData(exif);
    jpeg->writeMetadata();
    Exiv2::BasicIo &io = jpeg->io();
    io.open();
    const Exiv2::DataBuf written = io.read(long(io.size()));
    io.close();
    return QByteArray(reinterpret_cast<const char *>(written.pData_), int(written.size_));
}

QImage decoded(const QByteArray &bytes, bool autoTransform)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "jpg");
    // With autoTransform Qt applies the file's Exif orientation; without it the pixels come as
    // stored.
    reader.setAutoTransform(autoTransform);
    return reader.read();
}

} // namespace

// The eight turns and mirrors of a picture, how user commands add up, and the Exif numbering.
class TestPhotoTransform : public QObject
{
    Q_OBJECT

private slots:
    void compositions_data();
    void compositions();
    void groupLaws();
    void exifNumbersMatchQtReader_data();
    void exifNumbersMatchQtReader();
    void exifNumbersOutOfRange_data();
    void exifNumbersOutOfRange();
    void applyMovesPixelsOnly();
};

// corners lists the colours at top-left, top-right, bottom-left and bottom-right: nothing reads
// rgby, and a clockwise turn moves bottom-left to top-left and top-left to top-right, giving bryg
// for "right".
void TestPhotoTransform::compositions_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("corners");

    QTest::addRow("nothing") << "" << 1 << "rgby";
    QTest::addRow("right") << "right" << 6 << "bryg";
    QTest::addRow("left") << "left" << 8 << "gyrb";
    QTest::addRow("flip mirrors left and right") << "flip" << 2 << "gryb";
    QTest::addRow("right twice is upside down") << "right right" << 3 << "ybgr";
    QTest::addRow("left then right is nothing") << "left right" << 1 << "rgby";
    QTest::addRow("four rights are nothing") << "right right right right" << 1 << "rgby";
    QTest::addRow("three rights are one left") << "right right right" << 8 << "gyrb";
    QTest::addRow("flip twice is nothing") << "flip flip" << 1 << "rgby";
    QTest::addRow("right then flip is a transpose") << "right flip" << 5 << "rbgy";
    QTest::addRow("flip then right is a transverse") << "flip right" << 7 << "ygbr";
    QTest::addRow("left then flip is a transverse") << "left flip" << 7 << "ygbr";
    QTest::addRow("flip then left is a transpose") << "flip left" << 5 << "rbgy";
    QTest::addRow("flip, right, flip is left") << "flip right flip" << 8 << "gyrb";
    QTest::addRow("right twice then flip is upside down mirrored")
        << "right right flip" << 4 << "byrg";
    QTest::addRow("flip then left twice is upside down mirrored")
        << "flip left left" << 4 << "byrg";
}

void TestPhotoTransform::compositions()
{
    QFETCH(QString, steps);
    QFETCH(int, orientation);
    QFETCH(QString, corners);

    // 40 by 24 is not square, so a quarter turn must also swap width and height, which the size
    // check sees.
    const QImage picture = markedPicture(QSize(40, 24));
    PhotoTransform transform;
    QImage byQt = picture;
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // then() puts the new step after those so far; order matters, as "right flip" gives 5 and
        // "flip right" gives 7.
        transform = transform.then(stepTransform(step));
        byQt = stepByQt(byQt, step);
    }

    QCOMPARE(transform.toExif(), orientation);
    QCOMPARE(transform, PhotoTransform::fromExif(orientation));
    QCOMPARE(transform.isIdentity(), orientation == 1);
    const QImage turned = transform.apply(picture);
    QCOMPARE(cornerColours(turned), corners);
    // The commands one after another on the pixels end where the composed transform does.
    QCOMPARE(turned, byQt);
    // The size overload must predict the turned image's size, e.g. 40x24 turned right gives 24x40.
    QCOMPARE(turned.size(), transform.apply(picture.size()));
}

void TestPhotoTransform::groupLaws()
{
    const QImage picture = markedPicture(QSize(12, 8));
    for (const PhotoTransform &first : allTransforms()) {
        const QByteArray name = QByteArray::number(first.toExif());
        QVERIFY2(first.then(first.inverted()).isIdentity(), name);
        QVERIFY2(first.inverted().then(first).isIdentity(), name);
        QCOMPARE(first.inverted().apply(first.apply(picture)), picture);
        // Quarter turns and transposes change 12x8 to 8x12; the other four keep it, and swapsSides
        // must say which.
        QCOMPARE(first.swapsSides(), first.apply(picture).size() != picture.size());
        for (const PhotoTransform &second : allTransforms()) {
            const QByteArray pair = name + " then " + QByteArray::number(second.toExif());
            // QTransform multiplies in the order the maps apply: first, then second.
            QVERIFY2(first.then(second).toQTransform() ==
                         first.toQTransform() * second.toQTransform(),
                     pair);
            QVERIFY2(first.then(second).apply(picture) == second.apply(first.apply(picture)), pair);
        }
    }
}

void TestPhotoTransform::exifNumbersMatchQtReader_data()
{
    QTest::addColumn<int>("orientation");
    for (int orientation = 1; orientation <= 8; ++orientation)
        QTest::addRow("orientation %d", orientation) << orientation;
}

// Qt's JPEG reader turns a photo upright by its Exif orientation; the transform of that
// number must give the same pixels.
void TestPhotoTransform::exifNumbersMatchQtReader()
{
    QFETCH(int, orientation);
    const QByteArray jpeg = jpegWithOrientation(quadrantPicture(QSize(48, 32)), orientation);
    QVERIFY(!jpeg.isEmpty());

    // Both images are decoded from the same compressed bytes, so JPEG loss cannot tell them apart;
    // only the orientation handling can.
    const QImage upright = decoded(jpeg, true);
    const QImage stored = decoded(jpeg, false);
    QVERIFY(!stored.isNull());
    QCOMPARE(PhotoTransform::fromExif(orientation).apply(stored), upright);
    QCOMPARE(PhotoTransform::fromExif(orientation).toExif(), orientation);
}

void TestPhotoTransform::exifNumbersOutOfRange_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addRow("0, as a missing tag reads") << 0;
    QTest::addRow("9") << 9;
    QTest::addRow("negative") << -6;
}

void TestPhotoTransform::exifNumbersOutOfRange()
{
    QFETCH(int, orientation);
    // Zero, nine and negative numbers fall back to no change and read back as 1, so a bad tag
    // never turns a photo.
    QVERIFY(PhotoTransform::fromExif(orientation).isIdentity());
    QCOMPARE(PhotoTransform::fromExif(orientation).toExif(), 1);
}

void TestPhotoTransform::applyMovesPixelsOnly()
{
    // A thumbnail made for a 200 % screen stays one.
    QImage picture = markedPicture(QSize(30, 20));
    picture.setDevicePixelRatio(2.0);
    for (const PhotoTransform &transform : allTransforms()) {
        const QImage turned = transform.apply(picture);
        QCOMPARE(turned.devicePixelRatio(), 2.0);
        QCOMPARE(turned.format(), picture.format());
        // Eight turns in a row still give the pixels back exactly.
        QImage again = picture;
        // Every one of the eight has order 1, 2 or 4, all dividing 8, so eight applications must
        // return the exact picture; any drift in pixels, format or ratio would build up over the
        // loop.
        for (int i = 0; i < 8; ++i)
            again = transform.apply(again);
        QCOMPARE(again.devicePixelRatio(), 2.0);
        QCOMPARE(again, picture);
    }
    QVERIFY(PhotoTransform::rotateRight().apply(QImage()).isNull());
}

QTEST_MAIN(TestPhotoTransform)
#include "tst_phototransform.moc"
