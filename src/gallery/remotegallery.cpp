#include "remotegallery.h"

#include <QFile>

#include "gallery/albumtreebuilder.h"
#include "gallery/answerparser.h"
#include "gallery/galleryanswer.h"
#include "gallery/httpengine.h"
#include "gallery/httprequest.h"
#include "gallery/httpresponse.h"
#include "gallery/newalbuminfo.h"
#include "gallery/sendfileinfo.h"
#include "gallery/uploaddata.h"

#include <memory>
#include <utility>

RemoteGallery::RemoteGallery(QObject *parent, QNetworkAccessManager *nam)
    : GalleryBackend(nam, parent)
{}

RemoteGallery::~RemoteGallery() = default;

void RemoteGallery::add_common_fields(HttpRequest &request) const
{
    request.add_field(QStringLiteral("g2_controller"), QStringLiteral("remote:GalleryRemote"));
    request.add_field(QStringLiteral("g2_form[protocol_version]"), QStringLiteral("2.14"));
    if (!m_auth_token.isEmpty())
        request.add_field(QStringLiteral("g2_authToken"), m_auth_token);
}

bool RemoteGallery::login(const QString &server, const QString &user, const QString &password,
                          GalleryLoginAnswer *answer)
{
    if (!begin_command(answer))
        return false;
    m_auth_token.clear();
    m_engine->clear_cookies();
    m_server = server;
    m_engine->set_host(m_server, QStringLiteral("main.php"));

    HttpRequest request(HttpRequest::UrlEncoded, m_engine->host_header(), m_engine->request_path());
    add_common_fields(request);
    request.add_field(QStringLiteral("g2_form[cmd]"), QStringLiteral("login"));
    request.add_field(QStringLiteral("g2_form[uname]"), user);
    request.add_field(QStringLiteral("g2_form[password]"), password);

    send(request, [this](bool error) { slot_login_finish(error); });
    return true;
}

bool RemoteGallery::get_albums(GalleryGetAlbumAnswer *answer)
{
    if (!begin_command(answer))
        return false;
    HttpRequest request(HttpRequest::UrlEncoded, m_engine->host_header(), m_engine->request_path());
    add_common_fields(request);
    request.add_field(QStringLiteral("g2_form[cmd]"), QStringLiteral("fetch-albums-prune"));

    send(request, [this](bool error) { slot_get_albums_finish(error); });
    return true;
}

bool RemoteGallery::send_file(const QString &album_name, const SendFileInfo &info,
                              const UploadData &data, GallerySendFileAnswer *answer)
{
    if (!begin_command(answer))
        return false;
    if (data.isFile()) {
        // A file that changed since it was prepared is not sent; the engine checks it again
        // when it opens it, and while it reads it.
        QFile file;
        QString read_error;
        if (!data.open(file, &read_error))
            return refuse_command(read_error);
    }
    m_sending_file = true;
    HttpRequest request(HttpRequest::Multipart, m_engine->host_header(), m_engine->request_path());
    add_common_fields(request);
    request.add_field(QStringLiteral("g2_form[cmd]"), QStringLiteral("add-item"));
    request.add_field(QStringLiteral("g2_form[set_albumName]"), album_name);
    request.add_field(QStringLiteral("g2_form[userfile_name]"), info.file_name);
    request.add_field(QStringLiteral("g2_form[force_filename]"), info.file_name);
    request.add_field(QStringLiteral("g2_form[caption]"), info.caption);
    request.add_field(QStringLiteral("g2_form[extrafield.Summary]"), info.summary);
    request.add_field(QStringLiteral("g2_form[extrafield.Description]"), info.description);
    request.add_field(QStringLiteral("g2_form[extrafield.Tags]"), info.tags);
    request.add_file(info.file_name, data);

    send(request, [this](bool error) { slot_send_file_finish(error); });
    return true;
}

bool RemoteGallery::new_album(const QString &parent_name, const NewAlbumInfo &info,
                              GalleryNewAlbumAnswer *answer)
{
    if (!begin_command(answer))
        return false;
    answer->m_album_name.clear();
    HttpRequest request(HttpRequest::UrlEncoded, m_engine->host_header(), m_engine->request_path());
    add_common_fields(request);
    request.add_field(QStringLiteral("g2_form[cmd]"), QStringLiteral("new-album"));
    request.add_field(QStringLiteral("g2_form[set_albumName]"), parent_name);
    // Empty: Gallery makes the album's path name itself, unique within the parent.
    request.add_field(QStringLiteral("g2_form[newAlbumName]"), QString());
    request.add_field(QStringLiteral("g2_form[newAlbumTitle]"), info.title);
    request.add_field(QStringLiteral("g2_form[newAlbumDesc]"), info.description);
    // The command has no summary field, and Gallery2 stores none; this is the name the
    // protocol gives a summary elsewhere, for a server that reads it.
    request.add_field(QStringLiteral("g2_form[extrafield.Summary]"), info.summary);

    send(request, [this](bool error) { slot_new_album_finish(error); });
    return true;
}

AnswerMap RemoteGallery::read_answer()
{
    bool has_marker = false;
    AnswerMap map = parse_answer(m_response->m_body, &has_marker);
    read_answer(map, has_marker);
    return map;
}

void RemoteGallery::read_answer(const AnswerMap &map, bool has_marker)
{
    read_answer_status(*m_response, map, has_marker, m_answer, &m_auth_token);
    // A real server treats a client whose session ended as the guest user, and refuses a stale
    // auth token with an error page.
    m_answer->m_session_lost =
        m_engine->cookie_deleted() ||
        map.value(QStringLiteral("debug_user")) == QLatin1String("guest") ||
        (m_answer->m_status == GalleryAnswer::StatusNotUnderstood &&
         html_page_name(m_response->m_body)
                 .compare(QLatin1String("Authentication Failure"), Qt::CaseInsensitive) == 0);
}

void RemoteGallery::slot_login_finish(bool error)
{
    if (!error)
        read_answer();
    end_command();
    emit login_finished(error);
}

void RemoteGallery::slot_get_albums_finish(bool error)
{
    if (error) {
        end_command();
        emit get_albums_finished(true);
        return;
    }
    // A list of 10^5 albums takes a while to read: the window's thread goes on meanwhile.
    struct Load
    {
        AnswerMap map;
        bool has_marker = false;
        AlbumTree tree;
        QString root_name;
        QString root_title;
    };
    auto load = std::make_shared<Load>();
    run_off_thread(
        [load, body = m_response->m_body] {
            load->map = parse_answer(body, &load->has_marker);
            load->tree = AlbumTreeBuilder::tree_of(load->map, &load->root_name, &load->root_title);
        },
        [this, load](bool cancelled) {
            if (!cancelled) {
                read_answer(load->map, load->has_marker);
                auto *answer = static_cast<GalleryGetAlbumAnswer *>(m_answer);
                if (answer->m_status == 0 && answer->m_model) {
                    answer->m_root_name = load->root_name;
                    answer->m_root_title = load->root_title;
                    answer->m_model->setTree(std::move(load->tree));
                }
            }
            end_command();
            emit get_albums_finished(cancelled);
        });
}

void RemoteGallery::slot_send_file_finish(bool error)
{
    if (!error)
        read_answer();
    m_photo_may_be_stored = error && m_engine->body_sent();
    end_command();
    emit send_file_finished(error);
}

void RemoteGallery::slot_new_album_finish(bool error)
{
    if (!error) {
        const AnswerMap map = read_answer();
        auto *answer = static_cast<GalleryNewAlbumAnswer *>(m_answer);
        if (answer->m_status == 0) {
            answer->m_album_name = map.value(QStringLiteral("album_name"));
        } else if (answer->m_status == GalleryAnswer::StatusNotUnderstood) {
            const QString gallery_error = gallery_error_text(m_response->m_body);
            if (!gallery_error.isEmpty())
                answer->m_status_text = gallery_error;
        }
    }
    end_command();
    emit new_album_finished(error);
}
