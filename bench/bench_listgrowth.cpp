// The photo list growing while its window is shown: Add photos of 100, 2 000 and 8 000 small
// JPEGs into a shown list, the time per photo beside the same load into a hidden list in the
// same run, and beside photos added one by one with events processed after each (as the
// loading loop did before). Items are inserted in batches between event-processing slices, so each
// slice lays out and paints the list once; the time per photo should stay flat as the list grows.
//
// The photos are 160 x 120 JPEGs of one colour each (about 1.3 KB), so decoding costs little
// and the list's own work shows.

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include "photos/thumbviewer.h"
#include "support/benchfigures.h"
#include "support/photofixtures.h"

namespace {

const QList<int> Counts{100, 2000, 8000};

// Milliseconds per photo for addFiles of files into a list of 900 x 700, shown or not.
double perPhoto(const QStringList &files, bool shown)
{
    ThumbViewer list;
    list.resize(900, 700);
    if (shown) {
        list.show();
        if (!QTest::qWaitForWindowExposed(&list))
            return -1;
    }
    QElapsedTimer timer;
    timer.start();
    list.addFiles(files);
    // What is left to lay out and paint belongs to the load.
    QCoreApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    return list.count() == files.size() ? ms / files.size() : -1;
}

// The same into a shown list the way the loading loop went before: one photo added, then
// events processed, so every photo lays out and paints the whole list again.
double perPhotoOneByOne(const QStringList &files)
{
    ThumbViewer list;
    list.resize(900, 700);
    list.show();
    if (!QTest::qWaitForWindowExposed(&list))
        return -1;
    QElapsedTimer timer;
    timer.start();
    for (const QString &file : files) {
        list.addFile(file);
        QCoreApplication::processEvents();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    return list.count() == files.size() ? ms / files.size() : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // Never the user's thumbnail cache (photos this small are not written to it anyway).
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    QApplication app(argc, argv);
    QTextStream out(stdout);
    out << "load average at start: " << benchfigures::loadAverage() << Qt::endl;
    const QStringList files = writePlainPhotos(dir.path(), Counts.last(), QSize(160, 120));
    if (files.size() != Counts.last())
        return 1;

    double first = 0;
    for (const int count : Counts) {
        const QStringList some = files.mid(0, count);
        const double hidden = perPhoto(some, false);
        const double shown = perPhoto(some, true);
        const double oneByOne = perPhotoOneByOne(some);
        if (hidden <= 0 || shown <= 0 || oneByOne <= 0)
            return 1;
        if (first == 0)
            first = shown;
        out << "list shown, " << qSetFieldWidth(5) << count << qSetFieldWidth(0)
            << " photos: " << QString::number(shown, 'f', 3) << " ms/photo (x "
            << QString::number(shown / first, 'f', 2) << " the figure at " << Counts.first()
            << "); references: the same load hidden " << QString::number(hidden, 'f', 3)
            << " ms/photo, added one by one with events "
            << "after each " << QString::number(oneByOne, 'f', 3) << " ms/photo" << Qt::endl;
    }
    out << "goal: time per photo flat (about 1.0 x at every count)" << Qt::endl;
    out << "load average at end: " << benchfigures::loadAverage() << Qt::endl;
    return 0;
}
