#pragma once

namespace alignetta {

// Quitting from the popover skips the quit question that every other way of
// quitting asks: the flag makes the next termination go through at once.
class QuitConfirmation {
public:
    QuitConfirmation() = delete;

    static void quitWithoutConfirmation();
    // Read and cleared by the termination path.
    static bool takeSkipFlag();

private:
    static bool skipNextConfirmation_;
};

}  // namespace alignetta
