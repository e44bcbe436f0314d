#!/usr/bin/env bash
# Runs the command lines of README.md and docs/*.md that a test can run as written: the game
# headless and driven, the support tool and the server, with the programs of BUILD_DIR in place of
# build/release, for a fresh player (an empty home folder). Build commands, commands that need
# root, a window or a value to fill in (PORT) are left to the reader. A command that fails, an
# error line of the drive, or a driven run that scored nothing fails the check.
# Usage: tools/check-docs.sh BUILD_DIR
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:?usage: tools/check-docs.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME SKEWER_CONFIG_DIR SKEWER_DATA_DIR SKEWER_PASS_PHRASE DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
status=0
ran=0

# The lines of the sh blocks, continuations (a trailing \ or |) joined.
commands() {
  awk '/^```sh/ {on = 1; next} /^```/ {on = 0} on' "$1" |
    awk '{ line = line $0 } /(\\|\|)[ \t]*$/ { sub(/\\[ \t]*$/, "", line); line = line " "; next } { print line; line = "" }'
}

for doc in README.md docs/*.md; do
  while IFS= read -r line; do
    [[ $line == *build/release/* ]] || continue
    [[ $line == cmake* || $line == *PORT* || $line == *sudo* ]] && continue
    # The documents' scratch folders move into the test's own; then the build folder goes in
    # (in that order, so a build folder under /tmp stays where it is).
    command=${line//\/tmp\//$work/}
    command=${command//build\/release\//$build/}
    ran=$((ran + 1))
    if [[ $command == *" serve "* ]]; then
      # A server runs until stopped: it must come up and print its address as the first line of
      # its standard output (its log, on standard error, may say more first).
      output=$(timeout 10 bash -c "$command" 2>"$work/stderr" | head -n 1)
      [[ $output == http://127.0.0.1:* ]] && continue
      output="$output"$'\n'"$(tail -n 5 "$work/stderr")"
    else
      output=$(bash -c "$command" 2>&1) && {
        if [[ $command == *--drive* ]]; then
          if grep -q '"ok":false' <<<"$output" || ! grep -Eq '"score":[1-9]' <<<"$output"; then :; else continue; fi
        else
          continue
        fi
      }
    fi
    echo "$doc: this command does not work as written:" >&2
    echo "  $line" >&2
    echo "$output" | tail -n 5 | sed 's/^/    /' >&2
    status=1
  done < <(commands "$doc")
done
[ "$ran" -gt 0 ] || { echo "no command lines found" >&2; exit 1; }
echo "$ran command lines ran"
exit $status
