#pragma once

#include "gallery/answerparser.h"

class QStandardItemModel;

/// Builds the album tree of a fetch-albums-prune answer into the album model.
class AlbumTreeBuilder
{
public:
    /// Appends the albums below the root album (the first one with parent "0") to model,
    /// depth first, each album's children in index order. Every album index is placed at most
    /// once, so parent cycles end and a name shared by two albums gives its children to the
    /// first one placed. Returns the number of items made.
    /// *root_name and *root_title (when given) receive the root album's name and its title
    /// decoded; both are empty when the answer names no root.
    static int build(const AnswerMap &answer, QStandardItemModel *model,
                     QString *root_name = nullptr, QString *root_title = nullptr);
};
