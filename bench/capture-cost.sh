#!/usr/bin/env bash
# Runs bench_CaptureCostBench as the README reports it: the CPU ratios in one
# process, then each peak-memory scenario in a process of its own (peak RSS
# only grows within a process). Pinned to two cores; pass others as $1.
set -euo pipefail
cd "$(dirname "$0")/.."
cores="${1:-6,7}"
bench="build/bench/bench_CaptureCostBench"
taskset -c "$cores" "$bench" --benchmark_filter='sessionCpu'
for scenario in 0 1 2; do
  taskset -c "$cores" "$bench" --benchmark_filter="peakMemory/scenario:$scenario/"
done
