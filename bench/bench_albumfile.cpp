// Crafted album files: a few bytes that claim two billion entries, entry numbers far apart,
// stored Qt values nested deep, one 60 MB line, 300 000 entries of missing files. Each is
// opened by the album file reader and by the window's photo list, each in a process of its
// own, with the time and the peak memory above the process's size before the open; an album of
// 1000 photos as the program writes it is the reference.
//
//   bench_albumfile

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include "photos/albumfile.h"
#include "photos/thumbviewer.h"
#include "support/benchfigures.h"
#include "support/testprompter.h"

namespace {

// The peak resident size starts again from the current one (Linux 4.0 and later).
void resetPeak()
{
    // If the file cannot be opened the peak is not reset, and VmHWM then holds the process's peak
    // since it started.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// One open in this process: prints "seconds peakKiBAbove rows reason".
int measure(const QString &mode, const QString &album)
{
    // Refusals are recorded, not shown.
    TestPrompter prompter;
    // The list and its prompter are built before the peak is reset and the base size read, so
    // their own construction is not counted.
    ThumbViewer viewer(nullptr, &prompter);
    resetPeak();
    const qint64 before = benchfigures::procStatusKiB("VmRSS");
    QElapsedTimer timer;
    timer.start();
    qsizetype rows = 0;
    QString error;
    // Only the reader fills error; in window mode it stays empty and the reason prints as "-".
    if (mode == QLatin1String("reader")) {
        rows = AlbumFile::read(album, &error).size();
    } else {
        viewer.openAlbum(album);
        rows = viewer.count();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const qint64 peak = benchfigures::procStatusKiB("VmHWM");
    // The reason goes last, so a reason holding spaces is joined back from the fourth field on by
    // the parent.
    QTextStream(stdout) << seconds << ' ' << (peak - before) << ' ' << rows << ' '
                        << (error.isEmpty() ? QStringLiteral("-") : error) << Qt::endl;
    return 0;
}

// Writes head, then body times times, then tail; with times 0 the file is head and tail alone. A
// "%1" in body becomes the 1-based index, so the seventh piece of "%1\\img_path=/missing/%1.jpg\n"
// names 7 twice. A short write of any piece returns false.
bool writeCrafted(const QString &path, const QByteArray &head, const QByteArray &body, int times,
                  const QByteArray &tail)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
        return false;
    const bool numbered = body.contains("%1");
    for (int i = 1; i <= times; ++i) {
        const QByteArray piece =
            numbered ? QByteArray(body).replace("%1", QByteArray::number(i)) : body;
        if (file.write(piece) != piece.size())
            return false;
    }
    return file.write(tail) == tail.size();
}

// Writes depth copies of one escaped piece and then a final, different piece, depth + 1 pieces in
// all, inside "@Variant(" and ")".
QByteArray nestedVariant(int depth)
{
    QByteArray escaped = "@Variant(";
    for (int i = 0; i <= depth; ++i)
        escaped += i < depth ? "\\x00\\x00\\x00\\x09\\x00\\x00\\x00\\x00\\x01"
                             : "\\x00\\x00\\x00\\x09\\x00\\x00\\x00\\x00\\x00";
    return escaped + ')';
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The parent starts this same program with "--one mode album" for each measurement, so every
    // open starts from a process of its own.
    if (args.size() == 4 && args.at(1) == QLatin1String("--one"))
        return measure(args.at(2), args.at(3));

    QTextStream out(stdout);
    QTemporaryDir dir;
    struct Crafted
    {
        QString name;
        QByteArray head;
        QByteArray body;
        int times;
        QByteArray tail;
    };
    // The 60 MB line is one MiB of 'd' written 60 times with no line break before the tail.
    const QList<Crafted> crafted{
        {"size 2000000000, entry there",
         "[images]\nsize=2000000000\n2000000000\\img_path=/p/far.jpg\n",
         {},
         0,
         {}},
        {"index and size INT_MAX",
         "[images]\nsize=2147483647\n2147483647\\img_path=/p/far.jpg\n",
         {},
         0,
         {}},
        {"index 10000000, two entries",
         "[images]\nsize=10000000\n1\\img_path=/p/a.jpg\n10000000\\img_path=/p/far.jpg\n",
         {},
         0,
         {}},
        {"index 1000000", "[images]\nsize=1000000\n1000000\\img_path=/p/far.jpg\n", {}, 0, {}},
        {"@Variant 200000 deep",
         "[images]\nsize=1\n1\\img_path=/p/a.jpg\n1\\description=",
         {},
         0,
         nestedVariant(200000) + '\n'},
        {"one 60 MB line", "[images]\nsize=1\n1\\img_path=/p/a.jpg\n1\\description=",
         QByteArray(1024 * 1024, 'd'), 60, "\n"},
        {"300000 missing files",
         "[images]\nsize=300000\n",
         "%1\\img_path=/missing/%1.jpg\n",
         300000,
         {}},
    };
    QStringList names;
    QStringList files;
    QList<PhotoFields> reference;
    // The reference goes through AlbumFile::write, so it is laid out as the program writes albums.
    for (int i = 0; i < 1000; ++i)
        reference << PhotoFields{QStringLiteral("/missing/photo%1.jpg").arg(i), "Title", "Sub",
                                 "A description of a photo", "tag"};
    names << QStringLiteral("reference: 1000 photos");
    files << dir.filePath(QStringLiteral("reference.g2a"));
    if (!AlbumFile::write(files.last(), reference))
        return 1;
    for (const Crafted &c : crafted) {
        names << c.name;
        // The number comes from files.size() before the append, so the reference is the only
        // unnumbered file and the first crafted one is crafted1.
        files << dir.filePath(QStringLiteral("crafted%1.g2a").arg(files.size()));
        if (!writeCrafted(files.last(), c.head, c.body, c.times, c.tail))
            return 1;
    }

    out << "load average at start: " << benchfigures::loadAverage() << Qt::endl;
    out << "file                             opened by   seconds   peak MiB above   rows   reason"
        << Qt::endl;
    int status = 0;
    for (int f = 0; f < files.size(); ++f) {
        for (const QString &mode : {QStringLiteral("reader"), QStringLiteral("window")}) {
            QProcess child;
            // The child's stderr goes straight to this terminal; only its stdout is read back.
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(app.applicationFilePath(), {QStringLiteral("--one"), mode, files.at(f)});
            // There is no time limit; a crash or a nonzero exit marks that open failed, sets the
            // status to 1 and goes on to the next.
            if (!child.waitForFinished(-1) || child.exitCode() != 0) {
                out << names.at(f) << ' ' << mode << ": failed" << Qt::endl;
                status = 1;
                continue;
            }
            const QString line = QString::fromUtf8(child.readAllStandardOutput().trimmed());
            const QStringList figures = line.split(u' ');
            // Fewer than four fields ends the whole benchmark at once with status 1.
            if (figures.size() < 4)
                return 1;
            // The peak arrives in KiB and is shown in MiB; the reason column is filled only for
            // the reader.
            out << qSetFieldWidth(33) << Qt::left << names.at(f) << qSetFieldWidth(9) << mode
                << Qt::right << qSetFieldWidth(10)
                << QString::number(figures.at(0).toDouble(), 'f', 3) << qSetFieldWidth(17)
                << QString::number(figures.at(1).toDouble() / 1024, 'f', 1) << qSetFieldWidth(7)
                << figures.at(2) << qSetFieldWidth(0) << "   "
                << (mode == QLatin1String("reader") ? figures.mid(3).join(u' ') : QString())
                << Qt::endl;
        }
    }
    out << "goal: each opens at once with what it holds or a reason, under 64 MiB above idle"
        << Qt::endl;
    return status;
}
