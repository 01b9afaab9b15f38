#pragma once

#include "appstate/AppState.h"

namespace alignetta {

// What a settings change does to the desktop: the windows' taskbar entries
// (through the window coordinator) and the dynamic application icon.
class DesktopShellHooks final : public ApplicationShellHooks {
public:
    void updateDockVisibility(bool showInDock) override;
    void applyDynamicAppIcon(const UserSettings& settings) override;
};

}  // namespace alignetta
