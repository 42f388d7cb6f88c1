#!/usr/bin/env bash
# Installs dependencies, builds, and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: running under Xvfb."
  exec xvfb-run -a build/bin/quillstack "$@"
fi
exec build/bin/quillstack "$@"
