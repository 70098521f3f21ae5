#include "mainwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "gallery/albumroles.h"
#include "gallery/albumstree.h"
#include "gallery/galleryanswer.h"
#include "gallery/remotegallery.h"
#include "photos/sendfileinfo.h"
#include "photos/thumbviewer.h"
#include "photos/uploadlog.h"
#include "photos/uploadpreparer.h"
#include "properties/photopropeditor.h"
#include "settings/optdialog.h"
#include "widgets/progressdialog.h"
#include "widgets/prompter.h"
#include "widgets/waitdialog.h"
#include "widgets/waitwidget.h"

namespace {
const char kHelpAddress[] = "https://velbrin.github.io/help/";

QAction *makeAction(QObject *parent, const QString &text, const QString &icon,
                    const QString &statusTip = QString(), const QKeySequence &shortcut = {})
{
    auto *action = new QAction(text, parent);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (!statusTip.isEmpty())
        action->setStatusTip(statusTip);
    if (!icon.isEmpty())
        action->setIcon(QIcon(icon));
    return action;
}
} // namespace

MainWindow::MainWindow(QWidget *parent, Prompter *prompter, SecretStore *secrets,
                       const QString &configPath)
    : QMainWindow(parent), m_prompter(prompter ? prompter : Prompter::dialogs()),
      m_secrets(secrets), m_configPath(configPath)
{
    setWindowTitle(tr("Velbrin"));
    setWindowIcon(QIcon(QStringLiteral(":/images/logo.png")));
    setMinimumSize(840, 590);

    createActions();
    createWidgets();
    createMenus();
    createToolBar();
    createGalleryClient();
    setConnectionState(0);
    statusBar()->showMessage(tr("Add you photos to send them to Gallery2"));

    connect(m_photoList, &ThumbViewer::signalProgressStart, this, &MainWindow::slotProgressStart);
    connect(m_photoList, &ThumbViewer::signalProgressChanged, this,
            &MainWindow::slotProgressChanged);
    connect(m_photoList, &ThumbViewer::signalProgressFinish, this, &MainWindow::slotProgressFinish);
    connect(m_photoList, &QListWidget::currentItemChanged, this, &MainWindow::slotGetItemInfo);
    connect(m_photoList, &ThumbViewer::signalItemCountChanged, this,
            &MainWindow::slotItemCountChanged);
    connect(m_photoList, &ThumbViewer::signalSelectedItemsChanged, m_propEditor,
            &PhotoPropEditor::slotSelectedItemsChanged);
    connect(m_deleteAction, &QAction::triggered, m_photoList,
            &ThumbViewer::slotDeleteSelectedItems);
    connect(m_rotateLeftAction, &QAction::triggered, m_photoList,
            &ThumbViewer::slotRotateSelectedItemsLeft);
    connect(m_rotateRightAction, &QAction::triggered, m_photoList,
            &ThumbViewer::slotRotateSelectedItemsRight);
    connect(m_flipAction, &QAction::triggered, m_photoList, &ThumbViewer::slotFlipSelectedItems);

    applyStartupSettings();
}

MainWindow::~MainWindow() = default;

void MainWindow::createActions()
{
    m_addPhotosAction =
        makeAction(this, tr("Add photos"), QStringLiteral(":/images/add_photos.png"),
                   tr("Add photos for send"), QKeySequence(tr("Ctrl+N")));
    connect(m_addPhotosAction, &QAction::triggered, this, &MainWindow::slotAddFiles);

    m_openAlbumAction =
        makeAction(this, tr("Open album"), QStringLiteral(":/images/open_album.png"),
                   tr("Open album from existing file"), QKeySequence(tr("Ctrl+O")));
    connect(m_openAlbumAction, &QAction::triggered, this, &MainWindow::slotOpenAlbum);

    m_saveAlbumAction =
        makeAction(this, tr("Save album"), QStringLiteral(":/images/save_album.png"),
                   tr("Save album from current images"), QKeySequence(tr("Ctrl+S")));
    m_saveAlbumAction->setEnabled(false);
    connect(m_saveAlbumAction, &QAction::triggered, this, &MainWindow::slotSaveAlbum);

    m_connectAction =
        makeAction(this, tr("Connect To Gallery2"), QStringLiteral(":/images/connect.png"),
                   tr("Connect To Gallery2"), QKeySequence(tr("Ctrl+C")));
    connect(m_connectAction, &QAction::triggered, this, &MainWindow::slotConnectToGallery);

    m_sendPhotosAction = makeAction(this, tr("Send photos"), QStringLiteral(":/images/logo.png"),
                                    tr("Send photos to Gallery2"), QKeySequence(tr("Ctrl+G")));
    m_sendPhotosAction->setEnabled(false);
    connect(m_sendPhotosAction, &QAction::triggered, this, &MainWindow::slotSendPhotos);

    m_albumsTreeAction = makeAction(this, tr("Albums tree"), QStringLiteral(":/images/tree.png"),
                                    tr("Show/Hide albums tree"));
    m_albumsTreeAction->setCheckable(true);
    connect(m_albumsTreeAction, &QAction::triggered, this, &MainWindow::slotShowAlbumsTree);

    m_propertyWindowAction =
        makeAction(this, tr("Property window"), QStringLiteral(":/images/preview.png"),
                   tr("Show/Hide property window"));
    m_propertyWindowAction->setCheckable(true);
    connect(m_propertyWindowAction, &QAction::triggered, this, &MainWindow::slotShowPreview);

    m_optionsAction = makeAction(this, tr("Options"), QStringLiteral(":/images/opt.png"),
                                 tr("Show Options Dialog"), QKeySequence(tr("Ctrl+P")));
    connect(m_optionsAction, &QAction::triggered, this, &MainWindow::slotShowOptDialog);

    m_helpAction =
        makeAction(this, tr("Help"), QStringLiteral(":/images/help.png"), tr("Show Help Topics"));
    connect(m_helpAction, &QAction::triggered, this, &MainWindow::slotShowHelp);

    m_aboutAction = makeAction(this, tr("About"), QString(), tr("Show About Dialog"));
    m_aboutAction->setIcon(windowIcon());
    connect(m_aboutAction, &QAction::triggered, this, &MainWindow::slotShowAbout);

    m_reloadAlbumsAction =
        makeAction(this, tr("Reload albums"), QStringLiteral(":/images/reload.png"));
    m_reloadAlbumsAction->setEnabled(false);
    connect(m_reloadAlbumsAction, &QAction::triggered, this, &MainWindow::slotLoadAlbums);

    m_deleteAction = makeAction(this, tr("Delete"), QStringLiteral(":/images/delete.png"),
                                tr("Delete selected items from list"));
    m_deleteAction->setEnabled(false);

    m_rotateLeftAction =
        makeAction(this, tr("Rotate left"), QStringLiteral(":/images/rotate_left.png"),
                   tr("Rotate selected items left"));
    m_rotateRightAction =
        makeAction(this, tr("Rotate right"), QStringLiteral(":/images/rotate_right.png"),
                   tr("Rotate selected items right"));
    m_flipAction = makeAction(this, tr("Flip"), QStringLiteral(":/images/flip.png"),
                              tr("Flip selected items"));
    for (QAction *action : {m_rotateLeftAction, m_rotateRightAction, m_flipAction}) {
        action->setEnabled(false);
        action->setVisible(false);
    }
}

void MainWindow::createWidgets()
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setContentsMargins(4, 4, 2, 0);

    m_albumsPane = new QWidget(m_splitter);
    m_albumsTree = new AlbumsTree(m_albumsPane);
    m_albumsTree->addAction(m_reloadAlbumsAction);
    connect(m_albumsTree, &AlbumsTree::signalShowTags, this, &MainWindow::slotShowTags);

    m_albumTagsBox = new QGroupBox(tr("Album tags"), m_albumsPane);
    m_albumTagsBox->setMaximumHeight(80);
    m_albumTagsEdit = new QTextEdit(m_albumTagsBox);
    m_albumTagsEdit->setReadOnly(true);
    auto *tagsLayout = new QHBoxLayout(m_albumTagsBox);
    tagsLayout->addWidget(m_albumTagsEdit);

    auto *albumsLayout = new QVBoxLayout(m_albumsPane);
    albumsLayout->setContentsMargins(0, 0, 0, 0);
    albumsLayout->addWidget(m_albumsTree);
    albumsLayout->addWidget(m_albumTagsBox);

    auto *rightPane = new QWidget(m_splitter);
    m_photoList = new ThumbViewer(rightPane, m_prompter);
    m_photoList->addAction(m_deleteAction);
    m_propEditor = new PhotoPropEditor(rightPane);
    auto *rightLayout = new QHBoxLayout(rightPane);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_photoList);
    rightLayout->addWidget(m_propEditor);

    m_splitter->addWidget(m_albumsPane);
    m_splitter->addWidget(rightPane);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 3);

    statusBar()->setSizeGripEnabled(false);

    m_optDialog = new OptDialog(this, m_configPath, m_secrets, m_prompter);
    connect(m_optDialog, &OptDialog::signalDataChanged, this, &MainWindow::slotOptionsChanged);

    m_itemCountLabel = new QLabel(this);
    m_itemCountLabel->setStyleSheet(QStringLiteral("QLabel {border: none; padding-right: 10px;}"));
    statusBar()->addPermanentWidget(m_itemCountLabel, 0);

    m_connectionIcon = new QLabel(this);
    m_connectionIcon->setScaledContents(true);
    m_connectionIcon->setStyleSheet(QStringLiteral("QLabel {border: none; padding-right: 6px;}"));
    m_connectionIcon->setFixedSize(22, 16);
    statusBar()->addPermanentWidget(m_connectionIcon, 0);

    setCentralWidget(m_splitter);

    m_progressDialog = new ProgressDialog(this);
    m_progressDialog->setWindowTitle(tr("Operation in progress..."));
    connect(m_progressDialog, &ProgressDialog::canceled, this, &MainWindow::slotCancelOperation);

    m_waitDialog = new WaitDialog(this);
}

void MainWindow::createMenus()
{
    const auto addMenu = [this](const QString &title, const QList<QAction *> &actions) {
        auto *menu = new QMenu(title, this);
        menu->addActions(actions);
        menuBar()->addMenu(menu);
        return menu;
    };
    m_fileMenu = addMenu(
        tr("&File"), {m_addPhotosAction, m_openAlbumAction, m_saveAlbumAction, m_sendPhotosAction});
    m_connectionMenu = addMenu(tr("&Connection"), {m_connectAction, m_reloadAlbumsAction});
    m_editMenu = addMenu(tr("&Edit"),
                         {m_deleteAction, m_rotateLeftAction, m_rotateRightAction, m_flipAction});
    m_viewMenu = addMenu(tr("&View"), {m_albumsTreeAction, m_propertyWindowAction});
    m_optionsMenu = addMenu(tr("&Options"), {m_optionsAction});
    m_helpMenu = addMenu(tr("&Help"), {m_helpAction, m_aboutAction});
}

void MainWindow::createToolBar()
{
    m_toolBar = new QToolBar(tr("Toolbar"), this);
    m_toolBar->setIconSize(QSize(32, 32));
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    m_toolBar->addActions({m_addPhotosAction, m_openAlbumAction, m_saveAlbumAction});
    m_toolBar->addSeparator();
    m_toolBar->addActions(
        {m_connectAction, m_reloadAlbumsAction, m_sendPhotosAction, m_optionsAction});
    m_toolBar->addSeparator();
    m_toolBar->addActions({m_albumsTreeAction, m_propertyWindowAction});
    m_toolBar->addSeparator();
    m_toolBar->addActions({m_deleteAction, m_rotateLeftAction, m_rotateRightAction, m_flipAction});
}

void MainWindow::createGalleryClient()
{
    m_remote = std::make_unique<RemoteGallery>();
    m_albumModel = new QStandardItemModel(this);
    m_albumsTree->setModel(m_albumModel);
    m_loginAnswer = std::make_unique<GalleryLoginAnswer>();
    m_albumsAnswer = std::make_unique<GalleryGetAlbumAnswer>();
    m_albumsAnswer->m_model = m_albumModel;
    m_sendAnswer = std::make_unique<GallerySendFileAnswer>();

    connect(m_remote.get(), &RemoteGallery::login_finished, this, &MainWindow::slotLoginResult);
    connect(m_remote.get(), &RemoteGallery::get_albums_finished, this,
            &MainWindow::slotGetAlbumsResult);
    connect(m_remote.get(), &RemoteGallery::send_file_finished, this,
            &MainWindow::slotSendFileFinished);
    connect(m_remote.get(), &RemoteGallery::data_send_progress, this,
            &MainWindow::slotSendFileProgress);
}

void MainWindow::applyStartupSettings()
{
    m_imageDir = m_optDialog->imgPath();
    m_currentOperation = 0;

    QPoint position;
    QSize size;
    bool showTree = false;
    bool showPreview = true;
    m_optDialog->readWindowSettings(position, size, showTree, showPreview);

    m_albumsTreeAction->setChecked(showTree);
    slotShowAlbumsTree(showTree);
    m_propertyWindowAction->setChecked(showPreview);
    slotShowPreview(showPreview);

    move(position);
    resize(size);

    if (m_optDialog->isAutoConnect()) {
        if (m_optDialog->hasConnectionData()) {
            slotConnectToGallery();
        } else {
            m_prompter->warning(this, tr("Can't connect"), tr("Set connection parameters"));
            slotShowOptDialog();
        }
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    m_optDialog->saveWindowSettings(pos(), size(), m_albumsTreeAction->isChecked(),
                                    m_propertyWindowAction->isChecked());
    m_optDialog->setImgPath(m_imageDir);
    event->accept();
}

// ---- photo list -------------------------------------------------------------------------

void MainWindow::slotAddFiles()
{
    // The list is being filled already; a second load would interleave with it.
    if (m_photoList->isLoading())
        return;
    const QStringList files = m_prompter->getOpenFileNames(
        this, tr("Choose files"), m_imageDir, QStringLiteral("Images (*.jpg *.jpeg *.png)"));
    if (files.isEmpty())
        return;
    if (QFileInfo::exists(files.first()))
        m_imageDir = QFileInfo(files.first()).absolutePath();
    m_currentOperation = 1;
    m_photoList->addFiles(files);
}

void MainWindow::slotOpenAlbum()
{
    if (m_photoList->isLoading())
        return;
    const QString fileName =
        m_prompter->getOpenFileName(this, tr("Open album"), m_imageDir, tr("G2 albums (*.g2a)"));
    if (fileName.isEmpty())
        return;
    if (QFileInfo::exists(fileName))
        m_imageDir = QFileInfo(fileName).absolutePath();
    m_currentOperation = 1;
    m_photoList->openAlbum(fileName);
}

void MainWindow::slotSaveAlbum()
{
    const QString fileName =
        m_prompter->getSaveFileName(this, tr("Save album"), m_imageDir, tr("G2 albums (*.g2a)"));
    if (fileName.isEmpty())
        return;
    if (QFileInfo::exists(fileName))
        m_imageDir = QFileInfo(fileName).absolutePath();
    m_photoList->saveAlbum(fileName);
}

void MainWindow::slotProgressStart(int count)
{
    m_progressDialog->reset();
    m_progressDialog->setFileProgressHidden(true);
    m_progressDialog->setModal(false);
    m_progressDialog->setTotalText(tr("Loading images..."));
    m_progressDialog->setTotalMaximum(count);
    m_progressDialog->start();
}

void MainWindow::slotProgressChanged(int index)
{
    m_progressDialog->setTotalText(
        tr("Loading image %1 from %2.").arg(index).arg(m_progressDialog->totalMaximum()));
    m_progressDialog->setTotalValue(index);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void MainWindow::slotProgressFinish()
{
    statusBar()->showMessage(tr("Loaded %1").arg(m_progressDialog->totalMaximum()));
    m_progressDialog->setTotalValue(m_progressDialog->totalMaximum());
    m_progressDialog->stop();
    m_progressDialog->setModal(true);
}

void MainWindow::slotGetItemInfo(QListWidgetItem *current, QListWidgetItem *)
{
    if (!current) {
        m_propEditor->clearItem();
        return;
    }
    if (current->listWidget())
        current->setSelected(true);
    statusBar()->showMessage(current->data(ImgPathRole).toString());
    m_propEditor->showItem(current);
}

void MainWindow::slotItemCountChanged(int count)
{
    m_itemCountLabel->setText(tr("Item count: %1").arg(count));
    m_deleteAction->setEnabled(count != 0);
    m_saveAlbumAction->setEnabled(count != 0);
    if (count != 0)
        statusBar()->clearMessage();
}

// ---- small slots ------------------------------------------------------------------------

void MainWindow::slotShowAlbumsTree(bool show)
{
    m_albumsPane->setVisible(show);
    // A pane that was hidden when the splitter was laid out comes back with no width at all.
    QList<int> sizes = m_splitter->sizes();
    if (show && m_splitter->isVisible() && sizes.value(0) == 0) {
        const int width = qMax(m_albumsPane->sizeHint().width(), 220);
        sizes[0] = width;
        sizes[1] = qMax(0, sizes[1] - width);
        m_splitter->setSizes(sizes);
    }
}

void MainWindow::slotShowPreview(bool show)
{
    m_propEditor->setVisible(show);
}

void MainWindow::slotShowOptDialog()
{
    m_optDialog->setVisible(true);
}

void MainWindow::slotShowTags(const QString &tags)
{
    m_albumTagsEdit->setPlainText(tags);
}

void MainWindow::slotOptionsChanged()
{
    m_imageDir = m_optDialog->imgPath();
}

void MainWindow::slotShowHelp()
{
    QDesktopServices::openUrl(QUrl::fromEncoded(kHelpAddress));
}

void MainWindow::slotShowAbout()
{
    m_prompter->about(this, tr("About"),
                      tr("velbrin v. %1\n\n"
                         "Uploads photos with their titles, summaries, tags and descriptions\n"
                         "to Gallery2 web galleries.\n\n"
                         "Developed by:\nthe Velbrin developers")
                          .arg(QStringLiteral(VELBRIN_VERSION)));
}

void MainWindow::slotCancelOperation()
{
    if (m_currentOperation == 1)
        m_photoList->stopLoading();
    else if (m_currentOperation == 2)
        m_sendCount = 0;
}

// ---- connection workflow ----------------------------------------------------------------

void MainWindow::setConnectionState(int state)
{
    m_connectionState = state;
    QPixmap picture;
    QString tip;
    if (state == 1) {
        picture.load(QStringLiteral(":/images/connected.png"));
        tip = tr("<b>Connected</b>");
    } else {
        picture.load(QStringLiteral(":/images/not_connected.png"));
        tip = tr("<b>Not connected</b>");
    }
    m_sendPhotosAction->setEnabled(state == 1);
    m_connectAction->setEnabled(state != 1);
    m_connectionIcon->setPixmap(picture);
    m_connectionIcon->setToolTip(tip);
}

bool MainWindow::refuseWhileBusy()
{
    if (!m_remote->is_busy())
        return false;
    // Escape may have hidden the window of the request in flight: bring it back.
    if (m_waitDialog->waitWidget()->isRunning())
        m_waitDialog->show();
    else if (m_currentOperation == 2 && m_sendCount > 0)
        m_progressDialog->show();
    statusBar()->showMessage(tr("Please wait: the gallery is still answering the last request."),
                             5000);
    return true;
}

void MainWindow::slotConnectToGallery()
{
    if (!m_optDialog->hasConnectionData()) {
        m_prompter->warning(this, tr("Can't connect"), tr("Set connection parameters"));
        slotShowOptDialog();
        return;
    }
    if (refuseWhileBusy())
        return;
    m_waitDialog->setText(tr("Connecting to Gallery2..."));
    m_waitDialog->start();
    if (!m_remote->login(m_optDialog->galleryUrl(), m_optDialog->userLogin(),
                         m_optDialog->userPassword(), m_loginAnswer.get())) {
        m_waitDialog->stop();
        statusBar()->showMessage(m_remote->error_string(), 5000);
    }
}

void MainWindow::slotLoginResult(bool error)
{
    m_waitDialog->stop();
    if (error) {
        m_prompter->critical(this, tr("Connection Error"), m_remote->error_string());
        setConnectionState(0);
        return;
    }
    if (m_loginAnswer->m_status != 0) {
        m_prompter->critical(
            this, tr("Error"),
            tr("%1\nStatus = %2.").arg(m_loginAnswer->m_status_text).arg(m_loginAnswer->m_status));
        return;
    }
    setConnectionState(1);
    slotLoadAlbums();
}

void MainWindow::slotLoadAlbums()
{
    if (refuseWhileBusy())
        return;
    m_albumTagsEdit->clear();
    m_waitDialog->setText(tr("Loading albums..."));
    m_waitDialog->start();
    m_albumModel->clear();
    m_albumsTreeAction->setChecked(true);
    if (!m_remote->get_albums(m_albumsAnswer.get())) {
        m_waitDialog->stop();
        statusBar()->showMessage(m_remote->error_string(), 5000);
    }
}

void MainWindow::slotGetAlbumsResult(bool error)
{
    m_waitDialog->stop();
    if (error) {
        m_prompter->critical(this, tr("Connection Error"), m_remote->error_string());
        setConnectionState(0);
        return;
    }
    m_reloadAlbumsAction->setEnabled(true);
    if (m_albumsAnswer->m_status == 0) {
        slotShowAlbumsTree(true);
    } else {
        m_prompter->critical(this, tr("Error"),
                             tr("%1\nStatus = %2.")
                                 .arg(m_albumsAnswer->m_status_text)
                                 .arg(m_albumsAnswer->m_status));
    }
}

// ---- upload run -------------------------------------------------------------------------

void MainWindow::slotSendPhotos()
{
    if (m_connectionState != 1)
        return;
    if (m_albumsTree->currentItemData(AlbumNameRole).toString().isEmpty()) {
        m_prompter->warning(this, tr("Warning"), tr("Choose album first!"));
        return;
    }
    if (refuseWhileBusy())
        return;
    m_sendCount = m_photoList->count();
    if (m_sendCount == 0)
        return;
    // Photos may have been removed since a run stopped early: never address a missing row.
    if (m_sendIndex >= m_sendCount || m_sendIndex < 0)
        m_sendIndex = 0;

    m_resizeMode = m_optDialog->isResizeMode();
    if (m_resizeMode)
        m_resizeSize = m_optDialog->resizeSize();
    m_currentOperation = 2;
    m_albumTags.clear();
    m_skippedPhotos.clear();

    if (m_albumsTree->currentItemData(TagsSupportedRole).toBool()) {
        m_albumTags = m_albumsTree->currentItemData(AlbumTagsRole).toString();
        if (!m_albumTags.isEmpty() &&
            m_prompter->question(nullptr, tr("Warning"),
                                 tr("Do you want append album tags to each photo?"),
                                 QMessageBox::No) != QMessageBox::Yes)
            m_albumTags.clear();
    } else {
        m_prompter->warning(this, tr("Warning"),
                            tr("Current Gallery version not supported tags\nThey will be skipped"));
    }

    m_progressDialog->reset();
    m_progressDialog->setFileProgressHidden(false);
    m_progressDialog->setTotalMaximum(m_sendCount);
    m_progressDialog->start();
    sendNextFile();
}

void MainWindow::sendNextFile()
{
    QByteArray data;
    SendFileInfo info;
    for (;;) {
        // Escape can hide the progress dialog and let the user delete photos mid-run.
        if (m_sendIndex >= m_photoList->count()) {
            finishRun();
            return;
        }
        const UploadPreparer::Result result = UploadPreparer::prepare(
            m_photoList->photoFields(m_sendIndex), m_resizeMode, m_resizeSize, &data, &info);
        if (result.ok && !data.isNull())
            break;
        if (!result.text.isEmpty())
            m_prompter->critical(m_photoList, result.title, result.text);
        const QString path = m_photoList->item(m_sendIndex)->data(ImgPathRole).toString();
        m_skippedPhotos.append(tr("%1 (%2)").arg(path, result.reason));
        qCDebug(lcUpload) << "skipped photo" << m_sendIndex << result.reason;
        // A photo that cannot be prepared is skipped; the run goes on with the next one.
        if (m_sendIndex + 1 >= m_sendCount) {
            finishRun();
            return;
        }
        ++m_sendIndex;
        m_progressDialog->setTotalValue(m_sendIndex);
    }

    m_progressDialog->setFileText(tr("Sending file %1 (%2 from %3)")
                                      .arg(info.file_name)
                                      .arg(m_sendIndex + 1)
                                      .arg(m_photoList->count()));
    m_progressDialog->setTotalText(tr("Total progress"));

    QString tags;
    if (!m_albumTags.isEmpty() && !info.tags.isEmpty())
        tags = m_albumTags + QStringLiteral(", ") + info.tags;
    else if (!m_albumTags.isEmpty())
        tags = m_albumTags;
    else
        tags = info.tags;

    const QString albumName = m_albumsTree->currentItemData(AlbumNameRole).toString();
    if (!m_remote->send_file(albumName, info.caption, info.summary, info.description,
                             info.file_name, tags, data, m_sendAnswer.get())) {
        // Only possible when another command is in flight; end the run rather than stall.
        m_progressDialog->stop();
        m_prompter->critical(this, tr("Error"), m_remote->error_string());
    }
}

void MainWindow::slotSendFileProgress(int done, int total)
{
    // The transfer may end with (0, 0); a 0 maximum would turn the bar into a busy indicator.
    if (total <= 0)
        return;
    m_progressDialog->setFileMaximum(total);
    m_progressDialog->setFileValue(done);
}

void MainWindow::slotSendFileFinished(bool error)
{
    qCDebug(lcUpload) << "slotSendFileFinished error =" << (error ? "true" : "false");
    if (error) {
        if (m_prompter->question(nullptr, tr("Error"),
                                 tr("Send file failed.\nConnection Error.\nRetry?"),
                                 QMessageBox::Yes) == QMessageBox::Yes) {
            sendNextFile();
        } else {
            m_progressDialog->stopTimer();
            m_progressDialog->stop();
        }
        return;
    }

    const int status = m_sendAnswer->m_status;
    qCDebug(lcUpload) << "slotSendFileFinished status =" << status;
    if (status != 0) {
        m_progressDialog->stopTimer();
        m_prompter->critical(this, tr("Error"),
                             tr("%1\nStatus = %2.").arg(m_sendAnswer->m_status_text).arg(status));
        m_progressDialog->stop();
        return;
    }

    if (unsigned(m_sendIndex + 1) < unsigned(m_sendCount)) {
        m_progressDialog->setFileText(tr("Server processing image..."));
        ++m_sendIndex;
        m_progressDialog->setTotalValue(m_sendIndex);
        sendNextFile();
        return;
    }
    finishRun();
}

void MainWindow::finishRun()
{
    m_progressDialog->setTotalValue(m_sendCount);
    m_progressDialog->stop();
    QString elapsed = m_progressDialog->elapsedText();
    // A run shorter than one refresh shows no time yet; report the real one instead of "".
    if (elapsed.isEmpty())
        elapsed = ProgressDialog::formatElapsed(m_progressDialog->elapsedMilliseconds());
    QString text = tr("Send files complete.\nTime elapsed: %1.").arg(elapsed);
    if (!m_skippedPhotos.isEmpty())
        text += QLatin1Char('\n') + tr("These photos were not sent:") + QLatin1Char('\n') +
                m_skippedPhotos.join(QLatin1Char('\n'));
    m_prompter->information(this, tr("Information"), text);
    m_sendIndex = 0;
    m_sendCount = 0;
    m_skippedPhotos.clear();
}
