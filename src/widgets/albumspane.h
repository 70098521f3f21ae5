#pragma once

#include <QWidget>

class AlbumsTree;
class QTextEdit;

/// The window's left pane: the album tree and, under it, the tags of the selected album.
class AlbumsPane : public QWidget
{
    Q_OBJECT

public:
    explicit AlbumsPane(QWidget *parent = nullptr);

    AlbumsTree *tree() const { return m_tree; }
    void clearTags();
    /// Shows or hides the pane; shown in a splitter, it gets a usable width back.
    void setShown(bool show);

private:
    void slotShowTags(const QString &tags);

    AlbumsTree *m_tree;
    QTextEdit *m_tagsEdit;
};
