// libFuzzer entry: every reader of a server's answer gets the same bytes, as the program would
// when a server (or anything pretending to be one) sends them.
#include <QByteArray>
#include <QStandardItemModel>

#include "gallery/albumtreebuilder.h"
#include "gallery/answerparser.h"
#include "gallery/galleryanswer.h"
#include "gallery/httpresponse.h"
#include "gallery/piwigoanswer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HttpResponse response;
    response.m_status_code = 200;
    response.m_body = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));

    GalleryGetAlbumAnswer albums;
    QStandardItemModel model;
    albums.m_model = &model;
    QString token;
    const AnswerMap map = read_answer(response, &albums, &token);
    AlbumTreeBuilder::build(map, &model, &albums.m_root_name, &albums.m_root_title);
    (void)gallery_error_text(response.m_body);
    (void)html_page_name(response.m_body);

    const PiwigoReply reply = read_piwigo_reply(response.m_body);
    GalleryAnswer piwigo;
    fill_piwigo_answer(reply, response, &piwigo);
    if (reply.ok) {
        QStandardItemModel tree;
        AlbumTreeBuilder::build_tree(piwigo_albums(reply.result), QStringLiteral("0"), &tree);
    }
    return 0;
}
