#!/usr/bin/env bash
# cpack -G DEB makes one package of both programs that declares what they need to run, carries
# what Debian asks of a package, and that lintian passes.
set -euo pipefail
cpack=$1 build=$2 packages=$3 version=$4 source=$5 hardened=$6
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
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
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$dir" >"$dir/cpack.log" 2>&1 ||
  { cat "$dir/cpack.log"; fail "cpack"; }
deb=$(ls "$dir"/*.deb)
[[ "$(basename "$deb")" == "velkin-quorvel_${version}_amd64.deb" ]] || fail "package name $(basename "$deb")"
[[ "$(dpkg-deb --field "$deb" Version)" == "$version" ]] || fail "Version $(dpkg-deb --field "$deb" Version)"

# The run section of the list is required, the recommends section recommended, with the
# alternatives that serve as well; the libraries come from what the programs link.
depends=$(dpkg-deb --field "$deb" Depends)
recommends=$(dpkg-deb --field "$deb" Recommends)
section() { awk -v want="$1" '/^# /{s=$2; next} s==want && NF {print $1}' "$packages"; }
has() { # has FIELD-VALUE RELATION: one of the comma-separated relations is exactly RELATION
  local r
  while read -r -d , r; do [[ "$r" == "$2" ]] && return 0; done <<<"${1//, /,},"
  return 1
}
declare -A alternatives=([pulseaudio]="pulseaudio | pipewire-pulse"
  [fonts-ipafont-gothic]="fonts-ipafont-gothic | fonts-noto-cjk")
for p in $(section run); do
  has "$depends" "${alternatives[$p]:-$p}" || fail "Depends lacks ${alternatives[$p]:-$p}: $depends"
done
for p in $(section recommends) xdg-utils "pavucontrol | pavucontrol-qt"; do
  has "$recommends" "${alternatives[$p]:-$p}" ||
    fail "Recommends lacks ${alternatives[$p]:-$p}: $recommends"
done
# Nothing of what is only recommended is required: apt would bring the sound server's daemon.
for p in $(section recommends) pulseaudio pipewire-pulse xdg-utils pavucontrol; do
  [[ ", $depends," != *[\ \|]"$p"[\ ,]* ]] || fail "Depends names the recommended $p: $depends"
done
# The libraries' packages as this release names them (Debian 13 added t64 to many): the ones
# holding the sonames that the programs link.
for soname in $(readelf -d "$build/bin/velkin" "$build/bin/quorvel" |
  grep -oE 'NEEDED.*\[(libQt6(Core|DBus|Widgets)|libcdio)\.so\.[0-9]+\]' | grep -oE '\[lib[^]]+' | tr -d '[' | sort -u); do
  lib=$(dpkg-query -S "*/$soname" 2>/dev/null | awk -F: 'NR == 1 {print $1}' || true)
  [[ -n "$lib" ]] || fail "no installed package holds $soname"
  [[ "$depends" == *"$lib "* ]] || fail "Depends lacks $lib (for $soname): $depends"
  checked="${checked:-} $lib"
done
[[ $(wc -w <<<"$checked") == 4 ]] || fail "the programs link not Qt Core, D-Bus, Widgets and libcdio:$checked"
ok "Depends: $depends"
ok "Recommends: $recommends"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
doc=./usr/share/doc/velkin-quorvel
for f in ./usr/bin/velkin ./usr/bin/quorvel \
  ./usr/share/applications/velkin.desktop \
  ./usr/share/applications/quorvel.desktop ./usr/share/metainfo/com.talveron.velkin.metainfo.xml \
  ./usr/share/metainfo/com.talveron.quorvel.metainfo.xml ./usr/share/icons/hicolor/256x256/apps/velkin.png \
  ./usr/share/icons/hicolor/scalable/apps/quorvel.svg ./usr/share/man/man1/velkin.1.gz \
  ./usr/share/man/man1/quorvel.1.gz $doc/copyright $doc/changelog.gz \
  ./usr/share/lintian/overrides/velkin-quorvel; do
  grep -qx "$f" <<<"$files" || fail "not packaged: $f"
done
[[ $(wc -l <<<"$files") == 29 ]] || fail "packaged files: $files"
dpkg-deb -x "$deb" "$dir/x"
for p in bin/velkin bin/quorvel; do
  readelf -S "$dir/x/usr/$p" | grep -q '\.debug_info' && fail "$p is not stripped"
done
ok "29 files; both programs stripped"

# One version everywhere: the package, the changelog's newest entry, both metainfo files'
# newest release and both manual pages.
gzip -dc "$dir/x/$doc/changelog.gz" >"$dir/changelog"
cmp -s "$dir/changelog" "$source/data/doc/changelog" || fail "changelog.gz"
[[ "$(dpkg-parsechangelog -l "$dir/changelog" -S Version)" == "$version" ]] ||
  fail "changelog's newest entry is not $version"
for p in velkin quorvel; do
  first=$(grep -o '<release version="[^"]*"' "$dir/x/usr/share/metainfo/com.talveron.$p.metainfo.xml" | head -1)
  [[ "$first" == "<release version=\"$version\"" ]] || fail "$p.metainfo.xml's newest $first"
  grep -q '<project_license>MIT</project_license>' "$dir/x/usr/share/metainfo/com.talveron.$p.metainfo.xml" ||
    fail "$p.metainfo.xml names no licence"
  gzip -dc "$dir/x/usr/share/man/man1/$p.1.gz" | grep -q "^\.TH ${p^^} 1 .*\"velkin-quorvel $version\"" ||
    fail "$p.1's version"
done
grep -q '^License: Expat$' "$dir/x/$doc/copyright" || fail "copyright's licence"
ok "version $version in the package, the changelog, the metainfo and the manual pages"

# lintian, pedantic: no error and no warning, nor any hardening or stripping tag, but what
# the package's own overrides name, each with its reason. A checking build's programs carry
# sanitizers in place of the hardening: there the hardening tags are expected.
overrides=$dir/x/usr/share/lintian/overrides/velkin-quorvel
awk '/^#/{reason=1; next} NF{if(!reason){print; bad=1} reason=0} END{exit bad}' "$overrides" ||
  fail "an override without its reason"
lintian --pedantic -I -E --show-overrides --tag-display-limit 0 "$deb" >"$dir/lintian.log" 2>&1 ||
  { cat "$dir/lintian.log"; fail "lintian did not run"; }
cat "$dir/lintian.log"
expected='^$'
[[ "$hardened" == 1 ]] || expected='^[A-Z]: velkin-quorvel: hardening-'
if grep -E '^(E|W):|^[A-Z]: [^ ]+: (hardening-|binary-has-unneeded-section|.*override)' \
  "$dir/lintian.log" | grep -v '^O:' | grep -Ev "$expected"; then
  fail "lintian"
fi
ok "lintian --pedantic: no error, no warning, no hardening tag not overridden"
echo "$passed passed, 0 failed"
