#pragma once

#include "platform/Database.h"

#include <optional>
#include <vector>

// Record-level reads and writes over the database toolkit. A record type
// provides `databaseTableName`, `rowValues()` (every field under its column
// name, in field order) and `fromRow(const Row&)` (strict: a missing or NULL
// required column, or an unknown enumeration text, throws a decoding
// DatabaseError and fails the whole fetch).
namespace alignetta {

template <typename Record>
void insertRecord(Database& db, const Record& record) {
    db.insert(QLatin1String(Record::databaseTableName), record.rowValues());
}

// Rewrites every column of the row with the record's id; record-not-found
// when there is none.
template <typename Record>
void updateRecord(Database& db, const Record& record) {
    db.update(QLatin1String(Record::databaseTableName), record.rowValues());
}

// Update by id, else insert.
template <typename Record>
void saveRecord(Database& db, const Record& record) {
    db.save(QLatin1String(Record::databaseTableName), record.rowValues());
}

template <typename Record>
std::vector<Record> fetchRecords(Database& db, const QString& sql, const Arguments& arguments = {}) {
    std::vector<Record> records;
    for (const Row& row : db.query(sql, arguments)) records.push_back(Record::fromRow(row));
    return records;
}

template <typename Record>
std::optional<Record> fetchOneRecord(Database& db, const QString& sql, const Arguments& arguments = {}) {
    if (auto row = db.queryOne(sql, arguments)) return Record::fromRow(*row);
    return std::nullopt;
}

}  // namespace alignetta
