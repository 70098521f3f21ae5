#pragma once

#include <QString>
#include <QVector>

#include "gallery/albumtreemodel.h"
#include "gallery/answerparser.h"

/// Builds the album tree of an album list. The building functions touch no model and may run
/// on any thread; the overloads taking a model show the tree in it.
class AlbumTreeBuilder
{
public:
    /// One album of a list, its texts as the server sent them (HTML-escaped).
    struct Album
    {
        QString name;
        QString title;
        QString parent;
        QString tags;
        bool tagsSupported = false;
        bool writable = true; ///< the account may add photos to it
    };

    /// The albums below the album root_name, depth first, each album's children in list
    /// order. Every album is placed at most once, so parent cycles end and a name shared by
    /// two albums gives its children to the first one placed. Titles and tags are decoded when
    /// shown; the name stays as sent, for requests.
    static AlbumTree tree_of(const QVector<Album> &albums, const QString &root_name);

    /// The albums of a fetch-albums-prune answer below its root album (the first one with
    /// parent "0"), as tree_of places them, children in index order. The tree keeps the
    /// answer's text and points into it.
    /// *root_name and *root_title (when given) receive the root album's name and its title
    /// decoded; both are empty when the answer names no root.
    static AlbumTree tree_of(const AnswerMap &answer, QString *root_name = nullptr,
                             QString *root_title = nullptr);

    /// tree_of(albums, root_name) shown in model (replacing its tree); returns the number of
    /// albums placed.
    static int build_tree(const QVector<Album> &albums, const QString &root_name,
                          AlbumTreeModel *model);
    /// tree_of(answer, ...) shown in model (replacing its tree); returns the number of albums
    /// placed.
    static int build(const AnswerMap &answer, AlbumTreeModel *model, QString *root_name = nullptr,
                     QString *root_title = nullptr);
};
