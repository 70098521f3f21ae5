/*
 * Exercises the ThumbViewer photo list through QtTest: adding files and albums, duplicate
 * handling, progress and cancel signals, previews held in a small cache, selection by mouse and
 * keys, turning photos, drag and drop, and tooltips. initTestCase writes picture fixtures once
 * into a shared temporary folder. Most tests make their own files through smallFiles or
 * mixedFiles, and each call of those gets a fresh numbered subfolder. The helpers in the anonymous
 * namespace drive the widget as a user would: perform turns one textual step into a click, key
 * press or grid swap; dropUrls sends a full drag-enter, move and drop sequence; GridViewer opens
 * up protected view hooks. Each data-driven slot has a _data function whose rows QtTest runs one
 * by one, and results are read back through QSignalSpy and the item roles.
 */
#include <QDropEvent>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QListWidgetItem>
#include <QLoggingCategory>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "photos/albumfile.h"
#include "photos/photoitem.h"
#include "photos/thumbnailloader.h"
#include "photos/thumbviewer.h"
#include "support/photofields.h"
#include "support/photofixtures.h"

#include <algorithm>

namespace {

// A gradient picture, so the encoder has something photo-like to compress.
bool writeImage(const QString &path, const QSize &size, const char *format = nullptr)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Format_RGB32 keeps one 32-bit QRgb per pixel, so a scan line can be filled directly as
        // an array of QRgb.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Red rises from left to right and green from top to bottom, each from 0 up to just under
        // 255, while blue wraps every 256 steps of x + y. For a 40 x 30 picture the pixel at (20,
        // 15) is red 127, green 127, blue 35, and the top-left pixel is black.
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), (x + y) & 0xff);
    }
    // With a null format QImage picks the encoder from the file suffix, so .jpg and .png paths
    // give different formats. 90 is the quality passed to the encoder, and false means the save
    // failed.
    return image.save(path, format, 90);
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opens and every byte is written. An empty array still creates an
    // empty file, because 0 bytes written equals its size of 0.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The list with the protected view hooks a user reaches by dragging.
class GridViewer : public ThumbViewer
{
public:
    // Selects as a rubber band drawn over rect does, through the hook Shift ranges also use.
    void drawBand(const QRect &rect)
    {
        // The drag-selecting state is set around the call, as a real rubber-band drag has it. It
        // is reset right after, so later clicks and keys in the same test are not affected.
        setState(DragSelectingState);
        // Clear empties the selection first, so a row that was current or selected before the band
        // does not stay selected unless the rectangle covers it.
        setSelection(rect, QItemSelectionModel::Clear | QItemSelectionModel::SelectCurrent);
        setState(NoState);
    }
    // Trades the places of two photos in the grid, as dragging them does; list order stays.
    bool swapPlaces(int rowA, int rowB)
    {
        // A row out of range gives an invalid index. The result reports this after the moves, so a
        // swap step naming a bad row makes perform fail.
        const QModelIndex a = model()->index(rowA, 0);
        const QModelIndex b = model()->index(rowB, 0);
        // A's old place is read before anything moves. Read after the first setPositionForIndex,
        // it would already be b's place, and both photos would end up at the same spot.
        const QPoint placeOfA = visualRect(a).topLeft();
        setPositionForIndex(visualRect(b).topLeft(), a);
        setPositionForIndex(placeOfA, b);
        return a.isValid() && b.isValid();
    }
};

// Rows of the given items in ascending order, so a selection can be compared with expected rows
// whatever order selectedItems returns them in.
QList<int> selectedRows(const QListWidget &list, const QList<QListWidgetItem *> &items)
{
    QList<int> rows;
    for (QListWidgetItem *item : items)
        rows << list.row(item);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Looks for the words as substrings. "ctrl+shift" therefore sets both modifiers and "shift+down"
// sets Shift, while a word with neither, such as "click" or "right", gives none.
Qt::KeyboardModifiers modifiersIn(const QString &word)
{
    Qt::KeyboardModifiers modifiers;
    if (word.contains(QLatin1String("ctrl")))
        modifiers |= Qt::ControlModifier;
    if (word.contains(QLatin1String("shift")))
        modifiers |= Qt::ShiftModifier;
    return modifiers;
}

// One user step on list: "click 3", "ctrl 3", "shift 3", "ctrl+shift 3" click that row;
// "key shift+down" presses a key (right, left, up, down, space) with its modifiers;
// "swap 0 3" trades the places of two photos in the grid, as dragging them does.
bool perform(GridViewer &list, const QString &step)
{
    // First and second space-separated words; a missing word comes back as an empty string.
    const QString kind = step.section(QLatin1Char(' '), 0, 0);
    const QString what = step.section(QLatin1Char(' '), 1, 1);
    if (kind == QLatin1String("swap"))
        return list.swapPlaces(what.toInt(), step.section(QLatin1Char(' '), 2, 2).toInt());
    if (kind == QLatin1String("key")) {
        static const QHash<QString, Qt::Key> keys{{"right", Qt::Key_Right},
                                                  {"left", Qt::Key_Left},
                                                  {"up", Qt::Key_Up},
                                                  {"down", Qt::Key_Down},
                                                  {"space", Qt::Key_Space}};
        // The key name is the part after the last '+': "shift+down" gives "down", and "right",
        // which has no '+', gives the whole word.
        const QString name = what.section(QLatin1Char('+'), -1);
        // An unknown key name makes the step fail instead of silently pressing nothing.
        if (!keys.contains(name))
            return false;
        QTest::keyClick(&list, keys.value(name), modifiersIn(what));
        return true;
    }
    // For click steps the second word is the row. Text that is no number becomes row 0, and a row
    // out of range gives a null item and a failed step.
    QListWidgetItem *item = list.item(what.toInt());
    if (!item)
        return false;
    // Only the exact word "click" means no modifier. "ctrl", "shift" and "ctrl+shift" take their
    // modifiers from the first word itself.
    const Qt::KeyboardModifiers modifiers =
        kind == QLatin1String("click") ? Qt::NoModifier : modifiersIn(kind);
    // The click goes to the centre of the item's rectangle, in viewport coordinates, since the
    // viewport is the widget that receives mouse input.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers,
                      list.visualItemRect(item).center());
    return true;
}

// Drags urls from outside onto the list and drops them at the viewport's centre, as a file
// manager does; true when the list accepted the drag and the drop.
bool dropUrls(ThumbViewer &list, const QList<QUrl> &urls)
{
    // The mime data lives on the stack and outlives all three events, which only point at it.
    QMimeData data;
    data.setUrls(urls);
    // Every event uses the centre of the viewport, whether or not an item lies there.
    const QPoint centre = list.viewport()->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    // sendEvent delivers synchronously, so each event's accepted flag can be read as soon as it
    // returns. Whatever the list does afterwards with the files only shows up later, through the
    // event loop.
    QCoreApplication::sendEvent(list.viewport(), &enter);
    QDragMoveEvent move(centre, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &move);
    QDropEvent drop(centre, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &drop);
    // All three must be accepted. A list that refuses at enter still receives the move and the
    // drop, and the result is then false.
    return enter.isAccepted() && move.isAccepted() && drop.isAccepted();
}

// Texts of all items, in list order.
QStringList itemTexts(const QListWidget &list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.item(i)->text();
    return texts;
}

// First argument of every recorded emission, as an int, in emission order. Used for progress
// indexes, totals and item counts.
QList<int> intArgs(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &args : spy)
        values << args.at(0).toInt();
    return values;
}

} // namespace

// QtTest runs the private slots in declaration order. Each xxx_data slot fills rows that are fed
// to the slot of the same name, one run per row. m_dir lives across all of them and holds the
// pictures made in initTestCase.
class TestThumbViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void picturesAndSize_data();
    void picturesAndSize();
    void unreadableFilesStillGiveItems_data();
    void unreadableFilesStillGiveItems();

    void duplicatePaths_data();
    void duplicatePaths();
    void duplicatesFollowListChanges_data();
    void duplicatesFollowListChanges();
    void previewsMadeWhenShown();
    void progressAndCurrentItem_data();
    void progressAndCurrentItem();
    void loadSelectsOnlyItsLastPhoto_data();
    void loadSelectsOnlyItsLastPhoto();
    void cancelStopsBeforeNextFile();
    void shownListLaidOutAfterLoad_data();
    void shownListLaidOutAfterLoad();
    void listCommandsWaitWhileLoading();

    void albumReplacesList();
    void albumWithoutPhotos_data();
    void albumWithoutPhotos();
    void albumDuplicatesKeepTheFirst();
    void albumCancelKeepsLoadedEntries();
    void albumStateFollowsChanges();
    void failedSaveKeepsState();

    void loadingKeepsOrderAndPictures_data();
    void loadingKeepsOrderAndPictures();
    void cancelWithDecodesInFlight();
    void listDestroyedDuringLoad();

    void deleteSelected_data();
    void deleteSelected();
    void deleteKey();
    void selectionAnnouncements();
    void selectionByMouseAndKeys_data();
    void selectionByMouseAndKeys();
    void dragSelectsRectangle();
    void turnsAddUp_data();
    void turnsAddUp();
    void turnsFromAlbumFile();
    void photoFieldsFollowRoles();
    void sentPhotosCarryAMark();

    void droppedFilesAndFolders_data();
    void droppedFilesAndFolders();
    void dropRefusedWhileLoading();
    void droppedAlbumIsAnnounced();
    void reorderByDrag_data();
    void reorderByDrag();
    void emptyListShowsHint();

    void tooltip();
    void tooltipOfRemovedFile();
    void mouseMoveNeedsSelection();

private:
    // Writes 40 x 30 gradient files under the given relative names into a new folder and returns
    // that folder, or an empty string on failure.
    QString smallFiles(const QStringList &names);
    // Like smallFiles, but the file kind depends on the name's prefix, so large, small, broken and
    // missing files can be mixed in one request.
    QString mixedFiles(const QStringList &names);
    // Checks an item's size, preview and icon against a fresh single-file read of the item's own
    // path.
    void comparePictures(QListWidgetItem *item);

    // Created once for the whole test object. Several tests share its fixtures, such as
    // landscape.jpg and quadrants.jpg, and some add albums or files of their own there.
    QTemporaryDir m_dir;
};

void TestThumbViewer::initTestCase()
{
    // Broken files are fed on purpose; the JPEG reader's complaints are expected.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg.warning=false"));
    // Every later fixture lands in m_dir, so a failure here stops the run before any test uses a
    // missing folder.
    QVERIFY(m_dir.isValid());
    // Landscape, portrait, 3:2 and square shapes, in JPEG and PNG where the format matters, plus a
    // non-ASCII name; picturesAndSize reads them back with their expected sizes.
    QVERIFY(writeImage(m_dir.filePath("landscape.jpg"), QSize(4000, 3000)));
    QVERIFY(writeImage(m_dir.filePath("portrait.jpg"), QSize(3000, 4000)));
    QVERIFY(writeImage(m_dir.filePath("wide.jpg"), QSize(3000, 2000)));
    QVERIFY(writeImage(m_dir.filePath("square.jpg"), QSize(1000, 1000)));
    QVERIFY(writeImage(m_dir.filePath("square.png"), QSize(1000, 1000)));
    QVERIFY(writeImage(m_dir.filePath("wide.png"), QSize(3000, 2000)));
    QVERIFY(writeImage(m_dir.filePath("Été à Zürich.jpg"), QSize(400, 300)));
    // The quadrant pictures feed the turn tests: a JPEG at quality 95 and a lossless PNG, both
    // read back through cornerColours.
    QVERIFY(quadrantPicture(QSize(400, 300)).save(m_dir.filePath("quadrants.jpg"), "jpg", 95));
    QVERIFY(quadrantPicture(QSize(300, 200)).save(m_dir.filePath("quadrants.png"), "png"));
}

// Files of 40 x 30 pixels in a fresh folder under the temporary dir; returns that folder.
QString TestThumbViewer::smallFiles(const QStringList &names)
{
    // Static for the whole run, so every call, in every test and data row, gets a new folder
    // (set1, set2 and so on), and the files of one row never meet those of another.
    static int folderNumber = 0;
    const QString folder = m_dir.filePath(QStringLiteral("set%1").arg(++folderNumber));
    QDir().mkpath(folder);
    for (const QString &name : names) {
        const QString path = folder + '/' + name;
        // Names may contain subfolders, such as "a/DSC_0001.JPG" or "s/../s/a.jpg", so the folder
        // of each file is created first. A name given twice is simply written again.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The first failed write returns an empty string, which every caller rejects with QVERIFY.
        if (!writeImage(path, QSize(40, 30)))
            return QString();
    }
    return folder;
}

// Each photo is fitted inside 88 x 79 for the thumbnail and 320 x 240 for the preview, keeping its
// shape. 4000 x 3000 gives 88 x 66 and 320 x 240; 3000 x 4000 is bound by height and gives 59 x 79
// and 180 x 240.
void TestThumbViewer::picturesAndSize_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QSize>("thumbnail");
    QTest::addColumn<QSize>("preview");

    QTest::addRow("landscape 4000x3000 jpeg")
        << "landscape.jpg" << QSize(4000, 3000) << QSize(88, 66) << QSize(320, 240);
    QTest::addRow("portrait 3000x4000 jpeg")
        << "portrait.jpg" << QSize(3000, 4000) << QSize(59, 79) << QSize(180, 240);
    // 3000 x 2000 is bound by width. The preview height 320 * 2000 / 3000 = 213.3 ends as 213, and
    // the thumbnail height 88 * 2 / 3 = 58.7 ends as 59, so sizes land on the nearest whole pixel.
    QTest::addRow("3:2 jpeg keeps its shape")
        << "wide.jpg" << QSize(3000, 2000) << QSize(88, 59) << QSize(320, 213);
    QTest::addRow("3:2 png keeps its shape")
        << "wide.png" << QSize(3000, 2000) << QSize(88, 59) << QSize(320, 213);
    // A square is bound by the smaller side of each box: 79 x 79 and 240 x 240.
    QTest::addRow("square jpeg stays square")
        << "square.jpg" << QSize(1000, 1000) << QSize(79, 79) << QSize(240, 240);
    QTest::addRow("square png stays square")
        << "square.png" << QSize(1000, 1000) << QSize(79, 79) << QSize(240, 240);
    // 400 x 300 has the same shape as 4000 x 3000 and therefore the same sizes. The row checks
    // that the accented name reaches the decoder intact.
    QTest::addRow("non-ASCII file name")
        << "Été à Zürich.jpg" << QSize(400, 300) << QSize(88, 66) << QSize(320, 240);
}

void TestThumbViewer::picturesAndSize()
{
    QFETCH(QString, file);
    QFETCH(QSize, imageSize);
    QFETCH(QSize, thumbnail);
    QFETCH(QSize, preview);

    ThumbViewer list;
    const QString path = m_dir.filePath(file);
    QListWidgetItem *item = list.addFile(path);
    QVERIFY(item);

    // baseName cuts everything from the first dot, so "Été à Zürich.jpg" shows as "Été à Zürich".
    QCOMPARE(item->text(), QFileInfo(path).baseName());
    QCOMPARE(item->data(ImgPathRole).toString(), path);
    QCOMPARE(item->data(ImgSizeRole).toSize(), imageSize);
    QCOMPARE(item->data(PreviewRole).value<QPixmap>().size(), preview);
    const QIcon icon = item->data(Qt::DecorationRole).value<QIcon>();
    // The icon carries exactly one pixmap, of the thumbnail size, not a set of sizes.
    QCOMPARE(icon.availableSizes(), QList<QSize>{thumbnail});
    // A freshly added photo has empty header, subheader, tags and description.
    for (int role : {HeaderRole, SubheaderRole, TagsRole, DescriptionRole})
        QCOMPARE(item->data(role).toString(), QString());
}

void TestThumbViewer::unreadableFilesStillGiveItems_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the file is not created
    QTest::addColumn<bool>("create");

    // landscape.jpg exists here because QtTest runs initTestCase before the data function of any
    // test slot.
    QFile jpeg(m_dir.filePath("landscape.jpg"));
    QVERIFY(jpeg.open(QIODevice::ReadOnly));
    const QByteArray head = jpeg.read(40); // ends inside the header, before the size

    QTest::addRow("text file named photo.jpg") << QByteArray("just some text\n") << true;
    QTest::addRow("empty file") << QByteArray() << true;
    QTest::addRow("jpeg cut inside its header") << head << true;
    // Content is ignored when create is false, and the path is never made.
    QTest::addRow("missing file") << QByteArray() << false;
}

void TestThumbViewer::unreadableFilesStillGiveItems()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, create);

    QTemporaryDir dir;
    // A fresh temporary folder per row, so the missing-file row really finds nothing at the path.
    const QString path = dir.filePath("photo.jpg");
    if (create)
        QVERIFY(writeBytes(path, content));

    ThumbViewer list;
    QIcon icon;
    QPixmap preview;
    QSize size;
    // Failure is reported through the result, and the size is left as QSize(), which is -1 x -1.
    QVERIFY(!list.loadThumbnail(path, icon, preview, size));
    QCOMPARE(size, QSize(-1, -1));

    // addFile still gives an item named after the file, with null pictures and the invalid size,
    // so unreadable photos stay visible in the list.
    QListWidgetItem *item = list.addFile(path);
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("photo"));
    QVERIFY(item->data(PreviewRole).value<QPixmap>().isNull());
    QVERIFY(item->data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(item->data(ImgSizeRole).toSize(), QSize(-1, -1));
}

void TestThumbViewer::duplicatesFollowListChanges_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("names"); // the list at the end
    // skipped holds the base names of refused files, in order of refusal. Tracing the first row:
    // a, b and c are added; deleting b leaves a c; b is accepted again, giving a c b; the second c
    // is refused.
    QTest::addColumn<QStringList>("skipped");

    // "add x" adds x.jpg alone, "delete x" deletes it, "move x n" moves it before row n,
    // "open x y" opens an album of them, "path x y" sets x's path to y.jpg in place.
    QTest::addRow("deleted photo can come back")
        << QStringList{"add a", "add b", "add c", "delete b", "add b", "add c"}
        << QStringList{"a", "c", "b"} << QStringList{"c"};
    // Moving c to row 0 gives c a b. c and a are still in the list wherever they stand, so both
    // are refused, and d joins at the end.
    QTest::addRow("moved photo stays listed")
        << QStringList{"add a", "add b", "add c", "move c 0", "add c", "add a", "add d"}
        << QStringList{"c", "a", "b", "d"} << QStringList{"c", "a"};
    // The album replaces a and b with c and b. a is therefore new again, while c, now coming from
    // the album, is refused.
    QTest::addRow("album opened over the list")
        << QStringList{"add a", "add b", "open c b", "add a", "add c"} << QStringList{"c", "b", "a"}
        << QStringList{"c"};
    // Setting a's path role to d.jpg in place makes the list forget a.jpg and know d.jpg, so a is
    // accepted and d refused.
    QTest::addRow("path changed in place")
        << QStringList{"add a", "add b", "path a d", "add a", "add d"} << QStringList{"d", "b", "a"}
        << QStringList{"d"};
    // Once both are deleted nothing is known, so b and a come back and only the third b is
    // refused.
    QTest::addRow("all deleted") << QStringList{"add a", "add b", "delete a", "delete b",
                                                "add b", "add a", "add b"}
                                 << QStringList{"b", "a"} << QStringList{"b"};
}

// The duplicate check keeps up with every change of the list.
void TestThumbViewer::duplicatesFollowListChanges()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, names);
    QFETCH(QStringList, skipped);

    const QString folder = smallFiles({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    QVERIFY(!folder.isEmpty());
    const auto pathOf = [&folder](const QString &name) { return folder + '/' + name + ".jpg"; };
    ThumbViewer list;
    // Collects base names from every signalDuplicatesSkipped emission, in emission order.
    QStringList refused;
    connect(&list, &ThumbViewer::signalDuplicatesSkipped, this,
            [&refused](const QStringList &paths) {
                for (const QString &path : paths)
                    refused << QFileInfo(path).baseName();
            });
    // Row of the first item with that text, or -1 when there is none.
    const auto rowOf = [&list](const QString &name) {
        for (int r = 0; r < list.count(); ++r) {
            if (list.item(r)->text() == name)
                return r;
        }
        return -1;
    };
    for (const QString &step : steps) {
        const QStringList words = step.split(' ');
        if (words.at(0) == "add") {
            list.addFiles({pathOf(words.at(1))});
        } else if (words.at(0) == "delete") {
            // The selection is reset, so only the named photo is deleted or moved.
            list.clearSelection();
            list.item(rowOf(words.at(1)))->setSelected(true);
            list.slotDeleteSelectedItems();
        } else if (words.at(0) == "move") {
            list.clearSelection();
            list.item(rowOf(words.at(1)))->setSelected(true);
            // The same call reorderByDrag makes with the row from dropRow.
            list.moveSelectedItems(words.at(2).toInt());
        } else if (words.at(0) == "open") {
            // Written again on every open step, overwriting the previous album in the same folder.
            const QString album = folder + "/album.g2a";
            QList<PhotoFields> photos;
            for (const QString &name : words.mid(1))
                photos << PhotoFields{pathOf(name), "", "", "", ""};
            QVERIFY(AlbumFile::write(album, photos));
            list.openAlbum(album);
        } else {
            // The remaining kind, "path", edits the item's path role and text directly, without
            // going through addFiles.
            QListWidgetItem *item = list.item(rowOf(words.at(1)));
            item->setData(ImgPathRole, pathOf(words.at(2)));
            item->setText(words.at(2));
        }
    }
    QStringList listed;
    for (int r = 0; r < list.count(); ++r)
        listed << list.item(r)->text();
    QCOMPARE(listed, names);
    QCOMPARE(refused, skipped);
}

// Items keep their thumbnails only; the last few previews stay at hand and any other is made
// when asked: read at once from the role, or on a worker thread for the photo shown.
void TestThumbViewer::previewsMadeWhenShown()
{
    // Four more photos than the cache holds, so some previews must be dropped.
    const int count = ThumbViewer::PreviewsAtHand + 4;
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < count; ++i) {
        files << dir.filePath(QStringLiteral("p%1.jpg").arg(i));
        // Each photo is 40 pixels wider than the one before, so the previews differ and a preview
        // given to the wrong row would show.
        QVERIFY(writeImage(files.last(), QSize(400 + 40 * i, 300)));
    }
    ThumbViewer list;
    list.addFiles(files);
    QCOMPARE(list.count(), count);
    // Rows whose preview the list currently holds, in row order.
    const auto atHand = [&list] {
        QList<int> rows;
        for (int r = 0; r < list.count(); ++r) {
            if (list.hasPreviewAtHand(list.item(r)))
                rows << r;
        }
        return rows;
    };
    // Reference preview, decoded straight from the file and passed through QPixmap as the item's
    // preview is, so the two compare as images.
    const auto previewOf = [&files](int row) {
        return QPixmap::fromImage(ThumbnailLoader::decode(files.at(row)).preview).toImage();
    };
    // Right after loading, exactly the last PreviewsAtHand rows hold previews, being the ones
    // loaded most recently.
    QList<int> last;
    for (int r = count - ThumbViewer::PreviewsAtHand; r < count; ++r)
        last << r;
    QCOMPARE(atHand(), last);

    // Read from the role: decoded now, the longest unused one goes.
    QCOMPARE(list.item(0)->data(PreviewRole).value<QPixmap>().toImage(), previewOf(0));
    // Row 0 joins the held previews and the oldest of the earlier ones, the first row of last, is
    // dropped, so the number held stays PreviewsAtHand.
    QCOMPARE(atHand(), QList<int>{0} + last.mid(1));

    // Shown: the thumbnail holds the place until the preview comes from the worker.
    QSignalSpy pictures(&list, &ThumbViewer::signalPicturesChanged);
    list.setCurrentRow(1);
    QListWidgetItem *shown = list.item(1);
    // Row 1 lost its preview during loading, so showing it starts a decode instead of finding one.
    QVERIFY(!list.hasPreviewAtHand(shown));
    // PreviewAtHandRole answers without decoding. While the worker runs it gives a picture of the
    // preview's size that is not yet the real preview.
    const QPixmap standIn = shown->data(PreviewAtHandRole).value<QPixmap>();
    QCOMPARE(standIn.size(), previewOf(1).size());
    QVERIFY(standIn.toImage() != previewOf(1));
    // QTRY_COMPARE spins the event loop until the worker's result has been applied, up to QtTest's
    // default timeout.
    QTRY_COMPARE(pictures.size(), 1);
    QVERIFY(list.hasPreviewAtHand(shown));
    QCOMPARE(shown->data(PreviewAtHandRole).value<QPixmap>().toImage(), previewOf(1));
    // Taking in row 1 pushed another preview out, so the cache is full again but not over.
    QCOMPARE(atHand().size(), ThumbViewer::PreviewsAtHand);

    // Turned, the preview made on demand turns too.
    list.slotRotateSelectedItemsRight();
    // Shows another photo, so row 1 is no longer on display when its preview role is read below.
    list.setCurrentRow(3);
    // The turned preview is the decoded one with width and height swapped, fitted again into 320 x
    // 240.
    QCOMPARE(list.item(1)->data(PreviewRole).value<QPixmap>().size(),
             previewOf(1).size().transposed().scaled(320, 240, Qt::KeepAspectRatio));
}

void TestThumbViewer::duplicatePaths_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("itemTexts");
    QTest::addColumn<QStringList>("skipped");

    // The same base name in two folders gives two items with equal text, and nothing is skipped.
    QTest::addRow("camera name reused in another folder")
        << QStringList{"a/DSC_0001.JPG", "b/DSC_0001.JPG"} << QStringList{"DSC_0001", "DSC_0001"}
        << QStringList{};
    QTest::addRow("same name in other case and format, other folder")
        << QStringList{"a/IMG_1.jpg", "b/img_1.png"} << QStringList{"IMG_1", "img_1"}
        << QStringList{};
    QTest::addRow("everything from the first dot is cut")
        << QStringList{"x.1.jpg", "x.2.jpg"} << QStringList{"x", "x"} << QStringList{};
    QTest::addRow("same file twice")
        << QStringList{"a.jpg", "a.jpg"} << QStringList{"a"} << QStringList{"a.jpg"};
    // s/../s/a.jpg names the same file as s/a.jpg, so it is refused, and so is s/a.jpg given again
    // after b. Skipped paths are reported as written, not cleaned.
    QTest::addRow("same file by another path")
        << QStringList{"s/a.jpg", "s/../s/a.jpg", "b.jpg", "s/a.jpg"} << QStringList{"a", "b"}
        << QStringList{"s/../s/a.jpg", "s/a.jpg"};
    QTest::addRow("different names")
        << QStringList{"a.jpg", "ab.jpg"} << QStringList{"a", "ab"} << QStringList{};
}

void TestThumbViewer::duplicatePaths()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, itemTexts);
    QFETCH(QStringList, skipped);

    const QString folder = smallFiles(names);
    QVERIFY(!folder.isEmpty());
    QStringList files;
    for (const QString &name : names)
        files << folder + '/' + name;
    // Expected skipped paths are built the same way as the files, from the raw names, so
    // "s/../s/a.jpg" must come back unchanged.
    QStringList skippedFiles;
    for (const QString &name : skipped)
        skippedFiles << folder + '/' + name;

    {
        ThumbViewer list;
        QSignalSpy counts(&list, &ThumbViewer::signalItemCountChanged);
        QSignalSpy duplicates(&list, &ThumbViewer::signalDuplicatesSkipped);
        QStringList texts;
        for (const QString &file : files) {
            // One file at a time through addFile. A refused duplicate gives a null item and no
            // text.
            QListWidgetItem *item = list.addFile(file);
            if (item)
                texts << item->text();
        }
        QCOMPARE(texts, itemTexts);
        QCOMPARE(list.count(), itemTexts.size());
        // A skipped file changes no count, and is named.
        QCOMPARE(counts.size(), itemTexts.size());
        QStringList named;
        // Each addFile reports its own skip, so all emissions are joined before comparing.
        for (const QList<QVariant> &args : duplicates)
            named << args.at(0).toStringList();
        QCOMPARE(named, skippedFiles);
    }

    // A request names all its skipped files at once, after its progress.
    ThumbViewer list;
    QSignalSpy finishes(&list, &ThumbViewer::signalProgressFinish);
    QSignalSpy duplicates(&list, &ThumbViewer::signalDuplicatesSkipped);
    connect(&list, &ThumbViewer::signalDuplicatesSkipped, this,
            [&finishes] { QCOMPARE(finishes.size(), 1); });
    list.addFiles(files);
    QCOMPARE(list.count(), itemTexts.size());
    // With no duplicates the signal is not sent at all, rather than sent with an empty list.
    if (skippedFiles.isEmpty()) {
        QCOMPARE(duplicates.size(), 0);
    } else {
        QCOMPARE(duplicates.size(), 1);
        QCOMPARE(duplicates.at(0).at(0).toStringList(), skippedFiles);
    }
}

void TestThumbViewer::progressAndCurrentItem_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<QString>("announced"); // empty: no item announced

    // Progress reports the request index of each file that becomes an item. The repeated a at
    // index 1 is never reported, so the steps are 0 and 2.
    QTest::addRow("duplicate in the middle")
        << QStringList{"a.jpg", "a.jpg", "c.jpg"} << QList<int>{0, 2} << "c";
    QTest::addRow("duplicate at the end")
        << QStringList{"a.jpg", "b.jpg", "b.jpg"} << QList<int>{0, 1} << "b";
    // A.png is another file that only shares a base name, so all three indexes are reported.
    QTest::addRow("same base name, other format")
        << QStringList{"a.jpg", "A.png", "c.jpg"} << QList<int>{0, 1, 2} << "c";
    // broken.jpg is a new file, so it is still an item and still reported, though it cannot be
    // read.
    QTest::addRow("unreadable file in the middle")
        << QStringList{"a.jpg", "broken.jpg", "c.jpg"} << QList<int>{0, 1, 2} << "c";
    // With no files there is a start with total 0, no step, one finish and no item chosen.
    QTest::addRow("empty request") << QStringList{} << QList<int>{} << QString();
}

void TestThumbViewer::progressAndCurrentItem()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, steps);
    QFETCH(QString, announced);

    QStringList images = names;
    // broken.jpg is written separately below with content that is no picture, so smallFiles must
    // not make it an image.
    images.removeAll("broken.jpg");
    const QString folder = smallFiles(images);
    QVERIFY(!folder.isEmpty());
    QVERIFY(writeBytes(folder + "/broken.jpg", "\xff\xd8\xff garbage"));
    QStringList files;
    for (const QString &name : names)
        files << folder + '/' + name;

    ThumbViewer list;
    QSignalSpy starts(&list, &ThumbViewer::signalProgressStart);
    QSignalSpy changes(&list, &ThumbViewer::signalProgressChanged);
    QSignalSpy finishes(&list, &ThumbViewer::signalProgressFinish);
    QSignalSpy current(&list, &QListWidget::currentItemChanged);
    list.addFiles(files);

    // The start carries the number of requested files, duplicates included: 3 for three names.
    QCOMPARE(intArgs(starts), QList<int>{int(files.size())});
    QCOMPARE(intArgs(changes), steps);
    QCOMPARE(finishes.size(), 1);
    QVERIFY(!list.isLoading());
    if (announced.isEmpty()) {
        QCOMPARE(current.size(), 0);
        QVERIFY(list.selectedItems().isEmpty());
    } else {
        // currentItemChanged fires once, for the last item added and with no previous item. That
        // item is then the only one selected.
        QCOMPARE(current.size(), 1);
        auto *item = current.at(0).at(0).value<QListWidgetItem *>();
        QVERIFY(item);
        QCOMPARE(item->text(), announced);
        QVERIFY(!current.at(0).at(1).value<QListWidgetItem *>());
        QCOMPARE(list.selectedItems(), QList<QListWidgetItem *>{item});
    }
}

void TestThumbViewer::loadSelectsOnlyItsLastPhoto_data()
{
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("shown");

    // Only e, the last photo added, ends selected; a and b lose their selection.
    QTest::addRow("new photos") << QStringList{"d.jpg", "e.jpg"} << QStringList{"e"} << "e";
    QTest::addRow("last one a duplicate")
        << QStringList{"d.jpg", "a.jpg"} << QStringList{"d"} << "d";
    QTest::addRow("only duplicates keep the selection")
        << QStringList{"a.jpg"} << QStringList{"a", "b"} << "a";
}

void TestThumbViewer::loadSelectsOnlyItsLastPhoto()
{
    QFETCH(QStringList, second);
    QFETCH(QStringList, selected);
    QFETCH(QString, shown);

    const QString folder = smallFiles({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "A.png"});
    QVERIFY(!folder.isEmpty());
    ThumbViewer list;
    list.addFiles({folder + "/a.jpg", folder + "/b.jpg", folder + "/c.jpg"});
    // The first load made its last photo, c, current.
    QCOMPARE(list.currentItem(), list.item(2));
    // a and b are selected and c deselected by hand, so the second load can be seen either to
    // replace this selection or to keep it.
    list.item(0)->setSelected(true);
    list.item(1)->setSelected(true);
    list.item(2)->setSelected(false);
    QSignalSpy announcements(&list, &ThumbViewer::signalSelectedItemsChanged);

    QStringList files;
    for (const QString &name : second)
        files << folder + '/' + name;
    list.addFiles(files);

    QStringList texts;
    for (QListWidgetItem *item : list.selectedItems())
        texts << item->text();
    texts.sort();
    QCOMPARE(texts, selected);
    QCOMPARE(list.shownItem()->text(), shown);
    // Only when the load chose a photo: the current item and the last selectedItems announcement
    // both name it.
    if (selected.size() == 1) {
        QCOMPARE(list.currentItem(), list.shownItem());
        QCOMPARE(announcements.last().at(0).value<QList<QListWidgetItem *>>(),
                 QList<QListWidgetItem *>{list.shownItem()});
    }
}

void TestThumbViewer::cancelStopsBeforeNextFile()
{
    QStringList names;
    // Forty small files, far more than the five that load before the stop.
    for (int i = 0; i < 40; ++i)
        names << QStringLiteral("p%1.jpg").arg(i);
    const QString folder = smallFiles(names);
    QVERIFY(!folder.isEmpty());
    QStringList files;
    for (const QString &name : names)
        files << folder + '/' + name;

    ThumbViewer list;
    // Like the Cancel button, pressed while the fifth photo is reported.
    connect(&list, &ThumbViewer::signalProgressChanged, &list, [&list](int index) {
        if (index == 4)
            list.stopLoading();
    });
    QSignalSpy finishes(&list, &ThumbViewer::signalProgressFinish);
    QSignalSpy current(&list, &QListWidget::currentItemChanged);
    QSignalSpy counts(&list, &ThumbViewer::signalItemCountChanged);
    list.addFiles(files);

    // The stop at index 4 takes effect before the next file, so exactly files 0 to 4 become items.
    QCOMPARE(list.count(), 5);
    QCOMPARE(counts.last().at(0).toInt(), 5);
    QCOMPARE(finishes.size(), 1);
    // A cancelled load selects and announces nothing.
    QCOMPARE(current.size(), 0);
    QVERIFY(list.selectedItems().isEmpty());
    // The stop flag is cleared by the time the load returns.
    QVERIFY(!list.isStopRequested());
    QVERIFY(!list.isLoading());

    // A stop request that arrives after a load ended does not cut the next one short.
    list.stopLoading();
    QVERIFY(list.isStopRequested());
    list.clear();
    // All three are added: the flag set while idle does not cut this load short, and it is cleared
    // by it.
    list.addFiles(files.mid(0, 3));
    QCOMPARE(list.count(), 3);
    QVERIFY(!list.isStopRequested());
}

// A shown list is laid out and painted in slices while it loads; however the load ends, the
// list is laid out whole again and paints.
void TestThumbViewer::shownListLaidOutAfterLoad_data()
{
    QTest::addColumn<int>("stopAt");
    QTest::newRow("load to the end") << -1;
    // Stops while index 150 is reported, so 151 items remain.
    QTest::newRow("cancelled") << 150;
}

void TestThumbViewer::shownListLaidOutAfterLoad()
{
    QFETCH(int, stopAt);
    QStringList names;
    // Three-digit names, s000 to s299.
    for (int i = 0; i < 300; ++i)
        names << QStringLiteral("s%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
    const QString folder = smallFiles(names);
    QVERIFY(!folder.isEmpty());
    QStringList files;
    for (const QString &name : names)
        files << folder + '/' + name;

    ThumbViewer list;
    // A fixed size and a shown window, so layout and painting happen for real and 300 items
    // overflow the viewport.
    list.resize(700, 500);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    int slowSteps = 0;
    connect(&list, &ThumbViewer::signalProgressChanged, &list, [&](int index) {
        // Slow enough that the load spans several slices.
        QTest::qSleep(1);
        ++slowSteps;
        if (index == stopAt)
            list.stopLoading();
    });
    list.addFiles(files);
    // A stop at index stopAt keeps stopAt + 1 items (151 for 150); otherwise all 300 are kept.
    const int expected = stopAt < 0 ? int(files.size()) : stopAt + 1;
    QCOMPARE(list.count(), expected);
    // Every kept file was reported exactly once.
    QCOMPARE(slowSteps, expected);

    // Updates are enabled again whether the load ended normally or was cancelled.
    QVERIFY(list.updatesEnabled());
    // Positions in content coordinates. One distinct cell per item shows that no item was left
    // unplaced on top of another.
    QSet<QPair<int, int>> cells;
    for (int r = 0; r < list.count(); ++r) {
        const QRect rect = list.visualItemRect(list.item(r));
        QVERIFY2(!rect.isEmpty(), qPrintable(QString::number(r)));
        cells.insert({rect.x(), rect.y() + list.verticalScrollBar()->value()});
    }
    QCOMPARE(cells.size(), list.count());
    // More content than fits, so the layout covers all the items and not just the first slice.
    QVERIFY(list.verticalScrollBar()->maximum() > 0);

    // The photo in the first cell is painted: the gradient's corner, not the background.
    list.scrollToTop();
    const QImage shown = list.viewport()->grab().toImage();
    const QRect first = list.visualItemRect(list.item(0));
    // The icon's own top-left pixel, compared with the background sampled one pixel inside the
    // first cell.
    const QImage icon = list.item(0)->data(Qt::DecorationRole).value<QIcon>().pixmap(88).toImage();
    const QRgb background = shown.pixel(first.topLeft() + QPoint(1, 1));
    bool drawn = false;
    // Searches the first cell for a pixel that is not background and has the icon's corner colour.
    for (int y = first.top(); y < first.bottom() && !drawn; ++y) {
        for (int x = first.left(); x < first.right() && !drawn; ++x)
            drawn = shown.pixel(x, y) != background && shown.pixel(x, y) == icon.pixel(0, 0);
    }
    QVERIFY(drawn);
}

void TestThumbViewer::listCommandsWaitWhileLoading()
{
    const QString folder = smallFiles({"a.jpg", "b.jpg", "c.jpg", "other.jpg"});
    QVERIFY(!folder.isEmpty());
    QTemporaryDir albumDir;
    // An album holding only other.jpg, saved by a throwaway list whose scope ends before the list
    // under test exists.
    const QString album = albumDir.filePath("album.g2a");
    {
        ThumbViewer source;
        source.addFile(folder + "/other.jpg");
        source.saveAlbum(album);
    }

    ThumbViewer list;
    bool wasLoading = false;
    // At the second progress step, while the load still runs, every list command is tried: select
    // all and delete, the Delete key, another addFiles, and opening the album.
    connect(&list, &ThumbViewer::signalProgressChanged, &list, [&](int index) {
        if (index != 1)
            return;
        wasLoading = list.isLoading();
        list.selectAll();
        list.slotDeleteSelectedItems();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(&list, &press);
        list.addFiles({folder + "/other.jpg"});
        list.openAlbum(album);
    });
    QSignalSpy current(&list, &QListWidget::currentItemChanged);
    list.addFiles({folder + "/a.jpg", folder + "/b.jpg", folder + "/c.jpg"});

    // Confirms that the commands really ran during the load.
    QVERIFY(wasLoading);
    // None of them changed the list: only the three requested photos remain, in order.
    QCOMPARE(list.count(), 3);
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.item(i)->text();
    QCOMPARE(texts, (QStringList{"a", "b", "c"}));
    // The load still announced its own last photo, c, at the end.
    QCOMPARE(current.last().at(0).value<QListWidgetItem *>(), list.item(2));

    // Once the load is over the same commands work again.
    QVERIFY(!list.isLoading());
    list.selectAll();
    list.slotDeleteSelectedItems();
    QCOMPARE(list.count(), 0);
}

void TestThumbViewer::albumReplacesList()
{
    const QString folder = smallFiles({"one.jpg", "Café € файл.jpg", "three.png", "old.jpg"});
    QVERIFY(!folder.isEmpty());
    // The values mix non-ASCII text, an emoji, newlines, a tab, outer spaces, commas, semicolons,
    // '=' and a leading '@'. All of them must come back unchanged from the album file.
    const QList<PhotoFields> saved{
        {folder + "/one.jpg", "Beach", "Day one", "First line\nSecond line", "a, b, c"},
        {folder + "/Café € файл.jpg", "Zoë's café — 日本 😀", " spaced ", "tab\there", "été,hiver"},
        {folder + "/three.png", "x=1; y=2", "@at start", "", ""},
    };
    ThumbViewer source;
    for (const PhotoFields &fields : saved)
        source.setItemFields(source.addFile(fields.img_path), fields);
    QTemporaryDir albumDir;
    const QString album = albumDir.filePath("Album été.g2a");
    QVERIFY(source.saveAlbum(album));
    // Saving to a path that is a folder fails.
    QVERIFY(!source.saveAlbum(albumDir.path()));

    ThumbViewer list;
    // A selected photo is already in the list, so the test can see opening the album clear it
    // together with its selection.
    list.addFile(folder + "/old.jpg");
    list.item(0)->setSelected(true);
    QSignalSpy counts(&list, &ThumbViewer::signalItemCountChanged);
    QSignalSpy announcements(&list, &ThumbViewer::signalSelectedItemsChanged);
    QSignalSpy current(&list, &QListWidget::currentItemChanged);
    QSignalSpy steps(&list, &ThumbViewer::signalProgressChanged);
    list.openAlbum(album);

    // allPhotoFields compares in row order, so the album's entry order is kept too.
    QCOMPARE(list.allPhotoFields(), saved);
    for (int i = 0; i < list.count(); ++i) {
        QCOMPARE(list.item(i)->text(), QFileInfo(saved[i].img_path).baseName());
        // Small photos are not blown up.
        QCOMPARE(list.item(i)->data(PreviewRole).value<QPixmap>().size(), QSize(40, 30));
        QCOMPARE(list.item(i)->data(ImgSizeRole).toSize(), QSize(40, 30));
    }
    // The old photo went first, with its selection, before the new ones came in.
    QCOMPARE(intArgs(counts), (QList<int>{0, 1, 2, 3}));
    QVERIFY(announcements.first().at(0).value<QList<QListWidgetItem *>>().isEmpty());
    // Progress steps are the album's entry indexes.
    QCOMPARE(intArgs(steps), (QList<int>{0, 1, 2}));
    QCOMPARE(current.last().at(0).value<QListWidgetItem *>(), list.item(2));
    // The last album photo ends current and is the only selected item.
    QCOMPARE(list.selectedItems(), QList<QListWidgetItem *>{list.item(2)});
}

void TestThumbViewer::albumWithoutPhotos_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");

    // square.jpg from initTestCase supplies the bytes of a real photo, which is still no album.
    QFile jpeg(m_dir.filePath("square.jpg"));
    QVERIFY(jpeg.open(QIODevice::ReadOnly));

    QTest::addRow("missing file") << QByteArray() << false;
    QTest::addRow("text file") << QByteArray("no album here\n") << true;
    QTest::addRow("a photo") << jpeg.readAll() << true;
}

// Opening something that holds no album still empties the list, with a complete progress run.
void TestThumbViewer::albumWithoutPhotos()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, create);

    QTemporaryDir dir;
    const QString album = dir.filePath("album.g2a");
    if (create)
        QVERIFY(writeBytes(album, content));

    ThumbViewer list;
    // One photo is present beforehand, so the emptying is visible.
    list.addFile(m_dir.filePath("square.jpg"));
    QSignalSpy starts(&list, &ThumbViewer::signalProgressStart);
    QSignalSpy finishes(&list, &ThumbViewer::signalProgressFinish);
    QSignalSpy current(&list, &QListWidget::currentItemChanged);
    list.openAlbum(album);

    QCOMPARE(list.count(), 0);
    // The start carries a total of 0, since no entries were found.
    QCOMPARE(intArgs(starts), QList<int>{0});
    QCOMPARE(finishes.size(), 1);
    // Any currentItemChanged that fires must carry a null item, never a photo.
    for (const QList<QVariant> &args : current)
        QVERIFY(!args.at(0).value<QListWidgetItem *>());
}

void TestThumbViewer::albumDuplicatesKeepTheFirst()
{
    const QString folder = smallFiles({"one.jpg"});
    QVERIFY(!folder.isEmpty());
    QTemporaryDir albumDir;
    const QString album = albumDir.filePath("dupes.g2a");
    // The second entry reaches the same file through "/./", so it duplicates the first and is
    // refused.
    QVERIFY(AlbumFile::write(album, {{folder + "/one.jpg", "first", "", "", ""},
                                     {folder + "/./one.jpg", "second", "", "", ""}}));

    ThumbViewer list;
    QSignalSpy steps(&list, &ThumbViewer::signalProgressChanged);
    QSignalSpy current(&list, &QListWidget::currentItemChanged);
    QSignalSpy duplicates(&list, &ThumbViewer::signalDuplicatesSkipped);
    list.openAlbum(album);

    QCOMPARE(list.count(), 1);
    // The kept entry has the first entry's fields.
    QCOMPARE(list.photoFields(0).header, QStringLiteral("first"));
    // Only the first entry's index is reported, as with duplicates in addFiles.
    QCOMPARE(intArgs(steps), QList<int>{0});
    QCOMPARE(duplicates.size(), 1);
    // Reported with its path as written in the album.
    QCOMPARE(duplicates.at(0).at(0).toStringList(), QStringList{folder + "/./one.jpg"});
    // Saving now would drop the second entry from the file.
    QVERIFY(list.isModified());
    // The dropped last entry is never announced; the kept one is the last photo added.
    QCOMPARE(current.size(), 1);
    QCOMPARE(current.last().at(0).value<QListWidgetItem *>(), list.item(0));
    QCOMPARE(list.selectedItems(), QList<QListWidgetItem *>{list.item(0)});
}

void TestThumbViewer::albumCancelKeepsLoadedEntries()
{
    QStringList names;
    for (int i = 0; i < 10; ++i)
        names << QStringLiteral("c%1.jpg").arg(i);
    const QString folder = smallFiles(names);
    QVERIFY(!folder.isEmpty());
    QList<PhotoFields> photos;
    // Each entry's header is its file name, so the kept prefix can be compared field by field.
    for (const QString &name : names)
        photos << PhotoFields{folder + '/' + name, name, "", "", ""};
    QTemporaryDir albumDir;
    const QString album = albumDir.filePath("cancel.g2a");
    QVERIFY(AlbumFile::write(album, photos));

    ThumbViewer list;
    // Stops while index 2 is reported, which ends the opening after the third entry.
    connect(&list, &ThumbViewer::signalProgressChanged, &list, [&list](int index) {
        if (index == 2)
            list.stopLoading();
    });
    QSignalSpy finishes(&list, &ThumbViewer::signalProgressFinish);
    QSignalSpy current(&list, &QListWidget::currentItemChanged);
    list.openAlbum(album);

    // The entries loaded before the stop remain: exactly the first three.
    QCOMPARE(list.allPhotoFields(), photos.mid(0, 3));
    QCOMPARE(finishes.size(), 1);
    // As with addFiles, a cancelled open announces no photo.
    for (const QList<QVariant> &args : current)
        QVERIFY(!args.at(0).value<QListWidgetItem *>());
    QVERIFY(!list.isLoading());
}

// A file named slow* is a 3000 x 4000 JPEG; every other file is small and of its own size, so
// pictures handed to the wrong item show. broken* is not an image, missing* is not created.
QString TestThumbViewer::mixedFiles(const QStringList &names)
{
    // An empty name list only makes a fresh numbered folder.
    const QString folder = smallFiles({});
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names.at(i);
        const QString path = folder + '/' + name;
        // A name given twice is one file.
        if (QFileInfo::exists(path))
            continue;
        QDir().mkpath(QFileInfo(path).absolutePath());
        bool ok = true;
        // The whole relative name is tested, case-insensitively. "slow1.jpg" and "Slow2.jpg"
        // become copies of portrait.jpg, while "x/slow1.jpg" is a small picture.
        if (name.startsWith("slow", Qt::CaseInsensitive))
            ok = QFile::copy(m_dir.filePath("portrait.jpg"), path);
        else if (name.startsWith("broken"))
            ok = writeBytes(path, "\xff\xd8\xff garbage");
        else if (!name.startsWith("missing"))
            ok = writeImage(path, QSize(40 + 8 * i, 30 + 2 * i));
        // Any failed write gives an empty string, which callers reject.
        if (!ok)
            return QString();
    }
    return folder;
}

// The item holds exactly what the single-file read of its own path gives.
void TestThumbViewer::comparePictures(QListWidgetItem *item)
{
    // A separate list, so the reference read shares no state with the list under test.
    ThumbViewer reference;
    QIcon icon;
    QPixmap preview;
    QSize size;
    // Fills icon, preview and size. For unreadable files they stay null and invalid, as
    // unreadableFilesStillGiveItems expects.
    reference.loadThumbnail(item->data(ImgPathRole).toString(), icon, preview, size);

    QCOMPARE(item->data(ImgSizeRole).toSize(), size);
    QCOMPARE(item->data(PreviewRole).value<QPixmap>().toImage(), preview.toImage());
    const QIcon itemIcon = item->data(Qt::DecorationRole).value<QIcon>();
    QCOMPARE(itemIcon.availableSizes(), icon.availableSizes());
    // A null icon has no size to draw a pixmap at, and the comparison of sizes above already
    // covered it.
    if (!icon.isNull()) {
        const QSize iconSize = icon.availableSizes().constFirst();
        QCOMPARE(itemIcon.pixmap(iconSize).toImage(), icon.pixmap(iconSize).toImage());
    }
}

void TestThumbViewer::albumStateFollowsChanges()
{
    const QString folder = smallFiles({"a.jpg", "b.jpg"});
    QVERIFY(!folder.isEmpty());
    QTemporaryDir albumDir;
    const QString album = albumDir.filePath("holiday.g2a");

    ThumbViewer list;
    QSignalSpy state(&list, &ThumbViewer::signalAlbumStateChanged);
    QVERIFY(!list.isModified());
    QCOMPARE(list.albumFileName(), QString());

    QListWidgetItem *a = list.addFile(folder + "/a.jpg");
    QVERIFY(a);
    QVERIFY(list.isModified());
    // The first change emits once.
    QCOMPARE(state.size(), 1);

    QString error;
    QVERIFY(list.saveAlbum(album, &error));
    QVERIFY(!list.isModified());
    QCOMPARE(list.albumFileName(), album);
    // Saving emits again, now with a file name and nothing modified.
    QCOMPARE(state.size(), 2);

    // Pictures and tooltips are not part of the album.
    emit list.itemEntered(a);
    QVERIFY(!a->toolTip().isEmpty());
    // Replacing the preview is not an album change either.
    a->setData(PreviewRole, QPixmap());
    QVERIFY(!list.isModified());

    // Each saved field in turn. Saving after each one resets the state, so every role must set it
    // on its own.
    for (const int role : {int(HeaderRole), int(SubheaderRole), int(TagsRole), int(DescriptionRole),
                           int(TransformRole)}) {
        // TransformRole holds an EXIF orientation number, and 6 is the right turn that turnsAddUp
        // checks.
        a->setData(role, role == TransformRole ? QVariant(6)
                                               : QVariant(QStringLiteral("edited %1").arg(role)));
        QVERIFY2(list.isModified(), qPrintable(QString::number(role)));
        QVERIFY(list.saveAlbum(album));
    }

    // Adding and deleting photos are changes too.
    QVERIFY(list.addFile(folder + "/b.jpg"));
    QVERIFY(list.isModified());
    QVERIFY(list.saveAlbum(album));
    // Row 0, a.jpg, is made current and selected, so only it is deleted.
    list.setCurrentRow(0);
    list.item(0)->setSelected(true);
    list.slotDeleteSelectedItems();
    QCOMPARE(list.count(), 1);
    QVERIFY(list.isModified());

    // Opening the file gives its list, unchanged.
    const QString other = albumDir.filePath("other.g2a");
    QVERIFY(AlbumFile::write(other, {{folder + "/a.jpg", "A", "", "", ""}}));
    // Opening replaces the list and clears the modified state, even though the list had unsaved
    // changes.
    list.openAlbum(other);
    QCOMPARE(list.count(), 1);
    QVERIFY(!list.isModified());
    QCOMPARE(list.albumFileName(), other);
}

void TestThumbViewer::failedSaveKeepsState()
{
    const QString folder = smallFiles({"a.jpg"});
    QVERIFY(!folder.isEmpty());
    ThumbViewer list;
    QVERIFY(list.addFile(folder + "/a.jpg"));
    QSignalSpy state(&list, &ThumbViewer::signalAlbumStateChanged);

    // The folder itself stands where the file should be.
    QString error;
    QVERIFY(!list.saveAlbum(folder, &error));
    // A failed save fills the error text.
    QVERIFY(!error.isEmpty());
    // Nothing is taken as saved: the list is still modified, still has no file name, and sent no
    // state signal.
    QVERIFY(list.isModified());
    QCOMPARE(list.albumFileName(), QString());
    QCOMPARE(state.size(), 0);
}

void TestThumbViewer::loadingKeepsOrderAndPictures_data()
{
    QTest::addColumn<QStringList>("listed"); // added one by one before the request
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("steps");

    // A large photo before nine small ones. The items must still arrive in request order, slow1
    // first, with one step per file.
    QTest::addRow("slow file first, many quick files after")
        << QStringList{} << QStringList{"slow1.jpg", "a.jpg", "b.jpg", "c.jpg", "d.jpg",
                                        "e.jpg",     "f.jpg", "g.jpg", "h.jpg", "i.jpg"}
        << QStringList{"slow1", "a", "b", "c", "d", "e", "f", "g", "h", "i"}
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    QTest::addRow("quick and slow files alternate")
        << QStringList{}
        << QStringList{"a.jpg", "slow1.jpg", "b.jpg", "slow2.jpg", "c.jpg", "slow3.jpg", "d.jpg"}
        << QStringList{"a", "slow1", "b", "slow2", "c", "slow3", "d"}
        << QList<int>{0, 1, 2, 3, 4, 5, 6};
    // Indexes 2 and 4 repeat earlier names, so the steps skip them: 0, 1, 3, 5.
    QTest::addRow("duplicates inside the look-ahead window")
        << QStringList{}
        << QStringList{"slow1.jpg", "a.jpg", "slow1.jpg", "b.jpg", "a.jpg", "c.jpg"}
        << QStringList{"slow1", "a", "b", "c"} << QList<int>{0, 1, 3, 5};
    // a is already listed, so the request's index 1 is skipped and the new items follow it: a, b,
    // c.
    QTest::addRow("duplicate of an item listed before")
        << QStringList{"a.jpg"} << QStringList{"b.jpg", "a.jpg", "c.jpg"}
        << QStringList{"a", "b", "c"} << QList<int>{0, 2};
    // All four are distinct files. y/a.jpg and A.png only share base names, and x/slow1.jpg is
    // small because its name starts with "x/".
    QTest::addRow("same base names inside the look-ahead window")
        << QStringList{"x/a.jpg"} << QStringList{"slow1.jpg", "y/a.jpg", "x/slow1.jpg", "A.png"}
        << QStringList{"a", "slow1", "a", "slow1", "A"} << QList<int>{0, 1, 2, 3};
    // Neither the broken nor the missing file stops the load; both become items and are reported.
    QTest::addRow("unreadable files in between")
        << QStringList{} << QStringList{"a.jpg", "broken.jpg", "missing.jpg", "b.jpg"}
        << QStringList{"a", "broken", "missing", "b"} << QList<int>{0, 1, 2, 3};
}

// Decoding ahead must not change what the loading loops give, nor in which order.
void TestThumbViewer::loadingKeepsOrderAndPictures()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, names);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, steps);

    // Both lists are made together, so a name used in both is one file and each gets its own
    // picture size from its index in the joined list.
    const QString folder = mixedFiles(listed + names);
    QVERIFY(!folder.isEmpty());
    QStringList files;
    for (const QString &name : names)
        files << folder + '/' + name;

    ThumbViewer list;
    for (const QString &name : listed)
        QVERIFY(list.addFile(folder + '/' + name));
    QSignalSpy changes(&list, &ThumbViewer::signalProgressChanged);
    QSignalSpy counts(&list, &ThumbViewer::signalItemCountChanged);
    list.addFiles(files);
    // No decode is left running once addFiles returns.
    QCOMPARE(ThumbnailLoader::runningDecodes(), 0);

    QCOMPARE(intArgs(changes), steps);
    QList<int> expectedCounts;
    // Counts rise by one from the listed items: with one listed and three texts, 2 then 3.
    for (int n = int(listed.size()) + 1; n <= texts.size(); ++n)
        expectedCounts << n;
    QCOMPARE(intArgs(counts), expectedCounts);
    QStringList itemTexts;
    for (int i = 0; i < list.count(); ++i) {
        itemTexts << list.item(i)->text();
        comparePictures(list.item(i));
        // comparePictures fails only inside itself, so the test returns at the first mismatch
        // instead of piling up failures.
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(itemTexts, texts);

    // An album of the same list opens to the same items and pictures.
    QTemporaryDir albumDir;
    // saveAlbum's result is not checked here. reopened starts empty, so every item it gets comes
    // from the album file.
    list.saveAlbum(albumDir.filePath("album.g2a"));
    ThumbViewer reopened;
    reopened.openAlbum(albumDir.filePath("album.g2a"));
    QCOMPARE(ThumbnailLoader::runningDecodes(), 0);
    QCOMPARE(reopened.count(), list.count());
    for (int i = 0; i < reopened.count(); ++i) {
        QCOMPARE(reopened.item(i)->text(), texts.at(i));
        comparePictures(reopened.item(i));
        if (QTest::currentTestFailed())
            return;
    }
}

void TestThumbViewer::cancelWithDecodesInFlight()
{
    QStringList names;
    // 24 copies of the 3000 x 4000 photo, so every decode is slow.
    for (int i = 0; i < 24; ++i)
        names << QStringLiteral("slow%1.jpg").arg(i);
    const QString folder = mixedFiles(names);
    QVERIFY(!folder.isEmpty());
    QStringList files;
    for (const QString &name : names)
        files << folder + '/' + name;

    ThumbViewer list;
    // Stops while index 2 is reported.
    connect(&list, &ThumbViewer::signalProgressChanged, &list, [&list](int index) {
        if (index == 2)
            list.stopLoading();
    });
    QSignalSpy changes(&list, &ThumbViewer::signalProgressChanged);
    QSignalSpy finishes(&list, &ThumbViewer::signalProgressFinish);
    QSignalSpy counts(&list, &ThumbViewer::signalItemCountChanged);
    QSignalSpy current(&list, &QListWidget::currentItemChanged);
    list.addFiles(files);

    // Nothing decodes on after the load returned, and nothing decoded ahead became an item.
    QCOMPARE(ThumbnailLoader::runningDecodes(), 0);
    QCOMPARE(intArgs(changes), (QList<int>{0, 1, 2}));
    // One count per kept item: 1, 2, 3.
    QCOMPARE(intArgs(counts), (QList<int>{1, 2, 3}));
    QCOMPARE(list.count(), 3);
    // The third item is slow2, the file at index 2, and not any file that was decoded further on.
    QCOMPARE(list.item(2)->text(), QStringLiteral("slow2"));
    QCOMPARE(finishes.size(), 1);
    QCOMPARE(current.size(), 0);
    QVERIFY(!list.isLoading());
}

void TestThumbViewer::listDestroyedDuringLoad()
{
    QStringList names;
    // Every third file (indexes 0, 3, 6 and 9) is slow; the rest are small p files.
    for (int i = 0; i < 12; ++i)
        names << QStringLiteral("%1%2.jpg").arg(i % 3 ? "p" : "slow").arg(i);
    const QString folder = mixedFiles(names);
    QVERIFY(!folder.isEmpty());
    QStringList files;
    for (const QString &name : names)
        files << folder + '/' + name;

    // QPointer goes null when the list is deleted, which the test checks after addFiles returns.
    QPointer<ThumbViewer> list = new ThumbViewer;
    // Receiver for the queued deletion. It outlives the list.
    QObject context;
    // Like a window closed from the event processing between two files.
    connect(list, &ThumbViewer::signalProgressChanged, &context, [&](int index) {
        if (index == 1)
            QMetaObject::invokeMethod(
                &context, [&list] { delete list; }, Qt::QueuedConnection);
    });
    // The spy keeps what it recorded after the list is gone.
    QSignalSpy changes(list, &ThumbViewer::signalProgressChanged);
    list->addFiles(files);

    QVERIFY(list.isNull());
    // Only steps 0 and 1 were recorded, and no decode runs on after the list's deletion.
    QCOMPARE(intArgs(changes), (QList<int>{0, 1}));
    QCOMPARE(ThumbnailLoader::runningDecodes(), 0);
}

void TestThumbViewer::deleteSelected_data()
{
    QTest::addColumn<QList<int>>("selectedRows");
    QTest::addColumn<QStringList>("remaining");

    QTest::addRow("nothing selected")
        << QList<int>{} << QStringList{"p0", "p1", "p2", "p3", "p4", "p5", "p6"};
    // Rows 0, 2, 3, 5 and 6 go, and p1 and p4 stay in their order.
    QTest::addRow("five selected, scattered")
        << QList<int>{0, 2, 3, 5, 6} << QStringList{"p1", "p4"};
    QTest::addRow("all selected") << QList<int>{0, 1, 2, 3, 4, 5, 6} << QStringList{};
}

void TestThumbViewer::deleteSelected()
{
    QFETCH(QList<int>, selectedRows);
    QFETCH(QStringList, remaining);

    ThumbViewer list;
    // Paths that do not exist still give items, which is all deletion needs.
    for (int i = 0; i < 7; ++i)
        list.addFile(QStringLiteral("/nowhere/p%1.jpg").arg(i));
    for (int row : selectedRows)
        list.item(row)->setSelected(true);

    QSignalSpy counts(&list, &ThumbViewer::signalItemCountChanged);
    QSignalSpy announcements(&list, &ThumbViewer::signalSelectedItemsChanged);
    list.slotDeleteSelectedItems();

    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.item(i)->text();
    QCOMPARE(texts, remaining);
    if (selectedRows.isEmpty()) {
        // Deleting nothing sends no count and no selection announcement.
        QCOMPARE(counts.size(), 0);
        QCOMPARE(announcements.size(), 0);
        return;
    }
    // One count change, to the remaining number: 2 for the scattered row.
    QCOMPARE(intArgs(counts), QList<int>{int(remaining.size())});
    // The last announcement names only items that are still in the list.
    QVERIFY(!announcements.isEmpty());
    const auto announced = announcements.last().at(0).value<QList<QListWidgetItem *>>();
    QCOMPARE(announced, list.selectedItems());
}

void TestThumbViewer::deleteKey()
{
    ThumbViewer list;
    for (int i = 0; i < 3; ++i)
        list.addFile(QStringLiteral("/nowhere/p%1.jpg").arg(i));
    list.item(0)->setSelected(true);
    list.item(2)->setSelected(true);
    QSignalSpy counts(&list, &ThumbViewer::signalItemCountChanged);

    // The key press goes to the list itself, where the Delete key is handled.
    QTest::keyClick(&list, Qt::Key_Delete);

    QCOMPARE(list.count(), 1);
    QCOMPARE(list.item(0)->text(), QStringLiteral("p1"));
    // Both rows go in one step, so the count changes once, from 3 to 1.
    QCOMPARE(intArgs(counts), QList<int>{1});
}

void TestThumbViewer::selectionAnnouncements()
{
    ThumbViewer list;
    // Shown at a fixed size, so clicks land on real item geometry.
    list.resize(400, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (int i = 0; i < 3; ++i)
        list.addFile(QStringLiteral("/nowhere/p%1.jpg").arg(i));
    QSignalSpy announcements(&list, &ThumbViewer::signalSelectedItemsChanged);

    list.item(1)->setSelected(true);
    // A selection made from code announces once.
    QCOMPARE(announcements.size(), 1);
    QCOMPARE(announcements.last().at(0).value<QList<QListWidgetItem *>>(),
             QList<QListWidgetItem *>{list.item(1)});

    // A click announces again, even if it leaves the selection as it was.
    announcements.clear();
    const QPoint centre = list.visualItemRect(list.item(2)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    // Moving the selection from item 1 to item 2 may announce more than once; the last
    // announcement names item 2.
    QVERIFY(announcements.size() >= 2);
    QCOMPARE(announcements.last().at(0).value<QList<QListWidgetItem *>>(),
             QList<QListWidgetItem *>{list.item(2)});
    announcements.clear();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(announcements.size(), 1);

    // Clearing the list announces the empty selection before the items go.
    announcements.clear();
    list.clear();
    QCOMPARE(announcements.size(), 1);
    QVERIFY(announcements.last().at(0).value<QList<QListWidgetItem *>>().isEmpty());
}

void TestThumbViewer::selectionByMouseAndKeys_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("shown"); // -1: nothing to preview

    // Eight photos in a grid of three columns: 0 1 2 / 3 4 5 / 6 7.
    QTest::addRow("click chooses one")
        << QStringList{"click 0", "click 4"} << QList<int>{4} << 4 << 4;
    // ctrl adds without clearing, and the clicked photo becomes current and shown.
    QTest::addRow("ctrl+click adds an unselected photo")
        << QStringList{"click 0", "ctrl 2"} << QList<int>{0, 2} << 2 << 2;
    // Taking 0 out makes it current, but only 2 is left selected, so 2 is shown.
    QTest::addRow("ctrl+click takes a selected photo out")
        << QStringList{"click 0", "ctrl 2", "ctrl 0"} << QList<int>{2} << 0 << 2;
    // Nothing is selected, so shown is -1, meaning no item.
    QTest::addRow("ctrl+click on the only one leaves none")
        << QStringList{"click 3", "ctrl 3"} << QList<int>{} << 3 << -1;
    // The range runs from 1 to 6 in list order, not as a rectangle in the grid.
    QTest::addRow("shift+click spans rows in list order")
        << QStringList{"click 1", "shift 6"} << QList<int>{1, 2, 3, 4, 5, 6} << 6 << 6;
    // After the swap photo 3 sits where photo 0 was, yet shift still spans rows 1 to 5 of the
    // list.
    QTest::addRow("shift+click follows list order after photos were moved")
        << QStringList{"swap 0 3", "click 1", "shift 5"} << QList<int>{1, 2, 3, 4, 5} << 5 << 5;
    QTest::addRow("shift+click backwards")
        << QStringList{"click 5", "shift 1"} << QList<int>{1, 2, 3, 4, 5} << 1 << 1;
    // The anchor stays at 2. shift 6 selects 2 to 6, then shift 0 replaces that with 0 to 2.
    QTest::addRow("shift ranges start at the last click without shift")
        << QStringList{"click 2", "shift 6", "shift 0"} << QList<int>{0, 1, 2} << 0 << 0;
    // The ctrl click on 4 moves the anchor there. shift 7 adds 4 to 7 and keeps 0.
    QTest::addRow("shift+click keeps photos added with ctrl before")
        << QStringList{"click 0", "ctrl 4", "shift 7"} << QList<int>{0, 4, 5, 6, 7} << 7 << 7;
    // ctrl+shift adds the range from anchor 2 to 3 and keeps 0.
    QTest::addRow("ctrl+shift+click adds a range")
        << QStringList{"click 0", "ctrl 2", "ctrl+shift 3"} << QList<int>{0, 2, 3} << 3 << 3;
    // right moves from 0 to 1, and down moves three places to 4. Only 4 stays selected.
    QTest::addRow("arrow keys choose the photo reached")
        << QStringList{"click 0", "key right", "key down"} << QList<int>{4} << 4 << 4;
    // From 1, down reaches 4, and shift selects 1 to 4.
    QTest::addRow("shift+down spans rows in list order")
        << QStringList{"click 1", "key shift+down"} << QList<int>{1, 2, 3, 4} << 4 << 4;
    // From 7, up reaches 4, so rows 4 to 7 are selected.
    QTest::addRow("shift+up backwards")
        << QStringList{"click 7", "key shift+up"} << QList<int>{4, 5, 6, 7} << 4 << 4;
    // ctrl+right moves the current row to 1 without selecting it, so 0 stays selected and shown.
    QTest::addRow("ctrl+arrow moves on, the chosen photo stays shown")
        << QStringList{"click 0", "key ctrl+right"} << QList<int>{0} << 1 << 0;
    // Two ctrl+right reach 2, and ctrl+space selects it beside 0, making it the shown photo.
    QTest::addRow("ctrl+space adds the current photo")
        << QStringList{"click 0", "key ctrl+right", "key ctrl+right", "key ctrl+space"}
        << QList<int>{0, 2} << 2 << 2;
    // The range starts at current row 2, not at the clicked 0, and runs to 5. Photo 0 is dropped.
    QTest::addRow("shift+arrow after ctrl+arrow spans from the current photo")
        << QStringList{"click 0", "key ctrl+right", "key ctrl+right", "key shift+down"}
        << QList<int>{2, 3, 4, 5} << 5 << 5;
}

void TestThumbViewer::selectionByMouseAndKeys()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, selected);
    QFETCH(int, current);
    QFETCH(int, shown);

    GridViewer list;
    // The size the data rows assume for a grid of three columns.
    list.resize(400, 500);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (int i = 0; i < 8; ++i)
        list.addFile(QStringLiteral("/nowhere/p%1.jpg").arg(i));
    const QRect first = list.visualItemRect(list.item(0));
    // Item 3 starts a new row under item 0, which the arrow and swap steps in the data rely on.
    QCOMPARE(list.visualItemRect(list.item(3)).left(), first.left());
    QVERIFY(list.visualItemRect(list.item(3)).top() > first.top());
    QSignalSpy announcements(&list, &ThumbViewer::signalSelectedItemsChanged);

    // Each step must parse and act; a bad step fails with its own text as the message.
    for (const QString &step : std::as_const(steps))
        QVERIFY2(perform(list, step), qPrintable(step));

    QCOMPARE(selectedRows(list, list.selectedItems()), selected);
    QCOMPARE(list.currentRow(), current);
    // When shown is -1, item(-1) is null, so this checks that nothing is shown.
    QCOMPARE(list.shownItem(), list.item(shown));
    // Receivers such as the editor always hold the selection as it stands.
    QVERIFY(!announcements.isEmpty());
    QCOMPARE(selectedRows(list, announcements.last().at(0).value<QList<QListWidgetItem *>>()),
             selected);
}

void TestThumbViewer::dragSelectsRectangle()
{
    GridViewer list;
    list.resize(400, 500);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (int i = 0; i < 8; ++i)
        list.addFile(QStringLiteral("/nowhere/p%1.jpg").arg(i));
    // Row 0 is current beforehand. The band's Clear leaves it out of the result.
    list.setCurrentRow(0);

    // A rubber band from photo 1 down to photo 4 covers only their column.
    const QRect band(list.visualItemRect(list.item(1)).center(),
                     list.visualItemRect(list.item(4)).center());
    list.drawBand(band);
    QCOMPARE(selectedRows(list, list.selectedItems()), (QList<int>{1, 4}));
}

void TestThumbViewer::turnsAddUp_data()
{
    QTest::addColumn<QString>("steps");
    // The expected EXIF orientation after the steps: 1 is none, 2 is mirrored, 3 is upside down,
    // and 5 to 8 lie on their side.
    QTest::addColumn<int>("orientation");
    // Corner colours as cornerColours spells them; "rgby" is the unturned picture.
    QTest::addColumn<QString>("corners");

    QTest::addRow("right") << "right" << 6 << "bryg";
    QTest::addRow("left") << "left" << 8 << "gyrb";
    QTest::addRow("flip mirrors left and right") << "flip" << 2 << "gryb";
    // Two right turns give orientation 3.
    QTest::addRow("right twice is upside down") << "right right" << 3 << "ybgr";
    QTest::addRow("left then right is none") << "left right" << 1 << "rgby";
    // A right turn followed by a mirror gives orientation 5.
    QTest::addRow("right then flip") << "right flip" << 5 << "rbgy";
    // Four right turns return to orientation 1 and to exactly the decoded pictures.
    QTest::addRow("four rights lose nothing") << "right right right right" << 1 << "rgby";
}

void TestThumbViewer::turnsAddUp()
{
    QFETCH(QString, steps);
    QFETCH(int, orientation);
    QFETCH(QString, corners);

    ThumbViewer list;
    QSignalSpy pictures(&list, &ThumbViewer::signalPicturesChanged);
    // quadrants.jpg, 400 x 300, is the photo that gets turned. quadrants.png is a second photo
    // that must stay as it is.
    QListWidgetItem *photo = list.addFile(m_dir.filePath("quadrants.jpg"));
    QListWidgetItem *other = list.addFile(m_dir.filePath("quadrants.png"));
    QVERIFY(photo && other);
    const QImage preview = photo->data(PreviewRole).value<QPixmap>().toImage();
    const QIcon icon = photo->data(Qt::DecorationRole).value<QIcon>();
    // value(0) gives an invalid size rather than failing if the icon had no sizes.
    const QSize iconSize = icon.availableSizes().value(0);
    const QImage otherPreview = other->data(PreviewRole).value<QPixmap>().toImage();
    QCOMPARE(cornerColours(preview), QStringLiteral("rgby"));
    // Saved first, so the list starts unmodified and any later change shows.
    QVERIFY(list.saveAlbum(m_dir.filePath("turns.g2a")));

    // Nothing selected: nothing turns.
    list.clearSelection();
    list.slotRotateSelectedItemsRight();
    // With nothing selected there is no picture change and nothing to save.
    QCOMPARE(pictures.size(), 0);
    QVERIFY(!list.isModified());

    photo->setSelected(true);
    const QStringList stepList = steps.split(QLatin1Char(' '));
    for (const QString &step : stepList) {
        if (step == QLatin1String("right"))
            list.slotRotateSelectedItemsRight();
        else if (step == QLatin1String("left"))
            list.slotRotateSelectedItemsLeft();
        else
            list.slotFlipSelectedItems();
    }

    // One picture change per turn.
    QCOMPARE(pictures.size(), stepList.size());
    QCOMPARE(list.photoFields(0).transform.toExif(), orientation);
    // On its side the landscape photo fits the room of an upright portrait: 320 x 240 for the
    // preview, 88 x 79 for the thumbnail.
    const bool sideways = orientation >= 5;
    const QImage shown = photo->data(PreviewRole).value<QPixmap>().toImage();
    // For the 400 x 300 photo, the 320 x 240 preview becomes 240 x 320 and is fitted back to 180 x
    // 240.
    QCOMPARE(shown.size(), sideways
                               ? preview.size().transposed().scaled(320, 240, Qt::KeepAspectRatio)
                               : preview.size());
    QCOMPARE(cornerColours(shown), corners);
    const QIcon shownIcon = photo->data(Qt::DecorationRole).value<QIcon>();
    // The 88 x 66 thumbnail becomes 66 x 88 and is fitted to 88 x 79, giving 59 x 79.
    const QSize shownIconSize =
        sideways ? iconSize.transposed().scaled(88, 79, Qt::KeepAspectRatio) : iconSize;
    QCOMPARE(shownIcon.availableSizes(), QList<QSize>{shownIconSize});
    QCOMPARE(cornerColours(shownIcon.pixmap(shownIconSize).toImage()), corners);
    if (orientation == 1) {
        // Back where it started: exactly the decoded pictures.
        QCOMPARE(shown, preview);
        QCOMPARE(shownIcon.pixmap(iconSize).toImage(), icon.pixmap(iconSize).toImage());
    }
    // The album holds the turn: the list has changes to save.
    QVERIFY(list.isModified());

    // The other photo keeps its picture and orientation 1.
    QCOMPARE(other->data(PreviewRole).value<QPixmap>().toImage(), otherPreview);
    QCOMPARE(list.photoFields(1).transform.toExif(), 1);
}

// Photos of an album file show their saved turn as soon as their pictures arrive, and the
// list has no changes then; a picture with a device pixel ratio keeps it when turned.
void TestThumbViewer::turnsFromAlbumFile()
{
    const QString album = m_dir.filePath("turned.g2a");
    PhotoFields turned{m_dir.filePath("quadrants.jpg"), "Q", "", "", ""};
    // Saved turned right, so its preview must show the corners of the "right" row in turnsAddUp.
    turned.transform = PhotoTransform::rotateRight();
    const PhotoFields plain{m_dir.filePath("quadrants.png"), "P", "", "", ""};
    QVERIFY(AlbumFile::write(album, {turned, plain}));

    ThumbViewer list;
    list.openAlbum(album);
    QCOMPARE(list.count(), 2);
    // Applying the saved turn on opening is not a change.
    QVERIFY(!list.isModified());
    QCOMPARE(list.allPhotoFields(), (QList<PhotoFields>{turned, plain}));
    const QImage preview = list.item(0)->data(PreviewRole).value<QPixmap>().toImage();
    // A landscape photo turned onto its side is taller than wide.
    QVERIFY(preview.height() > preview.width());
    QCOMPARE(cornerColours(preview), QStringLiteral("bryg"));
    QCOMPARE(cornerColours(list.item(1)->data(PreviewRole).value<QPixmap>().toImage()),
             QStringLiteral("rgby"));

    // A 160 x 120 pixmap at ratio 2, put in place of the decoded preview.
    QPixmap sharp = QPixmap::fromImage(quadrantPicture(QSize(160, 120)));
    sharp.setDevicePixelRatio(2.0);
    list.item(1)->setData(DecodedPreviewRole, sharp);
    list.item(1)->setSelected(true);
    list.slotRotateSelectedItemsLeft();
    const QPixmap shown = list.item(1)->data(PreviewRole).value<QPixmap>();
    QCOMPARE(shown.devicePixelRatio(), 2.0);
    // Turned left it is 120 x 160 and still at ratio 2.
    QCOMPARE(shown.size(), QSize(120, 160));
    QCOMPARE(cornerColours(shown.toImage()), QStringLiteral("gyrb"));
}

void TestThumbViewer::photoFieldsFollowRoles()
{
    ThumbViewer list;
    for (int i = 0; i < 3; ++i)
        list.addFile(QStringLiteral("/nowhere/p%1.jpg").arg(i));
    // One role at a time, the way the property editor writes.
    QListWidgetItem *edited = list.item(1);
    edited->setData(SentRole, true);
    edited->setData(HeaderRole, "Title");
    edited->setData(SubheaderRole, "Summary");
    edited->setData(TagsRole, "a, b");
    edited->setData(DescriptionRole, "line one\nline two");
    // setItemFields can change the path too. Its fourth value is the description and its fifth the
    // tags, as the expected rows show.
    list.setItemFields(list.item(2), {"/elsewhere/p2.png", "H", "S", "D", "T"});

    const QList<PhotoFields> expected{
        {"/nowhere/p0.jpg", "", "", "", ""},
        {"/nowhere/p1.jpg", "Title", "Summary", "line one\nline two", "a, b", true},
        {"/elsewhere/p2.png", "H", "S", "D", "T"},
    };
    for (int row = 0; row < list.count(); ++row)
        QCOMPARE(list.photoFields(row), expected.at(row));
    QCOMPARE(list.allPhotoFields(), expected);

    // Rows out of range, whether negative or past the end, give default fields.
    for (int row : {-1, 3, 1000})
        QCOMPARE(list.photoFields(row), PhotoFields());
    QVERIFY(ThumbViewer().allPhotoFields().isEmpty());
    // Only row 1 carries SentRole.
    QCOMPARE(list.sentCount(), 1);
    // Writing unsent fields over row 1 clears its mark.
    list.setItemFields(list.item(1), expected.at(0));
    QCOMPARE(list.sentCount(), 0);
}

void TestThumbViewer::sentPhotosCarryAMark()
{
    ThumbViewer list;
    // The list is never shown; grab still renders the viewport.
    list.resize(400, 300);
    list.addFile(QStringLiteral("/nowhere/p0.jpg"));
    QListWidgetItem *photo = list.item(0);
    const auto picture = [&list, photo] {
        return list.viewport()->grab(list.visualItemRect(photo)).toImage();
    };
    // True when any pixel has exactly the mark colour.
    const auto hasMarkColour = [](const QImage &image) {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y) == ThumbViewer::sentMarkColor())
                    return true;
            }
        }
        return false;
    };
    const QImage unsent = picture();
    QVERIFY(!hasMarkColour(unsent));
    photo->setData(SentRole, true);
    QVERIFY(hasMarkColour(picture()));
    photo->setData(SentRole, false);
    // Unmarking restores exactly the unsent picture.
    QCOMPARE(picture(), unsent);
}

void TestThumbViewer::droppedFilesAndFolders_data()
{
    QTest::addColumn<QStringList>("images");
    QTest::addColumn<QStringList>("others");  // files that are no pictures
    QTest::addColumn<QStringList>("dropped"); // relative to the folder; "." is the folder
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("files in drop order")
        << QStringList{"b.jpg", "a.png", "c.jpeg"} << QStringList{}
        << QStringList{"c.jpeg", "a.png", "b.jpg"} << true << QStringList{"c", "a", "b"};
    // A folder's files come before its subfolders and are sorted without regard to case, so E
    // follows b. That gives a, b, E, then c from sub, then d from deeper.
    QTest::addRow("folder tree in name order")
        << QStringList{"b.jpg", "sub/deeper/d.jpg", "E.JPG", "a.png", "sub/c.jpg"} << QStringList{}
        << QStringList{"."} << true << QStringList{"a", "b", "E", "c", "d"};
    // Dropped entries keep their order: top.jpg first, then the sub folder's x before its y.
    QTest::addRow("files and a folder")
        << QStringList{"top.jpg", "sub/y.png", "sub/x.jpg"} << QStringList{}
        << QStringList{"top.jpg", "sub"} << true << QStringList{"top", "x", "y"};
    // notes.txt and readme.md are skipped wherever they are.
    QTest::addRow("non-pictures ignored")
        << QStringList{"a.jpg", "sub/b.png"} << QStringList{"notes.txt", "sub/readme.md"}
        << QStringList{"notes.txt", "."} << true << QStringList{"a", "b"};
    // A drop with no picture in it is refused.
    QTest::addRow("only non-pictures refused")
        << QStringList{} << QStringList{"notes.txt"} << QStringList{"notes.txt"} << false
        << QStringList{};
    // a.jpg comes first and then the folder's b; the folder's a is a duplicate.
    QTest::addRow("a photo dropped twice added once")
        << QStringList{"a.jpg", "b.jpg"} << QStringList{} << QStringList{"a.jpg", "."} << true
        << QStringList{"a", "b"};
}

void TestThumbViewer::droppedFilesAndFolders()
{
    QFETCH(QStringList, images);
    QFETCH(QStringList, others);
    QFETCH(QStringList, dropped);
    QFETCH(bool, accepted);
    QFETCH(QStringList, expected);

    // A folder is still needed when a row has no images. unused.jpg is never dropped.
    const QString folder = images.isEmpty() ? smallFiles({"unused.jpg"}) : smallFiles(images);
    QVERIFY(!folder.isEmpty());
    for (const QString &name : others)
        QVERIFY(writeBytes(folder + '/' + name, "not a picture"));
    QList<QUrl> urls;
    // cleanPath turns "folder/." into the folder itself.
    for (const QString &name : dropped)
        urls << QUrl::fromLocalFile(QDir::cleanPath(folder + '/' + name));

    ThumbViewer list;
    list.resize(400, 300);
    // The window adds dropped files as Add photos does.
    connect(&list, &ThumbViewer::signalFilesDropped, &list, &ThumbViewer::addFiles);
    QSignalSpy drops(&list, &ThumbViewer::signalFilesDropped);
    QCOMPARE(dropUrls(list, urls), accepted);
    // The files load after the drop has ended.
    QCOMPARE(list.count(), 0);
    if (accepted)
        QVERIFY(drops.wait());
    // Lets any remaining queued work run before the list is read.
    QCoreApplication::processEvents();
    QCOMPARE(drops.size(), accepted ? 1 : 0);
    QCOMPARE(itemTexts(list), expected);
}

void TestThumbViewer::dropRefusedWhileLoading()
{
    const QString folder = smallFiles({"a.jpg", "b.jpg", "c.jpg", "late.jpg"});
    QVERIFY(!folder.isEmpty());
    ThumbViewer list;
    list.resize(400, 300);
    QSignalSpy drops(&list, &ThumbViewer::signalFilesDropped);
    bool dropAccepted = true;
    // A drop attempted while index 1 loads.
    connect(&list, &ThumbViewer::signalProgressChanged, &list, [&](int index) {
        if (index == 1)
            dropAccepted = dropUrls(list, {QUrl::fromLocalFile(folder + "/late.jpg")});
    });
    list.addFiles({folder + "/a.jpg", folder + "/b.jpg", folder + "/c.jpg"});
    // Gives any queued drop handling a chance to run, so a wrongly accepted drop would show in the
    // list.
    QCoreApplication::processEvents();

    QVERIFY(!dropAccepted);
    QCOMPARE(drops.size(), 0);
    QCOMPARE(itemTexts(list), (QStringList{"a", "b", "c"}));

    // Once the load is over a drop is welcome again.
    QVERIFY(dropUrls(list, {QUrl::fromLocalFile(folder + "/late.jpg")}));
    // The accepted drop's signal still comes later, through the event loop.
    QVERIFY(drops.wait());
}

void TestThumbViewer::droppedAlbumIsAnnounced()
{
    const QString folder = smallFiles({"a.jpg"});
    QVERIFY(!folder.isEmpty());
    const QString album = folder + "/trip.g2a";
    QVERIFY(AlbumFile::write(album, {{folder + "/a.jpg", "Header", "", "", ""}}));

    ThumbViewer list;
    list.resize(400, 300);
    QSignalSpy albums(&list, &ThumbViewer::signalAlbumDropped);
    QSignalSpy files(&list, &ThumbViewer::signalFilesDropped);
    // A photo and an album in one drop.
    QVERIFY(dropUrls(list, {QUrl::fromLocalFile(folder + "/a.jpg"), QUrl::fromLocalFile(album)}));
    // The album alone is announced, with its path, and the photo is not sent as a dropped file.
    QVERIFY(albums.wait());
    QCOMPARE(albums.size(), 1);
    QCOMPARE(albums.first().at(0).toString(), album);
    QCOMPARE(files.size(), 0);
}

void TestThumbViewer::reorderByDrag_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("onto"); // the photo dropped on; -1 for the empty space after all
    QTest::addColumn<bool>("rightHalf");
    QTest::addColumn<QList<int>>("order"); // the former rows, in their new order

    // The empty space after the last photo means the end of the list.
    QTest::addRow("first to the end") << QList<int>{0} << -1 << false << QList<int>{1, 2, 3, 4, 0};
    QTest::addRow("last before the first")
        << QList<int>{4} << 0 << false << QList<int>{4, 0, 1, 2, 3};
    // A drop on the right half of photo 2 goes after it.
    QTest::addRow("after the right half")
        << QList<int>{0} << 2 << true << QList<int>{1, 2, 0, 3, 4};
    // Rows 3 and 0 move in list order, 0 then 3, before photo 2, giving 1 0 3 2 4.
    QTest::addRow("two apart join before a photo")
        << QList<int>{3, 0} << 2 << false << QList<int>{1, 0, 3, 2, 4};
    // A drop onto one of the moved photos changes nothing.
    QTest::addRow("dropped on itself stays")
        << QList<int>{1, 2} << 2 << false << QList<int>{0, 1, 2, 3, 4};
}

void TestThumbViewer::reorderByDrag()
{
    QFETCH(QList<int>, selected);
    QFETCH(int, onto);
    QFETCH(bool, rightHalf);
    QFETCH(QList<int>, order);

    ThumbViewer list;
    list.resize(400, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QList<PhotoFields> fields;
    QList<QListWidgetItem *> items;
    for (int i = 0; i < 5; ++i) {
        QListWidgetItem *item = list.addFile(QStringLiteral("/nowhere/p%1.jpg").arg(i));
        // Every field differs per photo, sent alternates, and the transform is orientation i + 1,
        // so each row's data can be traced after the move.
        fields << PhotoFields{item->data(ImgPathRole).toString(), QStringLiteral("h%1").arg(i),
                              QStringLiteral("s%1").arg(i),       QStringLiteral("d%1").arg(i),
                              QStringLiteral("t%1").arg(i),       i % 2 == 0};
        fields.last().transform = PhotoTransform::fromExif(i + 1);
        list.setItemFields(item, fields.last());
        // Tooltips are not among the fields, so they show whether whole items moved.
        item->setData(Qt::ToolTipRole, QStringLiteral("tip %1").arg(i));
        items << item;
    }
    // Saved, so the list is unmodified before the move.
    QVERIFY(list.saveAlbum(QDir(m_dir.path()).filePath("order.g2a")));
    for (const int row : selected)
        list.item(row)->setSelected(true);

    // Four pixels in from the bottom-right corner, past the last photo.
    QPoint pos = list.viewport()->rect().bottomRight() - QPoint(4, 4);
    if (onto >= 0) {
        const QRect rect = list.visualItemRect(list.item(onto));
        // Four pixels inside the left or right edge, at the height of the photo's centre.
        pos = QPoint(rightHalf ? rect.right() - 4 : rect.left() + 4, rect.center().y());
    }
    // Confirms the point hits a photo, or empty space for -1.
    QVERIFY(list.indexAt(pos).isValid() == (onto >= 0));
    // dropRow turns the point into a target row, as a real drop would.
    list.moveSelectedItems(list.dropRow(pos));

    QCOMPARE(list.count(), 5);
    for (int r = 0; r < order.size(); ++r) {
        const int former = order.at(r);
        // The same item objects, moved rather than recreated.
        QCOMPARE(list.item(r), items.at(former));
        QCOMPARE(list.photoFields(r), fields.at(former));
        QCOMPARE(list.item(r)->data(TransformRole).toInt(), former + 1);
        QCOMPARE(list.item(r)->data(Qt::ToolTipRole).toString(),
                 QStringLiteral("tip %1").arg(former));
        QCOMPARE(list.item(r)->isSelected(), selected.contains(former));
    }
    // The upload order is the list order.
    QCOMPARE(list.allPhotoFields().value(0).img_path, fields.at(order.first()).img_path);
    QList<int> unchanged{0, 1, 2, 3, 4};
    // Modified only when the order actually changed. Dropping onto a moved photo leaves it
    // unmodified.
    QCOMPARE(list.isModified(), order != unchanged);
}

void TestThumbViewer::emptyListShowsHint()
{
    QCOMPARE(ThumbViewer::emptyHint(), QStringLiteral("Drop photos here or press Ctrl+N"));
    ThumbViewer list;
    list.resize(400, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Where the hint stands, away from the first photo's place at the top left.
    const QRect middle(list.viewport()->rect().center() - QPoint(150, 15), QSize(300, 30));
    const auto colours = [&list, &middle] {
        const QImage image = list.viewport()->grab(middle).toImage();
        QSet<QRgb> found;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                found << image.pixel(x, y);
        }
        return found.size();
    };
    // More than one colour in the strip means the hint text is drawn.
    QVERIFY(colours() > 1);
    list.addFile(QStringLiteral("/nowhere/p0.jpg"));
    // A single colour: with a photo in the list the hint is gone.
    QCOMPARE(colours(), 1);
    list.selectAll();
    list.slotDeleteSelectedItems();
    QVERIFY(colours() > 1);
}

void TestThumbViewer::tooltip()
{
    // '&' and a '%2' must reach the rich-text tooltip as written.
    const QString path = m_dir.filePath("Tom & Jerry 100%2 Été.jpg");
    QVERIFY(writeImage(path, QSize(400, 300)));
    const QFileInfo info(path);

    ThumbViewer list;
    QListWidgetItem *item = list.addFile(path);
    QVERIFY(item);
    emit list.itemEntered(item);

    const QString tip = item->data(Qt::ToolTipRole).toString();
    const QString modified = info.lastModified().toString("hh:mm:ss dd.MM.yyyy");
    // The size is the byte count divided by 1024 and rounded down. The path is HTML-escaped, so
    // '&' appears as &amp;.
    QVERIFY2(tip.startsWith("<b>File: </b>" + path.toHtmlEscaped() + "<br><b>Size: </b>" +
                            QString::number(info.size() / 1024) + " Kb<br><b>Created: </b>"),
             qPrintable(tip));
    QVERIFY2(tip.endsWith("<br><b>Modified: </b>" + modified + "<br><b>Dimensions: </b>400x300"),
             qPrintable(tip));
    QVERIFY(!modified.isEmpty());
}

void TestThumbViewer::tooltipOfRemovedFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("gone.jpg");
    QVERIFY(writeImage(path, QSize(40, 30)));
    ThumbViewer list;
    QListWidgetItem *item = list.addFile(path);
    // The file is removed after the item exists, so the tooltip is built for a path that is gone.
    QVERIFY(QFile::remove(path));

    emit list.itemEntered(item);
    // Size 0 Kb and empty dates, while the dimensions still come from the item: 40x30.
    QCOMPARE(item->data(Qt::ToolTipRole).toString(),
             "<b>File: </b>" + path +
                 "<br><b>Size: </b>0 Kb<br><b>Created: </b><br><b>Modified: "
                 "</b><br><b>Dimensions: </b>40x30");
}

void TestThumbViewer::mouseMoveNeedsSelection()
{
    ThumbViewer list;
    list.resize(400, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (int i = 0; i < 2; ++i)
        list.addFile(QStringLiteral("/nowhere/p%1.jpg").arg(i));
    // Counts only the itemEntered emissions the list makes itself.
    QSignalSpy entered(&list, &QListWidget::itemEntered);
    auto moveTo = [&list](QListWidgetItem *item) {
        const QPointF pos = list.visualItemRect(item).center();
        // A plain move with no button, sent straight to the viewport.
        QMouseEvent move(QEvent::MouseMove, pos, list.viewport()->mapToGlobal(pos), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &move);
    };

    moveTo(list.item(1));
    // Without a selection, moving over a photo neither emits itemEntered nor builds a tooltip.
    QCOMPARE(entered.size(), 0);
    QVERIFY(list.item(1)->data(Qt::ToolTipRole).toString().isEmpty());

    list.item(0)->setSelected(true);
    moveTo(list.item(1));
    // With something selected, the same move emits once and builds item 1's tooltip.
    QCOMPARE(entered.size(), 1);
    QVERIFY(list.item(1)->data(Qt::ToolTipRole).toString().contains("p1.jpg"));
}

// QTEST_MAIN makes the application object and runs every slot. The moc include supplies the
// meta-object code for this file's Q_OBJECT class.
QTEST_MAIN(TestThumbViewer)
#include "tst_thumbviewer.moc"
