#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
# Needs root (or sudo) only when something is missing.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config git curl dpkg-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libsdl2-image-dev
  libbox2d-dev libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-league-spartan xvfb xauth
  libssl-dev libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev libpng-dev
  libargon2-dev libpq-dev postgresql libboost-dev python3-aiosmtpd
  clang-14 libclang-rt-14-dev openssl ca-certificates
  libjs-chart.js chromium chromium-driver python3-selenium appstream
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then SUDO=sudo; else
    echo "These packages are missing and installing them needs root: ${missing[*]}" >&2; exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
