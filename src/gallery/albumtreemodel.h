#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QString>

#include <vector>

/// An album tree as plain data, built on any thread and handed to an AlbumTreeModel. The
/// nodes sit in one vector in depth-first order, so no part of it is freed level by level and
/// a chain of 10^5 albums costs no deeper stack than a flat list.
struct AlbumTree
{
    /// A text as the server sent it: bytes of text, UTF-8, with answer escapes when escaped.
    struct Text
    {
        qsizetype offset = 0;
        int size = -1; ///< -1: none (a null string)
        bool escaped = false;
    };
    struct Node
    {
        int parent = 0;     ///< node number; 0 is the invisible root
        int row = 0;        ///< among the parent's children
        int firstChild = 0; ///< into children
        int childCount = 0;
        Text name;  ///< the album's name, used in requests
        Text title; ///< HTML-escaped, decoded when shown
        Text tags;  ///< HTML-escaped; none unless tagsSupported
        bool tagsSupported = false;
        bool writable = true; ///< the account may add photos to it
    };

    /// Node 0 is the invisible root; the albums follow in depth-first order.
    std::vector<Node> nodes{Node{}};
    /// Every node's children, in order, one run per node (Node::firstChild, childCount).
    std::vector<int> children;
    /// The bytes the texts point into (an answer body, shared).
    QByteArray text;
    /// Why the albums that are not writable are not; empty: the model's general words.
    QString readOnlyReason;

    int albumCount() const { return int(nodes.size()) - 1; }
    QString string(const Text &text) const;
    /// title or tags: escapes and then HTML references decoded.
    QString decoded(const Text &text) const;
};

/// The album tree the album views show: one model object for the session's life, whose tree
/// is replaced whole (beginResetModel / endResetModel) when a new list arrives.
class AlbumTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit AlbumTreeModel(QObject *parent = nullptr);
    ~AlbumTreeModel() override;

    /// Shows tree instead of the one shown; the old one is freed as a whole.
    void setTree(AlbumTree tree);
    /// Shows no albums.
    void clear();
    int albumCount() const { return m_tree.albumCount(); }
    /// The album named name (AlbumNameRole), the first in depth-first order; invalid if none.
    QModelIndex findAlbum(const QString &name) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /// Searches the nodes in one flat pass: the base class recurses once per level.
    QModelIndexList match(const QModelIndex &start, int role, const QVariant &value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith |
                                                                Qt::MatchWrap)) const override;

private:
    int nodeOf(const QModelIndex &index) const;
    QString readOnlyReason() const;

    AlbumTree m_tree;
};
