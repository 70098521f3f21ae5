/*
 * Drives the in-process Piwigo test server over real HTTP and checks that its status codes, JSON
 * and XML bodies, cookies and stored state match what Piwigo on PHP produces. Before each test
 * function, init builds a fresh server with two users and album 3, and cleanup deletes it along
 * with the network manager, so no session, upload, lounge or clock offset leaks into the next
 * test. The helpers ws, get, post and postMultipart build a ws.php request. wait blocks on it and
 * turns the reply into an Answer. Because the QNetworkAccessManager keeps its cookie jar, a login
 * by login() holds for every later request of the same test.
 */
#include <QCryptographicHash>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include "testpiwigoserver.h"

#include <climits>

// What the Piwigo test server must do exactly as Piwigo 16 on PHP does, where a client test
// would pass against a kinder server.
class TestPiwigoServerBehaviour : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void jsonEncodesLikePhp_data();
    void jsonEncodesLikePhp();
    void newAlbumKeepsMarkupOnlyWithToken_data();
    void newAlbumKeepsMarkupOnlyWithToken();
    void errors_data();
    void errors();
    void chunksAreAppendedToLeftovers();
    void uploadAsyncKeepsEachChunk();
    void uploadAsyncLogsInAndNeedsVersion11();
    void sessionCookie();
    void postOverLimitLosesItsParameters();
    void loungeHoldsPhotosForFiveMinutes();
    void duplicatesAreFoundByTheirBytes();
    void oddAnswersOfPiwigo16();

private:
    /// nb_images of album 3 as pwg.categories.getList tells it.
    int photosInAlbum();
    // Everything a test reads of one reply. header() lower-cases the name it is given because wait
    // stores every header key lower-cased, so "Set-Cookie" and "set-cookie" find the same entry.
    struct Answer
    {
        // Stays 0 when the reply carries no HTTP status, since toInt of an invalid QVariant gives
        // 0.
        int status = 0;
        QByteArray body;
        // Empty when the body is not a JSON object, such as an XML answer or a PHP error page,
        // because QJsonDocument::fromJson then yields a null document.
        QJsonObject json;
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        QHash<QByteArray, QByteArray> headers;
    };

    // The query is appended as given, so callers must percent-encode their own values.
    QUrl ws(const QString &query) const;
    Answer wait(QNetworkReply *reply) const;
    Answer get(const QString &query);
    Answer post(const QString &query, const QByteArray &form);
    /// A multipart POST of fields and, with fileField set, one file part.
    Answer postMultipart(const QString &query, const QList<QPair<QString, QString>> &fields,
                         const QString &fileField = {}, const QByteArray &data = {});
    // Logs in as admin by POST; the session cookie then rides on every later request of the test.
    void login();
    // Returns an empty string when getStatus has no pwg_token.
    QString token();

    // Parented to the test object but deleted explicitly in cleanup, so each test function gets a
    // new server.
    TestPiwigoServer *m_server = nullptr;
    QNetworkAccessManager *m_network = nullptr;
};

namespace {
// 64 bytes: four fixed header bytes followed by 60 'j'. Several tests build larger bodies from it,
// such as the 84-byte photo in uploadAsyncKeepsEachChunk.
const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(60, 'j');

// Lower-case hex MD5, the form the server reports as md5sum and expects in chunk_sum and
// original_sum.
QString md5(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}
} // namespace

// Each test function gets a new server, so ids, sessions and the clock start over every time.
void TestPiwigoServerBehaviour::init()
{
    m_server = new TestPiwigoServer(this);
    // admin keeps the default status, which the upload tests show may upload; viewer, with
    // Status::Normal, is refused uploads with 401.
    m_server->addUser(QStringLiteral("admin"), QStringLiteral("secret"));
    m_server->addUser(QStringLiteral("viewer"), QStringLiteral("secret"),
                      TestPiwigoServer::Status::Normal);
    // Album 3 is the target of every upload and listing check below.
    m_server->addAlbum(3, QStringLiteral("Photos"));
    QVERIFY(m_server->start());
    m_network = new QNetworkAccessManager(this);
}

void TestPiwigoServerBehaviour::cleanup()
{
    // The manager goes first, taking any reply it still parents, before the server those replies
    // talk to.
    delete m_network;
    delete m_server;
}

QUrl TestPiwigoServerBehaviour::ws(const QString &query) const
{
    return QUrl(m_server->url() + QStringLiteral("/ws.php?") + query);
}

// Blocks for at most 30 s and then reads whatever arrived. A timeout is therefore seen as a wrong
// status or body in the caller's checks, not as an error of its own.
TestPiwigoServerBehaviour::Answer TestPiwigoServerBehaviour::wait(QNetworkReply *reply) const
{
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply that has already finished never emits finished again, so waiting on it would always
    // run out the full 30 s.
    if (!reply->isFinished())
        finished.wait(30000);
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.json = QJsonDocument::fromJson(answer.body).object();
    // Keys are lower-cased so header() can look them up in any case.
    for (const auto &pair : reply->rawHeaderPairs())
        answer.headers.insert(pair.first.toLower(), pair.second);
    // deleteLater rather than delete, since the reply may still be in use by the manager when wait
    // returns.
    reply->deleteLater();
    return answer;
}

TestPiwigoServerBehaviour::Answer TestPiwigoServerBehaviour::get(const QString &query)
{
    return wait(m_network->get(QNetworkRequest(ws(query))));
}

TestPiwigoServerBehaviour::Answer TestPiwigoServerBehaviour::post(const QString &query,
                                                                  const QByteArray &form)
{
    QNetworkRequest request(ws(query));
    // Without this content type the server would not read the body as form fields, and the methods
    // that require POST would answer as if no POST parameters had come.
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    return wait(m_network->post(request, form));
}

TestPiwigoServerBehaviour::Answer
TestPiwigoServerBehaviour::postMultipart(const QString &query,
                                         const QList<QPair<QString, QString>> &fields,
                                         const QString &fileField, const QByteArray &data)
{
    // Allocated on the heap because QNetworkAccessManager reads the multipart while the request is
    // sent; it must outlive this scope.
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &field : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(field.first));
        part.setBody(field.second.toUtf8());
        multipart->append(part);
    }
    if (!fileField.isEmpty()) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"; filename=\"blob\"").arg(fileField));
        part.setBody(data);
        multipart->append(part);
    }
    QNetworkReply *reply = m_network->post(QNetworkRequest(ws(query)), multipart);
    // Ties the multipart's lifetime to the reply, so it is freed once wait deletes the reply.
    multipart->setParent(reply);
    return wait(reply);
}

// A failed QCOMPARE here returns only from login. QTest still records the failure, but the calling
// test goes on.
void TestPiwigoServerBehaviour::login()
{
    const Answer answer = post(QStringLiteral("format=json&method=pwg.session.login"),
                               "username=admin&password=secret");
    QCOMPARE(answer.json.value(QLatin1String("result")).toBool(), true);
}

// Each call is one more request to the server, which matters where requests move photos out of the
// lounge.
QString TestPiwigoServerBehaviour::token()
{
    return get(QStringLiteral("format=json&method=pwg.session.getStatus"))
        .json.value(QLatin1String("result"))
        .toObject()
        .value(QLatin1String("pwg_token"))
        .toString();
}

void TestPiwigoServerBehaviour::jsonEncodesLikePhp_data()
{
    // typed is the album name as entered; name and nameRaw are the exact JSON fragments expected
    // after "name": and "name_raw": in the raw body.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("nameRaw");

    // Names are stored as typed, then json_encode'd: "name" with its tags stripped
    // (strip_tags), "name_raw" whole.
    QTest::addRow("accents and ampersand")
        << QStringLiteral("Zürich & Genève") << QByteArray(R"("Z\u00fcrich & Gen\u00e8ve")")
        << QByteArray(R"("Z\u00fcrich & Gen\u00e8ve")");
    // As with PHP's json_encode defaults, the slash is escaped as \/ while single quotes stay as
    // they are.
    QTest::addRow("slash, quotes, backslash")
        << QStringLiteral("a/b \"c\" 'd' \\e") << QByteArray(R"("a\/b \"c\" 'd' \\e")")
        << QByteArray(R"("a\/b \"c\" 'd' \\e")");
    QTest::addRow("beyond the BMP")
        << QStringLiteral("Cat 😺") << QByteArray(R"("Cat \ud83d\ude3a")")
        << QByteArray(R"("Cat \ud83d\ude3a")");
    QTest::addRow("tab and CJK") << QStringLiteral("東京\tnight")
                                 << QByteArray(R"("\u6771\u4eac\tnight")")
                                 << QByteArray(R"("\u6771\u4eac\tnight")");
    // Tag stripping removes <b>, </b> and <2024>, leaving two spaces between "Best" and "a". The
    // "< b" stays because a '<' followed by a space does not open a tag.
    QTest::addRow("tags") << QStringLiteral("<b>Best</b> <2024> a < b")
                          << QByteArray(R"("Best  a < b")")
                          << QByteArray(R"("<b>Best<\/b> <2024> a < b")");
}

void TestPiwigoServerBehaviour::jsonEncodesLikePhp()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, nameRaw);
    // Album 9 carries the name under test. Album 10 stays empty so the listing can be checked for
    // leaving it out.
    m_server->addAlbum(9, typed);
    m_server->addAlbum(10, QStringLiteral("Empty"));
    // The guest, as any user who is no administrator, sees albums with photos only.
    m_server->addPhoto(9, QStringLiteral("lake.jpg"));
    // Sent without login, so the answer is the guest's view.
    const Answer answer = get(QStringLiteral("format=json&method=pwg.categories.getList"));
    QCOMPARE(answer.status, 200);
    QVERIFY2(answer.body.contains("\"name\":" + name), answer.body.constData());
    QVERIFY2(answer.body.contains("\"name_raw\":" + nameRaw), answer.body.constData());
    // The album url uses the escaped slashes too, on the loopback host.
    QVERIFY2(answer.body.contains(R"("url":"http:\/\/127.0.0.1:)"), answer.body.constData());
    QVERIFY2(!answer.body.contains("Empty"), answer.body.constData());
}

void TestPiwigoServerBehaviour::newAlbumKeepsMarkupOnlyWithToken_data()
{
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<QString>("stored");
    // Decoded, the form's name is "Sea <2026> & <b>sun</b>". Without the token, removing <2026>,
    // <b> and </b> leaves "Sea  & sun", with two spaces.
    QTest::addRow("without the token") << false << "Sea  & sun";
    QTest::addRow("with the token") << true << "Sea <2026> & <b>sun</b>";
}

void TestPiwigoServerBehaviour::newAlbumKeepsMarkupOnlyWithToken()
{
    QFETCH(bool, withToken);
    QFETCH(QString, stored);
    login();
    // The name and the comment are percent-encoded by hand, since post() sends the form as given.
    QByteArray form = "name=Sea+%3C2026%3E+%26+%3Cb%3Esun%3C%2Fb%3E&comment=%3Ci%3Eone%3C%2Fi%3E";
    if (withToken)
        form += "&pwg_token=" + token().toLatin1();
    const Answer answer = post(QStringLiteral("format=json&method=pwg.categories.add"), form);
    QCOMPARE(answer.status, 200);
    // The new album's id from the answer, read back through the server's own accessor rather than
    // over HTTP.
    const int id = answer.json.value(QLatin1String("result")).toObject().value("id").toInt();
    const std::optional<TestPiwigoServer::Album> made = m_server->album(id);
    QVERIFY(made.has_value());
    QCOMPARE(made->name, stored);
    // The comment follows the same rule as the name: "<i>one</i>" is stripped to "one" unless the
    // token came with it.
    QCOMPARE(made->comment, withToken ? QStringLiteral("<i>one</i>") : QStringLiteral("one"));
}

void TestPiwigoServerBehaviour::errors_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("form"); // empty: a GET
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<int>("err");
    QTest::addColumn<QString>("message");

    // For most failures err repeats the HTTP status. The rows show where they part: a wrong
    // password is HTTP 200 with err 999, and a missing name is 200 with 1002.
    QTest::addRow("unknown method") << false << "format=json&method=pwg.nothing" << QByteArray()
                                    << 501 << 501 << "Method name is not valid";
    QTest::addRow("login by GET") << false
                                  << "format=json&method=pwg.session.login&username=admin&"
                                     "password=secret"
                                  << QByteArray() << 405 << 405 << "This method requires HTTP POST";
    QTest::addRow("wrong password")
        << false << "format=json&method=pwg.session.login"
        << QByteArray("username=admin&password=nope") << 200 << 999 << "Invalid username/password";
    QTest::addRow("guest adds an album") << false << "format=json&method=pwg.categories.add"
                                         << QByteArray("name=New") << 401 << 401 << "Access denied";
    QTest::addRow("no name") << true << "format=json&method=pwg.categories.add"
                             << QByteArray("comment=x") << 200 << 1002
                             << "Missing parameters: name";
    QTest::addRow("parent not a number")
        << true << "format=json&method=pwg.categories.add" << QByteArray("name=New&parent=abc")
        << 200 << 1003 << "parent must be an positive integer";
    // Logged in, yet a pwg_token that does not match the session's is refused with 403 before the
    // upload is looked at.
    QTest::addRow("wrong token") << true << "format=json&method=pwg.images.upload"
                                 << QByteArray("pwg_token=0123&category=3") << 403 << 403
                                 << "Invalid security token";
    QTest::addRow("unknown image")
        << true << "format=json&method=pwg.images.setInfo" << QByteArray("image_id=77&name=x")
        << 404 << 404 << "image_id not found";
    QTest::addRow("addSimple without a file")
        << true << "format=json&method=pwg.images.addSimple" << QByteArray("category=3") << 405
        << 405 << "The image (file) is missing";
}

void TestPiwigoServerBehaviour::errors()
{
    QFETCH(bool, loggedIn);
    QFETCH(QString, query);
    QFETCH(QByteArray, form);
    QFETCH(int, httpStatus);
    QFETCH(int, err);
    QFETCH(QString, message);
    if (loggedIn)
        login();
    // An empty form selects a GET with the query alone; any other form is POSTed as url-encoded.
    const Answer answer = form.isEmpty() ? get(query) : post(query, form);
    QCOMPARE(answer.status, httpStatus);
    QCOMPARE(answer.json.value(QLatin1String("stat")).toString(), QStringLiteral("fail"));
    QCOMPARE(answer.json.value(QLatin1String("err")).toInt(), err);
    QCOMPARE(answer.json.value(QLatin1String("message")).toString(), message);
}

void TestPiwigoServerBehaviour::chunksAreAppendedToLeftovers()
{
    // Chunked pwg.images.upload needs a session and its pwg_token, so both are fetched once for
    // every chunk below.
    login();
    const QString pwgToken = token();
    const QString query = QStringLiteral("format=json&method=pwg.images.upload");
    // Every call names the same file part and album 3; only name, chunk number, chunk count and
    // bytes change.
    const auto chunk = [&](const QString &name, int n, int chunks, const QByteArray &data) {
        return postMultipart(query,
                             {{QStringLiteral("name"), name},
                              {QStringLiteral("category"), QStringLiteral("3")},
                              {QStringLiteral("pwg_token"), pwgToken},
                              {QStringLiteral("chunk"), QString::number(n)},
                              {QStringLiteral("chunks"), QString::number(chunks)}},
                             QStringLiteral("file"), data);
    };
    // The same photo is stored more than once here: duplicates are not this test's concern.
    m_server->setDetectDuplicates(false);
    // A first attempt breaks off after its first chunk; the retry's chunk 0 goes after it.
    QCOMPARE(chunk("my_trip.jpg", 0, 2, jpeg.left(20)).body,
             QByteArray(R"({"stat":"ok","result":null})"));
    // The second chunk 0 does not restart the buffer for my_trip.jpg; it is appended, so 40 bytes
    // are now waiting.
    QCOMPARE(chunk("my_trip.jpg", 0, 2, jpeg.left(20)).body,
             QByteArray(R"({"stat":"ok","result":null})"));
    // Closing with chunk 1 adds jpeg.mid(20), 44 bytes. The stored photo is 20 + 20 + 44 = 84
    // bytes, not the 64 of jpeg.
    const Answer last = chunk("my_trip.jpg", 1, 2, jpeg.mid(20));
    const QJsonObject result = last.json.value(QLatin1String("result")).toObject();
    // The title is taken from the file name: the extension goes and the underscore becomes a
    // space.
    QCOMPARE(result.value(QLatin1String("name")).toString(), QStringLiteral("my trip"));
    // nb_photos comes back as a string, not a JSON number.
    QCOMPARE(result.value(QLatin1String("category")).toObject().value(QLatin1String("nb_photos")),
             QJsonValue(QStringLiteral("1")));
    // A leftover of another name is no concern of this one; one upload without chunks ("wb")
    // starts its buffer anew.
    QCOMPARE(chunk("other.jpg", 0, 2, QByteArray(7, 'x')).status, 200);
    // third.jpg leaves 9 bytes waiting, which the request with chunks 0 below must not pick up.
    QCOMPARE(chunk("third.jpg", 0, 2, QByteArray(9, 'y')).status, 200);
    // With a single chunk, the photo is stored at once from its own bytes.
    QCOMPARE(chunk("other2.jpg", 0, 1, jpeg).status, 200);
    // chunks=0 counts as an upload without chunks, so the 9 leftover bytes of third.jpg are
    // dropped and jpeg is stored alone.
    QCOMPARE(chunk("third.jpg", 0, 0, jpeg).status, 200);
    // The extension of the name decides whether Piwigo takes the file at all.
    const Answer noExtension = chunk("my_trip", 0, 1, jpeg);
    // No recognised extension: refused with 415 before anything is stored.
    QCOMPARE(noExtension.status, 415);
    QCOMPARE(noExtension.json.value(QLatin1String("message")).toString(),
             QStringLiteral("forbidden file type"));

    // Three photos: my_trip.jpg, other2.jpg and third.jpg. other.jpg never got its last chunk and
    // is not stored.
    const QList<TestPiwigoServer::StoredUpload> uploads = m_server->uploads();
    QCOMPARE(uploads.size(), 3);
    QCOMPARE(uploads.at(0).data, jpeg.left(20) + jpeg);
    // chunks counts the requests that built the photo: both chunk 0s and chunk 1.
    QCOMPARE(uploads.at(0).chunks, 3);
    QCOMPARE(uploads.at(0).category, 3);
    QCOMPARE(uploads.at(0).fileName, QStringLiteral("my_trip.jpg"));
    QCOMPARE(uploads.at(1).data, jpeg);
    QCOMPARE(uploads.at(2).data, jpeg);
    // What getInfo says of the stored photo: the md5 of the bytes it holds.
    const QJsonObject info = get(QStringLiteral("format=json&method=pwg.images.getInfo&image_id=%1")
                                     .arg(uploads.at(0).imageId))
                                 .json.value(QLatin1String("result"))
                                 .toObject();
    // getInfo reports the checksum of the 84 stored bytes, which differs from md5(jpeg). This
    // difference is how a client can tell a spoiled upload.
    QCOMPARE(info.value(QLatin1String("md5sum")).toString(), md5(jpeg.left(20) + jpeg));
    QCOMPARE(info.value(QLatin1String("file")).toString(), QStringLiteral("my_trip.jpg"));
}

void TestPiwigoServerBehaviour::uploadAsyncKeepsEachChunk()
{
    login();
    // Out of the lounge at once, so getInfo's answer names the album.
    m_server->setLoungeThreshold(INT_MAX);
    const QString query = QStringLiteral("format=json&method=pwg.images.uploadAsync");
    const QByteArray photo = jpeg + QByteArray(20, 'z'); // 84 bytes: chunks of 30, 30 and 24
    // Each chunk carries the checksum of its own bytes and, in original_sum, that of the whole
    // photo. original_sum is what groups chunks into one set.
    const auto chunk = [&](int n, const QByteArray &data, const QString &originalSum) {
        return postMultipart(query,
                             {{QStringLiteral("chunk"), QString::number(n)},
                              {QStringLiteral("chunk_sum"), md5(data)},
                              {QStringLiteral("chunks"), QStringLiteral("3")},
                              {QStringLiteral("original_sum"), originalSum},
                              {QStringLiteral("category"), QStringLiteral("3")},
                              {QStringLiteral("filename"), QStringLiteral("Köln_1.jpg")},
                              {QStringLiteral("name"), QStringLiteral("Cathedral")}},
                             QStringLiteral("file"), data);
    };
    // Reads result.message, where uploadAsync lists the chunks it already holds for a set.
    const auto message = [](const Answer &answer) {
        return answer.json.value(QLatin1String("result"))
            .toObject()
            .value(QLatin1String("message"))
            .toString();
    };
    // Any order; a chunk sent again replaces its file.
    QCOMPARE(message(chunk(2, photo.mid(60), md5(photo))), QStringLiteral("chunks uploaded = 3"));
    // The list is one-based and sorted: chunk 2, held already, shows as 3, and chunk 0 as 1,
    // giving "1,3".
    QCOMPARE(message(chunk(0, photo.left(30), md5(photo))),
             QStringLiteral("chunks uploaded = 1,3"));
    // Sending chunk 0 again replaces its file, so the list does not grow.
    QCOMPARE(message(chunk(0, photo.left(30), md5(photo))),
             QStringLiteral("chunks uploaded = 1,3"));
    // A chunk whose bytes are not those of chunk_sum is refused and its file removed.
    QByteArray wrong = photo.mid(30, 30);
    // chunk_sum is taken over the 30 bytes of wrong, but 31 bytes are sent, so the checksums
    // cannot match. Because original_sum is md5(photo), this chunk belongs to the set built above.
    const Answer mismatch = postMultipart(query,
                                          {{QStringLiteral("chunk"), QStringLiteral("0")},
                                           {QStringLiteral("chunk_sum"), md5(wrong)},
                                           {QStringLiteral("chunks"), QStringLiteral("3")},
                                           {QStringLiteral("original_sum"), md5(photo)},
                                           {QStringLiteral("category"), QStringLiteral("3")},
                                           {QStringLiteral("filename"), QStringLiteral("x.jpg")}},
                                          QStringLiteral("file"), wrong + "!");
    // The mismatch is reported with HTTP 500, not 200 with a fail body.
    QCOMPARE(mismatch.status, 500);
    QCOMPARE(mismatch.json.value(QLatin1String("message")).toString(),
             QStringLiteral("MD5 checksum chunk file mismatched"));
    // The refused chunk took the place of chunk 1 (sent as chunk 0): that file is gone too.
    QCOMPARE(message(chunk(2, photo.mid(60), md5(photo))), QStringLiteral("chunks uploaded = 3"));
    // Re-sending chunk 0 restores the list the refused chunk had cut short.
    QCOMPARE(message(chunk(0, photo.left(30), md5(photo))),
             QStringLiteral("chunks uploaded = 1,3"));

    // The last one merges them, checks the whole and answers as pwg.images.getInfo.
    const Answer done = chunk(1, photo.mid(30, 30), md5(photo));
    // The final chunk's answer is the photo's getInfo, read here as result.
    const QJsonObject info = done.json.value(QLatin1String("result")).toObject();
    QCOMPARE(info.value(QLatin1String("md5sum")).toString(), md5(photo));
    QCOMPARE(info.value(QLatin1String("file")).toString(), QStringLiteral("Köln_1.jpg"));
    QCOMPARE(info.value(QLatin1String("name")).toString(), QStringLiteral("Cathedral"));
    // The album shows up only because the lounge threshold set at the top lets the photo leave the
    // lounge at once.
    QCOMPARE(info.value(QLatin1String("categories")).toArray().first().toObject().value("id"),
             QJsonValue(3));
    QCOMPARE(m_server->uploads().size(), 1);
    QCOMPARE(m_server->uploads().first().data, photo);
    QCOMPARE(m_server->uploads().first().method, QStringLiteral("pwg.images.uploadAsync"));
    // The id in the answer is the one the server recorded for the stored upload.
    QCOMPARE(m_server->uploads().first().imageId, info.value(QLatin1String("id")).toInt());

    // Chunks that do not make the photo announced: refused after the merge, the chunks gone.
    QCOMPARE(message(chunk(0, photo.left(30), md5(jpeg))), QStringLiteral("chunks uploaded = 1"));
    // The set is keyed by md5(jpeg) this time, which is why the list starts over at "1" instead of
    // joining the chunks above.
    QCOMPARE(message(chunk(1, photo.mid(30, 30), md5(jpeg))),
             QStringLiteral("chunks uploaded = 1,2"));
    // Each chunk's own checksum holds, including this one of 24 'q', so the failure comes only
    // when the merged 84 bytes are checked against md5(jpeg).
    const Answer merged = chunk(2, QByteArray(24, 'q'), md5(jpeg));
    QCOMPARE(merged.status, 500);
    QCOMPARE(merged.json.value(QLatin1String("message")).toString(),
             QStringLiteral("MD5 checksum merged file mismatched"));
    // Only chunk 1, sent just now, is listed: the failed merge removed every chunk of that set.
    QCOMPARE(message(chunk(1, photo.mid(30, 30), md5(jpeg))),
             QStringLiteral("chunks uploaded = 2"));
    // Neither the refused chunk nor the failed merge stored a photo.
    QCOMPARE(m_server->uploads().size(), 1);
}

void TestPiwigoServerBehaviour::uploadAsyncLogsInAndNeedsVersion11()
{
    const QString query = QStringLiteral("format=json&method=pwg.images.uploadAsync");
    // Sends one whole-photo chunk with no prior login. username and password, when given, go into
    // the same multipart request.
    const auto upload = [&](const QString &user, const QString &password) {
        QList<QPair<QString, QString>> fields{
            {QStringLiteral("chunk"), QStringLiteral("0")},
            {QStringLiteral("chunk_sum"), md5(jpeg)},
            {QStringLiteral("chunks"), QStringLiteral("1")},
            {QStringLiteral("original_sum"), md5(jpeg)},
            {QStringLiteral("category"), QStringLiteral("3")},
            {QStringLiteral("filename"), QStringLiteral("a.jpg")}};
        // An empty user sends no credentials at all, so the request runs as the guest.
        if (!user.isEmpty())
            fields += {{QStringLiteral("username"), user}, {QStringLiteral("password"), password}};
        return postMultipart(query, fields, QStringLiteral("file"), jpeg);
    };
    // Without a session: the guest, unless the request brings an administrator's login.
    QCOMPARE(upload({}, {}).status, 401);
    // A wrong password inside the request fails as a login does, with err 999.
    const Answer refused = upload(QStringLiteral("admin"), QStringLiteral("wrong"));
    QCOMPARE(refused.json.value(QLatin1String("err")).toInt(), 999);
    // Correct credentials of a user without upload rights still get 401.
    QCOMPARE(upload(QStringLiteral("viewer"), QStringLiteral("secret")).status, 401);
    const Answer stored = upload(QStringLiteral("admin"), QStringLiteral("secret"));
    QCOMPARE(stored.json.value(QLatin1String("stat")).toString(), QStringLiteral("ok"));
    // Only the admin request stored a photo.
    QCOMPARE(m_server->uploads().size(), 1);

    // The version read back over HTTP through getStatus, not from the server object.
    const auto version = [this] {
        return get(QStringLiteral("format=json&method=pwg.session.getStatus"))
            .json.value(QLatin1String("result"))
            .toObject()
            .value(QLatin1String("version"))
            .toString();
    };
    // reflection.getMethodList lists what the server accepts; clients can use it to choose between
    // uploadAsync and upload.
    const auto methods = [this] {
        return get(QStringLiteral("format=json&method=reflection.getMethodList"))
            .json.value(QLatin1String("result"))
            .toObject()
            .value(QLatin1String("methods"))
            .toArray();
    };
    // A server that was never given a version reports 16.4.0.
    QCOMPARE(version(), QStringLiteral("16.4.0"));
    QVERIFY(methods().contains(QJsonValue(QStringLiteral("pwg.images.uploadAsync"))));
    // The switch takes effect on the very next request, with no restart.
    m_server->setVersion(QStringLiteral("10.1.0"));
    QCOMPARE(version(), QStringLiteral("10.1.0"));
    QVERIFY(!methods().contains(QJsonValue(QStringLiteral("pwg.images.uploadAsync"))));
    QVERIFY(methods().contains(QJsonValue(QStringLiteral("pwg.images.upload"))));
    // Under 10.1.0 uploadAsync is simply an unknown method: 501, and nothing stored.
    const Answer unknown = upload(QStringLiteral("admin"), QStringLiteral("secret"));
    QCOMPARE(unknown.status, 501);
    QCOMPARE(unknown.json.value(QLatin1String("message")).toString(),
             QStringLiteral("Method name is not valid"));
    QCOMPARE(m_server->uploads().size(), 1);
}

void TestPiwigoServerBehaviour::sessionCookie()
{
    const Answer first = get(QStringLiteral("format=json&method=pwg.session.getStatus"));
    // The very first request, made without a cookie, gets a guest session cookie named pwg_id.
    const QList<QNetworkCookie> guest = QNetworkCookie::parseCookies(first.header("Set-Cookie"));
    QCOMPARE(guest.size(), 1);
    QCOMPARE(guest.at(0).name(), QByteArray("pwg_id"));
    // The cookie is scoped to the /piwigo/ path and marked HttpOnly.
    QCOMPARE(guest.at(0).path(), QStringLiteral("/piwigo/"));
    QVERIFY(guest.at(0).isHttpOnly());

    // Logging in sets a new cookie whose value differs from the guest's.
    const Answer loggedIn = post(QStringLiteral("format=json&method=pwg.session.login"),
                                 "username=viewer&password=secret");
    const QList<QNetworkCookie> user = QNetworkCookie::parseCookies(loggedIn.header("Set-Cookie"));
    QCOMPARE(user.size(), 1);
    QVERIFY(user.at(0).value() != guest.at(0).value());
    // The network manager sent the new cookie back on its own, so this getStatus sees the
    // logged-in viewer.
    const QJsonObject status = get(QStringLiteral("format=json&method=pwg.session.getStatus"))
                                   .json.value("result")
                                   .toObject();
    QCOMPARE(status.value(QLatin1String("status")).toString(), QStringLiteral("normal"));
    // upload_form_chunk_size is absent for a user who is not an administrator.
    QVERIFY(!status.contains(QLatin1String("upload_form_chunk_size")));

    // A session the server forgot: the same cookie is now the guest's, with no new cookie.
    m_server->expireSessions();
    // The old cookie is still sent, but it now names a guest session.
    const Answer expired = get(QStringLiteral("format=json&method=pwg.session.getStatus"));
    QCOMPARE(expired.json.value("result").toObject().value("username").toString(),
             QStringLiteral("guest"));
    // No Set-Cookie comes back, so a client cannot see from headers alone that its login is gone.
    QVERIFY(expired.header("Set-Cookie").isEmpty());
}

void TestPiwigoServerBehaviour::postOverLimitLosesItsParameters()
{
    login();
    // With these limits, a POST carrying the 64-byte jpeg passes and one 8192 bytes longer does
    // not.
    m_server->setUploadLimits(0, 4096);
    const QString query = QStringLiteral("format=json&method=pwg.images.addSimple");
    // The small POST stays under the limits and stores a photo.
    const Answer small = postMultipart(query, {{QStringLiteral("category"), QStringLiteral("3")}},
                                       QStringLiteral("image"), jpeg);
    QCOMPARE(small.json.value(QLatin1String("stat")).toString(), QStringLiteral("ok"));

    // PHP drops the whole body: no POST parameters, so no POST as far as Piwigo can tell.
    const Answer large = postMultipart(query, {{QStringLiteral("category"), QStringLiteral("3")}},
                                       QStringLiteral("image"), jpeg + QByteArray(8192, 'j'));
    // Over the limit, the request is answered as a GET would be: 405.
    QCOMPARE(large.status, 405);
    QCOMPARE(large.json.value(QLatin1String("message")).toString(),
             QStringLiteral("This method requires HTTP POST"));
    // The oversized photo was not stored.
    QCOMPARE(m_server->uploads().size(), 1);

    // format is read from the query string alone; in the body it leaves the XML answer.
    const Answer xml = post(QStringLiteral("method=pwg.session.getStatus"), "format=json");
    // The body's format=json is ignored, so the answer is XML.
    QVERIFY2(xml.body.startsWith("<?xml version=\"1.0\"?>\n<rsp stat=\"ok\">"),
             xml.body.constData());
}

// Each call is itself a request that is not an upload, so it also runs the lounge check.
int TestPiwigoServerBehaviour::photosInAlbum()
{
    const QJsonArray albums = get(QStringLiteral("format=json&method=pwg.categories.getList"))
                                  .json.value(QLatin1String("result"))
                                  .toObject()
                                  .value(QLatin1String("categories"))
                                  .toArray();
    for (const QJsonValue &album : albums) {
        if (album.toObject().value(QLatin1String("id")).toInt() == 3)
            return album.toObject().value(QLatin1String("nb_images")).toInt();
    }
    // -1 when album 3 is not in the listing at all.
    return -1;
}

// check_lounge runs before every request but an upload: a photo waits out of its album until
// one comes over five minutes after it arrived, or until pwg.images.uploadCompleted.
void TestPiwigoServerBehaviour::loungeHoldsPhotosForFiveMinutes()
{
    login();
    const QString pwgToken = token();
    const QString query = QStringLiteral("format=json&method=pwg.images.addSimple");
    // Stored, but held in the lounge, outside album 3.
    QCOMPARE(postMultipart(query, {{QStringLiteral("category"), QStringLiteral("3")}},
                           QStringLiteral("image"), jpeg)
                 .json.value(QLatin1String("stat")),
             QJsonValue(QStringLiteral("ok")));
    // Zero because the photo still waits in the lounge.
    QCOMPARE(photosInAlbum(), 0);
    // 290 s, still under five minutes.
    m_server->advanceClock(290);
    QCOMPARE(photosInAlbum(), 0);
    // 310 s in all, now past five minutes, but no request has come yet to empty the lounge.
    m_server->advanceClock(20);
    // An upload's request does not empty it.
    postMultipart(QStringLiteral("format=json&method=pwg.images.upload"),
                  {{QStringLiteral("name"), QStringLiteral("b.jpg")},
                   {QStringLiteral("category"), QStringLiteral("3")},
                   {QStringLiteral("pwg_token"), pwgToken},
                   {QStringLiteral("chunk"), QStringLiteral("0")},
                   {QStringLiteral("chunks"), QStringLiteral("2")}},
                  QStringLiteral("file"), jpeg.left(10));
    // photosIn reads the server directly, not over HTTP, so it shows the lounge untouched by the
    // upload request.
    QCOMPARE(m_server->photosIn(3), QList<int>());
    // The getList request is not an upload, so it empties the lounge before answering. The
    // unfinished b.jpg chunk adds nothing.
    QCOMPARE(photosInAlbum(), 1);

    // A second photo waits until the upload is declared complete, with the wrong token not.
    QCOMPARE(postMultipart(query, {{QStringLiteral("category"), QStringLiteral("3")}},
                           QStringLiteral("image"), jpeg + "other")
                 .json.value(QLatin1String("stat")),
             QJsonValue(QStringLiteral("ok")));
    const QString completed = QStringLiteral("format=json&method=pwg.images.uploadCompleted");
    // uploadCompleted checks the token first: 403, and the photo stays in the lounge.
    QCOMPARE(post(completed, "image_id=2&category_id=3&pwg_token=0123").status, 403);
    QCOMPARE(photosInAlbum(), 1);
    // image_id=2 is the second addSimple photo; the unfinished b.jpg chunk took no id.
    const Answer done =
        post(completed, "image_id=2&category_id=3&pwg_token=" + pwgToken.toLatin1());
    // The ids in moved_from_lounge come back as strings.
    QVERIFY2(done.body.contains(R"("moved_from_lounge":[{"image_id":"2","category_id":"3"}])"),
             done.body.constData());
    QCOMPARE(photosInAlbum(), 2);
}

// uniqueness_mode md5sum: pwg.images.exist answers by checksum, and a photo whose bytes are
// there already is that photo, put into one more album and given the new texts.
void TestPiwigoServerBehaviour::duplicatesAreFoundByTheirBytes()
{
    login();
    // The photo is placed with known bytes, file name, title and comment, so its checksum is
    // md5(jpeg).
    const int portrait =
        m_server->addPhoto(3, jpeg, QStringLiteral("p.jpg"), QStringLiteral("Portrait"),
                           QStringLiteral("Only two lines"));
    m_server->addAlbum(4, QStringLiteral("More"));
    // Hex MD5 as bytes, to splice into the form and into the expected JSON.
    const QByteArray md5 = QCryptographicHash::hash(jpeg, QCryptographicHash::Md5).toHex();
    // Thirty-two hex characters that match no stored photo.
    const QByteArray other = QByteArray(32, 'a');
    const Answer exist = post(QStringLiteral("format=json&method=pwg.images.exist"),
                              "md5sum_list=" + md5 + "%2C" + other);
    // A known checksum maps to its photo id as a string; an unknown one maps to null.
    QCOMPARE(exist.body, R"({"stat":"ok","result":{")" + md5 + R"(":")" +
                             QByteArray::number(portrait) + R"(",")" + other + R"(":null}})");

    // The same bytes again, under another album and title.
    const Answer added = postMultipart(QStringLiteral("format=json&method=pwg.images.addSimple"),
                                       {{QStringLiteral("category"), QStringLiteral("4")},
                                        {QStringLiteral("name"), QStringLiteral("Dup second")}},
                                       QStringLiteral("image"), jpeg);
    // The held photo's id comes from the database: a string.
    QCOMPARE(added.json.value("result").toObject().value("image_id").toString(),
             QString::number(portrait));
    // No new upload is recorded; the existing photo is reused.
    QVERIFY(m_server->uploads().isEmpty());
    // The texts sent with the duplicate replace the photo's own.
    QCOMPARE(m_server->photo(portrait).name, QStringLiteral("Dup second"));
    QCOMPARE(m_server->loungeSize(), 1);

    // setInfo's categories: appended, or replacing; an unknown album changes nothing.
    const QByteArray setInfo = "image_id=" + QByteArray::number(portrait) + "&categories=";
    const QString query = QStringLiteral("format=json&method=pwg.images.setInfo");
    // A semicolon list that includes the unknown album 77 leaves the albums at {3}.
    post(query, setInfo + "4%3B77");
    QCOMPARE(m_server->photo(portrait).albums, QList<int>({3}));
    // With a comma, 4 is appended; 2, which no album has, does not appear.
    post(query, setInfo + "4%2C2");
    QCOMPARE(m_server->photo(portrait).albums, QList<int>({3, 4}));
    // Replace mode swaps the whole list for album 4 alone.
    post(query, setInfo + "4&multiple_value_mode=replace");
    QCOMPARE(m_server->photo(portrait).albums, QList<int>({4}));
    // setInfo calls that send no comment leave the existing one in place.
    QCOMPARE(m_server->photo(portrait).comment, QStringLiteral("Only two lines"));
}

// Generates main, which runs every private slot in declaration order with init and cleanup around
// each, without a GUI application object.
QTEST_GUILESS_MAIN(TestPiwigoServerBehaviour)
void TestPiwigoServerBehaviour::oddAnswersOfPiwigo16()
{
    // Logged in as admin, so the uploads below are allowed.
    login();
    // Compressed for a client that takes gzip (Qt asks for it and decodes it).
    const Answer status = get(QStringLiteral("format=json&method=pwg.session.getStatus"));
    // The header still says gzip although Qt has already decoded the body that follows.
    QCOMPARE(status.header("Content-Encoding"), QByteArray("gzip"));
    // The JSON parsed, which shows the body was decoded.
    QCOMPARE(status.json.value("stat").toString(), QStringLiteral("ok"));

    // Into an album that does not exist: stored under the column's largest value, "ok".
    const Answer gone = postMultipart(QStringLiteral("format=json&method=pwg.images.addSimple"),
                                      {{QStringLiteral("category"), QStringLiteral("9")}},
                                      QStringLiteral("image"), jpeg);
    // Album 9 does not exist, yet the answer is "ok" and the photo is stored.
    QCOMPARE(gone.json.value("stat").toString(), QStringLiteral("ok"));
    QVERIFY(gone.json.value("result").toObject().value("url").toString().endsWith("/categories"));
    // The stored upload's category is the server's MissingAlbum value.
    QCOMPARE(m_server->uploads().last().category, TestPiwigoServer::MissingAlbum);
    const int id = m_server->uploads().last().imageId;

    // setInfo into it: HTTP 500 with an "ok" body, nothing changed.
    const Answer linked =
        post(QStringLiteral("format=json&method=pwg.images.setInfo"),
             "image_id=" + QByteArray::number(id) + "&categories=9&multiple_value_mode=append");
    // HTTP 500, yet the body says "ok"; a client must weigh the status and the body separately.
    QCOMPARE(linked.status, 500);
    QCOMPARE(linked.json.value("stat").toString(), QStringLiteral("ok"));
    // The photo is still in no album.
    QVERIFY(m_server->photo(id).albums.isEmpty());

    // An emoji in a title: PHP's fatal error page, HTTP 200, after the photo was stored.
    QByteArray other = jpeg;
    // Different bytes from the earlier photo, so duplicate detection by checksum does not catch
    // this upload.
    other.append("more");
    const Answer emoji =
        postMultipart(QStringLiteral("format=json&method=pwg.images.addSimple"),
                      {{QStringLiteral("category"), QStringLiteral("3")},
                       {QStringLiteral("name"), QString::fromUtf8("Beach \xF0\x9F\x98\x80")}},
                      QStringLiteral("image"), other);
    // A fatal error, yet HTTP 200 and an HTML body, so json is empty and only the body can tell.
    QCOMPARE(emoji.status, 200);
    QVERIFY(emoji.body.contains("<b>Fatal error</b>:  Uncaught mysqli_sql_exception: Incorrect "
                                "string value: '\\xF0\\x9F\\x98\\x80' for column "
                                "`piwigo`.`piwigo_images`.`name` at row 1"));
    // The photo was stored before the error, so there are now two uploads.
    QCOMPARE(m_server->uploads().size(), 2);
    // The title was not saved; the photo keeps the file part's name.
    QCOMPARE(m_server->photo(m_server->uploads().last().imageId).name, QStringLiteral("blob"));

    // uploadCompleted without image_id: PHP 8's notice, then the answer.
    const Answer completed = post(QStringLiteral("format=json&method=pwg.images.uploadCompleted"),
                                  "pwg_token=" + token().toLatin1() + "&category_id=3");
    // The notice text comes before the JSON, so json stays empty and callers must search the body
    // for the answer.
    QVERIFY(completed.body.startsWith("<br />\n<b>Deprecated</b>:  preg_split()"));
    QVERIFY(completed.body.contains("{\"stat\":\"ok\""));
}

#include "tst_piwigoserver.moc"
