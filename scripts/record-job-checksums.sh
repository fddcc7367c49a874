#!/usr/bin/env bash
# Records tests/jobs/job_checksums.txt anew: the exit status and the files made, changed or removed
# by every job the tests run through the built program (run_keltrano / run_keltrano_once), keyed by
# a hash of the job's arguments and of everything in its folder before it ran. Each run is checked
# against this table in every test run; a job whose key is not in it fails its test.
#
# Run it after a deliberate change of output or of a test's deck, then review
# `git diff tests/jobs/job_checksums.txt` before committing it: every changed line is a file that
# is no longer byte for byte what it was.
#
# The whole suite runs in parallel (ctest -j4). With KELTRANO_RECORD_JOBS set, every test process
# appends its lines to a file of its own (jobs-<pid>.txt) in that folder, so no two processes write
# one file; this script then merges and sorts them. A key recorded twice with different lines
# means a job that does not give the same files every time: the script stops and names it.
# After a merge conflict in the table, take either side and run this script again.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KELTRANO_BUILD:-build}"
table=tests/jobs/job_checksums.txt
cmake --build "$build" -j4
parts=$(mktemp -d)
trap 'rm -rf "$parts"' EXIT
KELTRANO_RECORD_JOBS="$parts" ctest --test-dir "$build" -j4 --output-on-failure
{
    echo "# key, then: by <test that ran it> | status <exit status> | file <name> <bytes> <FNV-1a 64> |"
    echo "# dir <name> | gone <name>. Key: FNV-1a 64 of the arguments and the folder's contents before"
    echo "# the run. Report dates and times and temporary folder names are masked. Recorded by"
    echo "# scripts/record-job-checksums.sh; checked by every run_keltrano of the tests."
    cat "$parts"/jobs-*.txt | LC_ALL=C sort -u
} > "$table.new"
# The same key and the same file (or status) with different values: not reproducible.
conflicts=$(grep -v '^#' "$table.new" | awk '$2 != "by" { id = $1 " " $2 " " ($2 == "status" ? "" : $3); if (seen[id]++) print id }')
if [ -n "$conflicts" ]; then
    echo "jobs that left different files in two runs of the same deck:" >&2
    echo "$conflicts" >&2
    rm -f "$table.new"
    exit 1
fi
mv "$table.new" "$table"
git --no-pager diff --stat -- "$table"
