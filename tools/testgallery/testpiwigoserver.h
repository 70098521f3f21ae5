#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include "testhttp.h"

#include <optional>
#include <utility>

class PhpValue;

/// A small HTTP/1.1 server that answers Piwigo 16's web service (ws.php) as a real one does:
/// sessions, albums, tags and the upload methods (addSimple, chunked upload, and uploadAsync
/// where the version has it), with PHP's limits, records of what arrived and injected faults.
class TestPiwigoServer : public TestHttpServer
{
    Q_OBJECT

public:
    using Fields = TestHttpRequest::Fields;

    /// The album a photo sent to an album that does not exist is stored under: the largest
    /// value of image_category.category_id.
    static constexpr int MissingAlbum = 65535;

    enum class Status
    {
        Webmaster,
        Admin,
        Normal,
    };

    enum class FaultKind
    {
        None,
        DropBeforeBody,    ///< close the connection right after the request header
        DropMidBody,       ///< close the connection once half of the body arrived
        HtmlPage,          ///< the web server's page with http_status and title instead
        PhpError,          ///< PHP's error text before the answer (or instead of it), HTTP 200
        Fail,              ///< {"stat":"fail"} with err and message instead of the result
        Delay,             ///< the normal answer after delay_ms
        LoseSessionBefore, ///< the session expires right before this request is handled
        AnswerLost,        ///< the method is carried out, then the connection ends unanswered
    };

    struct Fault : TestFault<Fault, FaultKind>
    {
        int err = 0;
        QString message;
        bool instead = false; ///< PhpError: the text replaces the answer (a fatal error)

        /// Empty text: a PHP warning, or with instead a fatal error, as display_errors shows.
        static Fault phpError(const QByteArray &text = {}, bool instead = false);
        static Fault fail(int err, const QString &message);
        static Fault loseSessionBefore() { return of(FaultKind::LoseSessionBefore); }
        static Fault answerLost() { return of(FaultKind::AnswerLost); }
    };

    struct FilePart
    {
        QString field;
        QString fileName;
        qint64 size = 0;
    };

    struct ReceivedRequest : TestHttpRequest
    {
        ReceivedRequest() = default;
        explicit ReceivedRequest(const TestHttpRequest &request) : TestHttpRequest(request) {}
        /// The web service method as Piwigo picked it (POST's, else the query string's).
        QString wsMethod;
        Fields queryFields; ///< the query string decoded; fields holds the POST fields
        QList<FilePart> files;
    };

    struct StoredUpload
    {
        int imageId = 0;
        int category = 0; ///< the album it was sent to
        /// The albums it is in now; one it waits for in the lounge is not among them.
        QList<int> albums;
        QString name; ///< the photo's title as stored now (setInfo may change it)
        QString comment;
        QString author;
        QStringList tags; ///< names
        int level = 0;
        QString fileName; ///< the file name Piwigo kept ("file" column)
        QByteArray data;
        QString method; ///< "pwg.images.addSimple", "pwg.images.upload" or ...uploadAsync
        int chunks = 1; ///< how many chunk requests made it into the file
    };

    struct Album
    {
        int id = 0;
        /// As stored: addAlbum keeps the text as typed, markup and all, as the admin's album
        /// page does (it saves with pwg_token); pwg.categories.add strips tags without one.
        QString name;
        int parent = 0; ///< 0: top level
        QString comment;
        bool isPrivate = false;
        int rank = 0;
        bool lostParent = false; ///< made under a parent that did not exist
    };

    struct Tag
    {
        int id = 0;
        QString name;
        QString urlName;
        QString lastModified;
    };

    explicit TestPiwigoServer(QObject *parent = nullptr);
    ~TestPiwigoServer() override;

    /// "http://127.0.0.1:PORT/piwigo" (https with TLS); the web service is its ws.php.
    QString url() const;

    void addUser(const QString &name, const QString &password, Status status = Status::Admin);
    /// An API key of user, as Piwigo 16 makes them: the id ("pkid-YYYYMMDD-" and 20 letters
    /// and digits) logs in as username, the secret (40 letters and digits) as password.
    struct ApiKey
    {
        QString id;
        QString secret;
    };
    ApiKey addApiKey(const QString &user);
    /// Forgets every session: a request with an old cookie is then served as the guest.
    void expireSessions();

    /// name is the text as typed in Piwigo's admin pages (stored as typed, markup and all).
    void addAlbum(int id, const QString &name, int parentId = 0, const QString &comment = {},
                  bool isPrivate = false);
    /// A few albums and sub-albums, one three deep, names with "&", "'" and non-ASCII letters.
    void addDemoAlbums();
    /// Lines "id|parent|name[|private 0/1[|comment]]"; "#" starts a comment line.
    bool loadAlbums(const QString &fileName, QString *error = nullptr);
    QList<Album> albums() const { return m_albums; }
    std::optional<Album> album(int id) const;
    /// A photo already in the album (as if uploaded through the web pages), so that users
    /// who are no administrators see the album: Piwigo hides empty albums from them.
    int addPhoto(int album, const QString &file);
    QList<Tag> tags() const { return m_tags; }

    /// $conf['upload_form_chunk_size'] in KB, as pwg.session.getStatus reports it (500).
    void setChunkSizeKb(int kb) { m_chunkSizeKb = kb; }
    /// PHPWG_VERSION as pwg.session.getStatus reports it ("16.4.0"). Before 11 there is no
    /// pwg.images.uploadAsync: it is answered as any unknown method.
    void setVersion(const QString &version) { m_version = version; }
    /// $conf['lounge_activate_threshold']: once the gallery holds this many photos, each photo
    /// added through the API waits in the lounge, out of its albums (Piwigo's default 1).
    void setLoungeThreshold(int photos) { m_loungeThreshold = photos; }
    /// Moves the server's clock on: a request (but an upload) after a photo waited in the
    /// lounge for over $conf['lounge_max_duration'] (300 s) empties the lounge.
    void advanceClock(qint64 seconds) { m_clockOffset += seconds; }
    /// $conf['upload_detect_duplicate'] with uniqueness_mode md5sum: a photo whose bytes the
    /// gallery holds is not stored again (on for a new Piwigo, off for one upgraded from 13).
    void setDetectDuplicates(bool on) { m_detectDuplicates = on; }
    /// The web server compresses text answers for clients that take gzip (on, as Debian's
    /// Apache with mod_deflate does).
    void setGzip(bool on) { m_gzip = on; }
    /// Removes the album (not its photos' other links), as the admin pages do meanwhile.
    void removeAlbum(int id);
    /// A photo the gallery held before, in album, with its texts; returns its id.
    int addPhoto(int album, const QByteArray &data, const QString &fileName, const QString &name,
                 const QString &comment = {});
    /// The photo with the id as it is now (uploads' fields); imageId 0 when there is none.
    StoredUpload photo(int id) const;
    /// The ids of the photos in album, not those that wait for it in the lounge.
    QList<int> photosIn(int album) const;
    int loungeSize() const { return int(m_lounge.size()); }

    /// PHP's upload_max_filesize and post_max_size in bytes (Debian: 2M and 8M); 0: no limit,
    /// the default.
    void setUploadLimits(qint64 fileBytes, qint64 postBytes);

    /// Applies fault to the next count matching requests (count -1: until clearFaults()).
    /// method limits it to one web service method; the drop faults act before the body is
    /// read and see only the query string's method, or, without one, take a multipart request
    /// for any upload method.
    void setFault(const Fault &fault, int count = 1, const QString &method = {});
    void clearFaults();

    // setStoreDir: each upload goes into NNNN-<file name>, and the same plus .txt with its
    // fields.

    QList<ReceivedRequest> requests() const { return m_requests; }
    int requestCount(const QString &method) const;
    /// The uploads in the order made, with their photos' fields as they are now.
    QList<StoredUpload> uploads() const;
    void clearRecords();

protected:
    Drop dropFor(const TestHttpRequest &request) override;
    TestHttpReply respond(TestHttpRequest &request) override;
    int answered(const TestHttpRequest &request) override;

private:
    struct User
    {
        QString password;
        Status status = Status::Normal;
    };
    struct Session
    {
        QString user;          ///< empty: the guest
        QString connectedWith; ///< "ws_session_login" or "ws_session_login_api_key"
    };
    struct Image
    {
        int id = 0;
        QList<int> categories;
        QByteArray md5;  ///< md5sum, hex
        QDateTime added; ///< date_available, on the server's clock
        QString file;
        QString name;
        QString author;
        QString comment;
        QString dateCreation;
        int level = 0;
        QList<int> tagIds;
    };
    struct Call; // one web service call being answered

    void record(const ReceivedRequest &request);
    TestHttpReply handle(ReceivedRequest &request);
    TestHttpReply serviceReply(Call &call);
    PhpValue invoke(Call &call);
    PhpValue login(Call &call);
    PhpValue status(Call &call) const;
    PhpValue logout(Call &call);
    PhpValue categoryList(Call &call) const;
    PhpValue addCategory(Call &call);
    PhpValue addSimple(Call &call);
    PhpValue upload(Call &call);
    PhpValue uploadAsync(Call &call);
    bool hasMethod(const QString &method) const;
    PhpValue setInfo(Call &call);
    PhpValue imageExists(Call &call) const;
    PhpValue imageInfo(Call &call) const;
    PhpValue imageInfo(int imageId, bool admin) const;
    PhpValue uploadCompleted(Call &call);
    PhpValue tagList() const;
    PhpValue addTag(Call &call);
    PhpValue methodList() const;

    /// The gallery holds a photo with these bytes.
    bool heldAlready(const QByteArray &data) const;
    int storeImage(Call &call, const QByteArray &data, const QString &file, int category, int level,
                   const QString &method, int chunks);
    /// add_uploaded_file_add_to_categories: into the lounge once it is active, else the album.
    void addToAlbum(int imageId, int album);
    /// check_lounge, before any request but an upload.
    void checkLounge(const QString &method);
    /// empty_lounge: every waiting photo into its album; the rows moved.
    PhpValue emptyLounge();
    QDateTime clock() const { return QDateTime::currentDateTime().addSecs(m_clockOffset); }
    int tagIdFromName(const QString &name);
    Tag addTagNamed(const QString &name);
    QString uppercats(const Album &album) const;
    QString globalRank(const Album &album) const;
    QString fullName(const Album &album) const;
    bool canSee(const Album &album, bool admin) const;
    /// The photos in album and the albums below it.
    int photosBelow(const Album &album) const;
    QString pwgToken(const QString &sessionId) const;
    void storeToDisk(const StoredUpload &upload, int index) const;

    QHash<QString, User> m_users;
    QHash<QString, QPair<QString, QString>> m_apiKeys; // id -> (user, secret)
    QHash<QString, Session> m_sessions;
    QList<Album> m_albums;
    QList<Tag> m_tags;
    QMap<int, Image> m_images;
    QHash<QString, QByteArray> m_buffers; // upload buffer (md5 of the name) -> bytes so far
    QHash<QString, int> m_bufferChunks;   // upload buffer -> chunk requests in it
    // uploadAsync's chunk files, "<original_sum>-u<user>-NNNofMMM" -> bytes
    QMap<QString, QByteArray> m_chunkFiles;
    QString m_version = QStringLiteral("16.4.0");
    QList<StoredUpload> m_uploads;
    QList<ReceivedRequest> m_requests;
    ReceivedRequest m_pending;
    TestFaultRules<Fault> m_rules;
    QString m_secret;
    qint64 m_fileLimit = 0;
    int m_chunkSizeKb = 500;
    int m_uploadCount = 0;
    QList<std::pair<int, int>> m_lounge; // (photo, album) waiting
    bool m_loungeActive = false;
    int m_loungeThreshold = 1;
    qint64 m_clockOffset = 0;
    bool m_detectDuplicates = true;
    bool m_gzip = true;
};
