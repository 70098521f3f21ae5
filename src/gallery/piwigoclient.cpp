/*
 * Uploads photos to a Piwigo gallery and reads its albums through the JSON web API at ws.php. Each
 * public command (probe, login, get_albums, new_album, send_file, add_to_album, end_run) claims
 * the client with begin_command, sets m_command and chains asynchronous requests through send
 * callbacks; every path ends in finish, which emits the signal for that command. An upload checks
 * the MD5 checksum with pwg.images.exist. It then sends the file in one addSimple request, or in
 * chunks through uploadAsync or pwg.images.upload, then looks up or creates the tags, and finally
 * writes the title, text and tags with setInfo. The session token, the user's rights, the chunk
 * size, the tag ids, the chunks the server holds and the checksums of photos that may be stored
 * without an answer are kept between commands until a login for another server or user. Refusals
 * go through explain_refusal, which asks for the session status to say whether the login ended or
 * the rights are missing.
 */
#include "piwigoclient.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include "gallery/albumtreebuilder.h"
#include "gallery/answerparser.h"
#include "gallery/galleryanswer.h"
#include "gallery/httpengine.h"
#include "gallery/httprequest.h"
#include "gallery/httpresponse.h"
#include "gallery/newalbuminfo.h"
#include "gallery/piwigoanswer.h"
#include "gallery/sendfileinfo.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Piwigo's "Access denied": the method needs an administrator.
constexpr int AccessDenied = 401;
// pwg.images.upload's answer to a security token that is not the session's.
constexpr int InvalidToken = 403;
// A method the server does not have (pwg.images.uploadAsync before Piwigo 11).
constexpr int UnknownMethod = 501;
// read_status compares this with the major part of the server's version: "11.5.0" gives 11 and
// turns uploadAsync on, "2.10.1" gives 2 and turns it off.
constexpr int FirstVersionWithUploadAsync = 11;

// A chunk size outside these bounds is not one to trust: tiny ones make thousands of requests.
constexpr qint64 SmallestChunk = 16 * 1024;
// read_status clamps the server's chunk size to these bounds: 8 kB becomes 16384 bytes, 500 kB
// stays 512000 bytes, and anything above 64 MB is cut to 64 MB.
constexpr qint64 LargestChunk = 64 * 1024 * 1024;

// Picks the type by extension, ignoring case; ".jpg", ".tiff" and names without an extension are
// all sent as image/jpeg.
QByteArray content_type(const QString &file_name)
{
    const QString lower = file_name.toLower();
    if (lower.endsWith(QLatin1String(".png")))
        return "image/png";
    if (lower.endsWith(QLatin1String(".gif")))
        return "image/gif";
    if (lower.endsWith(QLatin1String(".webp")))
        return "image/webp";
    return "image/jpeg";
}

// Piwigo has one text for a photo or an album; the summary goes first so nothing typed is lost.
QString joined_text(const QString &summary, const QString &description)
{
    // With both parts empty this returns the empty description; with both set, "A" and "B" give
    // "A\n\nB".
    if (summary.isEmpty())
        return description;
    if (description.isEmpty())
        return summary;
    return summary + QStringLiteral("\n\n") + description;
}

// The title Piwigo gives a photo without one (get_name_from_file): the file name without its
// extension, "_" read as a space.
QString default_title(const QString &file_name)
{
    // Only the last extension goes, so "beach_day.v2.jpg" gives "beach day.v2"; a name without a
    // dot is kept whole, and ".jpg" gives an empty title.
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    QString name = dot < 0 ? file_name : file_name.left(dot);
    return name.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// Splits on commas, trims each name and drops empty ones and repeats that differ only in case,
// keeping the first spelling: " Sea, sea ,,Sun" gives ["Sea", "Sun"].
QStringList tag_names(const QString &tags)
{
    QStringList names;
    for (const QString &tag : tags.split(QLatin1Char(','))) {
        const QString name = tag.trimmed();
        bool known = false;
        for (const QString &other : std::as_const(names))
            known = known || other.compare(name, Qt::CaseInsensitive) == 0;
        if (!name.isEmpty() && !known)
            names.append(name);
    }
    return names;
}

} // namespace

// probe is given no answer by its caller, so the client owns one for it.
PiwigoClient::PiwigoClient(QObject *parent, QNetworkAccessManager *nam)
    : GalleryBackend(nam, parent), m_probe_answer(std::make_unique<GalleryLoginAnswer>())
{}

PiwigoClient::~PiwigoClient() = default;

// The host and path come from the engine as set_host left them, so probe and login set the host
// before their first request; kind chooses the body's encoding.
HttpRequest PiwigoClient::api_request(const QString &method, int kind) const
{
    HttpRequest request(kind, m_engine->host_header(), m_engine->request_path());
    request.set_query(QStringLiteral("format=json&method=") + method);
    // These change nothing on the server: sent twice, no harm is done.
    static const QStringList readers{
        QStringLiteral("pwg.session.login"),      QStringLiteral("pwg.session.getStatus"),
        QStringLiteral("pwg.categories.getList"), QStringLiteral("pwg.images.exist"),
        QStringLiteral("pwg.images.getInfo"),     QStringLiteral("pwg.tags.getAdminList")};
    // Only the listed read methods are marked repeatable; uploads, setInfo and the add methods
    // never are.
    request.set_repeatable(readers.contains(method));
    return request;
}

// Fills m_answer from the last response. When the body is no API answer, it replaces the text with
// the column Piwigo could not store, if the body names one. describe_duplicate and check_album
// parse without it, so their outcome does not overwrite the answer.
PiwigoReply PiwigoClient::read_reply()
{
    const PiwigoReply reply = read_piwigo_reply(m_response->m_body);
    fill_piwigo_answer(reply, *m_response, m_answer);
    if (!reply.understood)
        explain_unstorable_text(piwigo_unstorable_column(m_response->m_body));
    return reply;
}

// Turns the "table.column" of a database error into words from the current upload's fields; any
// column not listed stays "a text". For tags, it names the first tag that changes when its
// four-byte characters are stripped.
void PiwigoClient::explain_unstorable_text(const QString &column)
{
    if (column.isEmpty())
        return;
    QString what = tr("a text");
    if (column == QLatin1String("images.name")) {
        what = tr("the title \"%1\"").arg(m_title);
    } else if (column == QLatin1String("images.file")) {
        what = tr("the file name \"%1\"").arg(m_file_name);
    } else if (column == QLatin1String("images.comment")) {
        what = tr("the description");
    } else if (column == QLatin1String("categories.name")) {
        what = tr("the album's name");
    } else if (column == QLatin1String("tags.name")) {
        what = tr("a tag");
        for (const QString &tag : std::as_const(m_tags)) {
            if (tag != without_four_byte_characters(tag)) {
                what = tr("the tag \"%1\"").arg(tag);
                break;
            }
        }
    }
    // The status is set for every command; the upload-only marks follow.
    m_answer->m_status = GalleryAnswer::StatusNotUnderstood;
    m_answer->m_status_text = tr("Piwigo cannot store %1: its database takes no emoji or other "
                                 "characters of four bytes in UTF-8.")
                                  .arg(what);
    // Only an upload's answer is a GallerySendFileAnswer, so the cast below is reached just for
    // Command::Upload.
    if (m_command != Command::Upload)
        return;
    static_cast<GallerySendFileAnswer *>(m_answer)->m_text_unstorable = true;
    // A photo stored without its texts is ours: sent again, it gets them (check_duplicate).
    const bool stored = !m_image_id.isEmpty() || column == QLatin1String("images.name") ||
                        column == QLatin1String("images.comment") ||
                        column == QLatin1String("images.author") ||
                        column == QLatin1String("tags.name");
    // Records checksum to album, so the next send_file of the same photo to the same album takes
    // the stored photo over in check_duplicate instead of reporting a duplicate.
    if (stored && !m_data.md5().isEmpty())
        m_unanswered.insert(m_data.md5(), m_album);
}

// The one exit of every command: it takes and clears m_command, notes whether a failed upload may
// have left a photo, releases the upload data, calls end_command, and only then emits the
// command's signal.
void PiwigoClient::finish(bool error)
{
    const Command command = std::exchange(m_command, Command::None);
    // Only the request that stores the photo (the one request, or the last piece) can leave
    // it on the server unanswered; after that it is there for sure.
    const bool storing = m_chunks == 0 || m_last_piece;
    // True only for a failed upload where the image id is known, or where the storing request's
    // body was fully sent. A connection lost during piece 2 of 5 gives false; one lost after the
    // last piece's body went out gives true.
    m_photo_may_be_stored =
        command == Command::Upload && error &&
        (!m_image_id.isEmpty() || (m_transferring && storing && m_engine->body_sent()));
    // The item id reaches the answer only when no transport error ended the upload.
    if (command == Command::Upload && !error)
        static_cast<GallerySendFileAnswer *>(m_answer)->m_item_id = m_image_id;
    // Sent again, such a photo is found by its checksum: it is ours, only its texts are missing.
    if (m_photo_may_be_stored && !m_data.md5().isEmpty())
        m_unanswered.insert(m_data.md5(), m_album);
    // Drops the photo's data at the end of every command, successful or not.
    m_data = UploadData();
    end_command();
    switch (command) {
    case Command::Probe:
        emit probe_finished(error);
        break;
    case Command::Login:
        emit login_finished(error);
        break;
    case Command::Albums:
        emit get_albums_finished(error);
        break;
    case Command::Upload:
    case Command::AddToAlbum:
        emit send_file_finished(error);
        break;
    case Command::EndRun:
        emit run_end_finished(error);
        break;
    case Command::NewAlbum:
        emit new_album_finished(error);
        break;
    case Command::None:
        break;
    }
}

void PiwigoClient::finish_with(const QString &text)
{
    m_answer->m_status = GalleryAnswer::StatusNotUnderstood;
    m_answer->m_status_text = text;
    finish(false);
}

// Clears cookies and asks for the session status. m_found_piwigo is true when the body parses as
// an API answer, even a failed one; transport errors are the only ones passed to finish.
bool PiwigoClient::probe(const QString &server)
{
    if (!begin_command(m_probe_answer.get()))
        return false;
    m_command = Command::Probe;
    m_found_piwigo = false;
    m_engine->clear_cookies();
    m_engine->set_host(server, QStringLiteral("ws.php"));
    send(api_request(QStringLiteral("pwg.session.getStatus"), HttpRequest::UrlEncoded),
         [this](bool error) {
             m_found_piwigo = !error && read_piwigo_reply(m_response->m_body).understood;
             finish(error);
         });
    return true;
}

// On a transport error the callback gets a default reply (understood and ok both false), and the
// body is not read.
void PiwigoClient::request_status(std::function<void(bool, const PiwigoReply &)> then)
{
    send(api_request(QStringLiteral("pwg.session.getStatus"), HttpRequest::UrlEncoded),
         [this, then](bool error) {
             then(error, error ? PiwigoReply() : read_piwigo_reply(m_response->m_body));
         });
}

// Stores the token, the user's status and name. The chunk size may be a JSON number or a string of
// kilobytes: "500" becomes 512000 bytes, while a missing or non-positive value keeps the previous
// size. It returns true only for an ok reply whose user is not "guest".
bool PiwigoClient::read_status(const PiwigoReply &reply)
{
    const QJsonObject status = reply.result.toObject();
    m_token = status.value(QLatin1String("pwg_token")).toString();
    m_user_status = status.value(QLatin1String("status")).toString();
    m_status_user = status.value(QLatin1String("username")).toString();
    const QJsonValue chunk = status.value(QLatin1String("upload_form_chunk_size"));
    const qint64 kilobytes =
        chunk.isDouble() ? qint64(chunk.toDouble()) : chunk.toString().toLongLong();
    if (kilobytes > 0)
        m_chunk_bytes = qBound(SmallestChunk, kilobytes * 1024, LargestChunk);
    // A version that does not say is tried with uploadAsync; a server without it says so.
    bool numbered = false;
    // "11.5.0" gives the section "11" and major 11; a missing version gives "" and numbered false,
    // which leaves m_upload_async as login set it (true).
    const int major = status.value(QLatin1String("version"))
                          .toString()
                          .section(QLatin1Char('.'), 0, 0)
                          .toInt(&numbered);
    if (numbered)
        m_upload_async = major >= FirstVersionWithUploadAsync;
    return reply.ok && status.value(QLatin1String("username")).toString() != QLatin1String("guest");
}

// Upload rights are read from the status that read_status stored: "admin" or "webmaster" only.
bool PiwigoClient::may_upload() const
{
    return m_user_status == QLatin1String("admin") || m_user_status == QLatin1String("webmaster");
}

// Empty when the user may upload. Otherwise the text names the server's username, or the login
// name when the status gave none.
QString PiwigoClient::read_only_reason() const
{
    if (may_upload())
        return {};
    return tr("Piwigo lets only its administrators add photos and albums: %1 may look at the "
              "albums, but not upload.")
        .arg(m_status_user.isEmpty() ? m_user : m_status_user);
}

// Resets all session state to its defaults, then logs in and asks for the status. Only the status
// shows whether the session cookie is sent back on later requests.
bool PiwigoClient::login(const QString &server, const QString &user, const QString &password,
                         GalleryLoginAnswer *answer)
{
    if (!begin_command(answer))
        return false;
    m_command = Command::Login;
    m_user = user;
    m_token.clear();
    m_user_status.clear();
    m_status_user.clear();
    m_chunk_bytes = DefaultChunkBytes;
    m_tag_ids.clear();
    m_tags_listed = false;
    m_upload_async = true;
    // Piwigo keeps uploadAsync's chunks per user.
    const QString chunks_for = server + QLatin1Char('\n') + user;
    // Held chunks and unanswered checksums belong to one account on one server: a login for
    // another server or user drops both, while the same pair keeps them across logins.
    if (chunks_for != m_chunks_held_for) {
        m_chunks_held.clear();
        m_unanswered.clear();
        m_chunks_held_for = chunks_for;
    }
    m_engine->clear_cookies();
    m_engine->set_host(server, QStringLiteral("ws.php"));

    HttpRequest request = api_request(QStringLiteral("pwg.session.login"), HttpRequest::UrlEncoded);
    request.add_field(QStringLiteral("username"), user);
    request.add_field(QStringLiteral("password"), password);
    send(request, [this](bool error) {
        // A login failure already sits in m_answer through read_reply; only transport errors reach
        // finish as errors.
        if (error || !read_reply().ok) {
            finish(error);
            return;
        }
        request_status([this](bool error, const PiwigoReply &reply) {
            if (error) {
                finish(true);
                return;
            }
            // The status reply's outcome replaces the login's in the answer.
            fill_piwigo_answer(reply, *m_response, m_answer);
            // When the status itself failed, its failure stays in the answer. Both cases finish
            // without an error flag, since the outcome is in the answer.
            if (reply.ok && !read_status(reply)) {
                m_answer->m_status = GalleryAnswer::StatusNotUnderstood;
                m_answer->m_status_text =
                    tr("Piwigo accepted the login, but still serves Velbrin as a guest: its "
                       "session cookie did not come back. Check the address (http or https, "
                       "the host name).");
            }
            finish(false);
        });
    });
    return true;
}

// Asks for the status before the album list, then reads the list off the window's thread into an
// AlbumTree under the root "0".
bool PiwigoClient::get_albums(GalleryGetAlbumAnswer *answer)
{
    if (!begin_command(answer))
        return false;
    m_command = Command::Albums;
    // A session the server has ended shows the guest's public albums, not an empty list: the
    // status says whether the login still holds.
    request_status([this](bool error, const PiwigoReply &status) {
        if (error) {
            finish(true);
            return;
        }
        fill_piwigo_answer(status, *m_response, m_answer);
        if (!status.ok) {
            finish(false);
            return;
        }
        // A reply of "guest" means the login no longer holds: the answer is flagged as a lost
        // session with Piwigo's access-denied number.
        if (!read_status(status)) {
            m_answer->m_session_lost = true;
            m_answer->m_status = AccessDenied;
            m_answer->m_status_text = tr("Piwigo serves Velbrin as a guest: the session ended.");
            finish(false);
            return;
        }
        HttpRequest request =
            api_request(QStringLiteral("pwg.categories.getList"), HttpRequest::UrlEncoded);
        // recursive gives every level of the tree in one list; fullname false asks for each
        // album's own name rather than its full path.
        request.add_field(QStringLiteral("recursive"), QStringLiteral("true"));
        request.add_field(QStringLiteral("fullname"), QStringLiteral("false"));
        send(request, [this](bool error) {
            if (error) {
                finish(true);
                return;
            }
            // A list of 10^5 albums takes a while to read: the window's thread goes on
            // meanwhile.
            struct Load
            {
                PiwigoReply reply;
                AlbumTree tree;
            };
            auto load = std::make_shared<Load>();
            // The body and the read-only reason are captured by value, so the worker touches
            // neither m_response nor the client's fields.
            run_off_thread(
                [load, body = m_response->m_body, reason = read_only_reason()] {
                    load->reply = read_piwigo_reply(body);
                    // Piwigo has no root album: its top level takes new albums as parent "0".
                    if (load->reply.ok) {
                        QVector<AlbumTreeBuilder::Album> albums = piwigo_albums(load->reply.result);
                        // The rights are the user's, the same in every album.
                        for (AlbumTreeBuilder::Album &album : albums)
                            album.writable = reason.isEmpty();
                        load->tree = AlbumTreeBuilder::tree_of(albums, QStringLiteral("0"));
                        load->tree.readOnlyReason = reason;
                    }
                    // Emptying the parsed JSON here frees it on the worker thread before the reply
                    // crosses back.
                    load->reply.result = QJsonValue(); // freed here, not on the window's thread
                },
                [this, load](bool cancelled) {
                    // A cancelled load ends the command as a transport error.
                    if (cancelled) {
                        finish(true);
                        return;
                    }
                    fill_piwigo_answer(load->reply, *m_response, m_answer);
                    auto *answer = static_cast<GalleryGetAlbumAnswer *>(m_answer);
                    // Without a model the reply still fills the answer, but the tree is dropped.
                    if (load->reply.ok && answer->m_model) {
                        answer->m_root_name = QStringLiteral("0");
                        answer->m_root_title = tr("Top level");
                        answer->m_model->setTree(std::move(load->tree));
                    }
                    finish(false);
                });
        });
    });
    return true;
}

// Creates an album under parent_name. The parent field is left out for the top level, named "0" or
// empty, and summary and description go into Piwigo's single comment.
bool PiwigoClient::new_album(const QString &parent_name, const NewAlbumInfo &info,
                             GalleryNewAlbumAnswer *answer)
{
    if (!begin_command(answer))
        return false;
    m_command = Command::NewAlbum;
    answer->m_album_name.clear();
    HttpRequest request =
        api_request(QStringLiteral("pwg.categories.add"), HttpRequest::UrlEncoded);
    request.add_field(QStringLiteral("name"), info.title);
    if (!parent_name.isEmpty() && parent_name != QLatin1String("0"))
        request.add_field(QStringLiteral("parent"), parent_name);
    request.add_field(QStringLiteral("comment"), joined_text(info.summary, info.description));
    // Without the token Piwigo strips anything between "<" and ">" from the title and text.
    if (!m_token.isEmpty())
        request.add_field(QStringLiteral("pwg_token"), m_token);
    send(request, [this](bool error) {
        if (error) {
            finish(true);
            return;
        }
        const PiwigoReply reply = read_reply();
        // Access denied or a stale token goes to explain_refusal, which finishes the command
        // itself.
        if (!reply.ok && (reply.error == AccessDenied || reply.error == InvalidToken)) {
            explain_refusal();
            return;
        }
        if (reply.ok) {
            const QString id = piwigo_id(reply.result.toObject().value(QLatin1String("id")));
            // An ok reply without an id finishes with a not-understood status, so the caller
            // reloads rather than guessing.
            if (id.isEmpty()) {
                finish_with(tr("Piwigo made the album but did not say its number. Reload the "
                               "albums to see it."));
                return;
            }
            static_cast<GalleryNewAlbumAnswer *>(m_answer)->m_album_name = id;
        }
        finish(false);
    });
    return true;
}

// Resets every per-upload field and the answer's result fields, makes sure the data's checksum is
// there and the file can be read, then starts with the duplicate check.
bool PiwigoClient::send_file(const QString &album_name, const SendFileInfo &info,
                             const UploadData &data, GallerySendFileAnswer *answer)
{
    if (!begin_command(answer))
        return false;
    m_command = Command::Upload;
    m_sending_file = true;
    m_album = album_name;
    m_file_name = info.file_name;
    // An untitled photo gets the title Piwigo itself would derive, which setInfo later writes with
    // replace mode.
    m_title = info.untitled ? default_title(info.file_name) : info.caption;
    m_comment = joined_text(info.summary, info.description);
    m_tags = tag_names(info.tags);
    m_data = data;
    m_image_id.clear();
    m_chunk = 0;
    m_chunks = 0;
    m_last_piece = false;
    m_async_chunks = false;
    m_merge_restarted = false;
    m_buffer_name.clear();
    m_restore_file_name = false;
    m_progress_shown = 0;
    m_transferring = false;
    answer->m_item_id.clear();
    answer->m_duplicate_id.clear();
    answer->m_duplicate_title.clear();
    answer->m_duplicate_albums.clear();
    answer->m_duplicate_album_names.clear();
    answer->m_album_missing = false;
    answer->m_text_unstorable = false;

    // The checksum is read on the preparing thread as a rule; data from elsewhere is read now.
    QString read_error;
    if (m_data.md5().isEmpty()) {
        m_data.computeMd5(&read_error);
    } else if (m_data.isFile()) {
        QFile file;
        m_data.open(file, &read_error);
    }
    // A read failure ends the command before any request: the command and data are cleared, and
    // refuse_command's result is returned.
    if (!read_error.isEmpty()) {
        m_command = Command::None;
        m_data = UploadData();
        return refuse_command(read_error);
    }
    check_duplicate();
    return true;
}

// pwg.images.exist maps each checksum to an id or to nothing; piwigo_id makes anything that is not
// an id empty.
void PiwigoClient::check_duplicate()
{
    HttpRequest request = api_request(QStringLiteral("pwg.images.exist"), HttpRequest::UrlEncoded);
    request.add_field(QStringLiteral("md5sum_list"), m_data.md5());
    send(request, [this](bool error) {
        if (error) {
            finish(true);
            return;
        }
        const PiwigoReply reply = read_reply();
        if (!reply.ok) {
            if (reply.error == AccessDenied)
                explain_refusal();
            else
                finish(false);
            return;
        }
        // An id for the checksum: Piwigo would not store the photo but hand that one over to
        // take this one's texts.
        const QString id = piwigo_id(reply.result.toObject().value(m_data.md5()));
        // Unknown checksum: any stale record of an unanswered store is dropped and the photo is
        // sent.
        if (id.isEmpty()) {
            m_unanswered.remove(m_data.md5());
            start_transfer();
        } else if (m_unanswered.value(m_data.md5()) == m_album) {
            // Stored by an attempt whose answer never came: it gets its texts now.
            m_unanswered.remove(m_data.md5());
            m_image_id = id;
            m_restore_file_name = true;
            find_tags();
        } else {
            describe_duplicate(id);
        }
    });
}

// A duplicate is an outcome, not an error: the status is set to 0 and the answer carries the
// existing photo's id, plus its title and albums when getInfo answers.
void PiwigoClient::describe_duplicate(const QString &id)
{
    HttpRequest request =
        api_request(QStringLiteral("pwg.images.getInfo"), HttpRequest::UrlEncoded);
    request.add_field(QStringLiteral("image_id"), id);
    send(request, [this, id](bool error) {
        if (error) {
            finish(true);
            return;
        }
        // Without its details the photo is still named by its id.
        const PiwigoReply reply = read_piwigo_reply(m_response->m_body);
        auto *answer = static_cast<GallerySendFileAnswer *>(m_answer);
        answer->m_status = 0;
        answer->m_status_text.clear();
        answer->m_duplicate_id = id;
        if (reply.ok) {
            const QJsonObject info = reply.result.toObject();
            const QJsonValue raw = info.value(QLatin1String("name_raw"));
            answer->m_duplicate_title =
                raw.isString() ? raw.toString()
                               : decode_html_entities(info.value(QLatin1String("name")).toString());
            for (const QJsonValue &value : info.value(QLatin1String("categories")).toArray()) {
                const QJsonObject album = value.toObject();
                answer->m_duplicate_albums.append(
                    decode_html_entities(album.value(QLatin1String("name")).toString()));
                // The album titles and ids are appended in pairs, so both lists keep the same
                // length and order.
                answer->m_duplicate_album_names.append(piwigo_id(album.value(QLatin1String("id"))));
            }
        }
        finish(false);
    });
}

// Files larger than the chunk size go in pieces, rounded up: 10,000,000 bytes at 2,097,152 per
// chunk gives 12,097,151 / 2,097,152 = 5 chunks. A file of exactly the chunk size goes in one
// addSimple request.
void PiwigoClient::start_transfer()
{
    m_transferring = true;
    const UploadData &data = m_data;
    QString read_error;
    if (data.size() > m_chunk_bytes) {
        m_chunks = int((data.size() + m_chunk_bytes - 1) / m_chunk_bytes);
        // The chunks' answers do not tell a deleted album: ask before the photo goes.
        check_album([this] {
            QString read_error;
            if (!start_chunks(&read_error))
                finish_with(read_error);
        });
        return;
    }
    // Opening the file first reports an unreadable file before any request is made.
    if (read_error.isEmpty() && data.isFile()) {
        QFile file;
        data.open(file, &read_error);
    }
    if (!read_error.isEmpty()) {
        finish_with(read_error);
        return;
    }
    HttpRequest request =
        api_request(QStringLiteral("pwg.images.addSimple"), HttpRequest::Multipart);
    request.add_field(QStringLiteral("category"), m_album);
    request.add_field(QStringLiteral("name"), m_title);
    request.add_field(QStringLiteral("comment"), m_comment);
    // Piwigo splits on commas not escaped with a backslash; names never hold one here.
    if (!m_tags.isEmpty())
        request.add_field(QStringLiteral("tags"), m_tags.join(QLatin1Char(',')));
    request.add_file(m_file_name, data, QStringLiteral("image"), content_type(m_file_name));
    send(request, [this](bool error) {
        if (error) {
            finish(true);
            return;
        }
        const PiwigoReply reply = read_reply();
        if (reply.ok) {
            const QJsonObject result = reply.result.toObject();
            m_image_id = piwigo_id(result.value(QLatin1String("image_id")));
            // The URL names the album the database found; "/categories" when it found none.
            if (result.value(QLatin1String("url"))
                    .toString()
                    .endsWith(QLatin1String("/categories")))
                report_album_missing();
        } else if (static_cast<GallerySendFileAnswer *>(m_answer)->m_text_unstorable &&
                   m_answer->m_status_text.size() > 0 && m_unanswered.contains(m_data.md5())) {
            m_answer->m_status_text = tr("The photo was stored, but not its texts and tags: %1")
                                          .arg(m_answer->m_status_text);
        }
        if (!reply.ok && reply.error == AccessDenied)
            explain_refusal();
        else
            finish(false);
    });
}

// Only uploads and add_to_album call this, and both use a GallerySendFileAnswer, so the cast
// holds. The upload's text adds where the photo went.
void PiwigoClient::report_album_missing()
{
    m_answer->m_status = GalleryAnswer::StatusNotUnderstood;
    m_answer->m_status_text = tr("The album no longer exists on the gallery.");
    if (m_command == Command::Upload)
        m_answer->m_status_text = tr("The album no longer exists on the gallery: Piwigo kept the "
                                     "photo outside any album, in its lounge.");
    static_cast<GallerySendFileAnswer *>(m_answer)->m_album_missing = true;
}

// Lists m_album and calls then only if the list is not ok or contains an entry whose id equals
// m_album; otherwise it reports the album missing and finishes.
void PiwigoClient::check_album(std::function<void()> then)
{
    HttpRequest request =
        api_request(QStringLiteral("pwg.categories.getList"), HttpRequest::UrlEncoded);
    request.add_field(QStringLiteral("cat_id"), m_album);
    send(request, [this, then](bool error) {
        if (error) {
            finish(true);
            return;
        }
        // Without a list the upload's own answer decides.
        const PiwigoReply reply = read_piwigo_reply(m_response->m_body);
        if (reply.ok) {
            const QJsonArray albums =
                reply.result.toObject().value(QLatin1String("categories")).toArray();
            const bool found = std::any_of(albums.begin(), albums.end(), [this](const auto &album) {
                return piwigo_id(album.toObject().value(QLatin1String("id"))) == m_album;
            });
            if (!found) {
                // This path skips fill_piwigo_answer, so the HTTP status is copied here.
                m_answer->m_http_status = m_response->m_status_code;
                report_album_missing();
                finish(false);
                return;
            }
        }
        then();
    });
}

// Links an existing photo to one more album without touching its texts or tags, then answers with
// its id.
bool PiwigoClient::add_to_album(const QString &album_name, const QString &item_id,
                                GallerySendFileAnswer *answer)
{
    if (!begin_command(answer))
        return false;
    m_command = Command::AddToAlbum;
    // item_id may be the answer's own m_duplicate_id, cleared here.
    const QString id = item_id;
    answer->m_item_id.clear();
    answer->m_duplicate_id.clear();
    answer->m_duplicate_title.clear();
    answer->m_duplicate_albums.clear();
    answer->m_duplicate_album_names.clear();
    answer->m_album_missing = false;
    answer->m_text_unstorable = false;
    // The album link alone, appended: the photo's texts and tags stay as their owner left them.
    HttpRequest request =
        api_request(QStringLiteral("pwg.images.setInfo"), HttpRequest::UrlEncoded);
    request.add_field(QStringLiteral("image_id"), id);
    request.add_field(QStringLiteral("categories"), album_name);
    request.add_field(QStringLiteral("multiple_value_mode"), QStringLiteral("append"));
    request.add_field(QStringLiteral("pwg_token"), m_token);
    send(request, [this, id](bool error) {
        if (error) {
            finish(true);
            return;
        }
        const PiwigoReply reply = read_reply();
        if (!reply.ok && (reply.error == AccessDenied || reply.error == InvalidToken)) {
            explain_refusal();
            return;
        }
        // An album that does not exist changes nothing; only the HTTP status says so.
        if (reply.ok && m_response->m_status_code == 500)
            report_album_missing();
        else if (reply.ok)
            static_cast<GallerySendFileAnswer *>(m_answer)->m_item_id = id;
        finish(false);
    });
    return true;
}

// Asks Piwigo to finish the run's uploads for album_name; the image ids go in only when there are
// any.
bool PiwigoClient::end_run(const QString &album_name, const QStringList &item_ids,
                           GalleryAnswer *answer)
{
    if (!begin_command(answer))
        return false;
    m_command = Command::EndRun;
    // Empties the lounge: the photos of this run, and of any other waiting, go to their albums.
    HttpRequest request =
        api_request(QStringLiteral("pwg.images.uploadCompleted"), HttpRequest::UrlEncoded);
    // PHP 8 prints a notice before the answer for a missing image_id; the reader passes over it.
    if (!item_ids.isEmpty())
        request.add_field(QStringLiteral("image_id"), item_ids.join(QLatin1Char(',')));
    request.add_field(QStringLiteral("pwg_token"), m_token);
    request.add_field(QStringLiteral("category_id"), album_name);
    send(request, [this](bool error) {
        if (error) {
            finish(true);
            return;
        }
        const PiwigoReply reply = read_reply();
        if (!reply.ok && (reply.error == AccessDenied || reply.error == InvalidToken))
            explain_refusal();
        else
            finish(false);
    });
    return true;
}

// With uploadAsync, it needs the checksum for original_sum and resumes from the chunks held under
// held_key, starting at the lowest missing index; a record holding every chunk is stale and is
// cleared. Without it, it sends every chunk from 0 under a buffer name with a random hex part
// before the extension, such as "a-<hex>.jpg".
bool PiwigoClient::start_chunks(QString *read_error)
{
    m_async_chunks = m_upload_async;
    if (m_async_chunks) {
        if (m_data.md5().isEmpty() && !m_data.computeMd5(read_error))
            return false;
        m_held = m_chunks_held.value(held_key());
        if (m_held.size() >= m_chunks)
            m_held.clear();
        m_chunk = 0;
        while (m_held.contains(m_chunk))
            ++m_chunk;
        return send_async_chunk(read_error);
    }
    // Piwigo takes the file type from the name's extension, and the stored photo's file name
    // from the name: setInfo gives it the photo's own back.
    const qsizetype dot = m_file_name.lastIndexOf(QLatin1Char('.'));
    m_buffer_name = m_file_name;
    m_buffer_name.insert(dot < 0 ? m_file_name.size() : dot,
                         QLatin1Char('-') +
                             QString::number(QRandomGenerator::global()->generate64(), 16));
    m_chunk = 0;
    return send_chunk(read_error);
}

// The last chunk is shorter: at 10,000,000 bytes and 2,097,152 per chunk, chunk 4 is 10,000,000 -
// 8,388,608 = 1,611,392 bytes.
qint64 PiwigoClient::chunk_length(int chunk) const
{
    return qMin(m_chunk_bytes, m_data.size() - chunk * m_chunk_bytes);
}

// Held chunks are only valid for the same content, size and chunk size, since the chunk indexes
// depend on all three.
QString PiwigoClient::held_key() const
{
    return m_data.md5() + QLatin1Char(' ') + QString::number(m_data.size()) + QLatin1Char(' ') +
           QString::number(m_chunk_bytes);
}

// The piece is last when every other chunk is held and this one is not: with 5 chunks, held
// {0,1,2,4} and m_chunk 3, it is last.
bool PiwigoClient::send_async_chunk(QString *read_error)
{
    const QByteArray bytes = m_data.read(m_chunk * m_chunk_bytes, m_chunk_bytes, read_error);
    if (!read_error->isEmpty())
        return false;
    m_last_piece = m_held.size() == m_chunks - 1 && !m_held.contains(m_chunk);
    HttpRequest request =
        api_request(QStringLiteral("pwg.images.uploadAsync"), HttpRequest::Multipart);
    request.add_field(QStringLiteral("chunk"), QString::number(m_chunk));
    request.add_field(
        QStringLiteral("chunk_sum"),
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
    request.add_field(QStringLiteral("chunks"), QString::number(m_chunks));
    request.add_field(QStringLiteral("original_sum"), m_data.md5());
    request.add_field(QStringLiteral("category"), m_album);
    request.add_field(QStringLiteral("filename"), m_file_name);
    request.add_file(m_file_name, bytes, QStringLiteral("file"), content_type(m_file_name));
    send(request, [this](bool error) { async_chunk_sent(error); });
    return true;
}

// Handles each uploadAsync answer. A server without the method switches the client to
// pwg.images.upload until the next login and starts over. A merged-checksum mismatch drops the
// held record and starts once more. Any other failure finishes with the reply in the answer.
void PiwigoClient::async_chunk_sent(bool error)
{
    if (error) {
        finish(true);
        return;
    }
    const PiwigoReply reply = read_reply();
    QString read_error;
    if (!reply.ok) {
        if (reply.error == UnknownMethod) {
            m_upload_async = false;
            if (!start_chunks(&read_error))
                finish_with(read_error);
        } else if (reply.error == AccessDenied) {
            explain_refusal();
        } else if (reply.message == QLatin1String("MD5 checksum merged file mismatched") &&
                   !m_merge_restarted) {
            // Chunks left from a time with another chunk size: the server dropped them all.
            m_merge_restarted = true;
            m_chunks_held.remove(held_key());
            if (!start_chunks(&read_error))
                finish_with(read_error);
        } else {
            finish(false);
        }
        return;
    }
    const QJsonObject result = reply.result.toObject();
    // Until the last chunk is in: "chunks uploaded = 1,3", the chunks it holds, from 1.
    static const QString held_text = QStringLiteral("chunks uploaded = ");
    const QString message = result.value(QLatin1String("message")).toString();
    if (message.startsWith(held_text)) {
        m_held.clear();
        for (const QString &number : message.mid(held_text.size()).split(QLatin1Char(','))) {
            bool ok = false;
            const int chunk = number.trimmed().toInt(&ok) - 1;
            if (ok && chunk >= 0 && chunk < m_chunks)
                m_held.insert(chunk);
        }
        m_chunks_held.insert(held_key(), m_held);
        // The piece just sent must be among those the server reports.
        if (!m_held.contains(m_chunk)) {
            finish_with(tr("Piwigo did not keep piece %1 of %2 of the photo.")
                            .arg(m_chunk + 1)
                            .arg(m_chunks));
            return;
        }
        // All pieces held but no photo named means the merge is running elsewhere, so this upload
        // stops instead of sending again.
        if (m_held.size() >= m_chunks) {
            // Another request is putting them together (Piwigo's lock on the merge).
            finish_with(tr("Piwigo is still putting the photo together from its pieces. Send "
                           "it again in a moment."));
            return;
        }
        // The next piece is the lowest index the server does not hold.
        m_chunk = 0;
        while (m_held.contains(m_chunk))
            ++m_chunk;
        if (!send_async_chunk(&read_error))
            finish_with(read_error);
        return;
    }
    // A result without the prefix is the merged photo: the held record is dropped and the answer's
    // id is read.
    m_chunks_held.remove(held_key());
    m_image_id = piwigo_id(result.value(QLatin1String("id")));
    if (m_image_id.isEmpty()) {
        finish_with(tr("Piwigo took the photo's last piece but named no photo for it."));
        return;
    }
    find_tags();
}

// Sends piece m_chunk of m_chunks in order. Every piece carries the same buffer name and the
// session token, and the last piece is index m_chunks - 1.
bool PiwigoClient::send_chunk(QString *read_error)
{
    const QByteArray bytes = m_data.read(m_chunk * m_chunk_bytes, m_chunk_bytes, read_error);
    if (!read_error->isEmpty())
        return false;
    m_last_piece = m_chunk == m_chunks - 1;
    HttpRequest request = api_request(QStringLiteral("pwg.images.upload"), HttpRequest::Multipart);
    request.add_field(QStringLiteral("name"), m_buffer_name);
    request.add_field(QStringLiteral("category"), m_album);
    request.add_field(QStringLiteral("chunk"), QString::number(m_chunk));
    request.add_field(QStringLiteral("chunks"), QString::number(m_chunks));
    request.add_field(QStringLiteral("pwg_token"), m_token);
    request.add_file(m_file_name, bytes, QStringLiteral("file"), content_type(m_file_name));
    send(request, [this](bool error) { chunk_sent(error); });
    return true;
}

// Turns one request's progress into progress over the photo's bytes. total is the request's whole
// body, so only the fraction done/total of this chunk is counted.
void PiwigoClient::send_progress(qint64 done, qint64 total)
{
    // The duplicate check before the photo carries none of its bytes.
    if (!m_transferring)
        return;
    if (m_chunks == 0 || total <= 0) {
        GalleryBackend::send_progress(done, total);
        return;
    }
    // The photo's bytes, not the requests': chunks sent before (those the server holds, in
    // any order), then this one's share of its body.
    qint64 before = m_chunk * m_chunk_bytes;
    // Chunks sent with uploadAsync may be held in any order, so the bytes before are the sum of
    // the held chunks other than the one being sent.
    if (m_async_chunks) {
        before = 0;
        for (const int chunk : std::as_const(m_held))
            before += chunk == m_chunk ? 0 : chunk_length(chunk);
    }
    // A server without uploadAsync makes the photo start over: the bar does not go back.
    m_progress_shown =
        qMax(m_progress_shown, before + chunk_length(m_chunk) * qMin(done, total) / total);
    GalleryBackend::send_progress(m_progress_shown, m_data.size());
}

void PiwigoClient::chunk_sent(bool error)
{
    if (error) {
        finish(true);
        return;
    }
    const PiwigoReply reply = read_reply();
    if (!reply.ok) {
        // A session that ended has another security token, so a chunk may fail either way.
        if (reply.error == AccessDenied || reply.error == InvalidToken)
            explain_refusal();
        else
            finish(false);
        return;
    }
    QString read_error;
    // The index is advanced before it is compared, so after the last piece m_chunk equals
    // m_chunks.
    if (++m_chunk < m_chunks) {
        if (!send_chunk(&read_error))
            finish_with(read_error);
        return;
    }
    // Only the last piece's answer names the photo.
    m_image_id = piwigo_id(reply.result.toObject().value(QLatin1String("image_id")));
    if (m_image_id.isEmpty()) {
        finish_with(tr("Piwigo took the photo's last piece but named no photo for it."));
        return;
    }
    find_tags();
}

// Tags are matched by lowercased name against m_tag_ids, in m_tags order.
QStringList PiwigoClient::missing_tags() const
{
    QStringList missing;
    for (const QString &tag : m_tags) {
        if (!m_tag_ids.contains(tag.toLower()))
            missing.append(tag);
    }
    return missing;
}

// Fetches the tag list at most once per login (login clears m_tags_listed) and skips it when every
// tag already has an id. A failed list leaves the photo stored without its texts and says so.
void PiwigoClient::find_tags()
{
    if (m_tags_listed || missing_tags().isEmpty()) {
        add_next_tag();
        return;
    }
    send(api_request(QStringLiteral("pwg.tags.getAdminList"), HttpRequest::UrlEncoded),
         [this](bool error) {
             if (error) {
                 finish(true);
                 return;
             }
             const PiwigoReply reply = read_reply();
             if (!reply.ok) {
                 m_answer->m_status_text =
                     tr("The photo was stored, but not its texts and tags: %1")
                         .arg(m_answer->m_status_text);
                 finish(false);
                 return;
             }
             const QJsonArray tags = reply.result.toObject().value(QLatin1String("tags")).toArray();
             for (const QJsonValue &value : tags) {
                 const QJsonObject tag = value.toObject();
                 const QString id = piwigo_id(tag.value(QLatin1String("id")));
                 const QString name =
                     decode_html_entities(tag.value(QLatin1String("name")).toString());
                 // Names are decoded and lowercased for the key, so "Sea" on the server matches
                 // the tag "sea".
                 if (!id.isEmpty())
                     m_tag_ids.insert(name.toLower(), id);
             }
             m_tags_listed = true;
             add_next_tag();
         });
}

// Creates one missing tag per request; each success adds its id, so the missing list shrinks until
// set_info runs.
void PiwigoClient::add_next_tag()
{
    const QStringList missing = missing_tags();
    if (missing.isEmpty()) {
        set_info();
        return;
    }
    HttpRequest request = api_request(QStringLiteral("pwg.tags.add"), HttpRequest::UrlEncoded);
    request.add_field(QStringLiteral("name"), missing.first());
    send(request, [this, name = missing.first()](bool error) {
        if (error) {
            finish(true);
            return;
        }
        const PiwigoReply reply = read_reply();
        const QString id = piwigo_id(reply.result.toObject().value(QLatin1String("id")));
        if (!reply.ok || id.isEmpty()) {
            m_answer->m_status_text = tr("The photo was stored, but not its texts and tags: "
                                         "the tag \"%1\" could not be made. %2")
                                          .arg(name, m_answer->m_status_text);
            // read_reply set status 0 for an ok reply, so a reply without an id needs the
            // not-understood status set here.
            if (reply.ok)
                m_answer->m_status = GalleryAnswer::StatusNotUnderstood;
            finish(false);
            return;
        }
        m_tag_ids.insert(name.toLower(), id);
        add_next_tag();
    });
}

// Writes title, text and tags in replace mode, so earlier values are overwritten, also on a photo
// taken over after an unanswered store. Every tag has an id by now, and the ids follow m_tags'
// order.
void PiwigoClient::set_info()
{
    QStringList ids;
    for (const QString &tag : std::as_const(m_tags))
        ids.append(m_tag_ids.value(tag.toLower()));
    HttpRequest request =
        api_request(QStringLiteral("pwg.images.setInfo"), HttpRequest::UrlEncoded);
    request.add_field(QStringLiteral("image_id"), m_image_id);
    // The chunked methods keep the name escaped twice ("it\\&#039;s.jpg"): setInfo stores it
    // as it is.
    if (m_chunks > 0 || m_restore_file_name)
        request.add_field(QStringLiteral("file"), m_file_name);
    request.add_field(QStringLiteral("name"), m_title);
    request.add_field(QStringLiteral("comment"), m_comment);
    request.add_field(QStringLiteral("tag_ids"), ids.join(QLatin1Char(',')));
    request.add_field(QStringLiteral("single_value_mode"), QStringLiteral("replace"));
    request.add_field(QStringLiteral("multiple_value_mode"), QStringLiteral("replace"));
    request.add_field(QStringLiteral("pwg_token"), m_token);
    send(request, [this](bool error) {
        if (error) {
            finish(true);
            return;
        }
        // The failure stays in the answer's status from read_reply; the text is only prefixed.
        if (!read_reply().ok)
            m_answer->m_status_text = tr("The photo was stored, but not its texts and tags: %1")
                                          .arg(m_answer->m_status_text);
        finish(false);
    });
}

// Asks for the status after a refusal. The refusal's own number must be read before the request,
// because it was put in m_answer from the refused reply. request_status does not fill the answer,
// so a failed status leaves the refusal as the server gave it.
void PiwigoClient::explain_refusal()
{
    const bool stale_token = m_answer->m_status == InvalidToken;
    request_status([this, stale_token](bool error, const PiwigoReply &status) {
        if (error || !status.ok) {
            // Without a status the refusal stands as the server gave it.
            finish(false);
            return;
        }
        // Guest or a changed token means the session is lost; otherwise the logged-in user lacks
        // the rights, and the answer says so with the user's login name.
        if (!read_status(status) || stale_token) {
            // Served as the guest, or the session changed under the token: logging in again
            // and sending anew helps, and nothing was stored.
            m_answer->m_session_lost = true;
        } else {
            m_answer->m_status = AccessDenied;
            m_answer->m_status_text =
                tr("Piwigo refused: %1 may not add photos or albums through its web API. On a "
                   "standard Piwigo only administrators may: log in as one, or ask the "
                   "gallery's administrator for the rights.")
                    .arg(m_user);
        }
        finish(false);
    });
}
