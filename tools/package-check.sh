#!/usr/bin/env bash
# Builds the Debian packages from a release build folder, checks them with lintian, installs them,
# runs the installed game headless and the installed server with one status request, and removes
# them again. CI runs it on its own machine: it needs root.
#   tools/package-check.sh [BUILD_DIR]   (default: build/package, configured by tools/package.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}
(cd "$build" && rm -rf packages && cpack -G DEB >/dev/null)
debs=("$build"/packages/*.deb)
printf '%s\n' "${debs[@]}"

export DEBIAN_FRONTEND=noninteractive
command -v lintian >/dev/null || apt-get install -y -qq --no-install-recommends lintian >/dev/null
lintian --fail-on error --suppress-tags package-section-games-but-has-usr-bin "${debs[@]}"

apt-get install -y -qq "./${debs[0]}" $(printf './%s ' "${debs[@]:1}") >/dev/null
work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  apt-get remove --purge -y -qq skewer-dash skewer-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The installed game finds its assets without SKEWER_ASSETS_DIR and keeps its data in XDG folders.
HOME="$work/home" XDG_DATA_HOME="" XDG_CONFIG_HOME="" \
  timeout 120 /usr/games/skewer-dash --headless --autoplay --seed 3 --max-seconds 20 >"$work/game.out" 2>"$work/game.err" \
  || { cat "$work/game.err" >&2; exit 1; }
tail -n 1 "$work/game.out"
grep -q '"frames"' "$work/game.out"
[ -f "$work/home/.local/share/skewer-dash/prefs.sqlite" ]

# The installed server on a free loopback port answers a status request.
SKEWER_CONFIG_DIR="$work/server-config" /usr/bin/skewer-server serve --data-dir "$work/server" --listen 127.0.0.1:0 \
  >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 1 100); do [ -s "$work/server.out" ] && break; sleep 0.1; done
address=$(head -n 1 "$work/server.out")
echo "server at $address"
curl -fsS "${address%/}/health"

apt-get remove --purge -y -qq skewer-dash skewer-server >/dev/null
! dpkg -s skewer-dash >/dev/null 2>&1
! dpkg -s skewer-server >/dev/null 2>&1
echo "packages installed, ran and were removed"
