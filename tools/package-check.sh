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
  rm -rf "$work" /var/lib/skewer-server
}
trap cleanup EXIT

# The installed game finds its assets without SKEWER_ASSETS_DIR and keeps its data in XDG folders.
HOME="$work/home" XDG_DATA_HOME="" XDG_CONFIG_HOME="" \
  timeout 120 /usr/games/skewer-dash --headless --autoplay --seed 3 --max-seconds 20 >"$work/game.out" 2>"$work/game.err" \
  || { cat "$work/game.err" >&2; exit 1; }
tail -n 1 "$work/game.out"
grep -q '"frames"' "$work/game.out"
[ -f "$work/home/.local/share/skewer-dash/prefs.sqlite" ]

# The package's files: the icons, the AppStream metadata, the settings file's mode, the unit.
for size in 48 64 128 256; do
  [ -f "/usr/share/icons/hicolor/${size}x${size}/apps/skewer-dash.png" ] || { echo "no ${size} px icon" >&2; exit 1; }
done
command -v appstreamcli >/dev/null || apt-get install -y -qq --no-install-recommends appstream >/dev/null
appstreamcli validate --no-net /usr/share/metainfo/com.example.skewerdash.metainfo.xml
conf=/etc/skewer-server/skewer-server.conf
[ "$(stat -c '%a %U:%G' "$conf")" = "640 root:skewer-server" ] || { echo "the settings file is $(stat -c '%a %U:%G' "$conf")" >&2; exit 1; }
if command -v systemd-analyze >/dev/null; then
  exposure=$(systemd-analyze security --offline=true /lib/systemd/system/skewer-server.service 2>/dev/null \
    | sed -n 's/.*Overall exposure level for skewer-server.service: \([0-9.]*\).*/\1/p')
  echo "systemd-analyze security: $exposure"
  awk -v e="$exposure" 'BEGIN { exit !(e != "" && e <= 2.5) }' || { echo "the unit is exposed: $exposure" >&2; exit 1; }
fi

# Without a pass phrase the installed server refuses to start (status 2) and makes none up.
set +e
/usr/bin/skewer-server serve >"$work/refused.out" 2>"$work/refused.err"
refused=$?
set -e
[ "$refused" -eq 2 ] && grep -q "no pass phrase is configured" "$work/refused.err" || { cat "$work/refused.err" >&2; exit 1; }

# With one, the server run by hand as its user reads the same settings file as the service:
# its listeners and its data folder.
phrase=$(head -c 200 /dev/urandom | tr -dc 'A-Za-z0-9' | head -c 60)
sed -i -e "s/^pass_phrase =.*/pass_phrase = $phrase/" -e 's/^listen = .*/listen = 127.0.0.1:0/' \
  -e 's/^console_listen = .*/console_listen = 127.0.0.1:0/' "$conf"
runuser -u skewer-server -- env SKEWER_CONFIG_DIR=/var/lib/skewer-server/config /usr/bin/skewer-server serve \
  >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 1 100); do [ "$(wc -l <"$work/server.out")" -ge 2 ] && break; sleep 0.1; done
address=$(sed -n 1p "$work/server.out")
console=$(sed -n 2p "$work/server.out" | sed 's/^console: //')
echo "server at $address, console at $console"
curl -fsS "${address%/}/health"
curl -fsS -o /dev/null "${console%/}/login"
[ -f /var/lib/skewer-server/server.sqlite ] || { echo "the server did not use the data folder of its settings" >&2; exit 1; }
runuser -u skewer-server -- /usr/bin/skewer-server admin operators add ops@example.org | grep -q '"password"'
kill "$server_pid"; wait "$server_pid" || true; server_pid=""

# A purge asks before it deletes the players' database; unanswered, the data stays.
apt-get remove --purge -y -qq skewer-server >/dev/null
[ -f /var/lib/skewer-server/server.sqlite ] || { echo "the purge deleted the players' database unasked" >&2; exit 1; }
rm -rf /var/lib/skewer-server

apt-get remove --purge -y -qq skewer-dash >/dev/null
! dpkg -s skewer-dash >/dev/null 2>&1
! dpkg -s skewer-server >/dev/null 2>&1
echo "packages installed, ran and were removed"
