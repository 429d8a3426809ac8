#!/usr/bin/env bash
# Runs a test program as an ordinary user: as itself when it is one, and as nobody when it is
# root, whom file permissions do not stop. nobody may not reach into a private checkout, so a
# copy of the program runs from a folder of its own.
set -euo pipefail
program=$1
shift
if (($(id -u) != 0)); then
  exec "$program" "$@"
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$program" "$dir/"
chmod 755 "$dir"
cd "$dir"
echo "as_user: running as nobody"
setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$dir" TMPDIR=/tmp \
  "$dir/$(basename "$program")" "$@"
