#!/usr/bin/env bash
# Builds the tests of the code that reads outside input (the SVG renderer's documents, the syntax
# editor's page numbers, project files and archives) with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ (or $ASAN_BUILD_DIR) and runs them through ctest; exits
# non-zero on any failure or sanitizer report.
# $SANITIZE_JOBS limits the build's parallel jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${ASAN_BUILD_DIR:-build-asan}
jobs=${SANITIZE_JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${ASAN_BUILD_TYPE:-RelWithDebInfo} -DQS_SANITIZE=ON -DQS_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j"$jobs" --target svg_tests svg_budget_tests editors_page_number_tests core_tests
# Qt's own libraries are not instrumented; leak reports from them would only be noise. Any report
# ends the test that made it, and so fails the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 ctest --test-dir "$build_dir" \
  -R '^(Svg|VelvaneSVG|VelvaneMaterialIcons|PageNumbers|SyntaxEditor/PageEventNumbersTest|LibraryProject\.|ZipArchive\.|BuildActionZip\.)' \
  --output-on-failure -j"$jobs" --timeout 120
