/*
 * Drives making a new album. start() takes the parent from the tree's current item, or from the
 * session's root album when none is chosen. It asks the prompter for the album's texts, has the
 * session create it and shows the wait dialog. The title is kept until the session reports
 * albumCreated. slotAlbumCreated then selects the album in the tree, or names it when the tree
 * cannot show it.
 */
#include "newalbumview.h"

#include "gallery/albumroles.h"
#include "gallery/gallerysession.h"
#include "widgets/albumstree.h"
#include "widgets/prompter.h"
#include "widgets/waitdialog.h"

NewAlbumView::NewAlbumView(GallerySession *session, AlbumsTree *tree, WaitDialog *wait,
                           Prompter *prompter, QWidget *window)
    : QObject(window), m_session(session), m_tree(tree), m_wait(wait), m_prompter(prompter),
      m_window(window)
{
    connect(m_session, &GallerySession::albumCreated, this, &NewAlbumView::slotAlbumCreated);
}

bool NewAlbumView::start()
{
    // Checked first, so the user is not asked for texts that could not be sent.
    if (m_session->state() != GallerySession::State::Connected)
        return false;
    QString parentName = m_tree->currentItemData(AlbumNameRole).toString();
    QString parentTitle = m_tree->currentItemData(Qt::DisplayRole).toString();
    // An empty name means no tree item is chosen, so the album goes into the root album.
    if (parentName.isEmpty()) {
        parentName = m_session->rootAlbumName();
        parentTitle = m_session->rootAlbumTitle();
    }
    // The session knows no root album either, so there is nowhere to create the album.
    if (parentName.isEmpty()) {
        m_prompter->warning(m_window, tr("New album"),
                            tr("Choose the album to create the new album in."));
        return false;
    }
    const std::optional<NewAlbumInfo> info =
        m_prompter->askNewAlbum(m_window, parentTitle, m_session->serverType());
    if (!info)
        return false;
    // A refused start is reported with the session's own error text, and no wait dialog is shown.
    if (!m_session->createAlbum(parentName, *info)) {
        m_prompter->warning(m_window, tr("New album"), m_session->errorString());
        return false;
    }
    // Kept for the message in slotAlbumCreated, which receives only the album's name.
    m_title = info->title;
    m_wait->setText(tr("Creating album..."));
    m_wait->start();
    return true;
}

void NewAlbumView::slotAlbumCreated(const QString &albumName)
{
    // True when the new album was found in the reloaded tree and selected there.
    if (m_tree->showAlbum(albumName))
        return;
    // Made, but the list holds only albums the user may add photos to or make albums in.
    m_prompter->information(m_window, tr("New album"),
                            tr("The album \"%1\" was created, but the server does not list it "
                               "among the albums you may add photos to.")
                                .arg(m_title));
}
