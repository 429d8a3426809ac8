#!/usr/bin/env bash
# velkin closed by SIGTERM shuts down normally: init.ini is written, temp.tmp kept.
set -euo pipefail
velkin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$velkin" "$dir/velkin"
# Text auto-save on, so temp.tmp is written as well.
{
  printf '"*.mid"\r\n"*.txt"\r\n0,0,4935,4935\r\n""\r\n""\r\n""\r\n"%s"\r\n1,1,1\r\n1,2,0\r\n' "$dir"
  for _ in $(seq 16); do printf '#TRUE#\r\n'; done
  printf '#TRUE#,#TRUE#,#TRUE#\r\n'
} > "$dir/init.ini"
printf 'kept text\r\n' > "$dir/temp.tmp"
QT_QPA_PLATFORM=offscreen "$dir/velkin" &
pid=$!
sleep 2
kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  kill -9 "$pid"
  echo "velkin did not close on SIGTERM"
  exit 1
fi
wait "$pid" || true
lines=$(grep -c $'\r$' "$dir/init.ini")
[[ "$lines" == 26 ]] || { echo "init.ini has $lines lines"; cat "$dir/init.ini"; exit 1; }
grep -q "^\"$dir\"" "$dir/init.ini" || { echo "directory not written"; exit 1; }
[[ "$(cat "$dir/temp.tmp")" == $'kept text\r' ]] || { echo "temp.tmp changed: $(od -c "$dir/temp.tmp")"; exit 1; }
echo "1 passed, 0 failed"
