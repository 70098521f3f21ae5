/*
 * Builds the options form, fills it from the ConfigStore and writes it back. The constructor
 * builds the widgets. loadSettings then reads the store into the cached members m_connection,
 * m_resize and the two flags, and showSettings copies that cache into the fields. OK runs
 * slotApplySettings: it reads the fields into the cache, writes the cache to the store, emits
 * signalDataChanged and accepts. Cancel runs reject, which shows the cache again so that unsaved
 * typing is dropped. The getters answer from the cache, never from the fields. Messages go through
 * m_prompter, which is Prompter::dialogs() when no prompter is given.
 */
#include "optdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "settings/configstore.h"
#include "widgets/fieldlabel.h"
#include "widgets/prompter.h"

// store is used through loadSettings before the constructor returns and is never checked, so it
// must not be null.
OptDialog::OptDialog(ConfigStore *store, QWidget *parent, Prompter *prompter)
    : QDialog(parent), m_store(store), m_prompter(prompter ? prompter : Prompter::dialogs())
{
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint);
    setWindowTitle(tr("Options"));
    setModal(true);
    // resize() keeps to these limits, so the height that showApiKeyHint adds for the wrapped hint
    // never goes past 480.
    setMaximumSize(640, 480);
    setMinimumWidth(320);

    // Must come first: showSettings, called from loadSettings, writes into the widgets made here.
    createWidgets();
    loadSettings();
}

void OptDialog::createWidgets()
{
    m_connectionBox = new QGroupBox(tr("Connection"), this);
    m_connectionBox->setObjectName(QStringLiteral("connectionBox"));
    m_urlEdit = new QLineEdit(m_connectionBox);
    m_urlLabel = new FieldLabel(tr("Gallery &Url:"), m_urlEdit, m_connectionBox);
    m_urlEdit->setObjectName(QStringLiteral("urlEdit"));
    m_urlEdit->setMaxLength(260);
    m_urlEdit->setPlaceholderText(tr("gallery.example.org or https://example.org/gallery2"));
    // The item index and the ServerType value are the same number. showSettings sets the index
    // from the enum and typedConnection casts it back, so an item added here needs its enum entry
    // at the same place.
    m_serverTypeCombo = new QComboBox(m_connectionBox);
    m_serverTypeCombo->setObjectName(QStringLiteral("serverTypeCombo"));
    // In the order of ServerType.
    m_serverTypeCombo->addItems({tr("Find out from the address"), tr("Gallery 2"), tr("Piwigo")});
    m_serverTypeLabel = new FieldLabel(tr("Server &type:"), m_serverTypeCombo, m_connectionBox);
    m_loginEdit = new QLineEdit(m_connectionBox);
    m_loginLabel = new FieldLabel(tr("&Login:"), m_loginEdit, m_connectionBox);
    m_loginEdit->setObjectName(QStringLiteral("loginEdit"));
    m_loginEdit->setMaxLength(64);
    m_apiKeyHint = new QLabel(tr("A Piwigo 16 API key works too: its id (pkid-…) as login, its "
                                 "secret as password."),
                              m_connectionBox);
    m_apiKeyHint->setObjectName(QStringLiteral("apiKeyHint"));
    // Plain text stops the label from treating the hint as rich text based on its content.
    m_apiKeyHint->setTextFormat(Qt::PlainText);
    m_apiKeyHint->setWordWrap(true);
    // Draws the hint in the placeholder colour, so it reads as a note rather than as a value.
    QPalette notePalette = m_apiKeyHint->palette();
    notePalette.setColor(QPalette::WindowText, notePalette.color(QPalette::PlaceholderText));
    m_apiKeyHint->setPalette(notePalette);
    m_passwordEdit = new QLineEdit(m_connectionBox);
    m_passwordLabel = new FieldLabel(tr("&Password:"), m_passwordEdit, m_connectionBox);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    // Room for generated passwords: a shorter limit cut them without a word.
    m_passwordEdit->setMaxLength(1024);
    // The characters are readable while the field is being edited and masked otherwise.
    m_passwordEdit->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    m_autoConnectCheck = new QCheckBox(tr("Connect when Velbrin starts"), m_connectionBox);
    m_autoConnectCheck->setObjectName(QStringLiteral("autoConnectCheck"));

    auto *connectionLayout = new QGridLayout(m_connectionBox);
    connectionLayout->addWidget(m_urlLabel, 0, 0);
    connectionLayout->addWidget(m_urlEdit, 0, 1);
    connectionLayout->addWidget(m_serverTypeLabel, 1, 0);
    connectionLayout->addWidget(m_serverTypeCombo, 1, 1, Qt::AlignLeft);
    connectionLayout->addWidget(m_loginLabel, 2, 0);
    connectionLayout->addWidget(m_loginEdit, 2, 1);
    // Only the field column: the hint sits under the login field. When it is hidden for other
    // server types, row 3 stays empty.
    connectionLayout->addWidget(m_apiKeyHint, 3, 1);
    connectionLayout->addWidget(m_passwordLabel, 4, 0);
    connectionLayout->addWidget(m_passwordEdit, 4, 1);
    connectionLayout->addWidget(m_autoConnectCheck, 5, 0, 1, 2, Qt::AlignLeft);

    m_resizeBox = new QGroupBox(tr("Resize images before upload"), this);
    m_resizeBox->setObjectName(QStringLiteral("resizeBox"));
    // Its check state is resize.enabled. When unchecked, the group box disables the size and
    // quality fields inside it.
    m_resizeBox->setCheckable(true);
    m_widthEdit = new QLineEdit(m_resizeBox);
    m_widthEdit->setObjectName(QStringLiteral("widthEdit"));
    // At most four digits, so limits() later reads no more than 9999 for each side.
    m_widthEdit->setInputMask(QStringLiteral("9999"));
    m_heightEdit = new QLineEdit(m_resizeBox);
    m_heightEdit->setObjectName(QStringLiteral("heightEdit"));
    m_heightEdit->setInputMask(QStringLiteral("9999"));
    m_qualitySpin = new QSpinBox(m_resizeBox);
    m_qualitySpin->setObjectName(QStringLiteral("qualitySpin"));
    // showSettings goes through setValue, so a stored quality outside 1..100 is clamped into that
    // range.
    m_qualitySpin->setRange(1, 100);

    auto *resizeLayout = new QHBoxLayout(m_resizeBox);
    resizeLayout->addWidget(new FieldLabel(tr("&Width:"), m_widthEdit, m_resizeBox));
    resizeLayout->addWidget(m_widthEdit);
    resizeLayout->addWidget(new QLabel(tr("px"), m_resizeBox));
    resizeLayout->addWidget(new FieldLabel(tr("&Height:"), m_heightEdit, m_resizeBox));
    resizeLayout->addWidget(m_heightEdit);
    resizeLayout->addWidget(new QLabel(tr("px"), m_resizeBox));
    resizeLayout->addWidget(new FieldLabel(tr("&Quality:"), m_qualitySpin, m_resizeBox));
    resizeLayout->addWidget(m_qualitySpin);

    m_tagsAsKeywordsCheck =
        new QCheckBox(tr("Write tags into the photos when the album has no tag field"), this);
    m_tagsAsKeywordsCheck->setObjectName(QStringLiteral("tagsAsKeywordsCheck"));
    m_captionFromPhotoCheck = new QCheckBox(
        tr("Take a photo's title from its own caption when the header is empty"), this);
    m_captionFromPhotoCheck->setObjectName(QStringLiteral("captionFromPhotoCheck"));

    m_cancelButton =
        new QPushButton(QIcon(QStringLiteral(":/images/cancel.png")), tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_okButton = new QPushButton(QIcon(QStringLiteral(":/images/ok.png")), tr("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    // Enter in a field means Ok, not the first button in the row.
    m_okButton->setDefault(true);

    auto *buttonLayout = new QHBoxLayout;
    // The stretch pushes both buttons to the right edge.
    buttonLayout->addStretch(10);
    buttonLayout->addWidget(m_cancelButton, 0, Qt::AlignRight);
    buttonLayout->addWidget(m_okButton, 0, Qt::AlignRight);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->addWidget(m_connectionBox, 0, Qt::AlignTop);
    mainLayout->addWidget(m_resizeBox, 0, Qt::AlignTop);
    mainLayout->addWidget(m_tagsAsKeywordsCheck, 0, Qt::AlignTop);
    mainLayout->addWidget(m_captionFromPhotoCheck, 0, Qt::AlignTop);
    mainLayout->addLayout(buttonLayout);

    // A new address is likely a new server: let the connect find out its kind, unless the
    // user chooses one after typing.
    connect(m_urlEdit, &QLineEdit::textEdited, this,
            [this] { m_serverTypeCombo->setCurrentIndex(int(ServerType::Automatic)); });
    // Runs once below for the first index, then on every index change: the user's, the URL edit's
    // reset and the one from showSettings.
    const auto showApiKeyHint = [this] {
        const bool piwigo = m_serverTypeCombo->currentIndex() == int(ServerType::Piwigo);
        m_apiKeyHint->setVisible(piwigo);
        // Screen readers get the hint with the login field only while the hint is shown.
        m_loginEdit->setAccessibleDescription(piwigo ? m_apiKeyHint->text() : QString());
        // The wrapped hint needs the height its width gives it, which the open dialog does
        // not take on by itself.
        if (isVisible() && layout()) {
            // Before the dialog is shown, the layout sizes itself on show. Once open, the dialog
            // only grows to the height for its width and never shrinks.
            layout()->activate();
            resize(width(), qMax(height(), layout()->totalHeightForWidth(width())));
        }
    };
    connect(m_serverTypeCombo, &QComboBox::currentIndexChanged, this, showApiKeyHint);
    // The connect only fires on a change, so the first index needs this direct call.
    showApiKeyHint();
    // Escape reaches the reject override too, so both ways of cancelling restore the fields.
    connect(m_cancelButton, &QPushButton::clicked, this, &OptDialog::reject);
    connect(m_okButton, &QPushButton::clicked, this, &OptDialog::slotApplySettings);
}

// Fills the cache, and through it the fields, from the store. A password that cannot be read comes
// back as a text in failure.
void OptDialog::loadSettings()
{
    QString failure;
    m_connection = m_store->connection(&failure);
    m_resize = m_store->resize();
    m_tagsAsKeywords = m_store->tagsAsKeywords();
    m_captionFromPhoto = m_store->captionFromPhoto();
    showSettings();

    // Shown over parentWidget because the dialog is not open yet when the constructor calls this.
    // The fields are already filled, with the password left empty.
    if (!failure.isEmpty())
        m_prompter->warning(parentWidget(), tr("Password not loaded"), failure);
}

// setText does not emit textEdited, so filling the URL here does not reset the server type. The
// combo's setCurrentIndex does update the API key hint.
void OptDialog::showSettings()
{
    m_urlEdit->setText(m_connection.url);
    m_serverTypeCombo->setCurrentIndex(int(m_connection.serverType));
    m_loginEdit->setText(m_connection.login);
    m_passwordEdit->setText(m_connection.password);
    m_resizeBox->setChecked(m_resize.enabled);
    m_widthEdit->setText(m_resize.width);
    m_heightEdit->setText(m_resize.height);
    m_qualitySpin->setValue(m_resize.quality);
    m_autoConnectCheck->setChecked(m_connection.autoConnect);
    m_tagsAsKeywordsCheck->setChecked(m_tagsAsKeywords);
    m_captionFromPhotoCheck->setChecked(m_captionFromPhoto);
}

// Filling the fields from the cache before closing means the next open shows the stored values,
// not the cancelled typing.
void OptDialog::reject()
{
    showSettings();
    QDialog::reject();
}

// The cache takes the typed values before the store is written. The typed password therefore stays
// in effect through userPassword even when the store could not protect it.
void OptDialog::slotApplySettings()
{
    QString failure;
    m_connection = typedConnection();
    m_resize = typedResize();
    m_tagsAsKeywords = m_tagsAsKeywordsCheck->isChecked();
    m_captionFromPhoto = m_captionFromPhotoCheck->isChecked();
    m_store->setConnection(m_connection, &failure);
    m_store->setResize(m_resize);
    m_store->setTagsAsKeywords(m_tagsAsKeywords);
    m_store->setCaptionFromPhoto(m_captionFromPhoto);

    // Emitted after the cache is updated, so slots that read the getters get the new values.
    emit signalDataChanged();
    warnIfNotSaved();
    accept();

    // The password warning comes after accept and over the parent, once the dialog has closed.
    if (!failure.isEmpty())
        m_prompter->warning(parentWidget(), tr("Password not saved"), failure);
}

QString OptDialog::galleryUrl() const
{
    return m_connection.url;
}

QString OptDialog::userLogin() const
{
    return m_connection.login;
}

QString OptDialog::userPassword() const
{
    return m_connection.password;
}

bool OptDialog::hasConnectionData() const
{
    // Decided by ConnectionSettings itself from the cached values.
    return m_connection.hasConnectionData();
}

bool OptDialog::isAutoConnect() const
{
    return m_connection.autoConnect;
}

bool OptDialog::isResizeMode() const
{
    return m_resize.enabled;
}

QSize OptDialog::resizeSize() const
{
    // Parses the cached texts, for example "1024" and "" give 1024 x 0, where 0 means no limit on
    // height.
    return m_resize.limits();
}

bool OptDialog::isTagsAsKeywords() const
{
    return m_tagsAsKeywords;
}

bool OptDialog::isCaptionFromPhoto() const
{
    return m_captionFromPhoto;
}

ConnectionSettings OptDialog::connectionSettings() const
{
    return m_connection;
}

ResizeSettings OptDialog::resizeSettings() const
{
    return m_resize;
}

// Reads only the fields and leaves the cache alone. The combo index becomes the ServerType.
ConnectionSettings OptDialog::typedConnection() const
{
    ConnectionSettings connection;
    connection.url = m_urlEdit->text();
    connection.serverType = ServerType(m_serverTypeCombo->currentIndex());
    connection.login = m_loginEdit->text();
    connection.password = m_passwordEdit->text();
    connection.autoConnect = m_autoConnectCheck->isChecked();
    return connection;
}

ResizeSettings OptDialog::typedResize() const
{
    ResizeSettings resize;
    resize.enabled = m_resizeBox->isChecked();
    // Kept as typed, so an emptied field is stored empty rather than as 0.
    resize.width = m_widthEdit->text();
    resize.height = m_heightEdit->text();
    resize.quality = m_qualitySpin->value();
    return resize;
}

void OptDialog::warnIfNotSaved()
{
    // The check comes before writeFailed is asked, and the flag is set before the prompt. Each
    // OptDialog therefore warns at most once, however often OK is pressed while writes keep
    // failing.
    if (m_notSavedWarned || !m_store->writeFailed())
        return;
    m_notSavedWarned = true;
    // Shows the store's path with the platform's own separators.
    m_prompter->warning(parentWidget(), tr("Settings not saved"),
                        tr("The settings could not be written to %1.")
                            .arg(QDir::toNativeSeparators(m_store->path())));
}
