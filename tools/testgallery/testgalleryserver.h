#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include "testhttp.h"

#include <optional>

/// A small HTTP/1.1 server that answers login, fetch-albums-prune, add-item and new-album the
/// way a Gallery2 server's remote module does, records what it received and injects faults.
class TestGalleryServer : public TestHttpServer
{
    Q_OBJECT

public:
    using Fields = QList<QPair<QString, QString>>;

    enum class FaultKind
    {
        None,
        DropBeforeBody,   ///< close the connection right after the request header
        DropMidBody,      ///< close the connection once half of the body arrived
        HtmlPage,         ///< an HTML page with http_status and title instead of the answer
        Redirect,         ///< 302 to the maintenance page
        StatusError,      ///< a protocol answer with status and status_text
        Delay,            ///< the normal answer after delay_ms
        TextBeforeMarker, ///< text (an error dump, PHP warnings) before the normal answer
        BlankCookieFirst, ///< login sends a blank GALLERYSID Set-Cookie before the real one
        EndlessBody,      ///< an answer that starts well and never ends, as fast as it is read
        SlowDrip,         ///< an answer that starts well, then one byte every delay_ms
        /// The answer also sets the cookies in text, one Set-Cookie value a line
        ExtraCookies,
        AnswerLost, ///< the command is carried out, then the connection ends with no answer
    };

    struct Fault : TestFault<Fault, FaultKind>
    {
        int status = 0;
        QString status_text;

        static Fault redirect() { return of(FaultKind::Redirect); }
        static Fault statusError(int status, const QString &status_text);
        static Fault textBeforeMarker(const QByteArray &text);
        static Fault blankCookieFirst() { return of(FaultKind::BlankCookieFirst); }
        static Fault endlessBody() { return of(FaultKind::EndlessBody); }
        static Fault answerLost() { return of(FaultKind::AnswerLost); }
        static Fault slowDrip(int ms)
        {
            Fault fault = of(FaultKind::SlowDrip);
            fault.delay_ms = ms;
            return fault;
        }
        static Fault extraCookies(const QByteArray &setCookieValues)
        {
            Fault fault = of(FaultKind::ExtraCookies);
            fault.text = setCookieValues;
            return fault;
        }
    };

    struct ReceivedRequest : TestHttpRequest
    {
        ReceivedRequest() = default;
        explicit ReceivedRequest(const TestHttpRequest &request) : TestHttpRequest(request) {}
        QString command() const { return field(QStringLiteral("g2_form[cmd]")); }
    };

    struct StoredUpload
    {
        QString album;
        Fields fields;
        QString fileName; ///< the file part's filename parameter, read as ISO 8859-1
        /// The item's name on the server: lower-case ASCII, "_001" and on for a clash in the album.
        QString storedName;
        QByteArray data;

        QString field(const QString &name) const;
    };

    /// An album as the server keeps it.
    struct Album
    {
        QString name;   ///< the numeric id
        QString title;  ///< as typed: the answers carry it HTML-escaped, as Gallery stores it
        QString parent; ///< "0" for the root album
        bool tagsSupported = false;
        QString tags;
        QString description;
        /// Users may make albums in it (Gallery's core.addAlbumItem permission).
        bool canCreateSubalbum = true;
        /// Users without core.addDataItem in it; an empty name stands for every user.
        QSet<QString> mayNotAdd;
        /// The folder name Gallery gave an album made by new-album: newAlbumName made legal
        /// ("album" when empty), "_001" and on for a clash in the parent. Empty for the others.
        QString pathName;
    };

    explicit TestGalleryServer(QObject *parent = nullptr);
    ~TestGalleryServer() override;

    /// The gallery's address, "http://127.0.0.1:PORT/gallery2" (https with a certificate);
    /// requests go to its main.php.
    QString url() const;

    /// Users get ids from 6 on in the order added, after Gallery's guest (5).
    void addUser(const QString &name, const QString &password);
    /// Forgets every session, as a server that cleared its sessions: a request with an old
    /// cookie is then served as the guest user, who sees no albums and may add nothing.
    void expireSessions();
    /// Gives every live session a new auth token. A client learns it only from its next answer
    /// that carries auth_token (fetch-albums-prune does); until then add-item gets Gallery's
    /// "Authentication Failure" error page.
    void resetAuthTokens();

    /// PHP's upload_max_filesize and post_max_size in bytes (Debian: 2M and 8M); 0: no limit,
    /// the default. A file part over fileBytes is refused (403, after a chunked PHP dump); a
    /// body over postBytes is read, dropped, and answered with the front page.
    void setUploadLimits(qint64 fileBytes, qint64 postBytes);
    /// name is the numeric album id; the root album has parent "0". title is the text as typed:
    /// the answers carry it HTML-escaped, as Gallery stores it.
    void addAlbum(const QString &name, const QString &title, const QString &parent,
                  bool tagsSupported = false, const QString &tags = {});
    /// A root, a few albums and sub-albums, one with tag support.
    void addDemoAlbums();
    /// A huge list: count albums named from firstName on, "Album 1" and on, ten to an album
    /// (the first ten in parent, the next ten in the first of them, ...); every third takes
    /// tags.
    void addAlbumList(const QString &parent, int count, int firstName);
    /// A deep chain: depth albums named from firstName on, "Level 1" and on, each inside the
    /// one before, the first in parent.
    void addAlbumChain(const QString &parent, int depth, int firstName);
    /// Lines "name|parent|title[|tags supported 0/1[|tags]]"; "#" starts a comment line.
    bool loadAlbums(const QString &fileName, QString *error = nullptr);
    /// Whether any user may make albums in album (on by default). Refused, new-album fails
    /// inside Gallery: its error text comes before an answer without a status.
    void setCanCreateSubalbum(const QString &album, bool allowed);
    /// Whether user (empty: every user) may add photos to album (core.addDataItem, on by
    /// default). The album list says so in album.perms.add; add-item is refused as Gallery
    /// refuses it.
    void setMayAddItems(const QString &album, bool allowed, const QString &user = {});
    /// Deletes album with its sub-albums, as the gallery's web pages do. An add-item into it
    /// then fails as on Gallery2: 403 "Upload failed: ''.", the text PHP's upload limit gives.
    void removeAlbum(const QString &album);
    /// Takes from user the right to add items to album (core.addDataItem), as an administrator
    /// may while the user is connected: add-item is refused as that user, and the next album
    /// list says perms.add false.
    void denyAddItems(const QString &album, const QString &user);
    /// The albums, those made by new-album last, in the order made.
    QList<Album> albums() const { return m_albums; }
    std::optional<Album> album(const QString &name) const;

    /// Applies fault to the next count matching requests (count -1: until clearFaults()).
    /// command limits it to one command; the drop faults see a multipart request as add-item
    /// and url-encoded ones as no command, since they act before the body is read.
    void setFault(const Fault &fault, int count = 1, const QString &command = {});
    void clearFaults();

    // setStoreDir: each upload goes into NNNN-<storedName> with the file bytes, and the same
    // name plus .txt with its fields.

    QList<ReceivedRequest> requests() const { return m_requests; }
    /// How many requests of this command (g2_form[cmd]) arrived.
    int requestCount(const QString &command) const;
    QList<StoredUpload> uploads() const { return m_uploads; }
    void clearRecords();

    /// Escapes a value the way the server's remote module does (Java properties style).
    static QByteArray escapeValue(const QString &text);

protected:
    Drop dropFor(const TestHttpRequest &request) override;
    TestHttpReply respond(TestHttpRequest &request) override;
    int answered(const TestHttpRequest &request) override;

private:
    using Reply = TestHttpReply;

    void record(const ReceivedRequest &request);
    Reply handle(ReceivedRequest &request);
    Reply protocolReply(const QList<QPair<QString, QString>> &lines) const;
    /// Gallery's page for a request whose auth token is not the session's.
    static Reply authenticationFailure();
    /// The answer lines of new-album for user (empty: the guest); *galleryError receives the
    /// error Gallery prints before the answer when it fails the command.
    QList<QPair<QString, QString>> newAlbumLines(const ReceivedRequest &request,
                                                 const QString &user, QByteArray *galleryError);
    QString uniqueItemName(const QString &album, const QString &name);
    void storeToDisk(const StoredUpload &upload, int index) const;
    /// The album list as user sees it.
    QList<QPair<QString, QString>> albumLines(const QString &user) const;
    bool mayAdd(const Album &album, const QString &user) const;
    /// The answer lines of a failed add-item, with the GalleryStatus dump Gallery prints first.
    QList<QPair<QString, QString>> addItemFailure(int errorCode, const QString &message,
                                                  const QString &user, QByteArray *dump) const;
    /// The folder name Gallery makes of newAlbumName in parent.
    QString newAlbumPathName(const QString &requested, const QString &parent) const;

    QHash<QString, QString> m_users;
    QHash<QString, int> m_userIds;
    QList<Album> m_albums;
    TestFaultRules<Fault> m_rules;
    QHash<QString, QPair<QString, QString>> m_sessions; // id -> (user, auth token)
    QList<ReceivedRequest> m_requests;
    QList<StoredUpload> m_uploads;
    QHash<QString, QSet<QString>> m_itemNames; // album -> names of its items
    qint64 m_fileLimit = 0;
    int m_uploadCount = 0;
    int m_nextItemId = 100;
};
