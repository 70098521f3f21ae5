#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "gallery/connectionsettings.h"
#include "gallery/gallerysession.h"
#include "support/photofixtures.h"
#include "testpiwigoserver.h"
#include "upload/uploadrun.h"

namespace {

enum class Cause
{
    LostSession,   ///< the session ends right before the chunk; renewed, the photo goes again
    CancelAndSend, ///< Cancel once the server took the chunk, then Send again
    RetryLost,     ///< the server took the chunk, its answer is lost; Retry
    Dropped,       ///< the connection breaks in the middle of the chunk; Retry
    Killed,        ///< the program ends once the server took the chunk; a new one sends again
};

QString md5(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

} // namespace

Q_DECLARE_METATYPE(Cause)

// A photo in chunks, interrupted at one of them for one of the reasons uploads break off, then
// sent on: Piwigo must end up with the photo's exact bytes. Piwigo 16 takes the chunks through
// pwg.images.uploadAsync, which keeps each as its own file; Piwigo 10 has only
// pwg.images.upload, which appends every chunk to a buffer that leftovers of an attempt spoil.
class tst_PiwigoInterruptions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void photoArrivesWhole_data();
    void photoArrivesWhole();

private:
    void startProgram();
    UploadRun::Options options() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestPiwigoServer> m_server;
    std::unique_ptr<GallerySession> m_session;
    std::unique_ptr<UploadRun> m_run;
    QList<PhotoFields> m_photos;
};

void tst_PiwigoInterruptions::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server = std::make_unique<TestPiwigoServer>();
    QVERIFY(m_server->start());
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    m_server->addAlbum(1, QStringLiteral("Holidays"));
    // Piwigo's smallest chunk that Velbrin takes: a few dozen kB of noise make several.
    m_server->setChunkSizeKb(16);
    m_photos.clear();
}

void tst_PiwigoInterruptions::cleanup()
{
    m_run.reset();
    m_session.reset();
    m_server.reset();
}

void tst_PiwigoInterruptions::startProgram()
{
    m_run.reset();
    m_session = std::make_unique<GallerySession>();
    QSignalSpy loaded(m_session.get(), &GallerySession::albumsLoaded);
    ConnectionSettings settings;
    settings.url = m_server->url();
    settings.login = QStringLiteral("anna");
    settings.password = QStringLiteral("s3cret");
    settings.serverType = ServerType::Piwigo;
    QVERIFY(m_session->connectTo(settings));
    QVERIFY(loaded.wait(10000));
    UploadRun::PhotoSource source{[this] { return int(m_photos.size()); },
                                  [this](int row) { return m_photos.value(row); }};
    m_run = std::make_unique<UploadRun>(m_session.get(), source);
}

UploadRun::Options tst_PiwigoInterruptions::options() const
{
    UploadRun::Options options;
    options.albumName = QStringLiteral("1");
    return options;
}

void tst_PiwigoInterruptions::photoArrivesWhole_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("point");
    QTest::addColumn<Cause>("cause");

    const QList<std::pair<const char *, Cause>> causes{{"lost session", Cause::LostSession},
                                                       {"Cancel, Send", Cause::CancelAndSend},
                                                       {"answer lost, Retry", Cause::RetryLost},
                                                       {"dropped, Retry", Cause::Dropped},
                                                       {"killed, restarted", Cause::Killed}};
    for (const char *version : {"16.4.0", "10.1.0"}) {
        for (const char *point : {"first", "middle", "last"}) {
            for (const auto &[name, cause] : causes)
                QTest::addRow("Piwigo %s, %s chunk, %s", version, point, name)
                    << QString::fromLatin1(version) << QString::fromLatin1(point) << cause;
        }
    }
}

void tst_PiwigoInterruptions::photoArrivesWhole()
{
    QFETCH(QString, version);
    QFETCH(QString, point);
    QFETCH(Cause, cause);
    m_server->setVersion(version);
    const bool async = version.startsWith(QLatin1String("16"));
    const QString method =
        async ? QStringLiteral("pwg.images.uploadAsync") : QStringLiteral("pwg.images.upload");

    const QString path = m_dir->filePath(QStringLiteral("photo.jpg"));
    QVERIFY(noisePicture(QSize(400, 300)).save(path, "JPEG", 95));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const int chunks = int((bytes.size() + 16 * 1024 - 1) / (16 * 1024));
    QVERIFY2(chunks >= 4, qPrintable(QString::number(bytes.size())));
    const int at = point == QLatin1String("first")  ? 0
                   : point == QLatin1String("last") ? chunks - 1
                                                    : chunks / 2;
    m_photos << PhotoFields{path, QStringLiteral("Harbour"), QString(), QString(), QString()};
    startProgram();

    // Armed once: the fault for chunk `at` of the first attempt.
    QObject trap;
    const auto atChunk = [&](std::function<void()> act, bool afterIt) {
        const int count = afterIt ? at + 1 : at;
        if (count == 0) {
            act();
            return;
        }
        connect(m_server.get(), &TestPiwigoServer::requestReceived, &trap, [&, act, count] {
            if (m_server->requests().last().wsMethod == method &&
                m_server->requestCount(method) == count) {
                trap.disconnect();
                m_server->disconnect(&trap);
                act();
            }
        });
    };
    bool killed = false;
    switch (cause) {
    case Cause::LostSession:
        atChunk(
            [&] { m_server->setFault(TestPiwigoServer::Fault::loseSessionBefore(), 1, method); },
            false);
        break;
    case Cause::CancelAndSend:
        atChunk([&] { m_run->cancel(); }, true);
        break;
    case Cause::RetryLost:
        atChunk([&] { m_server->setFault(TestPiwigoServer::Fault::answerLost(), 1, method); },
                false);
        break;
    case Cause::Dropped:
        atChunk([&] { m_server->setFault(TestPiwigoServer::Fault::dropMidBody(), -1, method); },
                false);
        break;
    case Cause::Killed:
        atChunk(
            [&] {
                killed = true;
                m_run.reset();
                m_session.reset();
            },
            true);
        break;
    }
    int failures = 0;
    int duplicates = 0;
    const auto answerFailures = [&] {
        connect(m_run.get(), &UploadRun::transportFailed, this, [&] {
            ++failures;
            m_server->clearFaults();
            m_run->retry();
        });
        connect(m_run.get(), &UploadRun::duplicateFound, this, [&] {
            ++duplicates;
            m_run->answerDuplicates(UploadRun::DuplicateChoice::Skip);
        });
    };
    answerFailures();

    QVERIFY(m_run->start(options()));
    QTRY_VERIFY_WITH_TIMEOUT(killed || !m_run->isRunning(), 20000);
    if (cause == Cause::CancelAndSend) {
        QVERIFY(m_server->uploads().size() <= 1);
        QVERIFY(m_run->start(options()));
    } else if (cause == Cause::Killed) {
        QVERIFY(!m_session);
        startProgram();
        answerFailures();
        QVERIFY(m_run->start(options()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_run->isRunning(), 20000);
    QVERIFY(!m_session->isBusy());
    QCOMPARE(failures, cause == Cause::RetryLost || cause == Cause::Dropped ? 1 : 0);

    // The photo is stored once, whole. When the last chunk taken before the interruption had
    // stored it, the photo is found by its checksum when sent again: the same program gives it
    // its texts; a restarted one knows nothing of it and asks, as for any photo the gallery has.
    const bool storedBefore =
        at == chunks - 1 &&
        (cause == Cause::CancelAndSend || cause == Cause::RetryLost || cause == Cause::Killed);
    QCOMPARE(duplicates, storedBefore && cause == Cause::Killed ? 1 : 0);
    const QList<TestPiwigoServer::StoredUpload> uploads = m_server->uploads();
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(md5(uploads.first().data), md5(bytes));
    QCOMPARE(uploads.first().method, method);
    QCOMPARE(uploads.first().category, 1);
    if (!(storedBefore && cause == Cause::Killed)) {
        QCOMPARE(uploads.first().fileName, QStringLiteral("photo.jpg"));
        QCOMPARE(uploads.first().name, QStringLiteral("Harbour"));
    }
    // Sent on, Piwigo 16 gets only the chunks it lacks (the one in flight again, as its answer
    // did not come); Piwigo 10 gets the photo whole once more; a stored one gets none.
    if (cause != Cause::Dropped) {
        const int again = storedBefore ? 0 : async ? chunks - at : chunks;
        QCOMPARE(m_server->requestCount(method), at + 1 + again);
    }
}

QTEST_MAIN(tst_PiwigoInterruptions)
#include "tst_piwigointerruptions.moc"
