#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

#include "gallery/connectionsettings.h"
#include "settings/resizesettings.h"

class ConfigStore;
class Prompter;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

/// The options dialog over the settings store. Its values are the settings last loaded or
/// saved: OK writes the fields to the store, Cancel puts the stored values back in them.
class OptDialog : public QDialog
{
    Q_OBJECT

public:
    /// store and prompter stay owned by the caller; store must outlive the dialog. A null
    /// prompter means real message boxes.
    explicit OptDialog(ConfigStore *store, QWidget *parent = nullptr, Prompter *prompter = nullptr);

    QString galleryUrl() const;
    QString userLogin() const;
    QString userPassword() const;
    bool hasConnectionData() const;
    bool isAutoConnect() const;
    bool isResizeMode() const;
    QSize resizeSize() const;
    /// Whether tags are written into the photos for albums without a tag field.
    bool isTagsAsKeywords() const;
    /// Whether a photo with an empty header takes its title from its own metadata.
    bool isCaptionFromPhoto() const;

    /// What was last loaded or saved; typing that was cancelled is not part of it.
    ConnectionSettings connectionSettings() const;
    ResizeSettings resizeSettings() const;

    /// Says once per run, over the parent window, that the settings file could not be
    /// written. Ok calls it itself.
    void warnIfNotSaved();

public slots:
    void reject() override;

signals:
    void signalDataChanged();

private slots:
    void slotApplySettings();

private:
    void createWidgets();
    void loadSettings();
    void showSettings();
    ConnectionSettings typedConnection() const;
    ResizeSettings typedResize() const;

    QGroupBox *m_connectionBox = nullptr;
    QLabel *m_urlLabel = nullptr;
    QComboBox *m_serverTypeCombo = nullptr;
    QLabel *m_serverTypeLabel = nullptr;
    QLineEdit *m_urlEdit = nullptr;
    QLabel *m_loginLabel = nullptr;
    QLineEdit *m_loginEdit = nullptr;
    /// Says under the login field that a Piwigo API key logs in too; shown for Piwigo.
    QLabel *m_apiKeyHint = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QCheckBox *m_autoConnectCheck = nullptr;
    QGroupBox *m_resizeBox = nullptr;
    QLineEdit *m_widthEdit = nullptr;
    QLineEdit *m_heightEdit = nullptr;
    QSpinBox *m_qualitySpin = nullptr;
    QCheckBox *m_tagsAsKeywordsCheck = nullptr;
    QCheckBox *m_captionFromPhotoCheck = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_okButton = nullptr;

    ConnectionSettings m_connection;
    ResizeSettings m_resize;
    bool m_tagsAsKeywords = true;
    bool m_captionFromPhoto = false;
    bool m_notSavedWarned = false;

    ConfigStore *m_store;
    Prompter *m_prompter;
};
