#!/usr/bin/env bash
# Checks that includes point down the layers: a folder may include its own
# headers and those of the folders below it, never one above it. Prints each
# offending include and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# Bottom to top.
layers=(platform model storage engine authflow online monitoring appstate views debug app)
# Within the views, the pages sit below the detail window's shell.
pages=(kit page reminders menu history settings calibration live)

rank() {
    local i
    for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done
    echo -1
}

status=0
while IFS= read -r hit; do
    file=${hit%%:*}
    included=$(sed -E 's/.*#include "([^"/]+)\/.*/\1/' <<<"$hit")
    case "$file" in authflow/*) owner=authflow ;; *) owner=$(cut -d/ -f2 <<<"$file") ;; esac
    [ "$(rank "$included")" -ge 0 ] || continue
    if [ "$(rank "$included")" -gt "$(rank "$owner")" ]; then
        echo "$hit: $owner includes $included, which sits above it"
        status=1
    fi
done < <(grep -rnE '^#include "[a-z]+/' src authflow --include='*.h' --include='*.cpp' | grep -v '^src/app/')

for page in "${pages[@]}"; do
    if grep -rnE '^#include "views/detail/' "src/views/$page" 2>/dev/null; then
        echo "src/views/$page includes the detail shell that hosts it"
        status=1
    fi
done

if grep -rln 'DebugWindowController.h' src/debug | grep -v '^src/debug/DebugWindowController\.'; then
    echo "only the debug window controller knows its windows; they must not include it"
    status=1
fi

[ "$status" -eq 0 ] && echo "layers: every include points down"
exit "$status"
