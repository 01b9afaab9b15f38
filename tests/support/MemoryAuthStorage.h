#pragma once

#include "authflow/AuthLocalStorage.h"

#include <map>

namespace alignetta::test {

// Sign-in storage kept in memory, for an auth store under test.
class MemoryAuthStorage final : public authflow::AuthLocalStorage {
public:
    void store(const QString& key, const QByteArray& value) override { values[key] = value; }
    std::optional<QByteArray> retrieve(const QString& key) override {
        auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    void remove(const QString& key) override { values.erase(key); }
    std::map<QString, QByteArray> values;
};

}  // namespace alignetta::test
