#include <QFile>
#include <QImage>
#include <QListWidgetItem>
#include <QPixmap>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "photos/photoitem.h"
#include "photos/thumbviewer.h"

namespace {

bool writeImage(const QString &path, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 4, 128));
    }
    return image.save(path, nullptr, 90);
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

PhotoFields fieldsOf(const QListWidgetItem *item)
{
    return {item->data(ImgPathRole).toString(), item->data(HeaderRole).toString(),
            item->data(SubheaderRole).toString(), item->data(DescriptionRole).toString(),
            item->data(TagsRole).toString()};
}

QList<int> intArgs(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &args : spy)
        values << args.at(0).toInt();
    return values;
}

} // namespace

bool operator==(const PhotoFields &a, const PhotoFields &b)
{
    return a.img_path == b.img_path && a.header == b.header && a.subheader == b.subheader &&
           a.description == b.description && a.tags == b.tags;
}

namespace QTest {
template <> char *toString(const PhotoFields &f)
{
    return qstrdup(qPrintable(QStringLiteral("{%1 | %2 | %3 | %4 | %5}")
                                  .arg(f.img_path, f.header, f.subheader, f.description, f.tags)));
}
} // namespace QTest

class TestAlbumFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void roundTrip();
    void smallerAlbumOverLargerFile();
    void legacyEscapes();
    void notAnAlbum_data();
    void notAnAlbum();
    void duplicateEntriesKeepTheFirst();
    void cancelKeepsLoadedEntries();

private:
    QString photo(const QString &name);
    QTemporaryDir m_dir;
};

void TestAlbumFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestAlbumFile::photo(const QString &name)
{
    const QString path = m_dir.filePath(name);
    if (!QFile::exists(path) && !writeImage(path, QSize(64, 48)))
        return QString();
    return path;
}

void TestAlbumFile::roundTrip()
{
    const QList<PhotoFields> saved{
        {photo("one.jpg"), "Beach", "Day one", "First line\nSecond line", "a, b, c"},
        {photo("Café € файл.jpg"), "Zoë's café — 日本 😀", " leading and trailing ",
         "tab\there \"quoted\" back\\slash", "été,hiver"},
        {photo("three.png"), "x=1; y=2", "@at start", "", ""},
    };

    ThumbViewer source;
    for (const PhotoFields &fields : saved)
        source.setItemFields(source.addFile(fields.img_path), fields);
    const QString album = m_dir.filePath("Album été.g2a");
    source.saveAlbum(album);

    ThumbViewer list;
    list.addFile(photo("old.jpg"));
    list.item(0)->setSelected(true);
    QSignalSpy counts(&list, &ThumbViewer::signalItemCountChanged);
    QSignalSpy announcements(&list, &ThumbViewer::signalSelectedItemsChanged);
    QSignalSpy current(&list, &QListWidget::currentItemChanged);
    QSignalSpy steps(&list, &ThumbViewer::signalProgressChanged);
    list.openAlbum(album);

    QCOMPARE(list.count(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(fieldsOf(list.item(i)), saved[i]);
        QCOMPARE(list.item(i)->text(), QFileInfo(saved[i].img_path).baseName());
        QCOMPARE(list.item(i)->data(PreviewRole).value<QPixmap>().size(), QSize(320, 240));
        QCOMPARE(list.item(i)->data(ImgSizeRole).toSize(), QSize(64, 48));
    }
    // The old photo went first, with its selection, before the new ones came in.
    QCOMPARE(intArgs(counts), (QList<int>{0, 1, 2, 3}));
    QVERIFY(announcements.first().at(0).value<QList<QListWidgetItem *>>().isEmpty());
    QCOMPARE(intArgs(steps), (QList<int>{0, 1, 2}));
    QCOMPARE(current.last().at(0).value<QListWidgetItem *>(), list.item(2));
    QCOMPARE(list.selectedItems(), QList<QListWidgetItem *>{list.item(2)});
}

void TestAlbumFile::smallerAlbumOverLargerFile()
{
    const QString album = m_dir.filePath("reused.g2a");
    {
        ThumbViewer five;
        for (int i = 0; i < 5; ++i)
            five.addFile(photo(QStringLiteral("five%1.jpg").arg(i)));
        five.saveAlbum(album);
    }
    {
        ThumbViewer two;
        two.addFile(photo("two0.jpg"));
        two.addFile(photo("two1.jpg"));
        two.saveAlbum(album);
    }
    QCOMPARE(QSettings(album, QSettings::IniFormat).value("images/size").toInt(), 2);

    ThumbViewer list;
    list.openAlbum(album);
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.item(0)->text(), QStringLiteral("two0"));
    QCOMPARE(list.item(1)->text(), QStringLiteral("two1"));
}

void TestAlbumFile::legacyEscapes()
{
    const QString fixture = QFINDTESTDATA("data/legacy_qt4.g2a");
    QVERIFY(!fixture.isEmpty());

    ThumbViewer list;
    list.openAlbum(fixture);

    QCOMPARE(list.count(), 2);
    QCOMPARE(list.item(0)->text(), QStringLiteral("Café"));
    QCOMPARE(fieldsOf(list.item(0)),
             (PhotoFields{"C:/Users/José/Photos/Café.jpg", "Café à Zürich", "€ 5, фото",
                          "Café au lait\nsecond line", "a, b, c"}));
    QCOMPARE(list.item(1)->text(), QStringLiteral("日本"));
    QCOMPARE(fieldsOf(list.item(1)),
             (PhotoFields{"C:/Photos/日本.jpg", "Smile 😀", "Café12 and more", "", ""}));
    // The photos themselves are not on this machine: items without pictures.
    QVERIFY(list.item(0)->data(PreviewRole).value<QPixmap>().isNull());

    // Saved again, the texts come back the same from what this version writes.
    const QString resaved = m_dir.filePath("resaved.g2a");
    list.saveAlbum(resaved);
    ThumbViewer again;
    again.openAlbum(resaved);
    QCOMPARE(again.count(), 2);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(fieldsOf(again.item(i)), fieldsOf(list.item(i)));
}

void TestAlbumFile::notAnAlbum_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");

    QFile jpeg(photo("one.jpg"));
    QVERIFY(jpeg.open(QIODevice::ReadOnly));

    QTest::addRow("missing file") << QByteArray() << false;
    QTest::addRow("empty file") << QByteArray() << true;
    QTest::addRow("a photo") << jpeg.readAll() << true;
    QTest::addRow("settings without images") << QByteArray("[General]\nuser=x\n") << true;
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

    ThumbViewer list;
    list.addFile(photo("one.jpg"));
    QSignalSpy starts(&list, &ThumbViewer::signalProgressStart);
    QSignalSpy finishes(&list, &ThumbViewer::signalProgressFinish);
    QSignalSpy current(&list, &QListWidget::currentItemChanged);
    list.openAlbum(album);

    QCOMPARE(list.count(), 0);
    QCOMPARE(intArgs(starts), QList<int>{0});
    QCOMPARE(finishes.size(), 1);
    for (const QList<QVariant> &args : current)
        QVERIFY(!args.at(0).value<QListWidgetItem *>());
}

void TestAlbumFile::duplicateEntriesKeepTheFirst()
{
    const QString album = m_dir.filePath("dupes.g2a");
    {
        QSettings settings(album, QSettings::IniFormat);
        settings.beginWriteArray("images");
        settings.setArrayIndex(0);
        settings.setValue("img_path", photo("one.jpg"));
        settings.setValue("header", "first");
        settings.setArrayIndex(1);
        settings.setValue("img_path", photo("ONE.png"));
        settings.setValue("header", "second");
        settings.endArray();
    }

    ThumbViewer list;
    QSignalSpy steps(&list, &ThumbViewer::signalProgressChanged);
    QSignalSpy current(&list, &QListWidget::currentItemChanged);
    list.openAlbum(album);

    QCOMPARE(list.count(), 1);
    QCOMPARE(list.item(0)->data(HeaderRole).toString(), QStringLiteral("first"));
    QCOMPARE(intArgs(steps), QList<int>{0});
    // The last entry was the dropped one: no item is announced.
    for (const QList<QVariant> &args : current)
        QVERIFY(!args.at(0).value<QListWidgetItem *>());
}

void TestAlbumFile::cancelKeepsLoadedEntries()
{
    ThumbViewer source;
    for (int i = 0; i < 10; ++i)
        source.addFile(photo(QStringLiteral("c%1.jpg").arg(i)));
    const QString album = m_dir.filePath("cancel.g2a");
    source.saveAlbum(album);

    ThumbViewer list;
    connect(&list, &ThumbViewer::signalProgressChanged, &list, [&list](int index) {
        if (index == 2)
            list.m_stop_loading = true;
    });
    QSignalSpy finishes(&list, &ThumbViewer::signalProgressFinish);
    QSignalSpy current(&list, &QListWidget::currentItemChanged);
    list.openAlbum(album);

    QCOMPARE(list.count(), 3);
    QCOMPARE(finishes.size(), 1);
    for (const QList<QVariant> &args : current)
        QVERIFY(!args.at(0).value<QListWidgetItem *>());
    QVERIFY(!list.isLoading());
}

QTEST_MAIN(TestAlbumFile)
#include "tst_albumfile.moc"
