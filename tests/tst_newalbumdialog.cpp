/*
 * Tests NewAlbumDialog and the prompter's askNewAlbum by sending key and mouse events through Qt
 * Test and inspecting child widgets found by object name. The okButton and titleEdit helpers reach
 * the two widgets most tests need, and each test builds its own dialog from a parent album title.
 * Each data-driven slot is paired with a _data function that QtTest runs first to supply the rows.
 * The prompter test answers from a zero-delay timer, because askNewAlbum blocks in a modal loop
 * until the dialog closes.
 */
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "widgets/newalbumdialog.h"
#include "widgets/prompter.h"

// Registers ServerType with the meta-type system so it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(ServerType)

namespace {

// The dialog must hold a QDialogButtonBox with an Ok button; findChild takes the first box it
// finds.
QPushButton *okButton(const NewAlbumDialog &dialog)
{
    return dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

// Takes a plain QWidget so the prompter test can pass the dialog it reached through
// activeModalWidget.
QLineEdit *titleEdit(const QWidget &dialog)
{
    return dialog.findChild<QLineEdit *>(QStringLiteral("titleEdit"));
}

} // namespace

// The dialog that asks for a new album's texts, and the prompter that shows it.
class tst_NewAlbumDialog : public QObject
{
    Q_OBJECT

private slots:
    void okNeedsATitle_data();
    void okNeedsATitle();
    void givesTheTextsTyped();
    void labelsNameTheirFields();
    void parentTitleShownAsText();
    void summaryNoteForGallery2Only_data();
    void summaryNoteForGallery2Only();
    void prompterAnswers_data();
    void prompterAnswers();
};

// The title is trimmed before Ok is judged and before info() reports it, so "  Ski days \t" gives
// "Ski days", and a title of only spaces counts as empty and leaves Ok disabled.
void tst_NewAlbumDialog::okNeedsATitle_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("okEnabled");
    QTest::addColumn<QString>("title");
    QTest::addRow("nothing") << "" << false << "";
    QTest::addRow("spaces only") << "   " << false << "";
    QTest::addRow("a title") << "Ski days" << true << "Ski days";
    QTest::addRow("spaces around it go") << "  Ski days \t" << true << "Ski days";
}

void tst_NewAlbumDialog::okNeedsATitle()
{
    QFETCH(QString, typed);
    QFETCH(bool, okEnabled);
    QFETCH(QString, title);

    // The title field is empty on construction, so Ok must start disabled whatever the row.
    NewAlbumDialog dialog(QStringLiteral("Family"));
    QVERIFY(!okButton(dialog)->isEnabled());
    QTest::keyClicks(titleEdit(dialog), typed);
    QCOMPARE(okButton(dialog)->isEnabled(), okEnabled);
    QCOMPARE(dialog.info().title, title);
    // Taking the title away disables Ok again.
    titleEdit(dialog)->clear();
    QVERIFY(!okButton(dialog)->isEnabled());
}

void tst_NewAlbumDialog::givesTheTextsTyped()
{
    NewAlbumDialog dialog(QStringLiteral("Family"));
    // Shown and exposed first, because only a visible, active window hands out focus, and the next
    // check needs that.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(QApplication::focusWidget(), titleEdit(dialog));
    QTest::keyClicks(titleEdit(dialog), QStringLiteral("Ski & Snow"));
    // Unlike the title, the summary keeps its surrounding spaces: " A week  " comes back
    // unchanged.
    QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("summaryEdit")),
                     QStringLiteral(" A week  "));
    auto *description = dialog.findChild<QPlainTextEdit *>(QStringLiteral("descriptionEdit"));
    QTest::keyClicks(description, QStringLiteral("Line one"));
    // In the description, Return inserts a line break instead of accepting the dialog, which gives
    // "Line one\nLine two".
    QTest::keyClick(description, Qt::Key_Return);
    QTest::keyClicks(description, QStringLiteral("Line two"));
    // Tab leaves the description instead of typing a tab into it.
    description->setFocus();
    QTest::keyClick(description, Qt::Key_Tab);
    QVERIFY(!description->hasFocus());

    const NewAlbumInfo info = dialog.info();
    QCOMPARE(info.title, QStringLiteral("Ski & Snow"));
    QCOMPARE(info.summary, QStringLiteral(" A week  "));
    QCOMPARE(info.description, QStringLiteral("Line one\nLine two"));
}

void tst_NewAlbumDialog::labelsNameTheirFields()
{
    NewAlbumDialog dialog(QStringLiteral("Family"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("New album"));
    // The expected mnemonics below follow this order, one letter for each field.
    const QStringList fields{"titleEdit", "summaryEdit", "descriptionEdit"};
    QStringList mnemonics;
    for (const QString &field : fields) {
        QWidget *edit = dialog.findChild<QWidget *>(field);
        QVERIFY(edit);
        QLabel *label = nullptr;
        // Looks for the label whose buddy is this field; if several labels qualify, the last one
        // found is used.
        for (QLabel *candidate : dialog.findChildren<QLabel *>()) {
            if (candidate->buddy() == edit)
                label = candidate;
        }
        QVERIFY2(label, qPrintable(field));
        const qsizetype amp = label->text().indexOf(QLatin1Char('&'));
        QVERIFY2(amp >= 0, qPrintable(label->text()));
        // Takes the single character after the first '&' and lowercases it, so a label text that
        // starts with "&D" yields "d".
        mnemonics.append(label->text().mid(amp + 1, 1).toLower());
    }
    QCOMPARE(mnemonics, QStringList({"t", "s", "d"}));

    // Alt and a label's letter moves to its field.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // QTRY_VERIFY polls, because the focus change from a shortcut may arrive through the event
    // loop.
    QTest::keyClick(&dialog, Qt::Key_D, Qt::AltModifier);
    QTRY_VERIFY(dialog.findChild<QWidget *>(QStringLiteral("descriptionEdit"))->hasFocus());
}

void tst_NewAlbumDialog::parentTitleShownAsText()
{
    // The parent title carries markup and an ampersand; a plain-text label shows both literally,
    // with no bold and no mnemonic.
    NewAlbumDialog dialog(QStringLiteral("<b>Tom</b> & Jerry"));
    auto *parent = dialog.findChild<QLabel *>(QStringLiteral("parentLabel"));
    QCOMPARE(parent->text(), QStringLiteral("<b>Tom</b> & Jerry"));
    QCOMPARE(parent->textFormat(), Qt::PlainText);
    QLabel *caption = nullptr;
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("Create under:"))
            caption = label;
    }
    QVERIFY(caption);
}

void tst_NewAlbumDialog::summaryNoteForGallery2Only_data()
{
    QTest::addColumn<ServerType>("server");
    QTest::addColumn<bool>("noted");
    QTest::addRow("Gallery2") << ServerType::Gallery2 << true;
    QTest::addRow("Piwigo") << ServerType::Piwigo << false;
}

void tst_NewAlbumDialog::summaryNoteForGallery2Only()
{
    QFETCH(ServerType, server);
    QFETCH(bool, noted);
    NewAlbumDialog dialog(QStringLiteral("Family"));
    // The server type is set before showing, and visibility is read after show, because isVisible
    // is false for every child of a hidden window.
    dialog.setServerType(server);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *note = dialog.findChild<QLabel *>(QStringLiteral("summaryNote"));
    QVERIFY(note);
    QCOMPARE(note->isVisible(), noted);
    if (noted) {
        QCOMPARE(note->text(), QStringLiteral("Gallery2 does not keep a summary for a new album: "
                                              "add it in the gallery's web pages."));
    }
    // Nothing about the other kind of server.
    auto *summary = dialog.findChild<QLineEdit *>(QStringLiteral("summaryEdit"));
    // Collects every user-visible hint about the summary: with Piwigo they may name Piwigo but not
    // Gallery, and with Gallery2 the reverse.
    const QString words = summary->placeholderText() + summary->toolTip() +
                          (note->isVisible() ? note->text() : QString());
    QCOMPARE(words.contains(QStringLiteral("Piwigo")), !noted);
    QCOMPARE(words.contains(QStringLiteral("Gallery")), noted);
}

void tst_NewAlbumDialog::prompterAnswers_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addRow("Ok gives the texts") << true;
    QTest::addRow("Cancel gives none") << false;
}

void tst_NewAlbumDialog::prompterAnswers()
{
    QFETCH(bool, accept);
    QWidget window;
    bool answered = false;
    // The real prompter runs the dialog modally; answer it from inside that loop.
    QTimer::singleShot(0, &window, [&answered, accept] {
        auto *dialog = qobject_cast<NewAlbumDialog *>(QApplication::activeModalWidget());
        // If the modal widget is not a NewAlbumDialog, the lambda returns without answering, and
        // the QVERIFY(answered) below fails.
        if (!dialog)
            return;
        QTest::keyClicks(titleEdit(*dialog), QStringLiteral("Ski days"));
        if (accept)
            okButton(*dialog)->click();
        else
            dialog->reject();
        answered = true;
    });
    const std::optional<NewAlbumInfo> info =
        Prompter::dialogs()->askNewAlbum(&window, QStringLiteral("Family"), ServerType::Piwigo);
    QVERIFY(answered);
    QCOMPARE(info.has_value(), accept);
    if (accept)
        QCOMPARE(info->title, QStringLiteral("Ski days"));
}

// QTEST_MAIN creates the QApplication that the widgets need and runs every private slot in turn.
QTEST_MAIN(tst_NewAlbumDialog)
#include "tst_newalbumdialog.moc"
