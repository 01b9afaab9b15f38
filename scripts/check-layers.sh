#!/usr/bin/env bash
# Checks that includes point down the layers: a folder may include its own
# headers and those of the folders below it, never one above it. Prints each
# offending include and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0

# Bottom to top; src/app, the executable, is the top and may include anything.
# Inside src/views each family folder has its own place in the same way, the
# detail window's shell on top of the pages it hosts.
grep -rnE '^#include "[a-z]+/' src authflow --include='*.h' --include='*.cpp' | grep -v '^src/app/' |
    awk -v layers="platform model storage engine authflow online monitoring appstate views debug app" \
        -v views="kit page reminders menu history settings calibration live detail" '
        BEGIN {
            n = split(layers, names, " "); for (i = 1; i <= n; i++) rank[names[i]] = i
            n = split(views, names, " "); for (i = 1; i <= n; i++) rank["views/" names[i]] = i
        }
        {
            split($0, path, "/")
            owner = ($0 ~ /^authflow\//) ? "authflow" : path[2]
            included = $0
            sub(/^[^"]*"/, "", included)
            split(included, part, "/")
            included = part[1]
            # Between two view families the families rank, not the layer.
            if (owner == "views" && included == "views") {
                owner = "views/" path[3]
                included = "views/" part[2]
                if (!(owner in rank) || !(included in rank)) {
                    print $0 ": " ((owner in rank) ? included : owner) " has no place in the order of the view folders"
                    bad = 1
                }
            }
            if ((included in rank) && (owner in rank) && rank[included] > rank[owner]) {
                print $0 ": " owner " includes " included ", which sits above it"
                bad = 1
            }
        }
        END { exit bad }' || status=1

# The debug windows get what they need when they are built.
if grep -rln 'DebugWindowController.h' src/debug | grep -v '^src/debug/DebugWindowController\.'; then
    echo "only the debug window controller knows its windows; they must not include it"
    status=1
fi

[ "$status" -eq 0 ] && echo "layers: every include points down"
exit "$status"
