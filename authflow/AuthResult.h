/*
 * Gives asynchronous operations one return type: Result keeps either a value or an error in a
 * variant, and Void is the value type of operations that only report success.
 */
#pragma once

#include <functional>
#include <utility>
#include <variant>

namespace alignetta::authflow {

struct Void {
    bool operator==(const Void&) const = default;
};

// The outcome of an asynchronous operation: a value or an error.
template <typename T, typename E>
class Result {
public:
    Result(T value) : value_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : value_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return value_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Throws std::bad_variant_access on an error result; check ok() first.
    const T& value() const { return std::get<0>(value_); }
    T& value() { return std::get<0>(value_); }
    const E& error() const { return std::get<1>(value_); }

private:
    std::variant<T, E> value_;
};

}  // namespace alignetta::authflow
