#!/usr/bin/env bash
# Sets up, builds and runs an example job end to end; the report lands beside the job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
job=${1:-examples/truss3.dat}
"${KELTRANO_BUILD:-build}"/keltrano ",${job},$(basename "${job%.*}")"
echo "report: ${job%.*}.OUT"
