#pragma once

#include <QPoint>
#include <QSize>

/// Where the main window was and which panes it showed.
struct WindowSettings
{
    QPoint position{200, 200};
    QSize size{980, 640};
    bool showTree = false;
    bool showPreview = true;
};
