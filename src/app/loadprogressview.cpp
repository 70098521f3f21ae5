/*
 * Mirrors the photo list's load signals in the shared progress dialog and the status bar.
 * slotProgressStart resets the count and opens a non-modal dialog, each slotProgressChanged counts
 * one photo added, and slotProgressFinish reports that count, fills the bar and makes the dialog
 * modal again.
 */
#include "loadprogressview.h"

#include <QCoreApplication>
#include <QDir>
#include <QStatusBar>

#include "photos/thumbviewer.h"
#include "widgets/progressdialog.h"

LoadProgressView::LoadProgressView(ThumbViewer *photos, ProgressDialog *progress,
                                   QStatusBar *statusBar)
    : QObject(photos), m_progress(progress), m_statusBar(statusBar)
{
    connect(photos, &ThumbViewer::signalProgressStart, this, &LoadProgressView::slotProgressStart);
    connect(photos, &ThumbViewer::signalProgressChanged, this,
            &LoadProgressView::slotProgressChanged);
    connect(photos, &ThumbViewer::signalProgressFinish, this,
            &LoadProgressView::slotProgressFinish);
    connect(photos, &ThumbViewer::signalDuplicatesSkipped, this,
            &LoadProgressView::slotDuplicatesSkipped);
}

void LoadProgressView::slotProgressStart(int count)
{
    m_added = 0;
    m_progress->reset();
    m_progress->setFileProgressHidden(true);
    // Non-modal while loading, so the window stays usable during the load; slotProgressFinish sets
    // it back to modal.
    m_progress->setModal(false);
    m_progress->setTotalText(tr("Loading images..."));
    m_progress->setTotalMaximum(count);
    m_progress->start();
}

void LoadProgressView::slotProgressChanged(int index)
{
    ++m_added;
    m_progress->setTotalText(
        tr("Loading image %1 from %2.").arg(index).arg(m_progress->totalMaximum()));
    m_progress->setTotalValue(index);
    // Runs pending events so the dialog repaints and its Cancel can act between photos.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void LoadProgressView::slotProgressFinish()
{
    // The photos added: duplicates and refused files are not among them.
    m_statusBar->showMessage(tr("Loaded %n photo(s)", nullptr, m_added));
    m_progress->setTotalValue(m_progress->totalMaximum());
    m_progress->stop();
    m_progress->setModal(true);
}

void LoadProgressView::slotDuplicatesSkipped(const QStringList &paths)
{
    QStringList shown;
    for (const QString &path : paths)
        shown << QDir::toNativeSeparators(path);
    m_statusBar->showMessage(tr("Already in the list: %1").arg(shown.join(QStringLiteral(", "))));
}
