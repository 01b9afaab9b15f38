/*
 * Makes the application start at login by writing an XDG autostart desktop file, and reads that
 * file back to tell whether the session will start it. registerItem creates the autostart folder
 * and writes the text of desktopEntry atomically; its Exec value comes from quotedExecArgument.
 * unregisterItem deletes the file, and status reads two keys of the [Desktop Entry] group through
 * groupValue. Both paths come from the constructor, so tests can use a scratch folder.
 */
#include "appstate/LoginItem.h"

#include "platform/PrivateFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace alignetta {

namespace {
constexpr auto kEntryFileName = "alignetta.desktop";

// Key=value lines of the [Desktop Entry] group, values without string escapes
// resolved (the two keys read here take plain words).
QString groupValue(const QString& content, const QString& key) {
    bool inMainGroup = false;
    QString found;
    for (const QString& rawLine : content.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // A later group header such as a desktop action switches matching off, so keys outside
            // the main group are ignored.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || line.left(equals).trimmed() != key) continue;
        // A repeated key overrides an earlier one; when the key is absent the result is empty,
        // which matches neither "true" nor "false".
        found = line.mid(equals + 1).trimmed();
    }
    return found;
}
}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem()
    : XdgAutostartLoginItem(QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath(),
                            defaultAutostartDirectory()) {}

XdgAutostartLoginItem::XdgAutostartLoginItem(QString executablePath, QString autostartDirectory)
    : executablePath_(std::move(executablePath)), autostartDirectory_(std::move(autostartDirectory)) {}

QString XdgAutostartLoginItem::defaultAutostartDirectory() {
    // $XDG_CONFIG_HOME, else ~/.config.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart"));
}

QString XdgAutostartLoginItem::entryPath() const {
    return QDir(autostartDirectory_).filePath(QLatin1String(kEntryFileName));
}

LoginItemStatus XdgAutostartLoginItem::status() const {
    QFile file(entryPath());
    if (!file.exists()) return LoginItemStatus::notRegistered;
    // An entry that exists but cannot be read counts as disabled, not as unregistered.
    if (!file.open(QIODevice::ReadOnly)) return LoginItemStatus::disabled;
    const QString content = QString::fromUtf8(file.readAll());
    // Only the exact words count, so "Hidden=True" leaves the entry enabled.
    const bool hidden = groupValue(content, QStringLiteral("Hidden")) == QLatin1String("true");
    const bool switchedOff = groupValue(content, QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false");
    return hidden || switchedOff ? LoginItemStatus::disabled : LoginItemStatus::enabled;
}

std::optional<QString> XdgAutostartLoginItem::quotedExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        // Control characters and DEL make the path unusable, and registerItem then refuses to
        // write.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // A percent sign is doubled because a single one would start an Exec field code.
        if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // Desktop files escape backslashes as strings first: the reader undoes
    // this before it splits the Exec line into quoted arguments.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

QString XdgAutostartLoginItem::desktopEntry(const QString& executablePath) {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Alignetta\n"
               "Comment=Posture coach\n"
               "Exec=%1\n"
               "Icon=alignetta\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(quotedExecArgument(executablePath).value_or(QString()));
}

bool XdgAutostartLoginItem::registerItem() {
    // A relative path or one with control characters fails here before anything is created on
    // disk.
    if (!QFileInfo(executablePath_).isAbsolute() || !quotedExecArgument(executablePath_)) return false;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(autostartDirectory_)) return false;
    return privatefile::writeOwnFileAtomically(entryPath(), desktopEntry(executablePath_).toUtf8());
}

bool XdgAutostartLoginItem::unregisterItem() {
    // When there is nothing to remove, this counts as success, so unregistering twice returns true
    // both times.
    if (status() == LoginItemStatus::notRegistered) return true;
    return privatefile::removeFile(entryPath());
}

}  // namespace alignetta
