#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite, then the sanitizer build and the mutation run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
ctest --test-dir "${KELTRANO_BUILD:-build}" --output-on-failure -j"$(nproc)"

# The program and every test again under the address and undefined-behaviour sanitizers.
asan=${KELTRANO_ASAN_BUILD:-build-asan}
cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DKELTRANO_GUI=OFF -DKELTRANO_BENCH=OFF >/dev/null
cmake --build "$asan" -j"$(nproc)"
# A huge request fails as bad_alloc (the module's allocation error) instead of ending the program.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:hard_rss_limit_mb=2048
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$asan" --output-on-failure -j"$(nproc)"

# About a minute of damaged example jobs, the same mutants every time. The time limit catches a
# hang: a node count damaged to 10^8 alone takes some 5 s to allocate under the sanitizers, more on
# a loaded machine.
python3 scripts/mutate_jobs.py "$asan/keltrano" --seconds 60 --time-limit 30 --failed "$asan/mutants-failed"
