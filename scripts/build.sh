#!/usr/bin/env bash
# Configures and builds everything into build/ (or $BUILD_DIR); arguments go to `cmake --build`
# (e.g. --target NAME).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
settings="-DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CMAKE_ARGS:-}"
# CMake runs only for a new build tree, new settings or a new CMake file (the build itself re-runs
# it when a known one changes). A new tree uses Ninja when it is there: its no-op builds are quick.
stamp="$build_dir/.configured-with"
wanted="$settings $(find . -path ./node_modules -prune -o -path './build*' -prune -o \( -name CMakeLists.txt -o -name '*.cmake' \) -print | sort | tr '\n' ' ')"
if [ ! -f "$build_dir/CMakeCache.txt" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
  generator=()
  [ -f "$build_dir/CMakeCache.txt" ] || ! command -v ninja >/dev/null 2>&1 || generator=(-G Ninja)
  # shellcheck disable=SC2086 # the settings are separate arguments
  cmake -S . -B "$build_dir" "${generator[@]}" $settings >/dev/null
  printf '%s' "$wanted" >"$stamp"
fi
cmake --build "$build_dir" -j"$(nproc)" "$@"
