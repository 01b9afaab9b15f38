#pragma once

#include "platform/DesktopColorScheme.h"

namespace alignetta::test {

// A desktop whose colour scheme the test sets.
class FakeColorScheme final : public DesktopColorScheme {
public:
    ColorScheme colorScheme() const override { return scheme_; }
    void set(ColorScheme scheme) {
        scheme_ = scheme;
        emit colorSchemeChanged();
    }

private:
    ColorScheme scheme_ = ColorScheme::noPreference;
};

}  // namespace alignetta::test
