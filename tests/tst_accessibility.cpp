/*
 * Checks the application's windows the way a screen reader, a keyboard user and a reader of
 * low-contrast text meet them. Each test gets its window through shown(), which builds the main
 * window or a standalone new-album dialog, shows it and waits until it is exposed. init() gives
 * every test a fresh temporary folder and a reset TestPrompter, and cleanup() destroys the dialog
 * before the main window. Name checks walk the accessibility tree from the window's root interface
 * with collect(). Colour checks grab a rendered photo list and measure the WCAG contrast between
 * the commonest pixel and the most contrasting pixel of each card's text band.
 */
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "app/mainwindow.h"
#include "app/startup.h"
#include "gallery/gallerysession.h"
#include "photos/thumbviewer.h"
#include "properties/photopropeditor.h"
#include "settings/memorysecretstore.h"
#include "settings/optdialog.h"
#include "support/testprompter.h"
#include "support/windowprobe.h"
#include "testgalleryserver.h"
#include "widgets/albumstree.h"
#include "widgets/newalbumdialog.h"
#include "widgets/prompter.h"

#include <cmath>
#include <functional>

namespace {

// What a screen reader reaches from root: every interface below it, but not the rows and
// cells of item views and menus, which are content rather than controls.
void collect(QAccessibleInterface *iface, QList<QAccessibleInterface *> &found)
{
    // A null interface ends this branch, so a missing child adds nothing to the list.
    if (!iface)
        return;
    found << iface;
    // The container itself is kept, so its own name is still checked, but its items are not
    // walked.
    switch (iface->role()) {
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::MenuBar:
    case QAccessible::PopupMenu:
        return;
    default:
        break;
    }
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), found);
}

QList<QAccessibleInterface *> accessibleTree(QWidget *root)
{
    QList<QAccessibleInterface *> found;
    // If the root has no interface, collect returns at once and the list stays empty.
    collect(QAccessible::queryAccessibleInterface(root), found);
    return found;
}

// The widgets a user operates, and so must find by name.
bool isControl(const QWidget *widget)
{
    // A group box counts only when it is checkable, because then it carries a check box the user
    // toggles. A plain one is only a frame.
    if (const auto *box = qobject_cast<const QGroupBox *>(widget))
        return box->isCheckable();
    // Every item view counts as a control, so lists and trees must carry a name even though
    // collect skips their rows.
    return qobject_cast<const QAbstractButton *>(widget) ||
           qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget) ||
           qobject_cast<const QAbstractSpinBox *>(widget) ||
           qobject_cast<const QComboBox *>(widget) ||
           qobject_cast<const QAbstractItemView *>(widget);
}

QString mnemonicOf(const QString &text)
{
    // The result is the Alt shortcut for the first single ampersand, so "&File" gives "Alt+F".
    // Text without a mnemonic gives an empty string.
    return QKeySequence::mnemonic(text).toString();
}

// WCAG 2 relative luminance and contrast ratio.
double luminance(const QColor &colour)
{
    // Each sRGB channel is linearised: values up to 0.04045 are divided by 12.92, and above that
    // the 2.4 power curve applies. Mid grey 128/255 ≈ 0.502 becomes about 0.216.
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The three weights sum to 1, so white gives a luminance of 1.0 and black gives 0.0.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Putting the larger luminance on top makes the ratio symmetric and at least 1. White on black
    // is (1 + 0.05) / (0 + 0.05) = 21, and mid grey on black is about (0.216 + 0.05) / 0.05 ≈ 5.3.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The colour most pixels of area have.
QColor commonColour(const QImage &image, const QRect &area)
{
    // The rectangle is inclusive: right() and bottom() are the last column and row, so a 10×4 area
    // counts 40 pixels.
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    // An empty area leaves best at 0, which QColor turns into opaque black.
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // The comparison is strict, so on a tie the first colour the hash yields wins, and hash
        // order is unspecified.
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return QColor(best);
}

// The pixel of area that stands out most from background: the core of the text's strokes.
QColor strongestAgainst(const QImage &image, const QRect &area, const QColor &background)
{
    // Starting from background means an area with nothing standing out from it returns background
    // itself, with a ratio of 1.
    QColor strongest = background;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel(image.pixel(x, y));
            // With a strict comparison, the first pixel found in row order wins among equal
            // ratios.
            if (contrast(pixel, background) > contrast(strongest, background))
                strongest = pixel;
        }
    }
    return strongest;
}

QPalette darkPalette()
{
    // Base is darker than Window here. It is the list background that cards are held against in
    // cardsReadableInPalette.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x23, 0x23, 0x23));
    dark.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    dark.setColor(QPalette::Midlight, QColor(0x42, 0x42, 0x42));
    dark.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Dark, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
    return dark;
}

// The "darker" colour scheme that qt6ct, a common way to a dark palette outside KDE, ships.
QPalette qt6ctDarker()
{
    // The colours are plain RGB values without alpha, and QColor(QRgb) makes each one opaque.
    const QList<QPair<QPalette::ColorRole, QRgb>> colours{
        {QPalette::WindowText, 0xffffff},    {QPalette::Button, 0x424245},
        {QPalette::Light, 0x979797},         {QPalette::Midlight, 0x5e5c5b},
        {QPalette::Dark, 0x302f2e},          {QPalette::Mid, 0x4a4947},
        {QPalette::Text, 0xffffff},          {QPalette::BrightText, 0xffffff},
        {QPalette::ButtonText, 0xffffff},    {QPalette::Base, 0x3d3d3d},
        {QPalette::Window, 0x222020},        {QPalette::Shadow, 0xe7e4e0},
        {QPalette::Highlight, 0x12608a},     {QPalette::HighlightedText, 0xf9f9f9},
        {QPalette::AlternateBase, 0x5c5b5a},
    };
    QPalette palette;
    for (const auto &[role, rgb] : colours)
        palette.setColor(role, QColor(rgb));
    return palette;
}

} // namespace

// Registers the role type so that QTest::addColumn and QFETCH can carry it in exactNames' data
// table.
Q_DECLARE_METATYPE(QAccessible::Role)

// The windows as a screen reader and a keyboard user meet them.
class tst_Accessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // screen readers
    void everyControlNamed_data();
    void everyControlNamed();
    void exactNames_data();
    void exactNames();
    void labelsWithMnemonicsHaveBuddies_data();
    void labelsWithMnemonicsHaveBuddies();
    void dialogsHaveTitles();
    void messageBoxesHaveTitles_data();
    void messageBoxesHaveTitles();
    void connectionIconSaysTheState();

    // keyboard
    void menusHaveTheirOwnMnemonics();
    void shortcutsLeaveTextEditingKeysAlone();
    void ctrlCCopiesAndDoesNotConnect();
    void quitAsksTheCloseQuestions();

    // colours
    void cardsReadableInPalette_data();
    void cardsReadableInPalette();

private:
    /// The window named ("main", "options", "new album") shown with all its panes.
    QWidget *shown(const QString &which);
    // Each test's main window reads and writes its settings in this file inside that test's own
    // folder, so no test sees another's saved state.
    QString configPath() const { return m_dir->filePath(QStringLiteral("config.ini")); }
    QString photo(const QString &name) const;

    // Replaced in init() before every test, so files written by one test never reach the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    MemorySecretStore m_secrets;
    // Given to the main window in shown(). Tests read its recorded messages and counts and fill
    // its answer queues, such as fileAnswers and saveAnswers.
    TestPrompter m_prompter;
    // Held here so that cleanup() can destroy the windows in a set order. The options dialog is
    // found as a child of this window.
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<NewAlbumDialog> m_newAlbum;
};

void tst_Accessibility::initTestCase()
{
    // The program's own style sheet: the cards' colours come from it.
    Startup::prepare(*qobject_cast<QApplication *>(QCoreApplication::instance()));
}

void tst_Accessibility::init()
{
    // Replacing the pointer deletes the previous test's folder and its files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Reassigned so that answers queued and messages recorded by the previous test are gone.
    m_prompter = TestPrompter();
}

void tst_Accessibility::cleanup()
{
    // The dialog goes first. reset on an empty pointer does nothing, so tests that never made one
    // are unaffected.
    m_newAlbum.reset();
    m_window.reset();
}

QWidget *tst_Accessibility::shown(const QString &which)
{
    QWidget *widget = nullptr;
    // The new album dialog stands alone, with no main window behind it.
    if (which == QLatin1String("new album")) {
        m_newAlbum = std::make_unique<NewAlbumDialog>(QStringLiteral("Family"));
        widget = m_newAlbum.get();
    } else {
        // With a null parent this is a top-level window, and its settings go to the test's own
        // file.
        m_window = std::make_unique<MainWindow>(nullptr, &m_prompter, &m_secrets, configPath());
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return nullptr;
        // The albums pane is opened through its menu command so that its tree and fields are on
        // screen when names are checked. If the command is missing or disabled, the window counts
        // as not shown.
        if (!trigger(m_window.get(), QStringLiteral("Albums tree")))
            return nullptr;
        widget = m_window.get();
        // The options dialog is taken from the main window's children and shown on top of it,
        // after the albums pane is open.
        if (which == QLatin1String("options"))
            widget = m_window->findChild<OptDialog *>();
    }
    widget->show();
    // Returns null on any failure, so each test's QVERIFY(root) stops before the window is used.
    return QTest::qWaitForWindowExposed(widget) ? widget : nullptr;
}

QString tst_Accessibility::photo(const QString &name) const
{
    const QString path = m_dir->filePath(name);
    // A uniform 64×48 image. If the JPEG save fails, an empty path is returned instead of the
    // file's path.
    QImage image(64, 48, QImage::Format_RGB32);
    // Mid grey stands out less from any card than its text must.
    image.fill(QColor(128, 128, 128));
    return image.save(path, "JPEG") ? path : QString();
}

void tst_Accessibility::everyControlNamed_data()
{
    QTest::addColumn<QString>("window");
    QTest::addRow("main window") << "main";
    QTest::addRow("options") << "options";
    QTest::addRow("new album") << "new album";
}

// Each control on screen is in the accessibility tree, with a name to read out.
void tst_Accessibility::everyControlNamed()
{
    QFETCH(QString, window);
    QWidget *root = shown(window);
    QVERIFY(root);

    // These are the objects reachable by walking down from the root. A control outside this set is
    // out of a screen reader's reach even if it has a name.
    QSet<QObject *> reached;
    for (QAccessibleInterface *iface : accessibleTree(root))
        reached.insert(iface->object());
    QStringList unnamed;
    int controls = 0;
    // findChildren is recursive, so it also returns widgets of dialogs the root owns. The window()
    // test below drops those that live in another window.
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (!isControl(widget) || !widget->isVisibleTo(root) || widget->window() != root)
            continue;
        // A spin box's own text field is read as part of the spin box.
        if (qobject_cast<QAbstractSpinBox *>(widget->parentWidget()))
            continue;
        // Counted before the name check, so that controls >= 5 fails a run that passes only
        // because it found nothing to check.
        ++controls;
        const QString label = QString::fromLatin1(widget->metaObject()->className()) +
                              QLatin1Char(' ') + widget->objectName();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        // A control missing from the walk is reported even when it has a name.
        if (!iface || !reached.contains(widget))
            unnamed << label + QStringLiteral(" (not in the tree)");
        else if (iface->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << label;
    }
    QVERIFY(controls >= 5);
    // Each failure is listed by class and object name, for example "QLineEdit urlEdit (not in the
    // tree)".
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

void tst_Accessibility::exactNames_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("objectName"); // empty: the one control of that role and name
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");

    using A = QAccessible;
    const QString main = QStringLiteral("main");
    const QString options = QStringLiteral("options");
    const QString newAlbum = QStringLiteral("new album");
    // Rows with an empty object name find their control by role and name, so they also fail when
    // two controls share that role and name.
    QTest::addRow("photo list") << main << "" << A::List << "Photos";
    QTest::addRow("album tree") << main << "" << A::Tree << "Albums";
    QTest::addRow("album tags") << main << "albumTagsEdit" << A::EditableText << "Album tags";
    QTest::addRow("header") << main << "" << A::EditableText << "Header";
    QTest::addRow("subheader") << main << "" << A::EditableText << "Subheader";
    QTest::addRow("photo tags") << main << "" << A::EditableText << "Tags";
    QTest::addRow("photo description") << main << "" << A::EditableText << "Description";
    QTest::addRow("preview") << main << "" << A::StaticText << "Preview";
    QTest::addRow("connection state") << main << "connectionIcon" << A::Graphic << "Not connected";
    QTest::addRow("gallery address") << options << "urlEdit" << A::EditableText << "Gallery Url";
    QTest::addRow("login") << options << "loginEdit" << A::EditableText << "Login";
    QTest::addRow("password") << options << "passwordEdit" << A::EditableText << "Password";
    QTest::addRow("auto connect") << options << "autoConnectCheck" << A::CheckBox
                                  << "Connect when Velbrin starts";
    QTest::addRow("resize") << options << "resizeBox" << A::CheckBox
                            << "Resize images before upload";
    QTest::addRow("width") << options << "widthEdit" << A::EditableText << "Width";
    QTest::addRow("height") << options << "heightEdit" << A::EditableText << "Height";
    QTest::addRow("quality") << options << "qualitySpin" << A::SpinBox << "Quality";
    QTest::addRow("options ok") << options << "okButton" << A::Button << "OK";
    QTest::addRow("album title") << newAlbum << "titleEdit" << A::EditableText << "Title";
    QTest::addRow("album summary") << newAlbum << "summaryEdit" << A::EditableText << "Summary";
    QTest::addRow("album description")
        << newAlbum << "descriptionEdit" << A::EditableText << "Description";
}

void tst_Accessibility::exactNames()
{
    QFETCH(QString, window);
    QFETCH(QString, objectName);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QWidget *root = shown(window);
    QVERIFY(root);

    QList<QAccessibleInterface *> matches;
    for (QAccessibleInterface *iface : accessibleTree(root)) {
        // With an object name, any role matches first, and the role and name of the one found are
        // compared afterwards. Without one, role and name are the match itself.
        if (objectName.isEmpty() ? iface->role() == role && iface->text(QAccessible::Name) == name
                                 : iface->object() && iface->object()->objectName() == objectName)
            matches << iface;
    }
    // Exactly one must match. Zero means the control is missing or renamed, and two means a
    // duplicate that a screen reader cannot tell apart.
    QCOMPARE(matches.size(), 1);
    QCOMPARE(matches.first()->role(), role);
    QCOMPARE(matches.first()->text(QAccessible::Name), name);
}

void tst_Accessibility::labelsWithMnemonicsHaveBuddies_data()
{
    // Uses the same three windows as everyControlNamed.
    everyControlNamed_data();
}

// Alt and a label's letter needs a field to go to; and in one window no letter means two
// things.
void tst_Accessibility::labelsWithMnemonicsHaveBuddies()
{
    QFETCH(QString, window);
    QWidget *root = shown(window);
    QVERIFY(root);

    QStringList mnemonics;
    int labelled = 0;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(root) || widget->window() != root)
            continue;
        QString text;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            // Plain-text labels are skipped entirely, for both the buddy check and the
            // duplicate-letter check.
            if (label->textFormat() == Qt::PlainText)
                continue;
            text = label->text();
            if (!mnemonicOf(text).isEmpty()) {
                // A label with a mnemonic needs a buddy in the same window, or Alt and its letter
                // lead nowhere the user can see.
                QVERIFY2(label->buddy(), qPrintable(text));
                QCOMPARE(label->buddy()->window(), root);
                ++labelled;
            }
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            text = button->text();
        } else if (auto *box = qobject_cast<QGroupBox *>(widget)) {
            text = box->title();
        }
        // The letters of buttons and group box titles join the duplicate check alongside those of
        // the labels.
        if (!mnemonicOf(text).isEmpty())
            mnemonics << mnemonicOf(text);
    }
    // The main window is exempt only from the floor of three labelled fields. Its letters must
    // still be unique.
    if (window != QLatin1String("main"))
        QVERIFY(labelled >= 3);
    // The set drops repeats, so the sizes differ exactly when a letter is used twice. For example,
    // two "Alt+T" give 2 entries but 1 unique.
    const QStringList unique(QSet<QString>(mnemonics.cbegin(), mnemonics.cend()).values());
    QCOMPARE(unique.size(), mnemonics.size());
}

void tst_Accessibility::dialogsHaveTitles()
{
    QWidget *root = shown(QStringLiteral("main"));
    QVERIFY(root);
    // The second shown() call replaces only m_newAlbum, so the main window stays open and its
    // dialog children are added to the list below.
    QList<QWidget *> windows{root, shown(QStringLiteral("new album"))};
    for (QDialog *dialog : root->findChildren<QDialog *>())
        windows << dialog;
    // This means the root, the new album dialog and at least three dialogs owned by the main
    // window.
    QVERIFY(windows.size() >= 5);
    for (QWidget *window : windows) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(window);
        QVERIFY(iface);
        // On failure, the class name identifies the untitled window.
        QVERIFY2(!iface->text(QAccessible::Name).isEmpty(), window->metaObject()->className());
    }
}

void tst_Accessibility::messageBoxesHaveTitles_data()
{
    // Each row holds a call into a Prompter, so one test body drives every kind of box.
    QTest::addColumn<std::function<void(Prompter *)>>("ask");
    QTest::addColumn<QString>("title");
    QTest::addRow("unsaved changes")
        << std::function<void(Prompter *)>([](Prompter *p) { p->askSaveChanges(nullptr, {}); })
        << "Unsaved changes";
    QTest::addRow("new album") << std::function<void(Prompter *)>([](Prompter *p) {
        p->askNewAlbum(nullptr, QStringLiteral("Family"), ServerType::Gallery2);
    }) << "New album";
    QTest::addRow("about") << std::function<void(Prompter *)>([](Prompter *p) {
        p->about(nullptr, QStringLiteral("About"), QStringLiteral("Velbrin"));
    }) << "About";
    QTest::addRow("choice") << std::function<void(Prompter *)>([](Prompter *p) {
        p->choose(nullptr, QStringLiteral("Upload failed"), QStringLiteral("Why"),
                  {QStringLiteral("Retry"), QStringLiteral("Stop")}, 0);
    }) << "Upload failed";
    QTest::addRow("question") << std::function<void(Prompter *)>([](Prompter *p) {
        p->question(nullptr, QStringLiteral("Upload running"), QStringLiteral("Stop?"),
                    QMessageBox::No);
    }) << "Upload running";
}

// The real boxes, each read as a screen reader reads a new window, then closed.
void tst_Accessibility::messageBoxesHaveTitles()
{
    QFETCH(std::function<void(Prompter *)>, ask);
    QFETCH(QString, title);
    // The text stays "<no window>" if no modal dialog is ever found, and the comparison then shows
    // that.
    QString read = QStringLiteral("<no window>");
    QTimer reader;
    // A timer reaches the box while ask() is waiting on it. After reading the box's name, the slot
    // rejects the box, which lets ask() return.
    connect(&reader, &QTimer::timeout, this, [&read] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        read = QAccessible::queryAccessibleInterface(dialog)->text(QAccessible::Name);
        dialog->reject();
    });
    // Polls every 10 ms. A poll that finds no modal dialog does nothing.
    reader.start(10);
    ask(Prompter::dialogs());
    QCOMPARE(read, title);
}

// The status bar's picture of the connection says the state in words.
void tst_Accessibility::connectionIconSaysTheState()
{
    TestGalleryServer server;
    QVERIFY(server.start());
    server.addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    server.addAlbum(QStringLiteral("7"), QStringLiteral("Gallery"), QStringLiteral("0"));
    server.addAlbum(QStringLiteral("12"), QStringLiteral("Trips"), QStringLiteral("7"));
    {
        // The block closes QSettings, so the values are written to the file before the window
        // reads it.
        QSettings settings(configPath(), QSettings::IniFormat);
        settings.setValue("g2url", server.url());
        settings.setValue("login", "anna");
        settings.setValue("password", "s3cret");
    }
    QWidget *root = shown(QStringLiteral("main"));
    QVERIFY(root);
    auto *icon = root->findChild<QLabel *>(QStringLiteral("connectionIcon"));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(icon);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Not connected"));

    auto *session = root->findChild<GallerySession *>();
    // Goes through the window's own action, as a user would. trigger returns false if the action
    // is missing or disabled.
    QVERIFY(trigger(root, QStringLiteral("Connect")));
    // Polls for up to 10 s until the session is connected and no longer busy.
    QTRY_VERIFY_WITH_TIMEOUT(
        session->state() == GallerySession::State::Connected && !session->isBusy(), 10000);
    const QString connected = QStringLiteral("Connected to ") + server.url();
    QCOMPARE(iface->text(QAccessible::Name), connected);

    // The server goes away: the next command fails and the window is no longer connected.
    server.setFault(TestGalleryServer::Fault::dropBeforeBody(), -1);
    QVERIFY(trigger(root, QStringLiteral("Reload albums")));
    // The failure arrives asynchronously, so the state is polled rather than checked at once.
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), GallerySession::State::NotConnected, 10000);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Not connected"));
}

void tst_Accessibility::menusHaveTheirOwnMnemonics()
{
    QWidget *root = shown(QStringLiteral("main"));
    QVERIFY(root);
    auto *window = qobject_cast<MainWindow *>(root);
    // The first group is the menu bar's own titles, followed by one group for each menu.
    QList<QList<QAction *>> groups{window->menuBar()->actions()};
    for (QAction *menu : window->menuBar()->actions())
        groups << menu->menu()->actions();
    // The context menus of the photo list and the album tree.
    groups << window->findChild<ThumbViewer *>()->actions()
           << window->findChild<AlbumsTree *>()->actions();
    // Letters must be unique within each group only. The same letter may appear in different
    // menus.
    for (const QList<QAction *> &group : std::as_const(groups)) {
        QStringList letters;
        for (QAction *action : group) {
            // Separators have no text, so they are skipped.
            if (action->isSeparator())
                continue;
            QVERIFY2(!mnemonicOf(action->text()).isEmpty(), qPrintable(action->text()));
            QVERIFY2(!letters.contains(mnemonicOf(action->text())), qPrintable(action->text()));
            letters << mnemonicOf(action->text());
        }
    }
    // One menu bar group, its menus and two context menus make nine, so the window has six menus.
    QCOMPARE(groups.size(), 9);
}

// A command key that a text field also knows would do one thing in a field and another
// elsewhere; two commands on one key would both want it.
void tst_Accessibility::shortcutsLeaveTextEditingKeysAlone()
{
    QWidget *root = shown(QStringLiteral("main"));
    QVERIFY(root);
    // These are standard keys a text field uses. keyBindings expands each one to the platform's
    // key sequences for it.
    const QList<QKeySequence::StandardKey> editing{
        QKeySequence::Copy,
        QKeySequence::Cut,
        QKeySequence::Paste,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::SelectAll,
        QKeySequence::Deselect,
        QKeySequence::Delete,
        QKeySequence::Backspace,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
        QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,
        QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine,
        QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument,
        QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,
        QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine,
        QKeySequence::InsertParagraphSeparator,
        QKeySequence::InsertLineSeparator,
    };
    QList<QKeySequence> editingKeys;
    for (QKeySequence::StandardKey key : editing)
        editingKeys << QKeySequence::keyBindings(key);
    // Finding Ctrl+C among the bindings shows that the lookup reached the platform's keys.
    QVERIFY(editingKeys.contains(QKeySequence(QStringLiteral("Ctrl+C"))));

    // Maps each key to the text of the first action that holds it, for the collision message.
    QHash<QKeySequence, QString> taken;
    int shortcuts = 0;
    // Only actions owned directly by the window are checked here.
    for (QAction *action : root->findChildren<QAction *>(Qt::FindDirectChildrenOnly)) {
        for (const QKeySequence &key : action->shortcuts()) {
            ++shortcuts;
            const QString text = withoutMnemonic(action->text());
            QVERIFY2(!editingKeys.contains(key),
                     qPrintable(text + QStringLiteral(": ") + key.toString()));
            QVERIFY2(!taken.contains(key),
                     qPrintable(text + QStringLiteral(" and ") + taken.value(key)));
            taken.insert(key, text);
        }
    }
    // Every key of every action is counted, so an action with two shortcuts counts twice.
    QVERIFY(shortcuts >= 9);
    // Connect takes Ctrl+Shift+C because Ctrl+C belongs to Copy.
    QCOMPARE(actionNamed(root, QStringLiteral("Connect"))->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+Shift+C")));
}

void tst_Accessibility::ctrlCCopiesAndDoesNotConnect()
{
    QWidget *root = shown(QStringLiteral("main"));
    QVERIFY(root);
    // Window shortcuts fire only in the active window, so the Ctrl+Shift+C check below needs it.
    QVERIFY(QTest::qWaitForWindowActive(root));
    QLineEdit *header = nullptr;
    // The editor's line edits are told apart by accessible name, as a screen reader would. If
    // several are named Header, the last one wins.
    for (QLineEdit *edit : root->findChild<PhotoPropEditor *>()->findChildren<QLineEdit *>()) {
        if (QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Name) == "Header")
            header = edit;
    }
    QVERIFY(header);
    // Cleared so that the comparison below cannot pass on something copied earlier.
    QApplication::clipboard()->clear();

    header->setFocus();
    QTest::keyClicks(header, QStringLiteral("Harbour"));
    // Selects everything typed, so Ctrl+C copies the whole word.
    header->selectAll();
    QTest::keyClick(header, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Harbour"));
    // With no gallery set, Connect would have warned at once.
    QVERIFY(m_prompter.messages.isEmpty());

    auto *list = root->findChild<ThumbViewer *>();
    list->setFocus();
    // Outside a text field, Ctrl+C must still not trigger Connect.
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QVERIFY(m_prompter.messages.isEmpty());

    // The real Connect key on the list does produce that warning: exactly one message, titled
    // "Can't connect".
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_prompter.last().title, QStringLiteral("Can't connect"));
}

void tst_Accessibility::quitAsksTheCloseQuestions()
{
    QWidget *root = shown(QStringLiteral("main"));
    QVERIFY(root);
    QVERIFY(QTest::qWaitForWindowActive(root));
    QAction *quit = actionNamed(root, QStringLiteral("Quit"));
    QVERIFY(quit);
    QCOMPARE(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // QuitRole lets the platform move the action, as macOS does into its application menu.
    QCOMPARE(quit->menuRole(), QAction::QuitRole);
    auto *window = qobject_cast<MainWindow *>(root);
    // Elsewhere it must be the last entry of the first menu.
    QCOMPARE(window->menuBar()->actions().first()->menu()->actions().last(), quit);

    // An unsaved list: Quit asks as the close button does, and Cancel keeps the window.
    m_prompter.fileAnswers.enqueue({photo(QStringLiteral("a.jpg"))});
    QVERIFY(trigger(root, QStringLiteral("Add photos")));
    // Adding runs asynchronously, so the test waits until the list holds the photo and is
    // therefore unsaved.
    QTRY_COMPARE(root->findChild<ThumbViewer *>()->count(), 1);
    // Activated again so that Ctrl+Q below reaches the window's shortcut.
    root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(root));
    // Queued before the key press, so the save question is answered with Cancel.
    m_prompter.saveAnswers.enqueue(Prompter::SaveChoice::Cancel);
    QTest::keyClick(root, Qt::Key_Q, Qt::ControlModifier);
    // Questions are counted by kind, so each close attempt adds one "saveChanges".
    QCOMPARE(m_prompter.count(QStringLiteral("saveChanges")), 1);
    QVERIFY(root->isVisible());

    m_prompter.saveAnswers.enqueue(Prompter::SaveChoice::Discard);
    // This time the action is triggered directly. Discard lets the close go ahead, which hides the
    // window.
    quit->trigger();
    QCOMPARE(m_prompter.count(QStringLiteral("saveChanges")), 2);
    QVERIFY(!root->isVisible());
    // Closed the way the close button closes: the window's place was stored.
    QVERIFY(QSettings(configPath(), QSettings::IniFormat).contains(QStringLiteral("size")));
}

void tst_Accessibility::cardsReadableInPalette_data()
{
    QTest::addColumn<QPalette>("palette");
    // The style's standard palette stands for the light case.
    QTest::addRow("light") << QApplication::style()->standardPalette();
    QTest::addRow("dark") << darkPalette();
    QTest::addRow("qt6ct darker") << qt6ctDarker();
}

// Rendered as a user sees them: each card's text stands out from the card (4.5:1, the
// common rule for normal text), the card follows the palette instead of shining light on a
// dark list, and the selection shows.
void tst_Accessibility::cardsReadableInPalette()
{
    QFETCH(QPalette, palette);
    // The application palette is global. The scope guard puts it back even when a QVERIFY returns
    // early.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(palette);
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });

    // Created after the palette change, so it starts with the new colours.
    ThumbViewer list(nullptr, &m_prompter);
    list.resize(420, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Two grey photos, which the list loads in the background.
    list.addFiles({photo(QStringLiteral("Harbour.jpg")), photo(QStringLiteral("Mountain.jpg"))});
    QTRY_COMPARE(list.count(), 2);
    // Both conditions are polled because rows appear before their thumbnails finish loading.
    QTRY_VERIFY(!list.isLoading());
    // Only row 1 is selected, so row 0 checks a plain card and row 1 a framed one.
    list.clearSelection();
    list.item(1)->setSelected(true);
    // Grabbed once after all state is set, so every row is measured from the same image.
    const QImage shot = list.viewport()->grab().toImage();
    const QColor base = list.palette().color(QPalette::Base);

    for (int row = 0; row < 2; ++row) {
        const QRect card = list.visualItemRect(list.item(row));
        // The name stands below the picture, in the card's lowest quarter, on the card.
        const QRect textArea(card.left() + 3, card.bottom() - card.height() / 4, card.width() - 6,
                             card.height() / 4 - 3);
        // The commonest colour in the band is taken as the card behind the letters, since strokes
        // cover fewer pixels than the gaps between them.
        const QColor background = commonColour(shot, textArea);
        const QColor text = strongestAgainst(shot, textArea, background);
        const QString what = QStringLiteral("row %1: text %2 on %3, list %4")
                                 .arg(row)
                                 .arg(text.name(), background.name(), base.name());
        QVERIFY2(contrast(text, background) >= 4.5, qPrintable(what));
        // Below 2:1 the card stays near the list's Base colour. A white card on the dark palette's
        // 0x232323 would give about 15.7.
        QVERIFY2(contrast(background, base) < 2.0, qPrintable(what));
        // The selected card is framed in the palette's selection colour.
        const QColor frame(shot.pixel(card.left() + 1, card.center().y()));
        // The match must agree both ways: row 1 framed in the highlight colour, and row 0 not.
        QCOMPARE(frame == palette.color(QPalette::Highlight), list.item(row)->isSelected());
    }
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
