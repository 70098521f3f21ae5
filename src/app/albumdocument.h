#pragma once

#include <QCoreApplication>
#include <QString>

class Prompter;
class QWidget;
class ThumbViewer;

/// The photo list as a document: its album file, whether it has unsaved changes, saving
/// under a name the user gives, and asking before changes are dropped.
class AlbumDocument
{
    Q_DECLARE_TR_FUNCTIONS(AlbumDocument)

public:
    /// window parents the dialogs; folder is where file dialogs open and is updated to the
    /// folder of the file chosen last. None is owned.
    AlbumDocument(ThumbViewer *photos, Prompter *prompter, QWidget *window, QString *folder);

    /// Asks for a name when askName is set or the list has no file yet; a name without
    /// ".g2a" gets it. Says so when the file cannot be written. False when not saved.
    bool save(bool askName);
    /// Asks for an album file and loads it, after asking about unsaved changes.
    void open();
    /// Loads the album file fileName, after asking about unsaved changes.
    void open(const QString &fileName);
    /// Asks Save / Discard / Cancel when the list has unsaved changes; false for Cancel or a
    /// save that failed.
    bool maybeSaveChanges();
    /// Before the list goes: asks about photos not sent yet (when askUnsent) and about unsaved
    /// changes; false when the user keeps the list.
    bool mayClose(bool askUnsent);
    bool hasUnsavedChanges() const;
    /// "holiday.g2a* – Velbrin", or "Velbrin" for a new list without changes.
    QString windowTitle() const;

private:
    void rememberFolder(const QString &path);
    /// Loads fileName once the questions are answered.
    void load(const QString &fileName);

    ThumbViewer *m_photos;
    Prompter *m_prompter;
    QWidget *m_window;
    QString *m_folder;
};
