#include "albumtreebuilder.h"

#include <cstring>
#include <deque>
#include <utility>

namespace {

using Text = AlbumTree::Text;

// One album as the placing pass reads it: its name and parent as keys, the rest as texts.
struct Source
{
    QByteArrayView name;
    QByteArrayView parent;
    Text nameText;
    Text title;
    Text tags;
    bool tagsSupported = false;
    bool writable = true;
};

// Names to group numbers, open addressing over views. Names are short (album ids): a byte-wise
// FNV-1a costs far less than Qt's seeded hash of a view, which took a quarter of the build.
class NameTable
{
public:
    explicit NameTable(qsizetype expected)
    {
        size_t capacity = 16;
        while (capacity < size_t(expected) * 2 + 2)
            capacity *= 2;
        m_mask = capacity - 1;
        m_keys.resize(capacity);
        m_values.assign(capacity, -1);
    }
    /// The group of key; a new one, numbered count, when key is new (count then grows).
    int add(QByteArrayView key, int *count)
    {
        size_t i = slot(key);
        if (m_values[i] < 0) {
            m_keys[i] = key;
            m_values[i] = (*count)++;
        }
        return m_values[i];
    }
    /// The group of key, or -1.
    int find(QByteArrayView key) const { return m_values[slot(key)]; }

private:
    size_t slot(QByteArrayView key) const
    {
        quint64 h = 14695981039346656037ull;
        for (const char c : key)
            h = (h ^ uchar(c)) * 1099511628211ull;
        size_t i = size_t(h ^ (h >> 32)) & m_mask;
        // An empty view may have no data pointer at all, which memcmp must not be given.
        while (m_values[i] >= 0 && (m_keys[i].size() != key.size() ||
                                    (!key.isEmpty() && std::memcmp(m_keys[i].data(), key.data(),
                                                                   size_t(key.size())) != 0)))
            i = (i + 1) & m_mask;
        return i;
    }

    std::vector<QByteArrayView> m_keys;
    std::vector<int> m_values;
    size_t m_mask = 0;
};

// Places the albums below root depth first, as the list orders them, in one vector of nodes.
// Children are found through the names: albums sharing a name share one list of children, so
// the first one placed takes them, as a map from parent name to children would.
AlbumTree place(const std::vector<Source> &albums, QByteArrayView root, QByteArray text)
{
    AlbumTree tree;
    tree.text = std::move(text);
    const int count = int(albums.size());
    NameTable groups(count + 1);
    int groupCount = 0;
    const int rootGroup = groups.add(root, &groupCount);
    std::vector<int> nameGroup(count);
    for (int n = 0; n < count; ++n)
        nameGroup[n] = groups.add(albums[n].name, &groupCount);
    // The children of each name in list order, as linked lists through next.
    std::vector<int> head(groupCount, -1);
    std::vector<int> tail(groupCount, -1);
    std::vector<int> next(count, -1);
    for (int n = 0; n < count; ++n) {
        const int g = groups.find(albums[n].parent);
        if (g < 0)
            continue; // nothing of that name is ever placed
        (tail[g] < 0 ? head[g] : next[tail[g]]) = n;
        tail[g] = n;
    }

    std::vector<bool> placed(count, false);
    struct Frame
    {
        int node;
        int cursor; ///< the next album of the list of children, -1 at the end
    };
    std::vector<Frame> stack;
    tree.nodes.reserve(count + 1);
    if (head[rootGroup] >= 0)
        stack.push_back({0, head[rootGroup]});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.cursor < 0) {
            stack.pop_back();
            continue;
        }
        const int n = frame.cursor;
        frame.cursor = next[n];
        if (placed[n])
            continue;
        placed[n] = true;
        const int parent = frame.node;
        const int node = int(tree.nodes.size());
        AlbumTree::Node made;
        made.parent = parent;
        made.row = tree.nodes[parent].childCount++;
        made.name = albums[n].nameText;
        made.title = albums[n].title;
        made.tags = albums[n].tags;
        made.tagsSupported = albums[n].tagsSupported;
        made.writable = albums[n].writable;
        tree.nodes.push_back(made);
        const int below = head[nameGroup[n]];
        if (below >= 0)
            stack.push_back({node, below});
    }

    // Each node's children as one run, in row order.
    int offset = 0;
    for (AlbumTree::Node &node : tree.nodes) {
        node.firstChild = offset;
        offset += node.childCount;
    }
    tree.children.resize(offset);
    for (int n = 1; n < int(tree.nodes.size()); ++n) {
        const AlbumTree::Node &node = tree.nodes[n];
        tree.children[tree.nodes[node.parent].firstChild + node.row] = n;
    }
    return tree;
}

// Index n of a key "album.<field>.<n>" written as QString::number writes it, else 0.
int album_index(QByteArrayView digits)
{
    if (digits.isEmpty() || digits.size() > 9 || digits.front() == '0')
        return 0;
    int n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

enum Field
{
    NameField,
    TitleField,
    ParentField,
    TagsField,
    ExtraField,
    PermsAddField,
    FieldCount,
    NoField = FieldCount,
};

Field field_of(QByteArrayView key, int *n)
{
    // Most lines of a list are other fields of an album: told apart by their prefix alone.
    static constexpr QByteArrayView prefixes[FieldCount] = {"album.name.",
                                                            "album.title.",
                                                            "album.parent.",
                                                            "album.tags.",
                                                            "album.info.extrafields.",
                                                            "album.perms.add."};
    if (key.size() < 8 || std::memcmp(key.data(), "album.", 6) != 0)
        return NoField;
    for (int field = 0; field < FieldCount; ++field) {
        const QByteArrayView prefix = prefixes[field];
        if (key.size() > prefix.size() && key[6] == prefix[6] &&
            std::memcmp(key.data() + 7, prefix.data() + 7, size_t(prefix.size() - 7)) == 0) {
            *n = album_index(key.sliced(prefix.size()));
            return *n > 0 ? Field(field) : NoField;
        }
    }
    return NoField;
}

struct Slot
{
    Text fields[FieldCount];
    unsigned set = 0;
};

class Reader
{
public:
    explicit Reader(const AnswerMap &answer) : m_answer(answer) {}

    QByteArrayView bytes(const Text &text) const
    {
        if (text.size < 0)
            return QByteArrayView();
        return QByteArrayView(m_answer.text().constData() + text.offset, text.size);
    }
    QString string(const Text &text) const
    {
        return text.size < 0 ? QString() : answer_text(bytes(text), text.escaped);
    }
    // The text as a key: its bytes, decoded first when it holds escapes.
    QByteArrayView key(const Text &text)
    {
        if (!text.escaped)
            return bytes(text);
        m_decoded.push_back(string(text).toUtf8());
        return m_decoded.back();
    }
    bool mentionsTags(const Text &text) const
    {
        const QByteArrayView raw = bytes(text);
        bool ascii = !text.escaped;
        for (qsizetype i = 0; ascii && i < raw.size(); ++i)
            ascii = uchar(raw[i]) < 0x80;
        if (!ascii)
            return string(text).contains(QLatin1String("Tags"), Qt::CaseInsensitive);
        for (qsizetype i = 0; i + 4 <= raw.size(); ++i) {
            if ((raw[i] | 0x20) == 't' && (raw[i + 1] | 0x20) == 'a' &&
                (raw[i + 2] | 0x20) == 'g' && (raw[i + 3] | 0x20) == 's')
                return true;
        }
        return false;
    }

private:
    const AnswerMap &m_answer;
    std::deque<QByteArray> m_decoded; // keeps the decoded keys in place
};

} // namespace

AlbumTree AlbumTreeBuilder::tree_of(const QVector<Album> &albums, const QString &root_name)
{
    QByteArray text;
    const auto add = [&text](const QString &string) {
        if (string.isNull())
            return Text{};
        const qsizetype offset = text.size();
        text += string.toUtf8();
        return Text{offset, int(text.size() - offset), false};
    };
    std::vector<Text> names(albums.size());
    std::vector<Text> parents(albums.size());
    std::vector<Source> sources(albums.size());
    for (qsizetype n = 0; n < albums.size(); ++n) {
        const Album &album = albums.at(n);
        Source &source = sources[n];
        source.nameText = add(album.name);
        parents[n] = add(album.parent);
        source.title = add(album.title);
        source.tags = album.tagsSupported ? add(album.tags) : Text{};
        source.tagsSupported = album.tagsSupported;
        source.writable = album.writable;
    }
    const Text root = add(root_name);
    // The views point into text, which is complete now.
    const auto view = [&text](const Text &t) {
        return t.size < 0 ? QByteArrayView() : QByteArrayView(text.constData() + t.offset, t.size);
    };
    for (qsizetype n = 0; n < albums.size(); ++n) {
        sources[n].name = view(sources[n].nameText);
        sources[n].parent = view(parents[n]);
    }
    const QByteArrayView rootView = view(root);
    return place(sources, rootView, text);
}

AlbumTree AlbumTreeBuilder::tree_of(const AnswerMap &answer, QString *root_name_out,
                                    QString *root_title_out)
{
    if (root_name_out)
        root_name_out->clear();
    if (root_title_out)
        root_title_out->clear();
    bool ok = false;
    int count = answer.value(QStringLiteral("album_count")).toInt(&ok, 10);
    // An album needs at least one key, so a larger count only describes missing entries.
    count = ok ? qBound(0, count, int(answer.lines().size())) : 0;

    // One pass over the lines instead of five keyed look-ups per album; a later line wins.
    std::vector<Slot> albumSlots(size_t(count) + 2);
    qsizetype filled = 0;
    for (const AnswerMap::Line &line : answer.lines()) {
        int n = 0;
        QByteArray decodedKey;
        if (line.escaped)
            decodedKey = answer.keyOf(line).toUtf8();
        const Field field =
            field_of(line.escaped ? QByteArrayView(decodedKey) : answer.rawKey(line), &n);
        if (field == NoField || n > count + 1)
            continue;
        Slot &slot = albumSlots[n];
        if (!(slot.set & (1u << field))) {
            slot.set |= 1u << field;
            ++filled;
        }
        if (line.valueSize < 0)
            slot.fields[field] = Text{}; // a key without "=" reads as no value
        else
            slot.fields[field] = Text{line.start + line.keySize + 1, line.valueSize, line.escaped};
    }
    // Each filled field is a key of its own, and so is album_count: only a count above that
    // needs the distinct keys counted.
    if (count > filled + 1)
        count = int(qMin<qsizetype>(count, answer.size()));

    Reader reader(answer);
    int root = count + 1;
    for (int n = 1; n <= count && root > count; ++n) {
        if (reader.key(albumSlots[n].fields[ParentField]) == QByteArrayView("0"))
            root = n;
    }
    // Past the count the entry may still be in the answer, but it is not an album of it.
    // Without a root the tree hangs from the name of that entry, empty when it is missing.
    const Slot &rootSlot = albumSlots[root];
    if (root <= count && root_name_out)
        *root_name_out = reader.string(rootSlot.fields[NameField]);
    if (root <= count && root_title_out)
        *root_title_out = decode_html_entities(reader.string(rootSlot.fields[TitleField]));

    std::vector<Source> sources;
    sources.reserve(count);
    for (int n = 1; n <= count; ++n) {
        if (n == root)
            continue;
        const Slot &slot = albumSlots[n];
        Source source;
        source.nameText = slot.fields[NameField];
        source.name = reader.key(source.nameText);
        source.parent = reader.key(slot.fields[ParentField]);
        source.title = slot.fields[TitleField];
        source.tagsSupported = reader.mentionsTags(slot.fields[ExtraField]);
        // core.addDataItem; a list asked without permissions has none, which closes nothing.
        source.writable = reader.key(slot.fields[PermsAddField]) != QByteArrayView("false");
        if (source.tagsSupported)
            source.tags = slot.fields[TagsField];
        sources.push_back(source);
    }
    const QByteArrayView rootKey = reader.key(rootSlot.fields[NameField]);
    return place(sources, rootKey, answer.text());
}

int AlbumTreeBuilder::build_tree(const QVector<Album> &albums, const QString &root_name,
                                 AlbumTreeModel *model)
{
    if (!model)
        return 0;
    AlbumTree tree = tree_of(albums, root_name);
    const int made = tree.albumCount();
    model->setTree(std::move(tree));
    return made;
}

int AlbumTreeBuilder::build(const AnswerMap &answer, AlbumTreeModel *model, QString *root_name,
                            QString *root_title)
{
    if (!model) {
        if (root_name)
            root_name->clear();
        if (root_title)
            root_title->clear();
        return 0;
    }
    AlbumTree tree = tree_of(answer, root_name, root_title);
    const int made = tree.albumCount();
    model->setTree(std::move(tree));
    return made;
}
