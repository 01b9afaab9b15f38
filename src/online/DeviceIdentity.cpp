/*
 * Resolves this installation's device identifier through the store's identity rule and keeps the
 * first answer for the whole process.
 */
#include "online/DeviceIdentity.h"

#include "platform/UserDefaults.h"
#include "storage/StoreIdentity.h"

namespace alignetta {

QString DeviceIdentity::current() {
    // A function-local static, so resolution runs once even when first calls race.
    static const QString value = resolveDeviceID();
    return value;
}

QString DeviceIdentity::resolveDeviceID() { return resolveDeviceID(UserDefaults::standard()); }

QString DeviceIdentity::resolveDeviceID(UserDefaults& defaults) { return storeidentity::deviceID(defaults); }

}  // namespace alignetta
