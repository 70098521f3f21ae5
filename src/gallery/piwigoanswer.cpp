/*
 * Reads Piwigo's JSON answers. read_piwigo_reply turns a body into a PiwigoReply (understood, ok,
 * and either a result or an error number and message), and fill_piwigo_answer maps that reply and
 * the HTTP status onto a GalleryAnswer. The other helpers work on parts of an answer: they find
 * the database column named in a string error, drop characters outside the Basic Multilingual
 * Plane, check numeric ids, and turn a category list into albums for AlbumTreeBuilder.
 */
#include "piwigoanswer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include "gallery/answerparser.h"
#include "gallery/galleryanswer.h"
#include "gallery/httpresponse.h"

namespace {

// Succeeds only for a JSON object holding a "stat" key. object is written once the text parses as
// an object, even when "stat" is missing.
bool parse_object(const QByteArray &text, QJsonObject *object)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *object = document.object();
    return object->contains(QLatin1String("stat"));
}

} // namespace

PiwigoReply read_piwigo_reply(const QByteArray &body)
{
    PiwigoReply reply;
    QJsonObject object;
    if (!parse_object(body, &object)) {
        // When the whole body does not parse, an object starting later in it, after other text, is
        // tried instead.
        const qsizetype start = body.indexOf("{\"stat\"");
        // start 0 is the text that just failed and -1 means no such object: either way the reply
        // stays not understood.
        if (start <= 0 || !parse_object(body.mid(start), &object))
            return reply;
    }
    // Any stat other than "ok" or "fail" leaves understood false.
    const QString stat = object.value(QLatin1String("stat")).toString();
    if (stat == QLatin1String("ok")) {
        reply.understood = true;
        reply.ok = true;
        reply.result = object.value(QLatin1String("result"));
    } else if (stat == QLatin1String("fail")) {
        reply.understood = true;
        const QJsonValue err = object.value(QLatin1String("err"));
        // PHP writes the number as a number; a string of digits is read alike.
        reply.error = err.isDouble() ? err.toInt() : err.toString().toInt();
        reply.message = object.value(QLatin1String("message")).toString();
    }
    return reply;
}

void fill_piwigo_answer(const PiwigoReply &reply, const HttpResponse &response,
                        GalleryAnswer *answer)
{
    answer->m_http_status = response.m_status_code;
    answer->m_session_lost = false;
    if (!reply.understood) {
        answer->m_status = GalleryAnswer::StatusNotUnderstood;
        answer->m_status_text = not_understood_text(response);
        return;
    }
    if (reply.ok) {
        answer->m_status = 0;
        answer->m_status_text.clear();
        return;
    }
    // Error 0 would read as success: a failure always has a status.
    answer->m_status = reply.error > 0 ? reply.error : GalleryAnswer::StatusNotUnderstood;
    answer->m_status_text = reply.message;
}

QString piwigo_unstorable_column(const QByteArray &body)
{
    // "Incorrect string value: '\xF0\x9F\x98\x80' for column `db`.`piwigo_images`.`name`",
    // or for an older MySQL "... for column 'name' at row 1".
    static const QRegularExpression page(
        QStringLiteral("Incorrect string value: '[^']*' for column ([^ ]+) at row"));
    // Only the first 64 KiB of the body are searched; without a match the result is empty.
    const QRegularExpressionMatch match = page.match(QString::fromUtf8(body.left(64 * 1024)));
    if (!match.hasMatch())
        return {};
    QString quoted = match.captured(1);
    // The capture "`db`.`piwigo_images`.`name`" becomes the parts db, piwigo_images and name;
    // "images" is cut from piwigo_images, so the result is "images.name". A bare 'name' has one
    // part and gives "name".
    quoted.remove(QLatin1Char('`')).remove(QLatin1Char('\''));
    const QStringList parts = quoted.split(QLatin1Char('.'));
    QString table = parts.size() >= 2 ? parts.at(parts.size() - 2) : QString();
    // Cutting a table prefix works by matching known table suffixes; any other table keeps its
    // full name.
    for (const char *known : {"images", "tags", "categories", "image_category"}) {
        if (table.endsWith(QLatin1String(known)))
            table = QLatin1String(known);
    }
    return table.isEmpty() ? parts.last() : table + QLatin1Char('.') + parts.last();
}

QString without_four_byte_characters(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        // Dropping each surrogate removes every character outside the Basic Multilingual Plane
        // (four bytes in UTF-8), and a lone surrogate as well.
        if (!c.isSurrogate())
            kept.append(c);
    }
    return kept;
}

QString piwigo_id(const QJsonValue &value)
{
    // A number is accepted only when it is whole and between 0 and 9e15, below 2^53, so the qint64
    // conversion is exact: 12.0 gives "12", while 12.5 and -1 give empty.
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number >= 0 && number <= 9e15 && number == qint64(number))
            return QString::number(qint64(number));
        return {};
    }
    const QString text = value.toString();
    // Strings of 1 to 18 ASCII digits always fit a qint64 and are returned unchanged, leading
    // zeros included.
    if (text.isEmpty() || text.size() > 18)
        return {};
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    }
    return text;
}

QVector<AlbumTreeBuilder::Album> piwigo_albums(const QJsonValue &result)
{
    const QJsonArray categories = result.toObject().value(QLatin1String("categories")).toArray();
    QVector<AlbumTreeBuilder::Album> albums;
    albums.reserve(categories.size());
    for (const QJsonValue &value : categories) {
        const QJsonObject category = value.toObject();
        const QString id = piwigo_id(category.value(QLatin1String("id")));
        // A category is skipped when its id is invalid or "0", or when id_uppercat is present but
        // invalid. A missing or null id_uppercat gives parent "0".
        if (id.isEmpty() || id == QLatin1String("0"))
            continue;
        const QJsonValue upper = category.value(QLatin1String("id_uppercat"));
        QString parent =
            upper.isNull() || upper.isUndefined() ? QStringLiteral("0") : piwigo_id(upper);
        if (parent.isEmpty())
            continue;
        // "name" has its tags stripped (PHP's strip_tags): "Family's "best" <2024>" comes as
        // "Family's "best" ". Piwigo 16 sends the title itself as name_raw.
        const QJsonValue raw = category.value(QLatin1String("name_raw"));
        const QString title =
            raw.isString() ? raw.toString() : category.value(QLatin1String("name")).toString();
        albums.append({id, title, parent, QString(), true});
    }
    return albums;
}
