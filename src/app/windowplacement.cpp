/*
 * Puts a top-level window back at its stored place, kept whole on today's screens. restore grows
 * the stored client size by a frame allowance taken from the style. It then picks the screen that
 * shows most of that frame, fits the frame into the screen's free area, and moves the window
 * there, shrinking the size back. current reads the place to store, taking the normal geometry
 * while the window is maximised.
 */
#include "windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {

// The start of a span of length size inside [low, low + room); the start of the room when it
// does not fit, so the title bar and the left edge stay reachable.
int clampStart(int start, int size, int low, int room)
{
    // Example: start 1800, size 400, low 0, room 1920 gives qBound(0, 1800, 1520) = 1520. A size
    // of 2000 gives 0.
    if (size >= room)
        return low;
    return qBound(low, start, low + room - size);
}

} // namespace

QRect WindowPlacement::fitFrame(const QRect &frame, const QRect &available, const QSize &minimum)
{
    QRect fitted = frame;
    // The frame is capped at the available size, but the minimum wins. A frame that is still
    // larger is then pinned to the left or top edge by clampStart.
    fitted.setWidth(qMax(qMin(frame.width(), available.width()), minimum.width()));
    fitted.setHeight(qMax(qMin(frame.height(), available.height()), minimum.height()));
    if (!frame.intersects(available))
        fitted.moveCenter(available.center());
    fitted.moveLeft(clampStart(fitted.left(), fitted.width(), available.left(), available.width()));
    fitted.moveTop(clampStart(fitted.top(), fitted.height(), available.top(), available.height()));
    return fitted;
}

QRect WindowPlacement::availableGeometry(const QRect &frame)
{
    QScreen *best = QGuiApplication::primaryScreen();
    // The overlap must be positive to win, so with no overlap the primary screen stays. With no
    // primary screen at all, the frame itself is returned. The area is computed in qint64 so that
    // width times height cannot overflow an int.
    qint64 bestArea = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect shown = screen->geometry().intersected(frame);
        const qint64 area = qint64(shown.width()) * shown.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best ? best->availableGeometry() : frame;
}

QMargins WindowPlacement::frameAllowance(const QWidget *window)
{
    const QStyle *style = window->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    // The border is on all four sides, and the title bar is added above the top border.
    return QMargins(border, title + border, border, border);
}

void WindowPlacement::restore(QWidget *window, const WindowSettings &settings)
{
    const QMargins frame = frameAllowance(window);
    // The stored size is the client size, so the frame allowance is added before fitting and
    // removed again before resizing.
    const QRect stored(settings.position, settings.size.grownBy(frame));
    const QRect fitted =
        fitFrame(stored, availableGeometry(stored), window->minimumSize().grownBy(frame));
    window->move(fitted.topLeft());
    window->resize(fitted.size().shrunkBy(frame));
    // Shown maximised by the first show(); the geometry set above is its normal one.
    if (settings.maximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

WindowSettings WindowPlacement::current(const QWidget *window)
{
    WindowSettings settings;
    settings.maximized = window->isMaximized();
    if (settings.maximized) {
        const QRect normal = window->normalGeometry();
        // normalGeometry excludes the frame, so it is moved by the frame's offset to match what
        // pos() reports when the window is not maximised.
        const QPoint frameOffset = window->geometry().topLeft() - window->frameGeometry().topLeft();
        settings.position = normal.topLeft() - frameOffset;
        settings.size = normal.size();
    } else {
        settings.position = window->pos();
        settings.size = window->size();
    }
    return settings;
}
