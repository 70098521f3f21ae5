/*
 * Tests that AlbumTreeBuilder::build turns a flat key/value answer into an AlbumTreeModel tree.
 * The first album whose parent is 0 is held back as the root and reported through the optional
 * name and title outputs. Answers are made by answer_of and compared through renderTree.
 * items_know_model and QAbstractItemModelTester check that every index leads back to its parent.
 * Other cases check item roles, the write right, replacing a tree in place, very deep and very
 * wide trees, and that the model's own match returns the same hits in the same order as
 * QAbstractItemModel::match.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "gallery/albumroles.h"
#include "gallery/albumtreebuilder.h"
#include "gallery/albumtreemodel.h"
#include "support/readback.h"

namespace {

// Albums as "name/parent/title" in index order, with album_count set to their number.
AnswerMap answer_of(const QStringList &albums)
{
    // Each entry must have three '/'-separated parts, so a title here must not contain '/'.
    AnswerMap map;
    for (int i = 0; i < albums.size(); ++i) {
        const QStringList parts = albums.at(i).split('/');
        // Keys are numbered from 1. The entry at list position 1, "12/7/Trips", becomes
        // album.name.2=12, album.parent.2=7 and album.title.2=Trips.
        const QString n = QString::number(i + 1);
        // An empty name part leaves album.name.n out of the answer.
        if (!parts.at(0).isEmpty())
            map.insert("album.name." + n, parts.at(0));
        // "-" leaves album.parent.n out, while an empty parent part, as in "3//B", is still
        // written as an empty value.
        if (parts.at(1) != "-")
            map.insert("album.parent." + n, parts.at(1));
        map.insert("album.title." + n, parts.at(2));
        // Every album gets extrafields without Tags, so tags count as unsupported unless a test
        // overwrites this key.
        map.insert("album.info.extrafields." + n, "Summary,Description");
    }
    // The count is the list length, so tests that want another count overwrite album_count
    // afterwards.
    map.insert("album_count", QString::number(albums.size()));
    return map;
}

// Every item must lead back to its parent and row, or a view cannot select or expand it.
bool items_know_model(const QAbstractItemModel &model, const QModelIndex &parent = {})
{
    // Recurses to the model's full depth, so it is only used on the small trees of tree(), not on
    // the 10 000-deep chain.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        // Checks both directions: index(row, 0, parent) must report that parent and that row, and
        // the same must hold for every descendant.
        if (model.parent(index) != parent || index.row() != row || !items_know_model(model, index))
            return false;
    }
    return true;
}

} // namespace

class TestAlbumTreeBuild : public QObject
{
    Q_OBJECT

private slots:
    void tree_data();
    void tree();
    void itemData_data();
    void itemData();
    void writableFromPermissions_data();
    void writableFromPermissions();
    void replacesTree();
    void longChainAndManyAlbums();
    void matchAgreesWithTheBaseClass_data();
    void matchAgreesWithTheBaseClass();
};

// Each row gives an answer, the tree below the root as renderTree prints it (title, children in
// braces, siblings separated by commas), and the root as "name/title". "/" means both outputs were
// set to empty strings.
void TestAlbumTreeBuild::tree_data()
{
    QTest::addColumn<AnswerMap>("answer");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("root"); // "name/title", left out of the tree

    QTest::addRow("parents first")
        << answer_of({"7/0/Gallery", "12/7/Trips", "15/12/Alps"}) << "Trips{Alps}"
        << "7/Gallery";
    // The same albums in reverse index order give the same tree, so a child listed before its
    // parent still finds it.
    QTest::addRow("children first")
        << answer_of({"15/12/Alps", "12/7/Trips", "7/0/Gallery"}) << "Trips{Alps}"
        << "7/Gallery";
    // Siblings keep answer index order, not title order: B (index 1) comes before A (index 3), and
    // A1 and A2 stay in the order they were listed.
    QTest::addRow("children in index order")
        << answer_of({"20/7/B", "7/0/Gallery", "12/7/A", "30/12/A1", "31/20/B1", "32/12/A2"})
        << "B{B1},A{A1,A2}"
        << "7/Gallery";
    // Only the first parent-0 album becomes the root. The second, Other, is neither root nor item,
    // and its child Hidden drops out with it.
    QTest::addRow("two roots: first one wins")
        << answer_of({"7/0/Gallery", "8/0/Other", "12/7/Trips", "13/8/Hidden"}) << "Trips"
        << "7/Gallery";
    // With no parent-0 album there is no root. Albums with no parent key (A) or an empty one (B)
    // sit at the top level, while Orphan, whose parent 9 names no album, is left out.
    QTest::addRow("no root: missing or empty parent is top level")
        << answer_of({"1/-/A", "2/1/A1", "3//B", "4/9/Orphan"}) << "A{A1},B"
        << "/";
    // P1 and P2 both carry name 12 and both appear, but Kid attaches only to P1, the earlier of
    // the two.
    QTest::addRow("duplicate name: first placed takes the children")
        << answer_of({"7/0/Gallery", "12/7/P1", "12/7/P2", "20/12/Kid"}) << "P1{Kid},P2"
        << "7/Gallery";
    // Again reuses the root's name 7. Since the root is not an item, B (parent 7) is shown under
    // Again, and the chain stops there rather than leading back to A.
    QTest::addRow("cycle through the root's name ends")
        << answer_of({"7/0/Gallery", "12/7/A", "7/12/Again", "13/7/B"}) << "A{Again{B}}"
        << "7/Gallery";
    // A and B name each other as parent and never reach the root, so neither is placed.
    QTest::addRow("unreachable cycle is left out")
        << answer_of({"7/0/Gallery", "12/15/A", "15/12/B", "20/7/C"}) << "C"
        << "7/Gallery";
    // HTML entities are decoded both in tree items and in the root title output.
    QTest::addRow("server-escaped titles shown decoded")
        << answer_of(
               {"7/0/Tom &amp; Jerry", "12/7/Sea &amp; Sun &lt;2025&gt;", "13/12/Anna&#039;s"})
        << "Sea & Sun <2025>{Anna's}"
        << "7/Tom & Jerry";
    // An album that names itself as parent is left out.
    QTest::addRow("own parent") << answer_of({"7/0/Gallery", "12/7/A", "13/13/Self"}) << "A"
                                << "7/Gallery";

    // The count rows reuse one two-album answer and change only album_count. A count of 0, a
    // missing count, a non-numeric count and a negative count all give an empty tree and empty
    // root outputs.
    AnswerMap zero = answer_of({"7/0/Gallery", "12/7/A"});
    zero.insert("album_count", "0");
    QTest::addRow("zero count") << zero << ""
                                << "/";
    zero.remove("album_count");
    QTest::addRow("missing count") << zero << ""
                                   << "/";
    zero.insert("album_count", "two");
    QTest::addRow("count not a number") << zero << ""
                                        << "/";
    // With INT_MAX as count, the build still places just the one album present below the root and
    // copes with all the indexes that have no keys.
    zero.insert("album_count", "2147483647");
    QTest::addRow("huge count") << zero << "A"
                                << "7/Gallery";
    zero.insert("album_count", "-3");
    QTest::addRow("negative count") << zero << ""
                                    << "/";
}

void TestAlbumTreeBuild::tree()
{
    QFETCH(AnswerMap, answer);
    QFETCH(QString, tree);
    QFETCH(QString, root);
    AlbumTreeModel model;
    // The tester watches every signal and structural query during the build and fails the test
    // through QtTest on any breach of the model rules.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Both outputs start as "stale", so a build that finds no root must still overwrite them with
    // empty strings to give "/".
    QString rootName = "stale";
    QString rootTitle = "stale";
    AlbumTreeBuilder::build(answer, &model, &rootName, &rootTitle);
    QCOMPARE(renderTree(model), tree);
    QVERIFY(items_know_model(model));
    QCOMPARE(rootName + '/' + rootTitle, root);
}

void TestAlbumTreeBuild::itemData_data()
{
    // The rows vary only album.info.extrafields.2. Tags counts whether it is listed among other
    // fields or alone in lower case.
    QTest::addColumn<QString>("extrafields");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<QString>("tags");

    QTest::addRow("Summary, Description and Tags") << "Summary,Description,Tags" << true << "x, y";
    QTest::addRow("tags alone, lower case") << "tags" << true << "x, y";
    QTest::addRow("no Tags") << "Summary,Description" << false << QString();
}

void TestAlbumTreeBuild::itemData()
{
    QFETCH(QString, extrafields);
    QFETCH(bool, supported);
    QFETCH(QString, tags);

    // Trips is index 2 with parent 7, so it is the only item, at row 0, and build returns 1
    // because the root is not counted.
    AnswerMap answer = answer_of({"7/0/Gallery", "12/7/Trips: Alps &amp; Co"});
    answer.insert("album.info.extrafields.2", extrafields);
    answer.insert("album.tags.2", "x, y");
    AlbumTreeModel model;
    QCOMPARE(AlbumTreeBuilder::build(answer, &model), 1);
    const QModelIndex item = model.index(0, 0);
    // Display and tooltip both carry the decoded title, while AlbumNameRole carries the album's
    // name, not its title.
    QCOMPARE(item.data().toString(), QString("Trips: Alps & Co"));
    QCOMPARE(item.data(Qt::ToolTipRole).toString(), QString("Trips: Alps & Co"));
    QCOMPARE(item.data(AlbumNameRole).toString(), QString("12"));
    QCOMPARE(item.data(TagsSupportedRole).toBool(), supported);
    QCOMPARE(item.data(AlbumTagsRole).toString(), tags);
    // Without tag support the tags value is a null QString, not merely an empty one, even though
    // album.tags.2 is present.
    QCOMPARE(item.data(AlbumTagsRole).toString().isNull(), !supported);
}

void TestAlbumTreeBuild::writableFromPermissions_data()
{
    // A null permsAdd row leaves album.perms.add.2 out of the answer entirely.
    QTest::addColumn<QString>("permsAdd"); // null: the key is missing
    QTest::addColumn<bool>("writable");

    QTest::addRow("add allowed") << "true" << true;
    QTest::addRow("add refused") << "false" << false;
    // Asked with no_perms, Gallery sends no permissions: nothing says the album is closed.
    QTest::addRow("no permissions sent") << QString() << true;
}

void TestAlbumTreeBuild::writableFromPermissions()
{
    QFETCH(QString, permsAdd);
    QFETCH(bool, writable);

    AnswerMap answer = answer_of({"7/0/Gallery", "12/7/Trips &lt;2024&gt;", "15/12/Alps"});
    // Only Trips (index 2) gets the varying right. Its child Alps (index 3) always has add=true.
    if (!permsAdd.isNull())
        answer.insert("album.perms.add.2", permsAdd);
    answer.insert("album.perms.add.3", "true");
    // create_sub is another right: it must not be read for add.
    answer.insert("album.perms.create_sub.2", writable ? "false" : "true");
    AlbumTreeModel model;
    QCOMPARE(AlbumTreeBuilder::build(answer, &model), 2);
    const QModelIndex trips = model.index(0, 0);
    QCOMPARE(trips.data(AlbumWritableRole).toBool(), writable);
    // A writable album has an empty read-only reason. A closed one has a non-empty reason, which
    // the tooltip must also contain.
    QCOMPARE(trips.data(AlbumReadOnlyReasonRole).toString().isEmpty(), writable);
    QCOMPARE(trips.data().toString(), QString("Trips <2024>"));
    // The tooltip gives the title, and for a closed album why it is closed.
    const QString tooltip = trips.data(Qt::ToolTipRole).toString();
    QVERIFY2(tooltip.startsWith("Trips <2024>"), qPrintable(tooltip));
    QCOMPARE(tooltip.contains(trips.data(AlbumReadOnlyReasonRole).toString()), true);
    QCOMPARE(tooltip == "Trips <2024>", writable);
    // A closed album's children keep their own right.
    QVERIFY(model.index(0, 0, trips).data(AlbumWritableRole).toBool());
}

void TestAlbumTreeBuild::replacesTree()
{
    // The model object stays; a view sees one reset from the old tree to the new one.
    AlbumTreeModel model;
    AlbumTreeBuilder::build(answer_of({"7/0/Gallery", "12/7/Trips", "13/12/Alps"}), &model);
    // The spies attach after the first build, so they count only the signals of the replacing
    // build.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    AlbumTreeBuilder::build(answer_of({"7/0/Gallery", "20/7/Family"}), &model);
    QCOMPARE(renderTree(model), QString("Family"));
    QCOMPARE(resets.count(), 1);
    // The old rows vanish through the single reset alone, with no row-removal signals.
    QCOMPARE(removed.count(), 0);
    // With a null model the build returns 0 and leaves the existing model as it was, as the
    // findAlbum checks below confirm.
    QCOMPARE(AlbumTreeBuilder::build(answer_of({"7/0/Gallery"}), nullptr), 0);
    // findAlbum resolves names against the current tree only: 20 maps to Family at row 0, and 12
    // from the replaced tree is gone.
    QCOMPARE(model.findAlbum("20"), model.index(0, 0));
    QVERIFY(!model.findAlbum("12").isValid());
}

void TestAlbumTreeBuild::longChainAndManyAlbums()
{
    // A 10 000 deep chain must not exhaust the stack; every album appears once.
    QStringList chain{"1/0/Root"};
    // Album n has parent n-1, so album 1 is the root and albums 2 to 10000 form one chain of 9999
    // items.
    for (int n = 2; n <= 10000; ++n)
        chain.append(QString("%1/%2/T%1").arg(n).arg(n - 1));
    AlbumTreeModel deep;
    QCOMPARE(AlbumTreeBuilder::build(answer_of(chain), &deep), 9999);
    QModelIndex last = deep.index(0, 0);
    int depth = 1;
    // Walks down while an item has exactly one child, so it ends at the leaf. depth then counts
    // every level, and the last title is T10000.
    while (deep.rowCount(last) == 1) {
        last = deep.index(0, 0, last);
        ++depth;
    }
    QCOMPARE(depth, 9999);
    QCOMPARE(last.data().toString(), QString("T10000"));

    QStringList wide{"1/0/Root"};
    for (int n = 2; n <= 10000; ++n)
        wide.append(QString("%1/%2/T%1").arg(n).arg(n <= 100 ? 1 : n / 100));
    AlbumTreeModel flat;
    QCOMPARE(AlbumTreeBuilder::build(answer_of(wide), &flat), 9999);
}

void TestAlbumTreeBuild::matchAgreesWithTheBaseClass_data()
{
    // start is a row path from the top, for example {0, 1} is the second child of the first
    // top-level item. A hits value of -1 asks for every match.
    QTest::addColumn<QList<int>>("start"); // rows from the top
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("hits");
    QTest::addColumn<int>("flags");

    // Flags travel through the data table as int and are rebuilt with MatchFlags::fromInt before
    // the calls.
    const int recursive = Qt::MatchRecursive;
    QTest::addRow("name, first hit")
        << QList<int>{0} << int(AlbumNameRole) << "31" << 1 << (int(Qt::MatchExactly) | recursive);
    QTest::addRow("title contains, all hits") << QList<int>{0} << int(Qt::DisplayRole) << "a" << -1
                                              << (int(Qt::MatchContains) | recursive);
    // Without wrap, a search starting at Baltic never reaches Alps or its children.
    QTest::addRow("from the second row, no wrap") << QList<int>{1} << int(Qt::DisplayRole) << "A"
                                                  << -1 << (int(Qt::MatchStartsWith) | recursive);
    QTest::addRow("from the second row, wrapping")
        << QList<int>{1} << int(Qt::DisplayRole) << "A" << -1
        << (int(Qt::MatchStartsWith) | recursive | Qt::MatchWrap);
    // Starting at Coast with wrap: Coast fails and C1 ends with "1" for the first hit. The search
    // then wraps to Alps, where A1 is the second hit, and the limit of 2 stops it before A11.
    QTest::addRow("two hits from the last row, wrapping")
        << QList<int>{2} << int(Qt::DisplayRole) << "1" << 2
        << (int(Qt::MatchEndsWith) | recursive | Qt::MatchWrap);
    // Case-sensitive "alps" matches only the lower-case album under Baltic, while the case-blind
    // row also matches Alps.
    QTest::addRow("case sensitive")
        << QList<int>{0} << int(Qt::DisplayRole) << "alps" << -1
        << (int(Qt::MatchFixedString) | recursive | Qt::MatchCaseSensitive);
    QTest::addRow("case blind") << QList<int>{0} << int(Qt::DisplayRole) << "alps" << -1
                                << (int(Qt::MatchFixedString) | recursive);
    // Matching the string "true" against TagsSupportedRole finds Baltic and C1, the two albums
    // given Tags below.
    QTest::addRow("tags supported") << QList<int>{0} << int(TagsSupportedRole) << "true" << -1
                                    << (int(Qt::MatchExactly) | recursive);
    QTest::addRow("wildcard, from a child") << QList<int>{0, 1} << int(Qt::DisplayRole) << "*" << -1
                                            << (int(Qt::MatchWildcard) | recursive);
    // Without MatchRecursive only the start's own level is searched, where Alps is a top-level
    // item.
    QTest::addRow("not recursive")
        << QList<int>{0} << int(Qt::DisplayRole) << "Alps" << -1 << int(Qt::MatchExactly);
}

void TestAlbumTreeBuild::matchAgreesWithTheBaseClass()
{
    // The model searches its nodes in one flat pass; the base class visits the rows and
    // recurses into each: both must give the same albums in the same order.
    QFETCH(QList<int>, start);
    QFETCH(int, role);
    QFETCH(QString, value);
    QFETCH(int, hits);
    QFETCH(int, flags);
    // The tree has Alps, Baltic and Coast at the top. A1 and A2 sit under Alps, A11 under A1, B1
    // and alps under Baltic, and C1 under Coast. Indexes 5 and 9 are Baltic and C1.
    AnswerMap answer =
        answer_of({"7/0/Gallery", "10/7/Alps", "11/10/A1", "12/11/A11", "20/7/Baltic", "21/20/B1",
                   "22/10/A2", "30/7/Coast", "31/30/C1", "32/20/alps"});
    answer.insert("album.info.extrafields.5", "Tags");
    answer.insert("album.info.extrafields.9", "Tags");
    AlbumTreeModel model;
    QCOMPARE(AlbumTreeBuilder::build(answer, &model), 9);
    QModelIndex from;
    // Descends the row path one level per entry, starting from the invisible root.
    for (const int row : start)
        from = model.index(row, 0, from);
    const QModelIndexList own =
        model.match(from, role, value, hits, Qt::MatchFlags::fromInt(flags));
    const QModelIndexList base =
        model.QAbstractItemModel::match(from, role, value, hits, Qt::MatchFlags::fromInt(flags));
    // Each row must find something, so agreement on an empty list cannot let a case pass
    // unchecked.
    QVERIFY(!base.isEmpty());
    QCOMPARE(own, base);
}

QTEST_MAIN(TestAlbumTreeBuild)
#include "tst_albumtree_build.moc"
