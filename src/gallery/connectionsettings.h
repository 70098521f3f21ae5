#pragma once

#include <QString>

/// Where and as whom to log in to a gallery, as the user entered it.
struct ConnectionSettings
{
    QString url;
    QString login;
    QString password;
    bool autoConnect = false;

    /// A login needs all three texts.
    bool hasConnectionData() const
    {
        return !url.isEmpty() && !login.isEmpty() && !password.isEmpty();
    }
};
