#!/usr/bin/env bash
# The layer check rejects an include that points up, between top-level
# folders and between view families alike, and names it. Each case runs on a
# copy of the sources with one include added.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp -r "$root/src" "$root/authflow" "$root/scripts" "$scratch/"

failures=0
# file | added include | what the check must say
while IFS='|' read -r file include expected; do
    cp "$scratch/$file" "$scratch/original"
    sed -i "1a #include \"$include\"" "$scratch/$file"
    if output="$(bash "$scratch/scripts/check-layers.sh" 2>&1)"; then
        echo "FAIL: $file including $include passed the check"
        failures=$((failures + 1))
    elif ! grep -qF "$expected" <<<"$output"; then
        echo "FAIL: $file including $include: expected \"$expected\" in:"
        echo "$output"
        failures=$((failures + 1))
    fi
    mv "$scratch/original" "$scratch/$file"
done <<'CASES'
src/views/calibration/CalibrationFlowModel.cpp|views/live/LiveCards.h|views/calibration includes views/live, which sits above it
src/views/reminders/ReminderCards.cpp|views/menu/MenuControls.h|views/reminders includes views/menu, which sits above it
src/views/page/DetailPageStyle.cpp|views/detail/DetailRailView.h|views/page includes views/detail, which sits above it
src/views/kit/Theme.cpp|views/reminders/ReminderColors.h|views/kit includes views/reminders, which sits above it
src/model/Enumerations.cpp|views/kit/Theme.h|model includes views, which sits above it
CASES

# The sources as they are pass.
bash "$scratch/scripts/check-layers.sh" >/dev/null || { echo "FAIL: the unchanged copy did not pass"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo "layers: every upward include was caught"
exit "$failures"
