#!/usr/bin/env bash
# Builds a test program with ThreadSanitizer in build-tsan/ and runs it with
# the suppressions for Debian's uninstrumented Qt, OpenCV and XNNPACK.
#   scripts/tsan.sh [test target] [gtest filter]
# Default: the monitoring tests.
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:-alignetta_monitoring_tests}"
filter="${2:-*}"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DALIGNETTA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan -j"${JOBS:-3}" --target "$target"
binary="$(find build-tsan/tests -type f -name "$target" | head -1)"
TSAN_OPTIONS="suppressions=$PWD/tests/tsan-qt.supp halt_on_error=0 second_deadlock_stack=1 die_after_fork=0 ${TSAN_OPTIONS:-}" \
  QT_QPA_PLATFORM=offscreen TZ=UTC "$binary" --gtest_filter="$filter"
