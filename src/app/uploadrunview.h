#pragma once

#include <QObject>

#include "upload/uploadrun.h"

class ProgressDialog;
class Prompter;
class QWidget;

/// Shows an upload run: its steps in the progress dialog, its questions and outcome through
/// the prompter. Holds no state of the run; the run holds it.
class UploadRunView : public QObject
{
    Q_OBJECT

public:
    /// window parents the messages about the run, photoList those about single photos.
    UploadRunView(UploadRun *run, ProgressDialog *progress, Prompter *prompter, QWidget *window,
                  QWidget *photoList);

    /// Opens the progress dialog for a run over count photos.
    void begin(int count);

private:
    void slotPhotoStarted(int index, int count, const QString &fileName);
    void slotPhotoSkipped(const UploadRun::SkippedPhoto &photo);
    void slotTransportFailed();
    void slotRefused(const QString &message);
    void slotFinished(const UploadRun::Summary &summary);

    UploadRun *m_run;
    ProgressDialog *m_progress;
    Prompter *m_prompter;
    QWidget *m_window;
    QWidget *m_photoList;
};
