#pragma once

#include <QTreeView>
#include <QVariant>

/// Shows the server's album tree; its current item is the target album of an upload.
class AlbumsTree : public QTreeView
{
    Q_OBJECT

public:
    explicit AlbumsTree(QWidget *parent = nullptr);

    /// The current album's data for role as a string variant; invalid without a current album.
    QVariant currentItemData(int role) const;

signals:
    void signalShowTags(const QString &tags);

private slots:
    void slotSendItemData(const QModelIndex &index);
};
