#pragma once

#include <QByteArray>
#include <QString>

/// Overwrites the bytes of an array that no other array shares (a shared one is left alone:
/// its other owner still needs it), so a secret does not stay behind in freed memory. The
/// write goes through a volatile pointer, which the optimiser may not drop as a dead store.
inline void wipe_unshared(QByteArray &bytes)
{
    if (bytes.isEmpty() || !bytes.isDetached())
        return;
    volatile char *p = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        p[i] = 0;
}

inline void wipe_unshared(QString &text)
{
    if (text.isEmpty() || !text.isDetached())
        return;
    volatile char16_t *p = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        p[i] = 0;
}
