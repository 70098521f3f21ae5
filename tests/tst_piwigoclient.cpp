/*
 * Runs PiwigoClient and GallerySession against TestPiwigoServer over loopback and checks logins,
 * album lists, uploads in one request or in chunks, retries after broken connections, duplicates,
 * refusals, ended sessions and detection of the server kind, with a Gallery2 test server alongside
 * where kinds are told apart. init() builds a fresh server with two users and four albums before
 * each test; tests then set its chunk size, reported version or faults, run a command and compare
 * the server's records of requests and stored photos. Helpers start a command and wait with
 * QSignalSpy on the client's finished signal, whose first argument is true when the command
 * failed.
 */
#include <QSignalSpy>
#include <QTest>

#include "gallery/albumroles.h"
#include "gallery/albumtreemodel.h"
#include "gallery/connectionsettings.h"
#include "gallery/galleryanswer.h"
#include "gallery/gallerysession.h"
#include "gallery/newalbuminfo.h"
#include "gallery/piwigoanswer.h"
#include "gallery/piwigoclient.h"
#include "gallery/remotegallery.h"
#include "gallery/sendfileinfo.h"
#include "gallery/uploaddata.h"
#include "testgalleryserver.h"
#include "testpiwigoserver.h"

// Lets a QVariant hold a GalleryFailure, so the failed signal's argument can be read back with
// value<GalleryFailure>() from a QSignalSpy.
Q_DECLARE_METATYPE(GalleryFailure)

namespace {

// A JPEG's start (Piwigo refuses other file types) and bytes that show any shift, loss or
// doubling of a piece.
QByteArray photoBytes(int size, int seed = 1)
{
    // Uninitialized is enough because the loop writes every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    // Multiplying by an odd constant is one-to-one modulo 2^32, so different seeds start the
    // generator in different states and give different photos; the tests rely on that to make a
    // photo the gallery does or does not already hold.
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        // Each byte is the top eight bits of the next linear congruential state.
        bytes[i] = char(x >> 24);
    }
    // Three bytes replaced by three keep the size; the data now begins with the JPEG
    // start-of-image marker.
    bytes.replace(0, 3, "\xFF\xD8\xFF");
    return bytes;
}

// The tree as "title{child,child},title", depth first.
QString treeText(const QAbstractItemModel &model, const QModelIndex &parent = {})
{
    QStringList rows;
    // Depth first: siblings are joined by commas and children go in braces, e.g. Holidays{Zürich &
    // Genève},Work for a tree where Work has no children.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QString text = index.data().toString();
        if (model.rowCount(index) > 0)
            text += QLatin1Char('{') + treeText(model, index) + QLatin1Char('}');
        rows.append(text);
    }
    return rows.join(QLatin1Char(','));
}

SendFileInfo named(const QString &fileName)
{
    SendFileInfo info;
    info.file_name = fileName;
    // The caption is the file name too, so these photos are sent with a title unless a test
    // changes it; the other fields keep their defaults.
    info.caption = fileName;
    return info;
}

} // namespace

// The Piwigo client and the session's use of it, over loopback to the Piwigo test server, which
// answers as Piwigo 16 does (or an older one where a test says so). Links the gallery library
// alone.
class tst_PiwigoClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void loginAndAlbums();
    void albumTitlesAsTyped_data();
    void albumTitlesAsTyped();
    void readOnlyForNonAdministrators_data();
    void readOnlyForNonAdministrators();
    void apiKeyLogsInAsItsUser_data();
    void apiKeyLogsInAsItsUser();
    void wrongPassword();
    void untitledPhotoTakesPiwigosTitle_data();
    void untitledPhotoTakesPiwigosTitle();
    void smallPhotoGoesInOneRequest();
    void largePhotoGoesInChunks_data();
    void largePhotoGoesInChunks();
    void chunkLostThenSentAgain_data();
    void chunkLostThenSentAgain();
    void chunksOfAnotherSizeAreSentAgain();
    void fileNameGoesAsUtf8_data();
    void fileNameGoesAsUtf8();
    void lostAnswerTellsWhetherThePhotoMayBeStored_data();
    void lostAnswerTellsWhetherThePhotoMayBeStored();
    void photoFileChangedWhileSent();
    void photoTheGalleryHasIsNotSent_data();
    void photoTheGalleryHasIsNotSent();
    void runEndTakesPhotosOutOfTheLounge();
    void deletedAlbumIsNoticed_data();
    void deletedAlbumIsNoticed();
    void fourByteCharactersAreNamed_data();
    void fourByteCharactersAreNamed();
    void albumNameWithEmojiIsNamed();
    void oddAnswersOfARealPiwigo_data();
    void oddAnswersOfARealPiwigo();
    void refusals_data();
    void refusals();
    void endedSessionIsNoticed_data();
    void endedSessionIsNoticed();
    void newAlbum_data();
    void newAlbum();
    void probeTellsTheKinds();
    void sessionFindsTheKind_data();
    void sessionFindsTheKind();
    void sessionRenewsAnEndedSession();
    void rememberedKindThatNoLongerFitsIsProbedAgain();

private:
    bool login(PiwigoClient *client, const QString &user = QStringLiteral("anna"));
    /// Loads the albums into model; false when the command did not end without a failure.
    bool loadAlbums(PiwigoClient *client, AlbumTreeModel *model);
    /// Sends data; false when the command did not end without a transport failure.
    bool sendFile(PiwigoClient *client, const QString &album, const SendFileInfo &info,
                  const UploadData &data, GallerySendFileAnswer *answer);

    // Replaced in init(), which Qt Test calls before each test function and each data row, so no
    // records, faults, photos or albums carry over.
    std::unique_ptr<TestPiwigoServer> m_server;
};

void tst_PiwigoClient::init()
{
    m_server = std::make_unique<TestPiwigoServer>();
    QVERIFY(m_server->start());
    // anna, with the default status, is the administrator the tests log in as; bob is a normal
    // user.
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    m_server->addUser(QStringLiteral("bob"), QStringLiteral("pw"),
                      TestPiwigoServer::Status::Normal);
    // Album ids are fixed so tests can name them: 1 and 2 at the top, 4 under 1, 7 under 4; the
    // final true on Work makes it the album loginAndAlbums calls private.
    m_server->addAlbum(1, QStringLiteral("Holidays"));
    m_server->addAlbum(4, QStringLiteral("Zürich & Genève"), 1);
    m_server->addAlbum(7, QStringLiteral("Tom's <b>best</b>"), 4);
    m_server->addAlbum(2, QStringLiteral("Work"), 0, QString(), true);
}

bool tst_PiwigoClient::login(PiwigoClient *client, const QString &user)
{
    GalleryLoginAnswer answer;
    QSignalSpy finished(client, &GalleryBackend::login_finished);
    // Only bob gets "pw"; any other user name is given anna's password.
    const QString password =
        user == QLatin1String("bob") ? QStringLiteral("pw") : QStringLiteral("s3cret");
    // False when the command is refused at once, no signal comes within 10 s, the signal reports
    // failure, or the server's status is not 0.
    if (!client->login(m_server->url(), user, password, &answer) || !finished.wait(10000))
        return false;
    return !finished.first().first().toBool() && answer.m_status == 0;
}

bool tst_PiwigoClient::sendFile(PiwigoClient *client, const QString &album,
                                const SendFileInfo &info, const UploadData &data,
                                GallerySendFileAnswer *answer)
{
    QSignalSpy finished(client, &GalleryBackend::send_file_finished);
    if (!client->send_file(album, info, data, answer))
        return false;
    // Waits up to 20 s and checks only the failure flag; the answer's status is left to the
    // caller, since refusals and emoji rows end with it non-zero.
    return finished.wait(20000) && !finished.first().first().toBool();
}

void tst_PiwigoClient::loginAndAlbums()
{
    PiwigoClient client;
    QVERIFY(login(&client));
    // With no chunk size set on the server, the client settles on 500 KB chunks after login.
    QCOMPARE(client.chunk_bytes(), qint64(500 * 1024));

    AlbumTreeModel model;
    GalleryGetAlbumAnswer answer;
    answer.m_model = &model;
    QSignalSpy finished(&client, &GalleryBackend::get_albums_finished);
    QVERIFY(client.get_albums(&answer));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(answer.m_status, 0);
    // The root album is "0", the parent id that top-level albums are added with.
    QCOMPARE(answer.m_root_name, QStringLiteral("0"));
    QCOMPARE(model.rowCount(), 2);
    const QModelIndex holidays = model.index(0, 0);
    QCOMPARE(holidays.data().toString(), QStringLiteral("Holidays"));
    const QModelIndex zurich = model.index(0, 0, holidays);
    QCOMPARE(zurich.data().toString(), QStringLiteral("Zürich & Genève"));
    QCOMPARE(zurich.data(AlbumNameRole).toString(), QStringLiteral("4"));
    // Shown as typed, markup and all: a title is text.
    QCOMPARE(model.index(0, 0, zurich).data().toString(), QStringLiteral("Tom's <b>best</b>"));
    QVERIFY(model.index(0, 0, zurich).data(TagsSupportedRole).toBool());
    // The private album is the administrator's to see.
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("Work"));
}

bool tst_PiwigoClient::loadAlbums(PiwigoClient *client, AlbumTreeModel *model)
{
    GalleryGetAlbumAnswer answer;
    answer.m_model = model;
    QSignalSpy finished(client, &GalleryBackend::get_albums_finished);
    if (!client->get_albums(&answer) || !finished.wait(10000))
        return false;
    return !finished.first().first().toBool() && answer.m_status == 0;
}

void tst_PiwigoClient::albumTitlesAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    // Piwigo's "name" has the tags stripped (PHP's strip_tags); "name_raw" is the title.
    QTest::addRow("angle brackets") << "Family's \"best\" <2024>"
                                    << "Family's \"best\" <2024>";
    QTest::addRow("markup") << "<b>Bold</b> & <i>brave</i>"
                            << "<b>Bold</b> & <i>brave</i>";
    QTest::addRow("tag never closed") << "Sale <50% off"
                                      << "Sale <50% off";
    QTest::addRow("less-than and a space") << "a < b"
                                           << "a < b";
    // The web pages print the title as HTML: an entity typed shows as its character.
    QTest::addRow("entity") << "Fish &amp; chips"
                            << "Fish & chips";
}

void tst_PiwigoClient::albumTitlesAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);

    // Album 9 goes at the top level; findAlbum looks it up by id, so its row does not matter.
    m_server->addAlbum(9, typed);
    PiwigoClient client;
    QVERIFY(login(&client));
    AlbumTreeModel model;
    QVERIFY(loadAlbums(&client, &model));
    const QModelIndex album = model.findAlbum(QStringLiteral("9"));
    QVERIFY(album.isValid());
    QCOMPARE(album.data().toString(), shown);
    // The tooltip must show the title the same way as the display text.
    QCOMPARE(album.data(Qt::ToolTipRole).toString(), shown);
}

void tst_PiwigoClient::readOnlyForNonAdministrators_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<bool>("writable");

    // Piwigo hides albums without photos in or below them from all but administrators.
    QTest::addRow("administrator") << "anna"
                                   << "Holidays{Zürich & Genève{Tom's <b>best</b>}},Work" << true;
    QTest::addRow("normal user") << "bob"
                                 << "Holidays{Zürich & Genève}" << false;
}

void tst_PiwigoClient::readOnlyForNonAdministrators()
{
    QFETCH(QString, user);
    QFETCH(QString, tree);
    QFETCH(bool, writable);

    // The photo in album 4 keeps 4 and its parent 1 visible to bob; Tom's and Work stay empty and
    // drop from his tree.
    m_server->addPhoto(4, QStringLiteral("lake.jpg"));
    GallerySession session;
    ConnectionSettings settings;
    settings.url = m_server->url();
    settings.serverType = ServerType::Piwigo;
    settings.login = user;
    settings.password =
        user == QLatin1String("bob") ? QStringLiteral("pw") : QStringLiteral("s3cret");
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy failed(&session, &GallerySession::failed);
    // connectTo only starts the work; login and the album list follow later, hence the wait for
    // albumsLoaded.
    QVERIFY(session.connectTo(settings));
    QVERIFY(loaded.wait(10000));
    QVERIFY(failed.isEmpty());
    AlbumTreeModel *model = session.albumModel();
    QCOMPARE(treeText(*model), tree);
    // "*" with MatchWildcard, MatchRecursive and -1 hits collects every album at every depth,
    // starting from the first top row.
    const QModelIndexList all =
        model->match(model->index(0, 0), Qt::DisplayRole, QStringLiteral("*"), -1,
                     Qt::MatchWildcard | Qt::MatchRecursive);
    QVERIFY(!all.isEmpty());
    for (const QModelIndex &album : all) {
        QCOMPARE(album.data(AlbumWritableRole).toBool(), writable);
        const QString reason = album.data(AlbumReadOnlyReasonRole).toString();
        // An album has a read-only reason exactly when it is not writable, and its tooltip
        // contains that reason.
        QCOMPARE(reason.isEmpty(), writable);
        if (!writable)
            QVERIFY2(album.data(Qt::ToolTipRole).toString().contains(reason), qPrintable(reason));
    }
    // The session knows it for the whole account, to say it at connect.
    QCOMPARE(session.readOnlyReason().isEmpty(), writable);
    if (!writable)
        QVERIFY2(session.readOnlyReason().contains(QStringLiteral("bob may look")),
                 qPrintable(session.readOnlyReason()));
}

void tst_PiwigoClient::apiKeyLogsInAsItsUser_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("rightSecret");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("writable");

    QTest::addRow("administrator's key") << "anna" << true << 0 << true;
    QTest::addRow("normal user's key") << "bob" << true << 0 << false;
    QTest::addRow("wrong secret") << "anna" << false << 999 << false;
}

void tst_PiwigoClient::apiKeyLogsInAsItsUser()
{
    QFETCH(QString, owner);
    QFETCH(bool, rightSecret);
    QFETCH(int, status);
    QFETCH(bool, writable);

    // A photo in album 1 keeps Holidays visible to bob as well, so row 0 is Holidays for every
    // key.
    m_server->addPhoto(1, QStringLiteral("pier.jpg"));
    const TestPiwigoServer::ApiKey key = m_server->addApiKey(owner);
    QVERIFY(key.id.startsWith(QStringLiteral("pkid-")));
    GallerySession session;
    ConnectionSettings settings;
    settings.url = m_server->url();
    settings.serverType = ServerType::Automatic;
    // The key id goes in the login field and its secret in the password field; Automatic lets the
    // session find the server kind first.
    settings.login = key.id;
    // The wrong one differs in its last character, whatever the random secret ends with.
    const QChar other = key.secret.endsWith(QLatin1Char('x')) ? QLatin1Char('y') : QLatin1Char('x');
    settings.password = rightSecret ? key.secret : key.secret.chopped(1) + other;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy failed(&session, &GallerySession::failed);
    QVERIFY(session.connectTo(settings));
    // A wrong secret ends in failed with no albumsLoaded, so the wait accepts either signal.
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() || !failed.isEmpty(), 10000);
    // Only zero versus non-zero is used here; a refused key must carry the server's message in the
    // failure text.
    if (status != 0) {
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().first().value<GalleryFailure>().text.contains(
                     QStringLiteral("Invalid username/password")),
                 qPrintable(failed.first().first().value<GalleryFailure>().text));
        return;
    }
    QVERIFY(failed.isEmpty());
    const QModelIndex holidays = session.albumModel()->index(0, 0);
    QCOMPARE(holidays.data().toString(), QStringLiteral("Holidays"));
    QCOMPARE(holidays.data(AlbumWritableRole).toBool(), writable);
    // A refusal names the key's user, not the key.
    if (!writable) {
        QVERIFY2(session.readOnlyReason().contains(owner), qPrintable(session.readOnlyReason()));
        QVERIFY(!session.readOnlyReason().contains(key.id));
    }
}

void tst_PiwigoClient::wrongPassword()
{
    PiwigoClient client;
    GalleryLoginAnswer answer;
    QSignalSpy finished(&client, &GalleryBackend::login_finished);
    QVERIFY(
        client.login(m_server->url(), QStringLiteral("anna"), QStringLiteral("wrong"), &answer));
    // A refused login is no transport failure: the flag is false and the server's err and message
    // land in the answer.
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(answer.m_status, 999);
    QCOMPARE(answer.m_status_text, QStringLiteral("Invalid username/password"));
}

void tst_PiwigoClient::smallPhotoGoesInOneRequest()
{
    PiwigoClient client;
    QVERIFY(login(&client));
    // 100 KB is below the 500 KB default chunk size, so the photo goes as one addSimple request.
    const QByteArray bytes = photoBytes(100 * 1024);
    SendFileInfo info{QStringLiteral("Ä photo.jpg"), QStringLiteral("Sunset über Zürich"),
                      QStringLiteral("The subheader"), QStringLiteral("A long description."),
                      QStringLiteral("sea, sun ,, Sea")};
    GallerySendFileAnswer answer;
    QSignalSpy progress(&client, &GalleryBackend::data_send_progress);
    QVERIFY(sendFile(&client, QStringLiteral("4"), info, UploadData(bytes), &answer));
    QCOMPARE(answer.m_status, 0);

    QCOMPARE(m_server->uploads().size(), 1);
    const TestPiwigoServer::StoredUpload upload = m_server->uploads().first();
    QCOMPARE(upload.method, QStringLiteral("pwg.images.addSimple"));
    QCOMPARE(upload.category, 4);
    QCOMPARE(upload.name, QStringLiteral("Sunset über Zürich"));
    // Subheader and description are joined by a blank line into the server's single comment.
    QCOMPARE(upload.comment, QStringLiteral("The subheader\n\nA long description."));
    QCOMPARE(upload.tags, QStringList({"sea", "sun"}));
    QCOMPARE(upload.data, bytes);
    QVERIFY(!progress.isEmpty());
    // The last progress total must be at least the photo's size; equality is not required here.
    QVERIFY(progress.last().at(1).toInt() >= bytes.size());
}

void tst_PiwigoClient::untitledPhotoTakesPiwigosTitle_data()
{
    QTest::addColumn<int>("size");
    QTest::addRow("one request") << 2000;
    QTest::addRow("chunks") << 200 * 1024;
}

void tst_PiwigoClient::untitledPhotoTakesPiwigosTitle()
{
    QFETCH(int, size);
    // With 64 KB chunks the 2000-byte row goes in one request and the 200 KB row in four chunks.
    m_server->setChunkSizeKb(64);
    PiwigoClient client;
    QVERIFY(login(&client));
    SendFileInfo info = named(QStringLiteral("Grüße_aus_Köln.v2.jpg"));
    // untitled leaves the title to the server, so the caption named() set must not become the
    // name; the stored name comes from the file name.
    info.untitled = true;
    GallerySendFileAnswer answer;
    QVERIFY(sendFile(&client, QStringLiteral("1"), info, UploadData(photoBytes(size)), &answer));
    QCOMPARE(answer.m_status, 0);
    // Piwigo's get_name_from_file: the extension goes, "_" reads as a space.
    QCOMPARE(m_server->uploads().first().name, QStringLiteral("Grüße aus Köln.v2"));
}

void tst_PiwigoClient::largePhotoGoesInChunks_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("method");
    QTest::addRow("from memory") << false << "16.4.0"
                                 << "pwg.images.uploadAsync";
    QTest::addRow("from the file") << true << "16.4.0"
                                   << "pwg.images.uploadAsync";
    QTest::addRow("Piwigo 10") << false << "10.1.0"
                               << "pwg.images.upload";
    // Tried through uploadAsync once, which the server does not know.
    QTest::addRow("version not stated") << true << ""
                                        << "pwg.images.upload";
}

void tst_PiwigoClient::largePhotoGoesInChunks()
{
    QFETCH(bool, fromFile);
    QFETCH(QString, version);
    QFETCH(QString, method);
    m_server->setVersion(version);
    m_server->setChunkSizeKb(64);
    PiwigoClient client;
    QVERIFY(login(&client));
    // chunk_bytes follows the size the server reports, here 64 × 1024 = 65536 bytes.
    QCOMPARE(client.chunk_bytes(), qint64(64 * 1024));

    // Five chunks, the last one short; "sea" exists on the server in another case.
    const QByteArray bytes = photoBytes(4 * 64 * 1024 + 1000, 2);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    UploadData data(bytes);
    if (fromFile) {
        QFile file(dir.filePath(QStringLiteral("big.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        file.close();
        // From the file, UploadData is given the path and the expected size instead of the bytes.
        data = UploadData::fromFile(file.fileName(), bytes.size());
    }
    GallerySendFileAnswer first;
    // This one-request photo with tag SEA comes first, so the chunked photo's "sea" meets a tag
    // already on the server.
    QVERIFY(sendFile(&client, QStringLiteral("1"),
                     {QStringLiteral("small.jpg"), QStringLiteral("Small"), QString(), QString(),
                      QStringLiteral("SEA")},
                     UploadData(photoBytes(1000)), &first));
    QCOMPARE(first.m_status, 0);

    SendFileInfo info{QStringLiteral("big.jpg"), QStringLiteral("The big one"), QString(),
                      QStringLiteral("Taken at dawn"), QStringLiteral("sea, dawn, Hütte")};
    GallerySendFileAnswer answer;
    QSignalSpy progress(&client, &GalleryBackend::data_send_progress);
    QVERIFY(sendFile(&client, QStringLiteral("7"), info, data, &answer));
    QCOMPARE(answer.m_status, 0);

    QCOMPARE(m_server->uploads().size(), 2);
    const TestPiwigoServer::StoredUpload upload = m_server->uploads().last();
    QCOMPARE(upload.method, method);
    QCOMPARE(upload.chunks, 5);
    QCOMPARE(m_server->requestCount(method), 5);
    // uploadAsync is tried once on a server with no version, used for all five chunks on 16.4.0,
    // and never tried on 10.1.0.
    QCOMPARE(m_server->requestCount(QStringLiteral("pwg.images.uploadAsync")),
             version.isEmpty()                              ? 1
             : method == QLatin1String("pwg.images.upload") ? 0
                                                            : 5);
    QCOMPARE(upload.category, 7);
    QCOMPARE(upload.fileName, QStringLiteral("big.jpg"));
    QCOMPARE(upload.data.size(), bytes.size());
    QVERIFY(upload.data == bytes);
    QCOMPARE(upload.name, QStringLiteral("The big one"));
    QCOMPARE(upload.comment, QStringLiteral("Taken at dawn"));
    // The tag made by the first photo is used again, whatever its case; the others are made.
    QStringList tags = upload.tags;
    tags.sort(Qt::CaseInsensitive);
    QCOMPARE(tags, QStringList({"dawn", "Hütte", "SEA"}));
    // Two adds in all, matching the two new tags dawn and Hütte; "sea" reuses SEA.
    QCOMPARE(m_server->requestCount(QStringLiteral("pwg.tags.add")), 2);

    // Progress counts the photo's bytes, never goes back and ends at its size.
    QVERIFY(progress.size() >= 5);
    int last = 0;
    // std::as_const keeps the range-for from detaching the spy's list; each step's first argument
    // is the bytes so far, its second the total.
    for (const QList<QVariant> &step : std::as_const(progress)) {
        QCOMPARE(step.at(1).toInt(), bytes.size());
        QVERIFY(step.at(0).toInt() >= last);
        last = step.at(0).toInt();
    }
    QCOMPARE(last, bytes.size());
}

void tst_PiwigoClient::chunkLostThenSentAgain_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("chunksSentAgain");
    QTest::addRow("Piwigo 16") << "16.4.0"
                               << "pwg.images.uploadAsync" << 3;
    QTest::addRow("Piwigo 10") << "10.1.0"
                               << "pwg.images.upload" << 4;
}

void tst_PiwigoClient::chunkLostThenSentAgain()
{
    QFETCH(QString, version);
    QFETCH(QString, method);
    QFETCH(int, chunksSentAgain);
    m_server->setVersion(version);
    m_server->setChunkSizeKb(64);
    PiwigoClient client;
    QVERIFY(login(&client));
    // 3 × 65536 + 10 bytes: four chunks, the last of 10 bytes.
    const QByteArray bytes = photoBytes(3 * 64 * 1024 + 10, 3);
    // The first chunk arrives; then every connection breaks in the middle of the second (Qt
    // itself sends a request again on a new connection once or twice). The fault is set once
    // the first chunk is in, before its answer lets the client go on.
    connect(m_server.get(), &TestPiwigoServer::requestReceived, this, [this, method] {
        if (m_server->requestCount(method) == 1)
            m_server->setFault(TestPiwigoServer::Fault::dropMidBody(), -1, method);
    });
    GallerySendFileAnswer answer;
    QSignalSpy finished(&client, &GalleryBackend::send_file_finished);
    QVERIFY(client.send_file(QStringLiteral("1"), named(QStringLiteral("x.jpg")), UploadData(bytes),
                             &answer));
    QVERIFY(finished.wait(10000));
    // true here means the command failed; if it did not, the answer's text is printed.
    QVERIFY2(finished.first().first().toBool(), qPrintable(answer.m_status_text));
    QVERIFY(m_server->uploads().isEmpty());
    // Disconnecting the lambda and clearing faults and records lets the second attempt run
    // unhindered and be counted from zero.
    m_server->disconnect(this);
    m_server->clearFaults();
    m_server->clearRecords();

    // Sent again, the stored file is whole, not the first chunk twice: Piwigo 16 gets the
    // chunks it lacks, Piwigo 10 the photo anew under a buffer name of this attempt's own.
    QVERIFY(sendFile(&client, QStringLiteral("1"), named(QStringLiteral("x.jpg")),
                     UploadData(bytes), &answer));
    QCOMPARE(answer.m_status, 0);
    QCOMPARE(m_server->uploads().size(), 1);
    QVERIFY(m_server->uploads().first().data == bytes);
    QCOMPARE(m_server->uploads().first().fileName, QStringLiteral("x.jpg"));
    // Four chunks in all: the 16.4.0 server gets the three it lacks, the 10.1.0 server all four.
    QCOMPARE(m_server->requestCount(method), chunksSentAgain);
}

void tst_PiwigoClient::chunksOfAnotherSizeAreSentAgain()
{
    // Four chunks of 56 kB or of 64 kB: the same chunk files on the server, cut elsewhere.
    const QByteArray bytes = photoBytes(200 * 1024, 5);
    m_server->setChunkSizeKb(56);
    {
        PiwigoClient client;
        QVERIFY(login(&client));
        connect(m_server.get(), &TestPiwigoServer::requestReceived, this, [this] {
            // Set once the second chunk request has come in, so the 56 KB attempt fails partway
            // through.
            if (m_server->requestCount(QStringLiteral("pwg.images.uploadAsync")) == 2)
                m_server->setFault(TestPiwigoServer::Fault::dropBeforeBody(), -1);
        });
        GallerySendFileAnswer answer;
        QSignalSpy finished(&client, &GalleryBackend::send_file_finished);
        QVERIFY(client.send_file(QStringLiteral("1"), named(QStringLiteral("x.jpg")),
                                 UploadData(bytes), &answer));
        QVERIFY(finished.wait(10000));
        QVERIFY(finished.first().first().toBool());
        m_server->disconnect(this);
        m_server->clearFaults();
    }
    // The new size takes the first chunk, then the server's word for the second: the merge is
    // not the photo, Piwigo drops every chunk, and the photo goes again whole.
    m_server->setChunkSizeKb(64);
    m_server->clearRecords();
    PiwigoClient client;
    QVERIFY(login(&client));
    GallerySendFileAnswer answer;
    QVERIFY(sendFile(&client, QStringLiteral("1"), named(QStringLiteral("x.jpg")),
                     UploadData(bytes), &answer));
    QCOMPARE(answer.m_status, 0);
    QCOMPARE(m_server->uploads().size(), 1);
    QVERIFY(m_server->uploads().first().data == bytes);
    // 3 + 4: three requests before the merged file is dropped, then the four chunks of the whole
    // photo.
    QCOMPARE(m_server->requestCount(QStringLiteral("pwg.images.uploadAsync")), 3 + 4);
}

void tst_PiwigoClient::fileNameGoesAsUtf8_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("bytes");
    QTest::addRow("one request") << "16.4.0" << 2000;
    QTest::addRow("chunks, Piwigo 16") << "16.4.0" << 150 * 1024;
    QTest::addRow("chunks, Piwigo 10") << "10.1.0" << 150 * 1024;
}

void tst_PiwigoClient::fileNameGoesAsUtf8()
{
    QFETCH(QString, version);
    QFETCH(int, bytes);
    m_server->setVersion(version);
    m_server->setChunkSizeKb(64);
    PiwigoClient client;
    QVERIFY(login(&client));
    const QString name = QStringLiteral("Grüße aus Köln.jpg");
    GallerySendFileAnswer answer;
    QVERIFY(sendFile(&client, QStringLiteral("1"), named(name), UploadData(photoBytes(bytes)),
                     &answer));
    QCOMPARE(answer.m_status, 0);
    int fileParts = 0;
    // Only requests carrying a file part are checked; login and text-only requests have none.
    for (const TestPiwigoServer::ReceivedRequest &request : m_server->requests()) {
        if (request.files.isEmpty())
            continue;
        ++fileParts;
        // ü, ß and ö must go as their raw UTF-8 byte pairs inside the quoted filename; the literal
        // is split after \x9f so the hex escape does not take the following e as another digit.
        QVERIFY2(request.body.contains("; filename=\"Gr\xc3\xbc\xc3\x9f"
                                       "e aus K\xc3\xb6ln.jpg\"\r\n"),
                 qPrintable(request.wsMethod));
    }
    // 150 × 1024 = 153600 bytes in 64 KB chunks is three file parts, the last of 22528 bytes; a
    // 2000-byte photo is one.
    QCOMPARE(fileParts, bytes > 64 * 1024 ? 3 : 1);
    QCOMPARE(m_server->uploads().size(), 1);
    QCOMPARE(m_server->uploads().first().fileName, name);
}

void tst_PiwigoClient::lostAnswerTellsWhetherThePhotoMayBeStored_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("answeredBefore"); ///< requests of method answered before the lost one
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("mayBeStored");
    // mayBeStored is true for the one request, the last chunk and the setInfo after the chunks,
    // and false when the first of three chunks loses its answer.
    QTest::addRow("one request") << "pwg.images.addSimple" << 0 << 1000 << true;
    QTest::addRow("first of three pieces") << "pwg.images.uploadAsync" << 0 << 150 * 1024 << false;
    QTest::addRow("last of three pieces") << "pwg.images.uploadAsync" << 2 << 150 * 1024 << true;
    QTest::addRow("first of three, Piwigo 10") << "pwg.images.upload" << 0 << 150 * 1024 << false;
    QTest::addRow("last of three, Piwigo 10") << "pwg.images.upload" << 2 << 150 * 1024 << true;
    QTest::addRow("texts after the pieces") << "pwg.images.setInfo" << 0 << 150 * 1024 << true;
}

void tst_PiwigoClient::lostAnswerTellsWhetherThePhotoMayBeStored()
{
    QFETCH(QString, method);
    QFETCH(int, answeredBefore);
    QFETCH(int, bytes);
    QFETCH(bool, mayBeStored);
    if (method == QLatin1String("pwg.images.upload"))
        m_server->setVersion(QStringLiteral("10.1.0"));
    m_server->setChunkSizeKb(64);
    PiwigoClient client;
    QVERIFY(login(&client));
    auto lose = [this, method] {
        m_server->setFault(TestPiwigoServer::Fault::answerLost(), 1, method);
    };
    // With answeredBefore 0 the fault is armed before sending; otherwise it is armed from
    // requestReceived when that many requests of method have arrived, so it meets the next one.
    if (answeredBefore == 0)
        lose();
    else
        connect(m_server.get(), &TestPiwigoServer::requestReceived, this, [=] {
            if (m_server->requestCount(method) == answeredBefore)
                lose();
        });
    GallerySendFileAnswer answer;
    QSignalSpy finished(&client, &GalleryBackend::send_file_finished);
    QVERIFY(client.send_file(QStringLiteral("1"), named(QStringLiteral("x.jpg")),
                             UploadData(photoBytes(bytes, 4)), &answer));
    QVERIFY(finished.wait(10000));
    QVERIFY(finished.first().first().toBool());
    // photo_may_be_stored tells the caller whether the server could hold the photo despite the
    // failure.
    QCOMPARE(client.photo_may_be_stored(), mayBeStored);
    // Nothing sent the lost request again on its own.
    QCOMPARE(m_server->requestCount(method), answeredBefore + 1);
}

void tst_PiwigoClient::photoFileChangedWhileSent()
{
    m_server->setChunkSizeKb(64);
    PiwigoClient client;
    QVERIFY(login(&client));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("p.jpg")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(photoBytes(3 * 64 * 1024));
    file.close();
    // The size given with the path is 196608 bytes, three full chunks; the file is later cut to
    // 65541.
    const UploadData data = UploadData::fromFile(file.fileName(), 3 * 64 * 1024);

    // Cut once its first piece is on the server: the rest is not read, nothing is stored.
    connect(m_server.get(), &TestPiwigoServer::requestReceived, this, [this, &file] {
        if (m_server->requestCount(QStringLiteral("pwg.images.uploadAsync")) == 1)
            file.resize(64 * 1024 + 5);
    });
    GallerySendFileAnswer answer;
    QVERIFY(sendFile(&client, QStringLiteral("1"), named(QStringLiteral("p.jpg")), data, &answer));
    m_server->disconnect(this);
    // The command ends without a transport failure; the change shows as StatusNotUnderstood with a
    // sentence naming the file.
    QCOMPARE(answer.m_status, int(GalleryAnswer::StatusNotUnderstood));
    QCOMPARE(answer.m_status_text, file.fileName() + " changed while it was being sent.");
    // One chunk request in all: nothing after the cut went out.
    QCOMPARE(m_server->requestCount(QStringLiteral("pwg.images.uploadAsync")), 1);
    QVERIFY(m_server->uploads().isEmpty());

    // Changed before the upload starts, the command is refused at once.
    QVERIFY(!client.send_file(QStringLiteral("1"), named(QStringLiteral("p.jpg")), data, &answer));
    QCOMPARE(client.error_string(), file.fileName() + " changed while it was being sent.");
    QVERIFY(!client.is_busy());
}

void tst_PiwigoClient::refusals_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<TestPiwigoServer::Fault>("fault");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");

    using Fault = TestPiwigoServer::Fault;
    // bob's refusal needs no fault: the server refuses him, and the expected text names him and
    // says who may add photos.
    QTest::addRow("not an administrator")
        << "bob" << Fault() << QString() << 401
        << "Piwigo refused: bob may not add photos or albums through its web API. On a standard "
           "Piwigo only administrators may: log in as one, or ask the gallery's administrator "
           "for the rights.";
    QTest::addRow("stat fail") << "anna" << Fault::fail(500, "Error while adding the photo")
                               << "pwg.images.addSimple" << 500 << "Error while adding the photo";
    QTest::addRow("error page")
        << "anna" << Fault::htmlPage(503, "Service Unavailable") << "pwg.images.addSimple"
        << int(GalleryAnswer::StatusNotUnderstood)
        << "The server's answer was not understood (HTTP status 503, page \"503 Service "
           "Unavailable\").";
    QTest::addRow("PHP fatal error")
        << "anna" << Fault::phpError({}, true) << "pwg.images.addSimple"
        << int(GalleryAnswer::StatusNotUnderstood)
        << "The server's answer was not understood (HTTP status 200).";
}

void tst_PiwigoClient::refusals()
{
    QFETCH(QString, user);
    QFETCH(TestPiwigoServer::Fault, fault);
    QFETCH(QString, method);
    QFETCH(int, status);
    QFETCH(QString, text);

    PiwigoClient client;
    QVERIFY(login(&client, user));
    // Only rows with a fault arm it, on the given method.
    if (fault.kind != TestPiwigoServer::FaultKind::None)
        m_server->setFault(fault, 1, method);
    GallerySendFileAnswer answer;
    QVERIFY(sendFile(&client, QStringLiteral("1"), named(QStringLiteral("a.jpg")),
                     UploadData(photoBytes(2000)), &answer));
    QCOMPARE(answer.m_status, status);
    QCOMPARE(answer.m_status_text, text);
    // No refusal counts as a lost session, bob's 401 included.
    QVERIFY(!answer.m_session_lost);
}

void tst_PiwigoClient::endedSessionIsNoticed_data()
{
    QTest::addColumn<int>("photoBytes");
    QTest::addRow("one request") << 2000;
    QTest::addRow("chunks") << 200 * 1024;
}

void tst_PiwigoClient::endedSessionIsNoticed()
{
    // The column shares its name with the helper, which is why the helper is called as
    // ::photoBytes below.
    QFETCH(int, photoBytes);
    m_server->setChunkSizeKb(64);
    PiwigoClient client;
    QVERIFY(login(&client));
    // Sessions end after login, so the client still holds a session the server no longer knows.
    m_server->expireSessions();

    AlbumTreeModel model;
    GalleryGetAlbumAnswer albums;
    albums.m_model = &model;
    QSignalSpy listed(&client, &GalleryBackend::get_albums_finished);
    QVERIFY(client.get_albums(&albums));
    QVERIFY(listed.wait(10000));
    QVERIFY(albums.m_session_lost);
    // The model stays empty instead of showing what a guest would see.
    QCOMPARE(model.rowCount(), 0);

    GallerySendFileAnswer answer;
    QVERIFY(sendFile(&client, QStringLiteral("1"), named(QStringLiteral("a.jpg")),
                     UploadData(::photoBytes(photoBytes)), &answer));
    // Both the one-request and the chunked path notice the ended session and store nothing.
    QVERIFY(answer.m_session_lost);
    QVERIFY(m_server->uploads().isEmpty());

    // A new login lets the same photo through.
    QVERIFY(login(&client));
    QVERIFY(sendFile(&client, QStringLiteral("1"), named(QStringLiteral("a.jpg")),
                     UploadData(::photoBytes(photoBytes)), &answer));
    QCOMPARE(answer.m_status, 0);
    QVERIFY(!answer.m_session_lost);
    QCOMPARE(m_server->uploads().size(), 1);
}

void tst_PiwigoClient::newAlbum_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<int>("storedParent");
    QTest::addColumn<int>("status");

    QTest::addRow("top level") << "anna"
                               << "0" << 0 << 0;
    QTest::addRow("sub-album") << "anna"
                               << "4" << 4 << 0;
    // storedParent is not read for a refusal.
    QTest::addRow("not an administrator") << "bob"
                                          << "4" << -1 << 401;
}

void tst_PiwigoClient::newAlbum()
{
    QFETCH(QString, user);
    QFETCH(QString, parent);
    QFETCH(int, storedParent);
    QFETCH(int, status);

    PiwigoClient client;
    QVERIFY(login(&client, user));
    const int before = m_server->albums().size();
    GalleryNewAlbumAnswer answer;
    QSignalSpy finished(&client, &GalleryBackend::new_album_finished);
    // Title, then summary and description; the markup and the ampersand must reach the server as
    // typed.
    QVERIFY(client.new_album(parent,
                             {QStringLiteral("Été <2026> & <b>sun</b>"),
                              QStringLiteral("Summary <i>one</i>"), QStringLiteral("Description")},
                             &answer));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(answer.m_status, status);
    if (status != 0) {
        QCOMPARE(m_server->albums().size(), before);
        QVERIFY(answer.m_album_name.isEmpty());
        QVERIFY(answer.m_status_text.contains(QStringLiteral("bob may not add")));
        return;
    }
    const std::optional<TestPiwigoServer::Album> made =
        m_server->album(answer.m_album_name.toInt());
    QVERIFY(made.has_value());
    // Sent with the security token, Piwigo keeps the title and text as typed.
    QCOMPARE(made->name, QStringLiteral("Été <2026> & <b>sun</b>"));
    QCOMPARE(made->parent, storedParent);
    // Summary and description join with a blank line, as for photos.
    QCOMPARE(made->comment, QStringLiteral("Summary <i>one</i>\n\nDescription"));
}

void tst_PiwigoClient::probeTellsTheKinds()
{
    TestGalleryServer gallery2;
    QVERIFY(gallery2.start());
    PiwigoClient client;
    // probe_finished's argument is false for both servers; only found_piwigo tells them apart.
    QSignalSpy finished(&client, &PiwigoClient::probe_finished);
    QVERIFY(client.probe(m_server->url()));
    QVERIFY(finished.wait(10000));
    // takeFirst empties the spy, so the second wait sees only the second probe.
    QCOMPARE(finished.takeFirst().first().toBool(), false);
    QVERIFY(client.found_piwigo());

    QVERIFY(client.probe(gallery2.url()));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.takeFirst().first().toBool(), false);
    QVERIFY(!client.found_piwigo());
}

void tst_PiwigoClient::sessionFindsTheKind_data()
{
    QTest::addColumn<bool>("piwigo");
    QTest::addColumn<ServerType>("chosen");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("probes");

    // probes is how many probe requests the session should make before logging in: one when the
    // kind is Automatic and the address names no script, none when the kind is chosen or the
    // address ends in ws.php or main.php.
    QTest::addRow("Piwigo found") << true << ServerType::Automatic << QString() << 1;
    QTest::addRow("Gallery2 found") << false << ServerType::Automatic << QString() << 1;
    QTest::addRow("Piwigo chosen") << true << ServerType::Piwigo << QString() << 0;
    QTest::addRow("Gallery2 chosen") << false << ServerType::Gallery2 << QString() << 0;
    QTest::addRow("ws.php in the address") << true << ServerType::Automatic << "/ws.php" << 0;
    QTest::addRow("main.php in the address")
        << false << ServerType::Automatic << "/main.php?g2_itemId=7" << 0;
}

void tst_PiwigoClient::sessionFindsTheKind()
{
    QFETCH(bool, piwigo);
    QFETCH(ServerType, chosen);
    QFETCH(QString, page);
    QFETCH(int, probes);

    TestGalleryServer gallery2;
    QVERIFY(gallery2.start());
    gallery2.addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    // Gallery is the root album, so the first row shown is its child Trips.
    gallery2.addAlbum(QStringLiteral("7"), QStringLiteral("Gallery"), QStringLiteral("0"));
    gallery2.addAlbum(QStringLiteral("9"), QStringLiteral("Trips"), QStringLiteral("7"));

    GallerySession session;
    ConnectionSettings settings;
    // page is appended to the base address, so the session sees a path naming the script.
    settings.url = (piwigo ? m_server->url() : gallery2.url()) + page;
    settings.login = QStringLiteral("anna");
    settings.password = QStringLiteral("s3cret");
    settings.serverType = chosen;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy failed(&session, &GallerySession::failed);
    QVERIFY(session.connectTo(settings));
    QVERIFY(loaded.wait(10000));
    QVERIFY(failed.isEmpty());
    QCOMPARE(session.state(), GallerySession::State::Connected);
    QCOMPARE(session.serverType(), piwigo ? ServerType::Piwigo : ServerType::Gallery2);
    QCOMPARE(session.albumModel()->index(0, 0).data().toString(),
             piwigo ? QStringLiteral("Holidays") : QStringLiteral("Trips"));
    const int probed = m_server->requestCount(QStringLiteral("pwg.session.getStatus")) -
                       (piwigo ? 2 : 0); // the login's and the album list's own
    if (piwigo)
        QCOMPARE(probed, probes);
    else
        QCOMPARE(gallery2.requests().size(), 2 + probes); // the probe, login and albums

    // Connecting again to the same address asks no more.
    loaded.clear();
    QVERIFY(session.reconnect());
    QVERIFY(loaded.wait(10000));
    if (piwigo)
        QCOMPARE(m_server->requestCount(QStringLiteral("pwg.session.getStatus")), probes + 4);
}

void tst_PiwigoClient::sessionRenewsAnEndedSession()
{
    GallerySession session;
    ConnectionSettings settings;
    settings.url = m_server->url();
    settings.login = QStringLiteral("anna");
    settings.password = QStringLiteral("s3cret");
    settings.serverType = ServerType::Automatic;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy renewed(&session, &GallerySession::sessionRenewed);
    QSignalSpy failed(&session, &GallerySession::failed);
    QVERIFY(session.connectTo(settings));
    QVERIFY(loaded.wait(10000));

    // Served as the guest, Piwigo still lists the public albums: the reload must not show
    // them as the user's.
    m_server->expireSessions();
    loaded.clear();
    QVERIFY(session.reloadAlbums());
    QVERIFY(loaded.wait(10000));
    // Exactly one renewal, and the reload still ends in albumsLoaded, not failed.
    QCOMPARE(renewed.size(), 1);
    QVERIFY(failed.isEmpty());
    QCOMPARE(session.albumModel()->rowCount(), 2);
    // Work, the private album, shows again, so the list came from anna's renewed session and not
    // from the guest's.
    QCOMPARE(session.albumModel()->index(1, 0).data().toString(), QStringLiteral("Work"));
}

void tst_PiwigoClient::photoTheGalleryHasIsNotSent_data()
{
    QTest::addColumn<int>("size");
    QTest::addRow("one request") << 2000;
    QTest::addRow("chunks") << 200 * 1024;
}

// Piwigo would take the bytes as the photo it holds and give that one the new texts: the
// client asks first and sends nothing, and can put that photo into the album untouched.
void tst_PiwigoClient::photoTheGalleryHasIsNotSent()
{
    QFETCH(int, size);
    m_server->setChunkSizeKb(64);
    const QByteArray bytes = photoBytes(size, 5);
    // The gallery already holds these very bytes in album 7; addPhoto returns its id.
    const int portrait = m_server->addPhoto(7, bytes, QStringLiteral("portrait.jpg"),
                                            QStringLiteral("Portrait <i>2020</i>"),
                                            QStringLiteral("Only two lines"));
    PiwigoClient client;
    QVERIFY(login(&client));
    SendFileInfo info = named(QStringLiteral("again.jpg"));
    info.caption = QStringLiteral("Dup second");
    info.tags = QStringLiteral("dup");
    GallerySendFileAnswer answer;
    // Sent to album 4 with a new caption and tag, neither of which may reach the held photo.
    QVERIFY(sendFile(&client, QStringLiteral("4"), info, UploadData(bytes), &answer));
    QCOMPARE(answer.m_status, 0);
    // The duplicate is reported with its id and its title as stored, markup kept.
    QCOMPARE(answer.m_duplicate_id, QString::number(portrait));
    QCOMPARE(answer.m_duplicate_title, QStringLiteral("Portrait <i>2020</i>"));
    // getInfo strips the markup from album names; the run takes the titles from the tree.
    QCOMPARE(answer.m_duplicate_albums, QStringList({"Tom's best"}));
    // m_duplicate_album_names holds the ids of the albums the photo is in.
    QCOMPARE(answer.m_duplicate_album_names, QStringList({"7"}));
    QVERIFY(answer.m_item_id.isEmpty());
    // Nothing was stored, so the client does not report that the photo may be on the server.
    QVERIFY(!client.photo_may_be_stored());
    QCOMPARE(m_server->requestCount(QStringLiteral("pwg.images.addSimple")), 0);
    QCOMPARE(m_server->requestCount(QStringLiteral("pwg.images.upload")), 0);
    QCOMPARE(m_server->photo(portrait).name, QStringLiteral("Portrait <i>2020</i>"));
    QCOMPARE(m_server->photo(portrait).albums, QList<int>({7}));

    QSignalSpy finished(&client, &GalleryBackend::send_file_finished);
    // add_to_album reuses the same answer and ends with send_file_finished, not a signal of its
    // own.
    QVERIFY(client.add_to_album(QStringLiteral("4"), answer.m_duplicate_id, &answer));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(answer.m_status, 0);
    QCOMPARE(answer.m_item_id, QString::number(portrait));
    QVERIFY(answer.m_duplicate_id.isEmpty());
    const TestPiwigoServer::ReceivedRequest linked = m_server->requests().last();
    QCOMPARE(linked.wsMethod, QStringLiteral("pwg.images.setInfo"));
    // append adds album 4 to the photo's albums instead of replacing 7.
    QCOMPARE(linked.field(QStringLiteral("multiple_value_mode")), QStringLiteral("append"));
    // None of the text fields is sent, so name, comment and tags stay untouched.
    for (const char *text : {"name", "comment", "tag_ids", "author"})
        QVERIFY2(!linked.hasField(QLatin1String(text)), text);
    const TestPiwigoServer::StoredUpload after = m_server->photo(portrait);
    QCOMPARE(after.albums, QList<int>({7, 4}));
    QCOMPARE(after.name, QStringLiteral("Portrait <i>2020</i>"));
    QCOMPARE(after.comment, QStringLiteral("Only two lines"));
    QCOMPARE(after.tags, QStringList());
    QVERIFY(m_server->uploads().isEmpty());

    // Another photo still goes.
    QVERIFY(sendFile(&client, QStringLiteral("4"), info, UploadData(photoBytes(size, 6)), &answer));
    QVERIFY(answer.m_duplicate_id.isEmpty());
    QCOMPARE(m_server->uploads().size(), 1);
    QCOMPARE(answer.m_item_id, QString::number(m_server->uploads().first().imageId));
}

void tst_PiwigoClient::runEndTakesPhotosOutOfTheLounge()
{
    m_server->setChunkSizeKb(64);
    PiwigoClient client;
    QVERIFY(login(&client));
    QStringList ids;
    // One photo goes in one request, the other in four 64 KB chunks; each seed is its size, so the
    // bytes differ.
    for (const int size : {2000, 200 * 1024}) {
        GallerySendFileAnswer answer;
        QVERIFY(sendFile(&client, QStringLiteral("4"), named(QStringLiteral("p.jpg")),
                         UploadData(photoBytes(size, size)), &answer));
        QCOMPARE(answer.m_status, 0);
        ids.append(answer.m_item_id);
    }
    // A fresh server numbers its first two photos 1 and 2; both are stored but not yet in album 4.
    QCOMPARE(ids, QStringList({"1", "2"}));
    QCOMPARE(m_server->photosIn(4), QList<int>());

    GalleryAnswer answer;
    QSignalSpy ended(&client, &GalleryBackend::run_end_finished);
    // One request for the whole run: the ids go comma-separated to uploadCompleted together with
    // the album id.
    QVERIFY(client.end_run(QStringLiteral("4"), ids, &answer));
    QVERIFY(ended.wait(10000));
    QCOMPARE(ended.first().first().toBool(), false);
    QCOMPARE(answer.m_status, 0);
    QCOMPARE(m_server->photosIn(4), QList<int>({1, 2}));
    const TestPiwigoServer::ReceivedRequest request = m_server->requests().last();
    QCOMPARE(request.wsMethod, QStringLiteral("pwg.images.uploadCompleted"));
    QCOMPARE(request.field(QStringLiteral("image_id")), QStringLiteral("1,2"));
    QCOMPARE(request.field(QStringLiteral("category_id")), QStringLiteral("4"));

    // Gallery2 shows a photo at once: the run's end needs no request.
    RemoteGallery gallery2;
    QSignalSpy at_once(&gallery2, &GalleryBackend::run_end_finished);
    QVERIFY(gallery2.end_run(QStringLiteral("4"), ids, &answer));
    // Gallery2's end_run emits its finished signal before returning, so the spy holds it without
    // waiting.
    QCOMPARE(at_once.size(), 1);
    QCOMPARE(at_once.first().first().toBool(), false);
    QVERIFY(!gallery2.is_busy());
}

// The three ways a photo goes: one request, and chunks on a Piwigo with and without
// uploadAsync (chunks of 64 KB).
static void uploadPaths()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("version");
    QTest::newRow("one request") << 2000 << QStringLiteral("16.4.0");
    QTest::newRow("uploadAsync") << 200 * 1024 << QStringLiteral("16.4.0");
    QTest::newRow("upload") << 200 * 1024 << QStringLiteral("10.3.0");
}

void tst_PiwigoClient::deletedAlbumIsNoticed_data()
{
    uploadPaths();
}

void tst_PiwigoClient::deletedAlbumIsNoticed()
{
    QFETCH(int, size);
    QFETCH(QString, version);
    m_server->setChunkSizeKb(64);
    m_server->setVersion(version);
    // A held photo in album 7, size 3000 and seed 9, for the add-to-album half.
    const int held = m_server->addPhoto(7, photoBytes(3000, 9), QStringLiteral("held.jpg"),
                                        QStringLiteral("Held"));
    PiwigoClient client;
    QVERIFY(login(&client));
    // Deleted in the admin pages after the album list was loaded.
    m_server->removeAlbum(4);

    GallerySendFileAnswer answer;
    QVERIFY(sendFile(&client, QStringLiteral("4"), named(QStringLiteral("gone.jpg")),
                     UploadData(photoBytes(size, 3)), &answer));
    // Every path must end with a non-zero status and m_album_missing, whichever request met the
    // missing album.
    QVERIFY2(answer.m_status != 0, qPrintable(answer.m_status_text));
    QVERIFY(answer.m_album_missing);
    QVERIFY2(answer.m_status_text.contains(QLatin1String("no longer exists")),
             qPrintable(answer.m_status_text));
    // Whatever the server kept went to no album the user can see.
    for (const TestPiwigoServer::StoredUpload &upload : m_server->uploads())
        QCOMPARE(upload.category, TestPiwigoServer::MissingAlbum);

    // The gallery's photo into the deleted album: setInfo changes nothing, HTTP 500, "ok".
    QVERIFY(sendFile(&client, QStringLiteral("4"), named(QStringLiteral("held.jpg")),
                     UploadData(photoBytes(3000, 9)), &answer));
    QCOMPARE(answer.m_duplicate_id, QString::number(held));
    QSignalSpy finished(&client, &GalleryBackend::send_file_finished);
    QVERIFY(client.add_to_album(QStringLiteral("4"), answer.m_duplicate_id, &answer));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), false);
    // Despite the ok in the body, status 500 must yield a non-zero status, m_album_missing and no
    // item id.
    QCOMPARE(answer.m_http_status, 500);
    QVERIFY(answer.m_status != 0);
    QVERIFY(answer.m_album_missing);
    QVERIFY(answer.m_item_id.isEmpty());
    QCOMPARE(m_server->photo(held).albums, QList<int>({7}));
}

void tst_PiwigoClient::fourByteCharactersAreNamed_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QString>("named");

    // A four-byte UTF-8 character, the kind the expected refusals name.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("title") << 2000 << "a.jpg"
                           << "Beach " + smile << "sea"
                           << QStringLiteral("the title \"Beach %1\"").arg(smile);
    QTest::newRow("title, in chunks")
        << 200 * 1024 << "a.jpg"
        << "Beach " + smile << "" << QStringLiteral("the title \"Beach %1\"").arg(smile);
    QTest::newRow("file name") << 2000 << smile + "x.jpg"
                               << "Beach"
                               << "" << QStringLiteral("the file name");
    QTest::newRow("file name, in chunks") << 200 * 1024 << smile + "x.jpg"
                                          << "Beach"
                                          << "" << QStringLiteral("the file name");
    QTest::newRow("tag") << 2000 << "a.jpg"
                         << "Beach"
                         << "sea, sun" + smile << QStringLiteral("the tag \"sun%1\"").arg(smile);
    QTest::newRow("tag, in chunks")
        << 200 * 1024 << "a.jpg"
        << "Beach"
        << "sun" + smile << QStringLiteral("the tag \"sun%1\"").arg(smile);
}

void tst_PiwigoClient::fourByteCharactersAreNamed()
{
    QFETCH(int, size);
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    QFETCH(QString, tags);
    QFETCH(QString, named);
    m_server->setChunkSizeKb(64);
    PiwigoClient client;
    QVERIFY(login(&client));
    SendFileInfo info = ::named(fileName);
    info.caption = title;
    info.tags = tags;
    const QByteArray bytes = photoBytes(size, 4);
    GallerySendFileAnswer answer;
    QVERIFY(sendFile(&client, QStringLiteral("4"), info, UploadData(bytes), &answer));
    QVERIFY2(answer.m_status != 0, qPrintable(answer.m_status_text));
    // m_text_unstorable marks this refusal apart from other failures.
    QVERIFY(answer.m_text_unstorable);
    QVERIFY2(answer.m_status_text.contains(named), qPrintable(answer.m_status_text));
    QVERIFY2(answer.m_status_text.contains(QLatin1String("emoji")),
             qPrintable(answer.m_status_text));

    // Sent again without them, the photo goes once, with its texts, and asks nothing.
    info.file_name = without_four_byte_characters(fileName);
    info.caption = without_four_byte_characters(title);
    info.tags = without_four_byte_characters(tags);
    QVERIFY(sendFile(&client, QStringLiteral("4"), info, UploadData(bytes), &answer));
    QCOMPARE(answer.m_status, 0);
    QVERIFY(answer.m_duplicate_id.isEmpty());
    QCOMPARE(m_server->uploads().size(), 1);
    const TestPiwigoServer::StoredUpload photo = m_server->photo(answer.m_item_id.toInt());
    QCOMPARE(photo.name, info.caption);
    QCOMPARE(photo.fileName, info.file_name);
    // Spaces are removed on both sides because the stored tags and the typed list differ only in
    // spacing around commas.
    QCOMPARE(photo.tags.join(QLatin1Char(',')).remove(QLatin1Char(' ')),
             QString(info.tags).remove(QLatin1Char(' ')));
}

void tst_PiwigoClient::albumNameWithEmojiIsNamed()
{
    PiwigoClient client;
    QVERIFY(login(&client));
    const int before = m_server->albums().size();
    GalleryNewAlbumAnswer answer;
    QSignalSpy finished(&client, &GalleryBackend::new_album_finished);
    QVERIFY(client.new_album(QStringLiteral("0"),
                             {QString::fromUtf8("Party \xF0\x9F\x8E\x89"), QString(), QString()},
                             &answer));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), false);
    // Refused with a message about the album's name while the command itself reports no failure,
    // and no album appears.
    QVERIFY(answer.m_status != 0);
    QVERIFY(answer.m_album_name.isEmpty());
    QVERIFY2(answer.m_status_text.contains(QLatin1String("cannot store the album's name")),
             qPrintable(answer.m_status_text));
    QCOMPARE(m_server->albums().size(), before);
}

void tst_PiwigoClient::oddAnswersOfARealPiwigo_data()
{
    uploadPaths();
}

void tst_PiwigoClient::oddAnswersOfARealPiwigo()
{
    QFETCH(int, size);
    QFETCH(QString, version);
    m_server->setChunkSizeKb(64);
    m_server->setVersion(version);
    PiwigoClient client;
    QVERIFY(login(&client));
    // The answers come gzip-compressed, as the client asks.
    QVERIFY(m_server->requests().last().header("Accept-Encoding").contains("gzip"));
    QVERIFY(m_server->requests().last().answer.contains("Content-Encoding: gzip"));

    // A quote in the name: the chunked methods keep it as "\\&#039;".
    SendFileInfo info = named(QStringLiteral("Tom's day & <night>.jpg"));
    info.caption = QStringLiteral("Tom's \"day\" & <night>");
    GallerySendFileAnswer answer;
    QVERIFY(sendFile(&client, QStringLiteral("4"), info, UploadData(photoBytes(size, 8)), &answer));
    QCOMPARE(answer.m_status, 0);
    const TestPiwigoServer::StoredUpload photo = m_server->photo(answer.m_item_id.toInt());
    // Title and file name with quote, ampersand and angle brackets must be stored exactly as typed
    // on every path.
    QCOMPARE(photo.name, info.caption);
    QCOMPARE(photo.fileName, info.file_name);

    // A run whose photos were all in the gallery names none: PHP's notice comes first.
    GalleryAnswer ended;
    QSignalSpy finished(&client, &GalleryBackend::run_end_finished);
    // An empty id list sends no image_id field, yet the run ends with status 0.
    QVERIFY(client.end_run(QStringLiteral("4"), {}, &ended));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(!m_server->requests().last().hasField(QStringLiteral("image_id")));
    QCOMPARE(ended.m_status, 0);
    // Album 4 ends up holding the photo sent above, though no id was named.
    QCOMPARE(m_server->photosIn(4), QList<int>({answer.m_item_id.toInt()}));
}

void tst_PiwigoClient::rememberedKindThatNoLongerFitsIsProbedAgain()
{
    GallerySession session;
    // Remembered from an earlier run, when the address served Gallery2.
    session.rememberServerType(m_server->url(), ServerType::Gallery2);
    QSignalSpy found(&session, &GallerySession::serverTypeFound);
    ConnectionSettings settings;
    settings.url = m_server->url();
    settings.login = QStringLiteral("anna");
    settings.password = QStringLiteral("s3cret");
    settings.serverType = ServerType::Automatic;
    QSignalSpy loaded(&session, &GallerySession::albumsLoaded);
    QSignalSpy failed(&session, &GallerySession::failed);
    QVERIFY(session.connectTo(settings));
    QVERIFY(loaded.wait(10000));
    QVERIFY(failed.isEmpty());
    QCOMPARE(session.serverType(), ServerType::Piwigo);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().at(0).toString(), m_server->url());
    QCOMPARE(found.first().at(1).value<ServerType>(), ServerType::Piwigo);

    // Remembered rightly, nothing is asked before the login.
    GallerySession next;
    next.rememberServerType(m_server->url(), ServerType::Piwigo);
    QSignalSpy nextLoaded(&next, &GallerySession::albumsLoaded);
    m_server->clearRecords();
    QVERIFY(next.connectTo(settings));
    QVERIFY(nextLoaded.wait(10000));
    QCOMPARE(m_server->requests().first().wsMethod, QStringLiteral("pwg.session.login"));
}

QTEST_GUILESS_MAIN(tst_PiwigoClient)
#include "tst_piwigoclient.moc"
