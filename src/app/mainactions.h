#pragma once

#include <QCoreApplication>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;
class ThumbViewer;

/// The main window's commands with their texts, icons, shortcuts and first states, and the
/// menus and tool bar that show them. Every menu entry has its own mnemonic in its menu. The window
/// connects them to its slots; the commands on selected photos go to the photo list.
struct MainActions
{
    Q_DECLARE_TR_FUNCTIONS(MainActions)

public:
    /// Creates the actions as children of window and fills its menu bar and tool bar.
    explicit MainActions(QMainWindow *window);

    /// Connects delete, the turns and flip to list, offers them in its context menu, and
    /// enables the turns and flip only while photos are selected.
    void connectPhotoList(ThumbViewer *list) const;

    QAction *addPhotos = nullptr;
    QAction *openAlbum = nullptr;
    QAction *saveAlbum = nullptr;
    QAction *sendPhotos = nullptr;
    QAction *propertyWindow = nullptr;
    QAction *albumsTree = nullptr;
    QAction *options = nullptr;
    QAction *connect = nullptr;
    QAction *help = nullptr;
    QAction *about = nullptr;
    QAction *reloadAlbums = nullptr;
    QAction *newAlbum = nullptr;
    QAction *deleteItems = nullptr;
    QAction *rotateLeft = nullptr;
    QAction *rotateRight = nullptr;
    QAction *flip = nullptr;
    QAction *quit = nullptr;

private:
    void createMenus(QMainWindow *window);
    void createToolBar(QMainWindow *window);
};
