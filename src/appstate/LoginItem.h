#pragma once

#include <QString>

#include <optional>

namespace alignetta {

// Whether the application starts when the user logs in.
enum class LoginItemStatus {
    notRegistered,  // no entry
    enabled,        // an entry that the session starts
    disabled,       // an entry that the session skips (hidden or switched off)
};

class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    virtual LoginItemStatus status() const = 0;
    // Both return false on failure; the state is then unchanged.
    virtual bool registerItem() = 0;
    virtual bool unregisterItem() = 0;
};

// The login item as an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/alignetta.desktop (~/.config when unset),
// written atomically, whose Exec is the absolute path of the executable,
// quoted as the freedesktop Desktop Entry rules say. The entry is enabled when
// the file exists and is neither Hidden=true nor
// X-GNOME-Autostart-enabled=false.
class XdgAutostartLoginItem final : public LoginItemService {
public:
    // Without arguments: the running executable and the user's autostart folder.
    XdgAutostartLoginItem();
    XdgAutostartLoginItem(QString executablePath, QString autostartDirectory);

    LoginItemStatus status() const override;
    bool registerItem() override;
    bool unregisterItem() override;

    QString entryPath() const;
    const QString& executablePath() const { return executablePath_; }

    // The desktop file written by registerItem.
    static QString desktopEntry(const QString& executablePath);
    // One argument of an Exec line: quoted, with `"`, `` ` ``, `$` and `\`
    // escaped, then the string escaping of desktop files applied; absent for
    // a path that no Exec line can carry (control characters).
    static std::optional<QString> quotedExecArgument(const QString& argument);
    static QString defaultAutostartDirectory();

private:
    QString executablePath_;
    QString autostartDirectory_;
};

}  // namespace alignetta
