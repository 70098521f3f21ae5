// Time of reading a fetch-albums-prune answer of 10 000 albums and building the album tree,
// into a bare model and into a model shown by the album tree view, beside the cost of merely
// appending as many items to a flat model in the same run.

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItem>
#include <QStandardItemModel>

#include "gallery/albumtreebuilder.h"
#include "gallery/answerparser.h"
#include "widgets/albumstree.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int album_count = 10000;

// An answer as the test gallery writes it: children listed before their parents.
QByteArray answer_body()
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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs = 5;
    const QByteArray body = answer_body();

    QStandardItemModel bare;
    const double parse_only = median_ms(
        runs, [] {}, [&] { parse_answer(body); });
    int made = 0;
    AnswerMap map;
    const double build_only = median_ms(
        runs,
        [&] {
            bare.clear();
            map = parse_answer(body);
        },
        [&] { made = AlbumTreeBuilder::build(map, &bare); });
    const double into_bare = median_ms(
        runs, [&] { bare.clear(); },
        [&] { made = AlbumTreeBuilder::build(parse_answer(body), &bare); });

    QStandardItemModel shown;
    AlbumsTree view;
    view.setModel(&shown);
    view.resize(400, 600);
    view.show();
    QApplication::processEvents();
    const double into_view = median_ms(
        runs,
        [&] {
            shown.clear();
            QApplication::processEvents();
        },
        [&] { AlbumTreeBuilder::build(parse_answer(body), &shown); });
    const double into_view_laid_out = median_ms(
        runs,
        [&] {
            shown.clear();
            QApplication::processEvents();
        },
        [&] {
            AlbumTreeBuilder::build(parse_answer(body), &shown);
            QApplication::processEvents();
        });

    QStandardItemModel flat;
    const double flat_append = median_ms(
        runs, [&] { flat.clear(); },
        [&] {
            for (int n = 1; n < album_count; ++n)
                flat.appendRow(new QStandardItem(QStringLiteral("Album %1").arg(n)));
        });

    if (made != album_count - 1) {
        std::fprintf(stderr, "bench_albumtree: %d items made, expected %d\n", made,
                     album_count - 1);
        return 1;
    }
    std::printf("album tree, %d albums (%d KiB answer), median of %d runs:\n", album_count,
                int(body.size() / 1024), runs);
    std::printf("parse_answer + build, bare model: %.1f ms (goal < 50 ms)  reference: "
                "parse_answer alone %.1f ms, %d items appended to a flat model %.1f ms\n",
                into_bare, parse_only, album_count - 1, flat_append);
    std::printf("build alone (answer map ready), bare model: %.1f ms\n", build_only);
    std::printf("parse_answer + build, model shown in the album tree view: %.1f ms (goal < 50 "
                "ms); with the view's layout pass %.1f ms\n",
                into_view, into_view_laid_out);
    return 0;
}
