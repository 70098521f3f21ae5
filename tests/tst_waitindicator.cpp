/*
 * Tests the wait indicator and the dialog that carries it. Most frame tests start the widget once,
 * so timerIdOf can learn its private timer id from one real tick. Further frames then come from
 * tick(), which sends timer events with that id, so the counts do not depend on the clock. The
 * dialog tests check its window flags, that start() and stop() show, hide, run and halt the
 * indicator, that Escape only hides the dialog, and that the cancel button is hidden by default
 * and signals on press.
 */
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimerEvent>

#include "widgets/waitdialog.h"
#include "widgets/waitwidget.h"

class tst_WaitIndicator : public QObject
{
    Q_OBJECT

private slots:
    void framesAreLoaded();
    void continuesWhereLastRunStopped();
    void wrapsAfterSixteenTicks();
    void foreignTimerChangesNothing();
    void dialogStartStop();
    void escapeHidesButKeepsAnimating();
    void cancelButtonHiddenAndEmitsOnPress();

private:
    // Delivers one tick of the widget's own timer, so the test does not depend on the clock.
    static void tick(WaitWidget &widget, int timerId)
    {
        QTimerEvent event(timerId);
        QCoreApplication::sendEvent(&widget, &event);
    }
    static int timerIdOf(WaitWidget &widget);
};

int tst_WaitIndicator::timerIdOf(WaitWidget &widget)
{
    // The id is private; find it by letting the real timer fire once.
    class Probe : public QObject
    {
    public:
        int id = -1;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Timer && id == -1)
                id = static_cast<QTimerEvent *>(e)->timerId();
            // Returning false lets the widget still handle the event, so the probe's tick advances
            // the animation one frame, which callers count in.
            return false;
        }
    } probe;
    widget.installEventFilter(&probe);
    // Gives -1 when no timer event arrives within 2 s.
    if (!QTest::qWaitFor([&probe] { return probe.id != -1; }, 2000))
        return -1;
    widget.removeEventFilter(&probe);
    return probe.id;
}

void tst_WaitIndicator::framesAreLoaded()
{
    WaitWidget widget;
    QCOMPARE(widget.frames().size(), 16);
    for (const QPixmap &frame : widget.frames()) {
        QVERIFY(!frame.isNull());
        QCOMPARE(frame.size(), QSize(32, 32));
    }
    // Sixteen 32x32 frames, while the widget itself is 36x36, 4 pixels wider and taller than a
    // frame.
    QCOMPARE(widget.size(), QSize(36, 36));
}

void tst_WaitIndicator::continuesWhereLastRunStopped()
{
    WaitWidget widget;
    widget.start();
    const int id = timerIdOf(widget); // one real tick happened: frame 1 shown
    QVERIFY(id != -1);
    for (int i = 0; i < 4; ++i)
        tick(widget, id);
    // One real tick plus four sent ones: frameIndex 5 is the next frame to show.
    QCOMPARE(widget.frameIndex(), 5);
    widget.stop();
    QVERIFY(!widget.isRunning());

    widget.start();
    QVERIFY(timerIdOf(widget) != -1);
    // The first picture of the second run is picture 6 (index 5).
    QCOMPARE(widget.pixmap().toImage(), widget.frames().at(5).toImage());
    // Showing frame 5 moved the index on to 6, so stop() kept the index rather than resetting it.
    QCOMPARE(widget.frameIndex(), 6);
    widget.stop();
}

void tst_WaitIndicator::wrapsAfterSixteenTicks()
{
    WaitWidget widget;
    widget.start();
    const int id = timerIdOf(widget);
    QVERIFY(id != -1);
    // The probe's tick plus 14 more makes 15; the 16th tick shows the last frame, index 15, and
    // wraps the index to 0.
    for (int i = 1; i < 15; ++i)
        tick(widget, id);
    QCOMPARE(widget.frameIndex(), 15);
    tick(widget, id);
    QCOMPARE(widget.frameIndex(), 0);
    QCOMPARE(widget.pixmap().toImage(), widget.frames().at(15).toImage());
    widget.stop();
}

void tst_WaitIndicator::foreignTimerChangesNothing()
{
    WaitWidget widget;
    QTimerEvent event(123456);
    // Marking it ignored first means an accepted flag afterwards was set during delivery; the
    // unknown id still moves no frame and sets no pixmap on the never-started widget.
    event.ignore();
    QCoreApplication::sendEvent(&widget, &event);
    QVERIFY(event.isAccepted());
    QCOMPARE(widget.frameIndex(), 0);
    QVERIFY(widget.pixmap().isNull());
}

void tst_WaitIndicator::dialogStartStop()
{
    WaitDialog dialog;
    dialog.setText(QStringLiteral("Loading albums..."));
    QVERIFY(dialog.isModal());
    // Fixed 40 px height, and a customized frame without a title hint.
    QCOMPARE(dialog.height(), 40);
    QVERIFY(dialog.windowFlags().testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowTitleHint));

    dialog.start();
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.waitWidget()->isRunning());
    QCOMPARE(dialog.text(), QStringLiteral("Loading albums..."));
    dialog.stop();
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.waitWidget()->isRunning());
}

void tst_WaitIndicator::escapeHidesButKeepsAnimating()
{
    WaitDialog dialog;
    dialog.start();
    // Escape hides the dialog yet leaves the indicator running; only stop() halts it.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QVERIFY(dialog.waitWidget()->isRunning());
    dialog.stop();
    QVERIFY(!dialog.waitWidget()->isRunning());
}

void tst_WaitIndicator::cancelButtonHiddenAndEmitsOnPress()
{
    WaitDialog dialog;
    auto *button = dialog.findChild<QPushButton *>();
    QVERIFY(button);
    dialog.start();
    // The cancel button stays hidden after start() until setCancelVisible(true).
    QVERIFY(!button->isVisible());

    dialog.setCancelVisible(true);
    QVERIFY(button->isVisible());
    QSignalSpy cancel(&dialog, &WaitDialog::signalCancelPressed);
    QTest::mousePress(button, Qt::LeftButton);
    // The signal fires on press; the release adds no second emission.
    QCOMPARE(cancel.count(), 1);
    QTest::mouseRelease(button, Qt::LeftButton);
    QCOMPARE(cancel.count(), 1);
    dialog.stop();
}

QTEST_MAIN(tst_WaitIndicator)
#include "tst_waitindicator.moc"
