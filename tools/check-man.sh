#!/usr/bin/env bash
# Checks the man pages against the programs: every option a program's --help (and each server
# command's --help) names is documented in its page, and man reads each page without a warning.
# Usage: tools/check-man.sh SKEWER_DASH SKEWER_SERVER SKEWER_TOOL
set -uo pipefail
cd "$(dirname "$0")/.."
dash=$1 server=$2 tool=$3
status=0

# The long options a help text names.
options() { grep -o -- '--[a-z][a-z0-9-]*' | sort -u; }

check() {
  local page=$1; shift
  local text
  text=$("$@" 2>&1)
  for option in $(options <<<"$text"); do
    # In roff a minus is written \- ; the page must name the option somewhere.
    if ! grep -q -- "$(sed 's/-/\\\\-/g' <<<"$option")" "$page"; then
      echo "$page: $option (from: ${*##*/}) is not documented" >&2
      status=1
    fi
  done
}

check packaging/skewer-dash.6 "$dash" --help
check packaging/skewer-tool.1 "$tool" --help
check packaging/skewer-server.8 "$server" --help
check packaging/skewer-server.8 "$server" serve --help
check packaging/skewer-server.8 "$server" admin --help
for page in packaging/skewer-dash.6 packaging/skewer-tool.1 packaging/skewer-server.8; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page: man warns:" >&2
    echo "$warnings" >&2
    status=1
  fi
done
exit $status
