#!/usr/bin/env bash
# Installs what the build needs when it is missing (Debian, as root), then configures and builds.
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
command -v g++ >/dev/null || need+=(g++)
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v python3 >/dev/null || need+=(python3)  # the guide's results-file reader and the mutation run
dpkg -s libgtest-dev >/dev/null 2>&1 || need+=(libgtest-dev)
dpkg -s libgmock-dev >/dev/null 2>&1 || need+=(libgmock-dev)
dpkg -s libbenchmark-dev >/dev/null 2>&1 || need+=(libbenchmark-dev)
if [ "${KELTRANO_GUI:-ON}" = ON ]; then
  dpkg -s qt6-base-dev >/dev/null 2>&1 || need+=(qt6-base-dev)
fi
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi
build=${KELTRANO_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKELTRANO_GUI="${KELTRANO_GUI:-ON}" -DKELTRANO_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
