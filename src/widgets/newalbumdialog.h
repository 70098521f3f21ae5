#pragma once

#include <QDialog>

#include "gallery/newalbuminfo.h"

class QDialogButtonBox;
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

private:
    void slotTitleChanged();

    QLineEdit *m_titleEdit;
    QLineEdit *m_summaryEdit;
    QPlainTextEdit *m_descriptionEdit;
    QDialogButtonBox *m_buttons;
};
