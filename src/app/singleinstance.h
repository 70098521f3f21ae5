#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QLocalServer;
class QLocalSocket;

/// One running program per user and settings file: a later start hands its files to the
/// running one over a local socket and ends, instead of opening a second window on the same
/// settings.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Start
    {
        Listening,  ///< this is the running program now; later starts reach it
        HandedOver, ///< another one runs and took the files: this start ends
        NoAnswer,   ///< another one runs but did not take the files
        Alone,      ///< neither worked; the program runs without taking later starts' files
    };

    /// settingsFile tells apart the programs that must not share a window.
    explicit SingleInstance(const QString &settingsFile, QObject *parent = nullptr);
    ~SingleInstance() override;

    /// The local server's name: per user and per settings file, in the user's runtime folder
    /// where there is one.
    static QString serverName(const QString &settingsFile);
    QString serverName() const { return m_name; }

    /// Hands files to the program that runs already, or else becomes the running one. A
    /// socket left behind by a program that crashed is removed on the way.
    Start start(const QList<QUrl> &files);
    /// What went wrong for NoAnswer and Alone.
    QString errorString() const { return m_error; }

signals:
    /// A later start's files, perhaps none: the window should come forward and open them.
    void filesReceived(const QList<QUrl> &files);

private:
    enum class HandOver
    {
        Taken,
        NoServer,
        NoAnswer,
    };

    HandOver handOver(const QList<QUrl> &files);
    bool listen();
    void readRequest(QLocalSocket *socket);

    QString m_name;
    QString m_error;
    QLocalServer *m_server = nullptr;
};
