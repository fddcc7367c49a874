#!/usr/bin/env bash
# Benchmark set-up and run (Debian, as root): installs OpenBLAS for the factorisation reference
# when missing, builds the benchmarks, then runs the factorisation beside dpbtrf, the EIGEN
# benchmarks and the tower job. With BASELINE=<another build folder> the tower job and an empty
# job are timed side by side with that build's program, each figure a ratio to it.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! dpkg -s libopenblas-dev >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq libopenblas-dev
fi
build=${KELTRANO_BUILD:-build}
KELTRANO_BUILD=$build scripts/setup.sh
cmake --build "$build" -j"$(nproc)" --target keltrano keltrano_bench write_tower_deck time_jobs
export OPENBLAS_NUM_THREADS=1
if [ -x "$build/bench/keltrano_blas_bench" ]; then
  "$build/bench/keltrano_blas_bench" --benchmark_filter='FactorBlocks|dpbtrf'
fi
"$build/bench/keltrano_bench" --benchmark_filter='eigen_20_modes|factored_solve|tower_job'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/write_tower_deck" "$work/tower.dat"
printf 'END\n' > "$work/empty.dat"
programs=()
[ -n "${BASELINE:-}" ] && programs+=("$BASELINE/keltrano")
programs+=("$build/keltrano")
echo "tower job (the first program is the reference):"
"$build/bench/time_jobs" 7 "$work/tower.dat" "${programs[@]}"
echo "empty job:"
"$build/bench/time_jobs" 31 "$work/empty.dat" "${programs[@]}"
