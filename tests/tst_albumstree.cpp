/*
 * Tests the AlbumsTree widget against a QStandardItemModel holding a small album tree that init
 * builds fresh for every test function and every data row. That tree has a top album "Trips" (name
 * "12", tags supported) with one child "Alps" (name "15", no tags). init shows it fully expanded,
 * and cleanup deletes the tree before the model. Each test drives the tree by setting the current
 * index, by simulated clicks and keys, or by calling showAlbum. It then checks currentItemData and
 * the signalShowTags and signalAlbumSelected emissions recorded by QSignalSpy.
 */
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>

#include "gallery/albumroles.h"
#include "widgets/albumstree.h"

// Holds the model, view and two items that init creates anew before every test and cleanup frees
// afterwards.
class tst_AlbumsTree : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void noCurrentItemGivesInvalid();
    void currentItemDataAsStrings();
    void clickShowsTagsOfClickedAlbum();
    void keyboardShowsTagsOfCurrentAlbum();
    void showAlbumSelectsAndOpensParents_data();
    void showAlbumSelectsAndOpensParents();
    void currentRowWithoutSelectionIsNoAlbum_data();
    void currentRowWithoutSelectionIsNoAlbum();
    void titlesCannotBeEdited();
    void clearingModelDropsCurrent();
    void readOnlyAlbumIsGreyed();
    void tooltipShowsTitleAsText_data();
    void tooltipShowsTitleAsText();

private:
    QStandardItemModel *m_model = nullptr;
    AlbumsTree *m_tree = nullptr;
    // Points into m_model, which owns it; it stays usable only until the model is cleared or
    // deleted.
    QStandardItem *m_tagged = nullptr;
    QStandardItem *m_plain = nullptr;
};

// Builds an unowned album item whose tooltip equals its title. Tags are stored only when tags is
// true, so album("Alps", "15", false, "x") stores an empty string in AlbumTagsRole.
static QStandardItem *album(const QString &title, const QString &name, bool tags,
                            const QString &albumTags)
{
    auto *item = new QStandardItem(title);
    item->setToolTip(title);
    item->setData(name, AlbumNameRole);
    item->setData(tags, TagsSupportedRole);
    item->setData(tags ? albumTags : QString(), AlbumTagsRole);
    return item;
}

void tst_AlbumsTree::init()
{
    m_model = new QStandardItemModel;
    m_tree = new AlbumsTree;
    m_tree->setModel(m_model);
    m_tagged = album(QStringLiteral("Trips"), QStringLiteral("12"), true,
                     QStringLiteral("travel, summer"));
    m_plain = album(QStringLiteral("Alps"), QStringLiteral("15"), false, QString());
    m_model->appendRow(m_tagged);
    m_tagged->appendRow(m_plain);
    // The child must be visible so that visualRect gives a clickable rectangle for it.
    m_tree->expandAll();
    m_tree->resize(300, 300);
    m_tree->show();
    // A failing check here aborts the current test before its body runs.
    QVERIFY(QTest::qWaitForWindowExposed(m_tree));
}

void tst_AlbumsTree::cleanup()
{
    delete m_tree;
    delete m_model;
}

void tst_AlbumsTree::noCurrentItemGivesInvalid()
{
    m_tree->setCurrentIndex(QModelIndex());
    // With no current row, the tree is expected to return an invalid QVariant, whose string form
    // is empty.
    QVERIFY(!m_tree->currentItemData(AlbumNameRole).isValid());
    QVERIFY(m_tree->currentItemData(AlbumNameRole).toString().isEmpty());
}

void tst_AlbumsTree::currentItemDataAsStrings()
{
    m_tree->setCurrentIndex(m_tagged->index());
    const QVariant name = m_tree->currentItemData(AlbumNameRole);
    // The name must come back as a QString, not as a number parsed from "12".
    QCOMPARE(name.typeId(), QMetaType::QString);
    QCOMPARE(name.toString(), QStringLiteral("12"));
    QCOMPARE(m_tree->currentItemData(TagsSupportedRole).toBool(), true);
    QCOMPARE(m_tree->currentItemData(AlbumTagsRole).toString(), QStringLiteral("travel, summer"));

    m_tree->setCurrentIndex(m_plain->index());
    QCOMPARE(m_tree->currentItemData(TagsSupportedRole).toBool(), false);
    QVERIFY(m_tree->currentItemData(AlbumTagsRole).toString().isEmpty());
}

void tst_AlbumsTree::clickShowsTagsOfClickedAlbum()
{
    // The spy is created before any click, so its counts add up across the three clicks below.
    QSignalSpy tags(m_tree, &AlbumsTree::signalShowTags);
    const QRect taggedRect = m_tree->visualRect(m_tagged->index());
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, taggedRect.center());
    QCOMPARE(tags.count(), 1);
    QCOMPARE(tags.last().at(0).toString(), QStringLiteral("travel, summer"));

    const QRect plainRect = m_tree->visualRect(m_plain->index());
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, plainRect.center());
    QCOMPARE(tags.count(), 2);
    QVERIFY(tags.last().at(0).toString().isEmpty());

    // Ctrl+click takes the choice back: no album, no tags.
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, Qt::ControlModifier, plainRect.center());
    QCOMPARE(tags.count(), 3);
    QVERIFY(tags.last().at(0).toString().isEmpty());
    // After the deselecting click, the tree is expected to report no album at all.
    QVERIFY(!m_tree->currentItemData(AlbumNameRole).isValid());
}

void tst_AlbumsTree::keyboardShowsTagsOfCurrentAlbum()
{
    // Key events reach the tree only when its window is active and the tree holds focus.
    m_tree->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_tree));
    m_tree->setFocus();
    m_tree->setCurrentIndex(m_tagged->index());
    // Both spies start after setCurrentIndex, so only the two key presses are counted.
    QSignalSpy tags(m_tree, &AlbumsTree::signalShowTags);
    QSignalSpy names(m_tree, &AlbumsTree::signalAlbumSelected);

    // Down moves from "Trips" to its child "Alps" only because init expanded every row.
    QTest::keyClick(m_tree, Qt::Key_Down);
    QCOMPARE(m_tree->currentIndex(), m_plain->index());
    QCOMPARE(tags.count(), 1);
    QVERIFY(tags.last().at(0).toString().isEmpty());
    QCOMPARE(names.count(), 1);
    QCOMPARE(names.last().at(0).toString(), QStringLiteral("15"));

    QTest::keyClick(m_tree, Qt::Key_Up);
    QCOMPARE(m_tree->currentIndex(), m_tagged->index());
    QCOMPARE(tags.count(), 2);
    QCOMPARE(tags.last().at(0).toString(), QStringLiteral("travel, summer"));
    QCOMPARE(names.last().at(0).toString(), QStringLiteral("12"));
}

void tst_AlbumsTree::showAlbumSelectsAndOpensParents_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("tags");
    QTest::addRow("nested album") << "15" << true << QString();
    QTest::addRow("top-level album") << "12" << true << "travel, summer";
    QTest::addRow("album no longer there") << "99" << false << QString();
    // An empty name must count as not found.
    QTest::addRow("no album stored") << QString() << false << QString();
}

void tst_AlbumsTree::showAlbumSelectsAndOpensParents()
{
    QFETCH(QString, name);
    QFETCH(bool, found);
    QFETCH(QString, tags);
    // Adds a third level under "Alps" so that the previous choice sits deeper than any album
    // searched for.
    auto *deeper = album(QStringLiteral("Peaks"), QStringLiteral("16"), false, QString());
    m_plain->appendRow(deeper);
    m_tree->collapseAll();
    // A choice from before must not survive an album that is not there.
    m_tree->setCurrentIndex(deeper->index());
    // setCurrentIndex may have opened rows on the way to "Peaks". Collapsing again gives every
    // data row the same closed start.
    m_tree->collapseAll();
    QSignalSpy shownTags(m_tree, &AlbumsTree::signalShowTags);

    QCOMPARE(m_tree->showAlbum(name), found);
    QCOMPARE(m_tree->currentItemData(AlbumNameRole).toString(), found ? name : QString());
    QCOMPARE(m_tree->currentItemData(AlbumNameRole).isValid(), found);
    // Exactly one tags signal is expected per call, and it carries empty tags when nothing is
    // found.
    QCOMPARE(shownTags.count(), 1);
    QCOMPARE(shownTags.last().at(0).toString(), tags);
    // Found: its parents are open and it is in view. Not found: only the first level is open.
    QCOMPARE(m_tree->isExpanded(m_tagged->index()), true);
    QCOMPARE(m_tree->isExpanded(m_plain->index()), false);
    if (found) {
        QCOMPARE(m_tree->currentIndex().data(AlbumNameRole).toString(), name);
        // The found row must have been scrolled into the viewport, not just selected.
        QVERIFY(m_tree->viewport()->rect().contains(
            m_tree->visualRect(m_tree->currentIndex()).center()));
    } else {
        QVERIFY(!m_tree->currentIndex().isValid());
    }
}

void tst_AlbumsTree::currentRowWithoutSelectionIsNoAlbum_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("album"); // empty: none chosen

    QTest::addRow("row made current without selecting") << "current only" << QString();
    QTest::addRow("branch opened with its arrow") << "arrow" << QString();
    QTest::addRow("selected album, another row current") << "selected then current"
                                                         << "15";
}

void tst_AlbumsTree::currentRowWithoutSelectionIsNoAlbum()
{
    QFETCH(QString, action);
    QFETCH(QString, album);

    m_tree->collapseAll();
    m_tree->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_tree));
    // Focus is removed first so that the check after the arrow click proves that the click gave
    // focus back.
    m_tree->clearFocus();
    QItemSelectionModel *selection = m_tree->selectionModel();
    if (action == "current only") {
        // NoUpdate moves the current row without touching the selection.
        selection->setCurrentIndex(m_tagged->index(), QItemSelectionModel::NoUpdate);
    } else if (action == "arrow") {
        // The arrow sits in the indentation left of the title.
        const QRect rect = m_tree->visualRect(m_tagged->index());
        // Half an indentation left of the title rectangle lands in the branch indicator column.
        QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {},
                          QPoint(rect.left() - m_tree->indentation() / 2, rect.center().y()));
        QVERIFY(m_tree->isExpanded(m_tagged->index()));
        QVERIFY(m_tree->hasFocus());
    } else {
        m_tree->expandAll();
        m_tree->setCurrentIndex(m_plain->index());
        // "Alps" stays selected while "Trips" becomes current, so the expected "15" shows that the
        // reported album follows the selection, not the current row.
        selection->setCurrentIndex(m_tagged->index(), QItemSelectionModel::NoUpdate);
    }

    QVERIFY(m_tree->currentIndex().isValid());
    QCOMPARE(m_tree->currentItemData(AlbumNameRole).isValid(), !album.isEmpty());
    QCOMPARE(m_tree->currentItemData(AlbumNameRole).toString(), album);
}

void tst_AlbumsTree::titlesCannotBeEdited()
{
    const QRect rect = m_tree->visualRect(m_tagged->index());
    // A double-click and F2 are the usual edit triggers. The recursive findChild below would find
    // any editor opened inside the viewport.
    QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::keyClick(m_tree, Qt::Key_F2);
    QVERIFY(!m_tree->findChild<QLineEdit *>());
    QCOMPARE(m_tagged->text(), QStringLiteral("Trips"));
}

void tst_AlbumsTree::clearingModelDropsCurrent()
{
    m_tree->setCurrentIndex(m_plain->index());
    m_model->clear();
    // clear deletes every item, so m_tagged and m_plain dangle until the next init.
    QVERIFY(!m_tree->currentItemData(AlbumNameRole).isValid());
}

namespace {

// The darkest grey level of an item painted by the tree's delegate.
int darkestInk(const AlbumsTree &tree, const QModelIndex &index)
{
    QStyleOptionViewItem option;
    // Takes palette, font and direction from the viewport so that the delegate paints as it would
    // in the tree.
    option.initFrom(tree.viewport());
    option.rect = QRect(0, 0, 200, 24);
    // Forced enabled, so any greying must come from the item's data and not from a disabled
    // widget.
    option.state |= QStyle::State_Enabled;
    QImage image(option.rect.size(), QImage::Format_RGB32);
    // A row where nothing darker is painted gives back the Base colour's grey level.
    image.fill(tree.palette().color(QPalette::Base));
    QPainter painter(&image);
    tree.itemDelegate()->paint(&painter, option, index);
    painter.end();
    // qGray yields 0 for black up to 255 for white, so the minimum over all pixels is the darkest
    // stroke of the text.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            darkest = qMin(darkest, qGray(image.pixel(x, y)));
    }
    return darkest;
}

} // namespace

void tst_AlbumsTree::readOnlyAlbumIsGreyed()
{
    // The same title twice: only the writable flag differs.
    auto *writable = album(QStringLiteral("Holidays"), QStringLiteral("30"), false, QString());
    // Both rows carry the title "Holidays" and no tags, so the writable role is the only
    // difference the delegate can see.
    writable->setData(true, AlbumWritableRole);
    auto *readOnly = album(QStringLiteral("Holidays"), QStringLiteral("31"), false, QString());
    readOnly->setData(false, AlbumWritableRole);
    m_model->appendRow(writable);
    m_model->appendRow(readOnly);
    const int ink = darkestInk(*m_tree, writable->index());
    const int greyed = darkestInk(*m_tree, readOnly->index());
    // Needs a clear gap of more than 40 grey levels. For example, text at 0 requires the read-only
    // text to be at least 41. On failure the message prints both levels.
    QVERIFY2(greyed > ink + 40, qPrintable(QStringLiteral("%1 vs %2").arg(greyed).arg(ink)));
    // Still selectable: it may hold albums one may add to, or be the parent of a new one.
    m_tree->setCurrentIndex(readOnly->index());
    QCOMPARE(m_tree->currentItemData(AlbumNameRole).toString(), QStringLiteral("31"));
}

void tst_AlbumsTree::tooltipShowsTitleAsText_data()
{
    QTest::addColumn<QString>("tooltip");
    QTest::addRow("markup") << "Tom's <b>best</b>";
    QTest::addRow("angle brackets and a reason") << "Family's \"best\" <2024>\nRead only.";
    QTest::addRow("plain") << "Trips";
}

void tst_AlbumsTree::tooltipShowsTitleAsText()
{
    QFETCH(QString, tooltip);
    m_tagged->setToolTip(tooltip);
    const QPoint at = m_tree->visualRect(m_tagged->index()).center();
    // Item views handle tooltip help events on their viewport, so the event goes there with the
    // row centre as its position.
    QHelpEvent event(QEvent::ToolTip, at, m_tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(m_tree->viewport(), &event);
    // Polls, because the tooltip may appear only after the event loop runs.
    QTRY_VERIFY(QToolTip::isVisible());
    // QToolTip takes text with a tag in it for markup: what shows must be the text itself.
    const QString shown = QToolTip::text();
    // If the shown text looks like markup, it is rendered back to plain text. An escaped title
    // then reads as the original characters, while an unescaped tag would be lost and the
    // comparison would fail.
    const QString read =
        Qt::mightBeRichText(shown) ? QTextDocumentFragment::fromHtml(shown).toPlainText() : shown;
    QCOMPARE(read, tooltip);
    // Hidden so that the next data row starts with no tooltip showing.
    QToolTip::hideText();
}

// Supplies main, creates the application object and runs every private slot in declaration order.
QTEST_MAIN(tst_AlbumsTree)
#include "tst_albumstree.moc"
