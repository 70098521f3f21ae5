/*
 * Connects one UploadRun's signals to a ProgressDialog and a Prompter, and turns the user's Send
 * into run options. askAndStart asks which photos and tags to send, then calls begin to reset the
 * dialog before it starts the run. While the run goes, the slots update the file and total bars.
 * They also ask Retry, Skip or Stop after failures, ask once about duplicates, and collect advice
 * from skipped photos. slotFinished puts all of that into one summary. m_albumTitle, m_fileName,
 * m_advice and the per-file byte counts carry what one signal learned to later signals of the same
 * run.
 */
#include "uploadrunview.h"

#include <QMessageBox>

#include "widgets/progressdialog.h"
#include "widgets/prompter.h"

// The run is the QObject parent, so this view is deleted together with its run.
UploadRunView::UploadRunView(UploadRun *run, ProgressDialog *progress, Prompter *prompter,
                             QWidget *window, QWidget *photoList)
    : QObject(run), m_run(run), m_progress(progress), m_prompter(prompter), m_window(window),
      m_photoList(photoList)
{
    connect(run, &UploadRun::photoStarted, this, &UploadRunView::slotPhotoStarted);
    // The sizes are kept because runProgress brings only the run's bytes, and the dialog's
    // transfer line also needs the current file's bytes.
    connect(run, &UploadRun::fileProgress, this, [this](int done, int total) {
        m_progress->setFileMaximum(total);
        m_progress->setFileValue(done);
        m_fileDone = done;
        m_fileTotal = total;
    });
    connect(run, &UploadRun::runProgress, this, [this](qint64 done, qint64 total) {
        m_progress->setTransfer(m_fileDone, m_fileTotal, done, total);
    });
    connect(run, &UploadRun::totalProgress, m_progress, &ProgressDialog::setTotalValue);
    connect(run, &UploadRun::photoSkipped, this, &UploadRunView::slotPhotoSkipped);
    connect(run, &UploadRun::transportFailed, this, &UploadRunView::slotTransportFailed);
    // A refused photo gets the same Retry, Skip or Stop question as a failed send, with Retry as
    // the default.
    connect(run, &UploadRun::refused, this, [this](const QString &text) { askAfterFailure(text); });
    connect(run, &UploadRun::duplicateFound, this, &UploadRunView::slotDuplicateFound);
    connect(run, &UploadRun::ending, this, [this] {
        m_progress->setFileText(tr("Waiting for the gallery to put the photos into the album..."));
    });
    // An interruption closes the dialog without a question or a summary.
    connect(run, &UploadRun::interrupted, this, [this] {
        m_progress->stopTimer();
        m_progress->stop();
    });
    connect(run, &UploadRun::albumRefused, this, &UploadRunView::slotAlbumRefused);
    connect(run, &UploadRun::finished, this, &UploadRunView::slotFinished);
}

bool UploadRunView::askAndStart(const Request &request)
{
    const int count = request.photoCount;
    // An empty list shows a note and starts no run.
    if (count == 0) {
        m_prompter->information(m_window, tr("Send photos"),
                                tr("There are no photos to send. Add photos first."));
        return false;
    }
    UploadRun::Options options;
    options.albumName = request.albumName;
    options.albumTitle = request.albumTitle;
    options.resizeMode = request.resize.enabled;
    options.resizeLimits = request.resize.limits();
    options.resizeQuality = request.resize.quality;
    options.captionFromPhoto = request.captionFromPhoto;

    // Sent photos stay marked (also in album files): nothing goes twice without being asked.
    const int sent = request.sentCount;
    // Example: with 5 photos of which 5 were sent, only an explicit Yes sends them again; No is
    // the default. With no photo sent yet, selection keeps the default from Options.
    if (sent == count) {
        if (m_prompter->question(
                m_window, tr("Send photos"),
                tr("All %n photo(s) were sent already. Send them again?", nullptr, count),
                QMessageBox::No) != QMessageBox::Yes)
            return false;
        options.selection = UploadRun::Selection::All;
    } else if (sent > 0) {
        enum Answer
        {
            UnsentOnly,
            All,
        };
        // Example: with 5 photos of which 2 were sent, %n is 3 and %1 is 5. The default is Unsent
        // only. A negative answer starts nothing.
        const int answer = m_prompter->choose(
            m_window, tr("Send photos"),
            tr("Send only the %n photo(s) not sent yet, or all %1 again?", nullptr, count - sent)
                .arg(count),
            {tr("Unsent only"), tr("All")}, UnsentOnly);
        if (answer < 0)
            return false;
        options.selection =
            answer == All ? UploadRun::Selection::All : UploadRun::Selection::UnsentOnly;
    }

    // The album's tags are sent only when the user says Yes, which is not the default; otherwise
    // they are cleared.
    if (request.tagsSupported) {
        options.albumTags = request.albumTags;
        if (!options.albumTags.isEmpty() &&
            m_prompter->question(
                m_window, tr("Album tags"),
                tr("Add the album's tags (%1) to each photo?").arg(options.albumTags),
                QMessageBox::No) != QMessageBox::Yes)
            options.albumTags.clear();
    } else if (request.photosHaveTags) {
        // Stock servers have no tag field but read IPTC keywords from the uploaded file.
        options.tagsAsKeywords = request.tagsAsKeywords;
        // Gallery2 reads IPTC keywords from JPEGs only.
        QString text = tr("This album has no tag field.\nThe tags are not sent.");
        // Picks one of three warnings: tags not sent, tags written as keywords that are all read,
        // or tags written as keywords where the non-JPEG ones stay in the file only.
        if (options.tagsAsKeywords && !request.tagsOutsideJpeg)
            text = tr("This album has no tag field.\nThe tags are written into the uploaded "
                      "photos as IPTC keywords instead, which the gallery reads.");
        else if (options.tagsAsKeywords)
            text = tr("This album has no tag field.\nThe tags are written into the uploaded "
                      "photos as IPTC keywords instead. The gallery reads them from JPEG photos "
                      "only: in other photos (PNG) they stay in the file only.");
        m_prompter->warning(m_window, tr("Warning"), text);
    }

    // The dialog is reset and the album title is set before the run is started, so the run's first
    // signals land on a fresh dialog.
    begin(count, request.albumTitle);
    m_run->start(options);
    return true;
}

void UploadRunView::begin(int count, const QString &albumTitle)
{
    m_albumTitle = albumTitle;
    // Advice from an earlier run must not appear in this run's summary.
    m_advice.clear();
    m_progress->reset();
    m_progress->setFileProgressHidden(false);
    m_progress->setTotalMaximum(count);
    m_progress->start();
    m_progress->setTransferVisible(true);
    m_progress->setKeepOpen(true);
}

void UploadRunView::slotPhotoStarted(int index, int count, const QString &fileName)
{
    m_fileName = fileName;
    // The per-file bytes are reset so that a runProgress arriving before this photo's first
    // fileProgress shows zero, not the previous photo's bytes.
    m_fileDone = 0;
    m_fileTotal = 0;
    // index counts from 0: the first of 3 photos shows as 1 from 3.
    m_progress->setFileText(
        tr("Sending file %1 (%2 from %3)").arg(fileName).arg(index + 1).arg(count));
    m_progress->setTotalText(tr("Total progress"));
}

void UploadRunView::slotPhotoSkipped(const UploadRun::SkippedPhoto &photo)
{
    // The message box is shown only when the run gave a text. Each distinct piece of advice is
    // kept once for the summary.
    if (!photo.messageText.isEmpty())
        m_prompter->critical(m_photoList, photo.messageTitle, photo.messageText);
    if (!photo.advice.isEmpty() && !m_advice.contains(photo.advice))
        m_advice.append(photo.advice);
}

void UploadRunView::slotAlbumRefused(const QString &message)
{
    // Every photo would meet the same refusal: nothing to retry or skip.
    m_progress->stopTimer();
    m_progress->stop();
    m_prompter->warning(m_window, tr("Upload stopped"), message);
}

void UploadRunView::slotTransportFailed(const QString &error, bool photoMayBeStored)
{
    if (!photoMayBeStored) {
        // Nothing reached the gallery, so Retry stays the default.
        askAfterFailure(tr("%1 was not sent.\n%2").arg(m_fileName, error));
        return;
    }
    // Sending it again may put the photo in the album twice: the safe answer is the default.
    askAfterFailure(tr("%1 was sent in full, but no answer came: the photo may already be in "
                       "the album. Look there before you send it again.\n%2")
                        .arg(m_fileName, error),
                    false);
}

void UploadRunView::slotDuplicateFound(const UploadRun::DuplicatePhoto &photo)
{
    enum Answer
    {
        Skip,
        Add,
    };
    // The text names the photo already held and, when it is known, the albums it is in. The
    // question belongs to the progress dialog.
    QString text = tr("The gallery already has %1: it holds the same photo as %2.")
                       .arg(photo.fileName, UploadRun::existingPhoto(photo));
    if (!photo.albums.isEmpty())
        text += QLatin1Char(' ') + tr("It is in %1.").arg(photo.albums.join(QStringLiteral(", ")));
    text += QStringLiteral("\n\n") +
            tr("Skip the photos the gallery already has, or add the gallery's photo to %1 as "
               "well? Its title, description and tags stay as they are.\nThe answer holds for "
               "the rest of this upload.")
                .arg(m_albumTitle);
    const int answer = m_prompter->choose(m_progress, tr("Photo already in the gallery"), text,
                                          {tr("Skip"), tr("Add to this album too")}, Skip);
    // Add maps to AddToAlbum and Skip maps to Skip. Any other answer, such as a negative one, maps
    // to Ask.
    m_run->answerDuplicates(answer == Add    ? UploadRun::DuplicateChoice::AddToAlbum
                            : answer == Skip ? UploadRun::DuplicateChoice::Skip
                                             : UploadRun::DuplicateChoice::Ask);
}

void UploadRunView::askAfterFailure(const QString &text, bool sendAgainByDefault)
{
    enum Answer
    {
        Retry,
        Skip,
        Stop,
    };
    // The default button is Retry, or Skip when sendAgainByDefault is false.
    const int answer = m_prompter->choose(m_progress, tr("Upload failed"), text,
                                          {tr("Retry"), tr("Skip"), tr("Stop")},
                                          sendAgainByDefault ? Retry : Skip);
    if (answer == Retry) {
        m_run->retry();
        return;
    }
    if (answer == Skip) {
        m_run->skip();
        return;
    }
    // Stop, and any answer other than Retry or Skip, ends the run and closes the dialog.
    m_run->stop();
    m_progress->stopTimer();
    m_progress->stop();
}

void UploadRunView::slotFinished(const UploadRun::Summary &summary)
{
    // Fills the total bar whatever the last totalProgress reported.
    m_progress->setTotalValue(m_progress->totalMaximum());
    m_progress->stop();
    QString elapsed = m_progress->elapsedText();
    // A run shorter than one refresh shows no time yet; report the real one instead of "".
    if (elapsed.isEmpty())
        elapsed = ProgressDialog::formatElapsed(m_progress->elapsedMilliseconds());
    // The run's photo count picks the plural form.
    QString text = summary.cancelled
                       ? tr("Cancelled: %1 of %n photo(s) sent to %2.", nullptr, summary.count)
                             .arg(summary.sent)
                             .arg(m_albumTitle)
                       : tr("Sent %1 of %n photo(s) to %2 in %3.", nullptr, summary.count)
                             .arg(summary.sent)
                             .arg(m_albumTitle, elapsed);
    // Each list (not sent, duplicates skipped, duplicates added, album delayed) is appended only
    // when it is not empty, one file per line, with the plural form taken from its own size.
    if (!summary.skipped.isEmpty())
        text += QLatin1Char('\n') +
                tr("These photos were not sent:", nullptr, int(summary.skipped.size())) +
                QLatin1Char('\n') + summary.skipped.join(QLatin1Char('\n'));
    if (!summary.duplicatesSkipped.isEmpty())
        text += QLatin1Char('\n') +
                tr("Not sent, as the gallery already has them:", nullptr,
                   int(summary.duplicatesSkipped.size())) +
                QLatin1Char('\n') + summary.duplicatesSkipped.join(QLatin1Char('\n'));
    if (!summary.duplicatesAdded.isEmpty())
        text += QLatin1Char('\n') +
                tr("Already in the gallery, added to %1 as well:", nullptr,
                   int(summary.duplicatesAdded.size()))
                    .arg(m_albumTitle) +
                QLatin1Char('\n') + summary.duplicatesAdded.join(QLatin1Char('\n'));
    if (!summary.albumLater.isEmpty())
        text += QLatin1Char('\n') +
                tr("The gallery did not confirm the end of the upload, so the photos may show in "
                   "%1 only a few minutes later.\n%2")
                    .arg(m_albumTitle, summary.albumLater);
    // The advice gathered from skipped photos closes the message, each piece after an empty line.
    for (const QString &advice : std::as_const(m_advice))
        text += QStringLiteral("\n\n") + advice;
    m_prompter->information(
        m_window, summary.cancelled ? tr("Upload cancelled") : tr("Upload finished"), text);
}
