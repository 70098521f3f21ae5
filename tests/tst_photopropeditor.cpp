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
#include "photos/thumbviewer.h"
#include "properties/descedit.h"
#include "properties/photopropeditor.h"

namespace {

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
        auto *layout = new QVBoxLayout(this);
        list = new ThumbViewer(this);
        editor = new PhotoPropEditor(this);
        layout->addWidget(list);
        layout->addWidget(editor);
        QObject::connect(list, &ThumbViewer::signalSelectedItemsChanged, editor,
                         &PhotoPropEditor::slotSelectedItemsChanged);
        QObject::connect(list, &QListWidget::currentItemChanged, editor,
                         [this](QListWidgetItem *current) {
                             if (!current) {
                                 editor->clearItem();
                                 return;
                             }
                             current->setSelected(true);
                             editor->showItem(current);
                         });
        for (const char *name : {"a", "b", "c"}) {
            QListWidgetItem *item = list->addFile(QStringLiteral("/nowhere/%1.jpg").arg(name));
            list->setItemFields(
                item, {item->data(ImgPathRole).toString(), QStringLiteral("header %1").arg(name),
                       QStringLiteral("sub %1").arg(name), QStringLiteral("desc %1").arg(name),
                       QStringLiteral("tags %1").arg(name)});
        }
    }

    QListWidgetItem *photo(int row) const { return list->item(row); }

    ThumbViewer *list;
    PhotoPropEditor *editor;
};

class TestPhotoPropEditor : public QObject
{
    Q_OBJECT

private slots:
    void showItemFillsFieldsOnly();
    void returnWritesToAllSelected_data();
    void returnWritesToAllSelected();
    void focusOutWritesUnchangedText();
    void descriptionReturnThenFocusOut();
    void nothingSelectedWritesNowhere();
    void deletedPhotosAreNeverWritten();
};

void TestPhotoPropEditor::showItemFillsFieldsOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Été.png");
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(path));

    EditorFixture w;
    QListWidgetItem *item = w.list->addFile(path);
    w.list->setItemFields(item, {path, "H", "S", "line 1\nline 2", "x, y"});
    w.editor->showItem(item);

    auto *preview = w.editor->findChild<QLabel *>();
    QCOMPARE(preview->toolTip(), path);
    QCOMPARE(preview->pixmap().size(), QSize(320, 240));
    QCOMPARE(fieldIn<QLineEdit>(*w.editor, "Header")->text(), QStringLiteral("H"));
    QCOMPARE(fieldIn<QLineEdit>(*w.editor, "Subheader")->text(), QStringLiteral("S"));
    QCOMPARE(fieldIn<QLineEdit>(*w.editor, "Tags")->text(), QStringLiteral("x, y"));
    QCOMPARE(fieldIn<QLineEdit>(*w.editor, "Tags")->toolTip(),
             QStringLiteral("Tags are comma separated values"));
    QCOMPARE(fieldIn<DescEdit>(*w.editor, "Description")->toPlainText(),
             QStringLiteral("line 1\nline 2"));

    // Showing another photo with everything selected writes nothing into the others.
    w.list->selectAll();
    w.editor->showItem(w.photo(0));
    QCOMPARE(w.photo(1)->data(HeaderRole).toString(), QStringLiteral("header b"));

    w.editor->clearItem();
    QVERIFY(preview->pixmap().isNull());
    QVERIFY(preview->text().isEmpty());
    QVERIFY(fieldIn<QLineEdit>(*w.editor, "Header")->text().isEmpty());
    QVERIFY(fieldIn<DescEdit>(*w.editor, "Description")->toPlainText().isEmpty());
}

void TestPhotoPropEditor::returnWritesToAllSelected_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("typed");

    QTest::addRow("header") << "Header" << int(HeaderRole) << "Sunset";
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
    w.list->selectAll();
    w.editor->showItem(w.photo(0));
    QLineEdit *edit = fieldIn<QLineEdit>(*w.editor, box);
    QVERIFY(edit);

    edit->clear();
    edit->insert(typed); // keyClicks cannot type outside Latin-1
    QTest::keyClick(edit, Qt::Key_Return);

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

void TestPhotoPropEditor::focusOutWritesUnchangedText()
{
    EditorFixture w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.list->selectAll();
    w.editor->showItem(w.photo(0));

    QLineEdit *tags = fieldIn<QLineEdit>(*w.editor, "Tags");
    tags->setFocus();
    QTRY_VERIFY(tags->hasFocus());
    w.list->setFocus();
    QTRY_VERIFY(w.list->hasFocus());

    for (int row = 0; row < 3; ++row)
        QCOMPARE(w.photo(row)->data(TagsRole).toString(), QStringLiteral("tags a"));
    QCOMPARE(w.photo(1)->data(HeaderRole).toString(), QStringLiteral("header b"));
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
    QTest::keyClick(desc, Qt::Key_Return);
    // Return writes what stood before its line break.
    QCOMPARE(w.photo(1)->data(DescriptionRole).toString(), QStringLiteral("first"));

    QTest::keyClicks(desc, "second");
    w.list->setFocus();
    QTRY_VERIFY(!desc->hasFocus());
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
    QTest::keyClicks(header, "lost");
    QTest::keyClick(header, Qt::Key_Return);

    for (int row = 0; row < 3; ++row)
        QVERIFY(!w.photo(row)->data(HeaderRole).toString().contains("lost"));
    QCOMPARE(header->text(), QStringLiteral("lost"));
}

void TestPhotoPropEditor::deletedPhotosAreNeverWritten()
{
    EditorFixture w;
    w.photo(1)->setSelected(true);
    w.photo(2)->setSelected(true);
    w.editor->showItem(w.photo(2));
    w.list->slotDeleteSelectedItems();
    QCOMPARE(w.list->count(), 1);

    // The editor's list of targets followed the deletion: only the remaining photo is written.
    w.photo(0)->setSelected(true);
    QLineEdit *header = fieldIn<QLineEdit>(*w.editor, "Header");
    header->setText("kept");
    QTest::keyClick(header, Qt::Key_Return);
    QCOMPARE(w.photo(0)->data(HeaderRole).toString(), QStringLiteral("kept"));

    // Opening an album clears the list; nothing typed afterwards reaches the old items.
    QTemporaryDir dir;
    w.list->openAlbum(dir.filePath("none.g2a"));
    QCOMPARE(w.list->count(), 0);
    header->setText("after");
    QTest::keyClick(header, Qt::Key_Return);
    QCOMPARE(w.list->count(), 0);
}

QTEST_MAIN(TestPhotoPropEditor)
#include "tst_photopropeditor.moc"
