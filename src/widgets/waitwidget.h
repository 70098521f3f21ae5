#pragma once

#include <QLabel>
#include <QList>
#include <QPixmap>

/// A label that plays sixteen preloaded spinner frames in a loop, 100 ms a frame.
class WaitWidget : public QLabel
{
    Q_OBJECT

public:
    explicit WaitWidget(QWidget *parent = nullptr);

    /// Starts the animation; it goes on from the frame where the last run stopped.
    void start();
    void stop();

    bool isRunning() const { return m_timerId != -1; }
    int frameIndex() const { return m_frameIndex; }
    const QList<QPixmap> &frames() const { return m_frames; }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void loadFrames();

    int m_timerId = -1;
    int m_interval = 100;
    int m_frameIndex = 0;
    QList<QPixmap> m_frames;
};
