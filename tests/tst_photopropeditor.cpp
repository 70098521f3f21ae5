/*
 * Tests PhotoPropEditor, the panel next to a ThumbViewer that shows a preview, a selection count
 * and header, subheader, tags and description fields, and writes edits back into the selected list
 * items' data roles. EditorFixture puts the list and the editor in one widget and connects the
 * list's selection signal twice: to the editor's selection slot, and to a lambda that calls
 * showItem with the list's shown item. fieldIn finds each field by the title of its group box. The
 * tests select rows, then type and press Return or move focus away, and read the roles back from
 * the items.
 */
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include "photos/photoitem.h"
#include "photos/thumbnailloader.h"
#include "photos/thumbviewer.h"
#include "properties/descedit.h"
#include "properties/photopropeditor.h"
#include "support/photofixtures.h"

namespace {

// Returns the first Field inside the first group box whose title matches exactly, or null when no
// box has that title.
template <typename Field> Field *fieldIn(PhotoPropEditor &editor, const QString &boxTitle)
{
    const auto boxes = editor.findChildren<QGroupBox *>();
    for (QGroupBox *box : boxes) {
        if (box->title() == boxTitle)
            return box->findChild<Field *>();
    }
    return nullptr;
}

} // namespace

/// The editor beside a photo list of three photos a, b, c, wired as the main window does.
class EditorFixture : public QWidget
{
public:
    EditorFixture()
    {
        // The list and the editor share one layout, so both take part in the same window's focus
        // chain.
        auto *layout = new QVBoxLayout(this);
        list = new ThumbViewer(this);
        editor = new PhotoPropEditor(this);
        layout->addWidget(list);
        layout->addWidget(editor);
        // Two receivers for the same signal, connected in this order, are called in this order.
        QObject::connect(list, &ThumbViewer::signalSelectedItemsChanged, editor,
                         &PhotoPropEditor::slotSelectedItemsChanged);
        QObject::connect(list, &ThumbViewer::signalSelectedItemsChanged, editor,
                         [this] { editor->showItem(list->shownItem()); });
        // The paths under /nowhere point to no files, so only the texts matter; the field order is
        // path, header, subheader, description, tags, so photo b gets "header b", "sub b", "desc
        // b" and "tags b".
        for (const char *name : {"a", "b", "c"}) {
            QListWidgetItem *item = list->addFile(QStringLiteral("/nowhere/%1.jpg").arg(name));
            list->setItemFields(
                item, {item->data(ImgPathRole).toString(), QStringLiteral("header %1").arg(name),
                       QStringLiteral("sub %1").arg(name), QStringLiteral("desc %1").arg(name),
                       QStringLiteral("tags %1").arg(name)});
        }
    }

    // Rows 0, 1 and 2 hold photos a, b and c.
    QListWidgetItem *photo(int row) const { return list->item(row); }
    // Reads the count label, for example "2 photos selected".
    QString countText() const
    {
        return editor->findChild<QLabel *>(QStringLiteral("selectionCountLabel"))->text();
    }

    ThumbViewer *list;
    PhotoPropEditor *editor;
};

class TestPhotoPropEditor : public QObject
{
    Q_OBJECT

private slots:
    void selectionFillsFieldsItemFillsPreview();
    void previewArrivesForPhotoNotAtHand();
    void fieldsShowSharedTexts_data();
    void fieldsShowSharedTexts();
    void returnWritesToAllSelected_data();
    void returnWritesToAllSelected();
    void onlyEditedFieldsAreWritten();
    void tabLeavesDescription();
    void descriptionReturnThenFocusOut();
    void nothingSelectedWritesNowhere();
    void deletedPhotosAreNeverWritten();
};

void TestPhotoPropEditor::selectionFillsFieldsItemFillsPreview()
{
    QTemporaryDir dir;
    // A non-ASCII file name checks that the path reaches the preview's tooltip unchanged.
    const QString path = dir.filePath("Été.png");
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(path));

    EditorFixture w;
    QListWidgetItem *item = w.list->addFile(path);
    w.list->setItemFields(item, {path, "H", "S", "line 1\nline 2", "x, y"});
    w.list->setCurrentItem(item);

    // Taking the first QLabel without a name relies on the preview being the editor's first label.
    auto *preview = w.editor->findChild<QLabel *>();
    QCOMPARE(preview->toolTip(), path);
    // The 400x300 picture is shown at 320x240, keeping its aspect ratio.
    QCOMPARE(preview->pixmap().size(), QSize(320, 240));
    QCOMPARE(w.countText(), QStringLiteral("1 photo selected"));
    QCOMPARE(fieldIn<QLineEdit>(*w.editor, "Header")->text(), QStringLiteral("H"));
    QCOMPARE(fieldIn<QLineEdit>(*w.editor, "Subheader")->text(), QStringLiteral("S"));
    QCOMPARE(fieldIn<QLineEdit>(*w.editor, "Tags")->text(), QStringLiteral("x, y"));
    QCOMPARE(fieldIn<QLineEdit>(*w.editor, "Tags")->toolTip(),
             QStringLiteral("Tags are comma separated values"));
    QCOMPARE(fieldIn<DescEdit>(*w.editor, "Description")->toPlainText(),
             QStringLiteral("line 1\nline 2"));

    // Previewing another photo with everything selected writes nothing into the others.
    w.list->selectAll();
    w.editor->showItem(w.photo(0));
    QCOMPARE(preview->toolTip(), QStringLiteral("/nowhere/a.jpg"));
    QCOMPARE(w.photo(1)->data(HeaderRole).toString(), QStringLiteral("header b"));
    // With all three photos selected and their headers differing, the header field stays empty,
    // even though photo a is the one previewed.
    QVERIFY(fieldIn<QLineEdit>(*w.editor, "Header")->text().isEmpty());

    w.editor->clearItem();
    // clearItem empties the preview picture and text, every field and the count.
    QVERIFY(preview->pixmap().isNull());
    QVERIFY(preview->text().isEmpty());
    QCOMPARE(w.countText(), QStringLiteral("No photo selected"));
    QVERIFY(fieldIn<QLineEdit>(*w.editor, "Header")->text().isEmpty());
    QVERIFY(fieldIn<DescEdit>(*w.editor, "Description")->toPlainText().isEmpty());
}

// A photo whose preview is not at hand shows its thumbnail in the preview's place at once, and
// the preview when the list announces it, as the window does.
void TestPhotoPropEditor::previewArrivesForPhotoNotAtHand()
{
    QTemporaryDir dir;
    QStringList files;
    // Two photos more than the list keeps previews for, each with a different width, so every
    // preview is distinct.
    for (int i = 0; i < ThumbViewer::PreviewsAtHand + 2; ++i) {
        files << dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
        QVERIFY(noisePicture(QSize(400 + 8 * i, 300)).save(files.last(), "jpg", 90));
    }
    EditorFixture w;
    QObject::connect(w.list, &ThumbViewer::signalPicturesChanged, w.editor,
                     [&w] { w.editor->showItem(w.list->shownItem()); });
    w.list->addFiles(files);
    // Decodes the expected preview directly and passes it through QPixmap so its format matches
    // what the label holds.
    const QImage preview =
        QPixmap::fromImage(ThumbnailLoader::decode(files.first()).preview).toImage();

    w.list->setCurrentRow(3);
    // The test expects row 3 to hold the first file written.
    QCOMPARE(w.list->currentItem()->data(ImgPathRole).toString(), files.first());
    auto *label = w.editor->findChild<QLabel *>();
    // At once the label has the preview's size but other pixels, and QTRY_COMPARE waits until the
    // announced preview replaces them.
    QCOMPARE(label->pixmap().size(), preview.size());
    QVERIFY(label->pixmap().toImage() != preview);
    QTRY_COMPARE(label->pixmap().toImage(), preview);
}

void TestPhotoPropEditor::fieldsShowSharedTexts_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("count");
    // A "*" means the texts differ: the field stays empty and shows the placeholder "different
    // values".
    QTest::addColumn<QStringList>("fields"); // header, subheader, tags, description; * differs

    QTest::addRow("one photo") << QList<int>{1} << "1 photo selected"
                               << QStringList{"header b", "sub b", "tags b", "desc b"};
    QTest::addRow("three photos, all texts differ")
        << QList<int>{0, 1, 2} << "3 photos selected" << QStringList{"*", "*", "*", "*"};
    QTest::addRow("two photos sharing header and tags")
        << QList<int>{0, 2} << "2 photos selected" << QStringList{"Sunset", "*", "beach, sea", "*"};
    QTest::addRow("nothing selected")
        << QList<int>{} << "No photo selected" << QStringList{"", "", "", ""};
}

void TestPhotoPropEditor::fieldsShowSharedTexts()
{
    QFETCH(QList<int>, rows);
    QFETCH(QString, count);
    QFETCH(QStringList, fields);

    EditorFixture w;
    // Photos a and c share a header and tags, while b keeps its own texts.
    for (int row : {0, 2}) {
        w.photo(row)->setData(HeaderRole, "Sunset");
        w.photo(row)->setData(TagsRole, "beach, sea");
    }
    // Announced even when the row selects nothing.
    w.photo(1)->setSelected(true);
    w.list->clearSelection();
    // Selecting the rows one by one updates the editor through the fixture's connections.
    for (int row : rows)
        w.photo(row)->setSelected(true);

    QCOMPARE(w.countText(), count);
    const QList<QWidget *> edits{
        fieldIn<QLineEdit>(*w.editor, "Header"), fieldIn<QLineEdit>(*w.editor, "Subheader"),
        fieldIn<QLineEdit>(*w.editor, "Tags"), fieldIn<DescEdit>(*w.editor, "Description")};
    for (int i = 0; i < edits.size(); ++i) {
        const bool differs = fields[i] == QLatin1String("*");
        QString text;
        QString placeholder;
        if (auto *line = qobject_cast<QLineEdit *>(edits[i])) {
            text = line->text();
            placeholder = line->placeholderText();
        } else {
            auto *desc = qobject_cast<DescEdit *>(edits[i]);
            text = desc->toPlainText();
            placeholder = desc->placeholderText();
        }
        // A shared text is shown as is with no placeholder; a differing one is blank with the
        // placeholder.
        QCOMPARE(text, differs ? QString() : fields[i]);
        QCOMPARE(placeholder, differs ? QStringLiteral("different values") : QString());
    }
}

void TestPhotoPropEditor::returnWritesToAllSelected_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("typed");

    QTest::addRow("header") << "Header" << int(HeaderRole) << "Sunset";
    // Text is written as typed: spaces around the subheader stay, and tags such as "a,,b," are
    // stored without being split or cleaned.
    QTest::addRow("subheader") << "Subheader" << int(SubheaderRole) << "  at the beach ";
    QTest::addRow("tags stored as typed") << "Tags" << int(TagsRole) << "a,,b,";
    QTest::addRow("non-ASCII header") << "Header" << int(HeaderRole) << "Café € 日本";
}

void TestPhotoPropEditor::returnWritesToAllSelected()
{
    QFETCH(QString, box);
    QFETCH(int, role);
    QFETCH(QString, typed);

    EditorFixture w;
    // All three photos are targets, so one Return writes to each of them.
    w.list->selectAll();
    w.editor->showItem(w.photo(0));
    QLineEdit *edit = fieldIn<QLineEdit>(*w.editor, box);
    QVERIFY(edit);

    edit->clear();
    edit->insert(typed); // keyClicks cannot type outside Latin-1
    QTest::keyClick(edit, Qt::Key_Return);

    // Every role of every row is checked, so only the edited role may change: with the header
    // edited, b still holds "sub b", "tags b" and "desc b".
    const QList<int> roles{HeaderRole, SubheaderRole, TagsRole, DescriptionRole};
    const QStringList before{"header %1", "sub %1", "tags %1", "desc %1"};
    for (int row = 0; row < 3; ++row) {
        const QString name = w.photo(row)->text();
        for (int i = 0; i < roles.size(); ++i) {
            const QString expected = roles[i] == role ? typed : before[i].arg(name);
            QCOMPARE(w.photo(row)->data(roles[i]).toString(), expected);
        }
    }
}

void TestPhotoPropEditor::onlyEditedFieldsAreWritten()
{
    EditorFixture w;
    // Shown and activated so that real focus-in and focus-out events reach the fields.
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.list->selectAll();

    // Visiting every field and pressing Return leaves the differing texts as they were.
    QLineEdit *header = fieldIn<QLineEdit>(*w.editor, "Header");
    QLineEdit *tags = fieldIn<QLineEdit>(*w.editor, "Tags");
    auto *desc = fieldIn<DescEdit>(*w.editor, "Description");
    for (QWidget *field : {static_cast<QWidget *>(header), static_cast<QWidget *>(tags),
                           static_cast<QWidget *>(desc)}) {
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // The description is only focused, because Return there would insert a line break.
        if (field != desc)
            QTest::keyClick(field, Qt::Key_Return);
    }
    // Moving focus to the list makes every visited field lose focus; unedited fields holding
    // differing texts must write nothing.
    w.list->setFocus();
    QTRY_VERIFY(w.list->hasFocus());
    for (int row = 0; row < 3; ++row) {
        const QString name = w.photo(row)->text();
        QCOMPARE(w.photo(row)->data(HeaderRole).toString(), "header " + name);
        QCOMPARE(w.photo(row)->data(TagsRole).toString(), "tags " + name);
        QCOMPARE(w.photo(row)->data(DescriptionRole).toString(), "desc " + name);
    }

    // Typed text goes to every selected photo when the field loses focus.
    tags->setFocus();
    QTRY_VERIFY(tags->hasFocus());
    QTest::keyClicks(tags, "sea");
    w.list->setFocus();
    QTRY_VERIFY(w.list->hasFocus());
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(w.photo(row)->data(TagsRole).toString(), QStringLiteral("sea"));
        QCOMPARE(w.photo(row)->data(HeaderRole).toString(), "header " + w.photo(row)->text());
    }
    // After the write, all three photos share "sea", so the tags field no longer shows the
    // differing-values placeholder.
    QVERIFY(tags->placeholderText().isEmpty());
}

void TestPhotoPropEditor::tabLeavesDescription()
{
    EditorFixture w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.list->setCurrentItem(w.photo(0));
    auto *desc = fieldIn<DescEdit>(*w.editor, "Description");

    desc->setFocus();
    QTRY_VERIFY(desc->hasFocus());
    // Tab moves focus on instead of inserting a tab character, and leaves both the text and the
    // stored role unchanged.
    QTest::keyClick(desc, Qt::Key_Tab);
    QTRY_VERIFY(!desc->hasFocus());
    QCOMPARE(desc->toPlainText(), QStringLiteral("desc a"));

    desc->setFocus();
    QTRY_VERIFY(desc->hasFocus());
    // Backtab goes back to the previous field, Tags.
    QTest::keyClick(desc, Qt::Key_Backtab);
    QTRY_VERIFY(fieldIn<QLineEdit>(*w.editor, "Tags")->hasFocus());
    QCOMPARE(desc->toPlainText(), QStringLiteral("desc a"));
    QCOMPARE(w.photo(0)->data(DescriptionRole).toString(), QStringLiteral("desc a"));
}

void TestPhotoPropEditor::descriptionReturnThenFocusOut()
{
    EditorFixture w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.list->setCurrentItem(w.photo(1)); // selects only b and shows it
    QCOMPARE(w.list->selectedItems(), QList<QListWidgetItem *>{w.photo(1)});

    auto *desc = fieldIn<DescEdit>(*w.editor, "Description");
    desc->setFocus();
    QTRY_VERIFY(desc->hasFocus());
    desc->clear();
    QTest::keyClicks(desc, "first");
    // Return writes and also inserts a line break, so "second" continues on a new line.
    QTest::keyClick(desc, Qt::Key_Return);
    // Return writes what stood before its line break.
    QCOMPARE(w.photo(1)->data(DescriptionRole).toString(), QStringLiteral("first"));

    QTest::keyClicks(desc, "second");
    w.list->setFocus();
    QTRY_VERIFY(!desc->hasFocus());
    // Losing focus writes the whole text, line break included, and only to b, the single selected
    // photo.
    QCOMPARE(w.photo(1)->data(DescriptionRole).toString(), QStringLiteral("first\nsecond"));
    QCOMPARE(w.photo(0)->data(DescriptionRole).toString(), QStringLiteral("desc a"));
    QCOMPARE(w.photo(2)->data(DescriptionRole).toString(), QStringLiteral("desc c"));
}

void TestPhotoPropEditor::nothingSelectedWritesNowhere()
{
    EditorFixture w;
    w.list->selectAll();
    w.editor->showItem(w.photo(0));
    w.editor->clearItem(); // forgets the selection as well

    QLineEdit *header = fieldIn<QLineEdit>(*w.editor, "Header");
    // No photo is a target after clearItem, so Return writes nowhere, and the typed text simply
    // stays in the field.
    QTest::keyClicks(header, "lost");
    QTest::keyClick(header, Qt::Key_Return);

    for (int row = 0; row < 3; ++row)
        QVERIFY(!w.photo(row)->data(HeaderRole).toString().contains("lost"));
    QCOMPARE(header->text(), QStringLiteral("lost"));
}

void TestPhotoPropEditor::deletedPhotosAreNeverWritten()
{
    EditorFixture w;
    // Photos b and c are selected and c is previewed, so both are targets before the deletion.
    w.photo(1)->setSelected(true);
    w.photo(2)->setSelected(true);
    w.editor->showItem(w.photo(2));
    // Deletes b and c, leaving only photo a at row 0.
    w.list->slotDeleteSelectedItems();
    QCOMPARE(w.list->count(), 1);

    // The editor's list of targets followed the deletion: only the remaining photo is written.
    w.photo(0)->setSelected(true);
    QLineEdit *header = fieldIn<QLineEdit>(*w.editor, "Header");
    header->selectAll();
    QTest::keyClicks(header, "kept");
    QTest::keyClick(header, Qt::Key_Return);
    QCOMPARE(w.photo(0)->data(HeaderRole).toString(), QStringLiteral("kept"));

    // Opening an album clears the list; nothing typed afterwards reaches the old items.
    QTemporaryDir dir;
    // Opening an album file that does not exist still empties the list.
    w.list->openAlbum(dir.filePath("none.g2a"));
    QCOMPARE(w.list->count(), 0);
    QTest::keyClicks(header, "after");
    QTest::keyClick(header, Qt::Key_Return);
    // Typing and Return with no photos left write nothing and leave the list empty.
    QCOMPARE(w.list->count(), 0);
}

// QTEST_MAIN creates the application the widgets need and runs every private slot.
QTEST_MAIN(TestPhotoPropEditor)
#include "tst_photopropeditor.moc"
