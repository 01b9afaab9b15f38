#pragma once

#include "model/UserSettings.h"

#include <functional>

namespace alignetta::settings {

// What every section gets from the page: the page's draft, written in place,
// and `onSave`, called after each change that must be stored. Sections never
// reach the settings service themselves.
struct SettingsSectionContract {
    UserSettings& draft;
    std::function<void()> onSave;

    void save() const {
        if (onSave) onSave();
    }
    // Writes `value` and saves only when it differs from what the field holds:
    // choosing the selected row of a picker stores nothing.
    template <typename T, typename U>
    bool writeIfChanged(T& field, const U& value) const {
        if (field == value) return false;
        field = value;
        save();
        return true;
    }
};

}  // namespace alignetta::settings
