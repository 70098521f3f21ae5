// The pictures of the photo list: shape, orientation, large files and a screen at 200 %. The
// whole program runs with QT_SCALE_FACTOR=2 (set in main), so the list stands on a screen of
// device pixel ratio 2; decode() itself takes the ratio and is tested at several.

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QListWidgetItem>
#include <QLoggingCategory>
#include <QPixmap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "photos/photoitem.h"
#include "photos/thumbnailloader.h"
#include "photos/thumbviewer.h"
#include "support/photofixtures.h"

namespace {

// Flat blue with a red top-left quarter as stored: where the red ends up shows how the picture
// was turned.
bool isMarked(int x, int y, const QSize &size)
{
    return x < size.width() / 4 && y < size.height() / 4;
}

QImage markedPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, isMarked(x, y, size) ? qRgb(255, 64, 16) : qRgb(32, 64, 224));
    }
    return image;
}

// The corner holding the red quarter: "top left", "top right", "bottom left", "bottom right";
// "none" or "several" when the picture does not show one clearly.
QString markedCorner(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    const QList<std::pair<QString, QPoint>> corners{
        {"top left", QPoint(w / 8, h / 8)},
        {"top right", QPoint(w - 1 - w / 8, h / 8)},
        {"bottom left", QPoint(w / 8, h - 1 - h / 8)},
        {"bottom right", QPoint(w - 1 - w / 8, h - 1 - h / 8)}};
    QString found = QStringLiteral("none");
    for (const auto &[name, at] : corners) {
        const QRgb pixel = image.pixel(at);
        const bool red = qRed(pixel) > 200 && qBlue(pixel) < 80;
        const bool blue = qBlue(pixel) > 180 && qRed(pixel) < 80;
        if (red)
            found = found == QLatin1String("none") ? name : QStringLiteral("several");
        else if (!blue)
            return QStringLiteral("unclear at ") + name;
    }
    return found;
}

QSize logicalSize(const QImage &image)
{
    return image.deviceIndependentSize().toSize();
}

bool isTextPixel(QRgb pixel)
{
    return qMax(qMax(qRed(pixel), qGreen(pixel)), qBlue(pixel)) < 100;
}

// The fixtures are strongly coloured; text, its grey edges and the background are not.
bool isPicturePixel(QRgb pixel)
{
    const int high = qMax(qMax(qRed(pixel), qGreen(pixel)), qBlue(pixel));
    const int low = qMin(qMin(qRed(pixel), qGreen(pixel)), qBlue(pixel));
    return high - low > 100;
}

// Where rect of image first holds pixel exactly, pixel for pixel; (-1, -1) when nowhere.
QPoint findExactly(const QImage &image, const QRect &rect, const QImage &picture)
{
    const QImage needle = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = rect.top(); y + needle.height() <= rect.bottom() + 1; ++y) {
        for (int x = rect.left(); x + needle.width() <= rect.right() + 1; ++x) {
            bool same = true;
            for (int row = 0; same && row < needle.height(); ++row) {
                const auto *a = reinterpret_cast<const QRgb *>(image.constScanLine(y + row)) + x;
                const auto *b = reinterpret_cast<const QRgb *>(needle.constScanLine(row));
                same = std::equal(b, b + needle.width(), a,
                                  [](QRgb p, QRgb q) { return (p & 0xffffff) == (q & 0xffffff); });
            }
            if (same)
                return QPoint(x, y);
        }
    }
    return QPoint(-1, -1);
}

} // namespace

class TestThumbnailLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictures_data();
    void pictures();
    void largeFixturesAreOverQtsLimit();
    void noPictureGivesItsReason();
    void listAtDoubleRatio();
    void thumbnailsDrawnPixelForPixel();
    void picturesCentredAndNamesLinedUp();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    void grabbed(ThumbViewer &list, QImage &image);

    QTemporaryDir m_dir;
};

void TestThumbnailLoader::initTestCase()
{
    // Broken files are fed on purpose; the JPEG reader's complaints are expected.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg.warning=false"));
    QVERIFY(m_dir.isValid());
    QCOMPARE(qApp->devicePixelRatio(), 2.0);

    QVERIFY(markedPicture(QSize(1600, 1200)).save(path("landscape.jpg"), "JPEG", 90));
    QVERIFY(markedPicture(QSize(1200, 1600)).save(path("portrait.jpg"), "JPEG", 90));
    QVERIFY(markedPicture(QSize(3000, 1000)).save(path("panorama.jpg"), "JPEG", 90));
    QVERIFY(markedPicture(QSize(200, 100)).save(path("small.jpg"), "JPEG", 90));
    QVERIFY(markedPicture(QSize(10, 5)).save(path("tiny.png"), "PNG"));
    QVERIFY(noisePicture(QSize(640, 480)).save(path("noise.png"), "PNG"));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QString file = path(QStringLiteral("exif%1.jpg").arg(orientation));
        QVERIFY(markedPicture(QSize(400, 300)).save(file, "JPEG", 90));
        QVERIFY(writeOrientation(file, orientation));
    }

    const QSize png(6000, 4000);
    QVERIFY(writePngRows(path("large16.png"), png, 16, true, false, [png](int y, quint16 *rgba) {
        for (int x = 0; x < png.width(); ++x, rgba += 4) {
            const bool marked = isMarked(x, y, png);
            rgba[0] = marked ? 0xffff : 0x2000;
            rgba[1] = 0x4000;
            rgba[2] = marked ? 0x1000 : 0xe000;
            rgba[3] = 0xffff;
        }
    }));
    const QSize jpeg(12000, 9000);
    QVERIFY(writeJpegRows(path("large.jpg"), jpeg, [jpeg](int y, uchar *rgb) {
        for (int x = 0; x < jpeg.width(); ++x, rgb += 3) {
            const bool marked = isMarked(x, y, jpeg);
            rgb[0] = marked ? 255 : 32;
            rgb[1] = 64;
            rgb[2] = marked ? 16 : 224;
        }
    }));
}

void TestThumbnailLoader::pictures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QSize>("thumbnail");
    QTest::addColumn<QSize>("thumbnailPixels");
    QTest::addColumn<QSize>("preview");
    QTest::addColumn<QSize>("previewPixels");
    QTest::addColumn<QString>("corner");

    const QString topLeft = QStringLiteral("top left");
    QTest::addRow("landscape 4:3")
        << "landscape.jpg" << 1.0 << QSize(1600, 1200) << QSize(88, 66) << QSize(88, 66)
        << QSize(320, 240) << QSize(320, 240) << topLeft;
    QTest::addRow("portrait 3:4") << "portrait.jpg" << 1.0 << QSize(1200, 1600) << QSize(59, 79)
                                  << QSize(59, 79) << QSize(180, 240) << QSize(180, 240) << topLeft;
    QTest::addRow("3:1 panorama keeps its shape")
        << "panorama.jpg" << 1.0 << QSize(3000, 1000) << QSize(88, 29) << QSize(88, 29)
        << QSize(320, 107) << QSize(320, 107) << topLeft;
    QTest::addRow("tiny 10x5 is not blown up")
        << "tiny.png" << 1.0 << QSize(10, 5) << QSize(10, 5) << QSize(10, 5) << QSize(10, 5)
        << QSize(10, 5) << topLeft;
    QTest::addRow("200x100 between the boxes")
        << "small.jpg" << 1.0 << QSize(200, 100) << QSize(88, 44) << QSize(88, 44)
        << QSize(200, 100) << QSize(200, 100) << topLeft;

    // Stored 400 x 300 with the red quarter top left; the orientation turns it.
    const QStringList corners{"top left", "top right", "bottom right", "bottom left",
                              "top left", "top right", "bottom right", "bottom left"};
    const QStringList names{"normal",      "mirrored",
                            "upside down", "flipped",
                            "transposed",  "turned 90 clockwise",
                            "transverse",  "turned 90 counter-clockwise"};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const bool across = orientation >= 5;
        QTest::addRow("Exif %d %s", orientation, qPrintable(names.at(orientation - 1)))
            << QStringLiteral("exif%1.jpg").arg(orientation) << 1.0
            << (across ? QSize(300, 400) : QSize(400, 300))
            << (across ? QSize(59, 79) : QSize(88, 66)) << (across ? QSize(59, 79) : QSize(88, 66))
            << (across ? QSize(180, 240) : QSize(320, 240))
            << (across ? QSize(180, 240) : QSize(320, 240)) << corners.at(orientation - 1);
    }

    QTest::addRow("landscape at 200 %%")
        << "landscape.jpg" << 2.0 << QSize(1600, 1200) << QSize(88, 66) << QSize(176, 132)
        << QSize(320, 240) << QSize(640, 480) << topLeft;
    // The preview would need 360 x 480 pixels; the photo has only 300 x 400.
    QTest::addRow("Exif 6 at 200 %%, preview with all the photo has")
        << "exif6.jpg" << 2.0 << QSize(300, 400) << QSize(59, 79) << QSize(118, 158)
        << QSize(180, 240) << QSize(300, 400) << "top right";
    QTest::addRow("panorama at 150 %%")
        << "panorama.jpg" << 1.5 << QSize(3000, 1000) << QSize(88, 29) << QSize(132, 44)
        << QSize(320, 107) << QSize(480, 161) << topLeft;
    QTest::addRow("tiny at 200 %% keeps its pixels")
        << "tiny.png" << 2.0 << QSize(10, 5) << QSize(10, 5) << QSize(10, 5) << QSize(10, 5)
        << QSize(10, 5) << topLeft;

    QTest::addRow("6000x4000 16-bit PNG")
        << "large16.png" << 1.0 << QSize(6000, 4000) << QSize(88, 59) << QSize(88, 59)
        << QSize(320, 213) << QSize(320, 213) << topLeft;
    QTest::addRow("6000x4000 16-bit PNG at 200 %%")
        << "large16.png" << 2.0 << QSize(6000, 4000) << QSize(88, 59) << QSize(176, 118)
        << QSize(320, 213) << QSize(640, 426) << topLeft;
    QTest::addRow("12000x9000 JPEG")
        << "large.jpg" << 1.0 << QSize(12000, 9000) << QSize(88, 66) << QSize(88, 66)
        << QSize(320, 240) << QSize(320, 240) << topLeft;
}

void TestThumbnailLoader::pictures()
{
    QFETCH(QString, file);
    QFETCH(qreal, ratio);
    QFETCH(QSize, imageSize);
    QFETCH(QSize, thumbnail);
    QFETCH(QSize, thumbnailPixels);
    QFETCH(QSize, preview);
    QFETCH(QSize, previewPixels);
    QFETCH(QString, corner);

    const ThumbnailLoader::Images images = ThumbnailLoader::decode(path(file), ratio);
    QVERIFY2(images.ok, qPrintable(images.error));
    QVERIFY(images.error.isEmpty());
    QCOMPARE(images.imageSize, imageSize);
    QCOMPARE(images.thumbnail.size(), thumbnailPixels);
    QCOMPARE(logicalSize(images.thumbnail), thumbnail);
    QCOMPARE(images.preview.size(), previewPixels);
    QCOMPARE(logicalSize(images.preview), preview);
    QCOMPARE(markedCorner(images.thumbnail), corner);
    QCOMPARE(markedCorner(images.preview), corner);
}

// Without this the rows of the large files would prove nothing.
void TestThumbnailLoader::largeFixturesAreOverQtsLimit()
{
    for (const char *file : {"large16.png", "large.jpg"}) {
        QImageReader reader(path(file));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("allocation limit"));
        QVERIFY2(reader.read().isNull(), file);
    }
}

// An interlaced PNG reduced by less than 8 is read whole, which the allocation limit may
// refuse; the photo is listed without pictures and its tooltip says why.
void TestThumbnailLoader::noPictureGivesItsReason()
{
    const QSize size(2000, 1500);
    QVERIFY(writePngRows(path("interlaced.png"), size, 8, false, true, [size](int, quint16 *rgba) {
        std::fill(rgba, rgba + size.width() * 4, quint16(0x8000));
    }));
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(8);
    const ThumbnailLoader::Images images = ThumbnailLoader::decode(path("interlaced.png"));
    ThumbViewer list;
    QListWidgetItem *item = list.addFile(path("interlaced.png"));
    QImageReader::setAllocationLimit(limit);

    QVERIFY(!images.ok);
    QVERIFY(images.thumbnail.isNull() && images.preview.isNull());
    QCOMPARE(images.imageSize, size);
    QVERIFY2(images.error.contains("interlaced PNG of 2000 x 1500 pixels needs 11.4 MiB"),
             qPrintable(images.error));
    QVERIFY(item);
    QVERIFY(item->data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(item->data(ImgErrorRole).toString(), images.error);
    emit list.itemEntered(item);
    QVERIFY(item->data(Qt::ToolTipRole)
                .toString()
                .contains("<b>No picture: </b>" + images.error.toHtmlEscaped()));

    // A picture that decodes names no reason.
    QListWidgetItem *good = list.addFile(path("landscape.jpg"));
    QVERIFY(good->data(ImgErrorRole).toString().isEmpty());
    emit list.itemEntered(good);
    QVERIFY(!good->data(Qt::ToolTipRole).toString().contains("No picture"));
}

// The list reads the ratio of its screen and hands it to the decoders on the worker threads:
// pictures have twice the pixels of their size on screen.
void TestThumbnailLoader::listAtDoubleRatio()
{
    ThumbViewer list;
    QCOMPARE(list.devicePixelRatioF(), 2.0);
    const QStringList files{path("landscape.jpg"), path("portrait.jpg"), path("panorama.jpg"),
                            path("exif6.jpg")};
    list.addFiles(files);
    QCOMPARE(list.count(), files.size());
    // The single-file path reads the same ratio.
    QListWidgetItem *single = list.addFile(path("exif8.jpg"));
    QVERIFY(single);

    const QList<QSize> thumbnails{QSize(88, 66), QSize(59, 79), QSize(88, 29), QSize(59, 79),
                                  QSize(59, 79)};
    const QList<QSize> previews{QSize(320, 240), QSize(180, 240), QSize(320, 107), QSize(180, 240),
                                QSize(180, 240)};
    for (int i = 0; i < list.count(); ++i) {
        const QPixmap preview = list.item(i)->data(PreviewRole).value<QPixmap>();
        QCOMPARE(preview.deviceIndependentSize().toSize(), previews.at(i));
        if (i < 3) {
            QCOMPARE(preview.devicePixelRatio(), 2.0);
            QCOMPARE(preview.size(), previews.at(i) * 2);
        }
        const QIcon icon = list.item(i)->data(Qt::DecorationRole).value<QIcon>();
        QCOMPARE(icon.availableSizes(), QList<QSize>{thumbnails.at(i) * 2});
        // Shown at its size, not blown up to the icon size.
        QCOMPARE(icon.actualSize(list.iconSize()), thumbnails.at(i));
        QCOMPARE(icon.pixmap(list.iconSize()).devicePixelRatio(), 2.0);
    }
}

void TestThumbnailLoader::grabbed(ThumbViewer &list, QImage &image)
{
    list.resize(640, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Selected photos are tinted; the current one gets a focus frame.
    list.clearSelection();
    list.setCurrentItem(nullptr);
    const QPixmap pixmap = list.viewport()->grab();
    QCOMPARE(pixmap.devicePixelRatio(), 2.0);
    image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

// Drawn as it was decoded, every device pixel its own: any scaling on the way would change
// the noise.
void TestThumbnailLoader::thumbnailsDrawnPixelForPixel()
{
    ThumbViewer list;
    list.addFiles({path("noise.png")});
    QImage image;
    grabbed(list, image);
    if (QTest::currentTestFailed())
        return;

    const ThumbnailLoader::Images images = ThumbnailLoader::decode(path("noise.png"), 2.0);
    QCOMPARE(images.thumbnail.size(), QSize(176, 132));
    const QRect cell = list.visualItemRect(list.item(0));
    const QRect pixels(cell.topLeft() * 2, cell.size() * 2);
    QVERIFY(findExactly(image, pixels, images.thumbnail) != QPoint(-1, -1));
}

// Pictures of every shape stand centred in the same box, and the names below them start on
// the same line, also for a photo without a picture.
void TestThumbnailLoader::picturesCentredAndNamesLinedUp()
{
    // Names of the same glyph heights: h1 ... h5.
    QStringList files;
    const QStringList sources{"landscape.jpg", "portrait.jpg", "panorama.jpg", "tiny.png"};
    for (const QString &source : sources) {
        files << path(QStringLiteral("h%1.%2").arg(files.size() + 1).arg(source.section('.', 1)));
        QVERIFY(QFile::copy(path(source), files.last()));
    }
    files << path("h5.jpg");
    QFile broken(files.last());
    QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("\xff\xd8\xff garbage") > 0);
    broken.close();
    ThumbViewer list;
    list.addFiles(files);
    QCOMPARE(list.count(), 5);
    QImage image;
    grabbed(list, image);
    if (QTest::currentTestFailed())
        return;

    QList<QPoint> centres;
    QList<int> textTops;
    for (int i = 0; i < list.count(); ++i) {
        const QRect cell = list.visualItemRect(list.item(i));
        const QRect pixels(cell.topLeft() * 2, cell.size() * 2);
        QRect picture;
        int textTop = -1;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (isPicturePixel(pixel))
                    picture |= QRect(x, y, 1, 1);
                else if (isTextPixel(pixel) && textTop < 0)
                    textTop = y - pixels.top();
            }
        }
        QVERIFY2(textTop >= 0, qPrintable(list.item(i)->text()));
        textTops << textTop;
        if (i < 4) {
            QVERIFY(picture.isValid());
            centres << picture.center() - pixels.topLeft();
        } else {
            QVERIFY(!picture.isValid());
        }
    }
    for (int i = 1; i < centres.size(); ++i) {
        QVERIFY2((centres.at(i) - centres.first()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(centres.at(i).x()).arg(centres.at(i).y())));
    }
    for (int i = 1; i < textTops.size(); ++i)
        QCOMPARE(textTops.at(i), textTops.first());
}

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestThumbnailLoader test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_thumbnailloader.moc"
