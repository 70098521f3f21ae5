/*
 * Tests OptDialog against a ConfigStore that keeps an INI file in a fresh temporary directory and
 * protects passwords through a MemorySecretStore, while TestPrompter records messages instead of
 * showing them. Each test builds its own store and dialog, edits child widgets found by object
 * name, and then presses Ok or closes the dialog some other way. Results are read back from the
 * dialog's getters, from keysOnDisk on the file, from a QSignalSpy on signalDataChanged and from
 * the secret store's access count. Across the tests, typed values take effect and are written only
 * on Ok, while every other way out reverts the fields and leaves the file untouched.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/configstore.h"
#include "settings/memorysecretstore.h"
#include "settings/optdialog.h"
#include "settings/passwordcipher.h"
#include "support/readback.h"
#include "support/testprompter.h"

// The options dialog: input rules, and what Ok and Cancel do to the fields and the file.
class TestOptDialog : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before every test function and every data row; replacing the pointer
    // deletes the previous directory with its file, so no config carries over between rows.
    void init();

    void dialogTexts();
    void textFieldLimits_data();
    void textFieldLimits();
    void resizeFieldsTakeFourDigits_data();
    void resizeFieldsTakeFourDigits();
    void passwordMaskedWhenNotEditing();
    void hasConnectionData_data();
    void hasConnectionData();

    void optionChecksLoaded_data();
    void optionChecksLoaded();

    void closingRevertsTypedValuesWithoutWriting_data();
    void closingRevertsTypedValuesWithoutWriting();
    void okWritesFieldsSignalsOnceAndCloses();
    void serverTypeFollowsTheAddress();
    void apiKeyHintForPiwigo_data();
    void apiKeyHintForPiwigo();

    void unreadablePasswordWarnsOnOpen();
    void unsavedPasswordWarnsAfterOkCloses();
    void okReprotectsLegacyPassword();

private:
    // Stays the same within a test, so a second ConfigStore opened later reads what the first one
    // wrote.
    QString configPath() const { return m_dir->filePath(QStringLiteral("config.ini")); }
    // Returns an empty array when the file cannot be opened, so a missing file and an empty file
    // compare equal.
    QByteArray fileContents() const;
    // Writes raw bytes over any earlier content, which lets a test seed an older or hand-made
    // layout before the store opens; the QFile is closed when it goes out of scope, before the
    // store reads the file.
    void writeFile(const QByteArray &contents) const;
    // Looks up a child by object name; qFatal ends the whole run when the name is missing, so
    // callers use the result without a null check.
    template <typename T> static T *child(OptDialog &dialog, const char *name)
    {
        T *widget = dialog.findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }

    // Owned here and recreated in init for each test and row.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestOptDialog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestOptDialog::dialogTexts()
{
    MemorySecretStore secrets;
    TestPrompter prompter;
    ConfigStore store(configPath(), &secrets);
    // A null parent is passed; later tests pass a window to check which widget the warnings are
    // parented to.
    OptDialog dialog(&store, nullptr, &prompter);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Options"));
    QCOMPARE(child<QLineEdit>(dialog, "urlEdit")->placeholderText(),
             QStringLiteral("gallery.example.org or https://example.org/gallery2"));
    QCOMPARE(child<QPushButton>(dialog, "okButton")->text(), QStringLiteral("OK"));
    QCOMPARE(child<QPushButton>(dialog, "cancelButton")->text(), QStringLiteral("Cancel"));

    QStringList resizeLabels;
    for (const QLabel *label : child<QGroupBox>(dialog, "resizeBox")->findChildren<QLabel *>())
        resizeLabels << label->text();
    // The expected list fixes both the label texts and the order in which findChildren returns
    // them.
    QCOMPARE(resizeLabels, QStringList({"&Width:", "px", "&Height:", "px", "&Quality:"}));
    auto *quality = child<QSpinBox>(dialog, "qualitySpin");
    QCOMPARE(quality->minimum(), 1);
    QCOMPARE(quality->maximum(), 100);
    // With no config file, quality starts at 90 within a range of 1 to 100.
    QCOMPARE(quality->value(), 90);
}

QByteArray TestOptDialog::fileContents() const
{
    QFile file(configPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestOptDialog::writeFile(const QByteArray &contents) const
{
    QFile file(configPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

void TestOptDialog::textFieldLimits_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("limit");
    // Maximum lengths in characters: 260 for the address, 64 for the login, 1024 for the password.
    QTest::addRow("gallery url") << QStringLiteral("urlEdit") << 260;
    QTest::addRow("login") << QStringLiteral("loginEdit") << 64;
    // Generated passwords run long; a cut one fails the login without a word.
    QTest::addRow("password") << QStringLiteral("passwordEdit") << 1024;
}

void TestOptDialog::textFieldLimits()
{
    QFETCH(QString, field);
    QFETCH(int, limit);
    MemorySecretStore secrets;
    TestPrompter prompter;
    ConfigStore store(configPath(), &secrets);
    OptDialog dialog(&store, nullptr, &prompter);
    auto *edit = dialog.findChild<QLineEdit *>(field);
    QVERIFY(edit);
    // Types five characters past the limit and expects the extra keystrokes to be dropped, so 69
    // typed into the login leave 64.
    QTest::keyClicks(edit, QString(limit + 5, QLatin1Char('w')));
    QCOMPARE(edit->text(), QString(limit, QLatin1Char('w')));
}

void TestOptDialog::resizeFieldsTakeFourDigits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("limit");
    // At most four digits survive and anything else is dropped: "12345" keeps "1234", "8x0y0"
    // keeps "800", "-7 5" keeps "75", and "abc" leaves the field empty, which resizeSize reads as
    // 0.
    QTest::addRow("five digits") << QStringLiteral("12345") << QStringLiteral("1234") << 1234;
    QTest::addRow("letters") << QStringLiteral("abc") << QString() << 0;
    QTest::addRow("letters between digits")
        << QStringLiteral("8x0y0") << QStringLiteral("800") << 800;
    QTest::addRow("sign and space") << QStringLiteral("-7 5") << QStringLiteral("75") << 75;
}

void TestOptDialog::resizeFieldsTakeFourDigits()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(int, limit);
    MemorySecretStore secrets;
    TestPrompter prompter;
    ConfigStore store(configPath(), &secrets);
    OptDialog dialog(&store, nullptr, &prompter);
    // The limits are editable only while resizing is switched on.
    child<QGroupBox>(dialog, "resizeBox")->setChecked(true);
    for (const char *name : {"widthEdit", "heightEdit"}) {
        auto *edit = child<QLineEdit>(dialog, name);
        // Clears the preset value through the keyboard, and home(false) puts the cursor at the
        // start without selecting, so the typed text is all that remains.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        edit->home(false);
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), kept);
    }
    // Only after Ok does resizeSize report the typed values; both fields received the same text,
    // which gives QSize(limit, limit).
    QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
    QCOMPARE(dialog.resizeSize(), QSize(limit, limit));
}

void TestOptDialog::passwordMaskedWhenNotEditing()
{
    MemorySecretStore secrets;
    TestPrompter prompter;
    ConfigStore store(configPath(), &secrets);
    OptDialog dialog(&store, nullptr, &prompter);
    auto *edit = child<QLineEdit>(dialog, "passwordEdit");
    // PasswordEchoOnEdit masks the text whenever the field is not being edited, so displayText
    // differs from text here; Ok still hands over the real text.
    QCOMPARE(edit->echoMode(), QLineEdit::PasswordEchoOnEdit);
    edit->setText(QStringLiteral("visible?"));
    QVERIFY(edit->displayText() != edit->text());
    QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
    QCOMPARE(dialog.userPassword(), QStringLiteral("visible?"));
}

void TestOptDialog::hasConnectionData_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("complete");
    // All three fields must be non-empty; text is not trimmed, so a single blank in each counts as
    // complete.
    QTest::addRow("all three") << "host"
                               << "ana"
                               << "pw" << true;
    QTest::addRow("no url") << ""
                            << "ana"
                            << "pw" << false;
    QTest::addRow("no login") << "host"
                              << ""
                              << "pw" << false;
    QTest::addRow("no password") << "host"
                                 << "ana"
                                 << "" << false;
    QTest::addRow("blanks count as text") << " "
                                          << " "
                                          << " " << true;
}

void TestOptDialog::hasConnectionData()
{
    QFETCH(QString, url);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, complete);
    MemorySecretStore secrets;
    TestPrompter prompter;
    ConfigStore store(configPath(), &secrets);
    OptDialog dialog(&store, nullptr, &prompter);
    child<QLineEdit>(dialog, "urlEdit")->setText(url);
    child<QLineEdit>(dialog, "loginEdit")->setText(login);
    child<QLineEdit>(dialog, "passwordEdit")->setText(password);
    // Typing alone changes nothing in effect; OK does.
    QVERIFY(!dialog.hasConnectionData());
    QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
    // Reflects the values applied by Ok, not the typing that came before.
    QCOMPARE(dialog.hasConnectionData(), complete);
}

void TestOptDialog::optionChecksLoaded_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("checked");
    const QString keywords = QStringLiteral("tagsAsKeywordsCheck");
    const QString caption = QStringLiteral("captionFromPhotoCheck");
    const QByteArray older("[General]\nlogin=ana\n");
    // With the key absent, either because no file exists or because an older file lacks it,
    // tags_as_keywords defaults to on and caption_from_photo to off.
    QTest::addRow("keywords, no config file") << keywords << QByteArray() << true;
    QTest::addRow("keywords, older file") << keywords << older << true;
    QTest::addRow("keywords off") << keywords << QByteArray("[General]\ntags_as_keywords=false\n")
                                  << false;
    QTest::addRow("caption, no config file") << caption << QByteArray() << false;
    QTest::addRow("caption, older file") << caption << older << false;
    QTest::addRow("caption on") << caption << QByteArray("[General]\ncaption_from_photo=true\n")
                                << true;
    QTest::addRow("caption off") << caption << QByteArray("[General]\ncaption_from_photo=false\n")
                                 << false;
}

void TestOptDialog::optionChecksLoaded()
{
    QFETCH(QString, check);
    QFETCH(QByteArray, contents);
    QFETCH(bool, checked);
    // An empty row writes no file at all, which covers a first run.
    if (!contents.isEmpty())
        writeFile(contents);
    MemorySecretStore secrets;
    TestPrompter prompter;
    ConfigStore store(configPath(), &secrets);
    OptDialog dialog(&store, nullptr, &prompter);
    auto *box = dialog.findChild<QCheckBox *>(check);
    QVERIFY(box);
    // Picks the expected caption and the matching getter for the checkbox under test.
    const bool keywords = check == QLatin1String("tagsAsKeywordsCheck");
    QCOMPARE(box->text(),
             keywords ? QStringLiteral("Write tags into the photos when the album has no tag field")
                      : QStringLiteral(
                            "Take a photo's title from its own caption when the header is empty"));
    QCOMPARE(box->isChecked(), checked);
    QCOMPARE(keywords ? dialog.isTagsAsKeywords() : dialog.isCaptionFromPhoto(), checked);
}

void TestOptDialog::closingRevertsTypedValuesWithoutWriting_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("Cancel button") << QStringLiteral("cancel");
    QTest::addRow("Escape key") << QStringLiteral("escape");
    QTest::addRow("window closed") << QStringLiteral("close");
}

void TestOptDialog::closingRevertsTypedValuesWithoutWriting()
{
    QFETCH(QString, how);
    // Seeds a stored address, a login and resize off; before holds the exact bytes, so any rewrite
    // is caught, even one with the same values.
    writeFile("[General]\ng2url=old.example\nlogin=ana\nresize_mode=false\n");
    const QByteArray before = fileContents();

    MemorySecretStore secrets;
    TestPrompter prompter;
    ConfigStore store(configPath(), &secrets);
    OptDialog dialog(&store, nullptr, &prompter);
    // The spy is attached before anything changes, so a signal from any step would be counted.
    QSignalSpy changed(&dialog, &OptDialog::signalDataChanged);
    dialog.setVisible(true);
    QVERIFY(dialog.isVisible());
    auto *url = child<QLineEdit>(dialog, "urlEdit");
    url->clear();
    QTest::keyClicks(url, QStringLiteral("new.example"));
    child<QGroupBox>(dialog, "resizeBox")->setChecked(true);
    child<QLineEdit>(dialog, "widthEdit")->setText(QStringLiteral("640"));
    child<QLineEdit>(dialog, "passwordEdit")->setText(QStringLiteral("typed-pw"));
    child<QSpinBox>(dialog, "qualitySpin")->setValue(40);
    QVERIFY(dialog.isTagsAsKeywords());
    QTest::mouseClick(child<QCheckBox>(dialog, "tagsAsKeywordsCheck"), Qt::LeftButton);
    QVERIFY(!dialog.isCaptionFromPhoto());
    QTest::mouseClick(child<QCheckBox>(dialog, "captionFromPhotoCheck"), Qt::LeftButton);
    // Each checkbox has now been flipped from its stored state, so reverting both is visible.
    QVERIFY(child<QCheckBox>(dialog, "captionFromPhotoCheck")->isChecked());
    // Typing is not in effect before OK.
    QCOMPARE(dialog.galleryUrl(), QStringLiteral("old.example"));

    // The three ways out: the Cancel button, the Escape key and a plain close.
    if (how == QLatin1String("cancel"))
        QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        dialog.close();

    QVERIFY(!dialog.isVisible());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(fileContents(), before);
    // A count of zero shows that closing without Ok never touches the secret store.
    QCOMPARE(secrets.accessCount(), 0);

    // The stored values stay in effect, and the fields show them when the dialog comes back.
    QCOMPARE(dialog.galleryUrl(), QStringLiteral("old.example"));
    QVERIFY(!dialog.isResizeMode());
    QCOMPARE(dialog.userPassword(), QString());
    const ConnectionSettings connection = dialog.connectionSettings();
    QCOMPARE(connection.url, QStringLiteral("old.example"));
    QCOMPARE(connection.login, QStringLiteral("ana"));
    QCOMPARE(connection.password, QString());
    const ResizeSettings resize = dialog.resizeSettings();
    QVERIFY(!resize.enabled);
    // ResizeSettings keeps width and height as strings, while resizeSize parses them; the typed
    // 640 is gone and the default 1024 remains.
    QCOMPARE(resize.width, QStringLiteral("1024"));
    QCOMPARE(resize.height, QStringLiteral("1024"));
    QCOMPARE(resize.quality, 90);
    QCOMPARE(dialog.resizeSize(), QSize(1024, 1024));
    QVERIFY(dialog.isTagsAsKeywords());
    QVERIFY(!dialog.isCaptionFromPhoto());
    // Showing the dialog again refills the fields from the stored values, not from what was last
    // typed.
    dialog.setVisible(true);
    QCOMPARE(url->text(), QStringLiteral("old.example"));
    QVERIFY(!child<QGroupBox>(dialog, "resizeBox")->isChecked());
    QCOMPARE(child<QLineEdit>(dialog, "widthEdit")->text(), QStringLiteral("1024"));
    QCOMPARE(child<QLineEdit>(dialog, "passwordEdit")->text(), QString());
    QCOMPARE(child<QSpinBox>(dialog, "qualitySpin")->value(), 90);
    QVERIFY(child<QCheckBox>(dialog, "tagsAsKeywordsCheck")->isChecked());
    QVERIFY(!child<QCheckBox>(dialog, "captionFromPhotoCheck")->isChecked());
}

void TestOptDialog::apiKeyHintForPiwigo_data()
{
    QTest::addColumn<QByteArray>("stored");
    // Any other value is used as a combo index; the test relies on the combo's indices equalling
    // the ServerType values.
    QTest::addColumn<int>("chosen"); // -1: as stored
    QTest::addColumn<bool>("shown");

    QTest::addRow("stored Piwigo") << QByteArray("piwigo") << -1 << true;
    QTest::addRow("stored Gallery2") << QByteArray("gallery2") << -1 << false;
    // "auto" leaves the type to be found at connect time, and no hint is shown.
    QTest::addRow("left to the address") << QByteArray("auto") << -1 << false;
    QTest::addRow("Piwigo chosen") << QByteArray("gallery2") << int(ServerType::Piwigo) << true;
    QTest::addRow("Gallery2 chosen") << QByteArray("piwigo") << int(ServerType::Gallery2) << false;
}

void TestOptDialog::apiKeyHintForPiwigo()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, chosen);
    QFETCH(bool, shown);

    // Splices the row's stored type into the server_type key next to a fixed address.
    writeFile("[General]\ng2url=photos.example\nserver_type=" + stored + "\n");
    MemorySecretStore secrets;
    TestPrompter prompter;
    ConfigStore store(configPath(), &secrets);
    OptDialog dialog(&store, nullptr, &prompter);
    // Shown, so that isVisible on the hint reflects the hint itself and not a hidden window.
    dialog.setVisible(true);
    if (chosen >= 0)
        child<QComboBox>(dialog, "serverTypeCombo")->setCurrentIndex(chosen);
    const auto *hint = child<QLabel>(dialog, "apiKeyHint");
    QCOMPARE(hint->isVisible(), shown);
    // The text is checked in every row, so the label keeps its text even while it is hidden.
    QCOMPARE(hint->text(), QStringLiteral("A Piwigo 16 API key works too: its id (pkid-…) as "
                                          "login, its secret as password."));
    // A screen reader hears it with the login field.
    QCOMPARE(child<QLineEdit>(dialog, "loginEdit")->accessibleDescription(),
             shown ? hint->text() : QString());
}

void TestOptDialog::serverTypeFollowsTheAddress()
{
    // The file names no server_type, so the combo's first value is derived from the stored address
    // alone.
    writeFile("[General]\ng2url=old.example/gallery2\n");
    MemorySecretStore secrets;
    TestPrompter prompter;
    ConfigStore store(configPath(), &secrets);
    OptDialog dialog(&store, nullptr, &prompter);
    dialog.setVisible(true);
    auto *type = child<QComboBox>(dialog, "serverTypeCombo");
    // The stored address was a Gallery2 one.
    QCOMPARE(type->currentIndex(), int(ServerType::Gallery2));

    // A new address typed in is left to the connect to find out, unless chosen after.
    QTest::keyClicks(child<QLineEdit>(dialog, "urlEdit"), QStringLiteral("x"));
    // Any edit to the address, here a single appended "x", sends the combo back to Automatic.
    QCOMPARE(type->currentIndex(), int(ServerType::Automatic));
    QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
    // Ok writes "auto" for Automatic; the getter below must agree with the file.
    QCOMPARE(keysOnDisk(configPath()).value("server_type").toString(), QStringLiteral("auto"));
    QCOMPARE(dialog.connectionSettings().serverType, ServerType::Automatic);

    dialog.setVisible(true);
    // No address edit follows this choice, so Piwigo is kept and written as "piwigo".
    type->setCurrentIndex(int(ServerType::Piwigo));
    QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
    QCOMPARE(keysOnDisk(configPath()).value("server_type").toString(), QStringLiteral("piwigo"));
    QCOMPARE(dialog.connectionSettings().serverType, ServerType::Piwigo);
}

void TestOptDialog::okWritesFieldsSignalsOnceAndCloses()
{
    MemorySecretStore secrets;
    TestPrompter prompter;
    ConfigStore store(configPath(), &secrets);
    OptDialog dialog(&store, nullptr, &prompter);
    QSignalSpy changed(&dialog, &OptDialog::signalDataChanged);
    dialog.setVisible(true);
    child<QLineEdit>(dialog, "urlEdit")->setText(QStringLiteral("gallery.example"));
    child<QLineEdit>(dialog, "loginEdit")->setText(QStringLiteral("ana"));
    child<QLineEdit>(dialog, "passwordEdit")->setText(QStringLiteral("pw-1234"));
    // Resize is switched off, yet the width and the cleared height are still saved as they stand.
    child<QGroupBox>(dialog, "resizeBox")->setChecked(false);
    child<QLineEdit>(dialog, "widthEdit")->setText(QStringLiteral("800"));
    child<QLineEdit>(dialog, "heightEdit")->clear();
    child<QCheckBox>(dialog, "autoConnectCheck")->setChecked(true);
    child<QCheckBox>(dialog, "tagsAsKeywordsCheck")->setChecked(false);
    child<QCheckBox>(dialog, "captionFromPhotoCheck")->setChecked(true);
    child<QSpinBox>(dialog, "qualitySpin")->setValue(75);

    // The file must be complete by the time listeners hear about it.
    QVariantMap fileSeenBySlot;
    // Connected after the spy; the lambda reads the file at the moment the signal arrives, which
    // proves the file is written before listeners are told.
    connect(&dialog, &OptDialog::signalDataChanged, this,
            [this, &fileSeenBySlot] { fileSeenBySlot = keysOnDisk(configPath()); });
    QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);

    QCOMPARE(changed.count(), 1);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(fileSeenBySlot.value("g2url").toString(), QStringLiteral("gallery.example"));
    QCOMPARE(fileSeenBySlot.value("resize_width").toString(), QStringLiteral("800"));

    const QVariantMap file = keysOnDisk(configPath());
    QCOMPARE(file.value("g2url").toString(), QStringLiteral("gallery.example"));
    QCOMPARE(file.value("login").toString(), QStringLiteral("ana"));
    QVERIFY(!file.value("password").toString().isEmpty());
    // The password is stored non-empty but not as typed.
    QVERIFY(file.value("password").toString() != QStringLiteral("pw-1234"));
    QCOMPARE(file.value("resize_mode").toBool(), false);
    QCOMPARE(file.value("resize_width").toString(), QStringLiteral("800"));
    // A cleared height is still written, as an empty value, rather than being left out.
    QVERIFY(file.contains("resize_height"));
    QCOMPARE(file.value("resize_height").toString(), QString());
    QCOMPARE(file.value("auto_connect").toBool(), true);
    QVERIFY(file.contains("tags_as_keywords"));
    QCOMPARE(file.value("tags_as_keywords").toBool(), false);
    QCOMPARE(file.value("caption_from_photo").toBool(), true);
    QCOMPARE(file.value("resize_quality").toInt(), 75);
    QCOMPARE(prompter.messages.size(), 0);
    QCOMPARE(dialog.galleryUrl(), QStringLiteral("gallery.example"));
    QCOMPARE(dialog.resizeSettings().quality, 75);

    ConfigStore reopenedStore(configPath(), &secrets);
    // Reopening with the same secret store turns the stored password back into "pw-1234", and an
    // empty height reads as 0 in resizeSize.
    OptDialog reopened(&reopenedStore, nullptr, &prompter);
    QCOMPARE(reopened.galleryUrl(), QStringLiteral("gallery.example"));
    QCOMPARE(reopened.userPassword(), QStringLiteral("pw-1234"));
    QVERIFY(!reopened.isResizeMode());
    QVERIFY(reopened.isAutoConnect());
    QVERIFY(!reopened.isTagsAsKeywords());
    QVERIFY(reopened.isCaptionFromPhoto());
    QCOMPARE(reopened.resizeSize(), QSize(800, 0));
    QCOMPARE(child<QSpinBox>(reopened, "qualitySpin")->value(), 75);
}

void TestOptDialog::unreadablePasswordWarnsOnOpen()
{
    {
        MemorySecretStore owner;
        ConfigStore store(configPath(), &owner);
        ConnectionSettings connection;
        connection.url = QStringLiteral("gallery.example");
        connection.password = QStringLiteral("owners-password");
        QString failure;
        store.setConnection(connection, &failure);
        QCOMPARE(failure, QString());
    }

    MemorySecretStore other; // holds no key
    TestPrompter prompter;
    QWidget window;
    ConfigStore store(configPath(), &other);
    // The dialog is parented to the window, and the warning must be parented to the window too.
    OptDialog dialog(&store, &window, &prompter);

    // The password cannot be read with a store that lacks the key, so it comes back empty while
    // the address still loads, and exactly one warning is raised during construction.
    QCOMPARE(dialog.userPassword(), QString());
    QCOMPARE(dialog.galleryUrl(), QStringLiteral("gallery.example"));
    QCOMPARE(prompter.messages.size(), 1);
    QCOMPARE(prompter.last().kind, QStringLiteral("warning"));
    QCOMPARE(prompter.last().title, QStringLiteral("Password not loaded"));
    QVERIFY(prompter.last().text.contains(QStringLiteral("Enter the password again")));
    QCOMPARE(prompter.last().parent, &window);
}

void TestOptDialog::unsavedPasswordWarnsAfterOkCloses()
{
    MemorySecretStore secrets;
    // The secret store now fails, so protecting the password on Ok cannot succeed.
    secrets.setReachable(false);
    TestPrompter prompter;
    QWidget window;
    ConfigStore store(configPath(), &secrets);
    OptDialog dialog(&store, &window, &prompter);
    QSignalSpy changed(&dialog, &OptDialog::signalDataChanged);
    dialog.setVisible(true);
    child<QLineEdit>(dialog, "loginEdit")->setText(QStringLiteral("ana"));
    child<QLineEdit>(dialog, "passwordEdit")->setText(QStringLiteral("typed-password"));

    // The warning comes after the dialog closed and listeners heard about the change.
    bool visibleAtWarning = true;
    // Starts at -1 and visibleAtWarning starts at true, so both checks below fail if no message
    // ever arrives.
    int signalsAtWarning = -1;
    prompter.onMessage = [&](const TestPrompter::Message &) {
        visibleAtWarning = dialog.isVisible();
        signalsAtWarning = int(changed.count());
    };
    QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);

    // Ok still emits once and closes, and only then warns with the store's error text:
    // visibleAtWarning false and signalsAtWarning 1 show that order.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(prompter.messages.size(), 1);
    QCOMPARE(prompter.last().kind, QStringLiteral("warning"));
    QCOMPARE(prompter.last().title, QStringLiteral("Password not saved"));
    QVERIFY(prompter.last().text.contains(secrets.errorString()));
    QCOMPARE(prompter.last().parent, &window);
    QVERIFY(!visibleAtWarning);
    QCOMPARE(signalsAtWarning, 1);

    const QVariantMap file = keysOnDisk(configPath());
    QCOMPARE(file.value(QStringLiteral("login")).toString(), QStringLiteral("ana"));
    QVERIFY(file.contains(QStringLiteral("password")));
    // The login is saved, and the password key is written empty rather than left holding an old
    // value.
    QCOMPARE(file.value(QStringLiteral("password")).toString(), QString());
    // Still in effect for this run.
    QCOMPARE(dialog.userPassword(), QStringLiteral("typed-password"));
}

void TestOptDialog::okReprotectsLegacyPassword()
{
    // An older file keeps the password as plain text under the password key.
    writeFile("[General]\ng2url=gallery.example\nlogin=ana\npassword=plain-old-pw\n");
    MemorySecretStore secrets;
    TestPrompter prompter;
    ConfigStore store(configPath(), &secrets);
    OptDialog dialog(&store, nullptr, &prompter);
    // The plain password is used as it stands, without touching the secret store.
    QCOMPARE(dialog.userPassword(), QStringLiteral("plain-old-pw"));
    QVERIFY(dialog.hasConnectionData());
    QCOMPARE(secrets.accessCount(), 0);

    QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
    // Ok rewrites the password in protected form, so the plain text no longer appears anywhere in
    // the file, and no warning is raised.
    QVERIFY(!fileContents().contains("plain-old-pw"));
    QVERIFY(PasswordCipher::isProtected(keysOnDisk(configPath()).value("password").toString()));
    QCOMPARE(prompter.messages.size(), 0);
}

// QTEST_MAIN creates the application the dialogs need and runs every private slot.
QTEST_MAIN(TestOptDialog)
#include "tst_optdialog.moc"
