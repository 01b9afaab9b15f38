#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace alignetta {

// A subscription handle: cancels what it guards when cancelled, reassigned or
// destroyed. Move-only. Keep it in a member (or a CancellableSet) for as long
// as the subscription should live:
//   subject.subscribe(...).store(cancellables_);
class Cancellable {
public:
    Cancellable() = default;
    explicit Cancellable(std::function<void()> onCancel) : onCancel_(std::move(onCancel)) {}
    Cancellable(Cancellable&& other) noexcept : onCancel_(std::exchange(other.onCancel_, {})) {}
    Cancellable& operator=(Cancellable&& other) noexcept {
        if (this != &other) {
            cancel();
            onCancel_ = std::exchange(other.onCancel_, {});
        }
        return *this;
    }
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;
    ~Cancellable() { cancel(); }

    // Idempotent.
    void cancel() {
        if (auto onCancel = std::exchange(onCancel_, {})) onCancel();
    }

    // Whether it still guards a subscription (not cancelled, not moved from).
    bool isActive() const { return static_cast<bool>(onCancel_); }

    void store(std::vector<Cancellable>& set) && { set.push_back(std::move(*this)); }

private:
    std::function<void()> onCancel_;
};

using CancellableSet = std::vector<Cancellable>;

}  // namespace alignetta
