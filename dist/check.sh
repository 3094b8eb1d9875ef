#!/usr/bin/env bash
# Checks what a built build folder installs and packages:
#   dist/check.sh <build-folder>
# installs into a temporary prefix and checks the tree (the program, the
# desktop entry, the metainfo, the manual page, the icons and the documents),
# that the program holds no path of the checkout or of the build folder and
# runs from the prefix with nothing else, then builds the Debian package in
# the build folder (cpack, without building again) and lints it. Needs the
# tools of `scripts/bootstrap.sh package`. Exits 1 on the first fault.
set -euo pipefail
[[ $# -eq 1 ]] || { echo "Usage: dist/check.sh <build-folder>" >&2; exit 2; }
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "dist/check.sh: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
share="$prefix/share"
program="$prefix/bin/kestrin"
for file in bin/kestrin share/applications/org.kestrin.Kestrin.desktop \
            share/metainfo/org.kestrin.Kestrin.metainfo.xml share/man/man6/kestrin.6.gz \
            share/icons/hicolor/scalable/apps/kestrin.svg share/doc/kestrin/copyright \
            share/doc/kestrin/README.md share/doc/kestrin/changelog.gz share/doc/kestrin/changelog.Debian.gz; do
  [[ -f "$prefix/$file" ]] || fail "the install tree lacks $file"
done
for size in 16 24 32 48 64 128 256 512; do
  [[ -f "$share/icons/hicolor/${size}x${size}/apps/kestrin.png" ]] || fail "no ${size}x${size} icon"
done
desktop-file-validate "$share/applications/org.kestrin.Kestrin.desktop"
appstreamcli validate --no-net "$share/metainfo/org.kestrin.Kestrin.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net "$share/metainfo/org.kestrin.Kestrin.metainfo.xml" ||
  fail "the metainfo does not validate"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$share/man/man6/kestrin.6.gz" 2>&1 >/dev/null)
[[ -z "$warnings" ]] || fail "the manual page renders with warnings: $warnings"

# Paths of this machine's folders, outside the debug information (which
# keeps them on purpose and which the package strips).
objcopy --strip-debug "$program" "$work/kestrin"
for folder in "$root" "$build"; do
  if grep -qaF "$folder/" "$work/kestrin"; then
    fail "the program holds the path $folder: $(grep -aoF "$folder/" "$work/kestrin" | head -1)"
  fi
done

# The tree alone: a home of its own and the checkout out of the search path.
home="$work/home"
mkdir -p "$home"
version=$(cd "$work" && env -i HOME="$home" PATH=/usr/bin:/bin "$program" --version)
[[ "$version" == "Kestrin "* ]] || fail "the installed program says '$version' to --version"
# The texts that name the release name the program's version.
number=${version#Kestrin }
zgrep -q "^\.TH KESTRIN 6 .* \"Kestrin $number\"" "$share/man/man6/kestrin.6.gz" || fail "the manual page is not of $number"
grep -q "<release version=\"$number\"" "$share/metainfo/org.kestrin.Kestrin.metainfo.xml" ||
  fail "the metainfo's release is not $number"
zgrep -q "^$number " "$share/doc/kestrin/changelog.gz" || fail "the change log has no entry for $number"

rm -f "$build"/kestrin_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
shopt -s nullglob
packages=("$build"/kestrin_*.deb)
[[ ${#packages[@]} -eq 1 ]] || fail "cpack made ${#packages[@]} packages"
depends=$(dpkg-deb -f "${packages[0]}" Depends)
[[ "$depends" == *libsdl2* ]] || fail "the package's dependencies name no SDL2 package: $depends"
listing=$(dpkg-deb -c "${packages[0]}")
[[ "$listing" == *" ./usr/games/kestrin"* ]] || fail "the package has no /usr/games/kestrin"
[[ "$listing" != *" ./usr/bin/"* ]] || fail "the package still has /usr/bin"
lintian --fail-on error --tag-display-limit 0 "${packages[0]}"
echo "dist/check.sh: $(basename "${packages[0]}") (Depends: $depends) and its install tree check out"
