#!/usr/bin/env bash
# Installs every Debian package the two builds and the tests need, and only
# what is missing, so running it again is cheap.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev
  zlib1g-dev googletest
  libbz2-dev liblzma-dev libzstd-dev libdeflate-dev dpkg-dev
  wine wine64 wine32:i386 xvfb x11-utils xdotool
  imagemagick fp-utils
  zip unzip p7zip-full libarchive-tools python3
  nsis
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The compression libraries for the Windows builds, from the same Debian versions,
# and 7-Zip's PPMd decoder for every build.
bash "$(dirname "$0")/mingw-codecs.sh"
