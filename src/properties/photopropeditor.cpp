/*
 * Builds a fixed-width panel with a preview of one photo item, a count of the selected items, and
 * four text fields in titled group boxes. slotSelectedItemsChanged keeps the selection as unowned
 * pointers, and fillFields shows in each field the text all selected items share for its role, or
 * an empty field marked "different values". A field that reports it is done writes its text to
 * every selected item, but only if the user changed it since the last fill. showItem sets the
 * preview apart from the selection.
 */
#include "photopropeditor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPixmap>
#include <QTextDocument>
#include <QVBoxLayout>

#include "photos/photoitem.h"
#include "properties/descedit.h"

#include <type_traits>

namespace {

QGroupBox *boxAround(const QString &title, QWidget *field)
{
    auto *box = new QGroupBox(title);
    auto *layout = new QHBoxLayout(box);
    // Tight margins: at the window's smallest height the preview, the selection count and
    // the four fields must all fit without overlapping.
    layout->setContentsMargins(6, 2, 6, 4);
    layout->addWidget(field);
    return box;
}

} // namespace

PhotoPropEditor::PhotoPropEditor(QWidget *parent) : QWidget(parent)
{
    // The preview's 324 plus the layout's side margins of 1 and 4 make 329, which fits inside 330.
    setFixedWidth(330);

    m_preview_label = new QLabel(tr("Preview"), this);
    // Its text goes when a picture comes; a screen reader still names it.
    m_preview_label->setAccessibleName(tr("Preview"));
    // Previews fit 320 x 240 (ThumbnailLoader::previewBox()); the count of selected photos stands
    // right below.
    m_preview_label->setFixedSize(324, 240);
    m_preview_label->setAlignment(Qt::AlignCenter);

    m_count_label = new QLabel(this);
    m_count_label->setObjectName(QStringLiteral("selectionCountLabel"));

    m_header_edit = new QLineEdit;
    connect(m_header_edit, &QLineEdit::editingFinished, this, &PhotoPropEditor::slotHeaderReady);
    m_header_box = boxAround(tr("Header"), m_header_edit);

    m_subheader_edit = new QLineEdit;
    connect(m_subheader_edit, &QLineEdit::editingFinished, this,
            &PhotoPropEditor::slotSubheaderReady);
    m_subheader_box = boxAround(tr("Subheader"), m_subheader_edit);

    m_tags_edit = new QLineEdit;
    m_tags_edit->setToolTip(tr("Tags are comma separated values"));
    connect(m_tags_edit, &QLineEdit::editingFinished, this, &PhotoPropEditor::slotTagsReady);
    m_tags_box = boxAround(tr("Tags"), m_tags_edit);

    m_description_edit = new DescEdit;
    connect(m_description_edit, &DescEdit::signalDescriptionReady, this,
            &PhotoPropEditor::slotDescriptionReady);
    m_description_box = boxAround(tr("Description"), m_description_edit);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_preview_label, 0, Qt::AlignHCenter);
    layout->addWidget(m_count_label);
    layout->addWidget(m_header_box);
    layout->addWidget(m_subheader_box);
    layout->addWidget(m_tags_box);
    layout->addWidget(m_description_box);
    layout->setContentsMargins(1, 0, 4, 0);

    // With nothing selected yet this shows "No photo selected" and empty fields without
    // placeholders, and it clears every modified flag.
    fillFields();
}

void PhotoPropEditor::showItem(QListWidgetItem *item)
{
    if (!item) {
        m_preview_label->clear();
        m_preview_label->setToolTip(QString());
        return;
    }
    m_preview_label->setToolTip(item->data(ImgPathRole).toString());
    // Previews keep the photo's shape: a panorama stands in the middle of the box.
    m_preview_label->setAlignment(Qt::AlignCenter);
    // Never waits for a decode: a preview not at hand comes with signalPicturesChanged.
    m_preview_label->setPixmap(item->data(PreviewAtHandRole).value<QPixmap>());
}

void PhotoPropEditor::clearItem()
{
    showItem(nullptr);
    m_selected_items.clear();
    fillFields();
}

void PhotoPropEditor::slotSelectedItemsChanged(const QList<QListWidgetItem *> &items)
{
    // fillFields overwrites the fields and resets their modified flags, so text typed but not yet
    // reported is never written to the new selection.
    m_selected_items = items;
    fillFields();
}

void PhotoPropEditor::fillFields()
{
    const int count = int(m_selected_items.size());
    // None selected is a text of its own, not a plural form of 0.
    m_count_label->setText(count == 0 ? tr("No photo selected")
                                      : tr("%n photo(s) selected", nullptr, count));

    // Generic lambda: if constexpr picks the QLineEdit calls or DescEdit's QTextEdit calls, and
    // the branch not taken is never instantiated. For headers "Beach" and "Beach" the field reads
    // Beach; for "Beach" and "Hill" it is empty and shows "different values".
    const auto fill = [this](auto *edit, int role) {
        bool shared = true;
        const QString text = sharedText(role, shared);
        edit->setPlaceholderText(shared ? QString() : tr("different values"));
        if constexpr (std::is_same_v<decltype(edit), QLineEdit *>) {
            edit->setText(text);
            edit->setModified(false);
        } else {
            edit->setPlainText(text);
            edit->document()->setModified(false);
        }
    };
    fill(m_header_edit, HeaderRole);
    fill(m_subheader_edit, SubheaderRole);
    fill(m_tags_edit, TagsRole);
    fill(m_description_edit, DescriptionRole);
}

// Stops at the first item whose text differs from the first item's; an empty selection counts as
// shared, so no placeholder shows. A missing value reads as empty text.
QString PhotoPropEditor::sharedText(int role, bool &shared) const
{
    shared = true;
    if (m_selected_items.isEmpty())
        return QString();
    const QString first = m_selected_items.first()->data(role).toString();
    for (const QListWidgetItem *item : m_selected_items) {
        if (item->data(role).toString() != first) {
            shared = false;
            return QString();
        }
    }
    return first;
}

void PhotoPropEditor::slotHeaderReady()
{
    applyIfEdited(m_header_edit, HeaderRole);
}

void PhotoPropEditor::slotSubheaderReady()
{
    applyIfEdited(m_subheader_edit, SubheaderRole);
}

void PhotoPropEditor::slotTagsReady()
{
    applyIfEdited(m_tags_edit, TagsRole);
}

void PhotoPropEditor::slotDescriptionReady()
{
    // QTextEdit keeps its modified flag in its document; DescEdit signals on every Return and
    // focus loss, so this check drops the signals that follow no typing.
    QTextDocument *document = m_description_edit->document();
    if (!document->isModified())
        return;
    // Cleared before writing, so the next signal without new typing writes nothing.
    document->setModified(false);
    m_description_edit->setPlaceholderText(QString());
    applyToSelected(DescriptionRole, document->toPlainText());
}

// An untouched field may stand for differing texts, so only a changed one is written.
void PhotoPropEditor::applyIfEdited(QLineEdit *edit, int role)
{
    if (!edit->isModified())
        return;
    edit->setModified(false);
    edit->setPlaceholderText(QString());
    applyToSelected(role, edit->text());
}

void PhotoPropEditor::applyToSelected(int role, const QString &value)
{
    // std::as_const keeps the range-for from detaching the shared QList; null entries are skipped.
    for (QListWidgetItem *item : std::as_const(m_selected_items)) {
        if (item)
            item->setData(role, value);
    }
}
