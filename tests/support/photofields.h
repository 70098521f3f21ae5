/*
 * Lets QCOMPARE on PhotoFields compare all seven fields, and on a mismatch print each side as one
 * line of text; != is just the negation of ==.
 */
#pragma once

#include <QTest>

#include "photos/photoitem.h"

// Field-by-field equality and a readable failure message, so tests can QCOMPARE PhotoFields.
inline bool operator==(const PhotoFields &a, const PhotoFields &b)
{
    return a.img_path == b.img_path && a.header == b.header && a.subheader == b.subheader &&
           a.description == b.description && a.tags == b.tags && a.sent == b.sent &&
           a.transform == b.transform;
}

inline bool operator!=(const PhotoFields &a, const PhotoFields &b)
{
    return !(a == b);
}

namespace QTest {
// QTest frees the returned string with delete[], which matches qstrdup. sent and a non-identity
// orientation are appended only when present, e.g. "{a.jpg | Harbour | | | boats | sent |
// orientation 6}".
template <> inline char *toString(const PhotoFields &f)
{
    return qstrdup(
        qPrintable(QStringLiteral("{%1 | %2 | %3 | %4 | %5%6%7}")
                       .arg(f.img_path, f.header, f.subheader, f.description, f.tags,
                            f.sent ? QStringLiteral(" | sent") : QString(),
                            f.transform.isIdentity()
                                ? QString()
                                : QStringLiteral(" | orientation %1").arg(f.transform.toExif()))));
}
} // namespace QTest
