#pragma once

#include <QImage>

// Lays the whole set out for review: every icon at 128, 32 and 16 px on light and dark
// backgrounds, a tool bar and a menu strip, and the wait frames.
class ContactSheet
{
public:
    static QImage compose();
};
