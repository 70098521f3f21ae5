/*
 * Builds the new-album form. It shows the parent album as plain text, then title, summary and
 * description fields, each labelled through FieldLabel so its mnemonic and screen-reader name come
 * from the label text. OK stays disabled until the title has a non-blank character, and info()
 * hands back the three texts. setServerType shows or hides a note saying the summary is not kept.
 * The constructor sets Gallery2, so a caller on Piwigo must call setServerType afterwards.
 */
#include "newalbumdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/fieldlabel.h"

NewAlbumDialog::NewAlbumDialog(const QString &parentTitle, QWidget *parent)
    : QDialog(parent), m_titleEdit(new QLineEdit(this)), m_summaryEdit(new QLineEdit(this)),
      m_summaryNote(new QLabel(this)), m_descriptionEdit(new QPlainTextEdit(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(tr("New album"));
    setMinimumWidth(420);

    auto *parentLabel = new QLabel(parentTitle, this);
    parentLabel->setObjectName(QStringLiteral("parentLabel"));
    // An album title is the user's text, never markup.
    parentLabel->setTextFormat(Qt::PlainText);
    m_titleEdit->setObjectName(QStringLiteral("titleEdit"));
    m_summaryEdit->setObjectName(QStringLiteral("summaryEdit"));
    m_summaryNote->setObjectName(QStringLiteral("summaryNote"));
    m_summaryNote->setWordWrap(true);
    m_descriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
    // Tab moves to the next widget instead of typing a tab character, so the whole form can be
    // walked with the keyboard.
    m_descriptionEdit->setTabChangesFocus(true);

    auto *form = new QFormLayout;
    form->addRow(tr("Create under:"), parentLabel);
    const auto addField = [this, form](const QString &text, QWidget *field) {
        form->addRow(new FieldLabel(text, field, this), field);
    };
    addField(tr("&Title:"), m_titleEdit);
    addField(tr("&Summary:"), m_summaryEdit);
    // The empty label puts the note in the field column, right under the summary field.
    form->addRow(QString(), m_summaryNote);
    addField(tr("&Description:"), m_descriptionEdit);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_titleEdit, &QLineEdit::textChanged, this, &NewAlbumDialog::slotTitleChanged);
    // Called once by hand because the title starts empty, so OK starts disabled.
    slotTitleChanged();
    setServerType(ServerType::Gallery2);
    m_titleEdit->setFocus();
}

void NewAlbumDialog::setServerType(ServerType server)
{
    // Gallery2's new-album command has no summary: say so before anyone types one.
    const bool dropped = server != ServerType::Piwigo;
    m_summaryNote->setText(dropped ? tr("Gallery2 does not keep a summary for a new album: add "
                                        "it in the gallery's web pages.")
                                   : QString());
    m_summaryNote->setVisible(dropped);
    m_summaryEdit->setToolTip(dropped ? m_summaryNote->text()
                                      : tr("Piwigo shows it before the description."));
}

NewAlbumInfo NewAlbumDialog::info() const
{
    // Only the title is trimmed; the summary and description are passed on exactly as typed.
    return {m_titleEdit->text().trimmed(), m_summaryEdit->text(), m_descriptionEdit->toPlainText()};
}

void NewAlbumDialog::slotTitleChanged()
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!m_titleEdit->text().trimmed().isEmpty());
}
