// libFuzzer entry: every reader of a server's answer gets the same bytes, as the program would
// when a server (or anything pretending to be one) sends them, and the album tree built from
// them is read the way the views read it.
#include <QByteArray>
#include <QModelIndex>
#include <QVector>

#include "gallery/albumroles.h"
#include "gallery/albumtreebuilder.h"
#include "gallery/albumtreemodel.h"
#include "gallery/answerparser.h"
#include "gallery/galleryanswer.h"
#include "gallery/httpresponse.h"
#include "gallery/piwigoanswer.h"

#include <cstddef>
#include <cstdint>

namespace {

// Every item's texts, without recursion: a chain of albums may be as deep as the input allows.
void read_every_item(const AlbumTreeModel &model)
{
    QVector<QModelIndex> pending{QModelIndex()};
    while (!pending.isEmpty()) {
        const QModelIndex parent = pending.takeLast();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex item = model.index(row, 0, parent);
            (void)model.data(item, Qt::DisplayRole);
            (void)model.data(item, AlbumTagsRole);
            (void)model.parent(item);
            pending.append(item);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HttpResponse response;
    response.m_status_code = 200;
    response.m_body = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));

    GalleryGetAlbumAnswer albums;
    AlbumTreeModel model;
    albums.m_model = &model;
    QString token;
    const AnswerMap map = read_answer(response, &albums, &token);
    AlbumTreeBuilder::build(map, &model, &albums.m_root_name, &albums.m_root_title);
    read_every_item(model);
    (void)gallery_error_text(response.m_body);
    (void)html_page_name(response.m_body);

    const PiwigoReply reply = read_piwigo_reply(response.m_body);
    GalleryAnswer piwigo;
    fill_piwigo_answer(reply, response, &piwigo);
    if (reply.ok) {
        AlbumTreeModel tree;
        AlbumTreeBuilder::build_tree(piwigo_albums(reply.result), QStringLiteral("0"), &tree);
        read_every_item(tree);
    }
    return 0;
}
