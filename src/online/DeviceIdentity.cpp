#include "online/DeviceIdentity.h"

#include "platform/UserDefaults.h"

#include <QUuid>

namespace alignetta {

QString DeviceIdentity::current() {
    static const QString value = resolveDeviceID();
    return value;
}

QString DeviceIdentity::resolveDeviceID() { return resolveDeviceID(UserDefaults::standard()); }

QString DeviceIdentity::resolveDeviceID(UserDefaults& defaults) {
    if (const auto stored = defaults.string(key)) {
        const QString trimmed = stored->trimmed();
        if (!trimmed.isEmpty()) return trimmed;
    }
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    defaults.setString(key, created);
    return created;
}

}  // namespace alignetta
