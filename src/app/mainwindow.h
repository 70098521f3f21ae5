#pragma once

#include <QList>
#include <QMainWindow>
#include <QSet>
#include <QString>

#include "app/mainactions.h"

#include <memory>

class AlbumDocument;
class AlbumsPane;
class AlbumsTree;
class ConfigStore;
class GallerySession;
class OptDialog;
class PhotoPropEditor;
class ProgressDialog;
class Prompter;
class QLabel;
class QListWidgetItem;
class QSplitter;
class QUrl;
class SecretStore;
class ThumbViewer;
class UploadRun;
class UploadRunView;
class WaitDialog;
struct GalleryFailure;

/// The one top-level window: creates, lays out, owns and wires every other component. The
/// gallery session and the upload run do the work; the window shows it and asks the user.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    /// prompter and secrets default to the real message boxes and the OS secret store;
    /// configPath is resolved against the working directory.
    explicit MainWindow(QWidget *parent = nullptr, Prompter *prompter = nullptr,
                        SecretStore *secrets = nullptr,
                        const QString &configPath = QStringLiteral("config.ini"));
    ~MainWindow() override;

    /// Opens files as if dropped onto the photo list: the first album file (*.g2a), then the
    /// photos among the files and in the folders. Opens nothing and returns false while the
    /// list loads or an upload runs.
    bool openUrls(const QList<QUrl> &urls);

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void slotAddFiles();
    void slotLoadFiles(const QStringList &files);
    void slotOpenAlbum();
    void slotOpenAlbumFile(const QString &fileName);
    void slotSaveAlbum();
    void slotSendPhotos();
    /// Previews the list's shown photo, the current one only while it is selected.
    void slotGetItemInfo();
    void slotShowAlbumsTree(bool show);
    void slotConnectToGallery();
    void slotLoadAlbums();
    void slotShowHelp();
    void slotShowAbout();
    void slotOptionsChanged();
    void slotConnectionStateChanged();
    void slotAlbumsLoading();
    void slotAlbumsLoaded();
    void slotGalleryFailed(const GalleryFailure &failure);
    void slotCancelOperation();
    void slotItemCountChanged(int count);

private:
    /// What the progress dialog's Cancel stops.
    enum class Operation
    {
        None,
        LoadingPhotos,
        SendingPhotos,
    };

    void createWidgets();
    void connectActions();
    void createGalleryClient();
    void rememberFolder(const QString &path);
    void applyStartupSettings();
    /// A second gallery command while one is in flight is refused; true when refused.
    bool refuseWhileBusy();
    /// Says that the account may look but not upload, when the server tells so for it.
    void tellIfReadOnly();

    Operation m_currentOperation = Operation::None;
    /// A Send was started in this session: closing with unsent photos then asks.
    bool m_sendTried = false;
    /// The accounts (address and reason) told this run that they may not upload.
    QSet<QString> m_toldReadOnly;

    QSplitter *m_splitter = nullptr;
    QLabel *m_connectionIcon = nullptr;
    QLabel *m_itemCountLabel = nullptr;
    QString m_imageDir;
    AlbumsPane *m_albumsPane = nullptr;
    AlbumsTree *m_albumsTree = nullptr;
    ThumbViewer *m_photoList = nullptr;
    PhotoPropEditor *m_propEditor = nullptr;
    OptDialog *m_optDialog = nullptr;
    GallerySession *m_session = nullptr;
    UploadRun *m_uploadRun = nullptr;
    UploadRunView *m_uploadView = nullptr;
    ProgressDialog *m_progressDialog = nullptr;
    WaitDialog *m_waitDialog = nullptr;

    Prompter *m_prompter;
    std::unique_ptr<ConfigStore> m_config;
    std::unique_ptr<AlbumDocument> m_album;
    MainActions m_actions;
};
