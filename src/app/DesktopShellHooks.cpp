/*
 * Forwards each settings-change hook unchanged to the shared window coordinator or to
 * DynamicAppIcon.
 */
#include "app/DesktopShellHooks.h"

#include "app/AppWindowCoordinator.h"
#include "app/DynamicAppIcon.h"

namespace alignetta {

void DesktopShellHooks::updateDockVisibility(bool showInDock) {
    AppWindowCoordinator::shared().updateDockVisibility(showInDock);
}

void DesktopShellHooks::applyDynamicAppIcon(const UserSettings& settings) { DynamicAppIcon::apply(settings); }

}  // namespace alignetta
