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

signals:
    void signalShowTags(const QString &tags);

private slots:
    void slotSendItemData(const QModelIndex &index);
};
