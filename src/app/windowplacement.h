#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include "settings/windowsettings.h"

class QWidget;

/// Opens a window where it was last, but whole on a screen of the desktop as it is now: a
/// place on a screen since removed, or a size from a larger screen, is corrected. Reads back
/// the place to store, the normal one while the window is maximised.
class WindowPlacement
{
public:
    /// frame moved, and shrunk down to minimum, until it lies inside available. A frame that
    /// shows on no part of available comes to its middle.
    static QRect fitFrame(const QRect &frame, const QRect &available, const QSize &minimum);
    /// The available geometry (without panels) of the screen that shows most of frame, or of
    /// the primary screen when none shows any of it.
    static QRect availableGeometry(const QRect &frame);
    /// The frame a window manager will put around window, as the style would draw one; the
    /// real frame is known only once the window is on screen.
    static QMargins frameAllowance(const QWidget *window);

    /// Places window, before it is first shown, at the stored position and size, fitted to
    /// the screens; a maximised one shows maximised and keeps that place for un-maximising.
    static void restore(QWidget *window, const WindowSettings &settings);
    /// Where window is (its normal place while maximised); the pane flags are left alone.
    static WindowSettings current(const QWidget *window);
};
