#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr quint32 RequestMagic = 0x56424c31; // "VBL1"
constexpr char Accepted = 'k';
constexpr int ConnectTimeout = 1000;
// The running program answers from its event loop, which a modal question may hold a while.
constexpr int AnswerTimeout = 10000;

QString userPart()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

} // namespace

SingleInstance::SingleInstance(const QString &settingsFile, QObject *parent)
    : QObject(parent), m_name(serverName(settingsFile))
{}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString &settingsFile)
{
    const QFileInfo info(settingsFile);
    const QString file =
        info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(file.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    // The runtime folder is the user's own; elsewhere the name must say whose socket it is.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("velbrin-") + hash);
    return QStringLiteral("velbrin-%1-%2").arg(userPart(), hash);
}

SingleInstance::Start SingleInstance::start(const QList<QUrl> &files)
{
    switch (handOver(files)) {
    case HandOver::Taken:
        return Start::HandedOver;
    case HandOver::NoAnswer:
        return Start::NoAnswer;
    case HandOver::NoServer:
        break;
    }
    return listen() ? Start::Listening : Start::Alone;
}

SingleInstance::HandOver SingleInstance::handOver(const QList<QUrl> &files)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(ConnectTimeout))
        return HandOver::NoServer;

    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << RequestMagic << files;
    socket.write(request);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(AnswerTimeout)) {
    }
    if (socket.bytesToWrite() == 0 && socket.waitForReadyRead(AnswerTimeout)) {
        if (socket.read(1) == QByteArray(1, Accepted))
            return HandOver::Taken;
    }
    m_error = tr("Velbrin runs already with these settings but did not answer: %1")
                  .arg(socket.errorString());
    return HandOver::NoAnswer;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name) &&
        m_server->serverError() == QAbstractSocket::AddressInUseError) {
        // Nobody answered on it above: a program that crashed left it behind. (Where the
        // toolkit puts a user-only socket in place by renaming, it replaces such a one itself.)
        QLocalServer::removeServer(m_name);
        m_server->listen(m_name);
    }
    if (!m_server->isListening()) {
        m_error =
            tr("Later starts cannot hand their files to this one: %1").arg(m_server->errorString());
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this,
                    [this, socket] { readRequest(socket); });
            readRequest(socket);
        }
    });
    return true;
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    QDataStream in(socket);
    in.setVersion(QDataStream::Qt_6_0);
    in.startTransaction();
    quint32 magic = 0;
    QList<QUrl> files;
    in >> magic >> files;
    if (!in.commitTransaction())
        return; // the rest is still on its way
    if (magic != RequestMagic) {
        socket->disconnectFromServer();
        return;
    }
    socket->write(QByteArray(1, Accepted));
    socket->flush();
    // Later, from the event loop: opening runs a loading loop that may delete this socket
    // while it is still delivering its readyRead.
    QMetaObject::invokeMethod(
        this, [this, files] { emit filesReceived(files); }, Qt::QueuedConnection);
}
