#pragma once

#include "views/settings/SettingsView.h"

namespace alignetta::settings {

// The Account and Feedback sections and the sign-in overlay that the
// application's Settings page shows.
SettingsPageParts standardSettingsPageParts();

}  // namespace alignetta::settings
