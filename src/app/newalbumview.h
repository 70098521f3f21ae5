#pragma once

#include <QObject>
#include <QString>

class AlbumsTree;
class GallerySession;
class Prompter;
class QWidget;
class WaitDialog;

/// The "New album…" workflow: asks for the texts of an album in the album selected in the tree
/// (with none selected, in the gallery's root album), has the session make it, and selects it
/// once the tree is loaded again, which makes it the upload album. The window shows the
/// session's failures, refusals among them.
class NewAlbumView : public QObject
{
    Q_OBJECT

public:
    /// None is owned; window parents the view and its questions.
    NewAlbumView(GallerySession *session, AlbumsTree *tree, WaitDialog *wait, Prompter *prompter,
                 QWidget *window);

    /// Asks for the album and starts making it; false when nothing was started (not
    /// connected, no album to make it in, cancelled, or another command in flight).
    bool start();

private:
    void slotAlbumCreated(const QString &albumName);

    GallerySession *m_session;
    AlbumsTree *m_tree;
    WaitDialog *m_wait;
    Prompter *m_prompter;
    QWidget *m_window;
    QString m_title; ///< of the album being made
};
