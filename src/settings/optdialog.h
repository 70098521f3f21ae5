#pragma once

#include <QDialog>
#include <QPoint>
#include <QSize>
#include <QString>

#include "settings/passwordvault.h"

#include <memory>

class Prompter;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class SecretStore;

/// The options dialog: owns the configuration file, and its fields are the live connection
/// and resize settings.
class OptDialog : public QDialog
{
    Q_OBJECT

public:
    /// secrets and prompter stay owned by the caller; null means the system's credential
    /// store (owned by the dialog) and real message boxes.
    explicit OptDialog(QWidget *parent = nullptr,
                       const QString &configPath = QStringLiteral("config.ini"),
                       SecretStore *secrets = nullptr, Prompter *prompter = nullptr);
    ~OptDialog() override;

    QString galleryUrl() const;
    QString userLogin() const;
    QString userPassword() const;
    bool hasConnectionData() const;
    bool isAutoConnect() const;
    bool isResizeMode() const;
    QSize resizeSize() const;

    QString imgPath() const;
    void setImgPath(const QString &path);
    void readWindowSettings(QPoint &position, QSize &size, bool &showTree, bool &showPreview) const;
    void saveWindowSettings(const QPoint &position, const QSize &size, bool showTree,
                            bool showPreview);

signals:
    void signalDataChanged();

private slots:
    void slotApplySettings();

private:
    void createWidgets();
    void loadSettings();

    QGroupBox *m_connectionBox = nullptr;
    QLabel *m_urlLabel = nullptr;
    QLineEdit *m_urlEdit = nullptr;
    QLabel *m_loginLabel = nullptr;
    QLineEdit *m_loginEdit = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QCheckBox *m_autoConnectCheck = nullptr;
    QGroupBox *m_resizeBox = nullptr;
    QLineEdit *m_widthEdit = nullptr;
    QLineEdit *m_heightEdit = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_okButton = nullptr;
    QSettings *m_settings = nullptr;

    std::unique_ptr<SecretStore> m_ownedSecrets;
    PasswordVault m_vault;
    Prompter *m_prompter = nullptr;
};
