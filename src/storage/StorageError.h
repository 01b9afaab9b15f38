#pragma once

#include <QString>

#include <cstddef>
#include <exception>
#include <functional>

namespace alignetta {

// The store's own error. Its one case says that the database could not be
// opened or migrated at launch; every other failure of a store operation is
// the database toolkit's error (DatabaseError), passed through unchanged.
class StorageError : public std::exception {
public:
    enum class Code { databaseUnavailable };

    static StorageError databaseUnavailable() { return StorageError(Code::databaseUnavailable); }

    Code code() const { return code_; }
    // Fixed English text, for logs and test output.
    QString description() const;
    const char* what() const noexcept override;

    friend bool operator==(const StorageError& a, const StorageError& b) { return a.code_ == b.code_; }

private:
    explicit StorageError(Code code) : code_(code) {}
    Code code_;
};

}  // namespace alignetta

template <>
struct std::hash<alignetta::StorageError> {
    std::size_t operator()(const alignetta::StorageError& error) const noexcept {
        return std::hash<int>{}(static_cast<int>(error.code()));
    }
};
