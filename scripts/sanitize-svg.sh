#!/usr/bin/env bash
# Builds the SVG renderer's tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ (or $ASAN_BUILD_DIR) and runs them through ctest; exits non-zero on any failure or
# sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${ASAN_BUILD_TYPE:-RelWithDebInfo} -DQS_SANITIZE=ON -DQS_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target svg_tests svg_budget_tests
# Qt's own libraries are not instrumented; leak reports from them would only be noise.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build_dir" -R '^(Svg|VelvaneSVG|VelvaneMaterialIcons)' \
  --output-on-failure -j"$(nproc)" --timeout 120
