#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "widgets/prompter.h"

// The real message boxes of the dialog prompter: texts with names from a gallery in them show
// as the text they are.
class tst_Prompter : public QObject
{
    Q_OBJECT

private slots:
    void boxesShowTextAsText_data();
    void boxesShowTextAsText();
};

void tst_Prompter::boxesShowTextAsText_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"warning", "critical", "information", "question", "choose"})
        QTest::addRow("%s", kind) << QString::fromLatin1(kind);
}

void tst_Prompter::boxesShowTextAsText()
{
    QFETCH(QString, kind);
    // A title with a tag on the first line is what QMessageBox takes for markup.
    const QString text = QStringLiteral("Sent 1 of 1 photo to Tom's <b>best</b> <2024>.");
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        format = box->textFormat();
        shown = box->text();
        box->reject();
    });
    poll.start(10);
    Prompter *prompter = Prompter::dialogs();
    if (kind == QLatin1String("warning"))
        prompter->warning(nullptr, QStringLiteral("Title"), text);
    else if (kind == QLatin1String("critical"))
        prompter->critical(nullptr, QStringLiteral("Title"), text);
    else if (kind == QLatin1String("information"))
        prompter->information(nullptr, QStringLiteral("Title"), text);
    else if (kind == QLatin1String("question"))
        QCOMPARE(prompter->question(nullptr, QStringLiteral("Title"), text, QMessageBox::Yes),
                 QMessageBox::No);
    else
        QCOMPARE(prompter->choose(nullptr, QStringLiteral("Title"), text, {"A", "B"}, 0), -1);
    QCOMPARE(shown, text);
    QCOMPARE(format, Qt::PlainText);
}

QTEST_MAIN(tst_Prompter)
#include "tst_prompter.moc"
