#include "albumstree.h"

#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>

#include "gallery/albumroles.h"

namespace {

// Greys the albums the account may not add photos to (they stay selectable: they may hold
// albums it may add to, or take new albums), and shows tooltips as the plain text they are.
class AlbumItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = index.data(Qt::ToolTipRole).toString();
        if (text.isEmpty()) {
            QToolTip::hideText();
            return false;
        }
        // QToolTip would guess: a title such as "Tom's <b>best</b>" would show in bold.
        QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(text), view,
                           view->visualRect(index));
        return true;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant writable = index.data(AlbumWritableRole);
        if (writable.isValid() && !writable.toBool())
            option->state &= ~QStyle::State_Enabled;
    }
};

} // namespace

AlbumsTree::AlbumsTree(QWidget *parent) : QTreeView(parent)
{
    setItemDelegate(new AlbumItemDelegate(this));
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
