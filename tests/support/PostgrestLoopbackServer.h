#pragma once

#include "support/LoopbackHttpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <vector>

namespace alignetta::test {

// A small stand-in for a PostgREST backend on loopback, for tests that need
// the backend to keep state across requests. Tables live in memory under
// "/rest/v1/<name>", each row owned by the user in its owner column (the
// access rule of the real project: a user reads and writes only his rows).
//
// What it honours, with the real status codes and error bodies:
// - "apikey" must be the project key (401 otherwise); "Authorization: Bearer
//   <token>" must name a known user (401 "JWT expired" otherwise; the project
//   key as token is the anonymous role, which sees no rows and may not write).
// - GET: "select" (a column list or "*"; an unknown column is 400) and
//   "<column>=eq.<value>" filters compared by column type (a uuid in any
//   letter case, a timestamp at any offset). Answers 200 with a JSON array in
//   PostgreSQL's output forms: lower-case uuids, timestamps like
//   "2025-01-31T12:00:00+00:00" (fraction only when not zero).
// - POST: a JSON array of objects (or one object) whose key sets all match,
//   known columns only, values of the column's type, required columns
//   present; a row of another user is 403. "on_conflict" must name a unique
//   key of the table. A clash with a stored row is 409 unless "Prefer" holds
//   "resolution=merge-duplicates" (update the sent columns) or
//   "resolution=ignore-duplicates"; two rows of one key in one merge are 500.
//   A batch is all or nothing. Answers 201, empty with "return=minimal".
// Anything else is 405.
class PostgrestLoopbackServer {
public:
    enum class ColumnType { uuid, text, timestamptz, float8, int8 };

    struct Column {
        QString name;
        ColumnType type;
        bool required = true;  // NOT NULL without default
    };

    struct Table {
        QString name;
        std::vector<Column> columns;
        QStringList uniqueKey;
        QString ownerColumn = QStringLiteral("user_id");
    };

    explicit PostgrestLoopbackServer(QString projectKey = QStringLiteral("test-anon-key"));
    ~PostgrestLoopbackServer();
    PostgrestLoopbackServer(const PostgrestLoopbackServer&) = delete;
    PostgrestLoopbackServer& operator=(const PostgrestLoopbackServer&) = delete;

    // The backend's hourly history tables, unique on (user, device, hour).
    static Table hourlySummariesTable();
    static Table hourlySummaryDeletionsTable();

    void addTable(Table table);
    // A signed-in user and the access token that identifies him.
    void addUser(const QString& accessToken, const QUuid& userID);

    const QString& projectKey() const;
    QUrl baseUrl() const;
    // The underlying server: its recorded requests, and routes that override
    // the tables (a route added later wins), for failures and delays.
    LoopbackHttpServer& http();

    // The stored rows of a table in the order they were first inserted, in
    // the output forms of a GET.
    QJsonArray rows(const QString& table) const;
    // Stores rows directly, checked like a POST with merge-duplicates on the
    // table's unique key; returns the status that POST would answer.
    int seed(const QString& table, const QJsonArray& rows);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace alignetta::test
