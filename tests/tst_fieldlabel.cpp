/*
 * Checks FieldLabel in two ways. FieldLabel::nameOf turns a label text into a plain name: it drops
 * each mnemonic ampersand, turns a doubled ampersand into one, and removes a trailing colon,
 * including one after a space or a full-width colon. A constructed label becomes its field's buddy
 * and gives the field that name as its accessible name, while the label keeps its own text.
 */
#include <QLineEdit>
#include <QTest>

#include "widgets/fieldlabel.h"

class tst_FieldLabel : public QObject
{
    Q_OBJECT

private slots:
    void nameOfLabelText_data();
    void nameOfLabelText();
    void namesAndFocusesItsField();
};

void tst_FieldLabel::nameOfLabelText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addRow("mnemonic and colon") << "&Width:"
                                        << "Width";
    QTest::addRow("mnemonic inside") << "Gallery &Url:"
                                     << "Gallery Url";
    QTest::addRow("literal ampersand") << "Tom && Jerry:"
                                       << "Tom & Jerry";
    QTest::addRow("colon set apart") << "&Largeur :"
                                     << "Largeur";
    // Only the ampersand leaves the bracketed mnemonic, so the letter W stays inside the brackets;
    // the full-width colon goes like an ASCII one.
    QTest::addRow("wide colon") << QStringLiteral("幅(&W)：") << QStringLiteral("幅(W)");
    QTest::addRow("no colon") << "&Description"
                              << "Description";
    // A lone ampersand with nothing after it is dropped, not kept literally.
    QTest::addRow("ampersand at the end") << "Size&"
                                          << "Size";
}

void tst_FieldLabel::nameOfLabelText()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(FieldLabel::nameOf(text), name);
}

void tst_FieldLabel::namesAndFocusesItsField()
{
    QWidget window;
    auto *field = new QLineEdit(&window);
    auto *label = new FieldLabel(QStringLiteral("&Height:"), field, &window);
    QCOMPARE(label->buddy(), field);
    // The accessible name is nameOf applied to the label's text, taken when the label is
    // constructed.
    QCOMPARE(field->accessibleName(), QStringLiteral("Height"));
    QCOMPARE(label->text(), QStringLiteral("&Height:"));
}

QTEST_MAIN(tst_FieldLabel)
#include "tst_fieldlabel.moc"
