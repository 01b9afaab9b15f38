/*
 * Emulates part of a PostgREST endpoint for tests on top of LoopbackHttpServer. Each added table
 * gets routes under /rest/v1/<name>, and every request goes through Impl::handle: it checks the
 * API key and bearer token, then answers GET with an equality-filtered select and POST with an
 * insert or upsert. Rows are stored in a canonical form (lower-case uuids, timestamps as epoch
 * milliseconds) and turned back into text on output. Errors come back as PostgREST-shaped JSON
 * objects with Postgres codes. One mutex guards tables and users, and seed() and rows() let tests
 * write and read the store directly.
 */
#include "support/PostgrestLoopbackServer.h"

#include <QJsonDocument>
#include <QSet>
#include <QTimeZone>
#include <QUrlQuery>

#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <variant>

namespace alignetta::test {

namespace {

using Column = PostgrestLoopbackServer::Column;
using ColumnType = PostgrestLoopbackServer::ColumnType;
using Table = PostgrestLoopbackServer::Table;

// Routes are this prefix plus the table name. Paths must match exactly, so a trailing slash gets
// the underlying server's 404.
const QString restPrefix = QStringLiteral("/rest/v1/");

// Every error body has the same four keys, with details and hint always null.
LoopbackResponse errorResponse(int status, const char* code, const QString& message) {
    const QJsonObject body{{"code", code}, {"details", QJsonValue::Null}, {"hint", QJsonValue::Null}, {"message", message}};
    return LoopbackResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// A request error: the answer to give instead of going on.
struct Refusal {
    LoopbackResponse response;
};

// A Refusal is the error alternative in the variants that parsing and writing return; callers
// unwrap it with get_if and send its response as is.
Refusal refuse(int status, const char* code, const QString& message) { return {errorResponse(status, code, message)}; }

// A space at index 10, between date and time, becomes 'T', so the space-separated form is accepted
// too. A value without an offset is read as UTC rather than local time, and the result is always
// in UTC.
std::optional<QDateTime> parseTimestamp(QString text) {
    if (text.size() > 10 && text.at(10) == u' ') text[10] = u'T';
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid()) return std::nullopt;
    // The server's session time zone is UTC.
    if (date.timeSpec() == Qt::LocalTime) date = QDateTime(date.date(), date.time(), QTimeZone::utc());
    return date.toUTC();
}

// The millisecond fraction loses its trailing zeros. For example 120 ms gives ".12", 5 ms is
// padded to "005" and gives ".005", and 0 ms adds no fraction. The offset is always written as
// "+00:00".
QString timestampOutput(qint64 msecs) {
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
    QString text = date.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (const int millis = date.time().msec(); millis != 0) {
        QString fraction = QString::number(millis).rightJustified(3, u'0');
        while (fraction.endsWith(u'0')) fraction.chop(1);
        text += u'.' + fraction;
    }
    return text + QStringLiteral("+00:00");
}

// The Postgres type names, used only in error messages.
const char* typeName(ColumnType type) {
    switch (type) {
    case ColumnType::uuid: return "uuid";
    case ColumnType::text: return "text";
    case ColumnType::timestamptz: return "timestamp with time zone";
    case ColumnType::float8: return "double precision";
    case ColumnType::int8: return "bigint";
    }
    return "";
}

// Timestamps get code 22007; all other types get 22P02.
Refusal invalidInput(ColumnType type, const QString& text) {
    return refuse(400, type == ColumnType::timestamptz ? "22007" : "22P02",
                  QStringLiteral("invalid input syntax for type %1: \"%2\"").arg(QLatin1String(typeName(type)), text));
}

// The stored form of one value: uuids lower case, timestamps as epoch
// milliseconds, numbers as numbers.
std::variant<QJsonValue, Refusal> canonicalFromText(ColumnType type, const QString& text) {
    // fromString gives a null QUuid on bad input, which is refused. Ids are stored without braces
    // in lower case, so an upper-case id in a filter still matches the stored one. Numbers are
    // trimmed before parsing, so surrounding spaces are accepted.
    switch (type) {
    case ColumnType::uuid: {
        const QUuid id = QUuid::fromString(text);
        if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000")) return invalidInput(type, text);
        return QJsonValue(id.toString(QUuid::WithoutBraces).toLower());
    }
    case ColumnType::text: return QJsonValue(text);
    case ColumnType::timestamptz: {
        const auto date = parseTimestamp(text);
        if (!date) return invalidInput(type, text);
        return QJsonValue(date->toMSecsSinceEpoch());
    }
    case ColumnType::float8: {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        if (!ok) return invalidInput(type, text);
        return QJsonValue(value);
    }
    case ColumnType::int8: {
        bool ok = false;
        const qint64 value = text.trimmed().toLongLong(&ok);
        if (!ok) return invalidInput(type, text);
        return QJsonValue(value);
    }
    }
    return invalidInput(type, text);
}

// Null stays null here, and required columns are checked later in write(). Strings go through text
// parsing, so "12" is accepted for an int8 column. A JSON number for int8 must be whole: toInteger
// returns its fallback for a fractional value, so 3.5 gives 0 and 1, which differ and are refused,
// while 3.0 gives 3 both times. A number for a text column is stored as text, so 1.5 becomes
// "1.5".
std::variant<QJsonValue, Refusal> canonicalFromJson(const Column& column, const QJsonValue& value) {
    if (value.isNull()) return QJsonValue(QJsonValue::Null);
    if (value.isString()) return canonicalFromText(column.type, value.toString());
    if (value.isDouble()) {
        if (column.type == ColumnType::float8) return QJsonValue(value.toDouble());
        if (column.type == ColumnType::int8) {
            const qint64 whole = value.toInteger(0);
            if (whole != value.toInteger(1)) return invalidInput(column.type, QString::number(value.toDouble()));
            return QJsonValue(whole);
        }
        if (column.type == ColumnType::text) return QJsonValue(QString::number(value.toDouble(), 'g', 17));
    }
    // A lone scalar is written as a one-element array and the brackets are cut off, which yields
    // its JSON text for the message, for example true becomes "true". Numbers for uuid or
    // timestamp columns, booleans, arrays and objects all end up here.
    const QString shown = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    return invalidInput(column.type, shown);
}

// An undefined value is output as null too. Timestamps go back to text; other values are output as
// stored.
QJsonValue outputValue(const Column& column, const QJsonValue& stored) {
    if (stored.isNull() || stored.isUndefined()) return QJsonValue::Null;
    if (column.type == ColumnType::timestamptz) return timestampOutput(stored.toInteger());
    return stored;
}

struct TableState {
    Table definition;
    std::vector<QJsonObject> rows;  // stored forms

    // Linear search by exact name. The pointer points into definition.columns.
    const Column* column(const QString& name) const {
        for (const Column& column : definition.columns) {
            if (column.name == name) return &column;
        }
        return nullptr;
    }

    // Output includes only the given columns.
    QJsonObject output(const QJsonObject& row, const std::vector<const Column*>& columns) const {
        QJsonObject result;
        for (const Column* column : columns) result.insert(column->name, outputValue(*column, row.value(column->name)));
        return result;
    }

    std::vector<const Column*> allColumns() const {
        std::vector<const Column*> result;
        for (const Column& column : definition.columns) result.push_back(&column);
        return result;
    }

    // Writes each unique-key value as JSON and joins them with '|'. For example user "u", device
    // "d" and hour 3600000 give ["u"]|["d"]|[3600000]. Because the values are already canonical,
    // equal keys give equal strings.
    QString keyOf(const QJsonObject& row) const {
        QStringList parts;
        for (const QString& name : definition.uniqueKey) {
            parts << QString::fromUtf8(QJsonDocument(QJsonArray{row.value(name)}).toJson(QJsonDocument::Compact));
        }
        return parts.join(u'|');
    }
};

// Who is asking: a user (lower-case id), or the anonymous role.
struct Caller {
    // With no value the caller is anonymous.
    std::optional<QString> userID;
};

// conflictTarget comes from on_conflict and the next three flags come from the Prefer header.
// bypassOwnership is set only by seed().
struct WriteOptions {
    bool conflictTarget = false;
    bool mergeDuplicates = false;
    bool ignoreDuplicates = false;
    bool returnRepresentation = false;
    bool bypassOwnership = false;
};

}  // namespace

// Owned through a shared_ptr so that the route handlers can hold weak pointers to it.
struct PostgrestLoopbackServer::Impl {
    QString projectKey;
    LoopbackHttpServer http;
    mutable std::mutex mutex;
    std::map<QString, TableState> tables;
    QHash<QString, QString> users;  // token -> lower-case user id

    // The apikey header must equal the project key exactly. With no Authorization header, or a
    // bearer token equal to the project key, the caller is anonymous. Any other token must belong
    // to a user added with addUser; an unknown token gets 401 "JWT expired".
    std::variant<Caller, Refusal> authenticate(const RecordedRequest& request) const {
        if (request.header("apikey") != projectKey.toUtf8()) {
            return refuse(401, "PGRST000", QStringLiteral("Invalid API key"));
        }
        const QByteArray authorization = request.header("Authorization");
        if (authorization.isEmpty()) return Caller{};
        if (!authorization.startsWith("Bearer ")) return refuse(401, "PGRST301", QStringLiteral("Invalid Authorization header"));
        const QString token = QString::fromUtf8(authorization.mid(7));
        if (token == projectKey) return Caller{};
        const auto it = users.constFind(token);
        if (it == users.constEnd()) return refuse(401, "PGRST301", QStringLiteral("JWT expired"));
        return Caller{*it};
    }

    // The lock is held for the whole request, including the write, so statements never interleave
    // with each other or with seed() and rows(). An unknown table gets 404 before any credentials
    // are checked.
    LoopbackResponse handle(const QString& tableName, const RecordedRequest& request) {
        std::lock_guard lock(mutex);
        const auto table = tables.find(tableName);
        if (table == tables.end()) {
            return errorResponse(404, "PGRST205", QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(tableName));
        }
        const auto caller = authenticate(request);
        if (const auto* refusal = std::get_if<Refusal>(&caller)) return refusal->response;
        if (request.method == "GET") return select(table->second, std::get<Caller>(caller), request);
        if (request.method == "POST") return insert(table->second, std::get<Caller>(caller), request);
        // PATCH and DELETE reach this point and get 405.
        return errorResponse(405, "PGRST117", QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(request.method)));
    }

    // A "select" item that is empty or "*" keeps all columns; otherwise it lists columns by name.
    // Every other item must be a known column with an "eq." filter. Filter values are made
    // canonical just as stored values are, so they compare with ==.
    LoopbackResponse select(const TableState& table, const Caller& caller, const RecordedRequest& request) const {
        std::vector<const Column*> columns = table.allColumns();
        std::vector<std::pair<const Column*, QJsonValue>> filters;
        for (const auto& [name, value] : QUrlQuery(request.query).queryItems(QUrl::FullyDecoded)) {
            if (name == u"select") {
                if (value.isEmpty() || value == u"*") continue;
                columns.clear();
                for (const QString& columnName : value.split(u',')) {
                    const Column* column = table.column(columnName.trimmed());
                    if (!column) {
                        return errorResponse(400, "42703", QStringLiteral("column %1.%2 does not exist").arg(table.definition.name, columnName));
                    }
                    columns.push_back(column);
                }
                continue;
            }
            const Column* column = table.column(name);
            if (!column) return errorResponse(400, "42703", QStringLiteral("column %1.%2 does not exist").arg(table.definition.name, name));
            if (!value.startsWith(u"eq.")) {
                return errorResponse(400, "PGRST100", QStringLiteral("\"failed to parse filter (%1)\" (line 1, column 1)").arg(value));
            }
            auto canonical = canonicalFromText(column->type, value.mid(3));
            if (auto* refusal = std::get_if<Refusal>(&canonical)) return refusal->response;
            filters.emplace_back(column, std::get<QJsonValue>(canonical));
        }
        QJsonArray result;
        for (const QJsonObject& row : table.rows) {
            // Anonymous callers get an empty array, and rows owned by other users are skipped
            // without an error.
            if (!caller.userID || row.value(table.definition.ownerColumn).toString() != *caller.userID) continue;
            bool matches = true;
            for (const auto& [column, wanted] : filters) matches = matches && row.value(column->name) == wanted;
            if (matches) result.append(table.output(row, columns));
        }
        return LoopbackResponse::json(200, QJsonDocument(result).toJson(QJsonDocument::Compact));
    }

    // on_conflict must name exactly the unique-key columns, in any order and with spaces allowed.
    // A "columns" item is accepted and ignored, and any other item is refused. The Prefer values
    // are read one by one, separated by commas.
    LoopbackResponse insert(TableState& table, const Caller& caller, const RecordedRequest& request) {
        WriteOptions options;
        for (const auto& [name, value] : QUrlQuery(request.query).queryItems(QUrl::FullyDecoded)) {
            if (name == u"on_conflict") {
                QStringList target = value.split(u',');
                for (QString& entry : target) entry = entry.trimmed();
                if (QSet<QString>(target.begin(), target.end()) !=
                    QSet<QString>(table.definition.uniqueKey.begin(), table.definition.uniqueKey.end())) {
                    return errorResponse(400, "42P10",
                                         QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT target"));
                }
                options.conflictTarget = true;
            } else if (name != u"columns") {
                return errorResponse(400, "PGRST100", QStringLiteral("unexpected query parameter \"%1\" on insert").arg(name));
            }
        }
        for (QByteArray preference : request.header("Prefer").split(',')) {
            preference = preference.trimmed();
            if (preference == "resolution=merge-duplicates") options.mergeDuplicates = true;
            if (preference == "resolution=ignore-duplicates") options.ignoreDuplicates = true;
            if (preference == "return=representation") options.returnRepresentation = true;
        }
        if (!request.header("Content-Type").startsWith("application/json")) {
            return errorResponse(415, "PGRST107", QStringLiteral("None of these media types are available: %1")
                                                       .arg(QString::fromUtf8(request.header("Content-Type"))));
        }
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !(document.isArray() || document.isObject())) {
            return errorResponse(400, "PGRST102", QStringLiteral("Empty or invalid json"));
        }
        // A single object is treated as a one-element batch.
        const QJsonArray payload = document.isArray() ? document.array() : QJsonArray{document.object()};
        auto written = write(table, caller, payload, options);
        if (auto* refusal = std::get_if<Refusal>(&written)) return refusal->response;
        LoopbackResponse response;
        response.status = 201;
        // Without return=representation, the answer is 201 with no body. With it, the affected
        // rows are returned: inserted and merged rows, but not ignored ones.
        if (options.returnRepresentation) {
            response = LoopbackResponse::json(201, QJsonDocument(std::get<QJsonArray>(written)).toJson(QJsonDocument::Compact));
        }
        return response;
    }

    // One statement: every row is checked and applied to a copy that replaces
    // the table only when all of them succeed.
    std::variant<QJsonArray, Refusal> write(TableState& table, const Caller& caller, const QJsonArray& payload,
                                            const WriteOptions& options) {
        // Changes go to this copy. Any refusal below returns before the copy replaces the table,
        // so a failed batch leaves no row behind.
        std::vector<QJsonObject> rows = table.rows;
        QSet<QString> touched;
        QJsonArray affected;
        std::optional<QStringList> keys;
        for (const QJsonValue& element : payload) {
            if (!element.isObject()) return refuse(400, "PGRST102", QStringLiteral("All object keys must match"));
            const QJsonObject object = element.toObject();
            QStringList objectKeys = object.keys();
            objectKeys.sort();
            if (!keys) keys = objectKeys;
            // Every object in the batch must have exactly the same set of keys as the first one,
            // compared after sorting.
            if (*keys != objectKeys) return refuse(400, "PGRST102", QStringLiteral("All object keys must match"));
            QJsonObject row;
            for (const QString& name : objectKeys) {
                const Column* column = table.column(name);
                if (!column) {
                    return refuse(400, "PGRST204", QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
                                                       .arg(name, table.definition.name));
                }
                auto canonical = canonicalFromJson(*column, object.value(name));
                if (auto* refusal = std::get_if<Refusal>(&canonical)) return *refusal;
                row.insert(name, std::get<QJsonValue>(canonical));
            }
            // A required column that is missing from the object counts as undefined and is
            // refused, just like an explicit null.
            for (const Column& column : table.definition.columns) {
                const QJsonValue value = row.value(column.name);
                if (column.required && (value.isNull() || value.isUndefined())) {
                    return refuse(400, "23502", QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                                                    .arg(column.name, table.definition.name));
                }
            }
            // An anonymous caller gets 401. A signed-in caller gets 403 unless the row's owner
            // column equals their lower-case id, which matches the stored form of a uuid column.
            if (!options.bypassOwnership) {
                if (!caller.userID) {
                    return refuse(401, "42501", QStringLiteral("new row violates row-level security policy for table \"%1\"")
                                                    .arg(table.definition.name));
                }
                if (row.value(table.definition.ownerColumn).toString() != *caller.userID) {
                    return refuse(403, "42501", QStringLiteral("new row violates row-level security policy for table \"%1\"")
                                                    .arg(table.definition.name));
                }
            }
            const QString key = table.keyOf(row);
            // The search covers the working copy, so rows added earlier in the same batch count as
            // existing.
            auto existing = std::find_if(rows.begin(), rows.end(), [&](const QJsonObject& stored) { return table.keyOf(stored) == key; });
            // A new row gets every column of the table, and columns that were not sent are stored
            // as null.
            if (existing == rows.end()) {
                QJsonObject inserted;
                for (const Column& column : table.definition.columns) inserted.insert(column.name, row.value(column.name));
                for (auto it = inserted.begin(); it != inserted.end(); ++it) {
                    if (it->isUndefined()) *it = QJsonValue::Null;
                }
                rows.push_back(inserted);
                touched.insert(key);
                affected.append(table.output(inserted, table.allColumns()));
                continue;
            }
            // A duplicate needs both the on_conflict target and a resolution preference. Either
            // one alone still gives 409.
            const bool resolves = options.conflictTarget && (options.mergeDuplicates || options.ignoreDuplicates);
            if (!resolves) {
                return refuse(409, "23505", QStringLiteral("duplicate key value violates unique constraint \"%1_unique\"")
                                                .arg(table.definition.name));
            }
            // When both preferences are sent, ignore wins. Ignored rows are not marked as touched
            // and are not returned.
            if (options.ignoreDuplicates) continue;
            // The same key twice in one merge batch is refused with 500, including a row inserted
            // and then merged in the same batch.
            if (touched.contains(key)) {
                return refuse(500, "21000", QStringLiteral("ON CONFLICT DO UPDATE command cannot affect row a second time"));
            }
            // Only the columns that were sent are overwritten; the other stored values are kept.
            for (auto it = row.constBegin(); it != row.constEnd(); ++it) existing->insert(it.key(), it.value());
            touched.insert(key);
            affected.append(table.output(*existing, table.allColumns()));
        }
        // Reached only when every element succeeded.
        table.rows = std::move(rows);
        return affected;
    }
};

// make_shared gives the Impl a shared owner, so the weak pointers taken in addTable can be locked.
PostgrestLoopbackServer::PostgrestLoopbackServer(QString projectKey) : impl_(std::make_shared<Impl>()) {
    impl_->projectKey = std::move(projectKey);
}

PostgrestLoopbackServer::~PostgrestLoopbackServer() = default;

PostgrestLoopbackServer::Table PostgrestLoopbackServer::hourlySummariesTable() {
    Table table;
    table.name = QStringLiteral("alignetta_hourly_summaries");
    table.columns = {
        {"user_id", ColumnType::uuid},
        {"device_id", ColumnType::text},
        {"hour_bucket", ColumnType::timestamptz},
        {"bucket_time_zone_id", ColumnType::text},
        {"avg_posture_strain", ColumnType::float8},
        {"avg_forward_head_score", ColumnType::float8},
        {"avg_body_lean_score", ColumnType::float8},
        {"avg_shoulder_rounding_score", ColumnType::float8},
        {"avg_neck_angle_score", ColumnType::float8},
        {"avg_neck_load_lbs", ColumnType::float8},
        {"sample_count", ColumnType::int8},
        {"session_count", ColumnType::int8},
        {"active_minutes", ColumnType::int8},
        {"low_strain_minutes", ColumnType::int8},
        {"moderate_strain_minutes", ColumnType::int8},
        {"high_strain_minutes", ColumnType::int8},
        {"dominant_strain_metric", ColumnType::text},
        {"reminder_count", ColumnType::int8},
        {"source_updated_at", ColumnType::timestamptz, false},
        {"deleted_at", ColumnType::timestamptz, false},
    };
    // Clients must send these same three columns, in any order, as on_conflict to upsert.
    table.uniqueKey = {"user_id", "device_id", "hour_bucket"};
    return table;
}

PostgrestLoopbackServer::Table PostgrestLoopbackServer::hourlySummaryDeletionsTable() {
    Table table;
    table.name = QStringLiteral("alignetta_hourly_summary_deletions");
    table.columns = {
        {"user_id", ColumnType::uuid},
        {"device_id", ColumnType::text},
        {"hour_bucket", ColumnType::timestamptz},
        {"bucket_time_zone_id", ColumnType::text},
        {"deleted_at", ColumnType::timestamptz},
        {"source_updated_at", ColumnType::timestamptz},
    };
    // This table has the same unique key, so deletions are upserted by the same three columns.
    table.uniqueKey = {"user_id", "device_id", "hour_bucket"};
    return table;
}

// Adding a table under an existing name replaces its state, which clears its rows. Routes hold
// only a weak pointer, so a request that arrives once the Impl is being destroyed gets 503 instead
// of touching freed state.
void PostgrestLoopbackServer::addTable(Table table) {
    const QString name = table.name;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->tables[name] = TableState{std::move(table), {}};
    }
    std::weak_ptr<Impl> weak = impl_;
    for (const QByteArray& method : {QByteArray("GET"), QByteArray("POST"), QByteArray("PATCH"), QByteArray("DELETE")}) {
        impl_->http.route(method, restPrefix + name, [weak, name](const RecordedRequest& request) {
            const auto impl = weak.lock();
            if (!impl) return LoopbackResponse::text(503, "gone");
            return impl->handle(name, request);
        });
    }
}

// The id is stored in lower case without braces, matching the canonical form of uuid columns, so
// owner checks compare equal.
void PostgrestLoopbackServer::addUser(const QString& accessToken, const QUuid& userID) {
    std::lock_guard lock(impl_->mutex);
    impl_->users.insert(accessToken, userID.toString(QUuid::WithoutBraces).toLower());
}

const QString& PostgrestLoopbackServer::projectKey() const { return impl_->projectKey; }

QUrl PostgrestLoopbackServer::baseUrl() const { return impl_->http.baseUrl(); }

LoopbackHttpServer& PostgrestLoopbackServer::http() { return impl_->http; }

// Returns rows in output form, with timestamps as text. An unknown table gives an empty array.
QJsonArray PostgrestLoopbackServer::rows(const QString& table) const {
    std::lock_guard lock(impl_->mutex);
    QJsonArray result;
    const auto it = impl_->tables.find(table);
    if (it == impl_->tables.end()) return result;
    for (const QJsonObject& row : it->second.rows) result.append(it->second.output(row, it->second.allColumns()));
    return result;
}

// Goes through the same write() as a request, but as an anonymous caller with ownership checks
// off, so rows for any user can be seeded. Duplicate keys are merged, yet the same key twice in
// one call still fails. The return value is 404 for an unknown table, the refusal's status on
// failure, and 201 on success.
int PostgrestLoopbackServer::seed(const QString& table, const QJsonArray& rows) {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->tables.find(table);
    if (it == impl_->tables.end()) return 404;
    WriteOptions options;
    options.conflictTarget = true;
    options.mergeDuplicates = true;
    options.bypassOwnership = true;
    auto written = impl_->write(it->second, Caller{}, rows, options);
    if (auto* refusal = std::get_if<Refusal>(&written)) return refusal->response.status;
    return 201;
}

}  // namespace alignetta::test
