/*
 * Checks how AlbumFile writes and reads albums stored in the QSettings INI format, as an "images"
 * array whose entries hold a photo's path, texts, sent mark and turn. Most tests either write with
 * AlbumFile::write and read back, or put raw bytes down with writeBytes and check what read makes
 * of them. QSettings is opened alongside to inspect the stored keys. Failed writes must leave the
 * earlier file byte for byte as it was, with nothing else left in the folder. Data-driven slots
 * pair a _data table with the test of the same name.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "photos/albumfile.h"
#include "photos/photoitem.h"
#include "support/photofields.h"

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// True only if the file opens and every byte is written. A short write returns false.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray fileContents(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty bytes, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList pathsOf(const QList<PhotoFields> &photos)
{
    QStringList paths;
    for (const PhotoFields &fields : photos)
        paths << fields.img_path;
    return paths;
}

} // namespace

class TestAlbumFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void roundTrip();
    void smallerAlbumOverLargerFile();
    void replacesFileThatIsNoAlbum();
    void legacyEscapes();
    void sentMarks_data();
    void sentMarks();
    void transformsRoundTrip();
    void transformKey_data();
    void transformKey();
    void notAnAlbum_data();
    void notAnAlbum();
    void damagedSizeKey_data();
    void damagedSizeKey();
    void unquotedCommas_data();
    void unquotedCommas();
    void writeFailure_data();
    void writeFailure();
    void fullDiskKeepsExistingAlbum();
    void readOnlyFolderKeepsExistingAlbum();
    void readAgainAfterSave_data();
    void readAgainAfterSave();
    void craftedFiles_data();
    void craftedFiles();
    void settingsForms_data();
    void settingsForms();

private:
    // Shared by tests that write distinctly named albums. Tests that need an empty folder make
    // their own.
    QTemporaryDir m_dir;
};

void TestAlbumFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestAlbumFile::roundTrip()
{
    // The photos need not exist: the file holds only paths and texts.
    const QList<PhotoFields> saved{
        {"/photos/one.jpg", "Beach", "Day one", "First line\nSecond line", "a, b, c"},
        {"/фото/Café € файл.jpg", "Zoë's café — 日本 😀", " leading and trailing ",
         "tab\there \"quoted\" back\\slash", "été,hiver"},
        {"C:/Photos/three.tar.png", "x=1; y=2", "@at start", "", ""},
        {"", "", "", "", ""},
    };
    const QString album = m_dir.filePath("Album été.g2a");
    QVERIFY(AlbumFile::write(album, saved));

    QCOMPARE(AlbumFile::read(album), saved);

    // Each entry also carries the name the photo list shows for it.
    QSettings settings(album, QSettings::IniFormat);
    // beginReadArray returns the stored size, which must equal the photo count.
    QCOMPARE(settings.beginReadArray("images"), int(saved.size()));
    for (int i = 0; i < saved.size(); ++i) {
        settings.setArrayIndex(i);
        // For the empty path, QFileInfo gives an empty base name, so the blank entry stores an
        // empty name.
        QCOMPARE(settings.value("img_name").toString(), QFileInfo(saved[i].img_path).baseName());
    }
    // Entry 2 is "three.tar.png". baseName cuts at the first dot, giving "three" rather than
    // "three.tar".
    settings.setArrayIndex(2);
    QCOMPARE(settings.value("img_name").toString(), QStringLiteral("three"));
}

void TestAlbumFile::smallerAlbumOverLargerFile()
{
    const QString album = m_dir.filePath("reused.g2a");
    // Five entries go first, then two are written over them.
    QList<PhotoFields> five;
    for (int i = 0; i < 5; ++i)
        five << PhotoFields{QStringLiteral("/p/five%1.jpg").arg(i), "old", "", "", ""};
    const QList<PhotoFields> two{{"/p/two0.jpg", "new", "", "", ""},
                                 {"/p/two1.jpg", "", "sub", "", "tag"}};

    QVERIFY(AlbumFile::write(album, five));
    QCOMPARE(AlbumFile::read(album), five);
    QVERIFY(AlbumFile::write(album, two));

    // The size key must say 2, not the 5 of the earlier save.
    QCOMPARE(QSettings(album, QSettings::IniFormat).value("images/size").toInt(), 2);
    QCOMPARE(AlbumFile::read(album), two);
}

void TestAlbumFile::replacesFileThatIsNoAlbum()
{
    const QString album = m_dir.filePath("diary.g2a");
    // An unclosed group header and free text: content that is no album.
    QVERIFY(writeBytes(album, "[unclosed\nDear diary,\n"));
    const QList<PhotoFields> photos{{"/p/a.jpg", "A", "", "", ""}};

    // Written afresh: nothing of the old content is read or kept.
    QString error;
    QVERIFY(AlbumFile::write(album, photos, &error));
    QCOMPARE(error, QString());
    QCOMPARE(AlbumFile::read(album), photos);
    // The raw bytes are checked because read alone would not show leftover lines that QSettings
    // ignores.
    QVERIFY(!fileContents(album).contains("Dear diary"));
}

void TestAlbumFile::legacyEscapes()
{
    // QFINDTESTDATA yields an empty string when the file is not found, which this check catches.
    const QString fixture = QFINDTESTDATA("data/legacy_qt4.g2a");
    QVERIFY(!fixture.isEmpty());

    const QList<PhotoFields> expected{
        {"C:/Users/José/Photos/Café.jpg", "Café à Zürich", "€ 5, фото", "Café au lait\nsecond line",
         "a, b, c"},
        {"C:/Photos/日本.jpg", "Smile 😀", "Café12 and more", "", ""},
    };
    // Read straight from the test data folder. Nothing is written there.
    const QList<PhotoFields> legacy = AlbumFile::read(fixture);
    // Written before photos were marked: none reads as sent.
    QCOMPARE(legacy, expected);

    // Saved again, the texts come back the same from what this version writes.
    const QString resaved = m_dir.filePath("resaved.g2a");
    QVERIFY(AlbumFile::write(resaved, legacy));
    QCOMPARE(AlbumFile::read(resaved), expected);
}

void TestAlbumFile::sentMarks_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QList<bool>>("sent");
    // An earlier save of the same file had marked every photo.
    const QByteArray allSent = "[images]\n1\\img_path=/p/a.jpg\n1\\sent=true\n"
                               "2\\img_path=/p/b.jpg\n2\\sent=true\nsize=2\n";
    // The marks are reversed between rows. Over the all-true file, false then true is expected, so
    // marks left by the earlier save cannot pass as freshly written.
    QTest::addRow("new file") << QByteArray() << QList<bool>{true, false};
    QTest::addRow("over a file with marks") << allSent << QList<bool>{false, true};
}

void TestAlbumFile::sentMarks()
{
    QFETCH(QByteArray, before);
    QFETCH(QList<bool>, sent);
    // The data tag names the file, so each row writes its own album in the shared folder.
    const QString album =
        m_dir.filePath(QStringLiteral("sent %1.g2a").arg(QTest::currentDataTag()));
    // An empty before leaves no file at all before the write.
    if (!before.isEmpty())
        QVERIFY(writeBytes(album, before));
    QList<PhotoFields> photos{{"/p/a.jpg", "A", "", "", ""}, {"/p/b.jpg", "B", "", "", ""}};
    for (int i = 0; i < photos.size(); ++i)
        photos[i].sent = sent.at(i);
    QVERIFY(AlbumFile::write(album, photos));
    QCOMPARE(AlbumFile::read(album), photos);
    QSettings settings(album, QSettings::IniFormat);
    settings.beginReadArray("images");
    for (int i = 0; i < photos.size(); ++i) {
        settings.setArrayIndex(i);
        // Marks are stored as the text "true" or "false".
        QCOMPARE(settings.value("sent").toString(), sent.at(i) ? "true" : "false");
    }
}

void TestAlbumFile::transformsRoundTrip()
{
    QList<PhotoFields> photos;
    // Orientations 1 to 8 cover every Exif turn and mirror.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        PhotoFields fields{QStringLiteral("/p/%1.jpg").arg(orientation), "", "", "", ""};
        fields.transform = PhotoTransform::fromExif(orientation);
        photos << fields;
    }
    // Entry 2 is then replaced by a turn built from two steps, to check that a combined transform
    // is stored as a single number.
    photos[2].transform = PhotoTransform::rotateRight().then(PhotoTransform::flip());
    const QString album = m_dir.filePath("turned.g2a");
    QVERIFY(AlbumFile::write(album, photos));

    QCOMPARE(AlbumFile::read(album), photos);
    // Stored as the Exif orientation number of the turn: 5 is a transpose.
    QSettings settings(album, QSettings::IniFormat);
    settings.beginReadArray("images");
    settings.setArrayIndex(2);
    QCOMPARE(settings.value("transform").toString(), QStringLiteral("5"));
    // Entry 5 came from fromExif(6) and keeps that number.
    settings.setArrayIndex(5);
    QCOMPARE(settings.value("transform").toString(), QStringLiteral("6"));
}

void TestAlbumFile::transformKey_data()
{
    QTest::addColumn<QByteArray>("line"); // the entry's transform line, empty for none
    QTest::addColumn<int>("orientation");

    // A missing key or any value outside 1 to 8 reads as 1, meaning no turn.
    QTest::addRow("no key, as older versions wrote") << QByteArray() << 1;
    QTest::addRow("turned right") << QByteArray("1\\transform=6\n") << 6;
    QTest::addRow("mirrored") << QByteArray("1\\transform=2\n") << 2;
    QTest::addRow("out of range") << QByteArray("1\\transform=9\n") << 1;
    QTest::addRow("zero") << QByteArray("1\\transform=0\n") << 1;
    QTest::addRow("not a number") << QByteArray("1\\transform=right\n") << 1;
}

void TestAlbumFile::transformKey()
{
    QFETCH(QByteArray, line);
    QFETCH(int, orientation);

    QTemporaryDir dir;
    const QString album = dir.filePath("album.g2a");
    // The header is checked too, so a bad transform value must not cost the rest of the entry.
    QVERIFY(writeBytes(album, "[images]\nsize=1\n1\\img_path=/a.jpg\n1\\header=A\n" + line));

    const QList<PhotoFields> photos = AlbumFile::read(album);
    QCOMPARE(photos.size(), 1);
    QCOMPARE(photos.first().transform.toExif(), orientation);
    QCOMPARE(photos.first().header, QStringLiteral("A"));
}

void TestAlbumFile::notAnAlbum_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");

    // Every row must read as no photos at all.
    QTest::addRow("missing file") << QByteArray() << false;
    QTest::addRow("empty file") << QByteArray() << true;
    QTest::addRow("text file") << QByteArray("Dear diary,\nno album here.\n") << true;
    // The explicit length keeps the embedded zero bytes in the array.
    QTest::addRow("binary data") << QByteArray("\xff\xd8\xff\xe0\0\x10JFIF\0\n[\0=\xff", 16)
                                 << true;
    QTest::addRow("settings without images") << QByteArray("[General]\nuser=x\n") << true;
    // A size alone, with no entry keys, yields nothing rather than two billion empty entries.
    QTest::addRow("huge size key without entries")
        << QByteArray("[images]\nsize=2000000000\n") << true;
    QTest::addRow("negative size key") << QByteArray("[images]\nsize=-5\n") << true;
}

void TestAlbumFile::notAnAlbum()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, create);

    QTemporaryDir dir;
    const QString album = dir.filePath("album.g2a");
    if (create)
        QVERIFY(writeBytes(album, content));

    // No error pointer is passed, so only the empty result is checked.
    QCOMPARE(AlbumFile::read(album), QList<PhotoFields>());
}

void TestAlbumFile::damagedSizeKey_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("paths");

    // Three entries shared by every row. Only the size key differs.
    const QByteArray entries = "1\\img_path=/a.jpg\n2\\img_path=/b.jpg\n3\\img_path=/c.jpg\n";
    QTest::addRow("huge size key")
        << "[images]\nsize=2000000000\n" + entries << QStringList{"/a.jpg", "/b.jpg", "/c.jpg"};
    QTest::addRow("size key past the entries")
        << "[images]\nsize=7\n" + entries << QStringList{"/a.jpg", "/b.jpg", "/c.jpg"};
    // A size smaller than the entries present cuts the list to that size.
    QTest::addRow("size key short of the entries")
        << "[images]\nsize=2\n" + entries << QStringList{"/a.jpg", "/b.jpg"};
    // Bounded by the highest entry stored, so a gap reads as an entry without keys.
    QTest::addRow("size key past a gap")
        << QByteArray("[images]\nsize=9\n1\\img_path=/a.jpg\n3\\img_path=/c.jpg\n")
        << QStringList{"/a.jpg", "", "/c.jpg"};
    // A negative or non-numeric size gives no photos, even though entries are present.
    QTest::addRow("negative size key") << "[images]\nsize=-1\n" + entries << QStringList{};
    QTest::addRow("size key not a number") << "[images]\nsize=many\n" + entries << QStringList{};
}

void TestAlbumFile::damagedSizeKey()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, paths);

    QTemporaryDir dir;
    const QString album = dir.filePath("album.g2a");
    QVERIFY(writeBytes(album, content));

    // Only paths are compared, so a gap shows up as an empty string in its place.
    QCOMPARE(pathsOf(AlbumFile::read(album)), paths);
}

void TestAlbumFile::unquotedCommas_data()
{
    QTest::addColumn<QByteArray>("value"); // as written by hand into the file
    QTest::addColumn<QString>("text");

    // Unquoted commas make QSettings read a list, which comes back joined with ", ". So "a,"
    // becomes "a, " from its parts "a" and an empty one.
    QTest::addRow("unquoted commas") << QByteArray("a,b,c") << "a, b, c";
    QTest::addRow("unquoted commas and spaces") << QByteArray("a, b,  c") << "a, b, c";
    QTest::addRow("trailing comma") << QByteArray("a,") << "a, ";
    // Quoted, the comma stays inside a single value and no space is added.
    QTest::addRow("quoted commas") << QByteArray("\"a,b\"") << "a,b";
    QTest::addRow("legacy escapes around a comma") << QByteArray("Caf\\xe9,\\x444") << "Café, ф";
    QTest::addRow("no comma") << QByteArray("plain text") << "plain text";
}

// Every field, the path too, keeps a hand-edited value with unquoted commas as its text.
void TestAlbumFile::unquotedCommas()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, text);

    QByteArray content = "[images]\nsize=1\n";
    for (const char *key : {"img_path", "header", "subheader", "tags", "description"})
        content += QByteArray("1\\") + key + '=' + value + '\n';
    QTemporaryDir dir;
    const QString album = dir.filePath("album.g2a");
    QVERIFY(writeBytes(album, content));

    QCOMPARE(AlbumFile::read(album), (QList<PhotoFields>{{text, text, text, text, text}}));
}

void TestAlbumFile::writeFailure_data()
{
    QTest::addColumn<QString>("name"); // inside a fresh folder that holds a file "plain"

    // An empty name makes the album path the folder itself.
    QTest::addRow("path is a folder") << "";
    QTest::addRow("parent is a file") << "plain/album.g2a";
}

void TestAlbumFile::writeFailure()
{
    QFETCH(QString, name);

    QTemporaryDir dir;
    QVERIFY(writeBytes(dir.filePath("plain"), "not a folder"));
    const QString album = name.isEmpty() ? dir.path() : dir.filePath(name);

    QString error;
    // The error text is filled in when the write fails.
    QVERIFY(!AlbumFile::write(album, {{"/p/a.jpg", "", "", "", ""}}, &error));
    QVERIFY(!error.isEmpty());
    // Only "plain" may remain: no temporary or partial file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"plain"});
}

// A disk that fills up in the middle of the write: the album saved before stays whole.
void TestAlbumFile::fullDiskKeepsExistingAlbum()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a file size limit to stand in for a full disk");
#else
    QTemporaryDir dir;
    const QString album = dir.filePath("holiday.g2a");
    const QList<PhotoFields> saved{{"/p/a.jpg", "Saved", "", "", ""}};
    QVERIFY(AlbumFile::write(album, saved));
    const QByteArray before = fileContents(album);

    QList<PhotoFields> larger;
    // 200 entries with 100-character descriptions, far more than the 4096-byte limit set below
    // allows.
    for (int i = 0; i < 200; ++i)
        larger << PhotoFields{QStringLiteral("/p/photo%1.jpg").arg(i), "Title", "Subtitle",
                              QString(100, QLatin1Char('d')), "tags"};

    // Writes past the limit fail with EFBIG instead of ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // The old limit is saved first so that it can be put back.
    rlimit oldLimit{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    rlimit small = oldLimit;
    // Only the soft limit drops to 4096 bytes. The hard limit stays, so setrlimit can raise the
    // soft limit back.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = AlbumFile::write(album, larger, &error);
    // Both are restored at once, before any QVERIFY could return with the limit still in force.
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    // The earlier album is unchanged byte for byte, not truncated.
    QCOMPARE(fileContents(album), before);
    QCOMPARE(AlbumFile::read(album), saved);
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"holiday.g2a"});
#endif
}

void TestAlbumFile::readOnlyFolderKeepsExistingAlbum()
{
    QTemporaryDir dir;
    const QString album = dir.filePath("holiday.g2a");
    QList<PhotoFields> ten;
    for (int i = 0; i < 10; ++i)
        ten << PhotoFields{QStringLiteral("/p/ten%1.jpg").arg(i), "Saved", "", "", ""};
    QVERIFY(AlbumFile::write(album, ten));
    const QByteArray before = fileContents(album);

    const QString folder = dir.path();
    // With only owner read and execute, entries can be listed but none created, renamed or
    // removed.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    bool immutable = false;
    // The guard makes the folder writable again on every exit, so QTemporaryDir can delete it.
    const auto restore = qScopeGuard([&] {
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    const QString probe = dir.filePath("probe");
    // If a probe file can still be written, the permission bits are not enforced for this user.
    if (writeBytes(probe, "x")) {
        // Root writes into a 0500 folder; an immutable folder holds even for root.
        QFile::remove(probe);
        immutable =
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0;
        // Skips when chattr fails or the folder still accepts a write.
        if (!immutable || writeBytes(probe, "x"))
            QSKIP("The folder cannot be made read-only here: running as root and chattr +i is "
                  "not available on this file system.");
    }

    const QList<PhotoFields> three{{"/p/a.jpg", "A", "", "", ""},
                                   {"/p/b.jpg", "B", "", "", ""},
                                   {"/p/c.jpg", "C", "", "", ""}};
    QString error;
    QVERIFY(!AlbumFile::write(album, three, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(fileContents(album), before);
    QCOMPARE(AlbumFile::read(album), ten);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"holiday.g2a"});

    // Writable again: three photos over ten leave exactly three.
    if (immutable)
        QCOMPARE(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder}), 0);
    // Cleared so that the guard does not run chattr -i a second time.
    immutable = false;
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(AlbumFile::write(album, three, &error));
    QCOMPARE(AlbumFile::read(album), three);
    QCOMPARE(QSettings(album, QSettings::IniFormat).value("images/size").toInt(), 3);
}

// Runs the tests with a QCoreApplication and no GUI. The slots defined below still belong to the
// class.
QTEST_GUILESS_MAIN(TestAlbumFile)
void TestAlbumFile::readAgainAfterSave_data()
{
    QTest::addColumn<bool>("byThisProgram");

    QTest::addRow("saved again here") << true;
    QTest::addRow("replaced by another program") << false;
}

// An album read, then saved again with texts of the same length within the resolution of the
// file's time stamp (2 s on FAT, or the same tick), reads as saved, not as read before.
void TestAlbumFile::readAgainAfterSave()
{
    QFETCH(bool, byThisProgram);

    QTemporaryDir dir;
    const QString album = dir.filePath("trip.g2a");
    const QList<PhotoFields> first{{"/p/a.jpg", "First", "", "", ""}};
    // Paths and headers have the same lengths in both lists, so the two files end up the same
    // size.
    const QList<PhotoFields> second{{"/p/b.jpg", "Other", "", "", ""}};
    QVERIFY(AlbumFile::write(album, first));
    // The first save's time stamp is given to the second file too, so time alone cannot reveal the
    // change.
    const QDateTime stamp = QFileInfo(album).lastModified();
    QCOMPARE(AlbumFile::read(album), first);

    if (byThisProgram) {
        QVERIFY(AlbumFile::write(album, second));
    } else {
        const QString other = dir.filePath("other.g2a");
        QVERIFY(AlbumFile::write(other, second));
        // Removed first because QFile::rename does not overwrite an existing file.
        QVERIFY(QFile::remove(album));
        QVERIFY(QFile::rename(other, album));
    }
    QFile file(album);
    // Opened because setFileTime works only on an open file.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();
    // Confirms the file system kept the stamp, so the two saves look alike by time.
    QCOMPARE(QFileInfo(album).lastModified(), stamp);

    QCOMPARE(AlbumFile::read(album), second);
}

namespace {

// A QVariant as QDataStream stores it: a list holding a list, depth times, around an empty one;
// each byte as an INI hex escape, as a settings writer would store the binary text.
QByteArray nestedVariant(int depth)
{
    const QByteArray level("\0\0\0\x09\0\0\0\0\x01", 9); // type QVariantList, not null, 1
    const QByteArray last("\0\0\0\x09\0\0\0\0\0", 9);
    QByteArray escaped = "@Variant(";
    // Each byte becomes the four characters "\xNN", so each 9-byte level takes 36. At 200000 deep
    // that is about 7.2 MB.
    escaped.reserve(escaped.size() + (depth + 1) * 9 * 4 + 1);
    for (int i = 0; i <= depth; ++i) {
        // Hex digits are padded to two, so byte 9 is written as \x09 and byte 0 as \x00.
        for (const char byte : i < depth ? level : last)
            escaped += "\\x" + QByteArray::number(uchar(byte), 16).rightJustified(2, '0');
    }
    return escaped + ')';
}

} // namespace

void TestAlbumFile::craftedFiles_data()
{
    // The file is head, then body times times (%1 in it counting from 1), then tail.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("times");
    QTest::addColumn<QByteArray>("tail");
    // Refused means read returns no rows and a non-empty error.
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("first"); // path of the first row, then of the last
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("firstHeader");

    // A size of two billion with one entry at that index gives one row, not two billion.
    QTest::addRow("claimed size 2000000000, one entry there")
        << QByteArray("[images]\nsize=2000000000\n2000000000\\img_path=/p/far.jpg\n"
                      "2000000000\\header=Far\n")
        << QByteArray() << 0 << QByteArray() << false << 1 << "/p/far.jpg"
        << "/p/far.jpg"
        << "Far";
    // 2147483647 is INT_MAX, used as both size and index, and the one entry must still be found.
    QTest::addRow("index and size INT_MAX")
        << QByteArray("[images]\nsize=2147483647\n2147483647\\img_path=/p/last.jpg\n")
        << QByteArray() << 0 << QByteArray() << false << 1 << "/p/last.jpg"
        << "/p/last.jpg"
        << "";
    // Entries at 1 and 10000000 read as two rows, not ten million.
    QTest::addRow("index 10000000 with two entries")
        << QByteArray("[images]\nsize=10000000\n1\\img_path=/p/first.jpg\n"
                      "10000000\\img_path=/p/far.jpg\n")
        << QByteArray() << 0 << QByteArray() << false << 2 << "/p/first.jpg"
        << "/p/far.jpg"
        << "";
    QTest::addRow("index 1000000")
        << QByteArray("[images]\nsize=1000000\n1000000\\img_path=/p/far.jpg\n") << QByteArray() << 0
        << QByteArray() << false << 1 << "/p/far.jpg"
        << "/p/far.jpg"
        << "";
    // A gap longer than the entries found is closed up; a short one stays as before.
    QTest::addRow("long gap among three entries")
        << QByteArray("[images]\nsize=100\n1\\img_path=/a.jpg\n2\\img_path=/b.jpg\n"
                      "50\\img_path=/c.jpg\n")
        << QByteArray() << 0 << QByteArray() << false << 3 << "/a.jpg"
        << "/c.jpg"
        << "";
    // About 7.2 MB of nested lists in a single value, which must be refused rather than decoded.
    QTest::addRow("@Variant nested 200000 deep")
        << QByteArray("[images]\nsize=1\n1\\img_path=/p/a.jpg\n1\\description=") << QByteArray()
        << 0 << nestedVariant(200000) + '\n'
        << true << 0 << ""
        << ""
        << "";
    QTest::addRow("@Variant of an int")
        << QByteArray("[images]\nsize=1\n1\\img_path=/p/a.jpg\n"
                      "1\\header=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\0\\x5)\n")
        << QByteArray() << 0 << QByteArray() << true << 0 << ""
        << ""
        << "";
    QTest::addRow("@Variant behind hex escapes in a list")
        << QByteArray("[images]\nsize=1\n1\\img_path=/p/a.jpg\n"
                      "1\\tags=a,\\x40Variant(\\0\\0\\0\\x2\\0\\0\\0\\0\\x5)\n")
        << QByteArray() << 0 << QByteArray() << true << 0 << ""
        << ""
        << "";
    QTest::addRow("@DateTime")
        << QByteArray("[images]\nsize=1\n1\\img_path=/p/a.jpg\n1\\sent=@DateTime(\\0)\n")
        << QByteArray() << 0 << QByteArray() << true << 0 << ""
        << ""
        << "";
    // A title typed with a leading @ is stored with a second one.
    QTest::addRow("typed @Variant text")
        << QByteArray("[images]\nsize=1\n1\\img_path=/p/a.jpg\n1\\header=@@Variant(x)\n")
        << QByteArray() << 0 << QByteArray() << false << 1 << "/p/a.jpg"
        << "/p/a.jpg"
        << "@Variant(x)";
    // Sixty pieces of 1 MiB form a single description line, which must be refused with a reason.
    QTest::addRow("one 60 MB line")
        << QByteArray("[images]\nsize=1\n1\\img_path=/p/a.jpg\n1\\description=")
        << QByteArray(1024 * 1024, 'd') << 60 << QByteArray("\n") << true << 0 << ""
        << ""
        << "";
    // The %1 in each entry becomes 1 to 300000. All rows are read, in order by number, although
    // the files need not exist.
    QTest::addRow("300000 entries of missing files")
        << QByteArray("[images]\nsize=300000\n") << QByteArray("%1\\img_path=/missing/%1.jpg\n")
        << 300000 << QByteArray() << false << 300000 << "/missing/1.jpg"
        << "/missing/300000.jpg"
        << "";
}

// Files of a few bytes that claim millions of entries or hold stored Qt values: the reader
// gives what is there, or refuses with a reason.
void TestAlbumFile::craftedFiles()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(int, times);
    QFETCH(QByteArray, tail);
    QFETCH(bool, refused);
    QFETCH(int, rows);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, firstHeader);

    QTemporaryDir dir;
    const QString album = dir.filePath("crafted.g2a");
    {
        QFile file(album);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Every write must be whole, or the file would not match what the row describes.
        QCOMPARE(file.write(head), head.size());
        const bool numbered = body.contains("%1");
        for (int i = 1; i <= times; ++i) {
            // Copied into a new QByteArray first, because replace changes the array in place.
            const QByteArray piece =
                numbered ? QByteArray(body).replace("%1", QByteArray::number(i)) : body;
            QCOMPARE(file.write(piece), piece.size());
        }
        QCOMPARE(file.write(tail), tail.size());
    }

    // Seeded with text so that a success which leaves error untouched still fails the comparison
    // below.
    QString error = QStringLiteral("not cleared");
    const QList<PhotoFields> photos = AlbumFile::read(album, &error);
    // Refused rows expect 0 rows, so the size check serves both cases.
    QCOMPARE(photos.size(), rows);
    if (refused) {
        QVERIFY2(!error.isEmpty(), "refused without a reason");
        return;
    }
    // When a file is accepted, the error must be cleared to empty.
    QCOMPARE(error, QString());
    QCOMPARE(photos.first().img_path, first);
    QCOMPARE(photos.last().img_path, last);
    QCOMPARE(photos.first().header, firstHeader);
}

void TestAlbumFile::settingsForms_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("headers"); // of each row read

    // Only A is read, so the doubled-backslash key is not taken as entry 1's header.
    QTest::addRow("empty group is another key")
        << QByteArray("[images]\nsize=1\n1\\header=A\n1\\\\header=B\n") << QStringList{"A"};
    // Text after ";" is a comment, even at the end of a value line.
    QTest::addRow("comments") << QByteArray("[images]\n; note\nsize=1\n1\\header=A ; rest\n")
                              << QStringList{"A"};
    QTest::addRow("keys under General") << QByteArray("[General]\nimages\\size=1\n"
                                                      "images\\1\\header=A\n")
                                        << QStringList{};
    // The escaped key reads as header, as the expected A shows.
    QTest::addRow("percent escape in a key")
        << QByteArray("[images]\nsize=1\n1\\%68eader=A\n") << QStringList{"A"};
    QTest::addRow("quotes over a line end")
        << QByteArray("[images]\nsize=1\n1\\header=\"A\nB\"\n") << QStringList{"A\nB"};
    QTest::addRow("escaped line end")
        << QByteArray("[images]\nsize=1\n1\\header=A\\\nB\n") << QStringList{"AB"};
    // The mark in front does not hide the first group.
    QTest::addRow("byte order mark")
        << QByteArray("\xef\xbb\xbf[images]\nsize=1\n1\\header=A\n") << QStringList{"A"};
    // Bare carriage returns end lines the way newlines do.
    QTest::addRow("carriage returns")
        << QByteArray("[images]\rsize=1\r1\\header=A\r") << QStringList{"A"};
    QTest::addRow("@String") << QByteArray("[images]\nsize=1\n1\\header=@String(A)\n")
                             << QStringList{"A"};
    QTest::addRow("@ByteArray") << QByteArray("[images]\nsize=1\n1\\header=@ByteArray(A)\n")
                                << QStringList{"A"};
    // A stored rectangle is not text, so the header reads empty but the row still counts.
    QTest::addRow("@Rect") << QByteArray("[images]\nsize=1\n1\\header=@Rect(1 2 3 4)\n")
                           << QStringList{""};
    // The images group is read again after [other], and its later value wins.
    QTest::addRow("group again, later key wins")
        << QByteArray("[images]\nsize=1\n1\\header=A\n[other]\n1\\header=B\n[images]\n"
                      "1\\header=C\n")
        << QStringList{"C"};
    // "01" is not taken as entry 1, so entry 1's header is empty and entry 2's is B.
    QTest::addRow("entry number with leading zero")
        << QByteArray("[images]\nsize=2\n01\\header=A\n2\\header=B\n") << QStringList{"", "B"};
}

// Forms of the settings format that no album of ours holds but a hand-edited one may: read as
// QSettings read them.
void TestAlbumFile::settingsForms()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, headers);

    QTemporaryDir dir;
    const QString album = dir.filePath("album.g2a");
    QVERIFY(writeBytes(album, content));
    QStringList read;
    for (const PhotoFields &photo : AlbumFile::read(album))
        read << photo.header;
    QCOMPARE(read, headers);
}

#include "tst_albumfile.moc"
