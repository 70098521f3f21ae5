#pragma once

#include <QObject>

class ProgressDialog;
class QStatusBar;
class ThumbViewer;

/// Shows the photo list's loading in the progress dialog and the status bar: the count of
/// photos read, and the paths skipped as already in the list.
class LoadProgressView : public QObject
{
    Q_OBJECT

public:
    /// None is owned; the view lives as long as photos.
    LoadProgressView(ThumbViewer *photos, ProgressDialog *progress, QStatusBar *statusBar);

private:
    void slotProgressStart(int count);
    void slotProgressChanged(int index);
    void slotProgressFinish();
    void slotDuplicatesSkipped(const QStringList &paths);

    ProgressDialog *m_progress;
    QStatusBar *m_statusBar;
    int m_added = 0;
};
