#!/usr/bin/env bash
# Installs what is needed, builds Alignetta and starts it as the desktop user.
# Only the package step asks for root (through sudo); everything else runs as
# you, since a desktop app started as root gets root's home, settings and
# keyring, and may not reach your display or tray.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout="$(pwd)"

if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != "root" ]; then
  bash scripts/setup.sh
  echo "run.sh: packages installed; now start Alignetta as yourself, without sudo: bash scripts/run.sh" >&2
  exit 1
fi

bash scripts/setup.sh
if [ -f scripts/prepare-models.sh ]; then bash scripts/prepare-models.sh; fi

# A clone anywhere reuses the compile cache of earlier builds of the same sources.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)" --target alignetta

# One argument of a desktop entry's Exec line: quoted, with " ` $ \ escaped,
# then backslashes doubled (desktop files escape strings first) and % doubled.
exec_argument() {
  local text="$1"
  text="${text//\\/\\\\}"
  text="${text//\"/\\\"}"
  text="${text//\`/\\\`}"
  text="${text//\$/\\\$}"
  text="${text//\\/\\\\}"
  text="${text//%/%%}"
  printf '"%s"' "$text"
}

# A per-user desktop entry for the built executable, so that the desktop knows
# the app and hands it alignetta:// links (browser sign-in callbacks).
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$applications"
cat > "$applications/alignetta.desktop.new" <<ENTRY
[Desktop Entry]
Type=Application
Name=Alignetta
GenericName=Posture Coach
Comment=Watches your posture through the camera and reminds you to sit up
Exec=$(exec_argument "$checkout/build/alignetta") %u
Icon=$checkout/resources/icons/alignetta.svg
Terminal=false
Categories=Utility;
MimeType=x-scheme-handler/alignetta;
ENTRY
mv "$applications/alignetta.desktop.new" "$applications/alignetta.desktop"
if command -v update-desktop-database >/dev/null 2>&1; then update-desktop-database "$applications" || true; fi
if command -v xdg-mime >/dev/null 2>&1; then xdg-mime default alignetta.desktop x-scheme-handler/alignetta || true; fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  sample="$(/usr/bin/python3 -c 'import imageio, os; print(os.path.dirname(imageio.__file__))' 2>/dev/null)/resources/images/astronaut.png"
  echo "run.sh: no display found; Alignetta lives in the desktop's panel and needs a graphical session." >&2
  echo "  To try it anyway, let it calibrate on a photo and start a session by itself under a virtual display:" >&2
  echo "    ALIGNETTA_CAMERA_SOURCE=$sample xvfb-run -a build/alignetta --calibration-smoke &" >&2
  echo "    cat \"\${TMPDIR:-/tmp}/alignetta-calibration-smoke.json\"   # \"ok\" / \"session_started\" after about 15 s" >&2
  exit 1
fi

if [ -z "${ALIGNETTA_CAMERA_SOURCE:-}" ] && ! ls /dev/video* >/dev/null 2>&1; then
  echo "run.sh: no camera found; set ALIGNETTA_CAMERA_SOURCE to a photo or video to try Alignetta without one." >&2
fi

exec build/alignetta "$@"
