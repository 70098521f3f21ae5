#include "albumtreebuilder.h"

#include <QHash>
#include <QList>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QVector>

#include "gallery/albumroles.h"
#include "gallery/answerparser.h"

namespace {

struct AlbumEntry
{
    QString name;
    QString title;
    QString parent;
    QString tags;
    QString extrafields;
};

// Index n of a key "album.<field>.<n>" written as QString::number writes it, else 0.
int album_index(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 9 || digits.front() == QLatin1Char('0'))
        return 0;
    int n = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

// One pass over the answer instead of five keyed look-ups per album.
QVector<AlbumEntry> album_entries(const AnswerMap &answer, int last)
{
    QVector<AlbumEntry> entries(last + 1);
    const QLatin1String prefix("album.");
    for (auto it = answer.cbegin(); it != answer.cend(); ++it) {
        const QStringView key(it.key());
        if (!key.startsWith(prefix))
            continue;
        const qsizetype dot = key.lastIndexOf(QLatin1Char('.'));
        const int n = album_index(key.mid(dot + 1));
        if (n < 1 || n > last)
            continue;
        const QStringView field = key.mid(prefix.size(), dot - prefix.size());
        AlbumEntry &entry = entries[n];
        if (field == QLatin1String("name"))
            entry.name = it.value();
        else if (field == QLatin1String("title"))
            entry.title = it.value();
        else if (field == QLatin1String("parent"))
            entry.parent = it.value();
        else if (field == QLatin1String("tags"))
            entry.tags = it.value();
        else if (field == QLatin1String("info.extrafields"))
            entry.extrafields = it.value();
    }
    return entries;
}

} // namespace

int AlbumTreeBuilder::build(const AnswerMap &answer, QStandardItemModel *model,
                            QString *root_name_out, QString *root_title_out)
{
    if (root_name_out)
        root_name_out->clear();
    if (root_title_out)
        root_title_out->clear();
    if (!model)
        return 0;
    bool ok = false;
    int count = answer.value(QStringLiteral("album_count")).toInt(&ok, 10);
    // An album needs at least one key, so a larger count only describes missing entries.
    count = ok ? qBound(0, count, int(answer.size())) : 0;

    const QVector<AlbumEntry> entries = album_entries(answer, count + 1);
    int root = count + 1;
    for (int n = 1; n <= count && root > count; ++n) {
        if (entries.at(n).parent == QLatin1String("0"))
            root = n;
    }
    // Past the count the entry may still be in the answer, but it is not an album of it.
    // Without a root the tree hangs from the name of that entry, empty when it is missing.
    if (root <= count && root_name_out)
        *root_name_out = entries.at(root).name;
    if (root <= count && root_title_out)
        *root_title_out = decode_html_entities(entries.at(root).title);

    QVector<Album> albums;
    albums.reserve(count);
    for (int n = 1; n <= count; ++n) {
        if (n == root)
            continue;
        const AlbumEntry &entry = entries.at(n);
        const bool tags_supported =
            entry.extrafields.contains(QLatin1String("Tags"), Qt::CaseInsensitive);
        albums.append({entry.name, entry.title, entry.parent,
                       tags_supported ? entry.tags : QString(), tags_supported});
    }
    return build_tree(albums, entries.at(root).name, model);
}

int AlbumTreeBuilder::build_tree(const QVector<Album> &albums, const QString &root_name,
                                 QStandardItemModel *model)
{
    if (!model)
        return 0;
    const int count = int(albums.size());
    QHash<QString, QVector<int>> children;
    children.reserve(count);
    for (int n = 0; n < count; ++n)
        children[albums.at(n).parent].append(n);
    QVector<bool> placed(count, false);

    // First the shape, depth first: which album goes under which placed one, in order.
    struct Node
    {
        int album;
        QVector<int> children; ///< node numbers
    };
    QVector<Node> nodes{Node{-1, {}}}; // node 0 is the model's top level
    struct Frame
    {
        int node;
        const QVector<int> *indices;
        int next;
    };
    QVector<Frame> stack;
    const auto top = children.constFind(root_name);
    if (top != children.constEnd())
        stack.append({0, &top.value(), 0});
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
        const int node = int(nodes.size());
        nodes[frame.node].children.append(node);
        nodes.append(Node{n, {}});
        const auto below = children.constFind(albums.at(n).name);
        if (below != children.constEnd())
            stack.append({node, &below.value(), 0});
    }

    // Then the items, one insertion per parent: a shown model updates its view once per
    // parent instead of once per album. Nodes are in pre-order, so every parent is already
    // in the model when its children are appended and each item learns the model.
    QVector<QStandardItem *> items(nodes.size(), nullptr);
    items[0] = model->invisibleRootItem();
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const QVector<int> &below = nodes.at(i).children;
        if (below.isEmpty())
            continue;
        QList<QStandardItem *> row_items;
        row_items.reserve(below.size());
        for (const int node : below) {
            const Album &album = albums.at(nodes.at(node).album);
            // The server sends what was typed in its web pages HTML-escaped; the name used in
            // requests stays as sent.
            const QString title = decode_html_entities(album.title);
            auto *item = new QStandardItem(title);
            item->setToolTip(title);
            item->setData(album.name, AlbumNameRole);
            item->setData(album.tagsSupported, TagsSupportedRole);
            item->setData(album.tagsSupported ? decode_html_entities(album.tags) : QString(),
                          AlbumTagsRole);
            items[node] = item;
            row_items.append(item);
        }
        items.at(i)->appendRows(row_items);
    }
    return int(nodes.size()) - 1;
}
