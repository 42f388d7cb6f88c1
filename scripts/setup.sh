#!/usr/bin/env bash
# Installs what the build needs on Debian 12: Debian packages (only those missing) and the pinned
# npm packages. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev
  libgl-dev libzip-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation zip unzip zipmerge xvfb python3
  desktop-file-utils shared-mime-info libxml2-utils ninja-build
)
missing=()
# One query for all packages: a second run starts the program sooner.
installed=" $({ dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true; } | awk '/ install ok installed$/ { printf "%s ", $1 }')"
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
# Node.js may come from elsewhere with its own npm; Debian's are used only when there is none.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  echo "Installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages, exactly as pinned in package-lock.json.
if [ ! -f node_modules/.package-lock.json ] || ! cmp -s package-lock.json node_modules/.package-lock.json.src 2>/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.package-lock.json.src
fi
