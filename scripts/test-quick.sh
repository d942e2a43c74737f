#!/usr/bin/env bash
# The daily layer of the tests: the release build, then the unit tests and the host-level tests
# through the built bundle, on a virtual display. It leaves out what scripts/test.sh adds on top:
# the end-to-end tests in Ardour, the ThreadSanitizer and AddressSanitizer builds, the fuzz targets,
# the portable and AArch64 builds and the Windows build under wine.
#   JOBS  build and test jobs (default: the number of cores)
# Does all set-up on a fresh Debian 12 machine (run as root).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs="${JOBS:-$(nproc)}"
start=$SECONDS
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$jobs"
echo "Build: $((SECONDS - start)) s"

# The tests that put windows on screen run one at a time (label "onscreen"); the rest side by side.
start=$SECONDS
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure --parallel "$jobs" -LE e2e
echo "Unit and host-level tests: $((SECONDS - start)) s"
echo "Quick tests passed."
