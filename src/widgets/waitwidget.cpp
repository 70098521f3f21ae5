/*
 * Plays the spinner frames on a QObject timer. start() refuses to make a second timer, and
 * timerEvent shows one frame per tick, wrapping to the first.
 */
#include "waitwidget.h"

#include <QTimerEvent>

WaitWidget::WaitWidget(QWidget *parent) : QLabel(parent)
{
    setFixedSize(36, 36);
    loadFrames();
}

void WaitWidget::loadFrames()
{
    m_frames.clear();
    // A resource that cannot be loaded gives a null pixmap, not an error.
    for (int i = 1; i <= 16; ++i)
        m_frames.append(QPixmap(QStringLiteral(":/images/wait_icon_frame%1.png").arg(i)));
}

void WaitWidget::start()
{
    // Starting twice would leave a timer nobody stops and double the speed.
    if (m_timerId != -1)
        return;
    m_timerId = startTimer(m_interval);
}

void WaitWidget::stop()
{
    if (m_timerId != -1)
        killTimer(m_timerId);
    m_timerId = -1;
}

void WaitWidget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timerId && !m_frames.isEmpty()) {
        setPixmap(m_frames.at(m_frameIndex));
        // After the last frame (index 15) it goes back to index 0.
        m_frameIndex = m_frameIndex < m_frames.size() - 1 ? m_frameIndex + 1 : 0;
    }
    event->accept();
}
