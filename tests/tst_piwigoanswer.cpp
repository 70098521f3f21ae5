/*
 * Feeds fixed response bodies to read_piwigo_reply and checks which ones count as answers, what a
 * failure carries, how fill_piwigo_answer turns a reply plus the HTTP response into a send-file
 * answer, how piwigo_id reads ids, and how piwigo_albums and AlbumTreeBuilder::build_tree turn an
 * album list into an AlbumTreeModel. Every case but the id rows starts from read_piwigo_reply; the
 * other calls take its output.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "gallery/albumroles.h"
#include "gallery/albumtreebuilder.h"
#include "gallery/albumtreemodel.h"
#include "gallery/galleryanswer.h"
#include "gallery/httpresponse.h"
#include "gallery/piwigoanswer.h"

// Piwigo's JSON answers as read: what counts as an answer, what a failure says, and the album
// list as a tree.
class TestPiwigoAnswer : public QObject
{
    Q_OBJECT

private slots:
    void reply_data();
    void reply();
    void answerOutcome_data();
    void answerOutcome();
    void ids_data();
    void ids();
    void albumTree();
};

// understood is expected only for a whole JSON object whose stat is "ok" or "fail", even after
// leading warning text; every other row expects every field at its default.
void TestPiwigoAnswer::reply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("understood");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("result");

    // The body's escaped slashes must come back as plain slashes in result.
    QTest::addRow("ok with an object")
        << QByteArray(R"({"stat":"ok","result":{"image_id":12,"url":"http:\/\/x\/p.php?\/12"}})")
        << true << true << 0 << QString()
        << QByteArray(R"({"image_id":12,"url":"http://x/p.php?/12"})");
    QTest::addRow("ok with null") << QByteArray(R"({"stat":"ok","result":null})") << true << true
                                  << 0 << QString() << QByteArray("null");
    QTest::addRow("fail") << QByteArray(R"({"stat":"fail","err":401,"message":"Access denied"})")
                          << true << false << 401 << QString("Access denied") << QByteArray();
    // An err given as a string of digits must still read as the number 999.
    QTest::addRow("fail, number as text")
        << QByteArray(R"({"stat":"fail","err":"999","message":"Invalid username\/password"})")
        << true << false << 999 << QString("Invalid username/password") << QByteArray();
    QTest::addRow("escaped non-ASCII message")
        << QByteArray(R"({"stat":"fail","err":1003,"message":"Ung\u00fcltig \ud83d\ude00"})")
        << true << false << 1003 << QString::fromUtf8("Ungültig 😀") << QByteArray();
    QTest::addRow("PHP warning before the answer")
        << QByteArray("<br />\n<b>Warning</b>:  Undefined array key \"x\" in "
                      "<b>/var/www/piwigo/include/ws_functions/pwg.images.php</b> on line "
                      "<b>12</b><br />\n{\"stat\":\"ok\",\"result\":true}")
        << true << true << 0 << QString() << QByteArray("true");
    QTest::addRow("HTML error page")
        << QByteArray("<html><head><title>500 Internal Server Error</title></head><body>"
                      "<h1>Internal Server Error</h1></body></html>")
        << false << false << 0 << QString() << QByteArray();
    QTest::addRow("PHP fatal error without answer")
        << QByteArray("<br />\n<b>Fatal error</b>:  Allowed memory size of 134217728 bytes "
                      "exhausted in <b>/var/www/piwigo/admin/include/image.class.php</b>")
        << false << false << 0 << QString() << QByteArray();
    QTest::addRow("empty") << QByteArray() << false << false << 0 << QString() << QByteArray();
    // A JSON object without stat, in another protocol's shape, is not an answer.
    QTest::addRow("chunk upload's own error")
        << QByteArray(R"({"jsonrpc" : "2.0", "error" : {"code": 103, "message": "Failed to )"
                      R"(move uploaded file."}, "id" : "id"})")
        << false << false << 0 << QString() << QByteArray();
    // Truncated JSON is not an answer even though it starts like a valid one.
    QTest::addRow("cut off") << QByteArray(R"({"stat":"ok","result":{"categories":[{"id":1,)")
                             << false << false << 0 << QString() << QByteArray();
    QTest::addRow("other stat") << QByteArray(R"({"stat":"maybe","result":true})") << false << false
                                << 0 << QString() << QByteArray();
    QTest::addRow("array") << QByteArray(R"([{"stat":"ok"}])") << false << false << 0 << QString()
                           << QByteArray();
    QTest::addRow("Gallery2 answer")
        << QByteArray("#__GR2PROTO__\nstatus=0\nstatus_text=Login successful.\n") << false << false
        << 0 << QString() << QByteArray();
}

void TestPiwigoAnswer::reply()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, understood);
    QFETCH(bool, ok);
    QFETCH(int, error);
    QFETCH(QString, message);
    QFETCH(QByteArray, result);

    const PiwigoReply reply = read_piwigo_reply(body);
    QCOMPARE(reply.understood, understood);
    QCOMPARE(reply.ok, ok);
    QCOMPARE(reply.error, error);
    QCOMPARE(reply.message, message);
    // An empty expected result skips the check, so failure rows never test reply.result.
    if (!result.isEmpty()) {
        // The brackets make any value, null and true included, a parseable array, and first()
        // takes it back out.
        const QJsonValue expected = QJsonDocument::fromJson("[" + result + "]").array().first();
        QCOMPARE(reply.result, expected);
    }
}

void TestPiwigoAnswer::answerOutcome_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");

    // status is 0 on ok, err on fail and StatusNotUnderstood otherwise; text is the server's
    // message, or a sentence with the HTTP status and the page title when there is one.
    QTest::addRow("ok") << QByteArray(R"({"stat":"ok","result":true})") << 200 << 0 << QString();
    QTest::addRow("access denied")
        << QByteArray(R"({"stat":"fail","err":401,"message":"Access denied"})") << 401 << 401
        << QString("Access denied");
    // A failure must never read as success.
    QTest::addRow("fail without a number")
        << QByteArray(R"({"stat":"fail","message":"Something"})") << 200
        << int(GalleryAnswer::StatusNotUnderstood) << QString("Something");
    QTest::addRow("error page")
        << QByteArray("<html><head><title>503 Service Unavailable</title></head></html>") << 503
        << int(GalleryAnswer::StatusNotUnderstood)
        << QString("The server's answer was not understood (HTTP status 503, page \"503 "
                   "Service Unavailable\").");
    // With no title element the sentence ends after the status.
    QTest::addRow("no page") << QByteArray("Not JSON") << 200
                             << int(GalleryAnswer::StatusNotUnderstood)
                             << QString("The server's answer was not understood (HTTP status "
                                        "200).");
}

void TestPiwigoAnswer::answerOutcome()
{
    QFETCH(QByteArray, body);
    QFETCH(int, httpStatus);
    QFETCH(int, status);
    QFETCH(QString, text);

    HttpResponse response;
    response.m_status_code = httpStatus;
    response.m_body = body;
    GallerySendFileAnswer answer;
    // Stale values are preset so the test shows that filling overwrites status and text and clears
    // the session-lost flag, whatever the answer held before.
    answer.m_status = 77;
    answer.m_status_text = "old";
    answer.m_session_lost = true;
    fill_piwigo_answer(read_piwigo_reply(body), response, &answer);
    QCOMPARE(answer.m_status, status);
    QCOMPARE(answer.m_status_text, text);
    // The HTTP status is copied into the answer in every row, understood or not.
    QCOMPARE(answer.m_http_status, httpStatus);
    QVERIFY(!answer.m_session_lost);
}

void TestPiwigoAnswer::ids_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("id");

    // Only whole non-negative numbers and strings made only of digits give an id, returned as
    // text.
    QTest::addRow("number") << QByteArray("12") << QString("12");
    QTest::addRow("text of digits") << QByteArray("\"12\"") << QString("12");
    // 123456789012 is beyond the 32-bit int range and must come back whole.
    QTest::addRow("large number") << QByteArray("123456789012") << QString("123456789012");
    QTest::addRow("negative") << QByteArray("-3") << QString();
    QTest::addRow("fraction") << QByteArray("1.5") << QString();
    // Digits followed by anything else give no id.
    QTest::addRow("text with more") << QByteArray("\"12 OR 1=1\"") << QString();
    QTest::addRow("null") << QByteArray("null") << QString();
    QTest::addRow("empty text") << QByteArray("\"\"") << QString();
}

void TestPiwigoAnswer::ids()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, id);
    // Same bracket wrapping as in reply(), so a bare scalar reaches piwigo_id.
    QCOMPARE(piwigo_id(QJsonDocument::fromJson("[" + json + "]").array().first()), id);
}

void TestPiwigoAnswer::albumTree()
{
    // As Piwigo lists them by global rank: parents before children, ids as numbers, parents
    // as text or null, names HTML-escaped and non-ASCII.
    const QByteArray body = R"({"stat":"ok","result":{"categories":[
        {"id":1,"name":"Holidays","id_uppercat":null,"uppercats":"1","nb_images":0},
        {"id":4,"name":"Z\u00fcrich &amp; Gen\u00e8ve","id_uppercat":"1","uppercats":"1,4"},
        {"id":7,"name":"Tom&#039;s","id_uppercat":"4","uppercats":"1,4,7"},
        {"id":2,"name":"Work","id_uppercat":null},
        {"id":"9","name":"Sub of work","id_uppercat":2},
        {"id":"x","name":"bad id","id_uppercat":null},
        {"id":8,"name":"parent not listed","id_uppercat":"99"}
    ]}})";
    const PiwigoReply reply = read_piwigo_reply(body);
    QVERIFY(reply.ok);
    // Seven entries give six albums: the one whose id is "x" is dropped.
    const QVector<AlbumTreeBuilder::Album> albums = piwigo_albums(reply.result);
    QCOMPARE(albums.size(), 6);

    AlbumTreeModel model;
    // build_tree places five under the root "0": album 8 names parent 99, which is not listed, so
    // it is left out.
    QCOMPARE(AlbumTreeBuilder::build_tree(albums, "0", &model), 5);
    // Two top rows, Holidays and Work, in the order they were listed.
    QCOMPARE(model.rowCount(), 2);
    const QModelIndex holidays = model.index(0, 0);
    QCOMPARE(holidays.data().toString(), QString("Holidays"));
    // AlbumNameRole holds the album's id as text, not its title.
    QCOMPARE(holidays.data(AlbumNameRole).toString(), QString("1"));
    QVERIFY(holidays.data(TagsSupportedRole).toBool());
    const QModelIndex zurich = model.index(0, 0, holidays);
    QCOMPARE(zurich.data().toString(), QString::fromUtf8("Zürich & Genève"));
    QCOMPARE(zurich.data(AlbumNameRole).toString(), QString("4"));
    // &#039; decodes to an apostrophe.
    QCOMPARE(model.index(0, 0, zurich).data().toString(), QString("Tom's"));
    QCOMPARE(model.index(0, 0, zurich).data(AlbumNameRole).toString(), QString("7"));
    QCOMPARE(model.index(1, 0).data().toString(), QString("Work"));
    // Album 9's id came as text and its parent as a number; either form still places it under
    // Work.
    QCOMPARE(model.index(0, 0, model.index(1, 0)).data(AlbumNameRole).toString(), QString("9"));
}

QTEST_GUILESS_MAIN(TestPiwigoAnswer)
#include "tst_piwigoanswer.moc"
