#pragma once

#include <QString>

/// A login for a proxy server, as the user typed it; kept only in memory.
struct ProxyLogin
{
    QString user;
    QString password;
};
