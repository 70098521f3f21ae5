#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "settings/resizesettings.h"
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
    /// window parents the messages about the run, photoList those about single photos; the
    /// questions during a run belong to the progress dialog.
    UploadRunView(UploadRun *run, ProgressDialog *progress, Prompter *prompter, QWidget *window,
                  QWidget *photoList);

    /// What is known when Send is pressed: the chosen album and the photo list.
    struct Request
    {
        QString albumName;
        QString albumTitle;
        bool tagsSupported = false;
        QString albumTags;
        int photoCount = 0;
        int sentCount = 0;
        bool photosHaveTags = false;
        /// Some of them are no JPEGs: keywords written into those stay in the file only.
        bool tagsOutsideJpeg = false;
        /// The option to write tags into the photos for albums without a tag field.
        bool tagsAsKeywords = false;
        /// The option to take an empty header from the photo's own metadata.
        bool captionFromPhoto = false;
        ResizeSettings resize;
    };

    /// Asks what the run needs to know (which photos, the album's tags) and starts it;
    /// false when there is nothing to send or the user declined.
    bool askAndStart(const Request &request);
    /// Opens the progress dialog for a run over count photos into the album titled albumTitle.
    void begin(int count, const QString &albumTitle);

private:
    void slotPhotoStarted(int index, int count, const QString &fileName);
    void slotPhotoSkipped(const UploadRun::SkippedPhoto &photo);
    void slotAlbumRefused(const QString &message);
    void slotTransportFailed(const QString &error, bool photoMayBeStored);
    /// Asks once a run what to do with the photos the gallery holds already.
    void slotDuplicateFound(const UploadRun::DuplicatePhoto &photo);
    /// Asks Retry, Skip or Stop about the photo that failed; text says what happened.
    void askAfterFailure(const QString &text, bool sendAgainByDefault = true);
    void slotFinished(const UploadRun::Summary &summary);

    UploadRun *m_run;
    ProgressDialog *m_progress;
    Prompter *m_prompter;
    QWidget *m_window;
    QWidget *m_photoList;
    QString m_albumTitle;
    QString m_fileName;
    /// What the skipped photos' advice says, for the run's summary.
    QStringList m_advice;
    /// The current photo's bytes sent and its upload size, as the last fileProgress said.
    qint64 m_fileDone = 0;
    qint64 m_fileTotal = 0;
};
