/*
 * Runs the program in German, set up as main() sets it up, and checks the visible texts of the
 * main window, its menus, the options dialog, dialogs whose buttons Qt names itself, and
 * plural-form messages. The plural messages come from a real upload to a local test gallery
 * server. It also runs lupdate on a copy of each .ts file and reports every message left
 * unfinished or with wrong forms, placeholders or mnemonics. initTestCase sets the locale once,
 * init builds a fresh temporary directory, prompter and MainWindow for each test, and cleanup
 * destroys the window and then any server. The helpers plain and mnemonic read the & markers,
 * readTs parses a .ts file and problemsOf judges a single message.
 */
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include "app/mainwindow.h"
#include "app/startup.h"
#include "gallery/albumtreemodel.h"
#include "gallery/gallerysession.h"
#include "photos/thumbviewer.h"
#include "properties/photopropeditor.h"
#include "settings/memorysecretstore.h"
#include "settings/optdialog.h"
#include "support/photofixtures.h"
#include "support/readback.h"
#include "support/testprompter.h"
#include "testgalleryserver.h"
#include "widgets/albumstree.h"
#include "widgets/newalbumdialog.h"

namespace {

// A text as read aloud: without the & that marks its mnemonic ("&&" is a plain "&").
QString plain(QString text)
{
    // "&&" is parked as \x01 so the single & can be removed without losing escaped ones, then
    // restored. For example, "Fo&to && Film" becomes "Foto & Film".
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// The lower-case mnemonic letter of a text, or an empty string.
QString mnemonic(const QString &text)
{
    // Escaped "&&" pairs are removed before matching, so only a lone & followed by a character
    // that is neither & nor whitespace counts. "&Datei" gives "d".
    static const QRegularExpression marked(QStringLiteral("(?<!&)&([^&\\s])"));
    const QRegularExpressionMatch match =
        marked.match(QString(text).replace(QStringLiteral("&&"), QString()));
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

// Looks only at actions that are direct children of the window, compares their text with the
// markers removed, and returns the first match.
QAction *actionShown(const QWidget *window, const QString &text)
{
    for (QAction *action : window->findChildren<QAction *>(Qt::FindDirectChildrenOnly)) {
        if (plain(action->text()) == text)
            return action;
    }
    return nullptr;
}

// Returns false for a missing or disabled action, so the caller's QVERIFY fails instead of the
// test going on without the action having run.
bool triggerShown(const QWidget *window, const QString &text)
{
    QAction *action = actionShown(window, text);
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

// One <message> of a .ts file. forms holds the single translation text, or one entry per
// <numerusform> for a plural message.
struct TsMessage
{
    QString context;
    QString source;
    bool numerus = false;
    QString type; // "unfinished", "vanished", "obsolete" or empty for a finished translation
    QStringList forms;
};

// The messages of a .ts file and, in language, its language ("de_DE").
QList<TsMessage> readTs(const QString &path, QString *language, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QList<TsMessage> messages;
    QString context;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("TS")) {
            *language = xml.attributes().value(QLatin1String("language")).toString();
        } else if (name == QLatin1String("name")) {
            // Each context's <name> comes before its messages, so each message takes the context
            // most recently read.
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            TsMessage message;
            message.context = context;
            message.numerus =
                xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
            // Each <message> opens a new entry. The source, translation and numerusform elements
            // that follow fill in messages.last().
            messages << message;
        } else if (name == QLatin1String("source") && !messages.isEmpty()) {
            messages.last().source = xml.readElementText();
        } else if (name == QLatin1String("translation") && !messages.isEmpty()) {
            messages.last().type = xml.attributes().value(QLatin1String("type")).toString();
            // A plural translation holds <numerusform> children, which readElementText would
            // reject by default. Those children are read one by one below instead.
            if (!messages.last().numerus)
                messages.last().forms << xml.readElementText();
        } else if (name == QLatin1String("numerusform") && !messages.isEmpty()) {
            messages.last().forms << xml.readElementText();
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

// What is wrong with one translated message, or nothing. numerusForms: the plural forms of
// the language, 0 when not known here.
QStringList problemsOf(const TsMessage &message, int numerusForms)
{
    // Matches numbered placeholders such as %1 but not %n. Sorting the found lists lets a
    // translation reorder its placeholders but not drop, add or repeat one.
    static const QRegularExpression numbered(QStringLiteral("%(\\d+)"));
    const auto numbersIn = [](const QString &text) {
        QStringList found;
        for (auto it = numbered.globalMatch(text); it.hasNext();)
            found << it.next().captured();
        found.sort();
        return found;
    };
    QStringList problems;
    // A type of unfinished, vanished or obsolete is reported as a problem by itself.
    if (!message.type.isEmpty())
        problems << message.type;
    // A plural message in German with a single form reports "1 forms, not 2". When numerusForms is
    // 0, only an empty list of forms is caught.
    const int expected = message.numerus ? numerusForms : 1;
    if (message.forms.isEmpty() || (expected > 0 && message.forms.size() != expected))
        problems << QStringLiteral("%1 forms, not %2").arg(message.forms.size()).arg(expected);
    for (int i = 0; i < message.forms.size(); ++i) {
        const QString &form = message.forms.at(i);
        if (form.isEmpty())
            problems << QStringLiteral("form %1 empty").arg(i);
        if (numbersIn(form) != numbersIn(message.source))
            problems << QStringLiteral("placeholders of \"%1\"").arg(form);
        // The first form of German and English is for exactly one: it may say "the photo".
        // (A language whose first form covers more numbers keeps %n there as well.)
        if (message.source.contains(QLatin1String("%n")) && i > 0 &&
            !form.contains(QLatin1String("%n")))
            problems << QStringLiteral("no %n in \"%1\"").arg(form);
        // Only the presence of a mnemonic must match between the source and the form, not its
        // letter.
        if (mnemonic(form).isEmpty() != mnemonic(message.source).isEmpty())
            problems << QStringLiteral("mnemonic of \"%1\"").arg(form);
    }
    return problems;
}

} // namespace

// The program in German, set up as main() sets it up: its own texts, Qt's texts and the plural
// forms; and the translation files checked against the sources.
class tst_Translation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowInGerman();
    void mnemonicsDifferWithinEachMenu();
    void optionsDialogInGerman();
    void qtOwnTexts();
    void photoCounts_data();
    void photoCounts();
    void translationFilesComplete_data();
    void translationFilesComplete();

private:
    // config.ini inside the test's own temporary directory, so no test reads settings left by
    // another.
    QString configPath() const { return m_dir->filePath(QStringLiteral("config.ini")); }
    void connectWindow();

    // Recreated in init for each test. It holds the configuration, the generated photos and the
    // .ts copies.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Unlike the prompter, this store is not renewed between tests.
    MemorySecretStore m_secrets;
    TestPrompter m_prompter;
    // Only connectWindow creates the server. Tests that never connect leave it empty.
    std::unique_ptr<TestGalleryServer> m_server;
    std::unique_ptr<MainWindow> m_window;
};

void tst_Translation::initTestCase()
{
    // The German default locale is set before Startup::prepare, so the program is prepared in
    // German as in main().
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Startup::prepare(*qApp);
}

void tst_Translation::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A fresh prompter drops the recorded prompts and queued answers of the previous test.
    m_prompter = TestPrompter();
    m_window = std::make_unique<MainWindow>(nullptr, &m_prompter, &m_secrets, configPath());
}

void tst_Translation::cleanup()
{
    // The window goes first, while the server it may be connected to still exists.
    m_window.reset();
    m_server.reset();
}

void tst_Translation::windowInGerman()
{
    QStringList titles;
    for (QAction *menu : m_window->menuBar()->actions())
        titles << menu->text();
    // The raw titles are compared, & included, so the mnemonic letters are checked along with the
    // words.
    QCOMPARE(titles, QStringList({"&Datei", "&Verbindung", "&Bearbeiten", "&Ansicht",
                                  "&Einstellungen", "&Hilfe"}));

    QAction *add = actionShown(m_window.get(), QStringLiteral("Fotos hinzufügen"));
    QVERIFY(add);
    QCOMPARE(add->statusTip(), QStringLiteral("Fotos zum Hochladen hinzufügen"));
    // The shortcut stays Ctrl+N and is named with Qt's German key names.
    QCOMPARE(add->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    // NativeText names the key with Qt's own translation, so "Strg" shows that Qt's German texts
    // are installed.
    QCOMPARE(add->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Strg+N"));
    QVERIFY(actionShown(m_window.get(), QStringLiteral("Verbinden")));
    QVERIFY(actionShown(m_window.get(), QStringLiteral("Nach links drehen")));

    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("Fügen Sie Fotos hinzu, um sie in Ihre Galerie hochzuladen"));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("connectionIcon"))->toolTip(),
             QStringLiteral("<b>Nicht verbunden</b>"));
    auto *editor = m_window->findChild<PhotoPropEditor *>();
    QStringList boxes;
    for (const QGroupBox *box : editor->findChildren<QGroupBox *>())
        boxes << plain(box->title());
    QCOMPARE(boxes,
             QStringList({"Überschrift", "Unterüberschrift", "Schlagwörter", "Beschreibung"}));
    QCOMPARE(editor->findChild<QLabel *>(QStringLiteral("selectionCountLabel"))->text(),
             QStringLiteral("Kein Foto ausgewählt"));
}

void tst_Translation::mnemonicsDifferWithinEachMenu()
{
    // Returns the text of each action whose mnemonic letter already appeared earlier in the same
    // list. Actions without a mnemonic are skipped.
    const auto duplicates = [](const QList<QAction *> &actions) {
        QStringList seen;
        QStringList twice;
        for (const QAction *action : actions) {
            const QString letter = mnemonic(action->text());
            if (letter.isEmpty())
                continue;
            if (seen.contains(letter))
                twice << action->text();
            seen << letter;
        }
        return twice;
    };
    const QList<QAction *> menus = m_window->menuBar()->actions();
    QCOMPARE(duplicates(menus), QStringList());
    // Every menu bar entry is treated as a menu: its title needs a mnemonic, and its own items
    // must not share letters.
    for (const QAction *menu : menus) {
        QVERIFY2(!mnemonic(menu->text()).isEmpty(), qPrintable(menu->text()));
        QCOMPARE(duplicates(menu->menu()->actions()), QStringList());
    }
}

void tst_Translation::optionsDialogInGerman()
{
    auto *dialog = m_window->findChild<OptDialog *>();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Einstellungen"));
    QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->text(),
             QStringLiteral("Abbrechen"));
    QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->text(),
             QStringLiteral("OK"));
    QCOMPARE(dialog->findChild<QGroupBox *>(QStringLiteral("connectionBox"))->title(),
             QStringLiteral("Verbindung"));
    QStringList resizeLabels;
    for (const QLabel *label :
         dialog->findChild<QGroupBox *>(QStringLiteral("resizeBox"))->findChildren<QLabel *>())
        resizeLabels << plain(label->text());
    QCOMPARE(resizeLabels, QStringList({"Breite:", "px", "Höhe:", "px", "Qualität:"}));
}

// Buttons that Qt names itself come from Qt's own German translation.
void tst_Translation::qtOwnTexts()
{
    NewAlbumDialog dialog(QStringLiteral("Urlaub"), m_window.get());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Neues Album"));
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QCOMPARE(plain(buttons->button(QDialogButtonBox::Cancel)->text()), QStringLiteral("Abbrechen"));

    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(plain(box.button(QMessageBox::Yes)->text()), QStringLiteral("Ja"));
    QCOMPARE(plain(box.button(QMessageBox::No)->text()), QStringLiteral("Nein"));
}

void tst_Translation::connectWindow()
{
    m_server = std::make_unique<TestGalleryServer>();
    QVERIFY(m_server->start());
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    m_server->addAlbum(QStringLiteral("7"), QStringLiteral("Galerie"), QStringLiteral("0"));
    m_server->addAlbum(QStringLiteral("15"), QStringLiteral("Plain"), QStringLiteral("7"));
    // The old window is destroyed before the settings are written, and the new one built
    // afterwards reads them when it is constructed.
    m_window.reset();
    {
        // The inner scope ends the QSettings object, so the values are written to the file before
        // the new window opens it.
        QSettings settings(configPath(), QSettings::IniFormat);
        settings.setValue("g2url", m_server->url());
        settings.setValue("login", "anna");
        settings.setValue("password", "s3cret");
    }
    m_window = std::make_unique<MainWindow>(nullptr, &m_prompter, &m_secrets, configPath());
    auto *session = m_window->findChild<GallerySession *>();
    QVERIFY(triggerShown(m_window.get(), QStringLiteral("Verbinden")));
    // Waits up to 10 s until the connection stands and the session is no longer busy, so the album
    // model is filled before it is searched.
    QTRY_VERIFY_WITH_TIMEOUT(
        session->state() == GallerySession::State::Connected && !session->isBusy(), 10000);
    const QModelIndexList plainAlbum = findTitles(*session->albumModel(), QStringLiteral("Plain"));
    QCOMPARE(plainAlbum.size(), 1);
    // Makes "Plain" the current album, which is the album named in the "sent" message.
    m_window->findChild<AlbumsTree *>()->setCurrentIndex(plainAlbum.first());
}

void tst_Translation::photoCounts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("sentAlready");
    QTest::addColumn<QString>("unsent");
    // A count of 1 and a count of 3 cover the singular and plural forms of each message. The sent
    // text is only a prefix, because a duration follows it.
    QTest::addRow("one") << 1 << "1 Foto geladen"
                         << "1 Foto ausgewählt"
                         << "1 von 1 Foto nach „Plain“ hochgeladen, Dauer "
                         << "Das Foto wurde bereits hochgeladen. Noch einmal hochladen?"
                         << "1 Foto der Liste wurde noch nicht hochgeladen. Trotzdem schließen?";
    QTest::addRow("three") << 3 << "3 Fotos geladen"
                           << "3 Fotos ausgewählt"
                           << "3 von 3 Fotos nach „Plain“ hochgeladen, Dauer "
                           << "Alle 3 Fotos wurden bereits hochgeladen. Noch einmal hochladen?"
                           << "3 Fotos der Liste wurden noch nicht hochgeladen. Trotzdem "
                              "schließen?";
}

// Added, selected and sent photos, counted in the words of German plural forms.
void tst_Translation::photoCounts()
{
    QFETCH(int, count);
    QFETCH(QString, loaded);
    QFETCH(QString, selected);
    QFETCH(QString, sent);
    QFETCH(QString, sentAlready);
    QFETCH(QString, unsent);

    connectWindow();
    auto *list = m_window->findChild<ThumbViewer *>();
    const auto addPhotos = [&](const QString &folder) {
        QVERIFY(QDir(m_dir->path()).mkpath(folder));
        // Queues the generated photo paths as the answer to the file prompt that "Fotos
        // hinzufügen" opens.
        m_prompter.fileAnswers.enqueue(
            writePlainPhotos(m_dir->filePath(folder), count, QSize(64, 48)));
        // The selected photo's path follows the count on the status bar.
        QSignalSpy messages(m_window->statusBar(), &QStatusBar::messageChanged);
        QVERIFY(triggerShown(m_window.get(), QStringLiteral("Fotos hinzufügen")));
        // The status bar shows several messages in turn, so any one of them may be the count. The
        // failure text shows the first message.
        QVERIFY2(messages.contains({loaded}), qPrintable(messages.first().first().toString()));
    };
    addPhotos(QStringLiteral("first"));
    list->selectAll();
    QCOMPARE(m_window->findChild<PhotoPropEditor *>()
                 ->findChild<QLabel *>(QStringLiteral("selectionCountLabel"))
                 ->text(),
             selected);

    QVERIFY(triggerShown(m_window.get(), QStringLiteral("Fotos hochladen")));
    // Waits up to 15 s for the single information prompt that ends the upload.
    QTRY_VERIFY_WITH_TIMEOUT(m_prompter.count(QStringLiteral("information")) == 1, 15000);
    QCOMPARE(m_prompter.last().title, QStringLiteral("Hochladen abgeschlossen"));
    QVERIFY2(m_prompter.last().text.startsWith(sent), qPrintable(m_prompter.last().text));

    // Sending again asks first; the default answer is No.
    QVERIFY(triggerShown(m_window.get(), QStringLiteral("Fotos hochladen")));
    QCOMPARE(m_prompter.last().kind, QStringLiteral("question"));
    QCOMPARE(m_prompter.last().text, sentAlready);

    // A second batch of photos is added and not sent, so closing has unsent photos of exactly this
    // count to warn about.
    addPhotos(QStringLiteral("more"));
    m_prompter.clear();
    m_prompter.answers.enqueue(QMessageBox::No);
    // The queued No makes close() refuse and return false.
    QVERIFY(!m_window->close());
    QCOMPARE(m_prompter.last().title, QStringLiteral("Fotos nicht hochgeladen"));
    QCOMPARE(m_prompter.last().text, unsent);
}

void tst_Translation::translationFilesComplete_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("options");
    const QStringList files = QDir(QStringLiteral(VELBRIN_SOURCE_DIR "/translations"))
                                  .entryList({QStringLiteral("velbrin_*.ts")});
    // Requiring the German and English files keeps a wrong source path or a broken pattern from
    // producing zero rows and passing.
    QVERIFY(files.contains(QStringLiteral("velbrin_de.ts")));
    QVERIFY(files.contains(QStringLiteral("velbrin_en.ts")));
    // Every language translates every text; English, the source language, only its plurals.
    for (const QString &file : files)
        QTest::newRow(qPrintable(file))
            << file
            << (file == QLatin1String("velbrin_en.ts") ? QStringList{"-pluralonly"}
                                                       : QStringList());
}

// Each file brought up to date with the sources as the update step does it, into a copy: a
// text added to the program and left untranslated, or one gone from it, shows here.
void tst_Translation::translationFilesComplete()
{
    QFETCH(QString, file);
    QFETCH(QStringList, options);

    const QString copy = m_dir->filePath(file);
    // lupdate rewrites the file, so it works on a copy in the temporary directory and the source
    // tree stays untouched.
    QVERIFY(QFile::copy(QStringLiteral(VELBRIN_SOURCE_DIR "/translations/") + file, copy));
    // The copy can keep a read-only mode from the source tree, and lupdate must be able to write
    // it.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // "-locations none" leaves out source line references. The options add "-pluralonly" for
    // English.
    lupdate.start(QStringLiteral(VELBRIN_LUPDATE),
                  QStringList{QStringLiteral("-locations"), QStringLiteral("none")} + options +
                      QStringList{QStringLiteral(VELBRIN_SOURCE_DIR), QStringLiteral("-ts"), copy});
    QVERIFY(lupdate.waitForFinished(60000));
    // Merged output channels put lupdate's messages into the failure text.
    QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
             lupdate.readAll().constData());

    QString language;
    QString error;
    const QList<TsMessage> messages = readTs(copy, &language, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!messages.isEmpty());
    QStringList problems;
    for (const TsMessage &message : messages) {
        // German and English: one form for 1, one for the other numbers.
        const bool twoForms =
            language.startsWith(QLatin1String("de")) || language.startsWith(QLatin1String("en"));
        const QStringList found = problemsOf(message, twoForms ? 2 : 0);
        if (!found.isEmpty())
            problems << QStringLiteral("%1 \"%2\": %3")
                            .arg(message.context, message.source, found.join(QStringLiteral("; ")));
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_MAIN(tst_Translation)
#include "tst_translation.moc"
