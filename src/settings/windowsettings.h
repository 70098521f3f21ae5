#pragma once

#include <QPoint>
#include <QSize>

/// Where the main window was and which panes it showed.
struct WindowSettings
{
    /// The top-left of the frame and the size inside it; while maximised, the place the
    /// window goes back to.
    QPoint position{200, 200};
    QSize size{980, 640};
    bool showTree = false;
    bool showPreview = true;
    bool maximized = false;
};
