#pragma once

#include <QMainWindow>
#include <QSize>
#include <QStringList>

#include <memory>

class AlbumsTree;
class GalleryGetAlbumAnswer;
class GalleryLoginAnswer;
class GallerySendFileAnswer;
class OptDialog;
class PhotoPropEditor;
class ProgressDialog;
class Prompter;
class QAction;
class QGroupBox;
class QLabel;
class QListWidgetItem;
class QMenu;
class QSplitter;
class QStandardItemModel;
class QTextEdit;
class QToolBar;
class RemoteGallery;
class SecretStore;
class ThumbViewer;
class WaitDialog;

/// The one top-level window: creates, lays out, owns and wires every other component, and
/// runs the connection workflow and the upload run.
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

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void slotAddFiles();
    void slotOpenAlbum();
    void slotSaveAlbum();
    void slotSendPhotos();
    void slotProgressStart(int count);
    void slotProgressChanged(int index);
    void slotProgressFinish();
    void slotGetItemInfo(QListWidgetItem *current, QListWidgetItem *previous);
    void slotShowAlbumsTree(bool show);
    void slotShowPreview(bool show);
    void slotShowOptDialog();
    void slotConnectToGallery();
    void slotLoadAlbums();
    void slotShowHelp();
    void slotShowAbout();
    void slotOptionsChanged();
    void slotLoginResult(bool error);
    void slotGetAlbumsResult(bool error);
    void slotSendFileFinished(bool error);
    void slotSendFileProgress(int done, int total);
    void slotCancelOperation();
    void slotItemCountChanged(int count);
    void slotShowTags(const QString &tags);

private:
    friend class tst_MainWindow;
    friend class tst_ConnectionWorkflow;
    friend class tst_UploadRun;

    void createActions();
    void createWidgets();
    void createMenus();
    void createToolBar();
    void createGalleryClient();
    void applyStartupSettings();
    void setConnectionState(int state);
    void sendNextFile();
    void finishRun();
    /// A second gallery command while one is in flight is refused; true when refused.
    bool refuseWhileBusy();

    int m_currentOperation = 0;
    int m_connectionState = 0;

    QAction *m_addPhotosAction = nullptr;
    QAction *m_openAlbumAction = nullptr;
    QAction *m_saveAlbumAction = nullptr;
    QAction *m_sendPhotosAction = nullptr;
    QAction *m_propertyWindowAction = nullptr;
    QAction *m_albumsTreeAction = nullptr;
    QAction *m_optionsAction = nullptr;
    QAction *m_connectAction = nullptr;
    QAction *m_helpAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_reloadAlbumsAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_rotateLeftAction = nullptr;
    QAction *m_rotateRightAction = nullptr;
    QAction *m_flipAction = nullptr;

    QMenu *m_fileMenu = nullptr;
    QMenu *m_connectionMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_optionsMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QToolBar *m_toolBar = nullptr;
    QSplitter *m_splitter = nullptr;
    QStandardItemModel *m_albumModel = nullptr;
    QLabel *m_connectionIcon = nullptr;
    QLabel *m_itemCountLabel = nullptr;
    QString m_imageDir;
    QString m_albumTags;
    QWidget *m_albumsPane = nullptr;
    AlbumsTree *m_albumsTree = nullptr;
    QGroupBox *m_albumTagsBox = nullptr;
    QTextEdit *m_albumTagsEdit = nullptr;
    ThumbViewer *m_photoList = nullptr;
    PhotoPropEditor *m_propEditor = nullptr;
    OptDialog *m_optDialog = nullptr;
    std::unique_ptr<RemoteGallery> m_remote;
    ProgressDialog *m_progressDialog = nullptr;
    WaitDialog *m_waitDialog = nullptr;
    std::unique_ptr<GalleryLoginAnswer> m_loginAnswer;
    std::unique_ptr<GalleryGetAlbumAnswer> m_albumsAnswer;
    std::unique_ptr<GallerySendFileAnswer> m_sendAnswer;
    int m_sendIndex = 0;
    int m_sendCount = 0;
    /// The run's resize options, taken from the options when it starts.
    bool m_resizeMode = false;
    QSize m_resizeSize = QSize(0, 0);

    Prompter *m_prompter;
    SecretStore *m_secrets;
    QString m_configPath;
    /// Photos of the current run that could not be prepared, with the reason.
    QStringList m_skippedPhotos;
};
