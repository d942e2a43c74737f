#!/usr/bin/env bash
# Builds the Windows x64 plug-in (cross-compiled with MinGW-w64, statically linked: it needs no DLL
# beyond Windows' own) and leaves its VST3 bundle as out/Quorlinth-windows-x64.zip, ready to unpack
# into the common VST3 folder of a Windows machine. Does all set-up on a Debian 12 machine (run as
# root). WIN_BUILD_DIR overrides the build folder (default build-win/).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${WIN_BUILD_DIR:-build-win}"

bash scripts/windows-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGW-w64-x86_64.cmake" >/dev/null
cmake --build "$build" --parallel "${JOBS:-$(nproc)}" --target Quorlinth_VST3

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cp -r "$build/Quorlinth_artefacts/Release/VST3/Quorlinth.vst3" "$tmp/"
x86_64-w64-mingw32-strip --strip-unneeded "$tmp/Quorlinth.vst3/Contents/x86_64-win/Quorlinth.vst3"
mkdir -p out
rm -f out/Quorlinth-windows-x64.zip
(cd "$tmp" && cmake -E tar cf "$root/out/Quorlinth-windows-x64.zip" --format=zip Quorlinth.vst3)
echo "Windows x64 bundle: $root/out/Quorlinth-windows-x64.zip (unpack into C:\\Program Files\\Common Files\\VST3)"
