#pragma once

#include <QList>
#include <QWidget>

class DescEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidgetItem;

/// Shows the current photo and writes the typed texts into every selected photo item.
class PhotoPropEditor : public QWidget
{
    Q_OBJECT

public:
    explicit PhotoPropEditor(QWidget *parent = nullptr);

    /// Shows item (not null); filling the fields writes nothing back.
    void showItem(QListWidgetItem *item);
    void clearItem();

public slots:
    /// The photo list's complete current selection; edits go to these items.
    void slotSelectedItemsChanged(const QList<QListWidgetItem *> &items);

private slots:
    void slotHeaderReady();
    void slotSubheaderReady();
    void slotTagsReady();
    void slotDescriptionReady();

private:
    void applyToSelected(int role, const QString &value);

    QLabel *m_preview_label = nullptr;
    QGroupBox *m_header_box = nullptr;
    QLineEdit *m_header_edit = nullptr;
    QGroupBox *m_subheader_box = nullptr;
    QLineEdit *m_subheader_edit = nullptr;
    QGroupBox *m_tags_box = nullptr;
    QLineEdit *m_tags_edit = nullptr;
    QGroupBox *m_description_box = nullptr;
    DescEdit *m_description_edit = nullptr;
    QListWidgetItem *m_current_item = nullptr; // not owned
    QList<QListWidgetItem *> m_selected_items; // not owned
};
