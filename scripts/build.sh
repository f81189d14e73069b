#!/usr/bin/env bash
# Configures (once) and builds the suite into build/. Programs land in build/bin, the benchmarks in
# build/bench-bin unless SUITE_BUILD_BENCH=OFF when the folder is configured.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# (The compiler launcher that CMakeLists.txt sets hashes the checkout's paths relative to it.)
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  if [ "${SUITE_SANITIZE:-0}" = 1 ]; then
    # AddressSanitizer and UndefinedBehaviorSanitizer, every report fatal; the benchmarks measure
    # nothing worth having there. Their reports need no more debug information than the line
    # tables (-g1: every frame still shows its file and line), and -O1 is the level they are made
    # for; both make this build much cheaper than the one with full debug information. The test
    # code itself is watched by AddressSanitizer alone: the undefined-behaviour checks of its
    # templates cost a quarter of this build, and the programs' own code keeps both.
    san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_BUILD_BENCH=OFF \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
      -DSUITE_TEST_COMPILE_OPTIONS="-O0;-g1;-fno-sanitize=undefined" \
      -DCMAKE_CXX_FLAGS="$san" -DCMAKE_C_FLAGS="$san" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
  else
    # Line tables (-g1) give a crash's backtrace its files and lines; the full debug information
    # of -g cost a quarter more compile time in every object and is a Debug build away.
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_BUILD_BENCH="${SUITE_BUILD_BENCH:-ON}" \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
  fi
fi
if [ $# -gt 0 ]; then
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target "$@"
else
  cmake --build "$BUILD_DIR" -j "$(nproc)"
fi
