#pragma once

#include <QDialog>

#include "gallery/connectionsettings.h"
#include "gallery/newalbuminfo.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

/// Asks for the texts of an album to make on the server: a title, which it needs, a summary
/// and a description; it names the album the new one goes into.
class NewAlbumDialog : public QDialog
{
    Q_OBJECT

public:
    /// parentTitle: the album the new one is made in, as the album tree shows it.
    explicit NewAlbumDialog(const QString &parentTitle, QWidget *parent = nullptr);

    /// The texts typed; the title without the spaces around it.
    NewAlbumInfo info() const;
    /// The kind of server the album is made on: what becomes of the summary depends on it.
    void setServerType(ServerType server);

private:
    void slotTitleChanged();

    QLineEdit *m_titleEdit;
    QLineEdit *m_summaryEdit;
    /// Says, for Gallery2, that the summary is not kept.
    QLabel *m_summaryNote;
    QPlainTextEdit *m_descriptionEdit;
    QDialogButtonBox *m_buttons;
};
