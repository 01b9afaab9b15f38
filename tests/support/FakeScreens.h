#pragma once

#include "platform/ScreenProvider.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace alignetta::test {

// Screens as a test describes them: a main screen, all screens in order, and
// the display numbers that count as built in.
class FakeScreens final : public ScreenProvider {
public:
    std::optional<ScreenInfo> main;
    std::vector<ScreenInfo> all;
    std::vector<std::uint32_t> builtIn;

    std::optional<ScreenInfo> mainScreen() const override { return main; }
    std::vector<ScreenInfo> screens() const override { return all; }
    bool isBuiltInDisplay(std::uint32_t id) const override {
        return std::find(builtIn.begin(), builtIn.end(), id) != builtIn.end();
    }
};

}  // namespace alignetta::test
