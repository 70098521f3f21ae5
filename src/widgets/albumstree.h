#pragma once

#include <QTreeView>
#include <QVariant>

/// Shows the server's album tree; its selected album is the target album of an upload.
class AlbumsTree : public QTreeView
{
    Q_OBJECT

public:
    explicit AlbumsTree(QWidget *parent = nullptr);

    /// The selected album's data for role as a string variant; invalid when none is selected,
    /// even if a row is current.
    QVariant currentItemData(int role) const;
    /// Expands the first level, then selects the album named albumName (AlbumNameRole) with its
    /// parents expanded and scrolls to it; false, with nothing selected, when there is none.
    bool showAlbum(const QString &albumName);

signals:
    /// The selection changed, by mouse, keyboard or code; empty tags when none is selected.
    void signalShowTags(const QString &tags);
    /// The selection changed; albumName is empty when none is selected.
    void signalAlbumSelected(const QString &albumName);

protected:
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;
};
