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

namespace {

QGroupBox *boxAround(const QString &title, QWidget *field)
{
    auto *box = new QGroupBox(title);
    auto *layout = new QHBoxLayout(box);
    layout->addWidget(field);
    return box;
}

} // namespace

PhotoPropEditor::PhotoPropEditor(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(330);

    m_preview_label = new QLabel(tr("Preview"), this);
    m_preview_label->setFixedSize(324, 244);
    m_preview_label->setAlignment(Qt::AlignCenter);
    m_preview_label->setContentsMargins(0, 0, 0, 20);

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
    layout->addWidget(m_header_box);
    layout->addWidget(m_subheader_box);
    layout->addWidget(m_tags_box);
    layout->addWidget(m_description_box);
    layout->setContentsMargins(1, 0, 4, 0);
}

void PhotoPropEditor::showItem(QListWidgetItem *item)
{
    if (!item)
        return;
    m_current_item = item;

    m_preview_label->setToolTip(item->data(ImgPathRole).toString());
    m_preview_label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_preview_label->setPixmap(item->data(PreviewRole).value<QPixmap>());

    m_header_edit->setText(item->data(HeaderRole).toString());
    m_subheader_edit->setText(item->data(SubheaderRole).toString());
    m_tags_edit->setText(item->data(TagsRole).toString());
    m_description_edit->setPlainText(item->data(DescriptionRole).toString());
}

void PhotoPropEditor::clearItem()
{
    m_current_item = nullptr;
    m_preview_label->clear();
    m_header_edit->clear();
    m_subheader_edit->clear();
    m_tags_edit->clear();
    m_description_edit->clear();
    m_selected_items.clear();
}

void PhotoPropEditor::slotSelectedItemsChanged(const QList<QListWidgetItem *> &items)
{
    m_selected_items = items;
}

void PhotoPropEditor::slotHeaderReady()
{
    applyToSelected(HeaderRole, m_header_edit->text());
}

void PhotoPropEditor::slotSubheaderReady()
{
    applyToSelected(SubheaderRole, m_subheader_edit->text());
}

void PhotoPropEditor::slotTagsReady()
{
    applyToSelected(TagsRole, m_tags_edit->text());
}

void PhotoPropEditor::slotDescriptionReady()
{
    applyToSelected(DescriptionRole, m_description_edit->document()->toPlainText());
}

void PhotoPropEditor::applyToSelected(int role, const QString &value)
{
    for (QListWidgetItem *item : std::as_const(m_selected_items)) {
        if (item)
            item->setData(role, value);
    }
}
