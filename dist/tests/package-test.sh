#!/usr/bin/env bash
# Builds the .deb into a scratch directory, as `make package` does, and checks its control fields
# and contents: dependencies found by dpkg-shlibdeps, section utils, a description with a body,
# everything under /usr and owned by root.
#   package-test.sh BUILD_DIR gui|cli
set -euo pipefail
build=$1 kind=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
debs=("$scratch"/tarnwick_*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || { echo "FAIL: no single tarnwick_*.deb" >&2; exit 1; }
deb=${debs[0]}
field() { dpkg-deb -f "$deb" "$1"; }

[[ $(field Package) == tarnwick ]] || fail "Package is '$(field Package)'"
[[ $(field Section) == utils ]] || fail "Section is '$(field Section)'"
[[ $(field Maintainer) == *@* ]] || fail "Maintainer is '$(field Maintainer)'"
description=$(field Description)
[[ $(head -1 <<<"$description") =~ ^[a-z].{10,79}$ ]] || fail "the synopsis is '$(head -1 <<<"$description")'"
(($(wc -l <<<"$description") >= 4)) || fail "the description has no body"
depends=$(field Depends)
needed=(libc6 libstdc++6)
[[ $kind == gui ]] && needed+=(libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins)
dependedOn=$(sed 's/ ([^)]*)//g; s/, */\n/g' <<<"$depends")
for package in "${needed[@]}"; do
  grep -qxF "$package" <<<"$dependedOn" || fail "Depends lacks $package: $depends"
done

contents=$(dpkg-deb -c "$deb")
wanted=(./usr/bin/tarnwick-cli ./usr/share/man/man1/tarnwick-cli.1.gz
        ./usr/share/bash-completion/completions/tarnwick-cli
        ./usr/share/doc/tarnwick/copyright ./usr/share/doc/tarnwick/changelog.Debian.gz)
[[ $kind == gui ]] && wanted+=(./usr/bin/tarnwick ./usr/share/applications/tarnwick.desktop
                               ./usr/share/icons/hicolor/48x48/apps/tarnwick.png
                               ./usr/share/metainfo/invalid.tarnwick.Tarnwick.metainfo.xml)
for path in "${wanted[@]}"; do
  grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done
awk '$6 != "./" && $6 !~ /^\.\/usr\// { print "FAIL: outside /usr: " $6; bad = 1 } END { exit bad }' \
  <<<"$contents" >&2 || failures=$((failures + 1))
awk '$2 != "root/root" { print "FAIL: not owned by root: " $6; bad = 1 } END { exit bad }' \
  <<<"$contents" >&2 || failures=$((failures + 1))

# The changelog's newest entry is this package's version.
mkdir "$scratch/unpacked"
dpkg-deb -x "$deb" "$scratch/unpacked"
entry=$(gzip -dc "$scratch/unpacked/usr/share/doc/tarnwick/changelog.Debian.gz" | head -1)
[[ $entry == "tarnwick ($(field Version)) "* ]] || fail "the changelog starts '$entry', the package is $(field Version)"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  "$scratch/unpacked/usr/share/doc/tarnwick/copyright" || fail "the copyright file is not machine-readable"

# Any error or warning of lintian fails; its infos, pedantic notes and overrides pass.
if [[ -n ${TARNWICK_LINTIAN:-} ]]; then
  report=$("$TARNWICK_LINTIAN" --tag-display-limit 0 "$deb" 2>&1) || true
  if grep -E '^[EW]: ' <<<"$report" >&2; then
    fail "lintian reports errors or warnings"
  fi
  lintianNote=", lintian clean"
else
  lintianNote=", lintian not installed"
fi

if ((failures)); then
  echo "$failures failures" >&2
  exit 1
fi
echo "${deb##*/}: Depends: $depends$lintianNote"
