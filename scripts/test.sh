#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, host-level tests through the built bundle,
# the end-to-end render in Ardour, a ThreadSanitizer build of the concurrency tests, the unit tests
# and the fuzz targets of every reader of outside input under AddressSanitizer and
# UndefinedBehaviorSanitizer, the vector code's tests built by clang and for AArch64, and the
# Windows build's tests under wine.
# Does all set-up on a fresh Debian 12 machine (run as root).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$jobs"
# Editor tests need a display: the whole suite runs under a virtual one.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure --parallel "$jobs"

# The concurrency tests again, under ThreadSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLINTH_TSAN=ON -DQUORLINTH_HOST_TOOLS=OFF
cmake --build build-tsan --parallel "$jobs" --target QuorlinthTests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
    xvfb-run -a -s "-screen 0 1280x1024x24" build-tsan/tests/QuorlinthTests --gtest_filter='*Concurrency*'

# The unit tests once more, and every reader of outside input fuzzed for a bounded time, under
# AddressSanitizer and UndefinedBehaviorSanitizer (clang).
bash scripts/fuzz.sh

# The vector code built by clang, and on AArch64 (NEON) under qemu.
bash scripts/test-portable.sh

# The Windows x64 build, cross-compiled with MinGW-w64: unit and host-level tests under wine, and
# every stage type rendered through the Windows bundle against the Linux one built above.
LINUX_BUILD=build bash scripts/test-windows.sh
echo "All tests passed."
