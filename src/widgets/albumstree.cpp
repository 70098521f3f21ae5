#include "albumstree.h"

#include <QItemSelectionModel>

#include "gallery/albumroles.h"

AlbumsTree::AlbumsTree(QWidget *parent) : QTreeView(parent)
{
    setAccessibleName(tr("Albums"));
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // Every row is one line of text. Otherwise placing a selected album measures the text of
    // every row above it: thousands of text layouts in a large list.
    setUniformRowHeights(true);
}

QVariant AlbumsTree::currentItemData(int role) const
{
    // Focus alone makes a row current without showing it chosen; only a selection counts.
    if (!model() || !selectionModel())
        return QVariant();
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty() || !selected.first().isValid())
        return QVariant();
    return QVariant(selected.first().data(role).toString());
}

bool AlbumsTree::showAlbum(const QString &albumName)
{
    if (!model() || !selectionModel())
        return false;
    QModelIndex album;
    if (!albumName.isEmpty() && model()->rowCount() > 0) {
        const QModelIndexList found =
            model()->match(model()->index(0, 0), AlbumNameRole, albumName, 1,
                           Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchWrap);
        album = found.value(0);
    }
    expandToDepth(0);
    if (!album.isValid()) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return false;
    }
    for (QModelIndex parent = album.parent(); parent.isValid(); parent = parent.parent())
        expand(parent);
    selectionModel()->setCurrentIndex(album, QItemSelectionModel::ClearAndSelect);
    scrollTo(album);
    return true;
}

void AlbumsTree::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    emit signalShowTags(currentItemData(AlbumTagsRole).toString());
    emit signalAlbumSelected(currentItemData(AlbumNameRole).toString());
}
