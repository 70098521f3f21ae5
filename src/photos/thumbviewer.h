#pragma once

#include <QColor>
#include <QListWidget>
#include <QSize>

#include "photos/photoitem.h"
#include "photos/thumbnailloader.h"

#include <functional>

class Prompter;
class QIcon;
class QPixmap;

/// The photo list: a grid of thumbnails, one photo item per photo to upload.
class ThumbViewer : public QListWidget
{
    Q_OBJECT

public:
    explicit ThumbViewer(QWidget *parent = nullptr, Prompter *prompter = nullptr);

    /// True while addFiles or openAlbum runs; commands that change the list do nothing then.
    bool isLoading() const { return m_loading; }
    /// Asks a running addFiles or openAlbum to stop before its next file, keeping the items made
    /// so far. A new load starts without the request.
    void stopLoading() { m_stop_requested = true; }
    bool isStopRequested() const { return m_stop_requested; }

    void addFiles(const QStringList &files);
    QListWidgetItem *addFile(const QString &path);
    bool loadThumbnail(const QString &path, QIcon &thumbnail, QPixmap &preview, QSize &imageSize);
    void setItemFields(QListWidgetItem *item, const PhotoFields &fields);
    /// The text fields of the photo in row; empty fields when there is no such row.
    PhotoFields photoFields(int row) const;
    QList<PhotoFields> allPhotoFields() const;
    /// True when some photo has tags.
    bool hasTags() const;
    /// How many photos carry SentRole.
    int sentCount() const;
    /// The colour of the check mark on a sent photo's thumbnail.
    static QColor sentMarkColor() { return QColor(0x2e, 0x9d, 0x3c); }

    /// The result of AlbumFile::write: false when the file could not be written or replaced a
    /// file that was not in INI format.
    bool saveAlbum(const QString &fileName);
    void openAlbum(const QString &fileName);

signals:
    void signalProgressStart(int count);
    void signalProgressChanged(int index);
    void signalProgressFinish();
    void signalItemCountChanged(int count);
    void signalSelectedItemsChanged(const QList<QListWidgetItem *> &items);

public slots:
    void slotDeleteSelectedItems();
    void slotRotateSelectedItemsLeft();
    void slotRotateSelectedItemsRight();
    void slotFlipSelectedItems();

private slots:
    void slotShowToolTip(QListWidgetItem *item);
    void slotItemsChanged(QListWidgetItem *item = nullptr);
    void slotItemsSelectionChanged();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    /// The loading loop of addFiles and openAlbum: progress, Cancel, event processing and the
    /// final announcement; added is called for each item made, before its progress step.
    void loadFiles(const QStringList &paths,
                   const std::function<void(int, QListWidgetItem *)> &added);
    /// addFile and the loading loop: adds path unless its base name is listed; decode gives its
    /// pictures and is called only then.
    QListWidgetItem *addPhoto(const QString &path,
                              const std::function<ThumbnailLoader::Images()> &decode);
    QStringList itemTexts() const;

    QList<QListWidgetItem *> m_selected_items;
    Prompter *m_prompter;
    bool m_loading = false;
    bool m_stop_requested = false;
};
