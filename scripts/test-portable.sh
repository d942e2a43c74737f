#!/usr/bin/env bash
# The vector code on the compilers and processors that no plug-in is built for here: clang compiles
# every vector source (the baseline and the AVX2 forms) without a warning, and the vector layer's
# tests (every vector lane against the one-lane form, bit for bit) run built by clang on x86-64 and
# by Debian's cross compiler on AArch64, whose NEON form runs under qemu.
# Does its own set-up on a fresh Debian 12 machine (run as root).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh clang g++-aarch64-linux-gnu qemu-user-static googletest

root=$PWD
gtest=/usr/src/googletest/googletest
flags=(-std=c++17 -O2 -Wall -Wextra -Werror -ffp-contract=off -I"$root" -I"$root/tests" -I"$gtest/include")
kernels=(framework/dsp/VectorKernels.cpp plugin/processor/StageKernels.cpp)
avx2=(framework/dsp/VectorKernelsAvx2.cpp plugin/processor/StageKernelsAvx2.cpp)
tests=(tests/framework/dsp/SimdVectorTest.cpp tests/framework/dsp/SimdMathProbe.cpp)
avx2Tests=(tests/framework/dsp/SimdMathProbeAvx2.cpp)

# Builds the vector sources and the vector tests with compiler $1 into folder $2 (AVX2 files with
# flag $3, empty off x86-64); the test program is $2/vector-tests.
build() {
  local cxx=$1 out=$2 avx2Flag=$3
  mkdir -p "$out"
  [[ -f $out/gtest-all.o ]] || "$cxx" -std=c++17 -O2 -I"$gtest/include" -I"$gtest" -c "$gtest/src/gtest-all.cc" -o "$out/gtest-all.o"
  [[ -f $out/gtest_main.o ]] || "$cxx" -std=c++17 -O2 -I"$gtest/include" -I"$gtest" -c "$gtest/src/gtest_main.cc" -o "$out/gtest_main.o"
  local objects=("$out/gtest-all.o" "$out/gtest_main.o") f
  for f in "${kernels[@]}" "${tests[@]}"; do
    "$cxx" "${flags[@]}" -c "$f" -o "$out/$(basename "$f").o"
    objects+=("$out/$(basename "$f").o")
  done
  for f in "${avx2[@]}" "${avx2Tests[@]}"; do
    "$cxx" "${flags[@]}" ${avx2Flag:+"$avx2Flag"} -c "$f" -o "$out/$(basename "$f").o"
    objects+=("$out/$(basename "$f").o")
  done
  # The stage kernels are compiled above for their warnings; the vector tests do not call them.
  local linked=()
  for f in "${objects[@]}"; do [[ $f == *StageKernels* ]] || linked+=("$f"); done
  "$cxx" -o "$out/vector-tests" "${linked[@]}" -lpthread
}

build clang++ build-portable/clang -mavx2
build-portable/clang/vector-tests --gtest_brief=1

build aarch64-linux-gnu-g++ build-portable/arm64 ""
qemu-aarch64-static -L /usr/aarch64-linux-gnu build-portable/arm64/vector-tests --gtest_brief=1
echo "Vector code: clang and AArch64 passed."
