/*
 * Speaks the Gallery Remote protocol to a gallery's main.php: login, album list, upload and new
 * album. Each command starts with begin_command(), builds a form holding the common fields and a
 * g2_form[cmd], and sends it with a callback; the callback reads the answer into m_answer, calls
 * end_command() and emits the command's finished signal. The auth token an answer gives is kept in
 * m_auth_token and sent with every later request until the next login clears it. The album list is
 * parsed off the window's thread, and only its result is applied on the way back.
 */
#include "remotegallery.h"

#include <QFile>
#include <QHash>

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

// Every request carries these fields; the token is left out until an answer has given one, so a
// fresh login goes without it.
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
    // Token and cookies are dropped first, so a new login never carries the previous session or
    // user.
    m_auth_token.clear();
    m_engine->clear_cookies();
    m_server = server;
    m_engine->set_host(m_server, QStringLiteral("main.php"));

    HttpRequest request(HttpRequest::UrlEncoded, m_engine->host_header(), m_engine->request_path());
    add_common_fields(request);
    request.add_field(QStringLiteral("g2_form[cmd]"), QStringLiteral("login"));
    request.add_field(QStringLiteral("g2_form[uname]"), user);
    request.add_field(QStringLiteral("g2_form[password]"), password);
    request.set_repeatable(true);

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
    request.set_repeatable(true);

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
        // A file that cannot be opened ends the command at once with the read error as its reason,
        // before any request is made.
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
    // Cleared so that a failed command leaves no name behind; only a status 0 answer fills it
    // again.
    answer->m_album_name.clear();
    HttpRequest request(HttpRequest::UrlEncoded, m_engine->host_header(), m_engine->request_path());
    add_common_fields(request);
    request.add_field(QStringLiteral("g2_form[cmd]"), QStringLiteral("new-album"));
    request.add_field(QStringLiteral("g2_form[set_albumName]"), parent_name);
    // The folder in the gallery's paths and web addresses; left empty, every album is "album",
    // "album_001", ...
    request.add_field(QStringLiteral("g2_form[newAlbumName]"), album_path_name(info.title));
    request.add_field(QStringLiteral("g2_form[newAlbumTitle]"), info.title);
    request.add_field(QStringLiteral("g2_form[newAlbumDesc]"), info.description);
    // The command has no summary field, and Gallery2 stores none; this is the name the
    // protocol gives a summary elsewhere, for a server that reads it.
    request.add_field(QStringLiteral("g2_form[extrafield.Summary]"), info.summary);

    send(request, [this](bool error) { slot_new_album_finish(error); });
    return true;
}

// Builds the album's folder name from its title: letters and digits kept, accents dropped, runs of
// anything else turned into one "_". For example, "Crème brûlée & Straße" gives
// "Creme_brulee_Strasse". A title with no letter or digit gives an empty name.
QString RemoteGallery::album_path_name(const QString &title)
{
    constexpr qsizetype MaxLength = 64;
    // Letters whose decomposition keeps no ASCII letter.
    static const QHash<char32_t, QLatin1String> spelled{
        {U'ß', QLatin1String("ss")}, {U'æ', QLatin1String("ae")}, {U'Æ', QLatin1String("AE")},
        {U'œ', QLatin1String("oe")}, {U'Œ', QLatin1String("OE")}, {U'ø', QLatin1String("o")},
        {U'Ø', QLatin1String("O")},  {U'ł', QLatin1String("l")},  {U'Ł', QLatin1String("L")},
        {U'đ', QLatin1String("d")},  {U'Đ', QLatin1String("D")},  {U'ð', QLatin1String("d")},
        {U'þ', QLatin1String("th")}, {U'Þ', QLatin1String("Th")}, {U'ı', QLatin1String("i")},
    };
    const auto kept = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    };
    // Gallery keeps spaces, "#" and dots only in part; anything else it turns into "_" byte by
    // byte. Words joined by "_" read well in an address.
    QString name;
    bool gap = false;
    const auto add = [&](QChar c) {
        if (!kept(c)) {
            // A gap is only noted after a kept character, so separators at the start never appear;
            // those at the end never get one either, because "_" is only written just before the
            // next kept character.
            gap = !name.isEmpty();
            return;
        }
        if (gap)
            name += QLatin1Char('_');
        gap = false;
        name += c;
    };
    // Read as code points so that a character outside the BMP is one unit and is looked up whole,
    // rather than as two surrogates.
    const QList<uint> points = title.toUcs4();
    for (const uint point : points) {
        const char32_t one = char32_t(point);
        const auto found = spelled.constFind(one);
        if (found != spelled.cend()) {
            for (const QChar c : *found)
                add(c);
            continue;
        }
        // é is e and a combining accent: the accent goes, the e stays.
        const QString parts = QString::fromUcs4(&one, 1).normalized(QString::NormalizationForm_KD);
        for (const QChar part : parts) {
            if (!part.isMark())
                add(part);
        }
    }
    // The cut falls on the last "_" at or before position 64, which drops the "_" itself and keeps
    // only whole words. With a "_" at 60 in a 70-character name, 60 characters are left; with no
    // "_" at all, the name is cut at 64.
    if (name.size() > MaxLength) {
        const qsizetype cut = name.lastIndexOf(QLatin1Char('_'), MaxLength);
        name.truncate(cut > 0 ? cut : MaxLength);
    }
    return name;
}

// Parses the body of the response just ended, fills m_answer from it, and returns the map for
// callers that need more of its fields.
AnswerMap RemoteGallery::read_answer()
{
    bool has_marker = false;
    AnswerMap map = parse_answer(m_response->m_body, &has_marker);
    read_answer(map, has_marker);
    return map;
}

void RemoteGallery::read_answer(const AnswerMap &map, bool has_marker)
{
    // The token's address is passed in so that an answer giving an auth token sets the one later
    // requests send.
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
    // A transport error ends the command at once, with no parsing.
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
                // The tree goes into the model only for a status 0 answer and when the caller gave
                // a model to fill.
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
    // True only when the transport failed after the engine had sent the whole body: the server may
    // have stored the photo without answering. A failure before that leaves it false.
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
