#pragma once

#include <QList>
#include <QWidget>

class DescEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidgetItem;

/// Shows the previewed photo and edits the texts of all selected photo items at once.
class PhotoPropEditor : public QWidget
{
    Q_OBJECT

public:
    explicit PhotoPropEditor(QWidget *parent = nullptr);

    /// Previews item; null empties the preview. The fields stay those of the selection.
    void showItem(QListWidgetItem *item);
    /// Forgets the selection and empties the preview and the fields.
    void clearItem();

public slots:
    /// The photo list's complete current selection; the fields show the texts these items share,
    /// and edits go to these items.
    void slotSelectedItemsChanged(const QList<QListWidgetItem *> &items);

private slots:
    void slotHeaderReady();
    void slotSubheaderReady();
    void slotTagsReady();
    void slotDescriptionReady();

private:
    void fillFields();
    /// The text all selected items hold for role; sets shared to false when they differ.
    QString sharedText(int role, bool &shared) const;
    void applyIfEdited(QLineEdit *edit, int role);
    void applyToSelected(int role, const QString &value);

    QLabel *m_preview_label = nullptr;
    QLabel *m_count_label = nullptr;
    QGroupBox *m_header_box = nullptr;
    QLineEdit *m_header_edit = nullptr;
    QGroupBox *m_subheader_box = nullptr;
    QLineEdit *m_subheader_edit = nullptr;
    QGroupBox *m_tags_box = nullptr;
    QLineEdit *m_tags_edit = nullptr;
    QGroupBox *m_description_box = nullptr;
    DescEdit *m_description_edit = nullptr;
    QList<QListWidgetItem *> m_selected_items; // not owned
};
