#pragma once

#include "gallery/answerparser.h"

class QStandardItemModel;

#include <QString>
#include <QVector>

/// Builds the album tree of an album list into the album model.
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
    };

    /// Appends the albums below the album root_name to model, depth first, each album's
    /// children in list order. Every album is placed at most once, so parent cycles end and a
    /// name shared by two albums gives its children to the first one placed. Titles and tags
    /// are decoded; the name stays as sent, for requests. Returns the number of items made.
    static int build_tree(const QVector<Album> &albums, const QString &root_name,
                          QStandardItemModel *model);

    /// Appends the albums of a fetch-albums-prune answer below its root album (the first one
    /// with parent "0") to model, as build_tree does, children in index order. Returns the
    /// number of items made.
    /// *root_name and *root_title (when given) receive the root album's name and its title
    /// decoded; both are empty when the answer names no root.
    static int build(const AnswerMap &answer, QStandardItemModel *model,
                     QString *root_name = nullptr, QString *root_title = nullptr);
};
