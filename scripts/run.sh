#!/usr/bin/env bash
# Installs what is needed, prepares the models, builds Alignetta and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
if [ -f scripts/prepare-models.sh ]; then bash scripts/prepare-models.sh; fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"
if [ -x build/alignetta ]; then
  exec build/alignetta "$@"
else
  echo "Built the libraries and tests; the application shell is not part of this build yet."
fi
