/*
 * Sits between the thumbnail list and the user's prompts to open, save and close album files, and
 * keeps the last used folder in a string the caller owns and shares. Both open paths refuse while
 * the list is loading and first offer to save unsaved changes, then load the file and remember its
 * folder. save asks for a name when told to or when the album has none, then reports any failure
 * in a dialog. mayClose first asks about unsent photos, then about unsaved changes, and
 * windowTitle marks unsaved changes with a star.
 */
#include "albumdocument.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include "photos/thumbviewer.h"
#include "widgets/prompter.h"

AlbumDocument::AlbumDocument(ThumbViewer *photos, Prompter *prompter, QWidget *window,
                             QString *folder)
    : m_photos(photos), m_prompter(prompter), m_window(window), m_folder(folder)
{}

// Only a path that exists moves the shared folder, so a failed or cancelled choice leaves the last
// good folder in place.
void AlbumDocument::rememberFolder(const QString &path)
{
    if (QFileInfo::exists(path))
        *m_folder = QFileInfo(path).absolutePath();
}

void AlbumDocument::open()
{
    if (m_photos->isLoading() || !maybeSaveChanges())
        return;
    const QString fileName =
        m_prompter->getOpenFileName(m_window, tr("Open album"), *m_folder, tr("G2 albums (*.g2a)"));
    if (fileName.isEmpty())
        return;
    load(fileName);
}

void AlbumDocument::open(const QString &fileName)
{
    if (m_photos->isLoading() || !maybeSaveChanges())
        return;
    load(fileName);
}

void AlbumDocument::load(const QString &fileName)
{
    rememberFolder(fileName);
    m_photos->openAlbum(fileName);
}

bool AlbumDocument::save(bool askName)
{
    QString fileName = m_photos->albumFileName();
    // A false askName still prompts when the album was never saved, so a plain save of a new list
    // behaves like save-as.
    if (askName || fileName.isEmpty()) {
        fileName = m_prompter->getSaveFileName(m_window, tr("Save album"), *m_folder,
                                               tr("G2 albums (*.g2a)"));
        if (fileName.isEmpty())
            return false;
        // Open album lists only *.g2a files.
        if (!fileName.endsWith(QLatin1String(".g2a"), Qt::CaseInsensitive))
            fileName += QLatin1String(".g2a");
    }
    QString error;
    if (!m_photos->saveAlbum(fileName, &error)) {
        m_prompter->critical(m_window, tr("Album not saved"),
                             tr("The album could not be saved to %1:\n%2")
                                 .arg(QDir::toNativeSeparators(fileName), error));
        return false;
    }
    rememberFolder(fileName);
    return true;
}

// For example, a new list with two photos added and both removed has a count of 0 and no file
// name, so it holds nothing to save, while the same list once saved to a file still counts as
// changed.
bool AlbumDocument::hasUnsavedChanges() const
{
    // A new list emptied again holds nothing to save.
    return m_photos->isModified() &&
           (m_photos->count() != 0 || !m_photos->albumFileName().isEmpty());
}

bool AlbumDocument::maybeSaveChanges()
{
    if (!hasUnsavedChanges())
        return true;
    // Save returns whatever save gives, so a failed or cancelled save also stops the open or close
    // that asked; Cancel falls through to false.
    switch (m_prompter->askSaveChanges(m_window, m_photos->albumFileName())) {
    case Prompter::SaveChoice::Save:
        return save(false);
    case Prompter::SaveChoice::Discard:
        return true;
    case Prompter::SaveChoice::Cancel:
        break;
    }
    return false;
}

bool AlbumDocument::mayClose(bool askUnsent)
{
    // For example, 10 photos with 7 sent gives 3 unsent, and the question is asked only when
    // askUnsent is set.
    const int unsent = m_photos->count() - m_photos->sentCount();
    if (askUnsent && unsent > 0 &&
        m_prompter->question(
            m_window, tr("Photos not sent"),
            tr("%n photo(s) of the list have not been sent yet. Close anyway?", nullptr, unsent),
            QMessageBox::Yes) != QMessageBox::Yes)
        return false;
    return maybeSaveChanges();
}

QString AlbumDocument::windowTitle() const
{
    const QString file = m_photos->albumFileName();
    const QString mark = hasUnsavedChanges() ? QStringLiteral("*") : QString();
    if (file.isEmpty() && mark.isEmpty())
        return QCoreApplication::translate("MainWindow", "Velbrin");
    // For example, a modified /a/trip.g2a gives "trip.g2a* – Velbrin", and a modified list with no
    // file gives "untitled* – Velbrin".
    return tr("%1%2 – Velbrin")
        .arg(file.isEmpty() ? tr("untitled") : QFileInfo(file).fileName(), mark);
}
