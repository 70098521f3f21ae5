/*
 * Exposes an AlbumTree through Qt's item-model interface. Each QModelIndex carries its node number
 * as its internal id, so index, parent, rowCount and data all work by direct lookup into the
 * tree's nodes and children vectors, with node 0 standing for the invisible root. Texts stay as
 * byte ranges into the tree's shared bytes until data or findAlbum asks for them. At that point
 * string removes answer escapes and decoded then resolves HTML references. setTree replaces the
 * whole tree inside one model reset, and match searches the flat node vector instead of recursing
 * level by level.
 */
#include "albumtreemodel.h"

#include "gallery/albumroles.h"
#include "gallery/answerparser.h"

#include <utility>

// A size of -1 marks a missing text and gives a null QString; otherwise the bytes at offset are
// read as UTF-8 and unescaped only when the text held a backslash.
QString AlbumTree::string(const Text &t) const
{
    if (t.size < 0)
        return QString();
    return answer_text(QByteArrayView(text.constData() + t.offset, t.size), t.escaped);
}

QString AlbumTree::decoded(const Text &t) const
{
    // The server sends what was typed in its web pages HTML-escaped.
    return t.size < 0 ? QString() : decode_html_entities(string(t));
}

AlbumTreeModel::AlbumTreeModel(QObject *parent) : QAbstractItemModel(parent) {}

AlbumTreeModel::~AlbumTreeModel() = default;

void AlbumTreeModel::setTree(AlbumTree tree)
{
    beginResetModel();
    std::swap(m_tree, tree);
    endResetModel();
    // tree, the old one, goes here: a few vectors, whatever its depth.
}

void AlbumTreeModel::clear()
{
    setTree(AlbumTree());
}

// Invalid indexes and indexes of another model both map to node 0, the root, so callers can look
// up the node with the result without a further check.
int AlbumTreeModel::nodeOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return 0;
    return int(index.internalId());
}

QModelIndex AlbumTreeModel::findAlbum(const QString &name) const
{
    const QByteArray wanted = name.toUtf8();
    // Unescaped names are compared byte for byte with the UTF-8 of name, so no QString is built
    // per node; escaped ones must be decoded first, since their bytes differ from the text they
    // stand for.
    for (int n = 1; n < int(m_tree.nodes.size()); ++n) {
        const AlbumTree::Node &node = m_tree.nodes[n];
        const bool same = node.name.escaped
                              ? m_tree.string(node.name) == name
                              : node.name.size == wanted.size() &&
                                    QByteArrayView(m_tree.text.constData() + node.name.offset,
                                                   node.name.size) == QByteArrayView(wanted);
        // A node with no name (size -1) never matches, not even an empty name.
        if (same && node.name.size >= 0)
            return createIndex(node.row, 0, quintptr(n));
    }
    return {};
}

QString AlbumTreeModel::readOnlyReason() const
{
    return m_tree.readOnlyReason.isEmpty()
               ? tr("The gallery does not let you add photos to this album.")
               : m_tree.readOnlyReason;
}

QModelIndex AlbumTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 exists, and a parent index from any other column has no children.
    if (column != 0 || row < 0 || parent.column() > 0)
        return {};
    const AlbumTree::Node &up = m_tree.nodes[nodeOf(parent)];
    if (row >= up.childCount)
        return {};
    // The parent's children are the run children[firstChild, firstChild + childCount), so row
    // picks one entry, and that node number becomes the index's internal id.
    return createIndex(row, 0, quintptr(m_tree.children[up.firstChild + row]));
}

QModelIndex AlbumTreeModel::parent(const QModelIndex &child) const
{
    const int n = nodeOf(child);
    if (n == 0)
        return {};
    const int up = m_tree.nodes[n].parent;
    // Albums whose parent is the invisible root are top-level rows, so their parent is the invalid
    // index.
    if (up == 0)
        return {};
    return createIndex(m_tree.nodes[up].row, 0, quintptr(up));
}

int AlbumTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return m_tree.nodes[nodeOf(parent)].childCount;
}

int AlbumTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool AlbumTreeModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant AlbumTreeModel::data(const QModelIndex &index, int role) const
{
    const int n = nodeOf(index);
    if (n == 0)
        return {};
    const AlbumTree::Node &node = m_tree.nodes[n];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Decoded when shown: a view asks for the few rows it shows.
        return m_tree.decoded(node.title);
    case Qt::ToolTipRole:
        // Plain text: a view must not take a title such as "<b>x</b>" for markup.
        return node.writable ? m_tree.decoded(node.title)
                             : m_tree.decoded(node.title) + QLatin1Char('\n') + readOnlyReason();
    case AlbumWritableRole:
        return node.writable;
    case AlbumReadOnlyReasonRole:
        return node.writable ? QString() : readOnlyReason();
    case AlbumNameRole:
        return m_tree.string(node.name);
    case TagsSupportedRole:
        return node.tagsSupported;
    case AlbumTagsRole:
        return node.tagsSupported ? m_tree.decoded(node.tags) : QString();
    default:
        return {};
    }
}

Qt::ItemFlags AlbumTreeModel::flags(const QModelIndex &index) const
{
    return nodeOf(index) == 0 ? Qt::NoItemFlags : Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QModelIndexList AlbumTreeModel::match(const QModelIndex &start, int role, const QVariant &value,
                                      int hits, Qt::MatchFlags flags) const
{
    // The low four bits of flags hold the match type; regular-expression and wildcard types are
    // not in the plain set and go to the base class.
    const int type = int(flags & 0x0F);
    const bool plain = type == Qt::MatchExactly || type == Qt::MatchFixedString ||
                       type == Qt::MatchContains || type == Qt::MatchStartsWith ||
                       type == Qt::MatchEndsWith;
    // A non-recursive search, a non-plain type, a start below the top level or an invalid start is
    // left to the base class; only a recursive search from a top-level row takes the flat pass.
    if (!(flags & Qt::MatchRecursive) || !plain || start.parent().isValid() || nodeOf(start) == 0)
        return QAbstractItemModel::match(start, role, value, hits, flags);

    // Top-level rows from start on with their subtrees are the nodes from start's on, in
    // the order the base class visits them.
    const Qt::CaseSensitivity cs =
        flags & Qt::MatchCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString text = value.toString();
    const auto matches = [&](const QVariant &v) {
        // MatchExactly compares the variants themselves; the other types compare their string
        // forms with the requested case sensitivity.
        if (type == Qt::MatchExactly)
            return v == value;
        const QString s = v.toString();
        switch (type) {
        case Qt::MatchFixedString:
            return s.compare(text, cs) == 0;
        case Qt::MatchContains:
            return s.contains(text, cs);
        case Qt::MatchStartsWith:
            return s.startsWith(text, cs);
        default:
            return s.endsWith(text, cs);
        }
    };
    QModelIndexList found;
    const int first = nodeOf(start);
    const int count = int(m_tree.nodes.size());
    // With MatchWrap the loop runs count - 1 steps from first, and steps past the last node fold
    // back to node 1, skipping the root: with nodes 0..4 and first 3 it visits 3, 4, 1, 2. Without
    // MatchWrap the search stops at the last node.
    const int end = flags & Qt::MatchWrap ? count - 1 + first : count;
    // A negative hits means no limit on the number of matches.
    for (int i = first; i < end && (hits < 0 || found.size() < hits); ++i) {
        const int n = i < count ? i : i - count + 1;
        const QModelIndex at = createIndex(m_tree.nodes[n].row, 0, quintptr(n));
        if (matches(data(at, role)))
            found.append(at);
    }
    return found;
}
