/*
 * Emulates a gallery's PHP web service (ws.php) for tests, on top of TestHttpServer, with albums,
 * photos, tags, users, API keys, sessions, a lounge and upload buffers all kept in memory.
 * respond() hands each request to handle(), which decodes the form, query and file parts into a
 * Call, resolves the session cookie and applies the fault rules. serviceReply() and invoke() then
 * check the method name, the HTTP verb, the user's rights and each parameter against the method
 * table before dispatching to a handler. Each handler returns a PhpValue, which serviceReply()
 * renders as JSON or REST XML, or passes on as raw die() text. handle() then adds PHP error text
 * and gzip, and answered() records the request with its answer and returns any delay. Fault rules
 * set with setFault() are used up by kind and method name at fixed points along this path.
 */
#include "testpiwigoserver.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <climits>
#include <functional>
#include <utility>

namespace {

// PHP's json_encode of a string with default flags: "/" as "\/", all but ASCII as \uXXXX.
QByteArray phpJsonString(const QString &text)
{
    QByteArray out = "\"";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        // json_encode escapes the slash by default, so clients that compare raw bytes see the same
        // text as from PHP.
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        // Control characters without a short escape, DEL and everything above ASCII fall through
        // to here.
        default:
            // UTF-16 units are what json_encode writes, surrogate pairs included.
            if (u < 0x20 || u > 0x7e)
                out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
            else
                out += char(u);
        }
    }
    // The closing quote matches the one the result was started with, so the output is always a
    // complete JSON string literal.
    return out + '"';
}

} // namespace

// A PHP value as a web service function returns it: scalars, lists, ordered maps, a PwgError,
// or the text of a die() that ends the script.
class PhpValue
{
public:
    // Error and Die are not JSON values: serviceReply() handles both before json() or xml() is
    // called, and json() writes them as null if reached.
    enum class Type
    {
        Null,
        Bool,
        Int,
        String,
        List,
        Map,
        Error,
        Die,
    };
    using Entries = QList<QPair<QString, PhpValue>>;

    // A default PhpValue is Null, which json() writes as null and xml() as nothing; handlers
    // return it for PHP's null result.
    PhpValue() = default;
    // Bool, Int and the error code share m_int; String and the error message share m_string.
    static PhpValue boolean(bool value) { return PhpValue(Type::Bool, value); }
    static PhpValue integer(qint64 value) { return PhpValue(Type::Int, value); }
    static PhpValue string(const QString &value) { return PhpValue(Type::String, 0, value); }
    // Items are copied in order, and json() writes them as a JSON array.
    static PhpValue list(const QList<PhpValue> &items)
    {
        PhpValue v(Type::List);
        v.m_list = items;
        return v;
    }
    // Entries keep insertion order and duplicate keys are not merged, as json() writes them one
    // after another.
    static PhpValue map(const Entries &entries)
    {
        PhpValue v(Type::Map);
        v.m_map = entries;
        return v;
    }
    // A PwgError: err and its message.
    static PhpValue error(int code, const QString &message)
    {
        return PhpValue(Type::Error, code, message);
    }
    // PHP's die(text): the text is all the answer, as text/html.
    static PhpValue die(const QByteArray &text)
    {
        PhpValue v(Type::Die);
        v.m_raw = text;
        return v;
    }

    Type type() const { return m_type; }
    // Narrows m_int to int; only error codes are read this way.
    int code() const { return int(m_int); }
    QString message() const { return m_string; }
    QByteArray raw() const { return m_raw; }

    // Recursive: lists and maps call json() on their members, so nesting depth follows the value's
    // depth.
    QByteArray json() const
    {
        switch (m_type) {
        case Type::Bool:
            // PHP's booleans print as bare true/false, not as 1/0.
            return m_int ? "true" : "false";
        case Type::Int:
            return QByteArray::number(m_int);
        case Type::String:
            return phpJsonString(m_string);
        case Type::List: {
            QByteArray out = "[";
            // A comma goes before every item but the first, so an empty list becomes "[]".
            for (qsizetype i = 0; i < m_list.size(); ++i)
                out += (i ? "," : "") + m_list.at(i).json();
            return out + ']';
        }
        case Type::Map: {
            // An empty PHP array is a list to json_encode.
            if (m_map.isEmpty())
                return "[]";
            // Keys go through the same string escaping as values, so a key with "/" comes out as
            // "\/".
            QByteArray out = "{";
            for (qsizetype i = 0; i < m_map.size(); ++i)
                out += (i ? "," : "") + phpJsonString(m_map.at(i).first) + ':' +
                       m_map.at(i).second.json();
            return out + '}';
        }
        default:
            return "null";
        }
    }

    // The REST (XML) form, kept simple: maps as elements, list items as <item>.
    QByteArray xml() const
    {
        // Null, false, Error and Die give an empty element body; lists and maps nest their
        // children as elements.
        QByteArray out;
        if (m_type == Type::List) {
            for (const PhpValue &item : m_list)
                out += "<item>" + item.xml() + "</item>";
        } else if (m_type == Type::Map) {
            for (const auto &entry : m_map) {
                const QByteArray name = entry.first.toUtf8();
                out += '<' + name + '>' + entry.second.xml() + "</" + name + '>';
            }
        } else if (m_type == Type::String) {
            // QString::toHtmlEscaped escapes &, <, > and the double quote, so a name like "A & B"
            // becomes "A &amp; B" inside its element.
            out = m_string.toHtmlEscaped().toUtf8();
        } else if (m_type == Type::Int || (m_type == Type::Bool && m_int)) {
            // true prints as "1", as PHP converts it to a string; false falls through and stays
            // empty.
            out = QByteArray::number(m_int);
        }
        return out;
    }

private:
    // Private, so every value is built through the named factories above.
    explicit PhpValue(Type type, qint64 number = 0, const QString &text = {})
        : m_type(type), m_int(number), m_string(text)
    {}

    Type m_type = Type::Null;
    qint64 m_int = 0;
    QString m_string;
    // Filled only for Die.
    QByteArray m_raw;
    QList<PhpValue> m_list;
    Entries m_map;
};

namespace {

// These names are shared by dispatch in invoke(), by dropFor()'s candidates and by the upload
// records' method field.
const QString uploadMethod = QStringLiteral("pwg.images.upload");
const QString addSimpleMethod = QStringLiteral("pwg.images.addSimple");
const QString uploadAsyncMethod = QStringLiteral("pwg.images.uploadAsync");
// max($conf['available_permission_levels'])
const int maxLevel = 8;

// How invoke() checks a value: Id needs an integer of at least 1, IntPositive one of at least 0,
// Int any integer, Bool one of PHP's boolean words, and Any passes unchecked.
enum ParamType
{
    Any,
    Bool,
    Int,
    IntPositive,
    Id,
};

// One parameter as the method table registers it; invoke() reads every field when it builds
// Call::params.
struct ParamSpec
{
    const char *name;
    bool optional;
    ParamType type;
    // Makes invoke() treat the value as a list, so its error text reads "must only contain ..."
    // even when a single scalar was sent.
    bool forceArray;
    // Without this, any "name[]" field for the parameter ends the call with error 1003 "... must
    // be scalar".
    bool acceptArray;
    const char *defaultValue; // nullptr: null
    // A larger integer is clamped rather than refused, so level=20 becomes "8".
    int maxValue;             // 0: none
};

// postOnly gives error 405 when the body held no form fields; adminOnly gives 401 unless the
// session's user has a status other than Normal.
struct MethodSpec
{
    const char *name;
    bool postOnly;
    bool adminOnly;
    QList<ParamSpec> params;
};

ParamSpec required(const char *name, ParamType type = Any)
{
    return {name, false, type, false, false, nullptr, 0};
}
ParamSpec optional(const char *name, ParamType type = Any, const char *defaultValue = nullptr)
{
    return {name, true, type, false, false, defaultValue, 0};
}
// Optional ids accepted as an array and always handled as one; used for "category".
ParamSpec forcedArray(const char *name)
{
    return {name, true, Id, true, true, nullptr, 0};
}
// Clamped to maxLevel; the upload methods default to "0", and setInfo passes nullptr so an absent
// level stays absent and leaves the photo's level alone.
ParamSpec level(const char *defaultValue)
{
    return {"level", true, IntPositive, false, false, defaultValue, maxLevel};
}

// The methods with their parameters as Piwigo 16's ws.php registers them.
const QList<MethodSpec> &methodSpecs()
{
    // Built once on first use; its order is also the order methodList() reports. The entries
    // written out in braces accept arrays without forcing one: "tags" of any type and
    // uploadCompleted's "image_id".
    static const QList<MethodSpec> specs{
        {"pwg.categories.add",
         false,
         true,
         {required("name"), optional("parent", IntPositive), optional("comment"),
          optional("visible", Bool, "1"), optional("status"), optional("commentable", Bool, "1"),
          optional("position"), optional("pwg_token")}},
        {"pwg.categories.getList",
         false,
         false,
         {optional("cat_id", IntPositive), optional("recursive", Bool, ""),
          optional("public", Bool, ""), optional("tree_output", Bool, ""),
          optional("fullname", Bool, ""), optional("thumbnail_size", Any, "thumb")}},
        {"pwg.images.addSimple",
         true,
         true,
         {forcedArray("category"),
          optional("name"),
          optional("author"),
          optional("comment"),
          level("0"),
          {"tags", true, Any, false, true, nullptr, 0},
          optional("image_id", Id)}},
        {"pwg.images.exist", false, true, {optional("md5sum_list"), optional("filename_list")}},
        {"pwg.images.getInfo",
         false,
         false,
         {required("image_id", Id), optional("comments_page", IntPositive, "0"),
          optional("comments_per_page", IntPositive, "10")}},
        {"pwg.images.uploadCompleted",
         false,
         true,
         {{"image_id", true, Any, false, true, nullptr, 0},
          required("pwg_token"),
          required("category_id", Id)}},
        {"pwg.images.setInfo",
         true,
         true,
         {required("image_id", Id), optional("file"), optional("name"), optional("author"),
          optional("date_creation"), optional("comment"), optional("categories"),
          optional("tag_ids"), level(nullptr), optional("single_value_mode", Any, "fill_if_empty"),
          optional("multiple_value_mode", Any, "append"), optional("pwg_token")}},
        {"pwg.images.upload",
         true,
         true,
         {optional("name"), forcedArray("category"), level("0"), optional("format_of", Id),
          required("pwg_token")}},
        {"pwg.images.uploadAsync",
         true,
         true,
         {optional("username"), optional("password"), required("chunk", IntPositive),
          required("chunk_sum"), required("chunks", IntPositive), required("original_sum"),
          forcedArray("category"), required("filename"), optional("name"), optional("author"),
          optional("comment"), optional("date_creation"), level("0"), optional("tag_ids"),
          optional("image_id", Id)}},
        {"pwg.session.getStatus", false, false, {}},
        {"pwg.session.login", true, false, {required("username"), optional("password")}},
        {"pwg.session.logout", false, false, {}},
        {"pwg.tags.add", false, true, {required("name")}},
        {"pwg.tags.getAdminList", false, true, {}},
        {"reflection.getMethodList", false, false, {}},
    };
    return specs;
}

// Exact, case-sensitive match on the method name; nullptr makes invoke() answer 501.
const MethodSpec *findMethod(const QString &name)
{
    for (const MethodSpec &spec : methodSpecs()) {
        if (name == QLatin1String(spec.name))
            return &spec;
    }
    return nullptr;
}

// PHP's filter_var($value, FILTER_VALIDATE_INT) with an optional min_range.
std::optional<qint64> phpInt(const QString &value, qint64 minimum)
{
    // Allows one sign and no leading zeros except a lone "0", so "+5" passes while "007", "1.0"
    // and "" fail, as FILTER_VALIDATE_INT does.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(0|[1-9][0-9]*)$"));
    const QString trimmed = value.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        return std::nullopt;
    // toLongLong fails on a number beyond qint64, so an overlong value also yields nullopt.
    bool ok = false;
    const qint64 number = trimmed.toLongLong(&ok);
    // With minimum 1 (Id) "0" fails; with 0 (IntPositive) "-1" fails.
    if (!ok || number < minimum)
        return std::nullopt;
    return number;
}

// FILTER_VALIDATE_BOOLEAN with FILTER_NULL_ON_FAILURE.
std::optional<bool> phpBool(const QString &value)
{
    // Trimmed and lower-cased first, so " YES " is true and "Off" is false.
    const QString word = value.trimmed().toLower();
    if (word == QLatin1String("1") || word == QLatin1String("true") ||
        word == QLatin1String("on") || word == QLatin1String("yes"))
        return true;
    // The empty string counts as false, not as a failure.
    if (word.isEmpty() || word == QLatin1String("0") || word == QLatin1String("false") ||
        word == QLatin1String("off") || word == QLatin1String("no"))
        return false;
    // Any other word is a failure, which invoke() turns into error 1003.
    return std::nullopt;
}

// PHP's strip_tags: "<" followed by white space is text, any other starts a tag that runs to
// its ">" (or to the end), so "Family's \"best\" <2024>" keeps only "Family's \"best\" ".
QString stripTags(const QString &text)
{
    static const QRegularExpression tag(QStringLiteral("<(?!\\s)[^>]*(>|$)"));
    // Copied first because remove() changes the string it is called on.
    return QString(text).remove(tag);
}

// get_name_from_file: the file name without its extension, "_" as a space.
QString nameFromFile(const QString &file)
{
    // Only the last dot counts, so "a.b.jpg" gives "a.b"; a name without a dot is kept whole.
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    QString name = dot < 0 ? file : file.left(dot);
    // "my_photo.jpg" becomes "my photo".
    return name.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// str2url: lower-case ASCII words joined by "_".
QString urlName(const QString &name)
{
    QString ascii;
    // Compatibility decomposition splits accented letters into base letter plus marks, and
    // dropping the marks leaves ASCII, so "Zürich & Genève" becomes "Zurich & Geneve".
    for (const QChar c : name.trimmed().normalized(QString::NormalizationForm_KD)) {
        if (!c.isMark())
            ascii += c;
    }
    static const QRegularExpression unwanted(QStringLiteral("[^a-z0-9_\\s':/\\[\\],-]"));
    static const QRegularExpression separators(QStringLiteral("[\\s':/\\[\\],-]+"));
    // After lower-casing, every character outside the kept set goes: "zurich & geneve" loses the
    // "&" and becomes "zurich  geneve".
    QString result = ascii.toLower().remove(unwanted).trimmed();
    // Runs of white space and punctuation separators shrink to one space, then spaces become "_",
    // so the example ends as "zurich_geneve".
    result.replace(separators, QStringLiteral(" "));
    result.replace(QLatin1Char(' '), QLatin1Char('_'));
    // A name made only of letters outside ASCII leaves nothing, so the trimmed name itself, spaces
    // as "_", is used.
    if (result.isEmpty())
        result = name.trimmed().replace(QLatin1Char(' '), QLatin1Char('_'));
    return result;
}

QString now()
{
    // Local time in MySQL's DATETIME layout; used for dates that are not stored with the data.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString md5Hex(const QByteArray &data)
{
    // Lower-case hex, the same form as Image::md5, so string comparisons against it hold.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// $conf['picture_ext']: add_uploaded_file refuses any other extension of the file name.
bool hasPictureExtension(const QString &file)
{
    // section(-1) returns the whole name when there is no dot, hence the separate check below.
    const QString extension = file.section(QLatin1Char('.'), -1).toLower();
    // A bare "jpg" without a dot is refused even though its last section is a listed extension.
    return file.contains(QLatin1Char('.')) &&
           QStringList({"jpg", "jpeg", "png", "gif", "webp"}).contains(extension);
}

// What getimagesize() knows of the types Piwigo takes without upload_form_all_types.
bool isPicture(const QByteArray &data)
{
    // Checks leading signatures only; WEBP needs "RIFF" at the start and "WEBP" at offsets 8 to
    // 11, after the RIFF size field.
    return data.startsWith("\xFF\xD8\xFF") || data.startsWith("\x89PNG\r\n\x1A\n") ||
           data.startsWith("GIF87a") || data.startsWith("GIF89a") ||
           (data.startsWith("RIFF") && data.mid(8, 4) == "WEBP");
}

// The database's tables are utf8mb3: characters beyond the BMP (emoji) cannot be stored.
bool hasFourByteCharacter(const QString &text)
{
    // A high surrogate starts every character beyond the BMP, so one suffices; a lone high
    // surrogate also counts.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isHighSurrogate(); });
}

// PHP 8's page for the exception mysqli throws on such a text, HTTP 200 with display_errors.
PhpValue incorrectStringPage(const char *table, const char *column, const QString &text)
{
    // Collects the UTF-8 bytes of the first character beyond the BMP as uppercase \xHH groups; the
    // loop ends once one character has been shown.
    QByteArray shown;
    for (qsizetype i = 0; i < text.size() && shown.isEmpty(); ++i) {
        if (!text.at(i).isHighSurrogate())
            continue;
        // The surrogate pair is two UTF-16 units, so mid(i, 2) re-encodes the whole character into
        // its four UTF-8 bytes.
        for (const char byte : text.mid(i, 2).toUtf8())
            shown += "\\x" + QByteArray::number(uchar(byte), 16).toUpper();
    }
    const QByteArray where = "/var/www/piwigo/include/dblayer/functions_mysqli.inc.php";
    // Returned as a die() value, so the page goes out as text/html with status 200 in place of any
    // JSON or XML.
    return PhpValue::die("<br />\n<b>Fatal error</b>:  Uncaught mysqli_sql_exception: Incorrect "
                         "string value: '" +
                         shown + "' for column `piwigo`.`piwigo_" + table + "`.`" + column +
                         "` at row 1 in " + where + ":132\nStack trace:\n#0 " + where +
                         "(132): mysqli->query()\n#1 {main}\n  thrown in <b>" + where +
                         "</b> on line <b>132</b><br />\n");
}

// The request's magic quotes (addslashes), then htmlspecialchars with ENT_QUOTES: what the
// chunked upload methods keep of a name.
QString doubleEscaped(QString text)
{
    // Backslashes are doubled first so the ones added for quotes are not doubled again.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    // "&" is escaped before the entities are added, so "&lt;" does not turn into "&amp;lt;".
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    // Quotes that addslashes already prefixed now become entities: O'Hara ends as O\&#039;Hara and
    // a"b as a\&quot;b.
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    text.replace(QLatin1Char('\''), QStringLiteral("&#039;"));
    return text;
}

// Normal, and any value outside the switch, report "normal".
QString statusName(TestPiwigoServer::Status status)
{
    switch (status) {
    case TestPiwigoServer::Status::Webmaster:
        return QStringLiteral("webmaster");
    case TestPiwigoServer::Status::Admin:
        return QStringLiteral("admin");
    case TestPiwigoServer::Status::Normal:
        break;
    }
    return QStringLiteral("normal");
}

// The page Apache sends for a status of its own.
TestHttpReply apachePage(int status, const QString &title, const QString &text)
{
    // The body is UTF-8 while the header says ISO 8859-1, and title and text are HTML-escaped into
    // it; the status number also opens the title.
    TestHttpReply reply;
    reply.httpStatus = status;
    reply.reason = testhttp::reasonPhrase(status);
    reply.contentType = "text/html; charset=iso-8859-1";
    reply.body =
        QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n"
                       "<title>%1 %2</title>\n</head><body>\n<h1>%2</h1>\n<p>%3</p>\n"
                       "<hr>\n<address>Apache/2.4.62 (Debian) Server at 127.0.0.1 "
                       "Port 80</address>\n</body></html>\n")
            .arg(status)
            .arg(title.toHtmlEscaped(), text.toHtmlEscaped())
            .toUtf8();
    return reply;
}

// Default text of Fault::phpError when the answer stays and the error text goes before it.
const QByteArray phpWarning =
    "<br />\n<b>Warning</b>:  Undefined array key \"representative_ext\" in "
    "<b>/var/www/html/piwigo/include/derivative.inc.php</b> on line <b>183</b><br />\n";
// Default text of Fault::phpError when the error text replaces the answer.
const QByteArray phpFatal =
    "<br />\n<b>Fatal error</b>:  Allowed memory size of 134217728 bytes exhausted (tried to "
    "allocate 20480 bytes) in <b>/var/www/html/piwigo/admin/include/image.class.php</b> on line "
    "<b>94</b><br />\n";

} // namespace

// Per-request state built in handle() and passed by reference through serviceReply(), invoke() and
// the handlers, which may change params, user, sessionId, headers, httpStatus and notices.
struct TestPiwigoServer::Call
{
    // A reference to the ReceivedRequest that respond() owns; the Call lives only while handle()
    // runs.
    ReceivedRequest &request;
    QList<TestHttpFilePart> files;
    // The part stays in files, so hasFileEntry() still sees it while file() hides it.
    QSet<QString> filesOverLimit; // fields whose file PHP refused (upload_max_filesize)
    // The query-string fields in order; the format parameter and GET-only methods read them.
    Fields get;
    bool isPost = false;
    QHash<QString, QStringList> params;    // after the checks; absent: null
    // The query fields go in first and the body's second, so a name in both keeps the body's
    // value; a repeated name keeps its last value.
    QHash<QString, QString> requestValues; // $_REQUEST: the query string, then POST
    QString sessionId;
    QString user; // empty: the guest
    QList<QByteArray> headers;
    // setInfo sets 500 here for an unknown album; serviceReply() then uses that status while the
    // body still says stat ok.
    int httpStatus = 0; // not 0: the status of an answer that is still stat ok
    QByteArray notices; // PHP's notices, printed before the answer

    // True also for a parameter given empty, since invoke() stores those as an empty string.
    bool has(const char *name) const { return params.contains(QLatin1String(name)); }
    // The first value, or an empty string when the parameter is absent.
    QString value(const char *name) const { return params.value(QLatin1String(name)).value(0); }
    // Values that are not numbers become 0; invoke() has already checked Id and integer
    // parameters.
    QList<int> ids(const char *name) const
    {
        QList<int> list;
        for (const QString &id : params.value(QLatin1String(name)))
            list.append(id.toInt());
        return list;
    }
    // The first part with that field name, or nullptr when none came or that field's file went
    // over the limit.
    const TestHttpFilePart *file(const QString &field) const
    {
        for (const TestHttpFilePart &part : files) {
            if (part.field == field && !filesOverLimit.contains(field))
                return &part;
        }
        return nullptr;
    }
    // Counts parts over the file limit too, unlike file().
    bool hasFileEntry(const QString &field) const
    {
        return std::any_of(files.cbegin(), files.cend(),
                           [&field](const TestHttpFilePart &part) { return part.field == field; });
    }
};

// An empty text picks the fatal-error page when it replaces the answer, or the warning when
// prepended.
TestPiwigoServer::Fault TestPiwigoServer::Fault::phpError(const QByteArray &text, bool instead)
{
    Fault fault = of(FaultKind::PhpError);
    fault.text = text.isEmpty() ? (instead ? phpFatal : phpWarning) : text;
    fault.instead = instead;
    return fault;
}

// serviceReply() turns this into a PwgError with code err in place of the method's result.
TestPiwigoServer::Fault TestPiwigoServer::Fault::fail(int err, const QString &message)
{
    Fault fault = of(FaultKind::Fail);
    fault.err = err;
    fault.message = message;
    return fault;
}

// The secret is randomHex(16), fixed for the server's life; pwgToken() mixes it into every token.
TestPiwigoServer::TestPiwigoServer(QObject *parent)
    : TestHttpServer(parent), m_secret(testhttp::randomHex(16))
{}

TestPiwigoServer::~TestPiwigoServer() = default;

// Clients reach the service at this base URL plus "/ws.php".
QString TestPiwigoServer::url() const
{
    return urlWithPath(QStringLiteral("/piwigo"));
}

void TestPiwigoServer::addUser(const QString &name, const QString &password, Status status)
{
    // A second call with the same name replaces the password and status.
    m_users.insert(name, {password, status});
}

// The key id and secret are made of random letters and digits; the pair maps back to the user so
// login() can accept the id as a username.
TestPiwigoServer::ApiKey TestPiwigoServer::addApiKey(const QString &user)
{
    // create_api_key: 'pkid-'.date('Ymd').'-'.generate_key(20), the secret generate_key(40).
    const auto letters = [](int count) {
        // 36 symbols; each random byte taken modulo 36 picks one.
        static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        QString key;
        const QByteArray random = QByteArray::fromHex(testhttp::randomHex(count).toLatin1());
        for (int i = 0; i < count; ++i)
            key += QLatin1Char(alphabet[uchar(random.at(i % random.size())) % 36]);
        return key;
    };
    // The id is "pkid-", today's date as yyyyMMdd, "-" and 20 letters, the form login()'s keyId
    // pattern expects.
    const ApiKey key{QStringLiteral("pkid-") + QDate::currentDate().toString("yyyyMMdd") +
                         QLatin1Char('-') + letters(20),
                     letters(40)};
    // The key is stored against the user name only; removing the user later makes login() refuse
    // the key.
    m_apiKeys.insert(key.id, {user, key.secret});
    return key;
}

void TestPiwigoServer::expireSessions()
{
    // A client that still sends its cookie is then unknown, and handle() starts a guest session
    // under the same id.
    m_sessions.clear();
}

// The album gets rank one above the highest rank among its siblings, so siblings of ranks 1 and 2
// give 3; ids are not checked for duplicates.
void TestPiwigoServer::addAlbum(int id, const QString &name, int parentId, const QString &comment,
                                bool isPrivate)
{
    int rank = 0;
    for (const Album &known : std::as_const(m_albums)) {
        if (known.parent == parentId)
            rank = qMax(rank, known.rank);
    }
    Album album;
    album.id = id;
    album.name = name;
    album.parent = parentId;
    album.comment = comment;
    album.isPrivate = isPrivate;
    album.rank = rank + 1;
    m_albums.append(album);
}

// Builds the chain 1 > 2 > 3 > 4, a top-level album whose name holds quotes and markup, and a
// private top-level album.
void TestPiwigoServer::addDemoAlbums()
{
    addAlbum(1, QStringLiteral("Holidays"));
    addAlbum(2, QStringLiteral("Zürich & Genève"), 1, QStringLiteral("Two cities, one lake each"));
    addAlbum(3, QStringLiteral("Old town"), 2);
    addAlbum(4, QStringLiteral("Night shots"), 3);
    addAlbum(5, QStringLiteral("Family's \"best\" <2024>"));
    addAlbum(6, QStringLiteral("Private"), 0, {}, true);
}

// Each line is id|parent|name|private|comment, parent 0 for the top level and private only when
// "1"; the last two fields may be left out.
bool TestPiwigoServer::loadAlbums(const QString &fileName, QString *error)
{
    return testhttp::readFieldLines(
        fileName,
        [this](const QStringList &parts) {
            bool idOk = false;
            bool parentOk = false;
            const int id = parts.value(0).trimmed().toInt(&idOk);
            const int parent = parts.value(1).trimmed().toInt(&parentOk);
            // Also refused: a non-numeric parent and an id of 0 or less.
            if (parts.size() < 3 || !idOk || !parentOk || id <= 0)
                return QStringLiteral("expected id|parent|name");
            addAlbum(id, parts.at(2).trimmed(), parent, parts.value(4).trimmed(),
                     parts.value(3).trimmed() == QLatin1String("1"));
            return QString();
        },
        error);
}

std::optional<TestPiwigoServer::Album> TestPiwigoServer::album(int id) const
{
    // Linear search; the first album with that id wins.
    for (const Album &known : m_albums) {
        if (known.id == id)
            return known;
    }
    return std::nullopt;
}

// Goes straight into the album, passing by the lounge and duplicate detection, and leaves no
// upload record.
int TestPiwigoServer::addPhoto(int album, const QString &file)
{
    // Bytes of its own, so it is no duplicate of another photo made here.
    return addPhoto(album, file.toUtf8(), file, nameFromFile(file));
}

// The file limit is checked per file part in handle(); the POST limit is left to the base class,
// which empties oversized bodies.
void TestPiwigoServer::setUploadLimits(qint64 fileBytes, qint64 postBytes)
{
    m_fileLimit = fileBytes;
    setPostLimit(postBytes);
}

void TestPiwigoServer::setFault(const Fault &fault, int count, const QString &method)
{
    // count -1 keeps the rule until clearFaults(); an empty method matches any method name.
    m_rules.add(fault, count, method);
}

void TestPiwigoServer::clearFaults()
{
    m_rules.clear();
}

int TestPiwigoServer::requestCount(const QString &method) const
{
    // Only recorded requests count, so with keepRecords off this is always 0.
    return int(std::count_if(m_requests.cbegin(), m_requests.cend(),
                             [&method](const ReceivedRequest &r) { return r.wsMethod == method; }));
}

// Each record is refreshed from its photo's current state, so later setInfo calls show up; a photo
// no longer held yields default values.
QList<TestPiwigoServer::StoredUpload> TestPiwigoServer::uploads() const
{
    QList<StoredUpload> list = m_uploads;
    for (StoredUpload &upload : list) {
        const Image image = m_images.value(upload.imageId);
        upload.albums = image.categories;
        upload.name = image.name;
        upload.comment = image.comment;
        upload.author = image.author;
        upload.level = image.level;
        upload.fileName = image.file;
        upload.tags.clear();
        for (const Tag &tag : m_tags) {
            if (image.tagIds.contains(tag.id))
                upload.tags.append(tag.name);
        }
    }
    return list;
}

// Only the records go; albums, photos, tags and sessions stay.
void TestPiwigoServer::clearRecords()
{
    m_requests.clear();
    m_uploads.clear();
}

// Called before the body is read, so only the query string can name the method.
TestHttpServer::Drop TestPiwigoServer::dropFor(const TestHttpRequest &request)
{
    QString method;
    for (const auto &field : testhttp::decodeUrlEncoded(request.query())) {
        if (field.first == QLatin1String("method"))
            method = field.second;
    }
    QStringList candidates{method};
    // A multipart POST naming its method only in the body could be any upload, so the three upload
    // methods are tried in turn and the first matching rule is used up.
    if (method.isEmpty() && request.header("Content-Type").startsWith("multipart/form-data"))
        candidates = {uploadMethod, uploadAsyncMethod, addSimpleMethod};
    return m_rules.takeDrop(candidates, FaultKind::DropBeforeBody, FaultKind::DropMidBody);
}

// Copies the request, lets handle() fill it, then settles whether the answer gets lost on the way.
TestHttpReply TestPiwigoServer::respond(TestHttpRequest &request)
{
    ReceivedRequest received(request);
    TestHttpReply reply = handle(received);
    Fault lost;
    reply.lost = m_rules.take(FaultKind::AnswerLost, received.wsMethod, &lost);
    // Hands the decoded form fields back to the base class's request.
    request.fields = received.fields;
    m_pending = received; // recorded with its answer in answered()
    return reply;
}

// std::exchange leaves m_pending empty, so a dropped request never picks up a stale one.
int TestPiwigoServer::answered(const TestHttpRequest &request)
{
    ReceivedRequest received = std::exchange(m_pending, {});
    // A drop happens before respond() runs, so the record is rebuilt from the raw request.
    if (request.dropped) {
        // Dropped before it was handled: only the query string tells the method.
        received = ReceivedRequest(request);
        received.queryFields = testhttp::decodeUrlEncoded(request.query());
        for (const auto &field : std::as_const(received.queryFields)) {
            if (field.first == QLatin1String("method"))
                received.wsMethod = field.second;
        }
        record(received);
        emit requestReceived();
        return 0;
    }
    received.answer = request.answer;
    record(received);
    emit requestReceived();
    Fault delay;
    // qMax keeps a Delay rule of 0 ms from meaning no delay; the base class holds the answer back
    // this many ms.
    return m_rules.take(FaultKind::Delay, received.wsMethod, &delay) ? qMax(1, delay.delay_ms) : 0;
}

void TestPiwigoServer::record(const ReceivedRequest &request)
{
    // With keepRecords off nothing is kept, which bounds memory for long runs.
    if (keepRecords())
        m_requests.append(request);
}

// Rebuilds the PHP view of the request, then applies page, session, PHP error and gzip behaviour
// around serviceReply().
TestHttpReply TestPiwigoServer::handle(ReceivedRequest &request)
{
    const QByteArray path = request.pathOnly();
    // Any other path gets the web server's 404 page before session or faults are touched; the
    // request is still recorded in answered().
    if (path != "/piwigo/ws.php" && path != "/piwigo/" && path != "/piwigo/index.php")
        return apachePage(404, QStringLiteral("Not Found"),
                          QStringLiteral("The requested URL was not found on this server."));

    // decodeForm() fills request.fields and returns the file parts, so it must run before anything
    // reads the fields.
    Call call{request, testhttp::decodeForm(request), {}, {}, false, {}, {}, {}, {}, {}, 0, {}};
    // The filename parameter's bytes are UTF-8 as browsers and Qt send them.
    for (TestHttpFilePart &part : call.files)
        part.fileName = QString::fromUtf8(part.fileName.toLatin1());
    request.queryFields = testhttp::decodeUrlEncoded(request.query());
    call.get = request.queryFields;
    // Every part is recorded with its size, including those that go over the file limit.
    for (const TestHttpFilePart &part : std::as_const(call.files)) {
        request.files.append({part.field, part.fileName, part.size});
        if (m_fileLimit > 0 && part.size > m_fileLimit)
            call.filesOverLimit.insert(part.field);
    }
    // $_POST is what PHP decoded of the body; the web service takes its parameters from it
    // alone when it is not empty, else from the query string.
    call.isPost = !request.fields.isEmpty();
    const Fields &source = call.isPost ? request.fields : call.get;
    // The last "method" field wins when several were sent.
    for (const auto &field : source) {
        if (field.first == QLatin1String("method"))
            request.wsMethod = field.second;
    }
    // A POST whose body lacks "method" still takes it from the query string.
    if (request.wsMethod.isEmpty()) {
        for (const auto &field : std::as_const(call.get)) {
            if (field.first == QLatin1String("method"))
                request.wsMethod = field.second;
        }
    }
    // Query values go in first so body values of the same name overwrite them.
    for (const auto &field : std::as_const(call.get))
        call.requestValues.insert(field.first, field.second);
    for (const auto &field : std::as_const(request.fields))
        call.requestValues.insert(field.first, field.second);

    Fault fault;
    // Checked before the session step, so the error page sets no cookie.
    if (m_rules.take(FaultKind::HtmlPage, request.wsMethod, &fault))
        return apachePage(fault.http_status, fault.title,
                          QStringLiteral("The server is temporarily unable to service your "
                                         "request. Please try again later."));

    // PHP's session: a visitor without a cookie gets a new one; an id the server does not know
    // is taken as it is, for a new session of the guest.
    QString sessionId = request.cookie("pwg_id");
    // Removing the session before lookup makes this request a guest's under the same cookie.
    if (m_rules.take(FaultKind::LoseSessionBefore, request.wsMethod, &fault))
        m_sessions.remove(sessionId);
    // A new visitor gets a 13-byte random id and a cookie scoped to /piwigo/.
    if (sessionId.isEmpty()) {
        sessionId = testhttp::randomHex(13);
        call.headers.append("Set-Cookie: pwg_id=" + sessionId.toLatin1() +
                            "; path=/piwigo/; HttpOnly");
    }
    // An unknown id, whether sent by the client or just made, becomes a guest session.
    if (!m_sessions.contains(sessionId))
        m_sessions.insert(sessionId, {});
    call.sessionId = sessionId;
    call.user = m_sessions.value(sessionId).user;
    // Runs on every request to a known path, which is how lounge photos reach their albums after
    // the waiting time.
    checkLounge(call.requestValues.value(QStringLiteral("method")));

    TestHttpReply reply;
    // index.php and the bare directory answer with a small home page; only ws.php runs methods.
    if (path != "/piwigo/ws.php") {
        reply = testhttp::htmlReply(200, QStringLiteral("Piwigo"), QStringLiteral("Home"),
                                    QStringLiteral("Welcome to the gallery."));
    } else {
        reply = serviceReply(call);
    }
    // Session cookies go before the reply's own headers.
    reply.extraHeaders = call.headers + reply.extraHeaders;
    // A PHP error turns any answer into an HTML page with status 200; instead decides whether the
    // error text replaces the body or is put before it.
    if (m_rules.take(FaultKind::PhpError, request.wsMethod, &fault)) {
        reply.body = fault.instead ? fault.text : fault.text + reply.body;
        reply.httpStatus = 200;
        reply.reason = "OK";
        reply.contentType = "text/html; charset=UTF-8";
    }
    // Apache's mod_deflate, as Debian enables it: text answers go compressed to a client that
    // takes gzip.
    if (m_gzip && request.header("Accept-Encoding").contains("gzip") &&
        reply.contentType.startsWith("text/") && reply.stream == TestHttpReply::Stream::None &&
        !reply.body.isEmpty()) {
        reply.body = testhttp::gzip(reply.body);
        reply.extraHeaders.append("Content-Encoding: gzip");
        reply.extraHeaders.append("Vary: Accept-Encoding");
    }
    return reply;
}

TestHttpReply TestPiwigoServer::serviceReply(Call &call)
{
    QString format;
    // Only the query string sets the format; the last "format" field wins.
    for (const auto &field : std::as_const(call.get)) {
        if (field.first == QLatin1String("format"))
            format = field.second;
    }
    TestHttpReply reply;
    // An empty format means REST; anything but json or rest gets a plain-text 400, before the
    // method runs.
    if (!format.isEmpty() && format != QLatin1String("json") && format != QLatin1String("rest")) {
        reply.httpStatus = 400;
        reply.reason = "Bad Request";
        reply.contentType = "text/plain";
        reply.body = "Cannot process your request. Unknown response format.\nRequest format: "
                     "rest Response format: " +
                     format.toUtf8() + '\n';
        return reply;
    }

    // A missing method name skips invoke() and gives 501.
    PhpValue result = call.request.wsMethod.isEmpty()
                          ? PhpValue::error(501, QStringLiteral("Missing \"method\" name"))
                          : invoke(call);
    Fault fault;
    // A Fail rule replaces even a successful result, after the handler has already changed state;
    // die() output is never replaced.
    if (result.type() != PhpValue::Type::Die &&
        m_rules.take(FaultKind::Fail, call.request.wsMethod, &fault))
        result = PhpValue::error(fault.err, fault.message);

    // die() text goes out as it is, with status 200 and without the notices.
    if (result.type() == PhpValue::Type::Die) {
        reply.contentType = "text/html; charset=UTF-8";
        reply.body = result.raw();
        return reply;
    }
    // Only format=json selects JSON; an absent format gives XML.
    const bool json = format == QLatin1String("json");
    if (result.type() == PhpValue::Type::Error) {
        // PwgError sets the HTTP status, with its message as the reason phrase.
        if (result.code() >= 400 && result.code() < 600) {
            reply.httpStatus = result.code();
            reply.reason = result.message().toLatin1();
        }
        // The JSON form escapes the message like json_encode; the XML form puts it in an attribute
        // through htmlspecialchars.
        reply.body = json ? "{\"stat\":\"fail\",\"err\":" + QByteArray::number(result.code()) +
                                ",\"message\":" + phpJsonString(result.message()) + '}'
                          : "<?xml version=\"1.0\"?>\n<rsp stat=\"fail\">\n\t<err code=\"" +
                                QByteArray::number(result.code()) + "\" msg=\"" +
                                testhttp::htmlSpecialChars(result.message()).toUtf8() +
                                "\"/>\n</rsp>\n";
    } else {
        reply.body = json
                         ? "{\"stat\":\"ok\",\"result\":" + result.json() + '}'
                         : "<?xml version=\"1.0\"?>\n<rsp stat=\"ok\">" + result.xml() + "</rsp>\n";
    }
    // A handler's status applies only to a successful result, whose body still says stat ok.
    if (call.httpStatus > 0 && result.type() != PhpValue::Type::Error) {
        reply.httpStatus = call.httpStatus;
        reply.reason = "Internal Server Error";
    }
    // Notices go before the JSON or XML, so the body then no longer parses as either.
    reply.body.prepend(call.notices);
    // JSON goes out as text/plain, which makes it a candidate for gzip in handle().
    reply.contentType = json ? "text/plain; charset=utf-8" : "text/xml; charset=utf-8";
    return reply;
}

// The checks run in this order: known name, version, uploadAsync's own login, POST, rights,
// parameters, and only then the handler.
PhpValue TestPiwigoServer::invoke(Call &call)
{
    const MethodSpec *spec = findMethod(call.request.wsMethod);
    if (!spec)
        return PhpValue::error(501, QStringLiteral("Method name is not valid"));
    // A method newer than the emulated version gets the same error as an unknown name.
    if (!hasMethod(call.request.wsMethod))
        return PhpValue::error(501, QStringLiteral("Method name is not valid"));
    // include/user.inc.php logs uploadAsync in with POST username and password, if both came.
    if (call.request.wsMethod == uploadAsyncMethod && call.isPost &&
        call.request.hasField(QStringLiteral("username")) &&
        call.request.hasField(QStringLiteral("password"))) {
        call.params.insert(QStringLiteral("username"),
                           {call.request.field(QStringLiteral("username"))});
        call.params.insert(QStringLiteral("password"),
                           {call.request.field(QStringLiteral("password"))});
        const PhpValue loggedIn = login(call);
        call.params.clear();
        // A failed login ends the call; a good one has already switched the session and cookie for
        // the checks below.
        if (loggedIn.type() == PhpValue::Type::Error)
            return loggedIn;
    }
    if (spec->postOnly && !call.isPost)
        return PhpValue::error(405, QStringLiteral("This method requires HTTP POST"));
    // The guest, whose user is empty, is never admin.
    const bool admin = !call.user.isEmpty() && m_users.value(call.user).status != Status::Normal;
    if (spec->adminOnly && !admin)
        return PhpValue::error(401, QStringLiteral("Access denied"));

    // Parameters as PwgServer::invoke checks them: "x[]" fields make an array.
    const Fields &source = call.isPost ? call.request.fields : call.get;
    QHash<QString, QStringList> given;
    QSet<QString> arrays;
    // "x[]" fields collect into a list, while a plain "x" replaces the value unless "x[]" came
    // earlier: "a=1&a=2" gives ["2"], and "tags=x&tags[]=y" gives the list ["x","y"].
    for (const auto &field : source) {
        QString name = field.first;
        if (name.endsWith(QLatin1String("[]"))) {
            name.chop(2);
            arrays.insert(name);
            given[name].append(field.second);
        } else if (!arrays.contains(name)) {
            given[name] = {field.second};
        }
    }
    QStringList missing;
    // Fields the method table does not name never reach params.
    for (const ParamSpec &param : spec->params) {
        const QString name = QLatin1String(param.name);
        // An absent optional parameter takes its default as a one-element list, or stays absent,
        // which reads as null.
        if (!given.contains(name)) {
            if (!param.optional)
                missing.append(name);
            else if (param.defaultValue)
                call.params.insert(name, {QLatin1String(param.defaultValue)});
            continue;
        }
        QStringList values = given.value(name);
        const bool isArray = arrays.contains(name);
        // An empty scalar counts as missing when required; an empty optional one is kept empty and
        // does not take the default.
        if (!isArray && values.value(0).isEmpty()) {
            if (!param.optional)
                missing.append(name);
            else
                call.params.insert(name, values);
            continue;
        }
        // Returns at once, so a missing parameter goes unreported when this error comes first.
        if (isArray && !param.acceptArray)
            return PhpValue::error(1003, name + QStringLiteral(" must be scalar"));
        const bool many = isArray || param.forceArray;
        const QString what = param.type == Id            ? QStringLiteral(" positive and not null")
                             : param.type == IntPositive ? QStringLiteral(" positive")
                                                         : QString();
        for (QString &value : values) {
            // Booleans are normalised to "1" or "", which is what the handlers test with
            // isEmpty().
            if (param.type == Bool) {
                const std::optional<bool> flag = phpBool(value);
                if (!flag)
                    return PhpValue::error(1003,
                                           name + (many ? QStringLiteral(" must only contain "
                                                                         "booleans")
                                                        : QStringLiteral(" must be a boolean")));
                value = *flag ? QStringLiteral("1") : QString(QLatin1String(""));
            } else if (param.type != Any) {
                // Id needs at least 1 and IntPositive at least 0; Int has no lower bound.
                const qint64 minimum = param.type == Id            ? 1
                                       : param.type == IntPositive ? 0
                                                                   : LLONG_MIN;
                const std::optional<qint64> number = phpInt(value, minimum);
                if (!number)
                    return PhpValue::error(1003, many
                                                     ? name + QStringLiteral(" must only contain") +
                                                           what + QStringLiteral(" integers")
                                                     : name + QStringLiteral(" must be an") + what +
                                                           QStringLiteral(" integer"));
                // Written back in canonical form, so "+5" becomes "5", and clamped when maxValue
                // is set.
                value = QString::number(param.maxValue > 0 ? qMin<qint64>(*number, param.maxValue)
                                                           : *number);
            }
        }
        call.params.insert(name, values);
    }
    // Reported only once every given parameter passed, names in method-table order joined by
    // commas.
    if (!missing.isEmpty())
        return PhpValue::error(1002, QStringLiteral("Missing parameters: ") +
                                         missing.join(QLatin1Char(',')));

    // reflection.getMethodList is the only method left by the time the chain reaches its end.
    const QString method = call.request.wsMethod;
    if (method == QLatin1String("pwg.session.login"))
        return login(call);
    if (method == QLatin1String("pwg.session.getStatus"))
        return status(call);
    if (method == QLatin1String("pwg.session.logout"))
        return logout(call);
    if (method == QLatin1String("pwg.categories.getList"))
        return categoryList(call);
    if (method == QLatin1String("pwg.categories.add"))
        return addCategory(call);
    if (method == addSimpleMethod)
        return addSimple(call);
    if (method == uploadMethod)
        return upload(call);
    if (method == uploadAsyncMethod)
        return uploadAsync(call);
    if (method == QLatin1String("pwg.images.setInfo"))
        return setInfo(call);
    if (method == QLatin1String("pwg.images.exist"))
        return imageExists(call);
    if (method == QLatin1String("pwg.images.getInfo"))
        return imageInfo(call);
    if (method == QLatin1String("pwg.images.uploadCompleted"))
        return uploadCompleted(call);
    if (method == QLatin1String("pwg.tags.getAdminList"))
        return tagList();
    if (method == QLatin1String("pwg.tags.add"))
        return addTag(call);
    return methodList();
}

// Takes either a user name with its password or an API key id with its secret, then opens a new
// session for that user.
PhpValue TestPiwigoServer::login(Call &call)
{
    QString name = call.value("username");
    QString connectedWith = QStringLiteral("ws_session_login");
    static const QRegularExpression keyId(QStringLiteral("^pkid-\\d{8}-[a-z0-9]{20}$"),
                                          QRegularExpression::CaseInsensitiveOption);
    // A name shaped like a key id is never looked up among the users, even if such a user exists.
    if (keyId.match(name).hasMatch()) {
        // An API key logs in as its user; a key's id is never taken for a user name.
        const auto key = m_apiKeys.constFind(name);
        // The key must exist, its secret must equal the password, and its user must still exist;
        // all three failures give the same error.
        if (key == m_apiKeys.cend() || key->second != call.value("password") ||
            !m_users.contains(key->first))
            return PhpValue::error(999, QStringLiteral("Invalid username/password"));
        name = key->first;
        connectedWith = QStringLiteral("ws_session_login_api_key");
    } else {
        const auto found = m_users.constFind(name);
        // An absent password compares as an empty string.
        if (found == m_users.cend() || found->password != call.value("password"))
            return PhpValue::error(999, QStringLiteral("Invalid username/password"));
    }
    // session_regenerate_id(true): the old session goes, the user gets a new id.
    m_sessions.remove(call.sessionId);
    call.sessionId = testhttp::randomHex(13);
    m_sessions.insert(call.sessionId, {name, connectedWith});
    call.user = name;
    // Drops any cookie handle() set for a new visitor, so exactly one pwg_id cookie goes out.
    call.headers.removeIf([](const QByteArray &h) { return h.startsWith("Set-Cookie: pwg_id="); });
    call.headers.append("Set-Cookie: pwg_id=" + call.sessionId.toLatin1() +
                        "; path=/piwigo/; HttpOnly");
    return PhpValue::boolean(true);
}

// MD5 in hex of the server secret followed by the session id; any token from before a login stops
// matching after it.
QString TestPiwigoServer::pwgToken(const QString &sessionId) const
{
    // hash_hmac('md5', session_id(), secret_key)
    return QString::fromLatin1(
        QCryptographicHash::hash((m_secret + sessionId).toUtf8(), QCryptographicHash::Md5).toHex());
}

PhpValue TestPiwigoServer::status(Call &call) const
{
    // The guest's status comes from a lookup of the empty name but is reported as "guest".
    const bool guest = call.user.isEmpty();
    const Status status = m_users.value(call.user).status;
    PhpValue::Entries entries{
        {QStringLiteral("username"), PhpValue::string(guest ? QStringLiteral("guest") : call.user)},
        {QStringLiteral("status"),
         PhpValue::string(guest ? QStringLiteral("guest") : statusName(status))},
        {QStringLiteral("theme"), PhpValue::string(QStringLiteral("modus"))},
        {QStringLiteral("language"), PhpValue::string(QStringLiteral("en_GB"))},
        {QStringLiteral("pwg_token"), PhpValue::string(pwgToken(call.sessionId))},
        {QStringLiteral("charset"), PhpValue::string(QStringLiteral("utf-8"))},
        {QStringLiteral("current_datetime"), PhpValue::string(now())},
        {QStringLiteral("version"), PhpValue::string(m_version)},
        {QStringLiteral("save_visits"), PhpValue::boolean(true)},
        {QStringLiteral("connected_with"),
         guest ? PhpValue() : PhpValue::string(m_sessions.value(call.sessionId).connectedWith)},
    };
    QList<PhpValue> sizes;
    for (const char *size :
         {"square", "thumb", "2small", "xsmall", "small", "medium", "large", "xlarge", "xxlarge"})
        sizes.append(PhpValue::string(QLatin1String(size)));
    entries.append({QStringLiteral("available_sizes"), PhpValue::list(sizes)});
    // Upload settings go only to users whose status is not Normal; the chunk size is in KB.
    if (!guest && status != Status::Normal) {
        entries.append({QStringLiteral("upload_file_types"),
                        PhpValue::string(QStringLiteral("jpg,jpeg,png,gif,webp"))});
        entries.append(
            {QStringLiteral("upload_form_chunk_size"), PhpValue::integer(m_chunkSizeKb)});
    }
    return PhpValue::map(entries);
}

PhpValue TestPiwigoServer::logout(Call &call)
{
    // A guest's logout changes nothing and sets no cookie, though it still answers true.
    if (!call.user.isEmpty()) {
        m_sessions.remove(call.sessionId);
        call.headers.append("Set-Cookie: pwg_id=deleted; expires=Thu, 01 Jan 1970 00:00:01 GMT; "
                            "Max-Age=0; path=/piwigo/");
    }
    return PhpValue::boolean(true);
}

// Builds the ids from the root down to the album, comma-separated: album 4 of the demo gives
// "1,2,3,4".
QString TestPiwigoServer::uppercats(const Album &album) const
{
    // An album made under an unknown parent shows a broken chain with an empty first element, such
    // as ",7".
    if (album.lostParent)
        return QLatin1Char(',') + QString::number(album.id);
    // A parent id that names no album ends the chain at this album.
    const std::optional<Album> parent = album.parent > 0 ? this->album(album.parent) : std::nullopt;
    return parent ? uppercats(*parent) + QLatin1Char(',') + QString::number(album.id)
                  : QString::number(album.id);
}

QString TestPiwigoServer::globalRank(const Album &album) const
{
    // The position among its siblings by rank, under the parent's global rank.
    int position = 1;
    for (const Album &other : m_albums) {
        if (other.parent == album.parent &&
            (other.rank < album.rank || (other.rank == album.rank && other.id < album.id)))
            ++position;
    }
    const std::optional<Album> parent = album.parent > 0 ? this->album(album.parent) : std::nullopt;
    return parent ? globalRank(*parent) + QLatin1Char('.') + QString::number(position)
                  : QString::number(position);
}

// Joins names from the root with " / ": demo album 3 is "Holidays / Zürich & Genève / Old town".
QString TestPiwigoServer::fullName(const Album &album) const
{
    const std::optional<Album> parent = album.parent > 0 ? this->album(album.parent) : std::nullopt;
    return parent ? fullName(*parent) + QStringLiteral(" / ") + album.name : album.name;
}

bool TestPiwigoServer::canSee(const Album &album, bool admin) const
{
    // Private albums: only admins here, as no user was granted any. The user cache forbids
    // others the albums without a photo in them or below them.
    return admin || (!album.isPrivate && photosBelow(album) > 0);
}

// Goes through every photo's albums and tests whether this album's id is in their chain; photos
// waiting in the lounge have no albums yet.
int TestPiwigoServer::photosBelow(const Album &album) const
{
    const QString id = QString::number(album.id);
    int count = 0;
    for (const Image &image : m_images) {
        // A photo counts once, however many albums below hold it; one in the lounge not yet.
        bool below = false;
        for (const int category : image.categories) {
            const std::optional<Album> home = this->album(category);
            below = below || (home && uppercats(*home).split(QLatin1Char(',')).contains(id));
        }
        count += below;
    }
    return count;
}

// The boolean flags arrive as invoke() normalised them, "1" or "", so isEmpty() reads false.
PhpValue TestPiwigoServer::categoryList(Call &call) const
{
    const bool admin = !call.user.isEmpty() && m_users.value(call.user).status != Status::Normal;
    // An absent cat_id reads as 0, the top level.
    const int catId = call.value("cat_id").toInt();
    const bool recursive = !call.value("recursive").isEmpty();
    const bool publicOnly = !call.value("public").isEmpty();
    const bool full = !call.value("fullname").isEmpty();
    const QString base = url();

    QList<Album> chosen;
    for (const Album &album : m_albums) {
        const QStringList chain = uppercats(album).split(QLatin1Char(','));
        bool wanted = false;
        // Recursive takes the album and everything below it, or all albums for 0; otherwise the
        // top level for 0, or the album's direct children plus the album itself.
        if (recursive)
            wanted = catId == 0 || chain.contains(QString::number(catId));
        else
            wanted = catId == 0 ? album.parent == 0 : album.parent == catId || album.id == catId;
        // An album shows only if it and every album in its chain pass canSee(); ids in the chain
        // that name no album, such as the empty one of a lost parent, are passed over.
        bool visible = canSee(album, admin) && (!publicOnly || !album.isPrivate);
        for (const QString &id : chain) {
            const std::optional<Album> upper = this->album(id.toInt());
            visible = visible && (!upper || canSee(*upper, admin));
        }
        if (wanted && visible)
            chosen.append(album);
    }
    // Global ranks are compared numerically segment by segment, so "1.10" sorts after "1.9" and a
    // parent before its children.
    QHash<int, QString> ranks;
    for (const Album &album : std::as_const(chosen))
        ranks.insert(album.id, globalRank(album));
    std::sort(chosen.begin(), chosen.end(), [&ranks](const Album &a, const Album &b) {
        const QStringList left = ranks.value(a.id).split(QLatin1Char('.'));
        const QStringList right = ranks.value(b.id).split(QLatin1Char('.'));
        for (qsizetype i = 0; i < qMin(left.size(), right.size()); ++i) {
            if (left.at(i).toInt() != right.at(i).toInt())
                return left.at(i).toInt() < right.at(i).toInt();
        }
        return left.size() < right.size();
    });

    QList<PhpValue> list;
    for (const Album &album : std::as_const(chosen)) {
        int images = 0;
        int total = 0;
        int representative = 0;
        // m_images is walked in id order, so the representative is the lowest id directly in the
        // album; total counts a photo once for each album below that holds it, unlike
        // photosBelow().
        for (const Image &image : m_images) {
            for (const int category : image.categories) {
                const std::optional<Album> home = this->album(category);
                if (category == album.id) {
                    ++images;
                    representative = representative ? representative : image.id;
                }
                if (home &&
                    uppercats(*home).split(QLatin1Char(',')).contains(QString::number(album.id)))
                    ++total;
            }
        }
        int children = 0;
        // Only sub-albums the caller may see are counted.
        for (const Album &other : m_albums)
            children += other.parent == album.id && canSee(other, admin);
        PhpValue::Entries entries{
            {QStringLiteral("id"), PhpValue::integer(album.id)},
            {QStringLiteral("name"),
             PhpValue::string(stripTags(full ? fullName(album) : album.name))},
            {QStringLiteral("comment"), PhpValue::string(album.comment)},
            {QStringLiteral("permalink"), PhpValue()},
            {QStringLiteral("status"),
             PhpValue::string(album.isPrivate ? QStringLiteral("private")
                                              : QStringLiteral("public"))},
            {QStringLiteral("uppercats"), PhpValue::string(uppercats(album))},
            {QStringLiteral("global_rank"), PhpValue::string(ranks.value(album.id))},
            {QStringLiteral("id_uppercat"),
             album.parent > 0 ? PhpValue::string(QString::number(album.parent)) : PhpValue()},
            {QStringLiteral("nb_images"), PhpValue::integer(images)},
            {QStringLiteral("total_nb_images"), PhpValue::integer(total)},
            {QStringLiteral("representative_picture_id"),
             representative ? PhpValue::string(QString::number(representative)) : PhpValue()},
            {QStringLiteral("date_last"), images ? PhpValue::string(now()) : PhpValue()},
            {QStringLiteral("max_date_last"), total ? PhpValue::string(now()) : PhpValue()},
            {QStringLiteral("nb_categories"), PhpValue::integer(children)},
            {QStringLiteral("url"),
             PhpValue::string(base + QStringLiteral("/index.php?/category/") +
                              QString::number(album.id))},
        };
        // The name as stored beside the one with its tags stripped; not with fullname.
        if (!full)
            entries.insert(2, {QStringLiteral("name_raw"), PhpValue::string(album.name)});
        // With name_raw at index 2 the comment sits at 3, so comment_raw goes to 4; with fullname
        // it goes to 3, right after the comment.
        entries.insert(full ? 3 : 4,
                       {QStringLiteral("comment_raw"), PhpValue::string(album.comment)});
        // A thumbnail URL appears only for albums with a representative.
        if (representative)
            entries.append(
                {QStringLiteral("tn_url"),
                 PhpValue::string(base +
                                  QStringLiteral("/i.php?/upload/%1-th.jpg").arg(representative))});
        list.append(PhpValue::map(entries));
    }
    return PhpValue::map({{QStringLiteral("categories"), PhpValue::list(list)}});
}

// A wrong token gives 403; no token at all is accepted but then strips tags from name and comment.
PhpValue TestPiwigoServer::addCategory(Call &call)
{
    if (call.has("pwg_token") && call.value("pwg_token") != pwgToken(call.sessionId))
        return PhpValue::error(403, QStringLiteral("Invalid security token"));
    // $conf['allow_html_descriptions'] is on: markup stays only when the call has the token.
    const bool html = call.has("pwg_token");
    const QString name = html ? call.value("name") : stripTags(call.value("name"));
    // A name of only white space gives a PwgError with code 500, which also sets the HTTP status.
    if (name.trimmed().isEmpty())
        return PhpValue::error(500, QStringLiteral("The name of an album must not be empty"));
    // Checked before any album is added, so the die page leaves nothing behind.
    if (hasFourByteCharacter(name))
        return incorrectStringPage("categories", "name", name);
    const int parentId = call.value("parent").toInt();
    const std::optional<Album> parent = parentId > 0 ? album(parentId) : std::nullopt;
    Album made;
    // The new id is one above the highest held: 7 after the demo albums.
    for (const Album &known : std::as_const(m_albums))
        made.id = qMax(made.id, known.id);
    ++made.id;
    made.name = name;
    // An unknown parent is no error to Piwigo: the album lands at the top with a broken path.
    made.parent = parent ? parentId : 0;
    made.lostParent = parentId > 0 && !parent;
    made.comment = html ? call.value("comment") : stripTags(call.value("comment"));
    // A sub-album of a private album is private whatever status the call asked for.
    made.isPrivate =
        call.value("status") == QLatin1String("private") || (parent && parent->isPrivate);
    // $conf['newcat_default_position'] is "first" unless the call asks for "last".
    const bool last = call.value("position") == QLatin1String("last");
    // "first" takes the lowest sibling rank minus one, 0 when it has no siblings; "last" takes the
    // highest plus one, 1 without siblings. After the demo, a first top-level album gets 0 and a
    // last one 4.
    made.rank = last ? 1 : 0;
    for (const Album &known : std::as_const(m_albums)) {
        if (known.parent == made.parent)
            made.rank = last ? qMax(made.rank, known.rank + 1) : qMin(made.rank, known.rank - 1);
    }
    m_albums.append(made);
    return PhpValue::map({{QStringLiteral("info"), PhpValue::string(QStringLiteral("Album added"))},
                          {QStringLiteral("id"), PhpValue::integer(made.id)}});
}

// Reuses a tag whose name matches or whose url name matches, so "Zürich" finds an existing
// "zurich"; otherwise makes a new tag.
int TestPiwigoServer::tagIdFromName(const QString &name)
{
    const QString trimmed = name.trimmed();
    for (const Tag &tag : std::as_const(m_tags)) {
        if (tag.name == trimmed || tag.urlName == urlName(trimmed))
            return tag.id;
    }
    return addTagNamed(trimmed).id;
}

TestPiwigoServer::Tag TestPiwigoServer::addTagNamed(const QString &name)
{
    Tag tag;
    // One above the last tag's id in list order.
    tag.id = m_tags.isEmpty() ? 1 : m_tags.last().id + 1;
    tag.name = name;
    tag.urlName = urlName(name);
    tag.lastModified = now();
    m_tags.append(tag);
    return tag;
}

// Compared in lower-case hex, as stored in Image::md5.
bool TestPiwigoServer::heldAlready(const QByteArray &data) const
{
    const QByteArray md5 = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    return std::any_of(m_images.cbegin(), m_images.cend(),
                       [&md5](const Image &image) { return image.md5 == md5; });
}

void TestPiwigoServer::removeAlbum(int id)
{
    // Photos lose the album and lounge rows for it go; sub-albums keep their parent id, so their
    // uppercats chain now starts at themselves.
    m_albums.removeIf([id](const Album &album) { return album.id == id; });
    for (Image &image : m_images)
        image.categories.removeAll(id);
    m_lounge.removeIf([id](const std::pair<int, int> &waiting) { return waiting.second == id; });
}

int TestPiwigoServer::storeImage(Call &call, const QByteArray &data, const QString &file,
                                 int category, int level, const QString &method, int chunks)
{
    Q_UNUSED(call)
    // image_category.category_id is a SMALLINT UNSIGNED, and nothing checks that the album
    // exists: the id of a deleted album is clamped (MySQL's non-strict mode) to its largest.
    if (category > 0 && !album(category))
        category = MissingAlbum;
    const QByteArray md5 = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    // add_uploaded_file: bytes the gallery holds are not stored again; the photo that has them
    // goes into this album too, and the caller's texts then land on it.
    if (m_detectDuplicates) {
        for (const Image &known : std::as_const(m_images)) {
            if (known.md5 == md5) {
                addToAlbum(known.id, category);
                return known.id;
            }
        }
    }
    Image image;
    // One above the highest id, m_images being ordered by id.
    image.id = m_images.isEmpty() ? 1 : m_images.lastKey() + 1;
    image.md5 = md5;
    image.added = clock();
    image.file = file;
    image.name = nameFromFile(file);
    image.level = level;
    m_images.insert(image.id, image);
    addToAlbum(image.id, category);

    StoredUpload upload;
    upload.imageId = image.id;
    upload.category = category;
    upload.fileName = file;
    upload.method = method;
    upload.chunks = chunks;
    // Bytes are kept only when a record or the store directory needs them.
    upload.data = keepRecords() || !storeDir().isEmpty() ? data : QByteArray();
    // Counts every stored upload, so disk file numbers keep rising even when records are off or
    // cleared.
    ++m_uploadCount;
    storeToDisk(upload, m_uploadCount);
    if (keepRecords())
        m_uploads.append(upload);
    return image.id;
}

// Adds the photo to the album, or queues the pair in the lounge once enough photos exist.
void TestPiwigoServer::addToAlbum(int imageId, int album)
{
    // Once on, the lounge stays on ($conf['lounge_active']).
    if (!m_loungeActive && m_images.size() >= m_loungeThreshold)
        m_loungeActive = true;
    // The lounge check runs even without an album; album 0 then changes nothing.
    if (album <= 0)
        return;
    if (m_loungeActive) {
        // The same pair is queued only once.
        if (!m_lounge.contains(std::pair(imageId, album)))
            m_lounge.append({imageId, album});
    } else if (!m_images[imageId].categories.contains(album)) {
        m_images[imageId].categories.append(album);
    }
}

void TestPiwigoServer::checkLounge(const QString &method)
{
    // Upload requests never flush the lounge, so photos of a running batch keep waiting.
    if (!m_loungeActive || m_lounge.isEmpty() || method == uploadMethod ||
        method == QLatin1String("pwg.images.uploadAsync"))
        return;
    // The age of the photo with the lowest id that waits.
    int oldest = INT_MAX;
    for (const auto &waiting : std::as_const(m_lounge))
        oldest = qMin(oldest, waiting.first);
    // Flushes the whole lounge once the lowest waiting id is more than 300 seconds old by clock():
    // added at 10:00:00, flushed by a request at 10:05:01.
    if (m_images.value(oldest).added.secsTo(clock()) > 5 * 60)
        emptyLounge();
}

PhpValue TestPiwigoServer::emptyLounge()
{
    // Takes all rows and leaves the lounge empty, sorted by album and then image, as the answer
    // lists them.
    QList<std::pair<int, int>> rows = std::exchange(m_lounge, {});
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        return std::pair(a.second, a.first) < std::pair(b.second, b.first);
    });
    QList<PhpValue> moved;
    for (const auto &[image, album] : std::as_const(rows)) {
        // Rows for photos no longer held are still reported but change nothing.
        if (m_images.contains(image) && !m_images[image].categories.contains(album))
            m_images[image].categories.append(album);
        // Straight from the database: strings.
        moved.append(PhpValue::map(
            {{QStringLiteral("image_id"), PhpValue::string(QString::number(image))},
             {QStringLiteral("category_id"), PhpValue::string(QString::number(album))}}));
    }
    return PhpValue::list(moved);
}

// Puts the photo straight into one album, passing by the lounge, duplicate detection and upload
// records; level stays at its default.
int TestPiwigoServer::addPhoto(int album, const QByteArray &data, const QString &fileName,
                               const QString &name, const QString &comment)
{
    Image image;
    image.id = m_images.isEmpty() ? 1 : m_images.lastKey() + 1;
    image.md5 = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    image.added = clock();
    image.file = fileName;
    image.name = name;
    image.comment = comment;
    image.categories = {album};
    m_images.insert(image.id, image);
    return image.id;
}

TestPiwigoServer::StoredUpload TestPiwigoServer::photo(int id) const
{
    // An unknown id returns a default StoredUpload.
    StoredUpload found;
    const auto image = m_images.constFind(id);
    if (image == m_images.cend())
        return found;
    found.imageId = id;
    found.albums = image->categories;
    found.name = image->name;
    found.comment = image->comment;
    found.author = image->author;
    found.level = image->level;
    found.fileName = image->file;
    for (const Tag &tag : m_tags) {
        if (image->tagIds.contains(tag.id))
            found.tags.append(tag.name);
    }
    return found;
}

QList<int> TestPiwigoServer::photosIn(int album) const
{
    QList<int> ids;
    // Only photos already in the album count; lounge rows do not.
    for (const Image &image : m_images) {
        if (image.categories.contains(album))
            ids.append(image.id);
    }
    return ids;
}

// Only md5sum_list is read; filename_list is accepted but has no effect.
PhpValue TestPiwigoServer::imageExists(Call &call) const
{
    // uniqueness_mode md5sum: the list split as preg_split('/[\s,;\|]/') does.
    static const QRegularExpression separators(QStringLiteral("[\\s,;|]"));
    PhpValue::Entries found;
    // Each sum becomes a key in the order given; comparison is case-sensitive, so an upper-case
    // sum finds nothing.
    for (const QString &md5 : call.value("md5sum_list").split(separators, Qt::SkipEmptyParts)) {
        PhpValue id;
        for (const Image &image : m_images) {
            // The last photo with these bytes wins, and a sum with no photo maps to null.
            if (QString::fromLatin1(image.md5) == md5)
                id = PhpValue::string(QString::number(image.id));
        }
        found.append({md5, id});
    }
    return PhpValue::map(found);
}

PhpValue TestPiwigoServer::imageInfo(Call &call) const
{
    const bool admin = !call.user.isEmpty() && m_users.value(call.user).status != Status::Normal;
    return imageInfo(call.value("image_id").toInt(), admin);
}

// Builds the full photo record; non-admins see only the albums they may see, and none while the
// photo waits in the lounge.
PhpValue TestPiwigoServer::imageInfo(int imageId, bool admin) const
{
    const auto image = m_images.constFind(imageId);
    // Others see a photo only through an album they may see: not one in the lounge.
    QList<PhpValue> categories;
    if (image != m_images.cend()) {
        for (const int id : image->categories) {
            const std::optional<Album> home = album(id);
            if (!home || !canSee(*home, admin))
                continue;
            categories.append(
                PhpValue::map({{QStringLiteral("id"), PhpValue::integer(id)},
                               {QStringLiteral("name"), PhpValue::string(stripTags(home->name))},
                               {QStringLiteral("permalink"), PhpValue()},
                               {QStringLiteral("uppercats"), PhpValue::string(uppercats(*home))},
                               {QStringLiteral("global_rank"), PhpValue::string(globalRank(*home))},
                               {QStringLiteral("url"),
                                PhpValue::string(url() + QStringLiteral("/index.php?/category/") +
                                                 QString::number(id))}}));
        }
    }
    // A photo a non-admin cannot see through any album gets the same 404 as an unknown id.
    if (image == m_images.cend() || (!admin && categories.isEmpty()))
        return PhpValue::error(404, QStringLiteral("image_id not found"));
    QList<PhpValue> tags;
    for (const Tag &tag : m_tags) {
        if (image->tagIds.contains(tag.id))
            tags.append(
                PhpValue::map({{QStringLiteral("id"), PhpValue::integer(tag.id)},
                               {QStringLiteral("name"), PhpValue::string(tag.name)},
                               {QStringLiteral("url_name"), PhpValue::string(tag.urlName)}}));
    }
    // Size comes from the last upload record of this photo, so it is 0 for photos added directly
    // or after the records are cleared.
    qint64 bytes = 0;
    for (const StoredUpload &upload : m_uploads) {
        if (upload.imageId == imageId)
            bytes = upload.data.size();
    }
    // Empty texts come back as null, as the database's NULL columns do.
    const auto text = [](const QString &value) {
        return value.isEmpty() ? PhpValue() : PhpValue::string(value);
    };
    return PhpValue::map(
        {{QStringLiteral("id"), PhpValue::integer(image->id)},
         {QStringLiteral("file"), PhpValue::string(image->file)},
         {QStringLiteral("date_available"),
          PhpValue::string(image->added.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))},
         {QStringLiteral("date_creation"), text(image->dateCreation)},
         {QStringLiteral("name"), PhpValue::string(stripTags(image->name))},
         {QStringLiteral("comment"), text(image->comment)},
         {QStringLiteral("author"), text(image->author)},
         {QStringLiteral("filesize"), PhpValue::integer((bytes + 1023) / 1024)},
         {QStringLiteral("level"), PhpValue::string(QString::number(image->level))},
         {QStringLiteral("md5sum"), PhpValue::string(QString::fromLatin1(image->md5))},
         {QStringLiteral("name_raw"), PhpValue::string(image->name)},
         {QStringLiteral("comment_raw"), PhpValue::string(image->comment)},
         {QStringLiteral("page_url"),
          PhpValue::string(url() + QStringLiteral("/picture.php?/%1").arg(image->id))},
         {QStringLiteral("categories"), PhpValue::list(categories)},
         {QStringLiteral("tags"), PhpValue::list(tags)}});
}

// Needs a valid token, then flushes the whole lounge whatever ids were named and reports the
// album.
PhpValue TestPiwigoServer::uploadCompleted(Call &call)
{
    if (call.value("pwg_token") != pwgToken(call.sessionId))
        return PhpValue::error(403, QStringLiteral("Invalid security token"));
    // PHP 8.1 on preg_split(null), with display_errors on.
    if (!call.has("image_id"))
        call.notices += "<br />\n<b>Deprecated</b>:  preg_split(): Passing null to parameter #2 "
                        "($subject) of type string is deprecated in "
                        "<b>/var/www/piwigo/include/ws_functions/pwg.images.php</b> on line "
                        "<b>2833</b><br />\n";
    // Whatever ids were named, the whole lounge takes off.
    const PhpValue moved = emptyLounge();
    const int category = call.value("category_id").toInt();
    const std::optional<Album> home = album(category);
    return PhpValue::map(
        {{QStringLiteral("moved_from_lounge"), moved},
         {QStringLiteral("category"),
          PhpValue::map(
              {{QStringLiteral("id"), PhpValue::integer(category)},
               {QStringLiteral("nb_photos"),
                PhpValue::string(QString::number(photosIn(category).size()))},
               {QStringLiteral("label"), PhpValue::string(home ? fullName(*home) : QString())}})}});
}

// The checks run in order: file, image_id, picture bytes and file name; the texts are checked only
// after the photo is stored, so a bad name still leaves the photo in the gallery.
PhpValue TestPiwigoServer::addSimple(Call &call)
{
    const TestHttpFilePart *part = call.file(QStringLiteral("image"));
    // The same error comes when the file went over the upload limit, since file() hides such
    // parts.
    if (!part)
        return PhpValue::error(405, QStringLiteral("The image (file) is missing"));
    const int imageId = call.value("image_id").toInt();
    if (imageId > 0 && !m_images.contains(imageId))
        return PhpValue::error(404, QStringLiteral("image_id not found"));
    // File parts stay inside the body; start and size locate their bytes.
    const QByteArray data = call.request.body.mid(part->start, part->size);
    if (!isPicture(data))
        return PhpValue::die("forbidden file type");
    if (hasFourByteCharacter(part->fileName))
        return incorrectStringPage("images", "file", part->fileName);
    const QList<int> categories = call.ids("category");
    const int category = categories.value(0);
    // Checked before storeImage(), which would otherwise find the new photo itself.
    const bool held = m_detectDuplicates && heldAlready(data);
    const int id = storeImage(call, data, part->fileName, category, call.value("level").toInt(),
                              addSimpleMethod, 1);
    Image &image = m_images[id];
    // One UPDATE of the texts, after the photo's row went in.
    for (const char *column : {"name", "author", "comment"}) {
        if (call.has(column) && hasFourByteCharacter(call.value(column)))
            return incorrectStringPage("images", column, call.value(column));
    }
    if (call.has("name"))
        image.name = call.value("name");
    if (call.has("author"))
        image.author = call.value("author");
    if (call.has("comment"))
        image.comment = call.value("comment");
    // Names split at commas not escaped by "\"; "\," stands for a comma in a name.
    const QStringList given = call.params.value(QStringLiteral("tags"));
    QStringList names;
    // A list (several values or a "tags[]" field) is taken as names; a single string is split at
    // commas with no backslash before them.
    if (given.size() > 1 || call.request.hasField(QStringLiteral("tags[]"))) {
        names = given;
    } else if (!given.value(0).isEmpty()) {
        static const QRegularExpression unescaped(QStringLiteral("(?<!\\\\),"));
        static const QRegularExpression escaped(QStringLiteral("\\\\*,"));
        names = given.value(0).split(unescaped);
        for (QString &name : names)
            name.replace(escaped, QStringLiteral(","));
    }
    for (const QString &name : std::as_const(names)) {
        if (hasFourByteCharacter(name))
            return incorrectStringPage("tags", "name", name);
        const int tag = tagIdFromName(name);
        // A tag already on the photo is not added twice.
        if (!m_images[id].tagIds.contains(tag))
            m_images[id].tagIds.append(tag);
    }
    emit uploadStored();
    // The photo's URL names the album as the database finds it: without one, "/categories".
    const QString section = album(category) ? QStringLiteral("/category/%1").arg(category)
                                            : QStringLiteral("/categories");
    // The id of a photo the gallery held comes straight from the database: a string.
    return PhpValue::map(
        {{QStringLiteral("image_id"),
          held ? PhpValue::string(QString::number(id)) : PhpValue::integer(id)},
         {QStringLiteral("url"),
          PhpValue::string(url() + QStringLiteral("/picture.php?/%1").arg(id) + section)}});
}

// Collects chunks into a buffer named after the file, and stores the photo once the last chunk
// arrives.
PhpValue TestPiwigoServer::upload(Call &call)
{
    if (call.value("pwg_token") != pwgToken(call.sessionId))
        return PhpValue::error(403, QStringLiteral("Invalid security token"));
    // The buffer file is named after $_REQUEST["name"], else the file part's name.
    const TestHttpFilePart *part = nullptr;
    // The last part named "file" is the one used.
    for (const TestHttpFilePart &one : std::as_const(call.files)) {
        if (one.field == QLatin1String("file"))
            part = &one;
    }
    QString name = call.requestValues.value(QStringLiteral("name"));
    if (!call.requestValues.contains(QStringLiteral("name")))
        name = part ? part->fileName : QStringLiteral("file_") + testhttp::randomHex(6);
    // The buffer key is the MD5 of the name, so every chunk of one file must carry the same name
    // to land in one buffer.
    const QString bufferName = md5Hex(name.toUtf8());
    const int chunk = call.requestValues.value(QStringLiteral("chunk")).toInt();
    const int chunks = call.requestValues.value(QStringLiteral("chunks")).toInt();

    // fopen(<buffer>.part, $chunks ? "ab" : "wb"): every chunk, chunk 0 too, goes after what
    // the buffer holds, the leftovers of an attempt that broke off included.
    QByteArray &buffer = m_buffers[bufferName];
    // Only a request with chunks 0 starts the buffer afresh.
    if (chunks == 0) {
        buffer.clear();
        m_bufferChunks[bufferName] = 0;
    }
    // A request that had file parts but no usable "file" part dies with the JSON-RPC error text; a
    // request without any part goes on and adds nothing.
    if (!call.files.isEmpty() && (!part || call.filesOverLimit.contains(part->field)))
        return PhpValue::die("{\"jsonrpc\" : \"2.0\", \"error\" : {\"code\": 103, \"message\": "
                             "\"Failed to move uploaded file.\"}, \"id\" : \"id\"}");
    if (part)
        buffer += call.request.body.mid(part->start, part->size);
    // Counts chunks since the last reset; recorded as the upload's chunk count.
    const int made = ++m_bufferChunks[bufferName];
    // With chunks 3, chunks 0 and 1 answer null and chunk 2 finishes the file; a request without
    // chunks finishes at once.
    if (chunks > 0 && chunk != chunks - 1)
        return PhpValue();

    const QByteArray data = m_buffers.take(bufferName);
    m_bufferChunks.remove(bufferName);
    // Tested on the name parameter; without one the test fails and 415 comes back, the buffer
    // already dropped.
    if (!hasPictureExtension(call.value("name")))
        return PhpValue::error(415, QStringLiteral("forbidden file type"));
    if (!isPicture(data))
        return PhpValue::die("forbidden file type");
    const QString file = doubleEscaped(call.value("name"));
    if (hasFourByteCharacter(file))
        return incorrectStringPage("images", "file", file);
    const QList<int> categories = call.ids("category");
    const int category = categories.value(0);
    const bool held = m_detectDuplicates && heldAlready(data);
    const int id =
        storeImage(call, data, file, category, call.value("level").toInt(), uploadMethod, made);
    emit uploadStored();
    // The photo is already stored when no category came; the answer is then the SQL error page.
    if (categories.isEmpty())
        return PhpValue::die(
            "<pre>\n<b>[mysql error 1064] You have an error in your SQL syntax; "
            "check the manual that corresponds to your MySQL server version for "
            "the right syntax to use near '' at line 4</b>\n\nSELECT\n    COUNT(*) "
            "AS nb_photos\n  FROM piwigo_image_category\n  WHERE category_id = \n"
            ";\n</pre>");
    int photos = 0;
    for (const Image &image : std::as_const(m_images))
        photos += image.categories.contains(category);
    // Also counts photos queued for this album in the lounge that are in no album yet.
    for (const auto &[waiting, album] : std::as_const(m_lounge))
        photos += album == category && m_images.value(waiting).categories.isEmpty();
    const std::optional<Album> home = album(category);
    return PhpValue::map(
        {{QStringLiteral("image_id"),
          held ? PhpValue::string(QString::number(id)) : PhpValue::integer(id)},
         {QStringLiteral("src"),
          PhpValue::string(url() + QStringLiteral("/i.php?/upload/%1-th.jpg").arg(id))},
         {QStringLiteral("name"), PhpValue::string(m_images.value(id).name)},
         {QStringLiteral("category"),
          PhpValue::map(
              {{QStringLiteral("id"), PhpValue::integer(category)},
               {QStringLiteral("nb_photos"), PhpValue::string(QString::number(photos))},
               {QStringLiteral("label"), PhpValue::string(home ? fullName(*home) : QString())}})}});
}

// Stores each chunk as its own file and merges them once all are present, checking every MD5 sum
// on the way.
PhpValue TestPiwigoServer::uploadAsync(Call &call)
{
    // Upper-case hex passes this pattern, but the merged file's sum is compared in lower case.
    static const QRegularExpression sum(QStringLiteral("^[a-fA-F0-9]{32}$"));
    const QString originalSum = call.value("original_sum");
    if (!sum.match(originalSum).hasMatch())
        return PhpValue::error(1003, QStringLiteral("Invalid original_sum"));
    const int imageId = call.value("image_id").toInt();
    if (imageId > 0 && !m_images.contains(imageId))
        return PhpValue::error(404, QStringLiteral("ws_images_uploadAsync : image_id not found"));

    // Each chunk is a file of its own, per photo and user; one sent again replaces its file.
    const int chunks = call.value("chunks").toInt();
    // The user's name is part of the key, so the same photo sent by two users never mixes chunks.
    const QString prefix = originalSum + QStringLiteral("-u") + call.user;
    const auto chunkFile = [&prefix, chunks](int number) {
        return prefix + QStringLiteral("-%1of%2")
                            .arg(number, 3, 10, QLatin1Char('0'))
                            .arg(chunks, 3, 10, QLatin1Char('0'));
    };
    // Chunk numbers start at 0 in the request and at 1 in the file name: chunk 0 of 2 becomes
    // "<sum>-u<user>-001of002".
    const QString stored = chunkFile(call.value("chunk").toInt() + 1);
    const TestHttpFilePart *part = call.file(QStringLiteral("file"));
    const QByteArray bytes = part ? call.request.body.mid(part->start, part->size) : QByteArray();
    // move_uploaded_file() fails without a file, and md5_file() of the missing file is false.
    if (!part || md5Hex(bytes) != call.value("chunk_sum")) {
        // A bad chunk removes any earlier good copy of it.
        m_chunkFiles.remove(stored);
        return PhpValue::error(500, QStringLiteral("MD5 checksum chunk file mismatched"));
    }
    m_chunkFiles.insert(stored, bytes);

    QStringList present;
    for (int number = 1; number <= chunks; ++number) {
        if (m_chunkFiles.contains(chunkFile(number)))
            present.append(QString::number(number));
    }
    // Until every chunk is present the answer lists the ones held, such as "chunks uploaded =
    // 1,3".
    if (present.size() != chunks)
        return PhpValue::map(
            {{QStringLiteral("message"), PhpValue::string(QStringLiteral("chunks uploaded = ") +
                                                          present.join(QLatin1Char(',')))}});
    // Merged in order, each chunk file deleted as it goes in; the merge is checked at the end.
    QByteArray merged;
    for (int number = 1; number <= chunks; ++number)
        merged += m_chunkFiles.take(chunkFile(number));
    if (md5Hex(merged) != originalSum)
        return PhpValue::error(500, QStringLiteral("MD5 checksum merged file mismatched"));

    const QString file = doubleEscaped(call.value("filename"));
    // The escaped name is tested; escaping does not touch dots, so the extension is the one sent.
    if (!hasPictureExtension(file))
        return PhpValue::error(415, QStringLiteral("forbidden file type"));
    if (!isPicture(merged))
        return PhpValue::die("forbidden file type");
    if (hasFourByteCharacter(file))
        return incorrectStringPage("images", "file", file);
    // Replacing the file of an existing photo (image_id) is not modelled: a new photo is made.
    const int id = storeImage(call, merged, file, call.ids("category").value(0),
                              call.value("level").toInt(), uploadAsyncMethod, chunks);
    Image &image = m_images[id];
    if (call.has("tag_ids")) {
        image.tagIds.clear();
        // Given tag ids replace the photo's tags; they are not checked against existing tags.
        for (const QString &tag : call.value("tag_ids").split(QLatin1Char(','), Qt::SkipEmptyParts))
            image.tagIds.append(tag.trimmed().toInt());
    }
    const QList<std::pair<const char *, QString *>> columns{{"name", &image.name},
                                                            {"author", &image.author},
                                                            {"comment", &image.comment},
                                                            {"date_creation", &image.dateCreation}};
    for (const auto &[key, column] : columns) {
        if (call.has(key) && hasFourByteCharacter(call.value(key)))
            return incorrectStringPage("images", key, call.value(key));
        if (call.has(key))
            *column = qstrcmp(key, "name") == 0 ? doubleEscaped(call.value(key)) : call.value(key);
    }
    emit uploadStored();
    // The result is the photo's record as an admin sees it, lounge or not.
    return imageInfo(id, true);
}

// Compares the major version only: "2.10.1" gives 2 and hides uploadAsync, "11.0" shows it.
bool TestPiwigoServer::hasMethod(const QString &method) const
{
    // pwg.images.uploadAsync came with Piwigo 11.
    return method != uploadAsyncMethod || m_version.section(QLatin1Char('.'), 0, 0).toInt() >= 11;
}

// Changes a photo's texts, albums, level, file and tags according to the two value modes.
PhpValue TestPiwigoServer::setInfo(Call &call)
{
    // Like addCategory, the token is checked only when the call sends one.
    if (call.has("pwg_token") && call.value("pwg_token") != pwgToken(call.sessionId))
        return PhpValue::error(403, QStringLiteral("Invalid security token"));
    const auto found = m_images.find(call.value("image_id").toInt());
    if (found == m_images.end())
        return PhpValue::error(404, QStringLiteral("image_id not found"));
    Image &image = *found;
    const QString single = call.value("single_value_mode");
    const QString multiple = call.value("multiple_value_mode");
    const QList<std::pair<const char *, QString *>> columns{{"name", &image.name},
                                                            {"author", &image.author},
                                                            {"comment", &image.comment},
                                                            {"date_creation", &image.dateCreation}};
    // All four texts are checked before anything changes, so a rejected call leaves the photo
    // untouched; date_creation is not checked.
    for (const char *key : {"name", "author", "comment", "file"}) {
        if (call.has(key) && hasFourByteCharacter(call.value(key)))
            return incorrectStringPage("images", key, call.value(key));
    }
    for (const auto &[key, column] : columns) {
        if (!call.has(key))
            continue;
        // fill_if_empty writes only columns that are empty now; an unknown mode fails only when
        // some text column was sent.
        if (single == QLatin1String("fill_if_empty")) {
            if (column->isEmpty())
                *column = call.value(key);
        } else if (single == QLatin1String("replace")) {
            *column = call.value(key);
        } else {
            return PhpValue::error(
                500, QStringLiteral("[ws_images_setInfo] invalid parameter single_value_mode "
                                    "\"%1\", possible values are {fill_if_empty, replace}.")
                         .arg(single));
        }
    }
    if (call.has("categories")) {
        // ws_add_image_category_relations: "id[,rank];id"; an unknown album changes nothing,
        // and setInfo does not report it.
        QList<int> ids;
        static const QRegularExpression digits(QStringLiteral("^\\d+$"));
        // "3,2;5;x" gives ids 3 and 5: each token's part before the comma is the id, non-digits
        // are skipped and repeats dropped.
        for (const QString &token : call.value("categories").split(QLatin1Char(';'))) {
            const QString id = token.section(QLatin1Char(','), 0, 0);
            if (digits.match(id).hasMatch() && !ids.contains(id.toInt()))
                ids.append(id.toInt());
        }
        const bool known =
            std::all_of(ids.cbegin(), ids.cend(), [this](int id) { return album(id).has_value(); });
        const bool replace = multiple == QLatin1String("replace");
        // The unknown album is reported only by the HTTP status: the body says stat ok.
        if (!known)
            call.httpStatus = 500;
        // replace with no valid id empties the photo's albums even though an unknown album was
        // named.
        if (ids.isEmpty() && replace) {
            image.categories.clear();
        } else if (known) {
            // replace keeps only listed albums and appends the new ones; append only adds.
            if (replace)
                image.categories.removeIf([&ids](int id) { return !ids.contains(id); });
            for (const int id : std::as_const(ids)) {
                if (!image.categories.contains(id))
                    image.categories.append(id);
            }
        }
    }
    // Without replace the level changes only while it is still 0.
    if (call.has("level") && (single == QLatin1String("replace") || image.level == 0))
        image.level = call.value("level").toInt();
    // The file name changes whatever the value modes are.
    if (call.has("file"))
        image.file = call.value("file");
    if (call.has("tag_ids")) {
        QList<int> tags;
        for (const QString &id : call.value("tag_ids").split(QLatin1Char(','), Qt::SkipEmptyParts))
            tags.append(id.trimmed().toInt());
        // An unknown mode is reported only here, after texts, albums and level may already have
        // changed.
        if (multiple == QLatin1String("replace")) {
            image.tagIds = tags;
        } else if (multiple == QLatin1String("append")) {
            for (const int tag : std::as_const(tags)) {
                if (!image.tagIds.contains(tag))
                    image.tagIds.append(tag);
            }
        } else {
            return PhpValue::error(
                500, QStringLiteral("[ws_images_setInfo] invalid parameter multiple_value_mode "
                                    "\"%1\", possible values are {replace, append}.")
                         .arg(multiple));
        }
    }
    // A successful setInfo returns null.
    return PhpValue();
}

PhpValue TestPiwigoServer::tagList() const
{
    QList<Tag> sorted = m_tags;
    // Sorted by the system locale's collation, so the order can differ between machines.
    std::sort(sorted.begin(), sorted.end(), [](const Tag &a, const Tag &b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    QList<PhpValue> list;
    // Straight from the database: the ids are strings here.
    for (const Tag &tag : std::as_const(sorted))
        list.append(
            PhpValue::map({{QStringLiteral("id"), PhpValue::string(QString::number(tag.id))},
                           {QStringLiteral("name"), PhpValue::string(tag.name)},
                           {QStringLiteral("url_name"), PhpValue::string(tag.urlName)},
                           {QStringLiteral("lastmodified"), PhpValue::string(tag.lastModified)}}));
    return PhpValue::map({{QStringLiteral("tags"), PhpValue::list(list)}});
}

PhpValue TestPiwigoServer::addTag(Call &call)
{
    // Duplicates are found by exact name after stripping tags; a name with the same url name is
    // still added.
    const QString name = stripTags(call.value("name"));
    if (hasFourByteCharacter(name))
        return incorrectStringPage("tags", "name", name);
    for (const Tag &tag : std::as_const(m_tags)) {
        if (tag.name == name)
            return PhpValue::error(1003, QStringLiteral("Tag \"%1\" already exists").arg(name));
    }
    const Tag tag = addTagNamed(name);
    return PhpValue::map({{QStringLiteral("info"),
                           PhpValue::string(QStringLiteral("Tag \"%1\" was added").arg(name))},
                          {QStringLiteral("id"), PhpValue::integer(tag.id)},
                          {QStringLiteral("name"), PhpValue::string(tag.name)},
                          {QStringLiteral("url_name"), PhpValue::string(tag.urlName)}});
}

PhpValue TestPiwigoServer::methodList() const
{
    QList<PhpValue> names;
    // Lists the methods in method-table order, leaving out those the emulated version lacks.
    for (const MethodSpec &spec : methodSpecs()) {
        if (hasMethod(QLatin1String(spec.name)))
            names.append(PhpValue::string(QLatin1String(spec.name)));
    }
    return PhpValue::map({{QStringLiteral("methods"), PhpValue::list(names)}});
}

void TestPiwigoServer::storeToDisk(const StoredUpload &upload, int index) const
{
    if (storeDir().isEmpty())
        return;
    // Characters other than letters, digits, ".", "_" and "-" become "_", so upload 3 of "a b.jpg"
    // is written as "0003-a_b.jpg".
    QString safe = upload.fileName;
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    const QString base =
        QDir(storeDir())
            .filePath(QStringLiteral("%1-%2").arg(index, 4, 10, QLatin1Char('0')).arg(safe));
    QFile data(base);
    // A file that cannot be opened is skipped without error; the .txt beside it holds the upload's
    // fields.
    if (data.open(QIODevice::WriteOnly))
        data.write(upload.data);
    QFile fields(base + QStringLiteral(".txt"));
    if (fields.open(QIODevice::WriteOnly | QIODevice::Text)) {
        fields.write("method=" + upload.method.toUtf8() +
                     "\nimage_id=" + QByteArray::number(upload.imageId) + "\ncategory=" +
                     QByteArray::number(upload.category) + "\nfile=" + upload.fileName.toUtf8() +
                     "\nchunks=" + QByteArray::number(upload.chunks) + '\n');
    }
}
