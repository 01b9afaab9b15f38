#!/usr/bin/env bash
# Checks that includes point down the layers: a folder may include its own
# headers and those of the folders below it, never one above it. Prints each
# offending include and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0

# Bottom to top; src/app, the executable, is the top and may include anything.
grep -rnE '^#include "[a-z]+/' src authflow --include='*.h' --include='*.cpp' | grep -v '^src/app/' |
    awk -v layers="platform model storage engine authflow online monitoring appstate views debug app" '
        BEGIN { n = split(layers, names, " "); for (i = 1; i <= n; i++) rank[names[i]] = i }
        {
            split($0, path, "/")
            owner = ($0 ~ /^authflow\//) ? "authflow" : path[2]
            included = $0
            sub(/^[^"]*"/, "", included)
            sub(/\/.*/, "", included)
            if ((included in rank) && (owner in rank) && rank[included] > rank[owner]) {
                print $0 ": " owner " includes " included ", which sits above it"
                bad = 1
            }
        }
        END { exit bad }' || status=1

# Within the views, the pages sit below the detail window's shell.
for page in kit page reminders menu history settings calibration live; do
    if grep -rnE '^#include "views/detail/' "src/views/$page" 2>/dev/null; then
        echo "src/views/$page includes the detail shell that hosts it"
        status=1
    fi
done

# The debug windows get what they need when they are built.
if grep -rln 'DebugWindowController.h' src/debug | grep -v '^src/debug/DebugWindowController\.'; then
    echo "only the debug window controller knows its windows; they must not include it"
    status=1
fi

[ "$status" -eq 0 ] && echo "layers: every include points down"
exit "$status"
