#!/usr/bin/env bash
# Installs dependencies, builds, and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Only the program and the tools it runs; the tests and benchmarks are built by scripts/test.sh.
bash scripts/build.sh --target quillstack zazo-ide-sim
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: running under Xvfb."
  exec xvfb-run -a build/bin/quillstack "$@"
fi
exec build/bin/quillstack "$@"
