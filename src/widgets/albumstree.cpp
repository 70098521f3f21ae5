#include "albumstree.h"

#include <QItemSelectionModel>

#include "gallery/albumroles.h"

AlbumsTree::AlbumsTree(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(this, &QTreeView::clicked, this, &AlbumsTree::slotSendItemData);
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

void AlbumsTree::slotSendItemData(const QModelIndex &)
{
    // The click has just selected the clicked album, or deselected it with Ctrl.
    emit signalShowTags(currentItemData(AlbumTagsRole).toString());
}
