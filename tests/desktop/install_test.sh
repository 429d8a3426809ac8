#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR, validates what the desktop reads, and runs
# the installed programs where their directory is not writable and no session bus exists.
set -euo pipefail
cmake=$1 build=$2 make_disc_image=$3
for tool in desktop-file-validate appstreamcli setpriv; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
dir=$(mktemp -d)
chmod 755 "$dir"
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  chmod -R u+w "$dir" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
passed=0
fail() {
  echo "FAILED: $*"
  echo "$passed passed, 1 failed"
  exit 1
}
ok() {
  echo "ok: $*"
  passed=$((passed + 1))
}

root=$dir/root
DESTDIR=$root "$cmake" --install "$build" --prefix /usr >"$dir/install.log" || fail "install"
share=$root/usr/share
expected=(usr/bin/velkin usr/bin/quorvel
  usr/share/applications/velkin.desktop usr/share/applications/quorvel.desktop
  usr/share/metainfo/com.talveron.velkin.metainfo.xml usr/share/metainfo/com.talveron.quorvel.metainfo.xml
  usr/share/man/man1/velkin.1.gz usr/share/man/man1/quorvel.1.gz
  usr/share/doc/velkin-quorvel/copyright usr/share/doc/velkin-quorvel/changelog.gz
  usr/share/lintian/overrides/velkin-quorvel)
sizes=(16 22 24 32 48 64 128 256)
for p in velkin quorvel; do
  for s in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${s}x$s/apps/$p.png"); done
  expected+=("usr/share/icons/hicolor/scalable/apps/$p.svg")
done
for f in "${expected[@]}"; do [[ -f "$root/$f" ]] || fail "not installed: $f"; done
[[ -x "$root/usr/bin/velkin" && -x "$root/usr/bin/quorvel" ]] || fail "programs not executable"
# Nothing else: no test program or fixture tool goes into the system.
installed=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
[[ "$installed" == "$(printf '%s\n' "${expected[@]}" | sort)" ]] ||
  fail "installed files differ: $(diff <(echo "$installed") <(printf '%s\n' "${expected[@]}" | sort))"
ok "both programs, their .desktop files, metainfo, icons, manual pages and copyright, and nothing else"

# The manual pages are gzip files without a name or time stamp in them (the same bytes from
# every build), and man formats them without a warning.
for p in velkin quorvel; do
  page=$share/man/man1/$p.1.gz
  [[ "$(od -An -tx1 -N8 "$page" | tr -d ' \n')" == 1f8b080000000000 ]] || fail "$p.1.gz's gzip header"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [[ -z "$warnings" ]] || fail "man warns on $p.1: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
  for word in NAME SYNOPSIS FILES ENVIRONMENT QT_QPA_PLATFORM; do
    grep -q "$word" <<<"$text" || fail "$p.1 lacks $word"
  done
done
for word in init.ini temp.tmp XDG_CONFIG_HOME .config/velkin; do
  LC_ALL=C.UTF-8 man -l "$share/man/man1/velkin.1.gz" 2>/dev/null | grep -qF "$word" || fail "velkin.1 lacks $word"
done
LC_ALL=C.UTF-8 man -l "$share/man/man1/quorvel.1.gz" 2>/dev/null | grep -q QUORVEL_DRIVES ||
  fail "quorvel.1 lacks QUORVEL_DRIVES"
ok "manual pages of both programs, compressed reproducibly, formatted without a warning"

# Each PNG is square at its size: width and height from the IHDR chunk.
for p in velkin quorvel; do
  for s in "${sizes[@]}"; do
    f=$share/icons/hicolor/${s}x$s/apps/$p.png
    [[ "$(head -c 8 "$f" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] || fail "$f is no PNG"
    w=$((16#$(od -An -tx1 -j16 -N4 "$f" | tr -d ' \n')))
    h=$((16#$(od -An -tx1 -j20 -N4 "$f" | tr -d ' \n')))
    [[ "$w" == "$s" && "$h" == "$s" ]] || fail "$f is ${w}x$h"
  done
  grep -q '<svg' "$share/icons/hicolor/scalable/apps/$p.svg" || fail "$p.svg is no SVG"
done
ok "icons at 16 to 256 pixels and as SVG"

for f in "$share"/applications/*.desktop; do
  desktop-file-validate "$f" || fail "desktop-file-validate $f"
done
grep -qx 'Name\[ja\]=.*' "$share/applications/velkin.desktop" || fail "no Japanese name"
grep -qx 'Comment\[ja\]=.*' "$share/applications/quorvel.desktop" || fail "no Japanese comment"
grep -q '^MimeType=.*audio/midi;.*audio/mpeg;.*video/x-msvideo;' \
  "$share/applications/velkin.desktop" || fail "velkin's MimeType"
# velkin's text box takes notes, it edits no file: it is not offered as the opener of text.
grep -q '^MimeType=.*text/' "$share/applications/velkin.desktop" && fail "velkin claims text types"
grep -q '^MimeType=x-content/audio-cdda;' "$share/applications/quorvel.desktop" ||
  fail "quorvel's MimeType"
ok "desktop-file-validate passes on both .desktop files"
# Validated with the network allowed, so any address named must answer. Notes that are as
# meant: velkin's name, which is "Velkin." with its dot; before AppStream 1.0, the developer
# element that 1.0 asks for is unknown; from 1.0 on, a build without PUBLISHED_URL has no
# homepage to name (its lintian override says so).
expected='^P: com.talveron.velkin:[0-9]*: name-has-dot-suffix Velkin\.$'
appstream=$(appstreamcli --version | grep -o '[0-9][0-9.]*' | head -1)
dpkg --compare-versions "$appstream" ge 1.0 ||
  expected="$expected|^I: com.talveron.[a-z]*:[0-9]*: unknown-tag developer$"
for f in "$share"/metainfo/*.xml; do
  id=$(basename "$f" .metainfo.xml)
  grep -q "<id>$id</id>" "$f" || fail "$f is not named by its component's id"
  homepage=1
  if ! grep -q '<url type="homepage">' "$f"; then
    homepage=0
    dpkg --compare-versions "$appstream" ge 1.0 && expected="$expected|^W: $id:~: url-homepage-missing$"
  fi
  rc=0
  appstreamcli validate --pedantic --no-color "$f" >"$dir/validate.log" 2>&1 || rc=$?
  grep -E '^[EWIP]: ' "$dir/validate.log" | grep -Ev "$expected" &&
    fail "appstreamcli validate --pedantic $f"
  # Only the missing homepage may fail it: nothing else is found, and it has nothing to fail on.
  [[ $rc == 0 ]] || { [[ $homepage == 0 ]] && grep -q '^W: .*url-homepage-missing$' "$dir/validate.log"; } ||
    { cat "$dir/validate.log"; fail "appstreamcli validate $f"; }
  grep -q '<project_license>MIT</project_license>' "$f" || fail "no licence in $f"
done
ok "appstreamcli validate --pedantic passes on both metainfo files"

# A settings file from a build-tree velkin, copied to the installed one's place, is read:
# the directory it names is where the installed one starts, and writes back at exit.
mkdir -p "$dir/music" "$dir/tree"
cp "$build/bin/velkin" "$dir/tree/velkin"
printf 'MThd' >"$dir/music/a.mid"
chmod -R a+rX "$dir/music"
run_until_term() { # run_until_term LOG COMMAND...: starts it, lets it settle, closes it
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
  local pid=$!
  pids="$pids $pid"
  # Ready once it catches SIGTERM to close the normal way (bit 15 of SigCgt).
  for _ in $(seq 300); do
    local caught
    caught=$(awk '/^SigCgt/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
    (((16#$caught >> 14) & 1)) && break
    sleep 0.1
  done
  kill -TERM "$pid"
  wait "$pid"
}
export QT_QPA_PLATFORM=offscreen
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
# No session bus anywhere: both programs run as they always did.
export XDG_RUNTIME_DIR=$dir/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
run_until_term "$dir/tree.log" "$dir/tree/velkin" "$dir/music/a.mid" || fail "build-tree velkin"
[[ "$(sed -n 7p "$dir/tree/init.ini")" == "\"$dir/music\""$'\r' ]] ||
  fail "build-tree velkin wrote $(sed -n 7p "$dir/tree/init.ini")"

# The installed program's directory must not be writable for it: another user runs it.
home=$dir/home
mkdir -p "$home/.config/velkin"
cp "$dir/tree/init.ini" "$home/.config/velkin/init.ini"
as_user=()
if [[ $(id -u) == 0 ]]; then
  chown -R nobody "$home" "$XDG_RUNTIME_DIR"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  chmod a-w "$root/usr/bin"
fi
run_until_term "$dir/installed.log" env -u XDG_CONFIG_HOME HOME="$home" "${as_user[@]}" \
  "$root/usr/bin/velkin" || fail "installed velkin: $(cat "$dir/installed.log")"
[[ ! -e "$root/usr/bin/init.ini" ]] || fail "settings written beside the installed program"
[[ "$(sed -n 7p "$home/.config/velkin/init.ini")" == "\"$dir/music\""$'\r' ]] ||
  fail "installed velkin did not read the copied settings: $(sed -n 7p "$home/.config/velkin/init.ini")"
lines=$(grep -c $'\r$' "$home/.config/velkin/init.ini")
[[ "$lines" == 26 ]] || fail "init.ini has $lines lines"
ok "installed velkin keeps init.ini in ~/.config/velkin and reads one from a build-tree velkin"

# Run by root, who could write beside it, the installed program still keeps its files per user,
# so that removing the package leaves nothing in the prefix.
if [[ $(id -u) == 0 ]]; then
  roothome=$dir/roothome
  mkdir -p "$roothome"
  run_until_term "$dir/installed-root.log" env -u XDG_CONFIG_HOME HOME="$roothome" \
    "$root/usr/bin/velkin" || fail "installed velkin as root: $(cat "$dir/installed-root.log")"
  if [[ -e "$root/usr/bin/init.ini" || -e "$root/usr/bin/temp.tmp" ]]; then
    fail "root's velkin wrote beside the installed program"
  elif [[ ! -s "$roothome/.config/velkin/init.ini" ]]; then
    fail "root's velkin wrote no ~/.config/velkin/init.ini"
  else
    ok "installed velkin run by root keeps init.ini in ~/.config/velkin too"
  fi
fi

image=$("$make_disc_image" "$dir/discs" two 3 3)
chmod -R a+rX "$dir/discs"
run_until_term "$dir/quorvel.log" env HOME="$home" "${as_user[@]}" "$root/usr/bin/quorvel" "$image" ||
  fail "installed quorvel: $(cat "$dir/quorvel.log")"
ok "installed quorvel starts on a disc image and closes, without a session bus"
echo "$passed passed, 0 failed"
