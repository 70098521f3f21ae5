#pragma once

#include <QString>

/// The kind of gallery server, and so the protocol spoken with it.
enum class ServerType
{
    /// Found out at connect: a Piwigo site answers on ws.php, anything else is taken as Gallery2.
    Automatic,
    Gallery2,
    Piwigo,
};

/// Where and as whom to log in to a gallery, as the user entered it.
struct ConnectionSettings
{
    QString url;
    /// Gallery2 unless chosen otherwise: the one kind there was before Piwigo.
    ServerType serverType = ServerType::Gallery2;
    QString login;
    QString password;
    bool autoConnect = false;

    /// A login needs all three texts.
    bool hasConnectionData() const
    {
        return !url.isEmpty() && !login.isEmpty() && !password.isEmpty();
    }
};
