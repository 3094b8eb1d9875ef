#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kestrin need, and only
# when something is missing. Quiet when everything is already there.
#   bootstrap.sh [clang|fuzz|package]
#     clang, fuzz: also clang with its sanitizer and libFuzzer runtimes (the
#                  test build and the fuzzers)
#     package:     also the tools that build the Debian package and check it
#                  and its install tree (dist/check.sh)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config lld ccache
  libsdl2-dev libx11-dev libgl-dev libgl1-mesa-dri
  zlib1g-dev libvorbis-dev libogg-dev libmd-dev libadplug-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool
)
if [[ "${1:-}" == clang || "${1:-}" == fuzz ]]; then
  packages+=(clang libclang-rt-dev)
fi
if [[ "${1:-}" == package ]]; then
  packages+=(dpkg-dev file binutils gzip lintian desktop-file-utils appstream man-db)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
