#!/usr/bin/env bash
# Installs every Debian package Alignetta needs to build, test and run.
# Idempotent and non-interactive; run as root on Debian 12.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-svg-dev
  fonts-open-sans libxcb1-dev libxcb-shape0-dev xdotool openbox x11-utils
  qtkeychain-qt6-dev
  libopencv-dev libxnnpack-dev libpthreadpool-dev libavcodec-dev libswscale-dev
  libsqlite3-dev sqlite3
  libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-numpy python3-onnx python3-imageio

  xvfb xauth dbus-x11 dbus-daemon
  libxcb1-dev trayer xdotool x11-utils imagemagick
  desktop-file-utils xdg-utils
)
# npm fetches the pose models at setup; machines that already carry Node.js
# with npm (for example from another repository) keep theirs.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup.sh: these packages are missing and installing them needs root: ${missing[*]}" >&2
      echo "  run this script as root, or install sudo" >&2
      exit 1
    fi
    SUDO="sudo"
  fi
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
