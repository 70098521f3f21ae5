/*
 * Tests the answer-reading functions. parse_answer turns a response body into a key/value map, and
 * read_answer fills a send-file answer and the auth token from an HTTP response.
 * decode_html_entities decodes character references, and gallery_error_text pulls out the error
 * text a server prints before its answer. Each function is driven by a data table of bodies and
 * expected results. A fuzz test then pushes random and mutated bodies through parse_answer and
 * AlbumTreeBuilder::build, checking that the placed count matches the items actually in the model.
 */
#include <QRandomGenerator>
#include <QTest>

#include "gallery/albumtreebuilder.h"
#include "gallery/answerparser.h"
#include "gallery/galleryanswer.h"
#include "gallery/httpresponse.h"

class TestAnswers : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void read_data();
    void read();
    void decodeEntities_data();
    void decodeEntities();
    void galleryError_data();
    void galleryError();
    void fuzzParseAndBuild();
};

void TestAnswers::parse_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<AnswerMap>("expected");
    // marker says whether the "#__GR2PROTO__" line was found, and only lines after it are read.
    QTest::addColumn<bool>("marker");

    QTest::addRow("four lines")
        << QByteArray("#__GR2PROTO__\nstatus=0\nstatus_text=Login successful.\nauth_token=ab12")
        << AnswerMap{{"status", "0"}, {"status_text", "Login successful."}, {"auth_token", "ab12"}}
        << true;
    QTest::addRow("CR LF line ends")
        << QByteArray("#__GR2PROTO__\r\nstatus=0\r\nstatus_text=ok\r\n")
        << AnswerMap{{"status", "0"}, {"status_text", "ok"}} << true;
    // A second unescaped '=' ends the value, so "a=b" keeps only "a".
    QTest::addRow("second = ends the value")
        << QByteArray("#__GR2PROTO__\nstatus_text=a=b") << AnswerMap{{"status_text", "a"}} << true;
    // Neither key nor value is trimmed, so "status " and " 2" keep their spaces.
    QTest::addRow("spaces kept") << QByteArray("#__GR2PROTO__\nstatus = 2")
                                 << AnswerMap{{"status ", " 2"}} << true;
    // Keys are unique in the map, and a repeated key keeps its last value.
    QTest::addRow("later key wins")
        << QByteArray("#__GR2PROTO__\nstatus=1\nstatus=0") << AnswerMap{{"status", "0"}} << true;
    // A line without '=' becomes a key with an empty value, while an empty line adds nothing.
    QTest::addRow("line without =") << QByteArray("#__GR2PROTO__\njunk\n\nstatus=0")
                                    << AnswerMap{{"junk", ""}, {"status", "0"}} << true;
    // A line starting with '#' after the marker is a comment.
    QTest::addRow("comment after marker skipped")
        << QByteArray("#__GR2PROTO__\n#status=5\nstatus=0") << AnswerMap{{"status", "0"}} << true;
    QTest::addRow("escaped colon") << QByteArray("#__GR2PROTO__\nalbum.title.1=Trips\\: Alps")
                                   << AnswerMap{{"album.title.1", "Trips: Alps"}} << true;
    QTest::addRow("escaped = stays in value") << QByteArray("#__GR2PROTO__\nalbum.title.1=1+1\\=2")
                                              << AnswerMap{{"album.title.1", "1+1=2"}} << true;
    QTest::addRow("all escapes") << QByteArray(
                                        "#__GR2PROTO__\nt=a\\\\b\\nc\\td\\#e\\!f\\=g\\:h\\u00e9")
                                 << AnswerMap{{"t", "a\\b\nc\td#e!f=g:hé"}} << true;
    // An escaped '=' does not split the line, so it can also appear inside a key.
    QTest::addRow("escaped = in key")
        << QByteArray("#__GR2PROTO__\nk\\=1=v") << AnswerMap{{"k=1", "v"}} << true;
    QTest::addRow("real refusal text")
        << QByteArray("#__GR2PROTO__\nstatus=403\nstatus_text=Upload failed\\: 'user id\\: 6 "
                      "doesn't have permission\\: core.addDataItem'")
        << AnswerMap{{"status", "403"},
                     {"status_text",
                      "Upload failed: 'user id: 6 doesn't have permission: core.addDataItem'"}}
        << true;
    QTest::addRow("raw UTF-8") << QByteArray("#__GR2PROTO__\nalbum.title.1=C\xc3\xb4te")
                               << AnswerMap{{"album.title.1", "Côte"}} << true;
    // Everything before the marker is ignored, even lines that look like key=value pairs.
    QTest::addRow("error dump before marker")
        << QByteArray("Array\n(\n    [file] => x=1\n    status=0\n)\n#__GR2PROTO__\nstatus=403")
        << AnswerMap{{"status", "403"}} << true;
    QTest::addRow("PHP warning before marker")
        << QByteArray("<b>Warning</b>: x=y in <b>a.php</b><br />#__GR2PROTO__\nstatus=0")
        << AnswerMap{{"status", "0"}} << true;
    // Without a marker nothing is read, and the flag reports false.
    QTest::addRow("no marker") << QByteArray("status=0\nstatus_text=ok") << AnswerMap{} << false;
    QTest::addRow("empty body") << QByteArray() << AnswerMap{} << false;
}

void TestAnswers::parse()
{
    QFETCH(QByteArray, body);
    QFETCH(AnswerMap, expected);
    QFETCH(bool, marker);
    // has_marker starts as the opposite of the expected value, which proves parse_answer writes it
    // in every case.
    bool has_marker = !marker;
    QCOMPARE(parse_answer(body, &has_marker), expected);
    QCOMPARE(has_marker, marker);
}

void TestAnswers::read_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("token");

    // Rows whose answer is not understood expect the token passed in, "old", to stay.
    const QString old_token = "old";
    QTest::addRow("success with token")
        << 200
        << QByteArray("#__GR2PROTO__\nstatus=0\nstatus_text=Login successful.\nauth_token=n1") << 0
        << "Login successful."
        << "n1";
    // A readable answer with no auth_token sets the token to empty instead of keeping the old one.
    QTest::addRow("answer without token clears it")
        << 200 << QByteArray("#__GR2PROTO__\nstatus=0") << 0 << ""
        << "";
    // A refusal still hands over its new token, and status and text come straight from the answer.
    QTest::addRow("refusal") << 200
                             << QByteArray("#__GR2PROTO__\nstatus=201\nstatus_text=Password "
                                           "incorrect.\nauth_token=n2")
                             << 201 << "Password incorrect."
                             << "n2";
    // When the page title is the generic "Error!" and the page has a heading, the trimmed heading
    // is quoted instead of the title.
    QTest::addRow("real authentication failure page: generic title, telling heading")
        << 500
        << QByteArray("<html><head><title>Error!</title></head><body><div id=\"gsContent\">"
                      "<h2> Authentication Failure </h2><p>The page you requested ...</p>"
                      "</div></body></html>")
        << int(GalleryAnswer::StatusNotUnderstood)
        << "The server's answer was not understood (HTTP status 500, page \"Authentication "
           "Failure\")."
        << old_token;
    // Without a heading the generic title itself is quoted.
    QTest::addRow("generic title, no heading")
        << 500 << QByteArray("<html><title>Error!</title><body>Oops</body></html>")
        << int(GalleryAnswer::StatusNotUnderstood)
        << "The server's answer was not understood (HTTP status 500, page \"Error!\")."
        << old_token;
    // The title is trimmed and entity-decoded. The key=value text in the page does not count,
    // because there is no marker.
    QTest::addRow("front page after oversized upload")
        << 200 << QByteArray("<HTML><TITLE>\n  Gallery &amp; Co\n</TITLE>x=1\nstatus=0</HTML>")
        << int(GalleryAnswer::StatusNotUnderstood)
        << "The server's answer was not understood (HTTP status 200, page \"Gallery & Co\")."
        << old_token;
    QTest::addRow("empty body") << 200 << QByteArray() << int(GalleryAnswer::StatusNotUnderstood)
                                << "The server's answer was not understood (HTTP status 200)."
                                << old_token;
    // An answer with no status line is not understood. Its status_text is still appended to the
    // message, but its token is ignored.
    QTest::addRow("no status line")
        << 200
        << QByteArray("Error: Error (ERROR_MISSING_OBJECT)<b>in</b> x\n#__GR2PROTO__\n"
                      "status_text=Missing album\nauth_token=zz")
        << int(GalleryAnswer::StatusNotUnderstood)
        << "The server's answer was not understood (HTTP status 200). Missing album" << old_token;
    QTest::addRow("status not a number")
        << 200 << QByteArray("#__GR2PROTO__\nstatus=x\nauth_token=zz")
        << int(GalleryAnswer::StatusNotUnderstood)
        << "The server's answer was not understood (HTTP status 200)." << old_token;
    // The key "status " with its trailing space does not count as the status key.
    QTest::addRow("status with spaces around =")
        << 200 << QByteArray("#__GR2PROTO__\nstatus = 2") << int(GalleryAnswer::StatusNotUnderstood)
        << "The server's answer was not understood (HTTP status 200)." << old_token;
    // Text before the marker does not stop a readable answer from being used.
    QTest::addRow("text before marker")
        << 200 << QByteArray("<b>Notice</b>: undefined\n#__GR2PROTO__\nstatus=0\nauth_token=n3")
        << 0 << ""
        << "n3";
}

void TestAnswers::read()
{
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(QString, token);

    HttpResponse response;
    response.m_status_code = httpStatus;
    response.m_body = body;
    GallerySendFileAnswer answer;
    // The answer and token start with values no row expects, so every field checked must have been
    // written by read_answer.
    answer.m_status = 77;
    answer.m_status_text = "earlier";
    QString auth_token = "old";
    read_answer(response, &answer, &auth_token);
    QCOMPARE(answer.m_status, status);
    QCOMPARE(answer.m_status_text, text);
    QCOMPARE(auth_token, token);
    QCOMPARE(answer.m_http_status, httpStatus);
    // The user reads the server's words; a status number says nothing to anyone but the trace.
    QCOMPARE(answer.statusMessage(),
             text.isEmpty() ? QStringLiteral("The gallery refused without saying why.") : text);
}

void TestAnswers::decodeEntities_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");
    QTest::addRow("server-escaped title") << "Sea &amp; Sun &lt;2025&gt;"
                                          << "Sea & Sun <2025>";
    QTest::addRow("quotes, decimal and hex") << "&quot;Anna&#039;s&quot; &#x263A; &#9731;"
                                             << "\"Anna's\" \u263a \u2603";
    // A code point above U+FFFF comes out as a surrogate pair in the QString.
    QTest::addRow("character above the BMP") << "&#x1F600;" << QString::fromUcs4(U"\U0001F600");
    // Decoding is a single pass: "&amp;lt;" becomes "&lt;" and is not decoded again to "<".
    QTest::addRow("decoded once, not twice") << "&amp;lt;"
                                             << "&lt;";
    // Unknown names, bad hex digits, the number zero, a lone '&' and a reference without its ';'
    // are all left as written.
    QTest::addRow("unknown and broken references stay") << "R&D &bogus; &#xZZ; &#0; & ;&amp"
                                                        << "R&D &bogus; &#xZZ; &#0; & ;&amp";
    // A number in the surrogate range is not a character on its own, so it stays as written.
    QTest::addRow("surrogate number stays") << "&#xD800;"
                                            << "&#xD800;";
    QTest::addRow("no reference") << "Côte d'Azur"
                                  << "Côte d'Azur";
}

void TestAnswers::decodeEntities()
{
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(decode_html_entities(text), decoded);
}

void TestAnswers::galleryError_data()
{
    QTest::addColumn<QByteArray>("body");
    // The expected text follows the leading "Error: " and ends at the first "<b>in</b>" trace
    // entry (tags in either case) or at a line break. It is entity-decoded. A null string means
    // the body holds no server error.
    QTest::addColumn<QString>("error");

    // As Gallery2 prints a status it fails a command with: message, then trace entries.
    QTest::addRow("permission refused, with trace")
        << QByteArray("Error: Error (ERROR_PERMISSION_DENIED) : user id: 6 doesn't have "
                      "permission: core.addAlbumItem for item id: 20<b>in</b> modules/core/"
                      "classes/GalleryCoreApi.class at line <b>2298</b> (GalleryCoreApi::error) "
                      "\n<b>in</b> main.php at line <b>258</b> \n#__GR2PROTO__\n"
                      "debug_exception=user id\\: 6\nauth_token=a1")
        << "Error (ERROR_PERMISSION_DENIED) : user id: 6 doesn't have permission: "
           "core.addAlbumItem for item id: 20";
    QTest::addRow("no message")
        << QByteArray("Error: Error (ERROR_MISSING_OBJECT)<B>in</B> x at line <B>1</B>\n"
                      "#__GR2PROTO__\ndebug_exception=")
        << "Error (ERROR_MISSING_OBJECT)";
    QTest::addRow("two codes, entities, no answer after it")
        << QByteArray("Error: Error (ERROR_BAD_PARAMETER, ERROR_MISSING_VALUE) : &quot;x&quot; "
                      "&amp; y\n<b>in</b> a")
        << "Error (ERROR_BAD_PARAMETER, ERROR_MISSING_VALUE) : \"x\" & y";
    // A body holding a readable answer gives no error text.
    QTest::addRow("an answer with a status")
        << QByteArray("#__GR2PROTO__\nstatus=0\nstatus_text=New-album successful.") << QString();
    // This body begins with a PHP warning rather than "Error: ", so the "Error (x)" inside it is
    // not taken.
    QTest::addRow("a PHP warning is no Gallery error")
        << QByteArray("<b>Warning</b>: Error (x) in <b>a.php</b>\n#__GR2PROTO__\nstatus_text=a")
        << QString();
    // Only text before the marker can be an error.
    QTest::addRow("error text after the marker does not count")
        << QByteArray("#__GR2PROTO__\nstatus_text=Error (ERROR_MISSING_OBJECT)") << QString();
}

void TestAnswers::galleryError()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QCOMPARE(gallery_error_text(body), error);
}

void TestAnswers::fuzzParseAndBuild()
{
    // Random and mutated answers must neither crash nor hang the parser or the tree build.
    QRandomGenerator random(20240611);
    // The seed answer holds 30 albums, each named by its index with a random parent from 0 to 30.
    // Cycles, self-parents, missing parents and several roots all occur. The fixed generator seed
    // makes every run repeat the same bodies.
    QByteArray seed = "#__GR2PROTO__\n";
    for (int n = 1; n <= 30; ++n) {
        seed += "album.name." + QByteArray::number(n) + '=' + QByteArray::number(n) + '\n';
        seed += "album.parent." + QByteArray::number(n) + '=' +
                QByteArray::number(random.bounded(0, 31)) + '\n';
        seed += "album.title." + QByteArray::number(n) + "=T\\: " + QByteArray::number(n) + '\n';
        seed += "album.info.extrafields." + QByteArray::number(n) + "=Summary,Tags\n";
    }
    seed += "album_count=30\nstatus=0\nauth_token=x";
    // The alphabet holds characters of the answer syntax, so random bodies still form keys,
    // escapes, comments and line ends.
    const QByteArray alphabet("=\\\n\r#:!ut0123456789album.nameparent_count \xc3\xa9\xff");

    int placed_total = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray body = seed;
        // Every fourth round builds a body of 0 to 399 alphabet bytes, every eighth with the
        // marker in front. The other rounds mutate the seed.
        if (round % 4 == 0) {
            body = QByteArray(int(random.bounded(0, 400)), Qt::Uninitialized);
            for (char &c : body)
                c = alphabet.at(int(random.bounded(alphabet.size())));
            if (round % 8 == 0)
                body.prepend("#__GR2PROTO__\n");
        } else {
            // Makes 1 to 39 edits. Each replaces one byte, removes 1 to 7 bytes, or inserts up to
            // 3 alphabet bytes, and the loop stops if the body becomes empty.
            const int mutations = int(random.bounded(1, 40));
            for (int m = 0; m < mutations && !body.isEmpty(); ++m) {
                const int at = int(random.bounded(body.size()));
                switch (random.bounded(3)) {
                case 0:
                    body[at] = alphabet.at(int(random.bounded(alphabet.size())));
                    break;
                case 1:
                    body.remove(at, int(random.bounded(1, 8)));
                    break;
                default:
                    body.insert(at, alphabet.mid(int(random.bounded(alphabet.size())), 3));
                }
            }
            // The count is raised to INT_MAX only where the literal "album_count=30" survived the
            // edits, so a huge count is tested on broken answers too.
            if (round % 3 == 0)
                body.replace("album_count=30", "album_count=2147483647");
        }
        const AnswerMap map = parse_answer(body);
        AlbumTreeModel model;
        const int placed = AlbumTreeBuilder::build(map, &model);
        // The placed count may not exceed the number of keys parsed.
        QVERIFY(placed <= map.size());
        int items = 0;
        // Counts items with an explicit stack instead of recursion, so a deep random chain cannot
        // exhaust the call stack.
        QList<QModelIndex> pending{QModelIndex()};
        while (!pending.isEmpty()) {
            const QModelIndex parent = pending.takeLast();
            for (int row = 0; row < model.rowCount(parent); ++row) {
                ++items;
                pending.append(model.index(row, 0, parent));
            }
        }
        QCOMPARE(items, placed);
        placed_total += placed;
    }
    QVERIFY(placed_total > 0); // the mutated answers still build trees
}

QTEST_MAIN(TestAnswers)
#include "tst_answers.moc"
