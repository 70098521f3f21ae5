#include "thumbviewer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <QtConcurrentRun>

#include "photos/albumfile.h"
#include "photos/regularfile.h"
#include "photos/thumbnailloader.h"
#include "widgets/prompter.h"

#include <algorithm>
#include <atomic>
#include <functional>

namespace {

// The longest a load leaves the list without laying it out and painting it: short enough to
// look live, long enough that a slice adds many photos to the list at once.
constexpr int EventSliceMs = 40;
// A slice lasts at least this many times the event processing before it.
constexpr int EventShare = 4;

bool isImageFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ||
           suffix == QLatin1String("png");
}

bool isAlbumFile(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("g2a"), Qt::CaseInsensitive) == 0;
}

// Cheap enough for every drag move: folders are not searched.
bool mayHoldPhotos(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) {
        if (!url.isLocalFile())
            return false;
        const QString path = url.toLocalFile();
        return isImageFile(path) || isAlbumFile(path) || QFileInfo(path).isDir();
    });
}

QString fileTimeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("hh:mm:ss dd.MM.yyyy"));
}

// Compares pointers only: an item taken out of the list meanwhile is never dereferenced.
bool listHolds(const QListWidget *list, const QListWidgetItem *item)
{
    for (int r = list->count() - 1; r >= 0; --r) {
        if (list->item(r) == item)
            return true;
    }
    return false;
}

// Leaves the pictures as they are when the file could not be decoded.
void toPictures(const ThumbnailLoader::Images &images, QPixmap &thumbnail, QPixmap &preview)
{
    if (!images.ok)
        return;
    thumbnail = QPixmap::fromImage(images.thumbnail);
    preview = QPixmap::fromImage(images.preview);
}

PhotoTransform transformOf(const QListWidgetItem *item)
{
    return PhotoTransform::fromExif(item->data(TransformRole).toInt());
}

// A landscape picture turned on its side is scaled down into the box the decoder fills, as an
// upright portrait is.
QPixmap turned(const QPixmap &picture, const PhotoTransform &transform, const QSize &box)
{
    if (picture.isNull() || transform.isIdentity())
        return picture;
    QImage image = transform.apply(picture.toImage());
    const qreal ratio = image.devicePixelRatio();
    const QSize room = box * ratio;
    if (image.width() > room.width() || image.height() > room.height()) {
        image = image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(ratio);
    }
    return QPixmap::fromImage(image);
}

// Every turn starts from the pictures as decoded, so none is turned or scaled twice. The
// preview is turned when it is read (PhotoListItem).
void showPictures(QListWidgetItem *item)
{
    item->setData(Qt::DecorationRole,
                  QIcon(turned(item->data(DecodedThumbnailRole).value<QPixmap>(), transformOf(item),
                               ThumbnailLoader::thumbnailBox())));
}

// A photo of the list. It holds its thumbnail only: a preview for each of thousands of photos
// would cost 300 KB apiece. The preview roles are asked of the list, which keeps a few.
class PhotoListItem : public QListWidgetItem
{
public:
    explicit PhotoListItem(const QString &text) : QListWidgetItem(text), m_serial(++lastSerial) {}

    quint64 serial() const { return m_serial; }

    static quint64 serialOf(const QListWidgetItem *item)
    {
        const auto *photo = dynamic_cast<const PhotoListItem *>(item);
        return photo ? photo->m_serial : 0;
    }

    QVariant data(int role) const override
    {
        switch (role) {
        case DecodedPreviewRole:
            return decodedPreview();
        case PreviewRole:
            return turned(decodedPreview(), transformOf(this), ThumbnailLoader::previewBox());
        case PreviewAtHandRole:
            return previewAtHand();
        default:
            return QListWidgetItem::data(role);
        }
    }

    void setData(int role, const QVariant &value) override
    {
        if (role == DecodedPreviewRole) {
            if (auto *list = qobject_cast<ThumbViewer *>(listWidget()))
                list->keepDecodedPreview(this, value.value<QPixmap>());
            return;
        }
        // Made from the decoded preview and the turn: nothing to store.
        if (role == PreviewRole || role == PreviewAtHandRole)
            return;
        QListWidgetItem::setData(role, value);
    }

private:
    QPixmap decodedPreview() const
    {
        if (auto *list = qobject_cast<ThumbViewer *>(listWidget()))
            return list->decodedPreview(this);
        // Taken out of a list: decoded for this one read.
        const ThumbnailLoader::Images images =
            ThumbnailLoader::decode(QListWidgetItem::data(ImgPathRole).toString());
        return images.ok ? QPixmap::fromImage(images.preview) : QPixmap();
    }

    QPixmap previewAtHand() const
    {
        auto *list = qobject_cast<ThumbViewer *>(listWidget());
        if (!list || list->hasPreviewAtHand(this))
            return data(PreviewRole).value<QPixmap>();
        list->requestPreview(this);
        // The thumbnail at the preview's size holds the place without a decode here.
        const QIcon icon = QListWidgetItem::data(Qt::DecorationRole).value<QIcon>();
        const QList<QSize> sizes = icon.availableSizes();
        if (sizes.isEmpty())
            return QPixmap();
        QImage stand = icon.pixmap(sizes.first()).toImage();
        const qreal ratio = stand.devicePixelRatio();
        // Never larger than the preview will be: a small photo is not blown up.
        QSize room = ThumbnailLoader::previewBox();
        const QSize own = transformOf(this).apply(QListWidgetItem::data(ImgSizeRole).toSize());
        if (own.isValid() && own.width() <= room.width() && own.height() <= room.height())
            room = own;
        stand = stand.scaled(room * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        stand.setDevicePixelRatio(ratio);
        return QPixmap::fromImage(stand);
    }

    static inline std::atomic<quint64> lastSerial{0};
    const quint64 m_serial;
};

// Gives every photo the whole thumbnail box, so pictures of any shape stand centred in it and
// the names below line up; paints a check mark over a photo the gallery accepted.
class SentMarkDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!index.data(SentRole).toBool())
            return;
        const QRectF badge(option.rect.right() - 21, option.rect.top() + 3, 18, 18);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(Qt::white, 1.5));
        painter->setBrush(ThumbViewer::sentMarkColor());
        painter->drawEllipse(badge);
        painter->setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF tick[] = {badge.topLeft() + QPointF(4.5, 9.5),
                                badge.topLeft() + QPointF(8, 13),
                                badge.topLeft() + QPointF(14, 5.5)};
        painter->drawPolyline(tick, 3);
        painter->restore();
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The view passes its icon size, the box; the base class would shrink it to the icon.
        const QSize box = option->decorationSize;
        QStyledItemDelegate::initStyleOption(option, index);
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = box;
        option->decorationAlignment = Qt::AlignCenter;
    }
};

// Sets m_loading for the lifetime of a loading loop, even when the loop returns early; a list
// destroyed meanwhile is not written to.
class LoadingScope
{
public:
    LoadingScope(QObject *owner, bool &flag) : m_owner(owner), m_flag(flag) { m_flag = true; }
    ~LoadingScope()
    {
        if (m_owner)
            m_flag = false;
    }
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;

private:
    QPointer<QObject> m_owner;
    bool &m_flag;
};

} // namespace

ThumbViewer::ThumbViewer(QWidget *parent, Prompter *prompter)
    : QListWidget(parent), m_prompter(prompter ? prompter : Prompter::dialogs())
{
    setAccessibleName(tr("Photos"));
    setViewMode(QListView::IconMode);
    // A thumbnail never exceeds its box: QIcon would otherwise scale pictures made for a high
    // device pixel ratio to the icon size.
    setIconSize(ThumbnailLoader::thumbnailBox());
    setItemDelegate(new SentMarkDelegate(this));
    setGridSize(QSize(120, 120));
    setUniformItemSizes(true);
    setWordWrap(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Snap);

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionRectVisible(true);

    setMouseTracking(true);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // Photos dragged within the list change the upload order; files come from file managers
    // (dragEnterEvent accepts those). The line indicator of a list does not fit a grid.
    setDragDropMode(QAbstractItemView::InternalMove);
    setDropIndicatorShown(false);
    setDefaultDropAction(Qt::MoveAction);

    connect(this, &QListWidget::itemEntered, this, &ThumbViewer::slotShowToolTip);
    connect(this, &QListWidget::itemClicked, this, &ThumbViewer::slotItemsChanged);
    connect(this, &QListWidget::itemSelectionChanged, this,
            &ThumbViewer::slotItemsSelectionChanged);
    connect(this, &QListWidget::currentItemChanged, this, &ThumbViewer::slotCurrentItemChanged);
    watchChanges();

    // The duplicate check looks paths up here instead of comparing with every item.
    QAbstractItemModel *photos = model();
    connect(photos, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { indexRows(first, last, +1); });
    connect(photos, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { indexRows(first, last, -1); });
    connect(photos, &QAbstractItemModel::modelReset, this, [this] {
        m_pathKeysStale = true;
        // The items are gone, and their previews with them.
        m_previews.clear();
    });
    connect(photos, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                if (roles.isEmpty() || roles.contains(ImgPathRole))
                    m_pathKeysStale = true;
            });

    m_previewPool.setMaxThreadCount(1);
    m_previewWatcher = new QFutureWatcher<ThumbnailLoader::Images>(this);
    connect(m_previewWatcher, &QFutureWatcherBase::finished, this, [this] {
        const ThumbnailLoader::Images images = m_previewWatcher->result();
        const quint64 serial = m_previewDecoding;
        m_previewDecoding = 0;
        keepPreview(serial, images.ok ? QPixmap::fromImage(images.preview) : QPixmap());
        if (PhotoListItem::serialOf(shownItem()) == serial)
            emit signalPicturesChanged();
        startPreviewDecode();
    });
}

ThumbViewer::~ThumbViewer()
{
    // The rows go while the list's base classes are destroyed, after this class's members.
    model()->disconnect(this);
    m_previewWatcher->disconnect(this);
    m_previewPool.waitForDone();
}

void ThumbViewer::indexRows(int first, int last, int change)
{
    if (m_pathKeysStale)
        return;
    for (int r = first; r <= last; ++r) {
        const QListWidgetItem *photo = item(r);
        const QString key = ThumbnailLoader::duplicateKey(photo->data(ImgPathRole).toString());
        int &items = m_pathKeys[key];
        items += change;
        if (items <= 0)
            m_pathKeys.remove(key);
        if (change < 0)
            forgetPreview(PhotoListItem::serialOf(photo));
    }
}

bool ThumbViewer::holdsPath(const QString &path)
{
    if (m_pathKeysStale) {
        m_pathKeys.clear();
        for (int r = 0; r < count(); ++r)
            ++m_pathKeys[ThumbnailLoader::duplicateKey(item(r)->data(ImgPathRole).toString())];
        m_pathKeysStale = false;
    }
    return m_pathKeys.contains(ThumbnailLoader::duplicateKey(path));
}

QPixmap ThumbViewer::decodedPreview(const QListWidgetItem *item)
{
    const quint64 serial = PhotoListItem::serialOf(item);
    for (int i = 0; i < m_previews.size(); ++i) {
        if (m_previews.at(i).first == serial) {
            m_previews.move(i, m_previews.size() - 1);
            return m_previews.last().second;
        }
    }
    // A file that gave no pictures when it was added is not read again for every look.
    if (!item->data(ImgErrorRole).toString().isEmpty())
        return QPixmap();
    const ThumbnailLoader::Images images =
        ThumbnailLoader::decode(item->data(ImgPathRole).toString(), devicePixelRatioF());
    const QPixmap preview = images.ok ? QPixmap::fromImage(images.preview) : QPixmap();
    keepPreview(serial, preview);
    return preview;
}

void ThumbViewer::keepDecodedPreview(const QListWidgetItem *item, const QPixmap &preview)
{
    keepPreview(PhotoListItem::serialOf(item), preview);
}

void ThumbViewer::keepPreview(quint64 serial, const QPixmap &preview)
{
    if (serial == 0)
        return;
    forgetPreview(serial);
    m_previews.append({serial, preview});
    while (m_previews.size() > PreviewsAtHand)
        m_previews.removeFirst();
}

void ThumbViewer::forgetPreview(quint64 serial)
{
    m_previews.removeIf([serial](const auto &entry) { return entry.first == serial; });
}

bool ThumbViewer::hasPreviewAtHand(const QListWidgetItem *item) const
{
    const quint64 serial = PhotoListItem::serialOf(item);
    return serial == 0 || !item->data(ImgErrorRole).toString().isEmpty() ||
           std::any_of(m_previews.cbegin(), m_previews.cend(),
                       [serial](const auto &entry) { return entry.first == serial; });
}

void ThumbViewer::requestPreview(const QListWidgetItem *item)
{
    if (!item || hasPreviewAtHand(item))
        return;
    m_previewWanted = PhotoListItem::serialOf(item);
    m_previewWantedPath = item->data(ImgPathRole).toString();
    if (m_previewDecoding == 0)
        startPreviewDecode();
}

void ThumbViewer::startPreviewDecode()
{
    const quint64 serial = m_previewWanted;
    m_previewWanted = 0;
    if (serial == 0 || std::any_of(m_previews.cbegin(), m_previews.cend(),
                                   [serial](const auto &e) { return e.first == serial; }))
        return;
    m_previewDecoding = serial;
    m_previewWatcher->setFuture(QtConcurrent::run(&m_previewPool, &ThumbnailLoader::decode,
                                                  m_previewWantedPath, devicePixelRatioF()));
}

void ThumbViewer::watchChanges()
{
    QAbstractItemModel *photos = model();
    const auto changed = [this] {
        if (m_trackChanges)
            setModified(true);
    };
    connect(photos, &QAbstractItemModel::rowsInserted, this, changed);
    connect(photos, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(photos, &QAbstractItemModel::rowsMoved, this, changed);
    // Only what the album file holds (texts, sent marks and turns): pictures and tooltips are
    // no change.
    connect(photos, &QAbstractItemModel::dataChanged, this,
            [changed](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                for (const int role :
                     {int(ImgPathRole), int(HeaderRole), int(SubheaderRole), int(TagsRole),
                      int(DescriptionRole), int(SentRole), int(TransformRole)}) {
                    if (roles.isEmpty() || roles.contains(role)) {
                        changed();
                        return;
                    }
                }
            });
}

void ThumbViewer::setModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit signalAlbumStateChanged();
}

void ThumbViewer::addFiles(const QStringList &files)
{
    // Re-entered from the event processing below: a second load would interleave with ours.
    if (m_loading)
        return;
    LoadingScope loading(this, m_loading);
    // A stop request left over from an earlier run must not end this one before it starts.
    m_stop_requested = false;

    loadFiles(files, [](int, QListWidgetItem *) {});
}

void ThumbViewer::loadFiles(const QStringList &paths,
                            const std::function<void(int, QListWidgetItem *)> &added)
{
    emit signalProgressStart(paths.size());
    QPointer<ThumbViewer> guard(this);
    // Only the last few previews stay at hand; the others are made again when shown.
    const int previewsFrom = int(paths.size()) - PreviewsAtHand;
    ThumbnailLoader loader(paths, itemPaths(), devicePixelRatioF(), previewsFrom);
    QListWidgetItem *last = nullptr;
    // The list is laid out and painted in slices: the items added in between once, not the
    // whole list again for every photo. A long list takes longer to lay out, so its slices
    // grow with that time: the list's own work stays a fixed share of each photo. Other events
    // (Cancel, the progress, a window closed) are still processed before every file.
    QElapsedTimer slice;
    qint64 sliceMs = EventSliceMs;
    const auto release = qScopeGuard([this, &guard] {
        if (guard)
            holdLayout(false);
    });
    QStringList skipped;
    QStringList refused;
    const auto report = [this, &skipped, &refused, &guard] {
        if (!skipped.isEmpty())
            emit signalDuplicatesSkipped(skipped);
        if (guard && !refused.isEmpty())
            reportRefused(tr("Photos not added"), tr("These files were not added:"), refused);
    };
    for (int i = 0; i < paths.size(); ++i) {
        loader.prefetch(i);
        const bool sliceEnds = !slice.isValid() || slice.hasExpired(sliceMs);
        if (sliceEnds)
            holdLayout(false);
        QElapsedTimer events;
        events.start();
        QCoreApplication::processEvents();
        if (!guard)
            return;
        if (sliceEnds) {
            sliceMs = qMax<qint64>(EventSliceMs, EventShare * events.elapsed());
            slice.start();
        }
        holdLayout(true);
        if (m_stop_requested) {
            m_stop_requested = false;
            holdLayout(false);
            loader.stop();
            emit signalProgressFinish();
            if (guard)
                report();
            return;
        }
        QString refusal;
        const bool atHand = i >= previewsFrom;
        if (QListWidgetItem *item = addPhoto(
                paths.at(i), [&loader, i] { return loader.take(i); }, atHand, &refusal)) {
            last = item;
            added(i, item);
            emit signalProgressChanged(i);
        } else if (!refusal.isEmpty()) {
            refused << QDir::toNativeSeparators(paths.at(i)) + QStringLiteral(": ") + refusal;
        } else {
            skipped << paths.at(i);
        }
    }
    holdLayout(false);
    emit signalProgressFinish();
    if (!guard)
        return;
    report();
    if (!guard)
        return;

    // Photos chosen before the load must not take the texts meant for the one now shown.
    if (last && listHolds(this, last))
        setCurrentItem(last, QItemSelectionModel::ClearAndSelect);
}

void ThumbViewer::holdLayout(bool hold)
{
    if (m_layoutHold == hold)
        return;
    m_layoutHold = hold;
    setUpdatesEnabled(!hold);
    if (!hold && m_layoutHeld) {
        m_layoutHeld = false;
        QListWidget::doItemsLayout();
    }
}

void ThumbViewer::doItemsLayout()
{
    if (m_layoutHold) {
        m_layoutHeld = true;
        return;
    }
    QListWidget::doItemsLayout();
}

void ThumbViewer::reportRefused(const QString &title, const QString &text,
                                const QStringList &reasons)
{
    m_prompter->warning(this, title, text + QLatin1Char('\n') + reasons.join(QLatin1Char('\n')));
    emit signalFilesRefused(reasons);
}

QListWidgetItem *ThumbViewer::addFile(const QString &path)
{
    QString refusal;
    QListWidgetItem *item = addPhoto(
        path,
        [this, &path] { return ThumbnailLoader::listPictures(path, devicePixelRatioF(), true); },
        true, &refusal);
    if (!refusal.isEmpty())
        reportRefused(tr("Photos not added"), tr("These files were not added:"),
                      {QDir::toNativeSeparators(path) + QStringLiteral(": ") + refusal});
    else if (!item)
        emit signalDuplicatesSkipped({path});
    return item;
}

QListWidgetItem *ThumbViewer::addPhoto(const QString &path,
                                       const std::function<ThumbnailLoader::Images()> &decode,
                                       bool previewAtHand, QString *refusal)
{
    // Cameras reuse names such as DSC_0001.JPG: only the same file is a duplicate.
    if (holdsPath(path))
        return nullptr;
    // A FIFO or a device would block the reader or never end; a missing file still gets an
    // item, which says why it has no picture.
    *refusal = RegularFile::refusal(path);
    if (!refusal->isEmpty())
        return nullptr;

    auto *item = new PhotoListItem(QFileInfo(path).baseName());
    const ThumbnailLoader::Images images = decode();
    QPixmap thumbnail;
    QPixmap preview;
    toPictures(images, thumbnail, preview);
    item->setData(DecodedThumbnailRole, thumbnail);
    item->setData(ImgSizeRole, images.imageSize);
    item->setData(ImgErrorRole, images.error);
    setItemFields(item, PhotoFields{path, QString(), QString(), QString(), QString()});
    showPictures(item);
    // In the list with its path, so the duplicate index sees it as it is.
    addItem(item);
    if (previewAtHand)
        keepPreview(item->serial(), preview);

    emit signalItemCountChanged(count());
    return item;
}

QStringList ThumbViewer::itemPaths() const
{
    QStringList paths;
    paths.reserve(count());
    for (int r = 0; r < count(); ++r)
        paths << item(r)->data(ImgPathRole).toString();
    return paths;
}

bool ThumbViewer::loadThumbnail(const QString &path, QIcon &thumbnail, QPixmap &preview,
                                QSize &imageSize)
{
    const ThumbnailLoader::Images images = ThumbnailLoader::decode(path, devicePixelRatioF());
    imageSize = images.imageSize;
    QPixmap picture;
    toPictures(images, picture, preview);
    if (images.ok)
        thumbnail = QIcon(picture);
    return images.ok;
}

void ThumbViewer::setItemFields(QListWidgetItem *item, const PhotoFields &fields)
{
    if (!item)
        return;
    item->setData(ImgPathRole, fields.img_path);
    item->setData(HeaderRole, fields.header);
    item->setData(SubheaderRole, fields.subheader);
    item->setData(TagsRole, fields.tags);
    item->setData(DescriptionRole, fields.description);
    item->setData(SentRole, fields.sent);
    const bool turnChanged = transformOf(item) != fields.transform;
    item->setData(TransformRole, fields.transform.toExif());
    if (turnChanged)
        showPictures(item);
}

PhotoFields ThumbViewer::photoFields(int row) const
{
    const QListWidgetItem *photo = item(row);
    if (!photo)
        return {};
    return {photo->data(ImgPathRole).toString(),
            photo->data(HeaderRole).toString(),
            photo->data(SubheaderRole).toString(),
            photo->data(DescriptionRole).toString(),
            photo->data(TagsRole).toString(),
            photo->data(SentRole).toBool(),
            transformOf(photo)};
}

bool ThumbViewer::hasTags() const
{
    for (int r = 0; r < count(); ++r) {
        if (!item(r)->data(TagsRole).toString().trimmed().isEmpty())
            return true;
    }
    return false;
}

bool ThumbViewer::hasTagsOutsideJpeg() const
{
    for (int r = 0; r < count(); ++r) {
        const QString suffix = QFileInfo(item(r)->data(ImgPathRole).toString()).suffix().toLower();
        const bool jpeg = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ||
                          suffix == QLatin1String("jpe");
        if (!jpeg && !item(r)->data(TagsRole).toString().trimmed().isEmpty())
            return true;
    }
    return false;
}

QListWidgetItem *ThumbViewer::shownItem() const
{
    QListWidgetItem *current = currentItem();
    if (current && current->isSelected())
        return current;
    QListWidgetItem *first = nullptr;
    const QList<QListWidgetItem *> items = selectedItems();
    for (QListWidgetItem *item : items) {
        if (!first || row(item) < row(first))
            first = item;
    }
    return first;
}

int ThumbViewer::sentCount() const
{
    int sent = 0;
    for (int r = 0; r < count(); ++r)
        sent += item(r)->data(SentRole).toBool();
    return sent;
}

QList<PhotoFields> ThumbViewer::allPhotoFields() const
{
    QList<PhotoFields> photos;
    photos.reserve(count());
    for (int r = 0; r < count(); ++r)
        photos << photoFields(r);
    return photos;
}

bool ThumbViewer::saveAlbum(const QString &fileName, QString *errorString)
{
    if (!AlbumFile::write(fileName, allPhotoFields(), errorString))
        return false;
    m_albumFileName = fileName;
    m_modified = false;
    emit signalAlbumStateChanged();
    return true;
}

void ThumbViewer::openAlbum(const QString &fileName)
{
    if (m_loading)
        return;
    LoadingScope loading(this, m_loading);
    m_stop_requested = false;
    QPointer<ThumbViewer> guard(this);
    // The album's own items are no change.
    m_trackChanges = false;

    QString error;
    const QList<PhotoFields> photos = AlbumFile::read(fileName, &error);
    if (!error.isEmpty()) {
        // The list stays as it was.
        m_trackChanges = true;
        reportRefused(tr("Album not opened"), tr("The album file could not be opened:"),
                      {QDir::toNativeSeparators(fileName) + QStringLiteral(": ") + error});
        return;
    }

    // QListWidget::clear() clears selection and current item first, with their notifications,
    // so receivers drop their references before the items are destroyed.
    clear();
    emit signalItemCountChanged(0);

    // The paths up front, so the pictures can be decoded ahead.
    QStringList paths;
    paths.reserve(photos.size());
    for (const PhotoFields &fields : photos)
        paths << fields.img_path;

    int loaded = 0;
    loadFiles(paths, [this, &photos, &loaded](int i, QListWidgetItem *item) {
        setItemFields(item, photos.at(i));
        ++loaded;
    });
    if (!guard)
        return;
    m_trackChanges = true;
    m_albumFileName = fileName;
    // A stopped load or skipped entries leave a list that differs from the file.
    m_modified = loaded != photos.size();
    emit signalAlbumStateChanged();
}

void ThumbViewer::slotMarkSent(int row)
{
    if (QListWidgetItem *photo = item(row))
        photo->setData(SentRole, true);
}

void ThumbViewer::slotDeleteSelectedItems()
{
    // The loading loop still holds items; the list only changes between loads.
    if (m_loading)
        return;
    const QList<QListWidgetItem *> items = selectedItems();
    if (items.isEmpty())
        return;
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (*it)
            delete takeItem(row(*it));
    }
    // Receivers must never keep a removed item, whether or not the view reported the change.
    slotItemsChanged();
    emit signalItemCountChanged(count());
}

void ThumbViewer::slotRotateSelectedItemsLeft()
{
    transformSelectedItems(PhotoTransform::rotateLeft());
}

void ThumbViewer::slotRotateSelectedItemsRight()
{
    transformSelectedItems(PhotoTransform::rotateRight());
}

void ThumbViewer::slotFlipSelectedItems()
{
    transformSelectedItems(PhotoTransform::flip());
}

void ThumbViewer::transformSelectedItems(const PhotoTransform &step)
{
    // As delete: only between loads, since an album being opened tracks no changes yet.
    if (m_loading)
        return;
    const QList<QListWidgetItem *> items = selectedItems();
    if (items.isEmpty())
        return;
    for (QListWidgetItem *item : items) {
        item->setData(TransformRole, transformOf(item).then(step).toExif());
        showPictures(item);
    }
    emit signalPicturesChanged();
}

void ThumbViewer::slotShowToolTip(QListWidgetItem *item)
{
    if (!item)
        return;
    const QString path = item->data(ImgPathRole).toString();
    const QSize size = item->data(ImgSizeRole).toSize();
    const QFileInfo info(path);

    // Linux file systems often keep no birth time; fall back to the status change time.
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = info.metadataChangeTime();

    // One multi-arg pass, so a '%1' inside a file name is never substituted again;
    // the path is escaped because the tooltip is rich text.
    const QString text =
        tr("<b>File: </b>%1<br><b>Size: </b>%2 Kb<br><b>Created: </b>%3<br><b>Modified: "
           "</b>%4<br><b>Dimensions: </b>%5x%6")
            .arg(path.toHtmlEscaped(), QString::number(info.size() / 1024), fileTimeText(created),
                 fileTimeText(info.lastModified()), QString::number(size.width()),
                 QString::number(size.height()));
    const QString error = item->data(ImgErrorRole).toString();
    item->setData(
        Qt::ToolTipRole,
        error.isEmpty() ? text : text + tr("<br><b>No picture: </b>%1").arg(error.toHtmlEscaped()));
}

void ThumbViewer::slotItemsChanged(QListWidgetItem *item)
{
    Q_UNUSED(item);
    m_selected_items = selectedItems();
    m_shown_index = indexFromItem(shownItem());
    emit signalSelectedItemsChanged(m_selected_items);
}

void ThumbViewer::slotItemsSelectionChanged()
{
    slotItemsChanged(nullptr);
}

void ThumbViewer::slotCurrentItemChanged()
{
    if (!m_shift_range)
        m_anchor = currentIndex();
    // The selection may be the same while the photo to preview is another.
    if (m_shown_index != indexFromItem(shownItem()))
        slotItemsChanged(nullptr);
}

void ThumbViewer::mousePressEvent(QMouseEvent *event)
{
    m_shift_range =
        event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ShiftModifier);
    QListWidget::mousePressEvent(event);
    m_shift_range = false;
}

void ThumbViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (!selectionModel()->hasSelection())
        return;
    QListWidget::mouseMoveEvent(event);
}

void ThumbViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete)
        slotDeleteSelectedItems();
    m_shift_range = event->modifiers().testFlag(Qt::ShiftModifier);
    QListWidget::keyPressEvent(event);
    m_shift_range = false;
}

void ThumbViewer::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    // In icon mode Qt extends a Shift range to the rectangle between the two photos, which
    // skips photos of the rows between; a range goes in list order here, as in any list.
    const QModelIndex target = currentIndex();
    if (!m_shift_range || !command.testFlag(QItemSelectionModel::Current) || !m_anchor.isValid() ||
        !target.isValid()) {
        QListWidget::setSelection(rect, command);
        return;
    }
    const int first = qMin(m_anchor.row(), target.row());
    const int last = qMax(m_anchor.row(), target.row());
    selectionModel()->select(
        QItemSelection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex())),
        command);
}

QStringList ThumbViewer::imageFiles(const QList<QUrl> &urls)
{
    QStringList files;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!QFileInfo(path).isDir()) {
            if (isImageFile(path))
                files << path;
            continue;
        }
        QStringList found;
        QDirIterator it(
            path, {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png")},
            QDir::Files, QDirIterator::Subdirectories);
        // A link to a device passes QDir::Files: a folder gives its regular files only.
        while (it.hasNext()) {
            const QString file = it.next();
            if (it.fileInfo().isFile())
                found << file;
        }
        std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        files << found;
    }
    return files;
}

QString ThumbViewer::albumFile(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        // Anything else than a folder: opening says why a FIFO or device is no album.
        const QFileInfo info(url.toLocalFile());
        if (url.isLocalFile() && isAlbumFile(info.filePath()) && info.exists() && !info.isDir())
            return url.toLocalFile();
    }
    return QString();
}

void ThumbViewer::moveSelectedItems(int row)
{
    if (m_loading)
        return;
    QList<QPersistentModelIndex> moving;
    const QModelIndexList selected = selectedIndexes();
    for (const QModelIndex &index : selected)
        moving << index;
    std::sort(moving.begin(), moving.end());
    int to = qBound(0, row, count());
    for (const QPersistentModelIndex &index : moving) {
        // A photo already in its place stays; moveRow takes the row before which it goes.
        if (to != index.row() && to != index.row() + 1)
            model()->moveRow(QModelIndex(), index.row(), QModelIndex(), to);
        to = index.row() + 1;
    }
}

int ThumbViewer::dropRow(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return count();
    // In the grid the right half of a photo means after it.
    return pos.x() < visualRect(index).center().x() ? index.row() : index.row() + 1;
}

QString ThumbViewer::emptyHint()
{
    return tr("Drop photos here or press Ctrl+N");
}

bool ThumbViewer::acceptsDrag(const QDropEvent *event) const
{
    if (m_loading)
        return false;
    return event->source() == this || mayHoldPhotos(event->mimeData());
}

void ThumbViewer::startDrag(Qt::DropActions supportedActions)
{
    // QListView's icon-mode drag paints the photos at free positions while dragging; a plain
    // drag shows them at the pointer only.
    QAbstractItemView::startDrag(supportedActions);
}

void ThumbViewer::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptsDrag(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(event->source() == this ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void ThumbViewer::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptsDrag(event)) {
        event->ignore();
        return;
    }
    if (event->source() == this)
        QAbstractItemView::dragMoveEvent(event);
    event->setDropAction(event->source() == this ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void ThumbViewer::dropEvent(QDropEvent *event)
{
    if (!acceptsDrag(event)) {
        event->ignore();
        return;
    }
    if (event->source() == this) {
        moveSelectedItems(dropRow(event->position().toPoint()));
        // The items moved already: a MoveAction would make the drag remove its source rows.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        setState(NoState);
        viewport()->update();
        return;
    }
    const QList<QUrl> urls = event->mimeData()->urls();
    const QString album = albumFile(urls);
    const QStringList files = album.isEmpty() ? imageFiles(urls) : QStringList();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (album.isEmpty() && files.isEmpty())
        return;
    QTimer::singleShot(0, this, [this, album, files] {
        if (!album.isEmpty())
            emit signalAlbumDropped(album);
        else
            emit signalFilesDropped(files);
    });
}

void ThumbViewer::paintEvent(QPaintEvent *event)
{
    QListWidget::paintEvent(event);
    if (count() != 0)
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                     emptyHint());
}
