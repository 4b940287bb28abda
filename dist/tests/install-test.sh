#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR under a prefix of its own and checks what lands there:
# every file in its place and nothing outside the prefix, the programs runnable from there, the
# manual pages readable without a warning, and the menu entry, metainfo, icons and manual pages
# naming each other and the program's version.
#   install-test.sh BUILD_DIR gui|cli
set -euo pipefail
build=$1 kind=$2
prefix=/opt/tarnwick
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

DESTDIR=$root cmake --install "$build" --prefix "$prefix" >/dev/null
top=$root$prefix

expected=(
  bin/tarnwick-cli
  share/man/man1/tarnwick-cli.1.gz
  share/bash-completion/completions/tarnwick-cli
  share/doc/tarnwick/copyright
  share/doc/tarnwick/changelog.Debian.gz
  share/lintian/overrides/tarnwick
)
sizes=(16 32 48 64 128 256)
if [[ $kind == gui ]]; then
  expected+=(
    bin/tarnwick
    share/man/man1/tarnwick.1.gz
    share/applications/tarnwick.desktop
    share/metainfo/invalid.tarnwick.Tarnwick.metainfo.xml
  )
  for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/tarnwick.png"); done
fi

for file in "${expected[@]}"; do
  [[ -f $top/$file ]] || fail "not installed: $prefix/$file"
done
while IFS= read -r -d '' file; do
  relative=${file#"$top"/}
  [[ $file == "$top"/* ]] || { fail "installed outside the prefix: ${file#"$root"}"; continue; }
  printf '%s\n' "${expected[@]}" | grep -qxF -- "$relative" || fail "installed but not expected: $prefix/$relative"
done < <(find "$root" -type f -print0)

for program in tarnwick-cli tarnwick; do
  [[ -f $top/bin/$program ]] || continue
  [[ -x $top/bin/$program ]] || fail "$program is not executable"
done
version=$("$top/bin/tarnwick-cli" --version) || fail "the installed tarnwick-cli --version failed"
[[ $version =~ ^tarnwick-cli\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "tarnwick-cli --version printed '$version'"

for page in "$top"/share/man/man1/*.1.gz; do
  gzip -t "$page" || fail "${page##*/} is not a good gzip file"
  pageVersion=$(gzip -dc "$page" | sed -n '1s/^\.TH .*"Tarnwick \([^"]*\)".*/\1/p')
  [[ "tarnwick-cli $pageVersion" == "$version" ]] || fail "${page##*/} is for version '$pageVersion', the program is '$version'"
  if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man cannot show ${page##*/}"
    [[ -z $warnings ]] || fail "man warns about ${page##*/}: $warnings"
  fi
done
bash -n "$top/share/bash-completion/completions/tarnwick-cli" || fail "the bash completion does not parse"
gzip -t "$top/share/doc/tarnwick/changelog.Debian.gz" || fail "changelog.Debian.gz is not a good gzip file"
changelogVersion=$(gzip -dc "$top/share/doc/tarnwick/changelog.Debian.gz" | sed -n '1s/^tarnwick (\([^-)]*\).*/\1/p')
[[ "tarnwick-cli $changelogVersion" == "$version" ]] || fail "the changelog's newest entry is '$changelogVersion', the program is '$version'"

if [[ $kind == gui ]]; then
  desktop=$top/share/applications/tarnwick.desktop
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [[ -x $top/bin/$exec ]] || fail "the menu entry starts '$exec', which is not installed"
  for size in "${sizes[@]}"; do
    png=$top/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [[ -f $png ]] || { fail "the menu entry's icon '$icon' has no ${size}x${size} picture"; continue; }
    # The width and height stand in the PNG header, bytes 16 to 23, big-endian.
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
      awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [[ "$width x $height" == "$size x $size" ]] || fail "$png is $width x $height"
  done
  metainfo=$top/share/metainfo/invalid.tarnwick.Tarnwick.metainfo.xml
  grep -q "<launchable type=\"desktop-id\">tarnwick.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch tarnwick.desktop"
  grep -q "<icon type=\"stock\">$icon</icon>" "$metainfo" || fail "the metainfo names another icon than the menu entry"
  release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -1)
  [[ "tarnwick-cli $release" == "$version" ]] || fail "the metainfo's newest release is '$release', the program is '$version'"
  while read -r binary; do
    [[ -x $top/bin/$binary ]] || fail "the metainfo provides '$binary', which is not installed"
  done < <(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo")
fi

if ((failures)); then
  echo "$failures failures" >&2
  exit 1
fi
echo "installed under $prefix: ${#expected[@]} files, all as expected"
