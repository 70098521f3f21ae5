// Thumbnails that need no decode of the photo: entries of the desktop's thumbnail cache and
// the thumbnail a camera embeds in its JPEGs.

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QListWidgetItem>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "photos/exifthumbnail.h"
#include "photos/photoitem.h"
#include "photos/thumbnailcache.h"
#include "photos/thumbnailloader.h"
#include "photos/thumbviewer.h"
#include "support/photofixtures.h"

#include <sys/stat.h>

namespace {

// The two colours differ by 160 or more in every channel, far beyond near's tolerance of 30. A
// pixel can therefore match at most one of them, which shows whether it came from the photo or
// from the entry.
const QColor PhotoColour(200, 40, 40);
const QColor EntryColour(40, 60, 210);

// An RGB32 image of one colour, which also survives JPEG compression close enough for near to
// match.
QImage solid(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Each channel must lie within 29 of the colour, which absorbs JPEG and scaling error. For
// example, (215, 50, 35) against PhotoColour differs by 15, 10 and 5, so it matches.
bool near(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) < 30 && qAbs(qGreen(pixel) - colour.green()) < 30 &&
           qAbs(qBlue(pixel) - colour.blue()) < 30;
}

// The colour in the middle of the list's icon of row, and the icon's pixel size.
QImage iconOf(const QListWidgetItem *item)
{
    const QIcon icon = item->data(Qt::DecorationRole).value<QIcon>();
    const QList<QSize> sizes = icon.availableSizes();
    // The first available size is the icon's own pixmap size, so icon size checks see real pixels.
    // An icon without sizes yields a null image, so the comparisons fail rather than read pixels.
    return sizes.isEmpty() ? QImage() : icon.pixmap(sizes.first()).toImage();
}

QRgb middle(const QImage &image)
{
    // Integer halves, so an 88 x 66 icon is sampled at (44, 33). The white mark in
    // embeddedThumbnail sits on that point.
    return image.pixel(image.width() / 2, image.height() / 2);
}

// Returns only the permission bits, for example 0600 for an owner-only file, or -1 when stat
// fails, so a missing path never equals an expected mode.
int mode(const QString &path)
{
    struct stat status
    {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777)
                                                                     : -1;
}

// A cache entry as a file manager writes it.
bool writeEntry(const QString &file, const QImage &picture, const QByteArray &uri, qint64 mtime,
                qint64 size, int side = 128)
{
    // The keys are stored as PNG text chunks of a copy, which leaves the caller's picture
    // unchanged.
    QImage entry = picture;
    entry.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(uri));
    entry.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
    // A negative size leaves the Thumb::Size key out, which the "current, no size key" row needs.
    if (size >= 0)
        entry.setText(QStringLiteral("Thumb::Size"), QString::number(size));
    // The path comes from ThumbnailCache itself, so side 128 lands in normal/ and 256 in large/,
    // exactly where the loader looks.
    const QString target = ThumbnailCache::entryPath(file, side);
    // False if either the folder or the file cannot be made, so callers can QVERIFY it.
    return QDir().mkpath(QFileInfo(target).absolutePath()) && entry.save(target, "PNG");
}

} // namespace

// A fresh photo folder and a fresh cache home before each test function and data row keep entries
// written by one case out of the next.
class TestFastThumbnails : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entryNames_data();
    void entryNames();
    void cacheEntryShownWhenCurrent_data();
    void cacheEntryShownWhenCurrent();
    void decodedPhotoWritesEntry();
    void changedPhotoDecodedAgain();
    void unwritableCacheIsHarmless_data();
    void unwritableCacheIsHarmless();
    void embeddedThumbnail_data();
    void embeddedThumbnail();
    void embeddedThumbnailInList();
    void damagedExifGivesNoThumbnail_data();
    void damagedExifGivesNoThumbnail();

private:
    QString photo(const QString &name) const { return m_photos->filePath(name); }

    // Photos are written here, and photo() builds their paths inside it.
    std::unique_ptr<QTemporaryDir> m_photos;
    // Made the XDG cache home in init, so the thumbnail folders appear beneath it.
    std::unique_ptr<QTemporaryDir> m_cacheHome;
};

void TestFastThumbnails::init()
{
    m_photos = std::make_unique<QTemporaryDir>();
    m_cacheHome = std::make_unique<QTemporaryDir>();
    QVERIFY(m_photos->isValid() && m_cacheHome->isValid());
    // ThumbnailCache reads this variable, so entryPath and all writes resolve under m_cacheHome.
    // entryNames compares against exactly that prefix.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cacheHome->path()));
}

// Runs while m_cacheHome still exists; the next init's reset deletes it.
void TestFastThumbnails::cleanup()
{
    // Other tests in this process keep an empty cache of their own.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cacheHome->path() + QStringLiteral("/unused")));
}

// Names other programs compute the same way: MD5 of the escaped file URI.
void TestFastThumbnails::entryNames_data()
{
    // Each row pairs a local path with the URI that must be hashed: a space becomes %20, ä its
    // UTF-8 bytes %C3%A4, and a literal % or # is escaped too.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("uri");
    QTest::newRow("plain") << "/home/jo/photos/img_0001.jpg"
                           << QByteArray("file:///home/jo/photos/img_0001.jpg");
    QTest::newRow("space and umlaut") << QString::fromUtf8("/home/jo/Sommer 2023/Bär.jpg")
                                      << QByteArray("file:///home/jo/Sommer%202023/B%C3%A4r.jpg");
    QTest::newRow("percent and hash")
        << "/tmp/50%#1.png" << QByteArray("file:///tmp/50%25%231.png");
}

void TestFastThumbnails::entryNames()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, uri);
    QCOMPARE(ThumbnailCache::uri(path), uri);
    // The entry name is the lowercase hex MD5 of the URI bytes, followed by ".png".
    const QString md5 =
        QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex());
    // Side 128 selects normal/ and side 256 large/ under the same hash.
    QCOMPARE(ThumbnailCache::entryPath(path, 128),
             m_cacheHome->path() + QStringLiteral("/thumbnails/normal/") + md5 + ".png");
    QCOMPARE(ThumbnailCache::entryPath(path, 256),
             m_cacheHome->path() + QStringLiteral("/thumbnails/large/") + md5 + ".png");
}

// An entry unlike the photo shows whether the list read it or decoded the photo.
void TestFastThumbnails::cacheEntryShownWhenCurrent_data()
{
    // Offsets are added to the photo's own mtime and size before they are stored. sizeOffset -1
    // leaves the size key out, and otherUri stores the URI of a different file.
    QTest::addColumn<int>("side");
    QTest::addColumn<QSize>("entrySize");
    QTest::addColumn<bool>("otherUri");
    QTest::addColumn<int>("mtimeOffset");
    QTest::addColumn<int>("sizeOffset");
    QTest::addColumn<bool>("fromEntry");

    // An entry whose URI, mtime and size all match is used, even though its colour differs from
    // the photo.
    QTest::newRow("current") << 128 << QSize(128, 96) << false << 0 << 0 << true;
    QTest::newRow("current, no size key") << 128 << QSize(128, 96) << false << 0 << -1 << true;
    QTest::newRow("large only") << 256 << QSize(256, 192) << false << 0 << 0 << true;
    // An mtime a minute off marks the entry stale, so the photo is decoded.
    QTest::newRow("photo changed since") << 128 << QSize(128, 96) << false << -60 << 0 << false;
    // A stored size 7 bytes off rejects the entry just like a stale mtime.
    QTest::newRow("size differs") << 128 << QSize(128, 96) << false << 0 << 7 << false;
    // The entry's URI must name this photo; one naming another file is ignored.
    QTest::newRow("names another file") << 128 << QSize(128, 96) << true << 0 << 0 << false;
    // A portrait entry for a landscape photo does not have the photo's shape, so it is not used.
    QTest::newRow("not upright") << 128 << QSize(96, 128) << false << 0 << 0 << false;
    // 64 x 48 is smaller than the 128 side the entry claims, so the photo is decoded.
    QTest::newRow("too small") << 128 << QSize(64, 48) << false << 0 << 0 << false;
}

void TestFastThumbnails::cacheEntryShownWhenCurrent()
{
    QFETCH(int, side);
    QFETCH(QSize, entrySize);
    QFETCH(bool, otherUri);
    QFETCH(int, mtimeOffset);
    QFETCH(int, sizeOffset);
    QFETCH(bool, fromEntry);

    // A 1600 x 1200 photo, so that both the icon and the preview have a 4:3 shape to check.
    const QString file = photo("red.jpg");
    QVERIFY(solid(QSize(1600, 1200), PhotoColour).save(file, "JPEG", 90));
    const QFileInfo info(file);
    const QByteArray uri =
        otherUri ? ThumbnailCache::uri(photo("other.jpg")) : ThumbnailCache::uri(file);
    // The stored mtime is the file's own modification time in whole seconds, so offset 0 matches
    // exactly.
    QVERIFY(writeEntry(file, solid(entrySize, EntryColour), uri,
                       info.lastModified().toSecsSinceEpoch() + mtimeOffset,
                       sizeOffset < 0 ? -1 : info.size() + sizeOffset, side));

    ThumbViewer list;
    list.addFiles({file});
    QCOMPARE(list.count(), 1);
    const QListWidgetItem *item = list.item(0);
    const QImage icon = iconOf(item);
    // Fitted to 88 wide, a 4:3 thumbnail gives 88 x 66 whether it came from a 128 x 96 entry, a
    // 256 x 192 entry or the decoded photo.
    QCOMPARE(icon.size(), QSize(88, 66));
    QVERIFY2(near(middle(icon), fromEntry ? EntryColour : PhotoColour),
             qPrintable(QColor(middle(icon)).name()));
    // The size and the preview are the photo's, wherever the thumbnail came from.
    QCOMPARE(item->data(ImgSizeRole).toSize(), QSize(1600, 1200));
    // Worked size: the 1600 x 1200 photo fitted to 320 wide gives 320 x 240, taken from the photo
    // even when the icon came from an entry.
    const QImage preview = item->data(PreviewRole).value<QPixmap>().toImage();
    QCOMPARE(preview.size(), QSize(320, 240));
    QVERIFY(near(middle(preview), PhotoColour));
}

// A 1200 x 1600 portrait photo is large enough to be worth caching, while the small one is not;
// both go through the same list load.
void TestFastThumbnails::decodedPhotoWritesEntry()
{
    const QString file = photo("quadrants.jpg");
    QVERIFY(quadrantPicture(QSize(1200, 1600)).save(file, "JPEG", 90));
    // A thumbnail that needs no decode is not written: the cache holds what was worth it.
    const QString small = photo("small.jpg");
    QVERIFY(solid(QSize(300, 200), PhotoColour).save(small, "JPEG", 90));

    ThumbViewer list;
    list.addFiles({file, small});
    QCOMPARE(list.count(), 2);

    const QString entryFile = ThumbnailCache::entryPath(file, 128);
    QImageReader reader(entryFile, "png");
    const QImage entry = reader.read();
    QVERIFY2(!entry.isNull(), qPrintable(reader.errorString()));
    // Worked size: the long side 1600 maps to 128 and the short side 1200 to 96, and the entry
    // stays upright.
    QCOMPARE(entry.size(), QSize(96, 128));
    QCOMPARE(cornerColours(entry), QStringLiteral("rgby"));
    const QFileInfo info(file);
    // The URI is stored fully encoded, the same form the entry's file name is hashed from.
    QCOMPARE(entry.text("Thumb::URI"), QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
    QCOMPARE(entry.text("Thumb::MTime"), QString::number(info.lastModified().toSecsSinceEpoch()));
    QCOMPARE(entry.text("Thumb::Size"), QString::number(info.size()));
    // The photo's full dimensions are kept beside the thumbnail, so a later load knows the size
    // without decoding.
    QCOMPARE(entry.text("Thumb::Image::Width"), QStringLiteral("1200"));
    QCOMPARE(entry.text("Thumb::Image::Height"), QStringLiteral("1600"));

    // Owner only, and nothing else left beside it (the temporary file was renamed).
    QCOMPARE(mode(entryFile), 0600);
    QCOMPARE(mode(m_cacheHome->path() + "/thumbnails"), 0700);
    QCOMPARE(mode(m_cacheHome->path() + "/thumbnails/normal"), 0700);
    // Exactly one file in normal/, so the entry is written whole and no temporary file is left
    // behind.
    QCOMPARE(QDir(m_cacheHome->path() + "/thumbnails/normal").entryList(QDir::Files),
             QStringList{QFileInfo(entryFile).fileName()});
    QVERIFY(!QFile::exists(ThumbnailCache::entryPath(small, 128)));
    // The list needs no more than the normal size on this screen.
    QVERIFY(!QFile::exists(ThumbnailCache::entryPath(file, 256)));

    // The next list takes it from the entry.
    const ThumbnailLoader::Images again = ThumbnailLoader::listPictures(file, 1.0, false);
    // The second load reads the entry just written and reports the photo's size from it.
    QCOMPARE(again.source, ThumbnailLoader::Images::Source::Cache);
    QCOMPARE(again.imageSize, QSize(1200, 1600));
    QCOMPARE(cornerColours(again.thumbnail), QStringLiteral("rgby"));
}

// The first list sits in its own block, so it writes its entry and is destroyed before the photo
// changes.
void TestFastThumbnails::changedPhotoDecodedAgain()
{
    const QString file = photo("changing.jpg");
    QVERIFY(solid(QSize(800, 600), PhotoColour).save(file, "JPEG", 90));
    {
        ThumbViewer list;
        list.addFiles({file});
    }
    // The first load wrote an entry, which is now stale for the edit below.
    QVERIFY(QFile::exists(ThumbnailCache::entryPath(file, 128)));

    // Edited: other colour, the same size on disk is not needed, a later time.
    QVERIFY(solid(QSize(800, 600), EntryColour).save(file, "JPEG", 90));
    QFile edited(file);
    QVERIFY(edited.open(QIODevice::ReadWrite));
    // The mtime is pushed 120 s ahead, so it differs from the stored MTime even if the rewrite
    // happens within the same second.
    QVERIFY(edited.setFileTime(QDateTime::currentDateTime().addSecs(120),
                               QFileDevice::FileModificationTime));
    edited.close();

    ThumbViewer list;
    list.addFiles({file});
    // The icon shows the new colour, so the stale entry was rejected and the photo decoded again.
    QVERIFY(near(middle(iconOf(list.item(0))), EntryColour));
    // The entry was rewritten with the new mtime and the new colour.
    const QImage entry(ThumbnailCache::entryPath(file, 128));
    QCOMPARE(entry.text("Thumb::MTime"),
             QString::number(QFileInfo(file).lastModified().toSecsSinceEpoch()));
    QVERIFY(near(middle(entry), EntryColour));
}

// The empty row turns the cache home itself into a file, while the others block a folder below it.
void TestFastThumbnails::unwritableCacheIsHarmless_data()
{
    QTest::addColumn<QString>("blocked");
    // Files stand where the folders would go: no write succeeds, whoever runs the test.
    QTest::newRow("cache home is a file") << "";
    QTest::newRow("thumbnails is a file") << "/thumbnails";
    QTest::newRow("normal is a file") << "/thumbnails/normal";
}

void TestFastThumbnails::unwritableCacheIsHarmless()
{
    QFETCH(QString, blocked);
    // Kept under m_cacheHome, so init's temporary directory still removes it.
    const QString home = m_cacheHome->path() + "/home";
    const QString blocker = home + blocked;
    // Creates only the blocker's parent folders, then an empty file at the blocker's path.
    QVERIFY(QDir().mkpath(QFileInfo(blocker).absolutePath()));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Redirects the cache to the blocked home for this row only; cleanup resets it afterwards.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home));

    const QString path = photo("photo.jpg");
    QVERIFY(quadrantPicture(QSize(800, 600)).save(path, "JPEG", 90));
    ThumbViewer list;
    list.addFiles({path});
    QCOMPARE(list.count(), 1);
    // A failed cache write is not shown as an error on the item, and the icon is still the decoded
    // photo.
    QVERIFY(list.item(0)->data(ImgErrorRole).toString().isEmpty());
    QCOMPARE(cornerColours(iconOf(list.item(0))), QStringLiteral("rgby"));
    // The blocker was not removed or replaced by a folder.
    QVERIFY(QFileInfo(blocker).isFile());
}

// Photos of 1600 x 1200 (4:3) or 1800 x 1200 (3:2) with an embedded thumbnail that differs
// from the photo: which one the thumbnail came from, and how it stands.
void TestFastThumbnails::embeddedThumbnail_data()
{
    // thumbnailSize is the embedded image's size before any padding is drawn into it. ratio is the
    // device pixel ratio asked for, and thumbnailPixels the size of the thumbnail in device
    // pixels.
    QTest::addColumn<QSize>("photoSize");
    QTest::addColumn<QSize>("thumbnailSize");
    // Rows of black padding above and below the thumbnail's picture.
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<bool>("used");
    QTest::addColumn<QSize>("thumbnailPixels");
    QTest::addColumn<QString>("corners");

    // Orientation 1 is upright, so the embedded thumbnail is used as it stands.
    QTest::newRow("same shape") << QSize(1600, 1200) << QSize(160, 120) << 0 << 1 << 1.0 << true
                                << QSize(88, 66) << "rgby";
    // Orientation 6 turns the thumbnail a quarter turn, which makes it portrait, with the corners
    // moved to match.
    QTest::newRow("turned right") << QSize(1600, 1200) << QSize(160, 120) << 0 << 6 << 1.0 << true
                                  << QSize(59, 79) << "bryg";
    // Orientation 2 mirrors left and right, so the corners swap sides but the size stays the same.
    QTest::newRow("mirrored") << QSize(1600, 1200) << QSize(160, 120) << 0 << 2 << 1.0 << true
                              << QSize(88, 66) << "gryb";
    // Worked size: a 3:2 photo with 7 black rows at top and bottom leaves 160 x 106. Without the
    // padding it is fitted to 88 wide, 88 / 1.5 = 58.7, so 59 rows.
    QTest::newRow("padded to 4:3")
        << QSize(1800, 1200) << QSize(160, 120) << 7 << 1 << 1.0 << true << QSize(88, 59) << "rgby";
    // An 80 x 60 thumbnail is too small for the 88 x 66 icon, so the photo is decoded.
    QTest::newRow("too small") << QSize(1600, 1200) << QSize(80, 60) << 0 << 1 << 1.0 << false
                               << QSize(88, 66) << "rgby";
    // At ratio 2.0 the icon needs 176 x 132 device pixels; 160 x 120 falls short, so the photo is
    // decoded at that size.
    QTest::newRow("too small for the screen") << QSize(1600, 1200) << QSize(160, 120) << 0 << 1
                                              << 2.0 << false << QSize(176, 132) << "rgby";
    // A portrait thumbnail for a landscape photo is not taken as this photo's thumbnail.
    QTest::newRow("another shape") << QSize(1600, 1200) << QSize(120, 160) << 0 << 1 << 1.0 << false
                                   << QSize(88, 66) << "rgby";
}

void TestFastThumbnails::embeddedThumbnail()
{
    QFETCH(QSize, photoSize);
    QFETCH(QSize, thumbnailSize);
    QFETCH(int, padding);
    QFETCH(int, orientation);
    QFETCH(qreal, ratio);
    QFETCH(bool, used);
    QFETCH(QSize, thumbnailPixels);
    QFETCH(QString, corners);

    // The photo in quadrants; its thumbnail the same with a white middle, so each shows.
    const QString file = photo("camera.jpg");
    QVERIFY(quadrantPicture(photoSize).save(file, "JPEG", 90));
    // Black fill, so the padding rows stay black where the picture is not drawn.
    QImage thumbnail(thumbnailSize, QImage::Format_RGB32);
    thumbnail.fill(Qt::black);
    {
        QPainter painter(&thumbnail);
        // The quadrant picture is drawn between the padding rows only, squeezed to the height that
        // is left.
        painter.drawImage(
            QRect(0, padding, thumbnailSize.width(), thumbnailSize.height() - 2 * padding),
            quadrantPicture(thumbnailSize));
        // A quarter-size white mark at the centre appears only in the thumbnail, so middle() tells
        // which source was shown.
        QRect mark(0, 0, thumbnailSize.width() / 4, thumbnailSize.height() / 4);
        mark.moveCenter(thumbnail.rect().center());
        painter.fillRect(mark, Qt::white);
    }
    // The orientation is written into the Exif data with the thumbnail, and the loader applies it.
    QVERIFY(writeExifThumbnail(file, thumbnail, orientation));

    // false asks for no preview; the call with true below also fills the preview.
    const ThumbnailLoader::Images images = ThumbnailLoader::listPictures(file, ratio, false);
    QVERIFY(images.ok);
    QCOMPARE(images.source, used ? ThumbnailLoader::Images::Source::Exif
                                 : ThumbnailLoader::Images::Source::Decoded);
    // The photo's own size, upright, from its header.
    QCOMPARE(images.imageSize, orientation >= 5 ? photoSize.transposed() : photoSize);
    QCOMPARE(images.thumbnail.size(), thumbnailPixels);
    // The thumbnail's device pixel ratio is the one requested, so 176 x 132 pixels display as 88 x
    // 66.
    QCOMPARE(images.thumbnail.devicePixelRatio(), ratio);
    QCOMPARE(cornerColours(images.thumbnail), corners);
    // No padding left at the top or bottom edge.
    const QImage shown = images.thumbnail;
    // Samples the top and bottom rows a quarter of the way across. A grey level of at most 20
    // would be a black padding row left in.
    const QRgb top = shown.pixel(shown.width() / 4, 0);
    const QRgb bottom = shown.pixel(shown.width() / 4, shown.height() - 1);
    QVERIFY2(qGray(top) > 20 && qGray(bottom) > 20,
             qPrintable(QColor(top).name() + ' ' + QColor(bottom).name()));
    // The preview is always decoded from the photo.
    const ThumbnailLoader::Images full = ThumbnailLoader::listPictures(file, ratio, true);
    // The preview equals a plain decode of the photo, even when the thumbnail came from Exif.
    QCOMPARE(full.preview, ThumbnailLoader::decode(file, ratio).preview);
    QCOMPARE(cornerColours(full.preview), corners);
    QVERIFY(!near(middle(full.preview), Qt::white));
    // The centre is white only when the embedded thumbnail was used.
    QCOMPARE(near(middle(images.thumbnail), Qt::white), used);
    // A photo decoded for want of a usable thumbnail was written to the cache.
    QCOMPARE(full.source,
             used ? ThumbnailLoader::Images::Source::Exif : ThumbnailLoader::Images::Source::Cache);
}

// Loading a folder of camera photos: the list's icons come from the embedded thumbnails, the
// preview of the shown photo from the photo.
void TestFastThumbnails::embeddedThumbnailInList()
{
    QStringList files;
    // Four photos more than ThumbViewer::PreviewsAtHand; every row still needs its icon from the
    // embedded thumbnail.
    for (int i = 0; i < ThumbViewer::PreviewsAtHand + 4; ++i) {
        files << photo(QStringLiteral("img_%1.jpg").arg(i));
        QVERIFY(solid(QSize(1600, 1200), PhotoColour).save(files.last(), "JPEG", 90));
        QVERIFY(writeExifThumbnail(files.last(), solid(QSize(160, 120), EntryColour)));
    }
    ThumbViewer list;
    list.addFiles(files);
    QCOMPARE(list.count(), files.size());
    for (int r = 0; r < list.count(); ++r) {
        // Each icon shows the thumbnail's colour, and the size reported is the photo's, read
        // without decoding it.
        QVERIFY(near(middle(iconOf(list.item(r))), EntryColour));
        QCOMPARE(list.item(r)->data(ImgSizeRole).toSize(), QSize(1600, 1200));
    }
    // The first row's preview is decoded from the photo itself, at 320 x 240.
    const QImage preview = list.item(0)->data(PreviewRole).value<QPixmap>().toImage();
    QCOMPARE(preview.size(), QSize(320, 240));
    QVERIFY(near(middle(preview), PhotoColour));
    // Nothing was decoded whole, so nothing was written to the cache.
    QVERIFY(!QFileInfo::exists(ThumbnailCache::folder() + "/normal"));
}

// Damaged or cut files give no embedded thumbnail, never a read outside their bytes; the photo
// is then decoded.
void TestFastThumbnails::damagedExifGivesNoThumbnail_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("intact") << "";
    QTest::newRow("cut after the start marker") << "cut 2";
    QTest::newRow("cut inside the Exif segment") << "cut 60";
    QTest::newRow("cut inside the thumbnail") << "cut thumbnail";
    QTest::newRow("thumbnail offset past the segment") << "offset";
    QTest::newRow("thumbnail length past the segment") << "length";
    // The first two bytes are swapped for the PNG file signature, so the data no longer starts as
    // a JPEG.
    QTest::newRow("no JPEG") << "png";
}

void TestFastThumbnails::damagedExifGivesNoThumbnail()
{
    QFETCH(QString, damage);
    const QString file = photo("camera.jpg");
    QVERIFY(solid(QSize(1600, 1200), PhotoColour).save(file, "JPEG", 90));
    QVERIFY(writeExifThumbnail(file, solid(QSize(160, 120), EntryColour)));
    QFile read(file);
    QVERIFY(read.open(QIODevice::ReadOnly));
    QByteArray bytes = read.readAll();
    QBuffer intact(&bytes);
    QVERIFY(intact.open(QIODevice::ReadOnly));
    // The intact file's thumbnail bytes are read first, so they can be found and damaged in the
    // copy.
    const QByteArray thumbnail = ::embeddedThumbnail(&intact);
    QCOMPARE(QImage::fromData(thumbnail, "JPEG").size(), QSize(160, 120));
    // Offset of the thumbnail within the whole file; it must lie after the JPEG header.
    const qsizetype at = bytes.indexOf(thumbnail);
    QVERIFY(at > 0);

    // The directory entry of a LONG tag, in either byte order, whose value is value.
    const auto patchTag = [&bytes](quint16 tag, quint32 value, quint32 replacement) {
        // Tries big-endian, then little-endian, since Exif data may use either byte order.
        for (const bool little : {false, true}) {
            // A 12-byte directory entry: tag, type 4 (LONG), count 1 and the 4-byte value,
            // searched for as one block.
            QByteArray entry(12, '\0');
            QByteArray patched;
            const auto put = [little](QByteArray &to, int offset, quint32 number, int size) {
                // The low byte goes first for little-endian and last for big-endian; tag 0x0201 in
                // big-endian order gives bytes 02 01.
                for (int i = 0; i < size; ++i)
                    to[offset + (little ? i : size - 1 - i)] = char((number >> (8 * i)) & 0xff);
            };
            put(entry, 0, tag, 2);
            put(entry, 2, 4, 2);
            put(entry, 4, 1, 4);
            put(entry, 8, value, 4);
            // Only the first match is replaced. Returning false when neither order is found makes
            // QVERIFY fail, instead of silently testing an unpatched file.
            const qsizetype found = bytes.indexOf(entry);
            if (found >= 0) {
                patched = entry;
                put(patched, 8, replacement, 4);
                bytes.replace(found, 12, patched);
                return true;
            }
        }
        // Neither byte order matched, so nothing was patched.
        return false;
    };
    // The TIFF header starts 6 bytes after "Exif\0\0", and the thumbnail offset tag counts from
    // there, so it holds at - tiff.
    const qsizetype tiff = bytes.indexOf(QByteArray("Exif\0\0", 6)) + 6;
    // Three cuts end the file at different points: after the first two bytes, inside the Exif
    // segment, and halfway through the thumbnail.
    if (damage == "cut 2")
        bytes.truncate(2);
    else if (damage == "cut 60")
        bytes.truncate(60);
    else if (damage == "cut thumbnail")
        bytes.truncate(at + thumbnail.size() / 2);
    else if (damage == "offset")
        QVERIFY(patchTag(0x0201, quint32(at - tiff), 0x7ffffff0));
    else if (damage == "length")
        QVERIFY(patchTag(0x0202, quint32(thumbnail.size()), 0xfffffff0));
    else if (damage == "png")
        bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + bytes.mid(2);

    QBuffer damaged(&bytes);
    QVERIFY(damaged.open(QIODevice::ReadOnly));
    // The intact bytes yield a thumbnail, and every kind of damage yields none.
    QCOMPARE(::embeddedThumbnail(&damaged).isEmpty(), !damage.isEmpty());

    // The list takes the photo as far as it can be read.
    const QString copy = photo("damaged.jpg");
    QFile out(copy);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(bytes), bytes.size());
    out.close();
    // A copy is written to disk so the loader sees the damaged file.
    const ThumbnailLoader::Images images = ThumbnailLoader::listPictures(copy, 1.0, false);
    // A bad offset or length leaves the photo itself intact, so it is decoded. Cut or relabelled
    // files may not decode, so only the Exif source is ruled out.
    if (damage.isEmpty())
        QCOMPARE(images.source, ThumbnailLoader::Images::Source::Exif);
    else if (damage == "offset" || damage == "length")
        QCOMPARE(images.source, ThumbnailLoader::Images::Source::Decoded);
    else
        QVERIFY(images.source != ThumbnailLoader::Images::Source::Exif);
}

QTEST_MAIN(TestFastThumbnails)
#include "tst_fastthumbnails.moc"
