// Time of reading a fetch-albums-prune answer and showing its album tree, for 10 000 and
// 100 000 albums: parse_answer, the tree built, and the model, shown by the album tree view,
// given the tree (the view laid out, its first level open, the last album selected, as the
// window does after a load). The reference in the same run is one pass over the same body
// that finds every line's key and value as views and keeps nothing.

#include <QApplication>
#include <QElapsedTimer>

#include "gallery/albumroles.h"
#include "gallery/albumtreebuilder.h"
#include "gallery/albumtreemodel.h"
#include "gallery/answerparser.h"
#include "widgets/albumstree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// An answer as the test gallery writes it: children listed before their parents, a hundred
// albums to a parent.
QByteArray answer_body(int album_count)
{
    QByteArray body = "#__GR2PROTO__\n";
    for (int i = 1; i <= album_count; ++i) {
        const int n = album_count + 1 - i; // album n, listed at index i
        const QByteArray index = QByteArray::number(i);
        const QByteArray parent = n == 1 ? "0" : QByteArray::number(n <= 100 ? 1 : n / 100);
        body += "album.name." + index + '=' + QByteArray::number(n) + '\n';
        body += "album.title." + index + "=Album " + QByteArray::number(n) + '\n';
        body += "album.summary." + index + "=\n";
        body += "album.parent." + index + '=' + parent + '\n';
        body += "album.resize_size." + index + "=640\n";
        body += "album.thumb_size." + index + "=150\n";
        body += "album.perms.add." + index + "=true\n";
        body += "album.perms.create_sub." + index + "=true\n";
        body += "album.info.extrafields." + index +
                (n % 3 ? "=Summary,Description\n" : "=Summary,Description,Tags\n");
        if (n % 3 == 0)
            body += "album.tags." + index + "=tag " + QByteArray::number(n) + '\n';
    }
    body += "album_count=" + QByteArray::number(album_count) + "\nstatus=0\n";
    body += "status_text=Fetch-albums successful.\n";
    return body;
}

// The least a reader of the answer must do: every line's key and value found, nothing kept.
qsizetype line_scan(const QByteArray &body)
{
    qsizetype seen = 0;
    const char *pos = body.constData();
    const char *const end = pos + body.size();
    while (pos < end) {
        const char *line_end = static_cast<const char *>(std::memchr(pos, '\n', end - pos));
        if (!line_end)
            line_end = end;
        const char *equals = static_cast<const char *>(std::memchr(pos, '=', line_end - pos));
        seen += (equals ? equals - pos : 0) + (line_end - pos);
        pos = line_end + 1;
    }
    return seen;
}

double median_ms(int runs, const std::function<void()> &prepare, const std::function<void()> &work)
{
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

struct Figures
{
    double all = 0;
    double parse = 0;
    double build = 0;
    double scan = 0;
    int made = 0;
};

Figures measure(int album_count, int runs, AlbumTreeModel *model, AlbumsTree *view)
{
    const QByteArray body = answer_body(album_count);
    const QString last = QString::number(album_count);
    Figures f;
    volatile qsizetype sink = 0;
    f.scan = median_ms(
        runs, [] {}, [&] { sink = sink + line_scan(body); });
    f.parse = median_ms(
        runs, [] {}, [&] { parse_answer(body); });
    const AnswerMap map = parse_answer(body);
    f.build = median_ms(
        runs, [] {}, [&] { f.made = AlbumTreeBuilder::tree_of(map).albumCount(); });
    f.all = median_ms(
        runs,
        [&] {
            model->clear();
            QApplication::processEvents();
        },
        [&] {
            model->setTree(AlbumTreeBuilder::tree_of(parse_answer(body)));
            view->showAlbum(last);
            QApplication::processEvents();
        });
    if (view->currentItemData(AlbumNameRole).toString() != last)
        f.made = -1;
    return f;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs = 5;
    AlbumTreeModel model;
    AlbumsTree view;
    view.setModel(&model);
    view.resize(400, 600);
    view.show();
    QApplication::processEvents();

    std::printf("album tree, median of %d runs; reference: one pass over the same body that "
                "finds each line's key and value (view-only line scan)\n",
                runs);
    const int counts[] = {10000, 30000, 100000};
    const double goals[] = {25, 0, 200};
    Figures first;
    for (int i = 0; i < 3; ++i) {
        const Figures f = measure(counts[i], runs, &model, &view);
        if (f.made != counts[i] - 1) {
            std::fprintf(stderr, "bench_albumtree: %d albums placed of %d, or not shown\n", f.made,
                         counts[i] - 1);
            return 1;
        }
        if (i == 0)
            first = f;
        char goal[40] = "";
        if (goals[i] > 0)
            std::snprintf(goal, sizeof goal, " (goal < %.0f ms)", goals[i]);
        std::printf("%6d albums: parse+build+view %.1f ms%s  [parse %.1f, build %.1f]  "
                    "reference: view-only line scan %.1f ms (%.1f x)\n",
                    counts[i], f.all, goal, f.parse, f.build, f.scan, f.all / f.scan);
        if (i == 2) {
            std::printf("growth 10 000 -> 100 000 albums: parse+build+view %.1f x, line scan "
                        "%.1f x (linear: 10 x)\n",
                        f.all / first.all, f.scan / first.scan);
        }
    }
    return 0;
}
