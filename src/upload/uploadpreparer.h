#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include "gallery/sendfileinfo.h"
#include "photos/photoitem.h"

class QImage;
class UploadData;

/// Turns one photo into the bytes and text fields of its upload: the file unchanged, or
/// decoded, scaled to the resize limits, re-encoded and given the file's Exif, IPTC and
/// comment again. A photo within the limits, or whose scaled copy would be larger, goes
/// unchanged. Keywords go into a private copy's IPTC; the photo's own file is never written.
class UploadPreparer
{
public:
    struct Options
    {
        /// Off sends the file's own bytes (with keywords, a copy that differs only in IPTC).
        bool resize = false;
        QSize limits;
        /// JPEG quality (1..100) of a scaled copy; other formats keep their encoder's default.
        int quality = 90;
        /// Added as IPTC Keywords after the file's own, each trimmed and cut to 64 bytes of
        /// UTF-8; ones the file already has are skipped. A file type that takes no IPTC, or a
        /// write that fails, sends the photo without them.
        QStringList keywords;
        /// A photo with an empty header takes its caption from its own IPTC Headline, else
        /// its IPTC Caption, else its Exif ImageDescription, else its file name without the
        /// extension. Off, an empty header gives the file name with the extension.
        bool captionFromPhoto = false;
        /// A photo that goes unchanged (not scaled or turned, no keywords, no caption read
        /// from it) is not read: the result says asFile and the caller sends the file itself,
        /// piece by piece, instead of holding it whole.
        bool fileAsItIs = false;
    };

    /// How a preparation ended. When ok is false, title and text are the message to show
    /// the user (both empty for failures that the design keeps silent), and reason is a
    /// short text for the list of photos that were not sent (never empty).
    struct Result
    {
        bool ok = false;
        QString title;
        QString text;
        QString reason;
        /// With Options::fileAsItIs: the photo goes as the file is, fileSize bytes; *data is
        /// left untouched.
        bool asFile = false;
        qint64 fileSize = 0;
    };

    /// Fills *info from fields; on success also *data. On failure *data is left untouched.
    static Result prepare(const PhotoFields &fields, const Options &options, QByteArray *data,
                          SendFileInfo *info);

    /// The same, with the photo to send as *upload instead of bytes in memory: the photo's
    /// own file when it goes unchanged, else the prepared copy (scaled, turned or with
    /// keywords) in a private temporary folder that lives as long as an UploadData refers to
    /// it. Neither is held in memory once prepared. On success the result says asFile and
    /// fileSize. On failure *upload is left untouched.
    static Result prepareUpload(const PhotoFields &fields, const Options &options,
                                UploadData *upload, SendFileInfo *info);

    /// Readies the metadata library for preparations on several threads at once; call on the
    /// main thread before the first (more calls do nothing).
    static void initializeThreads();

    /// Scales image in place when it exceeds both limits: portrait to the height limit,
    /// landscape and square to the width limit, smooth. A 0 limit that applies leaves it.
    static void resizeImage(QImage &image, const QSize &limits);

    /// The size resizeImage gives an image of imageSize, found without any pixels (imageSize
    /// itself when the image stays as it is).
    static QSize resizedSize(const QSize &imageSize, const QSize &limits);
};
