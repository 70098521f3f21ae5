#pragma once

#include <QColor>
#include <QFutureWatcher>
#include <QHash>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QSize>
#include <QThreadPool>

#include "photos/photoitem.h"
#include "photos/thumbnailloader.h"

#include <functional>

class Prompter;
class QIcon;
class QMimeData;
class QUrl;

/// The photo list: a grid of thumbnails, one photo item per photo to upload.
class ThumbViewer : public QListWidget
{
    Q_OBJECT

public:
    explicit ThumbViewer(QWidget *parent = nullptr, Prompter *prompter = nullptr);
    /// Stops listening to its model first: the base classes' destructors still change it.
    ~ThumbViewer() override;

    /// True while addFiles or openAlbum runs; commands that change the list do nothing then.
    bool isLoading() const { return m_loading; }
    /// Asks a running addFiles or openAlbum to stop before its next file, keeping the items made
    /// so far. A new load starts without the request.
    void stopLoading() { m_stop_requested = true; }
    bool isStopRequested() const { return m_stop_requested; }

    /// Adds the photos at files, in order, through the loading loop. Paths that name something
    /// other than a regular file (a FIFO, a device, a folder) are not added: the prompter
    /// warns, naming each with its reason, and signalFilesRefused lists them.
    void addFiles(const QStringList &files);
    /// Adds one photo, decoded here; null for a duplicate or a path that is no regular file.
    QListWidgetItem *addFile(const QString &path);
    bool loadThumbnail(const QString &path, QIcon &thumbnail, QPixmap &preview, QSize &imageSize);
    void setItemFields(QListWidgetItem *item, const PhotoFields &fields);
    /// The text fields of the photo in row; empty fields when there is no such row.
    PhotoFields photoFields(int row) const;
    QList<PhotoFields> allPhotoFields() const;
    /// True when some photo has tags.
    bool hasTags() const;
    /// True when some photo with tags is no JPEG (a PNG): it is sent in its own format, from
    /// which galleries read no IPTC keywords.
    bool hasTagsOutsideJpeg() const;
    /// The photo to preview: the current one when it is selected, else the first selected in list
    /// order; null when none is selected.
    QListWidgetItem *shownItem() const;
    /// How many photos carry SentRole.
    int sentCount() const;
    /// The colour of the check mark on a sent photo's thumbnail.
    static QColor sentMarkColor() { return QColor(0x2e, 0x9d, 0x3c); }

    /// The preview of item as decoded (before its turn): from the few kept at hand, else
    /// decoded now and kept. Null when the photo gives no picture.
    QPixmap decodedPreview(const QListWidgetItem *item);
    /// The preview of item as decoded, kept at hand in place of any kept before.
    void keepDecodedPreview(const QListWidgetItem *item, const QPixmap &preview);
    /// True when the preview of item is at hand without decoding.
    bool hasPreviewAtHand(const QListWidgetItem *item) const;
    /// Starts decoding the preview of item on a worker thread unless it is at hand;
    /// signalPicturesChanged follows its arrival when item is still the one shown.
    void requestPreview(const QListWidgetItem *item);
    /// How many decoded previews the list keeps at hand at most.
    static constexpr int PreviewsAtHand = 8;

    /// The result of AlbumFile::write, with its reason in errorString. On success the list
    /// is the album of fileName and has no unsaved changes.
    bool saveAlbum(const QString &fileName, QString *errorString = nullptr);
    void openAlbum(const QString &fileName);

    /// The album file the list was last opened from or saved to; empty for a new list.
    QString albumFileName() const { return m_albumFileName; }
    /// True when photos were added, removed or turned, or their texts edited, since the list
    /// was opened or saved.
    bool isModified() const { return m_modified; }

    /// The pictures among dropped local files and folders, in drop order; a folder gives its
    /// *.jpg, *.jpeg and *.png regular files and those of its subfolders, sorted by path.
    static QStringList imageFiles(const QList<QUrl> &urls);
    /// The first album file (*.g2a) among dropped local files that exists and is no folder;
    /// empty when there is none.
    static QString albumFile(const QList<QUrl> &urls);
    /// Moves the selected photos, in list order, to stand together before row (count() for the
    /// end); the items themselves move, with all their data. Nothing happens while loading.
    void moveSelectedItems(int row);
    /// The row a photo dropped at pos (viewport coordinates) is moved to.
    int dropRow(const QPoint &pos) const;
    /// The text an empty list shows in its viewport.
    static QString emptyHint();
    /// Lays the photos out, unless a load holds the layout until its next slice of events.
    void doItemsLayout() override;

signals:
    void signalProgressStart(int count);
    void signalProgressChanged(int index);
    void signalProgressFinish();
    void signalItemCountChanged(int count);
    /// The complete selection; also sent when shownItem() changed with the current item alone.
    void signalSelectedItemsChanged(const QList<QListWidgetItem *> &items);
    /// The list's album file or its unsaved state changed.
    void signalAlbumStateChanged();
    /// Files not added because their path is in the list already, once per request.
    void signalDuplicatesSkipped(const QStringList &paths);
    /// Pictures dropped onto the list, to be added as Add photos adds them; sent after the
    /// drop has ended, so the drag source is never kept waiting by the load.
    void signalFilesDropped(const QStringList &files);
    /// An album file dropped onto the list, to be opened; sent after the drop has ended.
    void signalAlbumDropped(const QString &fileName);
    /// Selected photos were turned, or the preview of the shown photo arrived: the pictures
    /// to show changed.
    void signalPicturesChanged();
    /// Paths not added or not opened, each "path: reason", once per request; the prompter
    /// has shown them.
    void signalFilesRefused(const QStringList &reasons);

public slots:
    /// The server accepted the photo in row: it gets the sent mark.
    void slotMarkSent(int row);
    void slotDeleteSelectedItems();
    /// Turn the selected photos as they are shown; the turn adds to any earlier one.
    void slotRotateSelectedItemsLeft();
    void slotRotateSelectedItemsRight();
    void slotFlipSelectedItems();

private slots:
    void slotShowToolTip(QListWidgetItem *item);
    void slotItemsChanged(QListWidgetItem *item = nullptr);
    void slotItemsSelectionChanged();
    void slotCurrentItemChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    /// The loading loop of addFiles and openAlbum: progress, Cancel, event processing and the
    /// final announcement; added is called for each item made, before its progress step.
    void loadFiles(const QStringList &paths,
                   const std::function<void(int, QListWidgetItem *)> &added);
    /// addFile and the loading loop: adds path unless it is listed or is no regular file (then
    /// refusal says why); decode gives its pictures and is called only then. keepPreview: the
    /// decoded preview stays at hand.
    QListWidgetItem *addPhoto(const QString &path,
                              const std::function<ThumbnailLoader::Images()> &decode,
                              bool keepPreview, QString *refusal);
    /// While held, the list is neither laid out nor painted; released, it is laid out once.
    void holdLayout(bool hold);
    QStringList itemPaths() const;
    /// Whether a photo with the duplicate key of path is in the list.
    bool holdsPath(const QString &path);
    void indexRows(int first, int last, int change);
    /// Warns about, and announces, paths that were not added or opened.
    void reportRefused(const QString &title, const QString &text, const QStringList &reasons);
    void startPreviewDecode();
    void keepPreview(quint64 serial, const QPixmap &preview);
    void forgetPreview(quint64 serial);
    /// Whether a drag may end here: photos of this list or local files, never while loading.
    bool acceptsDrag(const QDropEvent *event) const;
    void setModified(bool modified);
    void transformSelectedItems(const PhotoTransform &step);
    void watchChanges();

    QList<QListWidgetItem *> m_selected_items;
    QPersistentModelIndex m_shown_index;
    // Where a Shift range starts: the photo last made current without Shift.
    QPersistentModelIndex m_anchor;
    bool m_shift_range = false;
    Prompter *m_prompter;
    bool m_loading = false;
    bool m_layoutHold = false;
    bool m_layoutHeld = false;
    bool m_stop_requested = false;
    QString m_albumFileName;
    bool m_modified = false;
    // Off while an album fills the list: its own items are no change.
    bool m_trackChanges = true;
    // The duplicate keys of the listed paths, each with its number of items, kept in step
    // with the rows; rebuilt when a path changes in place.
    QHash<QString, int> m_pathKeys;
    bool m_pathKeysStale = false;
    // The last few decoded previews by item serial, most recently used last.
    QList<QPair<quint64, QPixmap>> m_previews;
    quint64 m_previewWanted = 0;
    QString m_previewWantedPath;
    quint64 m_previewDecoding = 0;
    QFutureWatcher<ThumbnailLoader::Images> *m_previewWatcher = nullptr;
    // Declared last: destroyed first, it waits for a preview decode still running.
    QThreadPool m_previewPool;
};
