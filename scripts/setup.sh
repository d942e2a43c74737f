#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine (run as root).
# Idempotent: packages already present are skipped by apt, fetched sources are reused.
set -euo pipefail

want=(juce-modules-source cmake ninja-build g++ pkg-config nodejs npm
      libgtest-dev googletest libbenchmark-dev
      xvfb xauth sox espeak-ng ardour python3 clang-format
      openbox xdotool x11-utils)
# nodejs/npm may come from outside apt on some machines: skip them when the commands exist.
if command -v node >/dev/null && command -v npm >/dev/null; then
  tmp=(); for p in "${want[@]}"; do [[ $p == nodejs || $p == npm ]] || tmp+=("$p"); done
  want=("${tmp[@]}")
fi
bash "$(dirname "$0")/install-packages.sh" "${want[@]}"
