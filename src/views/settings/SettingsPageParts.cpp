#include "views/settings/SettingsPageParts.h"

namespace alignetta::settings {

SettingsPageParts standardSettingsPageParts() {
    SettingsPageParts parts;
    // Account, Feedback and the sign-in overlay plug in here.
    return parts;
}

}  // namespace alignetta::settings
