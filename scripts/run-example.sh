#!/usr/bin/env bash
# Sets up, builds and runs an example job end to end, listing on screen; the report lands beside the job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
job=${1:-examples/beam_portal.dat}
status=0
"${KELTRANO_BUILD:-build}"/keltrano ",${job},$(basename "${job%.*}")" /T </dev/null || status=$?
report="${job%.*}.OUT"
if [ -f "$report" ]; then
  echo "report: $report"
else
  echo "no report: the job ran no analysis module"
fi
exit "$status"
