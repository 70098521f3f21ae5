#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "gallery/albumroles.h"
#include "gallery/albumtreemodel.h"
#include "gallery/galleryanswer.h"
#include "gallery/newalbuminfo.h"
#include "gallery/remotegallery.h"
#include "gallery/sendfileinfo.h"
#include "gallery/uploaddata.h"
#include "support/readback.h"
#include "testgalleryserver.h"

Q_DECLARE_METATYPE(TestGalleryServer::Fault)

namespace {

QStringList field_names(const TestGalleryServer::Fields &fields)
{
    QStringList names;
    for (const auto &field : fields)
        names.append(field.first);
    return names;
}

// The body of an answer the server recorded, chunk framing undone.
QByteArray answerBody(const QByteArray &answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    const QByteArray rest = answer.mid(end + 4);
    if (!answer.left(end).contains("\r\nTransfer-Encoding: chunked"))
        return rest;
    QByteArray body;
    for (qsizetype pos = 0;;) {
        const qsizetype lineEnd = rest.indexOf("\r\n", pos);
        bool ok = false;
        const qsizetype size = rest.mid(pos, lineEnd - pos).toLongLong(&ok, 16);
        if (lineEnd < 0 || !ok || size == 0)
            return body;
        body += rest.mid(lineEnd + 2, size);
        pos = lineEnd + 2 + size + 2;
    }
}

} // namespace

class TestRemoteGallery : public QObject
{
    Q_OBJECT

private slots:
    void login_data();
    void login();
    void tokenAndCookieFlow();
    void fetchAlbums();
    void fetchManyAlbums();
    void addItemStoresWhatWasSent();
    void largeUpload();
    void photoFileSentFromDisk_data();
    void photoFileSentFromDisk();
    void oneCommandAtATime();
    void abortEndsCommandAtOnce();
    void addItemFaults_data();
    void addItemFaults();
    void listSentAgainOnAClosedConnection();
    void unusableServers_data();
    void unusableServers();
    void unusableAddressSendsNothing_data();
    void unusableAddressSendsNothing();

    // Answers shaped as a real Gallery2 2.3.2 server gives them.
    void lostSessionIsServedAsGuest_data();
    void lostSessionIsServedAsGuest();
    void staleTokenGetsErrorPageUntilFetched();
    void uploadLimits_data();
    void uploadLimits();
    void titlesAreSentHtmlEscaped_data();
    void titlesAreSentHtmlEscaped();
    void storedNames_data();
    void storedNames();
    void newAlbum();
    void newAlbumFolderNamedAfterTitle_data();
    void newAlbumFolderNamedAfterTitle();
    void newAlbumRefused_data();
    void newAlbumRefused();

private:
    static bool login_to(RemoteGallery &gallery, const TestGalleryServer &server,
                         GalleryLoginAnswer &answer, const QString &password = "pw");
    static bool send(RemoteGallery &gallery, GallerySendFileAnswer &answer,
                     const QByteArray &data = "JPEG", const QString &album = "15");
    static bool fetch(RemoteGallery &gallery, GalleryGetAlbumAnswer &answer, int timeoutMs = 5000);
    static bool makeAlbum(RemoteGallery &gallery, GalleryNewAlbumAnswer &answer,
                          const QString &parent, const NewAlbumInfo &info);
};

bool TestRemoteGallery::makeAlbum(RemoteGallery &gallery, GalleryNewAlbumAnswer &answer,
                                  const QString &parent, const NewAlbumInfo &info)
{
    QSignalSpy done(&gallery, &RemoteGallery::new_album_finished);
    return gallery.new_album(parent, info, &answer) && done.wait() && done.size() == 1 &&
           !done.at(0).at(0).toBool();
}

bool TestRemoteGallery::login_to(RemoteGallery &gallery, const TestGalleryServer &server,
                                 GalleryLoginAnswer &answer, const QString &password)
{
    QSignalSpy done(&gallery, &RemoteGallery::login_finished);
    return gallery.login(server.url(), "tester", password, &answer) && done.wait() &&
           !done.at(0).at(0).toBool();
}

bool TestRemoteGallery::send(RemoteGallery &gallery, GallerySendFileAnswer &answer,
                             const QByteArray &data, const QString &album)
{
    QSignalSpy done(&gallery, &RemoteGallery::send_file_finished);
    return gallery.send_file(album, SendFileInfo{"a.jpg", "c", "s", "d", "t"}, data, &answer) &&
           done.wait(20000) && done.size() == 1 && !done.at(0).at(0).toBool();
}

bool TestRemoteGallery::fetch(RemoteGallery &gallery, GalleryGetAlbumAnswer &answer, int timeoutMs)
{
    QSignalSpy done(&gallery, &RemoteGallery::get_albums_finished);
    return gallery.get_albums(&answer) && done.wait(timeoutMs) && done.size() == 1 &&
           !done.at(0).at(0).toBool();
}

void TestRemoteGallery::login_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addRow("good password") << "pw" << 0 << "Login successful.";
    QTest::addRow("wrong password") << "wrong" << 201 << "Password incorrect.";
}

void TestRemoteGallery::login()
{
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QString, text);

    TestGalleryServer server;
    server.addUser("tester", "pw");
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryLoginAnswer answer;
    QVERIFY(login_to(gallery, server, answer, password));
    QCOMPARE(answer.m_status, status);
    QCOMPARE(answer.m_status_text, text);
    const TestGalleryServer::ReceivedRequest request = server.requests().at(0);
    QCOMPARE(field_names(request.fields),
             QStringList({"g2_controller", "g2_form[protocol_version]", "g2_form[cmd]",
                          "g2_form[uname]", "g2_form[password]"}));
    QCOMPARE(request.field("g2_form[password]"), password);
    // The name a Gallery2 server reads; it ignores any other.
    QVERIFY(request.body.startsWith(
        "g2_controller=remote%3AGalleryRemote&g2_form%5Bprotocol_version%5D=2.14&"));
    QCOMPARE(request.path, QByteArray("/gallery2/main.php"));
    QVERIFY(!gallery.is_busy());
}

void TestRemoteGallery::tokenAndCookieFlow()
{
    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addDemoAlbums();
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryLoginAnswer login;
    GalleryGetAlbumAnswer albums;
    AlbumTreeModel model;
    albums.m_model = &model;
    QSignalSpy albums_done(&gallery, &RemoteGallery::get_albums_finished);

    QVERIFY(login_to(gallery, server, login));
    QVERIFY(gallery.get_albums(&albums));
    QVERIFY(albums_done.wait());
    const TestGalleryServer::ReceivedRequest fetch = server.requests().at(1);
    QCOMPARE(field_names(fetch.fields).value(2), QString("g2_authToken"));
    QVERIFY(!fetch.field("g2_authToken").isEmpty());
    QVERIFY(fetch.header("Cookie").startsWith("GALLERYSID="));

    // The next login starts without the old token and cookie.
    QVERIFY(login_to(gallery, server, login));
    const TestGalleryServer::ReceivedRequest relogin = server.requests().at(2);
    QVERIFY(!relogin.hasField("g2_authToken"));
    QCOMPARE(relogin.header("Cookie"), QByteArray());
    QVERIFY(gallery.get_albums(&albums));
    QVERIFY(albums_done.wait());
    const TestGalleryServer::ReceivedRequest after = server.requests().at(3);
    QVERIFY(after.field("g2_authToken") != fetch.field("g2_authToken"));
    QVERIFY(after.header("Cookie") != fetch.header("Cookie"));
}

void TestRemoteGallery::fetchAlbums()
{
    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addDemoAlbums();
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryGetAlbumAnswer albums;
    AlbumTreeModel model;
    albums.m_model = &model;
    QSignalSpy done(&gallery, &RemoteGallery::get_albums_finished);

    // A guest's fetch carries no token and lists nothing: a guest may add to no album.
    GalleryLoginAnswer login;
    QVERIFY(login_to(gallery, server, login, "wrong"));
    QVERIFY(gallery.get_albums(&albums));
    QVERIFY(done.wait());
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QCOMPARE(albums.m_status, 0);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!server.requests().last().hasField("g2_authToken"));

    QVERIFY(login_to(gallery, server, login));
    QVERIFY(gallery.get_albums(&albums));
    QVERIFY(done.wait());
    QCOMPARE(done.at(1).at(0).toBool(), false);
    QCOMPARE(albums.m_status, 0);
    // The server sends titles HTML-escaped, as its web pages stored them; they show decoded.
    QCOMPARE(renderTree(model), QString("Trips: 2024{Alps,Côte d'Azur},Family"));
    const QModelIndex alps = model.index(0, 0, model.index(0, 0));
    QCOMPARE(alps.data(AlbumNameRole).toString(), QString("15"));
    QCOMPARE(alps.data(TagsSupportedRole).toBool(), true);
    QCOMPARE(alps.data(AlbumTagsRole).toString(), QString("mountains, snow"));

    // A refusal leaves the model as it was.
    server.setFault(TestGalleryServer::Fault::statusError(5, "No"), 1, "fetch-albums-prune");
    QVERIFY(fetch(gallery, albums));
    QCOMPARE(albums.m_status, 5);
    QCOMPARE(model.rowCount(), 2);
}

void TestRemoteGallery::fetchManyAlbums()
{
    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addAlbum("1", "Root", "0");
    for (int n = 2; n <= 5000; ++n)
        server.addAlbum(QString::number(n), QString("Album %1").arg(n),
                        QString::number(n <= 50 ? 1 : n / 50));
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryLoginAnswer login;
    QVERIFY(login_to(gallery, server, login));
    GalleryGetAlbumAnswer albums;
    AlbumTreeModel model;
    albums.m_model = &model;
    // 5000 albums take a while on a loaded machine; the default wait is too short for that.
    QVERIFY(fetch(gallery, albums, 120000));
    QCOMPARE(albums.m_status, 0);
    int items = 0;
    QList<QModelIndex> pending{QModelIndex()};
    while (!pending.isEmpty()) {
        const QModelIndex parent = pending.takeLast();
        for (int row = 0; row < model.rowCount(parent); ++row, ++items)
            pending.append(model.index(row, 0, parent));
    }
    QCOMPARE(items, 4999);
}

void TestRemoteGallery::addItemStoresWhatWasSent()
{
    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addDemoAlbums();
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryLoginAnswer login;
    QSignalSpy progress(&gallery, &RemoteGallery::data_send_progress);
    QVERIFY(login_to(gallery, server, login));
    QCOMPARE(progress.size(), 0);

    QByteArray data(300000, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(qint64(i) * 7919 % 251);
    GallerySendFileAnswer answer;
    QSignalSpy done(&gallery, &RemoteGallery::send_file_finished);
    QVERIFY(gallery.send_file(
        "15", SendFileInfo{"Łódź é.jpg", "", "Sum & more = 100%", "Zeile 1\nZeile 2 ü", "a+b"},
        data, &answer));
    QVERIFY(done.wait());
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QCOMPARE(answer.m_status, 0);
    QCOMPARE(answer.m_status_text, QString("Add photo successful."));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0), progress.last().at(1));

    QCOMPARE(server.uploads().size(), 1);
    const TestGalleryServer::StoredUpload upload = server.uploads().at(0);
    QCOMPARE(upload.data, data);
    QCOMPARE(upload.album, QString("15"));
    // The filename parameter's bytes are UTF-8, as browsers send them.
    QCOMPARE(upload.fileName.toLatin1(), QString("Łódź é.jpg").toUtf8());
    const TestGalleryServer::Fields expected{
        {"g2_controller", "remote:GalleryRemote"},
        {"g2_form[protocol_version]", "2.14"},
        {"g2_authToken", server.requests().at(1).field("g2_authToken")},
        {"g2_form[cmd]", "add-item"},
        {"g2_form[set_albumName]", "15"},
        {"g2_form[userfile_name]", "Łódź é.jpg"},
        {"g2_form[force_filename]", "Łódź é.jpg"},
        {"g2_form[caption]", ""},
        {"g2_form[extrafield.Summary]", "Sum & more = 100%"},
        {"g2_form[extrafield.Description]", "Zeile 1\nZeile 2 ü"},
        {"g2_form[extrafield.Tags]", "a+b"}};
    QCOMPARE(upload.fields, expected);
    QVERIFY(!expected.at(2).second.isEmpty());

    // Progress belongs to the upload only.
    const qsizetype steps = progress.size();
    GalleryGetAlbumAnswer albums;
    AlbumTreeModel model;
    albums.m_model = &model;
    QSignalSpy albums_done(&gallery, &RemoteGallery::get_albums_finished);
    QVERIFY(gallery.get_albums(&albums));
    QVERIFY(albums_done.wait());
    QCOMPARE(progress.size(), steps);
}

void TestRemoteGallery::largeUpload()
{
    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addDemoAlbums();
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryLoginAnswer login;
    QVERIFY(login_to(gallery, server, login));
    const QByteArray data(30 * 1024 * 1024, 'j');
    GallerySendFileAnswer answer;
    QVERIFY(send(gallery, answer, data));
    QCOMPARE(answer.m_status, 0);
    QCOMPARE(server.uploads().size(), 1);
    QVERIFY(server.uploads().at(0).data == data);
}

void TestRemoteGallery::photoFileSentFromDisk_data()
{
    QTest::addColumn<QString>("change");
    QTest::addRow("unchanged") << "";
    QTest::addRow("removed since prepared") << "remove";
    QTest::addRow("cut short since prepared") << "shrink";
}

// A photo sent as it is goes from its file: the server stores the file's bytes; a file no
// longer of the size prepared is refused before anything is sent, naming it.
void TestRemoteGallery::photoFileSentFromDisk()
{
    QFETCH(QString, change);
    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addDemoAlbums();
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryLoginAnswer login;
    QVERIFY(login_to(gallery, server, login));

    QTemporaryDir dir;
    QByteArray bytes(3 * 1024 * 1024 + 11, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(qint64(i) * 7919 % 251);
    const QString path = dir.filePath("photo.jpg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    const UploadData data = UploadData::fromFile(path, bytes.size());
    if (change == "remove")
        QVERIFY(QFile::remove(path));
    if (change == "shrink")
        QVERIFY(QFile::resize(path, 1000));

    GallerySendFileAnswer answer;
    QSignalSpy done(&gallery, &RemoteGallery::send_file_finished);
    const bool started =
        gallery.send_file("15", SendFileInfo{"photo.jpg", "c", "s", "d", "t"}, data, &answer);
    if (!change.isEmpty()) {
        QVERIFY(!started);
        QCOMPARE(gallery.error_string(), path + " changed while it was being sent.");
        QVERIFY(!gallery.is_busy());
        QCOMPARE(server.requests().size(), 1);
        return;
    }
    QVERIFY(started);
    QVERIFY(done.wait(20000));
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QCOMPARE(answer.m_status, 0);
    QCOMPARE(server.uploads().size(), 1);
    QVERIFY(server.uploads().at(0).data == bytes);
}

void TestRemoteGallery::oneCommandAtATime()
{
    TestGalleryServer server;
    server.addUser("tester", "pw");
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryLoginAnswer login;
    GalleryGetAlbumAnswer albums;
    GallerySendFileAnswer sent;
    QSignalSpy login_done(&gallery, &RemoteGallery::login_finished);
    QSignalSpy albums_done(&gallery, &RemoteGallery::get_albums_finished);
    QSignalSpy send_done(&gallery, &RemoteGallery::send_file_finished);

    QVERIFY(gallery.login(server.url(), "tester", "pw", &login));
    QVERIFY(gallery.is_busy());
    QVERIFY(!gallery.get_albums(&albums));
    QVERIFY(!gallery.send_file("1", SendFileInfo{"a.jpg", "", "", "", ""}, "x", &sent));
    QVERIFY(!gallery.login(server.url(), "tester", "pw", &login));
    QCOMPARE(gallery.error_string(), QString("Another gallery command is still running."));
    QVERIFY(login_done.wait());
    QCOMPARE(login.m_status, 0);
    QVERIFY(!gallery.is_busy());
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(albums_done.size() + send_done.size(), 0);
    QCOMPARE(login_done.size(), 1);

    // A command before any login has no server to go to.
    RemoteGallery fresh;
    QSignalSpy fresh_done(&fresh, &RemoteGallery::get_albums_finished);
    QVERIFY(fresh.get_albums(&albums));
    QVERIFY(fresh_done.wait());
    QCOMPARE(fresh_done.at(0).at(0).toBool(), true);
    QCOMPARE(fresh.error_string(), QString("No server address is set."));
}

void TestRemoteGallery::abortEndsCommandAtOnce()
{
    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addDemoAlbums();
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryLoginAnswer login;
    QVERIFY(login_to(gallery, server, login));
    QSignalSpy done(&gallery, &RemoteGallery::send_file_finished);

    // Idle: nothing to end, no signal.
    gallery.abort();
    QCOMPARE(done.size(), 0);

    // 2 MB at 100 kB/s would take 20 s.
    server.setReadThrottle(100 * 1024);
    QSignalSpy progress(&gallery, &RemoteGallery::data_send_progress);
    GallerySendFileAnswer answer;
    answer.m_status = -77;
    QVERIFY(gallery.send_file("15", SendFileInfo{"slow.jpg", "", "", "", ""},
                              QByteArray(2 * 1024 * 1024, 'j'), &answer));
    QVERIFY(progress.wait(5000));
    QElapsedTimer clock;
    clock.start();
    gallery.abort();
    QCOMPARE(done.size(), 1);
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(done.at(0).at(0).toBool(), true);
    QCOMPARE(gallery.error_string(), QString("Cancelled"));
    QCOMPARE(answer.m_status, -77);
    QVERIFY(!gallery.is_busy());

    // The client works on; the server never completed the aborted upload.
    server.setReadThrottle(0);
    GallerySendFileAnswer next;
    QVERIFY(send(gallery, next));
    QCOMPARE(done.size(), 2);
    QCOMPARE(server.uploads().size(), 1);
    QCOMPARE(server.uploads().at(0).fileName, QString("a.jpg"));
}

void TestRemoteGallery::addItemFaults_data()
{
    using Fault = TestGalleryServer::Fault;
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored");
    // Whether the photo may be on the server: 1 yes, 0 no, -1 either (a small body is all in
    // the socket buffers before the server hangs up, so the client cannot tell).
    QTest::addColumn<int>("mayBeStored");
    QTest::addColumn<int>("bytes");
    const int not_understood = GalleryAnswer::StatusNotUnderstood;

    QTest::addRow("dropped before body")
        << Fault::dropBeforeBody() << true << 77 << "" << 0 << -1 << 200000;
    QTest::addRow("dropped in the body")
        << Fault::dropMidBody() << true << 77 << "" << 0 << -1 << 200000;
    QTest::addRow("no answer in time")
        << Fault::delay(5000) << true << 77 << "" << 1 << 1 << 200000;
    QTest::addRow("error page")
        << Fault::htmlPage(500, "Error!") << false << not_understood
        << "The server's answer was not understood (HTTP status 500, page \"Error!\")." << 0 << 0
        << 200000;
    QTest::addRow("front page after oversized upload")
        << Fault::htmlPage(200, "Gallery") << false << not_understood
        << "The server's answer was not understood (HTTP status 200, page \"Gallery\")." << 0 << 0
        << 200000;
    QTest::addRow("item not found")
        << Fault::htmlPage(404, "Item not found") << false << not_understood
        << "The server's answer was not understood (HTTP status "
           "404, page \"Item not found\")."
        << 0 << 0 << 200000;
    QTest::addRow("maintenance redirect")
        << Fault::redirect() << false << not_understood
        << "The server's answer was not understood (HTTP status 302, page \"Found\")." << 0 << 0
        << 200000;
    QTest::addRow("refusal with escapes")
        << Fault::statusError(403, "Upload failed: 'user id: 6 doesn't have permission'") << false
        << 403 << "Upload failed: 'user id: 6 doesn't have permission'" << 0 << 0 << 200000;
    QTest::addRow("error dump before marker")
        << Fault::textBeforeMarker("Array\n(\n    [file] => x=1\n)\n<b>Warning</b>: y=2\n") << false
        << 0 << "Add photo successful." << 1 << 0 << 200000;
    // Stored, then the answer is lost: nothing may send it again on its own.
    QTest::addRow("answer lost") << Fault::answerLost() << true << 77 << "" << 1 << 1 << 200000;
    // More than the socket buffers hold: the server hung up before the photo was all out.
    QTest::addRow("dropped in a large body")
        << Fault::dropMidBody() << true << 77 << "" << 0 << 0 << 40 * 1024 * 1024;
}

void TestRemoteGallery::addItemFaults()
{
    QFETCH(TestGalleryServer::Fault, fault);
    QFETCH(bool, error);
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(int, stored);
    QFETCH(int, mayBeStored);
    QFETCH(int, bytes);

    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addDemoAlbums();
    QVERIFY(server.start());
    RemoteGallery gallery;
    gallery.set_transfer_timeout(500);
    GalleryLoginAnswer login;
    QVERIFY(login_to(gallery, server, login));

    server.setFault(fault, -1, "add-item");
    GallerySendFileAnswer answer;
    answer.m_status = 77;
    QSignalSpy done(&gallery, &RemoteGallery::send_file_finished);
    QVERIFY(gallery.send_file("15", SendFileInfo{"a.jpg", "c", "s", "d", "t"},
                              QByteArray(bytes, 'x'), &answer));
    QVERIFY(done.wait(10000));
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.at(0).at(0).toBool(), error);
    QCOMPARE(answer.m_status, status);
    if (error)
        QVERIFY(!gallery.error_string().isEmpty());
    else
        QCOMPARE(answer.m_status_text, text);
    QCOMPARE(server.uploads().size(), stored);
    if (mayBeStored >= 0)
        QCOMPARE(gallery.photo_may_be_stored(), mayBeStored == 1);
    QVERIFY(!gallery.is_busy());

    // Whatever came back, the session's token still works for the next photo.
    server.clearFaults();
    QVERIFY(send(gallery, answer));
    QCOMPARE(answer.m_status, 0);
    QCOMPARE(server.uploads().size(), stored + 1);
}

// A kept-alive connection the server closes just as the next request goes out: the album
// list, which changes nothing, is sent again on a new one; a photo never is (addItemFaults).
void TestRemoteGallery::listSentAgainOnAClosedConnection()
{
    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addDemoAlbums();
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryLoginAnswer login;
    QVERIFY(login_to(gallery, server, login));

    server.setFault(TestGalleryServer::Fault::answerLost(), 1, "fetch-albums-prune");
    GalleryGetAlbumAnswer albums;
    AlbumTreeModel model;
    albums.m_model = &model;
    QVERIFY(fetch(gallery, albums));
    QCOMPARE(albums.m_status, 0);
    QVERIFY(model.rowCount() > 0);
    QCOMPARE(server.requestCount("fetch-albums-prune"), 2);
}

void TestRemoteGallery::unusableServers_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("text");
    QTest::addRow("wrong path answers 404")
        << "/elsewhere" << false
        << "The server's answer was not understood (HTTP status 404, page \"Not Found\").";
    QTest::addRow("refused connection") << "refused" << true << "refused";
    QTest::addRow("not an address")
        << "invalid" << true << "The gallery address \"ftp://example.org/\" cannot be used.";
}

void TestRemoteGallery::unusableServers()
{
    QFETCH(QString, suffix);
    QFETCH(bool, error);
    QFETCH(QString, text);

    TestGalleryServer server;
    server.addUser("tester", "pw");
    QVERIFY(server.start());
    QString address = server.url() + suffix;
    if (suffix == "refused") {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        address = QString("http://127.0.0.1:%1/gallery2").arg(probe.serverPort());
    } else if (suffix == "invalid") {
        address = "ftp://example.org/";
    }
    RemoteGallery gallery;
    GalleryLoginAnswer login;
    QSignalSpy done(&gallery, &RemoteGallery::login_finished);
    QVERIFY(gallery.login(address, "tester", "pw", &login));
    QVERIFY(done.wait());
    QCOMPARE(done.at(0).at(0).toBool(), error);
    if (error) {
        QVERIFY2(gallery.error_string().contains(text, Qt::CaseInsensitive),
                 qPrintable(gallery.error_string()));
    } else {
        QCOMPARE(login.m_status, int(GalleryAnswer::StatusNotUnderstood));
        QCOMPARE(login.m_status_text, text);
    }
}

void TestRemoteGallery::unusableAddressSendsNothing_data()
{
    // %1: the port of a running server, so that anything sent would be seen there.
    // shown: the address as the message repeats it; a password in it is not shown back.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");
    QTest::addRow("other scheme") << "ftp://127.0.0.1:%1/gallery2"
                                  << "ftp://127.0.0.1:%1/gallery2";
    QTest::addRow("password in the address") << "http://tester:s3cret@127.0.0.1:%1/gallery2"
                                             << "http://***@127.0.0.1:%1/gallery2";
    QTest::addRow("user and password, no scheme") << "tester:s3cret@127.0.0.1:%1/gallery2"
                                                  << "***@127.0.0.1:%1/gallery2";
    QTest::addRow("blank inside") << " 127.0.0.1:%1/my gallery "
                                  << "127.0.0.1:%1/my gallery";
    QTest::addRow("no host") << "http://:%1/gallery2"
                             << "http://:%1/gallery2";
}

void TestRemoteGallery::unusableAddressSendsNothing()
{
    QFETCH(QString, address);
    QFETCH(QString, shown);

    TestGalleryServer server;
    server.addUser("tester", "pw");
    QVERIFY(server.start());
    address = address.arg(server.port());
    shown = shown.arg(server.port());
    RemoteGallery gallery;
    GalleryLoginAnswer answer;
    answer.m_status = 77;
    QSignalSpy done(&gallery, &RemoteGallery::login_finished);

    // Ends like a transport failure: started, then exactly one finished signal.
    QVERIFY(gallery.login(address, "tester", "pw", &answer));
    QCOMPARE(done.size(), 0);
    QVERIFY(done.wait());
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.at(0).at(0).toBool(), true);
    QCOMPARE(gallery.error_string(),
             QString("The gallery address \"%1\" cannot be used. Write it as gallery.example.org, "
                     "gallery.example.org:8080/gallery2 or https://example.org/gallery2.")
                 .arg(shown));
    QVERIFY(!gallery.error_string().contains("s3cret"));
    QCOMPARE(answer.m_status, 77);
    QVERIFY(!gallery.is_busy());
    QVERIFY(server.requests().isEmpty());

    // The client is free for the next login, to a usable address.
    QVERIFY(login_to(gallery, server, answer));
    QCOMPARE(answer.m_status, 0);
    QCOMPARE(server.requests().size(), 1);
}

void TestRemoteGallery::lostSessionIsServedAsGuest_data()
{
    QTest::addColumn<bool>("expire"); // false: the login was refused, so no cookie is sent
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("body");

    const QString refused = "Upload failed: 'user id: 5 doesn't have permission: "
                            "core.addDataItem for item id: 15'.";
    const QByteArray refusedBody = "#__GR2PROTO__\nstatus=403\nstatus_text=Upload failed\\: "
                                   "'user id\\: 5 doesn't have permission\\: "
                                   "core.addDataItem for item id\\: 15'.\ndebug_user=guest";
    const QByteArray guestAlbums = "#__GR2PROTO__\nalbum_count=0\nstatus=0\n"
                                   "status_text=No viewable albums.\ndebug_user=guest";
    QTest::addRow("expired session, albums")
        << true << "fetch-albums-prune" << 0 << "No viewable albums." << guestAlbums;
    QTest::addRow("expired session, upload") << true << "add-item" << 403 << refused << refusedBody;
    QTest::addRow("no session, albums")
        << false << "fetch-albums-prune" << 0 << "No viewable albums." << guestAlbums;
    QTest::addRow("no session, upload") << false << "add-item" << 403 << refused << refusedBody;
}

void TestRemoteGallery::lostSessionIsServedAsGuest()
{
    QFETCH(bool, expire);
    QFETCH(QString, command);
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(QByteArray, body);

    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addDemoAlbums();
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryLoginAnswer login;
    QVERIFY(login_to(gallery, server, login, expire ? "pw" : "wrong"));
    if (expire)
        server.expireSessions();

    GalleryGetAlbumAnswer albums;
    AlbumTreeModel model;
    albums.m_model = &model;
    GallerySendFileAnswer sent;
    const bool upload = command == "add-item";
    QVERIFY(upload ? send(gallery, sent) : fetch(gallery, albums));
    const GalleryAnswer &answer = upload ? static_cast<const GalleryAnswer &>(sent) : albums;
    QCOMPARE(answer.m_status, status);
    QCOMPARE(answer.m_status_text, text);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(server.uploads().size(), 0);

    const TestGalleryServer::ReceivedRequest request = server.requests().last();
    QCOMPARE(request.command(), command);
    // A refused upload comes after Gallery's dump of its error.
    const QByteArray received = answerBody(request.answer);
    QVERIFY2(upload ? received.endsWith('\n' + body) : received == body, received.constData());
    // Only a cookie the server does not know is deleted.
    QCOMPARE(request.answer.contains("\r\nSet-Cookie: GALLERYSID=deleted; expires=Thu, "
                                     "01-Jan-1970 00:00:01 GMT; Max-Age=0; path=/gallery2/\r\n"),
             expire);

    // The guest answer carried no token, so the client sends none with the next command.
    QVERIFY(fetch(gallery, albums));
    QVERIFY(!server.requests().last().hasField("g2_authToken"));
}

void TestRemoteGallery::staleTokenGetsErrorPageUntilFetched()
{
    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addDemoAlbums();
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryLoginAnswer login;
    QVERIFY(login_to(gallery, server, login));
    server.resetAuthTokens();

    // An add-item answer carries no token, so the client cannot learn the new one from it.
    GallerySendFileAnswer answer;
    for (int attempt = 0; attempt < 2; ++attempt) {
        QVERIFY(send(gallery, answer));
        QCOMPARE(answer.m_status, int(GalleryAnswer::StatusNotUnderstood));
        // The page's title says only "Error!"; its heading names the problem.
        QVERIFY2(answer.m_status_text.contains("500") &&
                     answer.m_status_text.contains("\"Authentication Failure\""),
                 qPrintable(answer.m_status_text));
        QVERIFY(answer.m_session_lost);
        const QByteArray page = server.requests().last().answer;
        QVERIFY2(page.startsWith("HTTP/1.0 500 Internal Server Error\r\n"), page.constData());
        QVERIFY(page.contains("\r\nContent-Type: text/html; charset=UTF-8\r\n"));
        QVERIFY(page.contains("<title>Error!</title>"));
        QVERIFY(page.contains("<h2>Authentication Failure</h2>"));
    }
    QCOMPARE(server.uploads().size(), 0);
    const QString stale = server.requests().last().field("g2_authToken");

    // The album fetch still answers within the session and brings the new token.
    GalleryGetAlbumAnswer albums;
    AlbumTreeModel model;
    albums.m_model = &model;
    QVERIFY(fetch(gallery, albums));
    QCOMPARE(albums.m_status, 0);
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(send(gallery, answer));
    QCOMPARE(answer.m_status, 0);
    QCOMPARE(server.uploads().size(), 1);
    QVERIFY(server.requests().last().field("g2_authToken") != stale);
}

void TestRemoteGallery::uploadLimits_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<QByteArray>("bodyStart");
    QTest::addColumn<QByteArray>("bodyPart");
    QTest::addColumn<int>("markerAtLeast"); // -1: no marker

    const int mib = 1024 * 1024;
    QTest::addRow("within both limits")
        << 1 * mib << 0 << "Add photo successful." << 1 << QByteArray("text/plain; charset=UTF-8")
        << false << QByteArray("#__GR2PROTO__\n")
        << QByteArray("\nstatus=0\nstatus_text=Add photo successful.\ndebug_user=tester\n"
                      "auth_token=")
        << 0;
    QTest::addRow("file over upload_max_filesize")
        << 3 * mib << 403 << "Upload failed: ''." << 0 << QByteArray("text/html; charset=UTF-8")
        << true << QByteArray("Array\n(\n    [g2_form] => Array\n        (\n")
        << QByteArray("\n#__GR2PROTO__\nstatus=403\nstatus_text=Upload failed\\: ''.\n"
                      "debug_user=tester\nauth_token=")
        << 4096;
    QTest::addRow("body over post_max_size")
        << 9 * mib << int(GalleryAnswer::StatusNotUnderstood)
        << "The server's answer was not understood (HTTP status 200, page \"Gallery\")." << 0
        << QByteArray("text/html; charset=UTF-8") << false << QByteArray("<!DOCTYPE html>")
        << QByteArray("<title>Gallery</title>") << -1;
}

void TestRemoteGallery::uploadLimits()
{
    QFETCH(int, size);
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(int, stored);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, chunked);
    QFETCH(QByteArray, bodyStart);
    QFETCH(QByteArray, bodyPart);
    QFETCH(int, markerAtLeast);

    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addDemoAlbums();
    server.setUploadLimits(2 * 1024 * 1024, 8 * 1024 * 1024);
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryLoginAnswer login;
    QVERIFY(login_to(gallery, server, login));

    GallerySendFileAnswer answer;
    QVERIFY(send(gallery, answer, QByteArray(size, 'j')));
    QCOMPARE(answer.m_status, status);
    QCOMPARE(answer.m_status_text, text);
    QCOMPARE(server.uploads().size(), stored);

    const QByteArray sent = server.requests().last().answer;
    QVERIFY2(sent.startsWith("HTTP/1.1 200 OK\r\n"), sent.left(200).constData());
    QVERIFY(sent.contains("\r\nContent-Type: " + contentType + "\r\n"));
    QCOMPARE(sent.contains("\r\nTransfer-Encoding: chunked\r\n"), chunked);
    const QByteArray body = answerBody(sent);
    QVERIFY2(body.startsWith(bodyStart), body.left(200).constData());
    QVERIFY2(body.contains(bodyPart), body.right(200).constData());
    const qsizetype marker = body.indexOf("#__GR2PROTO__");
    if (markerAtLeast < 0)
        QCOMPARE(marker, -1);
    else
        QVERIFY2(marker >= markerAtLeast, qPrintable(QString::number(marker)));

    // Whatever the limits did, the connection and the session go on.
    QVERIFY(send(gallery, answer));
    QCOMPARE(answer.m_status, 0);
    QCOMPARE(server.uploads().size(), stored + 1);
}

void TestRemoteGallery::titlesAreSentHtmlEscaped_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("line"); // as sent, with the protocol's own escapes
    QTest::addRow("ampersand and angle brackets")
        << "Sea & Sun <2025>" << QByteArray("album.title.1=Sea &amp; Sun &lt;2025&gt;");
    QTest::addRow("both quotes") << "\"Quoted\" and 'single'"
                                 << QByteArray("album.title.1=&quot;Quoted&quot; and "
                                               "&\\#039;single&\\#039;");
    QTest::addRow("a typed entity is escaped again")
        << "Fish &amp; Chips" << QByteArray("album.title.1=Fish &amp;amp; Chips");
    QTest::addRow("other text as it is")
        << "Côte: été 2024" << QByteArray("album.title.1=Côte\\: été 2024");
}

void TestRemoteGallery::titlesAreSentHtmlEscaped()
{
    QFETCH(QString, title);
    QFETCH(QByteArray, line);

    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addAlbum("7", "Gallery", "0");
    server.addAlbum("12", title, "7");
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryLoginAnswer login;
    QVERIFY(login_to(gallery, server, login));
    GalleryGetAlbumAnswer albums;
    AlbumTreeModel model;
    albums.m_model = &model;
    QVERIFY(fetch(gallery, albums));
    QCOMPARE(albums.m_status, 0);
    QCOMPARE(model.rowCount(), 1);

    const QByteArray body = answerBody(server.requests().last().answer);
    QVERIFY2(body.contains("\nalbum.name.1=12\n" + line + "\nalbum.summary.1=\n"),
             body.constData());
}

void TestRemoteGallery::storedNames_data()
{
    QTest::addColumn<QStringList>("albums");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("stored");

    QTest::addRow("space and umlaut, then a clash")
        << QStringList{"15", "15"} << QStringList{"Strand Übersicht.jpg", "Strand Übersicht.jpg"}
        << QStringList{"strand-ubersicht.jpg", "strand-ubersicht_001.jpg"};
    QTest::addRow("lower case makes a clash")
        << QStringList{"15", "15", "15"} << QStringList{"a.jpg", "A.JPG", "a.jpg"}
        << QStringList{"a.jpg", "a_001.jpg", "a_002.jpg"};
    QTest::addRow("a clash is within one album")
        << QStringList{"15", "21", "15"} << QStringList{"x.jpg", "x.jpg", "x.jpg"}
        << QStringList{"x.jpg", "x.jpg", "x_001.jpg"};
    QTest::addRow("no extension") << QStringList{"15", "15"} << QStringList{"README", "README"}
                                  << QStringList{"readme", "readme_001"};
    QTest::addRow("letters spelled in ASCII")
        << QStringList{"15", "15", "15"}
        << QStringList{"Łódź é.jpg", "Straße.JPG", "Ørsted Æble.png"}
        << QStringList{"lodz-e.jpg", "strasse.jpg", "orsted-aeble.png"};
    QTest::addRow("marks dropped through decomposition")
        << QStringList{"15"} << QStringList{"Ñandú Şişli ǅ.jpg"}
        << QStringList{"nandu-sisli-dz.jpg"};
    QTest::addRow("other characters become dashes")
        << QStringList{"15", "15"} << QStringList{"img#1 (copy).jpeg", "日本.jpg"}
        << QStringList{"img-1--copy-.jpeg", "--.jpg"};
}

void TestRemoteGallery::storedNames()
{
    QFETCH(QStringList, albums);
    QFETCH(QStringList, names);
    QFETCH(QStringList, stored);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addDemoAlbums();
    server.setStoreDir(dir.path());
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryLoginAnswer login;
    QVERIFY(login_to(gallery, server, login));

    QStringList files;
    for (int i = 0; i < names.size(); ++i) {
        GallerySendFileAnswer answer;
        QSignalSpy done(&gallery, &RemoteGallery::send_file_finished);
        QVERIFY(gallery.send_file(albums.at(i), SendFileInfo{names.at(i), "", "", "", ""},
                                  "JPEG" + QByteArray::number(i), &answer));
        QVERIFY(done.wait());
        QCOMPARE(answer.m_status, 0);
        files << QString("%1-%2").arg(i + 1, 4, 10, QChar('0')).arg(stored.at(i));
    }

    QStringList storedNames;
    for (const TestGalleryServer::StoredUpload &upload : server.uploads())
        storedNames << upload.storedName;
    QCOMPARE(storedNames, stored);
    // The client's own name stays on record as it was sent.
    QCOMPARE(server.uploads().at(0).fileName.toLatin1(), names.at(0).toUtf8());
    QStringList onDisk = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    onDisk.removeIf([](const QString &file) { return file.endsWith(".txt"); });
    QCOMPARE(onDisk, files);
    QFile first(dir.filePath(files.at(0)));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), QByteArray("JPEG0"));
}

void TestRemoteGallery::newAlbum()
{
    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addDemoAlbums();
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryLoginAnswer login;
    QVERIFY(login_to(gallery, server, login));
    GalleryGetAlbumAnswer albums;
    AlbumTreeModel model;
    albums.m_model = &model;
    QVERIFY(fetch(gallery, albums));
    QCOMPARE(albums.m_root_name, QString("7"));
    QCOMPARE(albums.m_root_title, QString("Gallery"));

    GalleryNewAlbumAnswer made;
    made.m_album_name = "stale";
    const NewAlbumInfo info{"Ski & Snow: \"2025\"", "Short", "Line one\nLine two"};
    QVERIFY(makeAlbum(gallery, made, "12", info));
    QCOMPARE(made.m_status, 0);
    QCOMPARE(made.m_status_text, QString("New-album successful."));
    QVERIFY(!made.m_session_lost);
    QCOMPARE(made.m_album_name, server.albums().last().name);
    QVERIFY(made.m_album_name.toInt() > 21); // a fresh id, as Gallery gives every item one

    const TestGalleryServer::ReceivedRequest request = server.requests().last();
    QCOMPARE(
        field_names(request.fields),
        QStringList({"g2_controller", "g2_form[protocol_version]", "g2_authToken", "g2_form[cmd]",
                     "g2_form[set_albumName]", "g2_form[newAlbumName]", "g2_form[newAlbumTitle]",
                     "g2_form[newAlbumDesc]", "g2_form[extrafield.Summary]"}));
    QCOMPARE(request.field("g2_form[cmd]"), QString("new-album"));
    QCOMPARE(request.field("g2_form[set_albumName]"), QString("12"));
    QCOMPARE(request.field("g2_form[newAlbumName]"), QString("Ski_Snow_2025"));
    QCOMPARE(request.field("g2_form[newAlbumTitle]"), info.title);
    QCOMPARE(request.field("g2_form[newAlbumDesc]"), info.description);
    QCOMPARE(request.field("g2_form[extrafield.Summary]"), info.summary);
    QCOMPARE(request.field("g2_authToken"), server.requests().at(1).field("g2_authToken"));

    // The next album list has it, escaped as Gallery stores typed text, shown as typed.
    model.clear();
    QVERIFY(fetch(gallery, albums));
    const QByteArray body = answerBody(server.requests().last().answer);
    const QRegularExpression entry("\nalbum\\.name\\.(\\d+)=" + made.m_album_name +
                                   "\nalbum\\.title\\.\\1=Ski &amp; Snow\\\\: &quot;2025&quot;\n"
                                   "album\\.summary\\.\\1=\nalbum\\.parent\\.\\1=12\n");
    QVERIFY2(entry.match(QString::fromUtf8(body)).hasMatch(), body.constData());
    QCOMPARE(renderTree(model),
             QString("Trips: 2024{Alps,Côte d'Azur,Ski & Snow: \"2025\"},Family"));
}

void TestRemoteGallery::newAlbumFolderNamedAfterTitle_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("folders");
    QTest::addRow("words") << QStringList{"Holidays 2024"} << QStringList{"Holidays_2024"};
    QTest::addRow("punctuation and quotes")
        << QStringList{"  Ski & Snow: \"2025\"!  "} << QStringList{"Ski_Snow_2025"};
    QTest::addRow("letters with accents, spelled in ASCII")
        << QStringList{"Köln, Ærø & Straße"} << QStringList{"Koln_AEro_Strasse"};
    // Gallery reads what follows a dot as an extension and mangles it.
    QTest::addRow("dots") << QStringList{"v1.2 final.jpg"} << QStringList{"v1_2_final_jpg"};
    QTest::addRow("a slash is no path") << QStringList{"../etc"} << QStringList{"etc"};
    // No letter Gallery can keep: it names the album itself.
    QTest::addRow("no Latin letters") << QStringList{"東京"} << QStringList{"album"};
    QTest::addRow("the same title twice") << QStringList{"Holidays 2024", "holidays 2024"}
                                          << QStringList{"Holidays_2024", "holidays_2024_001"};
    const QString longTitle = QString("Very long title ").repeated(10);
    QTest::addRow("a long title is cut at a word")
        << QStringList{longTitle}
        << QStringList{QString("Very_long_title_").repeated(4).chopped(1)};
}

void TestRemoteGallery::newAlbumFolderNamedAfterTitle()
{
    QFETCH(QStringList, titles);
    QFETCH(QStringList, folders);
    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addDemoAlbums();
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryLoginAnswer login;
    QVERIFY(login_to(gallery, server, login));
    for (qsizetype i = 0; i < titles.size(); ++i) {
        GalleryNewAlbumAnswer made;
        QVERIFY(makeAlbum(gallery, made, "12", {titles.at(i), {}, {}}));
        QCOMPARE(made.m_status, 0);
        const std::optional<TestGalleryServer::Album> album = server.album(made.m_album_name);
        QVERIFY(album);
        QCOMPARE(album->pathName, folders.at(i));
        QCOMPARE(album->title, titles.at(i));
    }
}

void TestRemoteGallery::newAlbumRefused_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<bool>("expire");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sessionLost");

    QTest::addRow("no permission on the parent")
        << "21" << false
        << "Error (ERROR_PERMISSION_DENIED) : user id: 6 doesn't have permission: "
           "core.addAlbumItem for item id: 21"
        << false;
    QTest::addRow("unknown parent") << "99" << false << "Error (ERROR_MISSING_OBJECT)" << false;
    QTest::addRow("empty parent") << "" << false << "Error (ERROR_MISSING_OBJECT)" << false;
    QTest::addRow("session ended: the guest may not")
        << "12" << true
        << "Error (ERROR_PERMISSION_DENIED) : user id: 5 doesn't have permission: "
           "core.addAlbumItem for item id: 12"
        << true;
}

void TestRemoteGallery::newAlbumRefused()
{
    QFETCH(QString, parent);
    QFETCH(bool, expire);
    QFETCH(QString, text);
    QFETCH(bool, sessionLost);

    TestGalleryServer server;
    server.addUser("tester", "pw");
    server.addDemoAlbums();
    server.setCanCreateSubalbum("21", false);
    QVERIFY(server.start());
    RemoteGallery gallery;
    GalleryLoginAnswer login;
    QVERIFY(login_to(gallery, server, login));
    if (expire)
        server.expireSessions();

    GalleryNewAlbumAnswer made;
    QVERIFY(makeAlbum(gallery, made, parent, {"Ski", {}, {}}));
    QCOMPARE(made.m_status, int(GalleryAnswer::StatusNotUnderstood));
    QCOMPARE(made.m_status_text, text);
    QCOMPARE(made.m_session_lost, sessionLost);
    QCOMPARE(made.m_album_name, QString());
    QCOMPARE(server.albums().size(), 5);

    // Gallery prints its error and its trace, then an answer without a status.
    const QByteArray body = answerBody(server.requests().last().answer);
    QVERIFY2(body.startsWith("Error: " + text.toUtf8() + "<b>in</b> "), body.constData());
    const QByteArray answer = body.mid(body.indexOf("\n#__GR2PROTO__\n") + 1);
    QVERIFY2(answer.startsWith("#__GR2PROTO__\ndebug_user="), body.constData());
    QVERIFY(!answer.contains("\nstatus"));

    // The answer without a status does not replace the token: the next request still has it.
    GalleryGetAlbumAnswer albums;
    AlbumTreeModel model;
    albums.m_model = &model;
    QVERIFY(fetch(gallery, albums));
    const QString token = server.requests().at(1).field("g2_authToken");
    QVERIFY(!token.isEmpty());
    QCOMPARE(server.requests().last().field("g2_authToken"), token);
}

QTEST_MAIN(TestRemoteGallery)
#include "tst_remotegallery.moc"
