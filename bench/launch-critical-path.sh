#!/usr/bin/env bash
# Launches build/alignetta under a virtual display with a photo as the camera
# and reports, in one run, the median "Launch critical path finished" of
#   - N first launches (default 5), each with a fresh home and temporary folder
#     (the database is created and migrated), and
#   - N later launches in one home, after one untimed first launch,
# each next to the "StorageService initialized" and "Launch service graph
# ready" medians of the same launches.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
app="$(pwd)/build/alignetta"
photo="$(/usr/bin/python3 -c 'import imageio, os; print(os.path.dirname(imageio.__file__))')/resources/images/astronaut.png"
models="${ALIGNETTA_MODELS_DIR:-$HOME/.cache/Alignetta/models}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# launch <root> <results file>: one launch until "Launch service graph ready",
# its metrics appended to the results as one JSON line.
launch() {
  local root="$1" results="$2"
  mkdir -p "$root/home" "$root/tmp" "$root/runtime"
  chmod 700 "$root/runtime"
  rm -f "$root/tmp/alignetta-launch-metrics.json" "$root/pid"
  env -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME \
    HOME="$root/home" TMPDIR="$root/tmp" XDG_RUNTIME_DIR="$root/runtime" ALIGNETTA_MODELS_DIR="$models" \
    ALIGNETTA_CAMERA_SOURCE="$photo" \
    xvfb-run -a sh -c 'echo $$ > "$0"; exec "$1"' "$root/pid" "$app" > "$root/log" 2>&1 &
  local runner=$!
  for _ in $(seq 300); do
    grep -q '"Launch service graph ready"' "$root/tmp/alignetta-launch-metrics.json" 2>/dev/null && break
    sleep 0.1
  done
  for _ in $(seq 50); do [ -s "$root/pid" ] && break; sleep 0.1; done
  kill "$(cat "$root/pid")" 2>/dev/null || true
  wait "$runner" 2>/dev/null || true
  /usr/bin/python3 -c 'import json, sys; print(json.dumps({m["name"]: m["durationSeconds"] for m in json.load(open(sys.argv[1]))}))' \
    "$root/tmp/alignetta-launch-metrics.json" >> "$results"
}

for i in $(seq "$runs"); do launch "$work/fresh-$i" "$work/first.jsonl"; done
launch "$work/same" "$work/untimed.jsonl"
for i in $(seq "$runs"); do launch "$work/same" "$work/later.jsonl"; done

/usr/bin/python3 - "$work/first.jsonl" "$work/later.jsonl" <<'PY'
import json, statistics, sys
for label, path in (("first launches (fresh home)", sys.argv[1]), ("later launches (same home)", sys.argv[2])):
    runs = [json.loads(line) for line in open(path)]
    print(f"{label}, {len(runs)} launches:")
    for name in ("Launch critical path finished", "StorageService initialized", "Launch service graph ready"):
        values = [run[name] * 1000 for run in runs]
        print(f"  {name}: median {statistics.median(values):.1f} ms (min {min(values):.1f}, max {max(values):.1f})")
PY
