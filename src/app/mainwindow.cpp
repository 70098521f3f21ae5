/*
 * Runs the main window. It owns the settings store, the album document and the gallery session,
 * builds the photo list, albums pane, property editor and dialogs, and routes actions and signals
 * between them. The constructor builds the widgets first, then wires the actions that use the list
 * and editor, then the gallery client that uses the tree and dialogs, and applies the saved
 * settings last. m_currentOperation tells the shared progress dialog's Cancel whether to stop a
 * photo load or an upload. refuseWhileBusy keeps a second gallery request from starting while one
 * is answered.
 */
#include "mainwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QUrl>

#include "app/albumdocument.h"
#include "app/helplauncher.h"
#include "app/loadprogressview.h"
#include "app/networkprompts.h"
#include "app/newalbumview.h"
#include "app/uploadrunview.h"
#include "app/windowplacement.h"
#include "gallery/albumroles.h"
#include "gallery/albumtreemodel.h"
#include "gallery/connectionsettings.h"
#include "gallery/gallerysession.h"
#include "photos/thumbviewer.h"
#include "properties/photopropeditor.h"
#include "settings/configstore.h"
#include "settings/optdialog.h"
#include "widgets/albumspane.h"
#include "widgets/albumstree.h"
#include "widgets/progressdialog.h"
#include "widgets/prompter.h"
#include "widgets/waitdialog.h"
#include "widgets/waitwidget.h"

MainWindow::MainWindow(QWidget *parent, Prompter *prompter, SecretStore *secrets,
                       const QString &configPath)
    : QMainWindow(parent), m_prompter(prompter ? prompter : Prompter::dialogs()),
      m_config(std::make_unique<ConfigStore>(configPath, secrets)), m_actions(this)
{
    setWindowTitle(tr("Velbrin"));
    setWindowIcon(QIcon(QStringLiteral(":/images/logo.png")));
    setMinimumSize(840, 590);

    createWidgets();
    connectActions();
    createGalleryClient();
    // Called once directly, so the connection icon and the gallery actions start in the
    // not-connected state before any signal arrives.
    slotConnectionStateChanged();
    statusBar()->showMessage(tr("Add your photos to send them to your gallery"));

    // Last, because it may connect to the gallery at once and so needs the session and the wait
    // dialog.
    applyStartupSettings();
}

MainWindow::~MainWindow()
{
    // Children go only after the members, but the dialog must not outlive the store.
    delete m_optDialog;
}

void MainWindow::connectActions()
{
    // Generic lambda: slot can be any MainWindow member, and with this as receiver each connection
    // ends with the window.
    const auto onTrigger = [this](QAction *action, auto slot) {
        connect(action, &QAction::triggered, this, slot);
    };
    onTrigger(m_actions.addPhotos, &MainWindow::slotAddFiles);
    onTrigger(m_actions.openAlbum, &MainWindow::slotOpenAlbum);
    onTrigger(m_actions.saveAlbum, &MainWindow::slotSaveAlbum);
    onTrigger(m_actions.connect, &MainWindow::slotConnectToGallery);
    onTrigger(m_actions.sendPhotos, &MainWindow::slotSendPhotos);
    onTrigger(m_actions.albumsTree, &MainWindow::slotShowAlbumsTree);
    // triggered passes the checked state, so the checkable action shows or hides the editor
    // directly; show ignores the argument.
    connect(m_actions.propertyWindow, &QAction::triggered, m_propEditor, &QWidget::setVisible);
    connect(m_actions.options, &QAction::triggered, m_optDialog, &QWidget::show);
    onTrigger(m_actions.help, &MainWindow::slotShowHelp);
    onTrigger(m_actions.about, &MainWindow::slotShowAbout);
    onTrigger(m_actions.reloadAlbums, &MainWindow::slotLoadAlbums);
    connect(m_actions.quit, &QAction::triggered, this, &QWidget::close);

    // Parented to the photo list, so the window keeps no pointer to it.
    new LoadProgressView(m_photoList, m_progressDialog, statusBar());
    connect(m_photoList, &ThumbViewer::signalItemCountChanged, this,
            &MainWindow::slotItemCountChanged);
    connect(m_photoList, &ThumbViewer::signalFilesDropped, this, &MainWindow::slotLoadFiles);
    connect(m_photoList, &ThumbViewer::signalAlbumDropped, this, &MainWindow::slotOpenAlbumFile);
    // The title follows both the saved state and the count, because a new list without changes
    // gets the bare program name.
    const auto updateTitle = [this] { setWindowTitle(m_album->windowTitle()); };
    connect(m_photoList, &ThumbViewer::signalAlbumStateChanged, this, updateTitle);
    connect(m_photoList, &ThumbViewer::signalItemCountChanged, this, updateTitle);
    connect(m_photoList, &ThumbViewer::signalSelectedItemsChanged, m_propEditor,
            &PhotoPropEditor::slotSelectedItemsChanged);
    // Both a new selection and changed pictures refresh the editor and the status line.
    connect(m_photoList, &ThumbViewer::signalSelectedItemsChanged, this,
            &MainWindow::slotGetItemInfo);
    connect(m_photoList, &ThumbViewer::signalPicturesChanged, this, &MainWindow::slotGetItemInfo);
    m_actions.connectPhotoList(m_photoList);
}

void MainWindow::createWidgets()
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setContentsMargins(4, 4, 2, 0);

    m_albumsPane = new AlbumsPane(m_splitter);
    m_albumsTree = m_albumsPane->tree();
    m_albumsTree->addActions({m_actions.reloadAlbums, m_actions.newAlbum});

    auto *rightPane = new QWidget(m_splitter);
    m_photoList = new ThumbViewer(rightPane, m_prompter);
    // The document gets the address of m_imageDir, so its file dialogs open in and update the same
    // folder this window saves on close.
    m_album = std::make_unique<AlbumDocument>(m_photoList, m_prompter, this, &m_imageDir);
    m_propEditor = new PhotoPropEditor(rightPane);
    auto *rightLayout = new QHBoxLayout(rightPane);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_photoList);
    rightLayout->addWidget(m_propEditor);

    m_splitter->addWidget(m_albumsPane);
    m_splitter->addWidget(rightPane);
    // The albums pane keeps its width as the window grows, and the right pane takes all extra
    // width.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 3);

    statusBar()->setSizeGripEnabled(false);

    m_optDialog = new OptDialog(m_config.get(), this, m_prompter);
    // Saved options reset the folder the file dialogs open in.
    connect(m_optDialog, &OptDialog::signalDataChanged, this, &MainWindow::slotOptionsChanged);

    const auto addStatusLabel = [this](const char *name, int padding) {
        auto *label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setStyleSheet(
            QStringLiteral("QLabel {border: none; padding-right: %1px;}").arg(padding));
        statusBar()->addPermanentWidget(label, 0);
        return label;
    };
    m_itemCountLabel = addStatusLabel("itemCountLabel", 10);
    m_connectionIcon = addStatusLabel("connectionIcon", 6);
    // The pixmap is scaled into a fixed 22 by 16 box, whatever its own size.
    m_connectionIcon->setScaledContents(true);
    m_connectionIcon->setFixedSize(22, 16);

    setCentralWidget(m_splitter);

    m_progressDialog = new ProgressDialog(this);
    m_progressDialog->setWindowTitle(tr("Operation in progress..."));
    // One Cancel serves both loading and uploading, and slotCancelOperation picks the target by
    // m_currentOperation.
    connect(m_progressDialog, &ProgressDialog::canceled, this, &MainWindow::slotCancelOperation);

    m_waitDialog = new WaitDialog(this);
    m_waitDialog->setWindowTitle(tr("Gallery"));
}

void MainWindow::createGalleryClient()
{
    m_session = new GallerySession(this);
    m_albumsTree->setModel(m_session->albumModel());

    // The run asks the list for its count and each row's fields through these callbacks when it
    // needs them.
    UploadRun::PhotoSource photos{[this] { return m_photoList->count(); },
                                  [this](int row) { return m_photoList->photoFields(row); }};
    // Made before the window listens to the session: a run hears of a failed renewal first
    // and closes its progress dialog before the window shows the message.
    m_uploadRun = new UploadRun(m_session, std::move(photos), this);
    m_uploadView = new UploadRunView(m_uploadRun, m_progressDialog, m_prompter, this, m_photoList);
    connect(m_uploadRun, &UploadRun::photoSent, m_photoList, &ThumbViewer::slotMarkSent);
    // Parented to the window. The lambda keeps its pointer, and refuseWhileBusy stops a second
    // request while one is still being answered.
    auto *newAlbum = new NewAlbumView(m_session, m_albumsTree, m_waitDialog, m_prompter, this);
    connect(m_actions.newAlbum, &QAction::triggered, newAlbum, [this, newAlbum] {
        if (!refuseWhileBusy())
            newAlbum->start();
    });

    connect(m_session, &GallerySession::stateChanged, this,
            &MainWindow::slotConnectionStateChanged);
    connect(m_session, &GallerySession::albumsLoading, this, &MainWindow::slotAlbumsLoading);
    connect(m_session, &GallerySession::albumsLoaded, this, &MainWindow::slotAlbumsLoaded);
    connect(m_session, &GallerySession::failed, this, &MainWindow::slotGalleryFailed);
    new NetworkPrompts(m_session, m_config.get(), m_waitDialog, m_prompter, this); // after it
    connect(m_session, &GallerySession::sessionRenewed, this, [this] {
        statusBar()->showMessage(tr("The gallery had ended the session; logged in again."), 5000);
    });
    // Stores the server kind found for a URL, which slotConnectToGallery passes back to the
    // session on later connects.
    connect(
        m_session, &GallerySession::serverTypeFound, this,
        [this](const QString &url, ServerType type) { m_config->setFoundServerType(url, type); });
    connect(m_albumsTree, &AlbumsTree::signalAlbumSelected, this, [this](const QString &album) {
        // Remembered only while connected, keyed by gallery URL; slotAlbumsLoaded selects that
        // album again after the next load.
        if (!album.isEmpty() && m_session->state() == GallerySession::State::Connected)
            m_config->setLastAlbum(m_session->galleryUrl(), album);
    });
}

void MainWindow::applyStartupSettings()
{
    // The folder the file dialogs open in, taken from the settings; closeEvent writes it back.
    m_imageDir = m_config->imgPath();
    m_currentOperation = Operation::None;

    const WindowSettings window = m_config->window();
    m_actions.albumsTree->setChecked(window.showTree);
    // setChecked does not emit triggered, so the pane and the editor are set here directly.
    slotShowAlbumsTree(window.showTree);
    m_actions.propertyWindow->setChecked(window.showPreview);
    m_propEditor->setVisible(window.showPreview);

    WindowPlacement::restore(this, window);

    const ConnectionSettings connection = m_optDialog->connectionSettings();
    // With connection data missing, auto-connect warns and opens the options instead of trying.
    if (connection.autoConnect) {
        if (connection.hasConnectionData()) {
            slotConnectToGallery();
        } else {
            m_prompter->warning(this, tr("Can't connect"), tr("Set connection parameters"));
            m_optDialog->show();
        }
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Asked first, because a running upload changes which questions follow.
    const bool running = m_uploadRun->isRunning();
    if (running) {
        if (m_prompter->question(this, tr("Upload running"),
                                 tr("An upload is running. Stop it and close?"),
                                 QMessageBox::No) != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        m_uploadRun->cancel();
    }
    // Unsent photos are asked about only when a send was started and was not just stopped by the
    // answer above; unsaved changes are asked about in every case.
    if (!m_album->mayClose(m_sendTried && !running)) {
        event->ignore();
        return;
    }
    // Reached only when closing goes ahead: the placement, panes and folder are saved, then the
    // options dialog's warnIfNotSaved runs.
    WindowSettings window = WindowPlacement::current(this);
    window.showTree = m_actions.albumsTree->isChecked();
    window.showPreview = m_actions.propertyWindow->isChecked();
    m_config->setWindow(window);
    m_config->setImgPath(m_imageDir);
    m_optDialog->warnIfNotSaved();
    event->accept();
}

// ---- photo list -------------------------------------------------------------------------

void MainWindow::slotAddFiles()
{
    // The list is being filled already; a second load would interleave with it.
    if (m_photoList->isLoading())
        return;
    const QStringList files = m_prompter->getOpenFileNames(this, tr("Choose files"), m_imageDir,
                                                           tr("Images (*.jpg *.jpeg *.png)"));
    if (files.isEmpty())
        return;
    // The folder of the first chosen file is remembered, so the next dialog opens there.
    rememberFolder(files.first());
    slotLoadFiles(files);
}

// Add photos after its file dialog, and photos dropped onto the list.
void MainWindow::slotLoadFiles(const QStringList &files)
{
    if (m_photoList->isLoading())
        return;
    // Set before addFiles, so Cancel in the progress dialog stops this load.
    m_currentOperation = Operation::LoadingPhotos;
    m_photoList->addFiles(files);
}

void MainWindow::slotOpenAlbum()
{
    // Set before the document asks its questions, so a Cancel during the album load stops the
    // list.
    m_currentOperation = Operation::LoadingPhotos;
    m_album->open();
}

void MainWindow::slotOpenAlbumFile(const QString &fileName)
{
    m_currentOperation = Operation::LoadingPhotos;
    m_album->open(fileName);
}

bool MainWindow::openUrls(const QList<QUrl> &urls)
{
    // Refused while loading or uploading; false tells the caller that nothing was opened.
    if (m_photoList->isLoading() || m_uploadRun->isRunning())
        return false;
    // When urls holds both, the album file is handled before the photos.
    if (const QString album = ThumbViewer::albumFile(urls); !album.isEmpty())
        slotOpenAlbumFile(album);
    if (const QStringList photos = ThumbViewer::imageFiles(urls); !photos.isEmpty())
        slotLoadFiles(photos);
    return true;
}

void MainWindow::slotSaveAlbum()
{
    // Always asks for a name, even for a list that already has a file.
    m_album->save(true);
}

void MainWindow::rememberFolder(const QString &path)
{
    // A path that no longer exists leaves the folder unchanged.
    if (QFileInfo::exists(path))
        m_imageDir = QFileInfo(path).absolutePath();
}

void MainWindow::slotGetItemInfo()
{
    // Only the list changes the selection: marking the current photo here undid Ctrl+clicks.
    QListWidgetItem *shown = m_photoList->shownItem();
    m_propEditor->showItem(shown);
    // With no photo shown, the status line keeps its current message.
    if (shown)
        statusBar()->showMessage(shown->data(ImgPathRole).toString());
}

void MainWindow::slotItemCountChanged(int count)
{
    m_itemCountLabel->setText(tr("Item count: %1").arg(count));
    // Delete and Save follow the count. At 0 both are disabled and the status message stays, e.g.
    // the hint shown at start.
    m_actions.deleteItems->setEnabled(count != 0);
    m_actions.saveAlbum->setEnabled(count != 0);
    if (count != 0)
        statusBar()->clearMessage();
}

void MainWindow::slotShowAlbumsTree(bool show)
{
    m_albumsPane->setShown(show);
}

void MainWindow::slotOptionsChanged()
{
    // Of the changed options, only the image folder is taken here.
    m_imageDir = m_config->imgPath();
}

void MainWindow::slotShowHelp()
{
    // A new launcher for each request, with the installed guide's path as its default.
    HelpLauncher(m_prompter).show(this);
}

void MainWindow::slotShowAbout()
{
    m_prompter->about(this, tr("About"),
                      tr("Velbrin %1\n\n"
                         "Uploads photos with their titles, summaries, tags and descriptions\n"
                         "to Gallery2 and Piwigo web galleries.\n\n"
                         "Developed by:\nthe Velbrin developers")
                          .arg(QStringLiteral(VELBRIN_VERSION)));
}

void MainWindow::slotCancelOperation()
{
    // With any other operation, Cancel has nothing to stop.
    if (m_currentOperation == Operation::LoadingPhotos)
        m_photoList->stopLoading();
    else if (m_currentOperation == Operation::SendingPhotos)
        m_uploadRun->cancel();
}

// ---- connection workflow ----------------------------------------------------------------

void MainWindow::slotConnectionStateChanged()
{
    // Send and New album need a live session; Reload is enabled by album loads, not here.
    const bool connected = m_session->state() == GallerySession::State::Connected;
    m_actions.sendPhotos->setEnabled(connected);
    m_actions.newAlbum->setEnabled(connected);
    m_connectionIcon->setPixmap(QPixmap(connected ? QStringLiteral(":/images/connected.png")
                                                  : QStringLiteral(":/images/not_connected.png")));
    m_connectionIcon->setToolTip(connected ? tr("<b>Connected</b>") : tr("<b>Not connected</b>"));
    m_connectionIcon->setAccessibleName(
        connected ? tr("Connected to %1").arg(m_session->galleryUrl()) : tr("Not connected"));
}

bool MainWindow::refuseWhileBusy()
{
    if (!m_session->isBusy())
        return false;
    // Escape may have hidden the window of the request in flight: bring it back.
    if (m_waitDialog->waitWidget()->isRunning())
        m_waitDialog->show();
    else if (m_currentOperation == Operation::SendingPhotos && m_uploadRun->isRunning())
        m_progressDialog->show();
    // The message clears after five seconds.
    statusBar()->showMessage(tr("Please wait: the gallery is still answering the last request."),
                             5000);
    return true;
}

void MainWindow::slotConnectToGallery()
{
    const ConnectionSettings connection = m_optDialog->connectionSettings();
    if (!connection.hasConnectionData()) {
        m_prompter->warning(this, tr("Can't connect"), tr("Set connection parameters"));
        m_optDialog->show();
        return;
    }
    if (refuseWhileBusy())
        return;
    m_waitDialog->setText(tr("Connecting to the gallery..."));
    // Shown before connectTo; if connectTo returns false, it is stopped again and the session's
    // error goes to the status bar.
    m_waitDialog->start();
    // The kind found before: no probe at each connect.
    m_session->rememberServerType(connection.url, m_config->foundServerType(connection.url));
    if (!m_session->connectTo(connection)) {
        m_waitDialog->stop();
        statusBar()->showMessage(m_session->errorString(), 5000);
    }
}

void MainWindow::slotLoadAlbums()
{
    if (refuseWhileBusy())
        return;
    if (!m_session->reloadAlbums())
        statusBar()->showMessage(m_session->errorString(), 5000);
}

void MainWindow::slotAlbumsLoading()
{
    // The old albums' tags are cleared before the new ones arrive, and the tree action is checked
    // to match the pane that slotAlbumsLoaded shows.
    m_albumsPane->clearTags();
    m_waitDialog->setText(tr("Loading albums..."));
    m_waitDialog->start();
    m_actions.albumsTree->setChecked(true);
}

void MainWindow::slotAlbumsLoaded()
{
    m_waitDialog->stop();
    m_actions.reloadAlbums->setEnabled(true);
    slotShowAlbumsTree(true);
    // The album chosen last on this gallery is selected again.
    m_albumsTree->showAlbum(m_config->lastAlbum(m_session->galleryUrl()));
    tellIfReadOnly();
}

void MainWindow::tellIfReadOnly()
{
    const QString reason = m_session->readOnlyReason();
    // No albums at all is said by the session's own message.
    if (reason.isEmpty() || m_session->albumModel()->rowCount() == 0)
        return;
    statusBar()->showMessage(reason);
    // Once a run for an account: every reload or new album would nag otherwise.
    if (m_toldReadOnly.contains(m_session->galleryUrl() + QLatin1Char('\n') + reason))
        return;
    // The key joins URL and reason with a newline, so a different reason on the same gallery is
    // told again.
    m_toldReadOnly.insert(m_session->galleryUrl() + QLatin1Char('\n') + reason);
    m_prompter->information(this, tr("Look only"),
                            tr("%1\nThe albums are shown greyed, and no photos can be sent to "
                               "them. To upload, log in as an administrator of the gallery.")
                                .arg(reason));
}

void MainWindow::slotGalleryFailed(const GalleryFailure &failure)
{
    using Kind = GalleryFailure::Kind;
    m_waitDialog->stop();
    // Reload is enabled again after a refused or cancelled album load, so the user can retry.
    if (failure.command == GalleryFailure::Command::Albums &&
        (failure.kind == Kind::Refused || failure.kind == Kind::Cancelled))
        m_actions.reloadAlbums->setEnabled(true);
    // NetworkPrompts asks about a certificate; a cancel needs no words.
    if (failure.kind == Kind::Untrusted || failure.kind == Kind::Cancelled)
        return;
    // No albums is told as information; every other kind that reaches here is shown as critical.
    if (failure.kind == Kind::NoAlbums)
        m_prompter->information(this, failure.title, failure.text);
    else
        m_prompter->critical(this, failure.title, failure.text);
}

void MainWindow::slotSendPhotos()
{
    // Silent when not connected, since the Send action is disabled then.
    if (m_session->state() != GallerySession::State::Connected)
        return;
    const QString albumName = m_albumsTree->currentItemData(AlbumNameRole).toString();
    if (albumName.isEmpty()) {
        m_prompter->warning(this, tr("Warning"), tr("Choose album first!"));
        return;
    }
    // A read-only album is refused before the busy check, and the message names the album and the
    // reason.
    if (const QString readOnly = m_albumsTree->currentItemData(AlbumReadOnlyReasonRole).toString();
        !readOnly.isEmpty()) {
        m_prompter->warning(
            this, tr("Can't send"),
            tr("Photos cannot be sent to %1.\n%2")
                .arg(m_albumsTree->currentItemData(Qt::DisplayRole).toString(), readOnly));
        return;
    }
    if (refuseWhileBusy())
        return;
    UploadRunView::Request request;
    request.albumName = albumName;
    request.albumTitle = m_albumsTree->currentItemData(Qt::DisplayRole).toString();
    request.tagsSupported = m_albumsTree->currentItemData(TagsSupportedRole).toBool();
    request.albumTags = m_albumsTree->currentItemData(AlbumTagsRole).toString();
    // The counts and tag facts come from the list and the options; the view asks the user with
    // them and starts the run.
    request.photoCount = m_photoList->count();
    request.sentCount = m_photoList->sentCount();
    request.photosHaveTags = m_photoList->hasTags();
    request.tagsOutsideJpeg = m_photoList->hasTagsOutsideJpeg();
    request.tagsAsKeywords = m_optDialog->isTagsAsKeywords();
    request.captionFromPhoto = m_optDialog->isCaptionFromPhoto();
    request.resize = m_optDialog->resizeSettings();
    // Set before asking, so Cancel on the progress dialog cancels the run.
    m_currentOperation = Operation::SendingPhotos;
    // Set only when the run started; closeEvent then asks about photos not sent.
    if (m_uploadView->askAndStart(request))
        m_sendTried = true;
}
