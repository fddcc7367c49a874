#!/usr/bin/env bash
# Records the example jobs' report, work file and results file checksums anew, after a deliberate
# change of output; review `git diff tests/jobs/example_checksums.txt` before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KELTRANO_BUILD:-build}"
cmake --build "$build" -j4 --target keltrano_tests keltrano
KELTRANO_RECORD_EXAMPLES=1 "$build/tests/keltrano_tests" --gtest_filter='ExampleGuard.*'
git --no-pager diff --stat -- tests/jobs/example_checksums.txt
