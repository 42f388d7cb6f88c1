#!/usr/bin/env bash
# Installs dependencies, builds, and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Only the program and the tools it runs; the tests and benchmarks are built by scripts/test.sh.
bash scripts/build.sh --target quillstack zazo-ide-sim
# Without arguments: the main job. The sample project (samples/SampleLibrary) is opened in the
# application and built with the IDE stand-in; the program ends when its build has ended.
if [ "$#" -eq 0 ]; then
  sample=$(bash scripts/sample.sh)
  library="$(dirname "$sample")/SampleLibrary.zazo_library"
  marker=$(mktemp)
  launcher=()
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display: running under Xvfb."
    launcher=(xvfb-run -a)
  fi
  "${launcher[@]}" build/bin/quillstack -b "$sample" --quit-after-build
  # A program already running takes the build over; wait for its library.
  built=no
  for _ in $(seq 120); do
    if [ "$library" -nt "$marker" ]; then built=yes; break; fi
    sleep 1
  done
  rm -f "$marker"
  if [ "$built" != yes ]; then
    echo "The sample library was not built." >&2
    exit 1
  fi
  echo "Built $library"
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: running under Xvfb."
  exec xvfb-run -a build/bin/quillstack "$@"
fi
exec build/bin/quillstack "$@"
