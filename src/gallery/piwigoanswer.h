#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QVector>

#include "gallery/albumtreebuilder.h"

class GalleryAnswer;
struct HttpResponse;

/// One answer of Piwigo's web API (ws.php, format=json) as read: {"stat":"ok","result":...}
/// or {"stat":"fail","err":N,"message":"..."}.
struct PiwigoReply
{
    /// The body held an answer of the API; otherwise nothing was done by it.
    bool understood = false;
    bool ok = false;
    int error = 0;
    QString message;
    QJsonValue result;
};

/// Reads the answer in body. PHP prints warnings before the answer when the site shows its
/// errors: text before the object that starts with "stat" is passed over.
PiwigoReply read_piwigo_reply(const QByteArray &body);

/// Puts reply into answer the way GalleryAnswer states outcomes: status 0 for ok, the API's
/// error number and message for a failure, GalleryAnswer::StatusNotUnderstood and a text
/// naming the HTTP status and the page for anything else.
void fill_piwigo_answer(const PiwigoReply &reply, const HttpResponse &response,
                        GalleryAnswer *answer);

/// A text the database could not store (MySQL's utf8mb3 takes no characters beyond the BMP):
/// PHP's fatal error page, HTTP 200, names the column as "table.column" with the table's
/// prefix left off ("images.name", "tags.name", "categories.name"); empty for any other body.
QString piwigo_unstorable_column(const QByteArray &body);

/// text without four-byte UTF-8 characters (emoji), what such a database can hold.
QString without_four_byte_characters(const QString &text);

/// An id as Piwigo writes it: a JSON number, or a string of digits (the database's text);
/// empty for anything else.
QString piwigo_id(const QJsonValue &value);

/// The albums of a pwg.categories.getList answer, in its order, for the tree below the root
/// "0": top-level albums have parent "0", every album takes tags, and the title is name_raw
/// (the text as stored) where the answer has it.
QVector<AlbumTreeBuilder::Album> piwigo_albums(const QJsonValue &result);
