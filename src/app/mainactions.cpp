/*
 * Builds the main window's actions with makeAction, which parents each one to the window so it
 * lives as long as the window. The same action objects go into the menus and the tool bar, so
 * enabling or checking one shows in both places. Actions that need photos, a selection or a
 * connection start disabled, and other code enables them later. connectPhotoList then wires the
 * editing actions to the photo list.
 */
#include "mainactions.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "photos/thumbviewer.h"

namespace {

QAction *makeAction(QObject *parent, const QString &text, const char *icon,
                    const QString &statusTip = QString(), const QKeySequence &shortcut = {})
{
    // An empty icon path gives a null icon, as for New album and Quit.
    auto *action = new QAction(QIcon(QString::fromLatin1(icon)), text, parent);
    action->setShortcut(shortcut);
    action->setStatusTip(statusTip);
    return action;
}

// The platform's Quit key; Ctrl+Q where the platform has none (Windows).
QKeySequence quitShortcut()
{
    // QKeySequence::Quit is an empty sequence where the platform binds no key, and the translated
    // Ctrl+Q is used in that case.
    const QKeySequence standard(QKeySequence::Quit);
    return standard.isEmpty() ? QKeySequence(MainActions::tr("Ctrl+Q")) : standard;
}

} // namespace

MainActions::MainActions(QMainWindow *window)
{
    // Shortcut texts go through tr, so a translation can bind them to other keys.
    addPhotos = makeAction(window, tr("&Add photos"), ":/images/add_photos.png",
                           tr("Add photos for send"), QKeySequence(tr("Ctrl+N")));
    openAlbum = makeAction(window, tr("&Open album"), ":/images/open_album.png",
                           tr("Open album from existing file"), QKeySequence(tr("Ctrl+O")));
    saveAlbum = makeAction(window, tr("&Save album"), ":/images/save_album.png",
                           tr("Save album from current images"), QKeySequence(tr("Ctrl+S")));
    // Not Ctrl+C: that copies, in every text field and wherever else a user tries it.
    // The words fit either kind of server.
    connect = makeAction(window, tr("&Connect"), ":/images/connect.png",
                         tr("Log in to the gallery set in the options and load its albums"),
                         QKeySequence(tr("Ctrl+Shift+C")));
    sendPhotos = makeAction(window, tr("S&end photos"), ":/images/logo.png",
                            tr("Send the photos to the chosen album"), QKeySequence(tr("Ctrl+G")));
    albumsTree =
        makeAction(window, tr("&Albums tree"), ":/images/tree.png", tr("Show/Hide albums tree"));
    propertyWindow = makeAction(window, tr("&Property window"), ":/images/preview.png",
                                tr("Show/Hide property window"));
    options = makeAction(window, tr("&Options"), ":/images/opt.png", tr("Show Options Dialog"),
                         QKeySequence(tr("Ctrl+P")));
    help = makeAction(window, tr("&Help"), ":/images/help.png", tr("Show Help Topics"));
    about = makeAction(window, tr("&About"), ":/images/logo.png", tr("Show About Dialog"));
    reloadAlbums = makeAction(window, tr("&Reload albums"), ":/images/reload.png");
    newAlbum = makeAction(window, tr("&New album…"), "",
                          tr("Create an album on the gallery in the chosen album"));
    deleteItems = makeAction(window, tr("&Delete"), ":/images/delete.png",
                             tr("Delete selected items from list"));
    rotateLeft = makeAction(window, tr("Rotate &left"), ":/images/rotate_left.png",
                            tr("Rotate selected items left"), QKeySequence(tr("Ctrl+L")));
    rotateRight = makeAction(window, tr("Rotate &right"), ":/images/rotate_right.png",
                             tr("Rotate selected items right"), QKeySequence(tr("Ctrl+R")));
    flip = makeAction(window, tr("&Flip"), ":/images/flip.png", tr("Flip selected items"));
    // Closes the window as its close button does, with the same questions first.
    quit = makeAction(window, tr("&Quit"), "", tr("Close Velbrin"), quitShortcut());
    // fromTheme gives a null icon where the desktop theme has no such icon.
    quit->setIcon(QIcon::fromTheme(QStringLiteral("application-exit")));
    // QuitRole lets the platform move the entry to its own place for quitting, such as the
    // application menu on macOS.
    quit->setMenuRole(QAction::QuitRole);

    // Checkable, so triggered carries the new checked state to the slot that shows or hides the
    // pane.
    albumsTree->setCheckable(true);
    propertyWindow->setCheckable(true);
    // Save, delete and the photo edits wait for photos or a selection; send, reload and new album
    // wait for the gallery.
    for (QAction *action : {saveAlbum, sendPhotos, reloadAlbums, newAlbum, deleteItems, rotateLeft,
                            rotateRight, flip})
        action->setEnabled(false);

    createMenus(window);
    createToolBar(window);
}

void MainActions::createMenus(QMainWindow *window)
{
    const auto addMenu = [window](const QString &title, const QList<QAction *> &actions) {
        auto *menu = new QMenu(title, window);
        menu->addActions(actions);
        window->menuBar()->addMenu(menu);
        return menu;
    };
    QMenu *file = addMenu(tr("&File"), {addPhotos, openAlbum, saveAlbum, sendPhotos});
    file->addSeparator();
    file->addAction(quit);
    addMenu(tr("&Connection"), {connect, reloadAlbums, newAlbum});
    addMenu(tr("&Edit"), {deleteItems, rotateLeft, rotateRight, flip});
    addMenu(tr("&View"), {albumsTree, propertyWindow});
    addMenu(tr("&Options"), {options});
    addMenu(tr("&Help"), {help, about});
}

void MainActions::createToolBar(QMainWindow *window)
{
    // The tool bar reuses the menu actions, so a disabled Send looks disabled in both places. New
    // album, Help, About and Quit appear only in the menus.
    auto *toolBar = new QToolBar(tr("Toolbar"), window);
    toolBar->setIconSize(QSize(32, 32));
    window->addToolBar(Qt::TopToolBarArea, toolBar);
    toolBar->addActions({addPhotos, openAlbum, saveAlbum});
    toolBar->addSeparator();
    toolBar->addActions({connect, reloadAlbums, sendPhotos, options});
    toolBar->addSeparator();
    toolBar->addActions({albumsTree, propertyWindow});
    toolBar->addSeparator();
    toolBar->addActions({deleteItems, rotateLeft, rotateRight, flip});
}

void MainActions::connectPhotoList(ThumbViewer *list) const
{
    QObject::connect(deleteItems, &QAction::triggered, list, &ThumbViewer::slotDeleteSelectedItems);
    QObject::connect(rotateLeft, &QAction::triggered, list,
                     &ThumbViewer::slotRotateSelectedItemsLeft);
    QObject::connect(rotateRight, &QAction::triggered, list,
                     &ThumbViewer::slotRotateSelectedItemsRight);
    QObject::connect(flip, &QAction::triggered, list, &ThumbViewer::slotFlipSelectedItems);
    // Added to the list's own actions, which is how the list offers them in its context menu.
    list->addActions({deleteItems, rotateLeft, rotateRight, flip});
    // Each action is the context of its own connection: the list may still announce a
    // selection while the window destroys its children.
    for (QAction *action : {rotateLeft, rotateRight, flip}) {
        // Delete is left out of this loop; the window enables it by the photo count instead.
        QObject::connect(list, &ThumbViewer::signalSelectedItemsChanged, action,
                         [action](const QList<QListWidgetItem *> &items) {
                             action->setEnabled(!items.isEmpty());
                         });
    }
}
