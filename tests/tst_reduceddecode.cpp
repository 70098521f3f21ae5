#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "photos/reduceddecode.h"
#include "support/photofixtures.h"

namespace {

// Flat blue with a red top-left quarter: which corner ended where stays visible at any size.
void markedRow(const QSize &size, int y, quint16 *rgba)
{
    for (int x = 0; x < size.width(); ++x, rgba += 4) {
        const bool marked = x < size.width() / 4 && y < size.height() / 4;
        rgba[0] = marked ? 0xffff : 0x2000;
        rgba[1] = 0x4000;
        rgba[2] = marked ? 0x1000 : 0xe000;
        rgba[3] = 0xffff;
    }
}

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qBlue(pixel) < 80;
}

bool isBlue(QRgb pixel)
{
    return qBlue(pixel) > 180 && qRed(pixel) < 80;
}

// A smooth picture of several colours and alpha levels, so every channel is checked; as a
// palette, tiles of 16 colours, some of them clear.
QImage gradient(const QSize &size, QImage::Format format)
{
    if (format == QImage::Format_Indexed8) {
        QImage image(size, format);
        QList<QRgb> colours;
        for (int i = 0; i < 16; ++i)
            colours << qRgba(i * 16, 255 - i * 16, i * 8, i % 4 == 0 ? 0 : 255);
        image.setColorTable(colours);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, uint((x / 16 + y / 16) % 16));
        }
        return image;
    }
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            line[x] = qRgba(x * 255 / size.width(), y * 255 / size.height(),
                            255 - (x + y) * 255 / (size.width() + size.height()),
                            128 + x * 127 / size.width());
        }
    }
    return image.convertToFormat(format);
}

} // namespace

class TestReducedDecode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sizes_data();
    void sizes();
    void formatsMatchQtsOwnRead_data();
    void formatsMatchQtsOwnRead();
    void averagesWholeBlocks_data();
    void averagesWholeBlocks();
    void weightsColoursByAlpha();
    void largePngQtRefuses();
    void failures_data();
    void failures();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

void TestReducedDecode::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const auto marked = [](const QSize &size) {
        return [size](int y, quint16 *rgba) { markedRow(size, y, rgba); };
    };
    const QSize large(6000, 4000);
    QVERIFY(writePngRows(path("large16.png"), large, 16, true, false, marked(large)));
    QVERIFY(writePngRows(path("large16i.png"), large, 16, false, true, marked(large)));
    const QSize small(400, 300);
    QVERIFY(writePngRows(path("small8i.png"), small, 8, false, true, marked(small)));
    QVERIFY(writePngRows(path("small8.png"), small, 8, false, false, marked(small)));
    QVERIFY(writeJpegRows(path("photo.jpg"), QSize(1600, 1200), [](int y, uchar *rgb) {
        for (int x = 0; x < 1600; ++x, rgb += 3) {
            const bool marked = x < 400 && y < 300;
            rgb[0] = marked ? 255 : 32;
            rgb[1] = 64;
            rgb[2] = marked ? 16 : 224;
        }
    }));
}

void TestReducedDecode::sizes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("atLeast");
    QTest::addColumn<QSize>("size");

    QTest::addRow("PNG by a whole factor") << "small8.png" << QSize(100, 75) << QSize(100, 75);
    // 6000 / 320 and 4000 / 213 both allow 18: 333 x 222 is the first whole factor above.
    QTest::addRow("16-bit PNG by the largest factor left above")
        << "large16.png" << QSize(320, 213) << QSize(333, 222);
    QTest::addRow("the tighter direction decides")
        << "small8.png" << QSize(10, 100) << QSize(133, 100);
    QTest::addRow("PNG smaller than asked is read whole")
        << "small8.png" << QSize(800, 600) << QSize(400, 300);
    QTest::addRow("empty atLeast reads whole") << "small8.png" << QSize() << QSize(400, 300);
    // A factor of 18 on the first pass's 750 x 500 samples is 2: 375 x 250.
    QTest::addRow("interlaced PNG from its first pass")
        << "large16i.png" << QSize(320, 213) << QSize(375, 250);
    QTest::addRow("interlaced PNG reduced by less than 8 is read whole first")
        << "small8i.png" << QSize(100, 100) << QSize(133, 100);
    QTest::addRow("JPEG at the reader's scaled size")
        << "photo.jpg" << QSize(200, 100) << QSize(200, 150);
    QTest::addRow("JPEG smaller than asked is read whole")
        << "photo.jpg" << QSize(2000, 2000) << QSize(1600, 1200);
}

void TestReducedDecode::sizes()
{
    QFETCH(QString, file);
    QFETCH(QSize, atLeast);
    QFETCH(QSize, size);

    QString error;
    const QImage image = readReduced(path(file), atLeast, &error);
    QCOMPARE(image.size(), size);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The marked quarter stays top left, in its colour.
    const int w = image.width();
    const int h = image.height();
    QVERIFY(isRed(image.pixel(w / 8, h / 8)));
    for (const QPoint corner : {QPoint(w - 1 - w / 8, h / 8), QPoint(w / 8, h - 1 - h / 8),
                                QPoint(w - 1 - w / 8, h - 1 - h / 8)})
        QVERIFY2(isBlue(image.pixel(corner)), qPrintable(QString::number(image.pixel(corner), 16)));
}

void TestReducedDecode::formatsMatchQtsOwnRead_data()
{
    QTest::addColumn<int>("format");

    QTest::addRow("8-bit RGB") << int(QImage::Format_RGB32);
    QTest::addRow("8-bit RGBA") << int(QImage::Format_ARGB32);
    QTest::addRow("16-bit RGBA") << int(QImage::Format_RGBA64);
    QTest::addRow("8-bit grey") << int(QImage::Format_Grayscale8);
    QTest::addRow("16-bit grey") << int(QImage::Format_Grayscale16);
    QTest::addRow("palette with transparency") << int(QImage::Format_Indexed8);
}

// Qt's own full read, scaled smoothly, is the reference: colours, channel order, alpha and
// grey expansion must all agree with it.
void TestReducedDecode::formatsMatchQtsOwnRead()
{
    QFETCH(int, format);

    const QString file = path(QStringLiteral("format%1.png").arg(format));
    QVERIFY(gradient(QSize(256, 192), QImage::Format(format)).save(file, "PNG"));
    const QImage reduced = readReduced(file, QSize(64, 48));
    QCOMPARE(reduced.size(), QSize(64, 48));
    const QImage full(file);
    const QImage reference = full.convertToFormat(QImage::Format_ARGB32)
                                 .scaled(64, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY2(psnr(reduced, reference) > 35, qPrintable(QString::number(psnr(reduced, reference))));
    QCOMPARE(reduced.hasAlphaChannel(), full.hasAlphaChannel());
    if (full.hasAlphaChannel()) {
        for (const QPoint at : {QPoint(2, 2), QPoint(61, 45), QPoint(32, 24)})
            QVERIFY(qAbs(qAlpha(reduced.pixel(at)) - qAlpha(reference.pixel(at))) <= 3);
    }
}

void TestReducedDecode::averagesWholeBlocks_data()
{
    QTest::addColumn<int>("bitDepth");

    QTest::addRow("8-bit") << 8;
    QTest::addRow("16-bit") << 16;
}

// A one-pixel checkerboard averages to mid grey; taking every n-th pixel would give black or
// white.
void TestReducedDecode::averagesWholeBlocks()
{
    QFETCH(int, bitDepth);

    const QString file = path(QStringLiteral("checker%1.png").arg(bitDepth));
    QVERIFY(writePngRows(file, QSize(65, 33), bitDepth, false, false, [](int y, quint16 *rgba) {
        for (int x = 0; x < 65; ++x, rgba += 4) {
            const quint16 value = (x + y) % 2 ? 0xffff : 0;
            rgba[0] = rgba[1] = rgba[2] = value;
            rgba[3] = 0xffff;
        }
    }));
    // 4 x 4 blocks; the odd last column and row make no block of their own.
    const QImage image = readReduced(file, QSize(16, 8));
    QCOMPARE(image.size(), QSize(16, 8));
    QVERIFY(!image.hasAlphaChannel());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            QVERIFY2(qAbs(qRed(pixel) - 128) <= 1 && qGreen(pixel) == qRed(pixel) &&
                         qBlue(pixel) == qRed(pixel),
                     qPrintable(QString::number(pixel, 16)));
        }
    }
}

// One opaque red pixel among three clear green ones is a quarter-opaque red, not a brownish
// mix: the colour hidden under full transparency counts for nothing.
void TestReducedDecode::weightsColoursByAlpha()
{
    const QString file = path("clear.png");
    QVERIFY(writePngRows(file, QSize(8, 8), 8, true, false, [](int y, quint16 *rgba) {
        for (int x = 0; x < 8; ++x, rgba += 4) {
            const bool red = x % 2 == 0 && y % 2 == 0;
            rgba[0] = red ? 0xffff : 0;
            rgba[1] = red ? 0 : 0xffff;
            rgba[2] = 0;
            rgba[3] = red ? 0xffff : 0;
        }
    }));
    const QImage image = readReduced(file, QSize(4, 4));
    QCOMPARE(image.size(), QSize(4, 4));
    const QRgb pixel = image.pixel(1, 2);
    QCOMPARE(qRed(pixel), 255);
    QCOMPARE(qGreen(pixel), 0);
    QVERIFY(qAbs(qAlpha(pixel) - 64) <= 1);
}

// The fixture is one Qt's reader refuses under its allocation limit, which stays untouched.
void TestReducedDecode::largePngQtRefuses()
{
    const int limit = QImageReader::allocationLimit();
    QImageReader reader(path("large16.png"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("allocation limit"));
    QVERIFY(reader.read().isNull());
    QVERIFY(!readReduced(path("large16.png"), QSize(320, 213)).isNull());
    QCOMPARE(QImageReader::allocationLimit(), limit);
}

void TestReducedDecode::failures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("atLeast");
    QTest::addColumn<int>("limitMb");
    QTest::addColumn<QString>("reason");

    QTest::addRow("interlaced, reduced by less than 8, over the limit")
        << "large16i.png" << QSize(1500, 1000) << 64
        << "interlaced PNG of 6000 x 4000 pixels needs 91.6 MiB to read at this size, over the "
           "limit of 64.0 MiB";
    QTest::addRow("PNG cut short") << "cut.png" << QSize(100, 75) << 128 << "ends early";
    QTest::addRow("PNG with a broken chunk") << "broken.png" << QSize(100, 75) << 128 << "CRC";
    QTest::addRow("missing file") << "missing.png" << QSize(100, 75) << 128 << "File not found";
}

void TestReducedDecode::failures()
{
    QFETCH(QString, file);
    QFETCH(QSize, atLeast);
    QFETCH(int, limitMb);
    QFETCH(QString, reason);

    QFile source(path("small8.png"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    if (file == QLatin1String("cut.png"))
        bytes.truncate(bytes.size() / 2);
    else if (file == QLatin1String("broken.png"))
        bytes[30] = char(bytes[30] ^ 0x55); // in the CRC of the header chunk
    if (file == QLatin1String("cut.png") || file == QLatin1String("broken.png")) {
        QFile broken(path(file));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        QCOMPARE(broken.write(bytes), bytes.size());
    }

    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(limitMb);
    QString error;
    const QImage image = readReduced(path(file), atLeast, &error);
    QImageReader::setAllocationLimit(limit);
    QVERIFY(image.isNull());
    QVERIFY2(error.contains(reason), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestReducedDecode)
#include "tst_reduceddecode.moc"
