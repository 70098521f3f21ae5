#include "optdialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "settings/keychainsecretstore.h"
#include "widgets/prompter.h"

OptDialog::OptDialog(QWidget *parent, const QString &configPath, SecretStore *secrets,
                     Prompter *prompter)
    : QDialog(parent), m_ownedSecrets(secrets ? nullptr : std::make_unique<KeychainSecretStore>()),
      m_vault(secrets ? secrets : m_ownedSecrets.get()),
      m_prompter(prompter ? prompter : Prompter::dialogs())
{
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint);
    setModal(true);
    setMaximumSize(640, 480);
    setMinimumWidth(320);

    m_settings = new QSettings(configPath, QSettings::IniFormat, this);
    createWidgets();
    loadSettings();
}

OptDialog::~OptDialog() = default;

void OptDialog::createWidgets()
{
    m_connectionBox = new QGroupBox(tr("Connection"), this);
    m_connectionBox->setObjectName(QStringLiteral("connectionBox"));
    m_urlLabel = new QLabel(tr("Gallery Url:"), m_connectionBox);
    m_urlEdit = new QLineEdit(m_connectionBox);
    m_urlEdit->setObjectName(QStringLiteral("urlEdit"));
    m_urlEdit->setMaxLength(260);
    m_loginLabel = new QLabel(tr("Login:"), m_connectionBox);
    m_loginEdit = new QLineEdit(m_connectionBox);
    m_loginEdit->setObjectName(QStringLiteral("loginEdit"));
    m_loginEdit->setMaxLength(64);
    m_passwordLabel = new QLabel(tr("Password:"), m_connectionBox);
    m_passwordEdit = new QLineEdit(m_connectionBox);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setMaxLength(32);
    m_passwordEdit->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    m_autoConnectCheck = new QCheckBox(tr("Auto connect to Gallery2"), m_connectionBox);
    m_autoConnectCheck->setObjectName(QStringLiteral("autoConnectCheck"));

    auto *connectionLayout = new QGridLayout(m_connectionBox);
    connectionLayout->addWidget(m_urlLabel, 0, 0);
    connectionLayout->addWidget(m_urlEdit, 0, 1);
    connectionLayout->addWidget(m_loginLabel, 1, 0);
    connectionLayout->addWidget(m_loginEdit, 1, 1);
    connectionLayout->addWidget(m_passwordLabel, 2, 0);
    connectionLayout->addWidget(m_passwordEdit, 2, 1);
    connectionLayout->addWidget(m_autoConnectCheck, 3, 0, 1, 2, Qt::AlignLeft);

    m_resizeBox = new QGroupBox(tr("Resize images before upload"), this);
    m_resizeBox->setObjectName(QStringLiteral("resizeBox"));
    m_resizeBox->setCheckable(true);
    m_widthEdit = new QLineEdit(m_resizeBox);
    m_widthEdit->setObjectName(QStringLiteral("widthEdit"));
    m_widthEdit->setInputMask(QStringLiteral("9999"));
    m_heightEdit = new QLineEdit(m_resizeBox);
    m_heightEdit->setObjectName(QStringLiteral("heightEdit"));
    m_heightEdit->setInputMask(QStringLiteral("9999"));

    auto *resizeLayout = new QHBoxLayout(m_resizeBox);
    resizeLayout->addWidget(new QLabel(tr("Width:"), m_resizeBox));
    resizeLayout->addWidget(m_widthEdit);
    resizeLayout->addWidget(new QLabel(tr("px  Height:"), m_resizeBox));
    resizeLayout->addWidget(m_heightEdit);
    resizeLayout->addWidget(new QLabel(tr("px"), m_resizeBox));

    m_cancelButton =
        new QPushButton(QIcon(QStringLiteral(":/images/cancel.png")), tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_okButton = new QPushButton(QIcon(QStringLiteral(":/images/ok.png")), tr("Ok"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    // Enter in a field means Ok, not the first button in the row.
    m_okButton->setDefault(true);

    auto *buttonLayout = new QHBoxLayout;
    buttonLayout->addStretch(10);
    buttonLayout->addWidget(m_cancelButton, 0, Qt::AlignRight);
    buttonLayout->addWidget(m_okButton, 0, Qt::AlignRight);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->addWidget(m_connectionBox, 0, Qt::AlignTop);
    mainLayout->addWidget(m_resizeBox, 0, Qt::AlignTop);
    mainLayout->addLayout(buttonLayout);

    connect(m_cancelButton, &QPushButton::clicked, this, &OptDialog::close);
    connect(m_okButton, &QPushButton::clicked, this, &OptDialog::slotApplySettings);
}

void OptDialog::loadSettings()
{
    if (!m_settings)
        return;

    m_urlEdit->setText(m_settings->value(QStringLiteral("g2url"), QString()).toString());
    m_loginEdit->setText(m_settings->value(QStringLiteral("login"), QString()).toString());
    QString failure;
    m_passwordEdit->setText(
        m_vault.reveal(m_settings->value(QStringLiteral("password")).toString(), &failure));
    m_resizeBox->setChecked(m_settings->value(QStringLiteral("resize_mode"), false).toBool());
    m_widthEdit->setText(m_settings->value(QStringLiteral("resize_width"), 1024).toString());
    m_heightEdit->setText(m_settings->value(QStringLiteral("resize_height"), 1024).toString());
    m_autoConnectCheck->setChecked(
        m_settings->value(QStringLiteral("auto_connect"), false).toBool());

    if (!failure.isEmpty())
        m_prompter->warning(parentWidget(), tr("Password not loaded"), failure);
}

void OptDialog::slotApplySettings()
{
    if (!m_settings)
        return;

    // The secret store is asked before the file is touched, so a slow store cannot leave
    // the file half written.
    QString failure;
    const QString password = m_vault.protect(m_passwordEdit->text(), &failure);

    m_settings->setValue(QStringLiteral("g2url"), m_urlEdit->text());
    m_settings->setValue(QStringLiteral("login"), m_loginEdit->text());
    m_settings->setValue(QStringLiteral("password"), password);
    m_settings->setValue(QStringLiteral("resize_mode"), m_resizeBox->isChecked());
    m_settings->setValue(QStringLiteral("resize_width"), m_widthEdit->text());
    m_settings->setValue(QStringLiteral("resize_height"), m_heightEdit->text());
    m_settings->setValue(QStringLiteral("auto_connect"), m_autoConnectCheck->isChecked());
    // Flushed now rather than at exit, so a crash loses nothing the user confirmed.
    m_settings->sync();

    emit signalDataChanged();
    close();

    if (!failure.isEmpty())
        m_prompter->warning(parentWidget(), tr("Password not saved"), failure);
}

QString OptDialog::galleryUrl() const
{
    return m_urlEdit->text();
}

QString OptDialog::userLogin() const
{
    return m_loginEdit->text();
}

QString OptDialog::userPassword() const
{
    return m_passwordEdit->text();
}

bool OptDialog::hasConnectionData() const
{
    return !galleryUrl().isEmpty() && !userLogin().isEmpty() && !userPassword().isEmpty();
}

bool OptDialog::isAutoConnect() const
{
    return m_autoConnectCheck->isChecked();
}

bool OptDialog::isResizeMode() const
{
    return m_resizeBox->isChecked();
}

QSize OptDialog::resizeSize() const
{
    // toUInt gives 0 for an empty or unconvertible text, which is the wanted "no limit".
    return QSize(int(m_widthEdit->text().toUInt(nullptr, 10)),
                 int(m_heightEdit->text().toUInt(nullptr, 10)));
}

QString OptDialog::imgPath() const
{
    return m_settings->value(QStringLiteral("img_path"), QString()).toString();
}

void OptDialog::setImgPath(const QString &path)
{
    m_settings->setValue(QStringLiteral("img_path"), path);
    m_settings->sync();
}

void OptDialog::readWindowSettings(QPoint &position, QSize &size, bool &showTree,
                                   bool &showPreview) const
{
    position = m_settings->value(QStringLiteral("position"), QPoint(200, 200)).toPoint();
    size = m_settings->value(QStringLiteral("size"), QSize(980, 640)).toSize();
    showTree = m_settings->value(QStringLiteral("show_tree"), false).toBool();
    showPreview = m_settings->value(QStringLiteral("show_preview"), true).toBool();
}

void OptDialog::saveWindowSettings(const QPoint &position, const QSize &size, bool showTree,
                                   bool showPreview)
{
    m_settings->setValue(QStringLiteral("position"), position);
    m_settings->setValue(QStringLiteral("size"), size);
    m_settings->setValue(QStringLiteral("show_tree"), showTree);
    m_settings->setValue(QStringLiteral("show_preview"), showPreview);
    m_settings->sync();
}
