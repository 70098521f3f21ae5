#include "albumstree.h"

#include "gallery/albumroles.h"

AlbumsTree::AlbumsTree(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(this, &QTreeView::clicked, this, &AlbumsTree::slotSendItemData);
}

QVariant AlbumsTree::currentItemData(int role) const
{
    const QModelIndex index = currentIndex();
    if (!index.isValid() || !model())
        return QVariant();
    return QVariant(index.data(role).toString());
}

void AlbumsTree::slotSendItemData(const QModelIndex &)
{
    // The click has just made the clicked album current; read through the current index.
    emit signalShowTags(currentItemData(AlbumTagsRole).toString());
}
