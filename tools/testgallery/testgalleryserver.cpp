/*
 * Emulates a gallery web application's remote protocol on top of the test HTTP server. Requests to
 * /gallery2/main.php are decoded as forms, dispatched by command (login, fetch-albums-prune,
 * new-album, add-item) and answered as marker-prefixed key=value lines. Where the real server
 * would print HTML pages, redirects or PHP-style debug dumps, those are produced instead. State
 * lives in the album list, users with numeric ids, sessions that map a cookie id to a user and an
 * auth token, per-album item names and upload records. Fault rules picked per command make single
 * requests fail, stall, drip, lose their answer or be dropped. The requestReceived and
 * uploadStored signals let tests react as requests arrive.
 */
#include "testgalleryserver.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSet>

#include <functional>
#include <iterator>

namespace {

// Every protocol answer body begins with this marker. Dumps and prefix text from faults are
// prepended ahead of it.
const QByteArray marker = QByteArrayLiteral("#__GR2PROTO__");
// Gallery2's guest user, who may view but add nothing.
const int guestUserId = 5;

using testhttp::htmlSpecialChars;
using testhttp::randomHex;

// The item name Gallery makes of an upload's file name: lower case, letters spelled in ASCII,
// anything else outside [a-z0-9._-] as "-".
QString itemFileName(const QString &uploadName)
{
    // Letters whose decomposition keeps no ASCII base.
    static const QHash<char32_t, QLatin1String> spelled{
        {U'ß', QLatin1String("ss")}, {U'ł', QLatin1String("l")},  {U'ø', QLatin1String("o")},
        {U'đ', QLatin1String("d")},  {U'ð', QLatin1String("d")},  {U'ħ', QLatin1String("h")},
        {U'ı', QLatin1String("i")},  {U'æ', QLatin1String("ae")}, {U'œ', QLatin1String("oe")},
        {U'þ', QLatin1String("th")},
    };
    // Only lower-case ASCII passes, since the name is lowered first and each decomposed part is
    // lowered again below.
    const auto legal = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' ||
               c == u'-';
    };
    QString name;
    // Example: "Café Ø.JPG" lowers to "café ø.jpg". The é splits into e plus an accent mark, which
    // is dropped; ø is spelled o; the space becomes '-'. The result is "cafe-o.jpg".
    const QList<uint> points = uploadName.toLower().toUcs4();
    for (const uint point : points) {
        const char32_t one = char32_t(point);
        // Spelled letters are looked up first, because NFKD leaves them unchanged and they would
        // otherwise come out as '-'.
        const auto found = spelled.constFind(one);
        if (found != spelled.cend()) {
            name += *found;
            continue;
        }
        // é is e and a combining accent: the accent goes, the e stays.
        const QString parts = QString::fromUcs4(&one, 1).normalized(QString::NormalizationForm_KD);
        for (const QChar part : parts) {
            // Lowered again because a compatibility decomposition can yield capital letters.
            const char16_t c = part.toLower().unicode();
            if (legal(c))
                name += QChar(c);
            else if (!part.isMark())
                name += QLatin1Char('-');
        }
    }
    return name;
}

using PhpArray = QList<QPair<QByteArray, QByteArray>>;

// PHP's print_r; a value that is itself print_r output at indent + 8 nests as PHP prints it.
QByteArray printR(const PhpArray &entries, int indent = 0, const QByteArray &label = "Array")
{
    // Each level is indented by indent spaces and its entries by four more. A nested array is
    // passed in as already formatted text built at indent + 8, so its lines sit under the "=>".
    const QByteArray pad(indent, ' ');
    QByteArray out = label + '\n' + pad + "(\n";
    for (const auto &entry : entries)
        out += pad + "    [" + entry.first + "] => " + entry.second + '\n';
    return out + pad + ")\n";
}

// Gallery's error codes (GalleryConstants), each with GALLERY_ERROR set as its errors have.
constexpr int errorMissingObject = 0x00000004 | 1;
// The low bit is the GALLERY_ERROR flag. This code prints as 2049 in _errorCode, and the
// permission code below as 8388609.
constexpr int errorUnsupportedFileType = 0x00000800 | 1;
constexpr int errorPermissionDenied = 0x00800000 | 1;

// print_r of the GalleryStatus an add-item failed with, which the remote module prints before
// its answer: the code, a stack trace (to about traceBytes) and the message.
QByteArray galleryStatusDump(int errorCode, const QByteArray &description, int traceBytes)
{
    const char *const calls[][3] = {
        {"modules/core/classes/GalleryCoreApi.class", "GalleryCoreApi", "addItemToAlbum"},
        {"modules/core/classes/helpers/GalleryItemHelper_medium.class", "GalleryItemHelper_medium",
         "addItemToAlbum"},
        {"modules/remote/GalleryRemote.inc", "GalleryRemoteControllerAndView", "addDataItem"},
        {"modules/remote/GalleryRemote.inc", "GalleryRemoteControllerAndView", "handleRequest"},
        {"main.php", "", "_GalleryMain"},
    };
    PhpArray trace;
    // Frames are added until their estimated total reaches traceBytes. Each frame counts its
    // print_r length plus 20 for the "[i] =>" wrapper, so the size is approximate. A budget of 0
    // or less yields no frames.
    for (int i = 0, size = 0; size < traceBytes; ++i) {
        // i % 5 repeats the five calls in order.
        const auto &call = calls[i % std::size(calls)];
        const QByteArray frame = printR({{"file", QByteArray("/usr/share/gallery2/") + call[0]},
                                         {"line", QByteArray::number(200 + 37 * i % 900)},
                                         {"class", call[1]},
                                         {"function", call[2]}},
                                        16);
        trace.append({QByteArray::number(i), frame});
        size += int(frame.size()) + 20;
    }
    // The trace nests at indent 8 under the top-level GalleryStatus array.
    return printR({{"_errorCode", QByteArray::number(errorCode)},
                   {"_stackTrace", printR(trace, 8)},
                   {"_description", description},
                   {"_fileSystemPath", ""}},
                  0, "GalleryStatus Object");
}

// What Gallery prints when PHP kept no file (over upload_max_filesize): the form, the empty
// file entry and its error status with the stack trace, about 6 KB in all.
QByteArray phpUploadDump(const TestGalleryServer::Fields &fields, const QString &fileName)
{
    PhpArray form;
    // Only g2_form[...] fields go into the dump, with the wrapper stripped. mid(8, size - 9) drops
    // the 8-character prefix and the closing bracket, so "g2_form[cmd]" becomes key "cmd".
    for (const auto &field : fields) {
        const QString &name = field.first;
        if (name.startsWith(QLatin1String("g2_form[")) && name.endsWith(QLatin1Char(']')))
            form.append({name.mid(8, name.size() - 9).toUtf8(), field.second.toUtf8()});
    }
    // error 1 is PHP's UPLOAD_ERR_INI_SIZE, which comes with no temporary file and a size of 0.
    const PhpArray file{
        {"name", fileName.toUtf8()}, {"type", ""}, {"tmp_name", ""}, {"error", "1"}, {"size", "0"}};
    QByteArray dump = printR({{"g2_form", printR(form, 8)}, {"g2_userfile", printR(file, 8)}});
    // The trace budget is what remains of 6 KB after the form dump, so the whole stays near 6 KB.
    // A form over 6 KB leaves a negative budget and no trace frames.
    return dump + galleryStatusDump(errorUnsupportedFileType, "", 6 * 1024 - int(dump.size()));
}

// The path component Gallery makes of a name for a new album (GalleryPlatform::
// legalizePathComponent on the UTF-8 bytes): anything outside [A-Za-z0-9# _.-] becomes "_", and
// so does every dot but one before a known extension.
QString legalPathComponent(const QString &name)
{
    // Works on UTF-8 bytes, so each byte of a non-ASCII letter becomes its own '_'. For example,
    // the two-byte é gives "__".
    QByteArray bytes = name.trimmed().toUtf8();
    for (char &c : bytes) {
        const bool legal = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '#' || c == ' ' || c == '_' || c == '.' ||
                           c == '-';
        if (!legal)
            c = '_';
    }
    // fromLatin1 is exact here, because every byte is ASCII after the replacement.
    QString component = QString::fromLatin1(bytes);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    static const QStringList known{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                   QStringLiteral("png"), QStringLiteral("gif")};
    // dot > 0 keeps a leading dot from counting as an extension. Example: "my.trip.JPG" keeps
    // ".JPG" and becomes "my_trip.JPG", while "v1.2" has no known extension and becomes "v1_2".
    const bool keepsExtension =
        dot > 0 && known.contains(component.mid(dot + 1), Qt::CaseInsensitive);
    QString base = keepsExtension ? component.left(dot) : component;
    base.replace(QLatin1Char('.'), QLatin1Char('_'));
    return keepsExtension ? base + component.mid(dot) : base;
}

} // namespace

TestGalleryServer::Fault TestGalleryServer::Fault::statusError(int status,
                                                               const QString &status_text)
{
    Fault fault = of(FaultKind::StatusError);
    fault.status = status;
    fault.status_text = status_text;
    return fault;
}

TestGalleryServer::Fault TestGalleryServer::Fault::textBeforeMarker(const QByteArray &text)
{
    Fault fault = of(FaultKind::TextBeforeMarker);
    fault.text = text;
    return fault;
}

QString TestGalleryServer::StoredUpload::field(const QString &name) const
{
    // Returns the first field with that name. A missing field gives an empty string, the same as a
    // field sent empty.
    for (const auto &field : fields) {
        if (field.first == name)
            return field.second;
    }
    return {};
}

TestGalleryServer::TestGalleryServer(QObject *parent) : TestHttpServer(parent) {}

TestGalleryServer::~TestGalleryServer() = default;

QString TestGalleryServer::url() const
{
    return urlWithPath(QStringLiteral("/gallery2"));
}

void TestGalleryServer::addUser(const QString &name, const QString &password)
{
    // insert replaces the password of an existing user, but an id is assigned only once, so
    // re-adding keeps it. Ids start just above the guest's: the first user gets 6, the next 7.
    m_users.insert(name, password);
    if (!m_userIds.contains(name))
        m_userIds.insert(name, guestUserId + 1 + int(m_userIds.size()));
}

void TestGalleryServer::expireSessions()
{
    // Every cookie a client holds becomes unknown. handle treats that as a lost session: it
    // deletes the cookie and serves the request as the guest.
    m_sessions.clear();
}

void TestGalleryServer::resetAuthTokens()
{
    // Sessions stay, but each gets a fresh random token. A client still sending the old token then
    // gets the authentication failure page on new-album and add-item.
    for (auto &session : m_sessions)
        session.second = randomHex(6);
}

void TestGalleryServer::setUploadLimits(qint64 fileBytes, qint64 postBytes)
{
    m_fileLimit = fileBytes;
    // The per-file limit is checked in handle. The per-request limit goes to the base server.
    setPostLimit(postBytes);
}

void TestGalleryServer::addAlbum(const QString &name, const QString &title, const QString &parent,
                                 bool tagsSupported, const QString &tags)
{
    Album album;
    album.name = name;
    album.title = title;
    album.parent = parent;
    album.tagsSupported = tagsSupported;
    album.tags = tags;
    // Names are not checked for uniqueness. album() returns the first match, while the setters
    // change every album of that name.
    m_albums.append(album);
}

void TestGalleryServer::setCanCreateSubalbum(const QString &album, bool allowed)
{
    for (Album &known : m_albums) {
        if (known.name == album)
            known.canCreateSubalbum = allowed;
    }
}

void TestGalleryServer::setMayAddItems(const QString &album, bool allowed, const QString &user)
{
    for (Album &known : m_albums) {
        if (known.name != album)
            continue;
        if (allowed)
            known.mayNotAdd.remove(user);
        else
            known.mayNotAdd.insert(user);
    }
}

bool TestGalleryServer::mayAdd(const Album &album, const QString &user) const
{
    // A guest (empty user) may never add. A denial stored under the empty name applies to every
    // user.
    return !user.isEmpty() && !album.mayNotAdd.contains(user) &&
           !album.mayNotAdd.contains(QString());
}

void TestGalleryServer::removeAlbum(const QString &album)
{
    if (album.isEmpty())
        return;
    // Repeated passes over the list collect the album and all its descendants until a pass adds
    // nothing, so list order does not matter. A chain of depth d takes at most d + 1 passes.
    QSet<QString> gone{album};
    for (qsizetype before = -1; before != gone.size();) {
        before = gone.size();
        for (const Album &known : std::as_const(m_albums)) {
            if (gone.contains(known.parent))
                gone.insert(known.name);
        }
    }
    m_albums.removeIf([&gone](const Album &known) { return gone.contains(known.name); });
}

void TestGalleryServer::denyAddItems(const QString &album, const QString &user)
{
    setMayAddItems(album, false, user);
}

std::optional<TestGalleryServer::Album> TestGalleryServer::album(const QString &name) const
{
    for (const Album &known : m_albums) {
        if (known.name == name)
            return known;
    }
    return std::nullopt;
}

void TestGalleryServer::addDemoAlbums()
{
    // A small tree: 7 is the root (its parent "0" is not an album), 12 and 21 sit under it, and 15
    // and 18 sit under 12. Albums 15 and 21 support tags.
    addAlbum(QStringLiteral("7"), QStringLiteral("Gallery"), QStringLiteral("0"));
    addAlbum(QStringLiteral("12"), QStringLiteral("Trips: 2024"), QStringLiteral("7"));
    addAlbum(QStringLiteral("15"), QStringLiteral("Alps"), QStringLiteral("12"), true,
             QStringLiteral("mountains, snow"));
    addAlbum(QStringLiteral("18"), QStringLiteral("Côte d'Azur"), QStringLiteral("12"));
    addAlbum(QStringLiteral("21"), QStringLiteral("Family"), QStringLiteral("7"), true);
}

void TestGalleryServer::addAlbumList(const QString &parent, int count, int firstName)
{
    m_albums.reserve(m_albums.size() + count);
    for (int i = 0; i < count; ++i) {
        // Ten to an album: the first ten in parent, the next ten in the first of them, ...
        const QString up = i < 10 ? parent : QString::number(firstName + i / 10 - 1);
        addAlbum(QString::number(firstName + i), QStringLiteral("Album %1").arg(i + 1), up,
                 i % 3 == 0, i % 3 == 0 ? QStringLiteral("tag %1").arg(i + 1) : QString());
    }
}

void TestGalleryServer::addAlbumChain(const QString &parent, int depth, int firstName)
{
    m_albums.reserve(m_albums.size() + depth);
    for (int i = 0; i < depth; ++i) {
        // Each album is the child of the one before, so depth N gives N nested levels below
        // parent.
        addAlbum(QString::number(firstName + i), QStringLiteral("Level %1").arg(i + 1),
                 i == 0 ? parent : QString::number(firstName + i - 1));
    }
}

bool TestGalleryServer::loadAlbums(const QString &fileName, QString *error)
{
    return testhttp::readFieldLines(
        fileName,
        [this](const QStringList &parts) {
            // The file lists name|parent|title while addAlbum takes name, title, parent, hence the
            // swapped indexes. The lambda returns the reason text for a short line and an empty
            // string otherwise.
            if (parts.size() < 3)
                return QStringLiteral("expected name|parent|title");
            addAlbum(parts.at(0).trimmed(), parts.at(2).trimmed(), parts.at(1).trimmed(),
                     parts.value(3).trimmed() == QLatin1String("1"), parts.value(4).trimmed());
            return QString();
        },
        error);
}

void TestGalleryServer::setFault(const Fault &fault, int count, const QString &command)
{
    m_rules.add(fault, count, command);
}

void TestGalleryServer::clearFaults()
{
    m_rules.clear();
}

int TestGalleryServer::requestCount(const QString &command) const
{
    int n = 0;
    // A bool adds as 0 or 1.
    for (const ReceivedRequest &request : m_requests)
        n += request.command() == command;
    return n;
}

void TestGalleryServer::clearRecords()
{
    m_requests.clear();
    m_uploads.clear();
}

QByteArray TestGalleryServer::escapeValue(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        case '#':
        case '!':
        case '=':
        case ':':
            escaped += QLatin1Char('\\');
            escaped += c;
            break;
        default:
            escaped += c;
        }
    }
    return escaped.toUtf8();
}

TestHttpServer::Drop TestGalleryServer::dropFor(const TestHttpRequest &request)
{
    // Before the body is read a multipart request counts as add-item, any other as no command.
    const QString command = request.header("Content-Type").startsWith("multipart/form-data")
                                ? QStringLiteral("add-item")
                                : QString();
    return m_rules.takeDrop({command}, FaultKind::DropBeforeBody, FaultKind::DropMidBody);
}

TestHttpReply TestGalleryServer::respond(TestHttpRequest &request)
{
    // The decoded fields are copied back into the request, so code that reads it later sees the
    // form as well.
    ReceivedRequest received(request);
    const Reply reply = handle(received);
    request.fields = received.fields;
    return reply;
}

int TestGalleryServer::answered(const TestHttpRequest &request)
{
    // Each request is recorded and signalled, dropped ones included. A dropped request gets no
    // delay. A matched Delay rule yields at least 1, because 0 here means no delay.
    const ReceivedRequest received(request);
    record(received);
    emit requestReceived();
    if (request.dropped)
        return 0;
    Fault delay;
    return m_rules.take(FaultKind::Delay, received.command(), &delay) ? qMax(1, delay.delay_ms) : 0;
}

void TestGalleryServer::record(const ReceivedRequest &request)
{
    // With keepRecords off, as the command-line tool sets it, nothing is kept and requestCount
    // stays 0.
    if (keepRecords())
        m_requests.append(request);
}

TestGalleryServer::Reply
TestGalleryServer::protocolReply(const QList<QPair<QString, QString>> &lines) const
{
    Reply reply;
    // Example: lines {status, 0} and {status_text, OK} give
    // "#__GR2PROTO__\nstatus=0\nstatus_text=OK", with no trailing newline.
    QByteArray body = marker;
    for (const auto &line : lines)
        body += '\n' + escapeValue(line.first) + '=' + escapeValue(line.second);
    reply.body = body;
    return reply;
}

TestGalleryServer::Reply TestGalleryServer::authenticationFailure()
{
    // Gallery's error page, sent with PHP's header('HTTP/1.0 500 ...').
    Reply reply = testhttp::htmlReply(500, QStringLiteral("Error!"),
                                      QStringLiteral("Authentication Failure"));
    reply.protocol = "HTTP/1.0";
    // The connection is closed after this reply.
    reply.close = true;
    return reply;
}

QList<QPair<QString, QString>> TestGalleryServer::albumLines(const QString &user) const
{
    // Listed children first and each root after its whole subtree, as Gallery2 does; walked
    // with a stack of its own, so a chain of 10^5 albums is served too.
    QList<const Album *> order;
    QHash<QString, QList<const Album *>> children;
    QSet<QString> known;
    // Roots are albums whose parent is not itself an album, such as demo album 7 with parent "0".
    for (const Album &album : m_albums)
        known.insert(album.name);
    for (const Album &album : m_albums)
        children[album.parent].append(&album);
    QSet<const Album *> visited;
    struct Step
    {
        const Album *album;
        QList<const Album *> below; // shared with the hash, not copied
        qsizetype next;
    };
    QList<Step> stack;
    const auto visit = [&](const Album *start) {
        if (visited.contains(start))
            return;
        visited.insert(start);
        // children.value gives an empty list for a leaf, which is emitted on the next turn.
        stack.append({start, children.value(start->name), 0});
        while (!stack.isEmpty()) {
            Step &step = stack.last();
            // An album is emitted only after all its children, so a child's number is always lower
            // than its parent's.
            if (step.next == step.below.size()) {
                order.append(step.album);
                stack.removeLast();
                continue;
            }
            const Album *child = step.below.at(step.next++);
            // visited keeps an album that is reachable twice, or that sits on a cycle, from being
            // listed more than once.
            if (visited.contains(child))
                continue;
            visited.insert(child);
            stack.append({child, children.value(child->name), 0});
        }
    };
    for (const Album &album : m_albums) {
        if (!known.contains(album.parent))
            visit(&album);
    }
    // This second pass picks up albums that only sit on parent cycles and so have no root, so
    // every album is listed.
    for (const Album &album : m_albums)
        visit(&album);

    QList<QPair<QString, QString>> lines;
    int n = 0;
    for (const Album *album : std::as_const(order)) {
        const QString i = QString::number(++n);
        lines.append({QStringLiteral("album.name.") + i, album->name});
        lines.append({QStringLiteral("album.title.") + i, htmlSpecialChars(album->title)});
        lines.append({QStringLiteral("album.summary.") + i, htmlSpecialChars(QString())});
        lines.append({QStringLiteral("album.parent.") + i, album->parent});
        lines.append({QStringLiteral("album.resize_size.") + i, QStringLiteral("640")});
        lines.append({QStringLiteral("album.thumb_size.") + i, QStringLiteral("150")});
        // Add permission depends on the requesting user, while create_sub depends only on the
        // album.
        lines.append({QStringLiteral("album.perms.add.") + i,
                      mayAdd(*album, user) ? QStringLiteral("true") : QStringLiteral("false")});
        lines.append({QStringLiteral("album.perms.create_sub.") + i,
                      album->canCreateSubalbum ? QStringLiteral("true") : QStringLiteral("false")});
        lines.append({QStringLiteral("album.info.extrafields.") + i,
                      album->tagsSupported ? QStringLiteral("Summary,Description,Tags")
                                           : QStringLiteral("Summary,Description")});
        if (album->tagsSupported && !album->tags.isEmpty())
            lines.append({QStringLiteral("album.tags.") + i, album->tags});
    }
    // can_create_root follows the first album whose parent is "0", and is false when there is
    // none.
    bool canCreateRoot = false;
    for (const Album &album : m_albums) {
        if (album.parent == QLatin1String("0")) {
            canCreateRoot = album.canCreateSubalbum;
            break;
        }
    }
    lines.append({QStringLiteral("can_create_root"),
                  canCreateRoot ? QStringLiteral("true") : QStringLiteral("false")});
    lines.append({QStringLiteral("album_count"), QString::number(n)});
    return lines;
}

QList<QPair<QString, QString>> TestGalleryServer::newAlbumLines(const ReceivedRequest &request,
                                                                const QString &user,
                                                                QByteArray *galleryError)
{
    const QString parent = request.field(QStringLiteral("g2_form[set_albumName]"));
    const std::optional<Album> target = album(parent);
    const QString debugUser = user.isEmpty() ? QStringLiteral("guest") : user;
    // Creation needs an existing parent that allows subalbums and a logged-in user. Everything
    // else takes the error path below.
    if (target && target->canCreateSubalbum && !user.isEmpty()) {
        QString name;
        // New albums take the next id from the counter shared with uploaded items, skipping any
        // number already used as an album name.
        do
            name = QString::number(++m_nextItemId);
        while (album(name));
        // Gallery2's remote module passes no summary on.
        Album made;
        made.name = name;
        made.pathName =
            newAlbumPathName(request.field(QStringLiteral("g2_form[newAlbumName]")), parent);
        made.title = request.field(QStringLiteral("g2_form[newAlbumTitle]"));
        made.parent = parent;
        made.description = request.field(QStringLiteral("g2_form[newAlbumDesc]"));
        m_albums.append(made);
        return {{QStringLiteral("album_name"), name},
                {QStringLiteral("status"), QStringLiteral("0")},
                {QStringLiteral("status_text"), QStringLiteral("New-album successful.")},
                {QStringLiteral("debug_user"), debugUser}};
    }

    // Gallery fails the command inside itself: it prints the error with its stack trace and
    // then an answer that has no status. A parent the user cannot see counts as missing.
    QString code;
    QString message;
    QList<const char *> trace;
    // A missing parent has no message, so debug_exception is empty.
    if (!target) {
        code = QStringLiteral("ERROR_MISSING_OBJECT");
        trace = {"modules/remote/GalleryRemote.inc at line <b>1118</b> (GalleryCoreApi::error)",
                 "modules/remote/GalleryRemote.inc at line <b>527</b> "
                 "(GalleryRemoteController::_assertHasViewPermission)"};
    } else {
        code = QStringLiteral("ERROR_PERMISSION_DENIED");
        message = QStringLiteral("user id: %1 doesn't have permission: core.addAlbumItem for "
                                 "item id: %2")
                      .arg(user.isEmpty() ? guestUserId : m_userIds.value(user))
                      .arg(parent);
        trace = {"modules/core/classes/helpers/GalleryUserHelper_simple.class at line <b>64</b> "
                 "(GalleryCoreApi::error)",
                 "modules/core/classes/GalleryCoreApi.class at line <b>2298</b> "
                 "(GalleryUserHelper_simple::assertHasItemPermission)",
                 "modules/remote/GalleryRemote.inc at line <b>533</b> "
                 "(GalleryCoreApi::assertHasItemPermission)"};
    }
    trace.append("modules/remote/GalleryRemote.inc at line <b>150</b> "
                 "(GalleryRemoteController::newAlbum)");
    trace.append("main.php at line <b>258</b> (GalleryRemoteController::handleRequest)");
    // Example: "Error: Error (ERROR_PERMISSION_DENIED) : user id: 6 doesn't have permission: ...",
    // followed by one "<b>in</b> ..." entry per trace frame.
    QByteArray text = "Error: Error (" + code.toUtf8() + ")";
    if (!message.isEmpty())
        text += " : " + message.toUtf8();
    for (const char *entry : std::as_const(trace))
        text += QByteArray("<b>in</b> ") + entry + " \n";
    *galleryError = text;
    return {{QStringLiteral("debug_user"), debugUser},
            {QStringLiteral("debug_exception"), message}};
}

QString TestGalleryServer::newAlbumPathName(const QString &requested, const QString &parent) const
{
    // The remote module's default for an empty name, then GalleryCoreApi::getLegalPathComponent.
    QString component =
        legalPathComponent(requested.isEmpty() ? QStringLiteral("album") : requested);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    // dot > 0 leaves a leading dot in the base rather than treating it as an extension.
    QString base = dot > 0 ? component.left(dot) : component;
    const QString extension = dot > 0 ? component.mid(dot) : QString();
    // A name of non-ASCII letters only is all "_": Gallery takes the date instead.
    bool blank = true;
    for (const QChar c : std::as_const(base))
        blank = blank && c == QLatin1Char('_');
    if (blank)
        base = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // Names are unique within the parent, whatever their case, albums and photos alike.
    QSet<QString> taken;
    for (const Album &sibling : m_albums) {
        if (sibling.parent == parent && !sibling.pathName.isEmpty())
            taken.insert(sibling.pathName.toUpper());
    }
    // Item names stored in the parent album share the same namespace, compared in upper case.
    for (const QString &item : m_itemNames.value(parent))
        taken.insert(item.toUpper());
    // The name is cut to 128 characters, extension and suffix included. Suffixes _001, _002, ...
    // are tried while the upper-cased candidate is taken, at most a hundred times. For example,
    // with "TRIP" taken, "trip" becomes "trip_001".
    QString unique = base.left(128 - extension.size()) + extension;
    for (int n = 1; taken.contains(unique.toUpper()) && n <= 100; ++n) {
        const QString suffix = QStringLiteral("_%1").arg(n, 3, 10, QLatin1Char('0'));
        unique = base.left(128 - suffix.size() - extension.size()) + suffix + extension;
    }
    return unique;
}

QList<QPair<QString, QString>> TestGalleryServer::addItemFailure(int errorCode,
                                                                 const QString &message,
                                                                 const QString &user,
                                                                 QByteArray *dump) const
{
    // The remote module prints the status it failed with, then answers with its message.
    *dump = galleryStatusDump(errorCode, message.toUtf8(), 2 * 1024);
    return {{QStringLiteral("status"), QStringLiteral("403")},
            {QStringLiteral("status_text"), QStringLiteral("Upload failed: '%1'.").arg(message)},
            {QStringLiteral("debug_user"), user.isEmpty() ? QStringLiteral("guest") : user}};
}

TestGalleryServer::Reply TestGalleryServer::handle(ReceivedRequest &request)
{
    // Form fields, in body order; the file is located, and copied only when it is kept.
    const QList<TestHttpFilePart> files = testhttp::decodeForm(request);
    const bool hasFile = !files.isEmpty();
    // Only the last file part counts when several are sent.
    const QString fileName = hasFile ? files.last().fileName : QString();
    const qsizetype fileStart = hasFile ? files.last().start : 0;
    const qsizetype fileLength = hasFile ? files.last().size : 0;

    const QString command = request.command();
    // The form is decoded before the path check, so a request to another path still has its fields
    // copied back by respond.
    if (request.pathOnly() != "/gallery2/main.php")
        return testhttp::htmlReply(404, QStringLiteral("Not Found"));

    // Fault kinds are tried in a fixed order. The first of these three that matches decides the
    // whole reply, and no later kind is consulted for this request.
    Fault fault;
    if (m_rules.take(FaultKind::HtmlPage, command, &fault))
        return testhttp::htmlReply(fault.http_status, fault.title);
    if (m_rules.take(FaultKind::Redirect, command, &fault)) {
        Reply reply = testhttp::htmlReply(302, QStringLiteral("Found"));
        reply.extraHeaders.append("Location: " + url().toUtf8() +
                                  "/main.php?g2_view=core.MaintenanceMode");
        return reply;
    }
    // Both send an answer that looks successful but never ends or arrives slowly. delay_ms sets
    // the drip pace.
    if (m_rules.take(FaultKind::EndlessBody, command, &fault) ||
        m_rules.take(FaultKind::SlowDrip, command, &fault)) {
        Reply reply;
        reply.body = marker + "\nstatus=0\n";
        reply.stream =
            fault.kind == FaultKind::EndlessBody ? Reply::Stream::Endless : Reply::Stream::Drip;
        reply.dripMs = fault.delay_ms;
        return reply;
    }
    Fault prefix;
    // These two only alter the reply built below, so they are looked up now and applied at the
    // end.
    const bool textBefore = m_rules.take(FaultKind::TextBeforeMarker, command, &prefix);
    Fault cookieFault;
    const bool extraCookies = m_rules.take(FaultKind::ExtraCookies, command, &cookieFault);

    const QString sessionId = request.cookie("GALLERYSID");
    const bool hasSession = m_sessions.contains(sessionId);
    const QString token = hasSession ? m_sessions.value(sessionId).second : QString();
    // A lost session is no error: PHP deletes the cookie and Gallery serves the guest user.
    bool deleteCookie = !sessionId.isEmpty() && !hasSession;

    Reply reply;
    QList<QPair<QString, QString>> lines;
    QByteArray uploadDump;   // PHP output before the answer, which makes it go out chunked
    QByteArray galleryError; // Gallery's own error text before the answer
    // Any non-POST request, or a form without the remote controller field, gets the welcome page
    // without a marker.
    if (request.method != "POST" ||
        request.field(QStringLiteral("g2_controller")) != QLatin1String("remote:GalleryRemote")) {
        // Also what a body over post_max_size gets: PHP hands Gallery no fields at all.
        reply = testhttp::htmlReply(200, QStringLiteral("Gallery"), {},
                                    QStringLiteral("Welcome to the gallery."));
    } else if (m_rules.take(FaultKind::StatusError, command, &fault)) {
        lines = {{QStringLiteral("status"), QString::number(fault.status)},
                 {QStringLiteral("status_text"), fault.status_text}};
        if (hasSession)
            lines.append({QStringLiteral("auth_token"), token});
    } else if (command == QLatin1String("login")) {
        const QString user = request.field(QStringLiteral("g2_form[uname]"));
        // An unknown user and a wrong password get the same 201 answer.
        if (m_users.contains(user) &&
            m_users.value(user) == request.field(QStringLiteral("g2_form[password]"))) {
            const QString id = randomHex(16);
            const QString newToken = randomHex(6);
            m_sessions.insert(id, {user, newToken});
            // A successful login replaces a stale cookie, so no deletion header is sent.
            deleteCookie = false;
            const QByteArray expires = testhttp::cookieExpiry(30);
            // The emptied cookie comes first and the real one last among the headers.
            if (m_rules.take(FaultKind::BlankCookieFirst, command, &fault))
                reply.extraHeaders.append("Set-Cookie: GALLERYSID=; expires=Thu, 01 Jan 1970 "
                                          "00:00:01 GMT; path=/gallery2/");
            reply.extraHeaders.append("Set-Cookie: GALLERYSID=" + id.toLatin1() +
                                      "; expires=" + expires + "; path=/gallery2/; HttpOnly");
            lines = {{QStringLiteral("server_version"), QStringLiteral("2.14")},
                     {QStringLiteral("status"), QStringLiteral("0")},
                     {QStringLiteral("status_text"), QStringLiteral("Login successful.")},
                     {QStringLiteral("auth_token"), newToken}};
        } else {
            lines = {{QStringLiteral("server_version"), QStringLiteral("2.14")},
                     {QStringLiteral("status"), QStringLiteral("201")},
                     {QStringLiteral("status_text"), QStringLiteral("Password incorrect.")}};
        }
    } else if (command == QLatin1String("fetch-albums-prune") && !hasSession) {
        lines = {{QStringLiteral("album_count"), QStringLiteral("0")},
                 {QStringLiteral("status"), QStringLiteral("0")},
                 {QStringLiteral("status_text"), QStringLiteral("No viewable albums.")},
                 {QStringLiteral("debug_user"), QStringLiteral("guest")}};
    } else if (command == QLatin1String("fetch-albums-prune")) {
        lines = albumLines(m_sessions.value(sessionId).first);
        lines.append({QStringLiteral("status"), QStringLiteral("0")});
        lines.append({QStringLiteral("status_text"), QStringLiteral("Fetch-albums successful.")});
        if (hasSession)
            lines.append({QStringLiteral("auth_token"), token});
    } else if (command == QLatin1String("new-album") && hasSession &&
               request.field(QStringLiteral("g2_authToken")) != token) {
        reply = authenticationFailure();
    } else if (command == QLatin1String("new-album")) {
        lines = newAlbumLines(request, hasSession ? m_sessions.value(sessionId).first : QString(),
                              &galleryError);
        if (hasSession)
            lines.append({QStringLiteral("auth_token"), token});
    } else if (command == QLatin1String("add-item")) {
        const QString albumName = request.field(QStringLiteral("g2_form[set_albumName]"));
        const QString user = hasSession ? m_sessions.value(sessionId).first : QString();
        // Checks run in order: guest, token, album existence, permission, file size, missing file.
        // The first that applies decides the answer.
        if (!hasSession) {
            // The guest may see the album but add nothing to it.
            lines = addItemFailure(errorPermissionDenied,
                                   QStringLiteral("user id: %1 doesn't have permission: "
                                                  "core.addDataItem for item id: %2")
                                       .arg(guestUserId)
                                       .arg(albumName),
                                   user, &uploadDump);
        } else if (request.field(QStringLiteral("g2_authToken")) != token) {
            reply = authenticationFailure();
        } else if (!album(albumName)) {
            // Deleted meanwhile, or never there: Gallery's ERROR_MISSING_OBJECT has no message,
            // so the answer is the one PHP's upload limit gives too.
            lines = addItemFailure(errorMissingObject, QString(), user, &uploadDump);
            lines.append({QStringLiteral("auth_token"), token});
        } else if (!mayAdd(*album(albumName), user)) {
            lines = addItemFailure(errorPermissionDenied,
                                   QStringLiteral("user id: %1 doesn't have permission: "
                                                  "core.addDataItem for item id: %2")
                                       .arg(m_userIds.value(user))
                                       .arg(albumName),
                                   user, &uploadDump);
            lines.append({QStringLiteral("auth_token"), token});
        } else if (hasFile && m_fileLimit > 0 && fileLength > m_fileLimit) {
            // PHP keeps no file over upload_max_filesize; Gallery prints what it got, then fails.
            uploadDump = phpUploadDump(request.fields, QString::fromLatin1(fileName.toLatin1()));
            lines = {{QStringLiteral("status"), QStringLiteral("403")},
                     {QStringLiteral("status_text"), QStringLiteral("Upload failed: ''.")},
                     {QStringLiteral("debug_user"), user},
                     {QStringLiteral("auth_token"), token}};
        } else if (!hasFile) {
            lines = {{QStringLiteral("status"), QStringLiteral("402")},
                     {QStringLiteral("status_text"), QStringLiteral("No file uploaded.")},
                     {QStringLiteral("auth_token"), token}};
        } else {
            // The file bytes are copied out of the body only when something will keep them: the
            // record list or the store folder.
            const bool keep = keepRecords() || !storeDir().isEmpty();
            // Gallery names the item after force_filename, else userfile_name, else the part.
            QString itemName = request.field(QStringLiteral("g2_form[force_filename]"));
            if (itemName.isEmpty())
                itemName = request.field(QStringLiteral("g2_form[userfile_name]"));
            if (itemName.isEmpty())
                itemName = fileName;
            const StoredUpload upload{
                albumName, request.fields, QString::fromLatin1(fileName.toLatin1()),
                uniqueItemName(albumName, itemFileName(itemName)),
                keep ? request.body.mid(fileStart, fileLength) : QByteArray()};
            // m_uploadCount numbers stored uploads from 1 and is never reset here.
            ++m_uploadCount;
            if (keepRecords())
                m_uploads.append(upload);
            storeToDisk(upload, m_uploadCount);
            emit uploadStored();
            // item_name comes from the same counter as new album ids.
            lines = {{QStringLiteral("item_name"), QString::number(++m_nextItemId)},
                     {QStringLiteral("status"), QStringLiteral("0")},
                     {QStringLiteral("status_text"), QStringLiteral("Add photo successful.")},
                     {QStringLiteral("debug_user"), user},
                     {QStringLiteral("auth_token"), token}};
        }
    } else {
        lines = {
            {QStringLiteral("status"), QStringLiteral("301")},
            {QStringLiteral("status_text"), QStringLiteral("Command '%1' unknown.").arg(command)}};
    }
    // Protocol lines replace the reply but keep the headers set so far, such as login cookies.
    // HTML replies leave lines empty and stay as built.
    if (!lines.isEmpty()) {
        const QList<QByteArray> headers = reply.extraHeaders;
        reply = protocolReply(lines);
        reply.extraHeaders = headers;
    }
    // The order of prepends fixes the body as: fault prefix text, upload dump, gallery error, then
    // the marker answer.
    reply.body.prepend(galleryError);
    if (!uploadDump.isEmpty()) {
        reply.body.prepend(uploadDump);
        reply.contentType = "text/html; charset=UTF-8";
        // The dump makes the reply go out as chunked HTML, as PHP output printed before the answer
        // does.
        reply.chunked = true;
    }
    if (deleteCookie)
        reply.extraHeaders.prepend("Set-Cookie: GALLERYSID=deleted; expires=Thu, 01-Jan-1970 "
                                   "00:00:01 GMT; Max-Age=0; path=/gallery2/");
    if (textBefore)
        reply.body.prepend(prefix.text);
    if (extraCookies) {
        // Each line of the fault text becomes its own Set-Cookie header.
        for (const QByteArray &line : cookieFault.text.split('\n'))
            reply.extraHeaders.append("Set-Cookie: " + line);
    }
    // The reply is built in full first, so a stored upload, a new album or a session exists even
    // when the answer is lost.
    reply.lost = m_rules.take(FaultKind::AnswerLost, command, &fault);
    return reply;
}

QString TestGalleryServer::uniqueItemName(const QString &album, const QString &name)
{
    // The per-album set is created on first use. A second "img.jpg" becomes "img_001.jpg" and a
    // third "img_002.jpg". The match is case-sensitive, unlike the album path names.
    QSet<QString> &taken = m_itemNames[album];
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString unique = name;
    for (int n = 1; taken.contains(unique); ++n)
        unique = base + QStringLiteral("_%1").arg(n, 3, 10, QLatin1Char('0')) + extension;
    taken.insert(unique);
    return unique;
}

void TestGalleryServer::storeToDisk(const StoredUpload &upload, int index) const
{
    if (storeDir().isEmpty())
        return;
    // The stored name has no path separator; the index keeps apart names from two albums.
    const QString base =
        QDir(storeDir())
            .filePath(
                QStringLiteral("%1-%2").arg(index, 4, 10, QLatin1Char('0')).arg(upload.storedName));
    QFile data(base);
    // A file that cannot be opened is skipped without an error.
    if (data.open(QIODevice::WriteOnly))
        data.write(upload.data);
    QFile fields(base + QStringLiteral(".txt"));
    if (fields.open(QIODevice::WriteOnly | QIODevice::Text)) {
        fields.write("album=" + upload.album.toUtf8() + '\n');
        for (const auto &field : upload.fields)
            fields.write(field.first.toUtf8() + '=' + field.second.toUtf8() + '\n');
    }
}
