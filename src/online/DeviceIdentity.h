#pragma once

#include "storage/StoreIdentity.h"

#include <QString>

namespace alignetta {

class UserDefaults;

// This installation's device identifier, kept under "Alignetta.DeviceID" in
// the standard user defaults (the store reads the same key by the same rule).
class DeviceIdentity {
public:
    DeviceIdentity() = delete;

    static constexpr const char* key = storeidentity::deviceIDKey;

    // Resolved once per process on first read (thread-safe), then fixed.
    static QString current();

    // The stored text trimmed, when not empty (the entry is left as it is);
    // otherwise a new lower-case UUID, stored and returned.
    static QString resolveDeviceID(UserDefaults& defaults);
    static QString resolveDeviceID();
};

}  // namespace alignetta
