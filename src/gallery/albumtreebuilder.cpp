#include "albumtreebuilder.h"

#include <QHash>
#include <QList>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QVector>

#include "gallery/albumroles.h"

namespace {

QString album_key(const char *field, int index)
{
    return QLatin1String("album.") + QLatin1String(field) + QLatin1Char('.') +
           QString::number(index);
}

} // namespace

int AlbumTreeBuilder::build(const QMap<QString, QString> &answer, QStandardItemModel *model)
{
    if (!model)
        return 0;
    bool ok = false;
    int count = answer.value(QStringLiteral("album_count")).toInt(&ok, 10);
    // An album needs at least one key, so a larger count only describes missing entries.
    count = ok ? qBound(0, count, int(answer.size())) : 0;

    QVector<QString> names(count + 2);
    QHash<QString, QVector<int>> children;
    children.reserve(count);
    int root = count + 1;
    for (int n = 1; n <= count; ++n) {
        names[n] = answer.value(album_key("name", n));
        const QString parent = answer.value(album_key("parent", n));
        children[parent].append(n);
        if (root == count + 1 && parent == QLatin1String("0"))
            root = n;
    }
    const QString root_name =
        root <= count ? names.at(root) : answer.value(album_key("name", root));

    QVector<bool> placed(count + 2, false);
    placed[root] = true;

    struct Frame
    {
        QStandardItem *parent;
        const QVector<int> *indices;
        int next;
    };
    QVector<Frame> stack;
    const auto top = children.constFind(root_name);
    if (top != children.constEnd())
        stack.append({nullptr, &top.value(), 0});

    int made = 0;
    while (!stack.isEmpty()) {
        Frame &frame = stack.last();
        if (frame.next >= frame.indices->size()) {
            stack.removeLast();
            continue;
        }
        const int n = frame.indices->at(frame.next++);
        if (placed.at(n))
            continue;
        placed[n] = true;

        const QString title = answer.value(album_key("title", n));
        const bool tags_supported = answer.value(album_key("info.extrafields", n))
                                        .contains(QLatin1String("Tags"), Qt::CaseInsensitive);
        auto *item = new QStandardItem(title);
        item->setToolTip(title);
        item->setData(names.at(n), AlbumNameRole);
        item->setData(tags_supported, TagsSupportedRole);
        item->setData(tags_supported ? answer.value(album_key("tags", n)) : QString(),
                      AlbumTagsRole);
        ++made;
        // Attach at once: items appended under a parent that is not yet in the model never
        // learn the model, and the view could not reach them.
        (frame.parent ? frame.parent : model->invisibleRootItem())->appendRow(item);

        const auto below = children.constFind(names.at(n));
        if (below != children.constEnd())
            stack.append({item, &below.value(), 0});
    }
    return made;
}
