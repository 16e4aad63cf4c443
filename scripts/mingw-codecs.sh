#!/usr/bin/env bash
# Builds bzip2, liblzma, libzstd and libdeflate as static libraries for both
# mingw-w64 targets, from pinned Debian source packages (bookworm's own releases
# of the libraries the native build takes from the -dev packages), into a cache
# outside the source tree. 7-Zip's PPMd var. I decoder, which no -dev package
# carries, is built the same way for the host too (the "native" target). The stamp of a target names each library built there
# with its version; only the libraries it does not name are built, so a second
# run costs nothing and a new pin builds only that library.
# Layout: $QZR_CODECS_DIR/<triple>/{include,lib} (cmake/QzrCodecs.cmake reads it).
set -euo pipefail

codecs_dir=${QZR_CODECS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quenda-zip-repair-codecs}
triples=(i686-w64-mingw32 x86_64-w64-mingw32 native)
sources=(bzip2=1.0.8-5 xz-utils=5.4.1-1+deb12u1 libzstd=1.5.4+dfsg2-5 libdeflate=1.14-1
  7zip=22.01+really26.01+dfsg-0+deb12u1)
# The host has the other libraries from Debian's -dev packages.
sources_for() {
  if [ "$1" = native ]; then printf '%s\n' "${sources[@]}" | grep '^7zip='; else printf '%s\n' "${sources[@]}"; fi
}
# liblzma's threads (Windows' own, from Vista on) decode an xz stream's blocks on every core.
lzma_threads=vista
# How the stamp names a source: with the build choices that change what it gives.
stamped() {
  if [ "${1%%=*}" = xz-utils ]; then echo "$1+threads-$lzma_threads"; else echo "$1"; fi
}
stamp_text() {  # triple
  local text
  text=$(sources_for "$1" | while read -r s; do stamped "$s"; done | tr '\n' ' ')
  echo "${text% }"
}

missing_in() {  # triple; prints the pinned sources its stamp does not name
  local built s
  built=" $(cat "$codecs_dir/$1/stamp" 2>/dev/null || true) "
  sources_for "$1" | while read -r s; do
    [[ "$built" == *" $(stamped "$s") "* ]] || echo "$s"
  done
}

todo=()
fetch=()
for t in "${triples[@]}"; do
  mapfile -t need < <(missing_in "$t")
  [ ${#need[@]} -eq 0 ] && continue
  todo+=("$t")
  for s in "${need[@]}"; do
    [[ " ${fetch[*]} " == *" $s "* ]] || fetch+=("$s")
  done
done
[ ${#todo[@]} -eq 0 ] && exit 0

# deb-src lines mirroring the binary ones, once, so that apt-get source works.
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if ! apt-get source --print-uris "${sources[0]}" >/dev/null 2>&1; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/qzr-deb-src.sources >/dev/null
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/qzr-deb-src.list >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update -qq
fi

mkdir -p "$codecs_dir"
work=$(mktemp -d "$codecs_dir/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source -qq "${fetch[@]}" >/dev/null)
src_of() { find "$work" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n 1; }
jobs=$(nproc)
[ "$jobs" -gt 2 ] && jobs=2

build_bzip2() {  # triple prefix
  local b="$work/bzip2-$1" bzip2_src f
  bzip2_src=$(src_of bzip2)
  mkdir -p "$b" "$2/include" "$2/lib"
  for f in blocksort huffman crctable randtable compress decompress bzlib; do
    "$1-gcc-posix" -O2 -c "$bzip2_src/$f.c" -o "$b/$f.o"
  done
  "$1-ar" rcs "$2/lib/libbz2.a" "$b"/*.o
  cp "$bzip2_src/bzlib.h" "$2/include/"
}

build_lzma() {
  local b="$work/xz-$1" xz_src
  xz_src=$(src_of xz-utils)
  mkdir -p "$b"
  (cd "$b" && "$xz_src/configure" -q --host="$1" --prefix="$2" CC="$1-gcc-posix" \
    --disable-shared --enable-static --enable-threads="$lzma_threads" --disable-nls \
    --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links \
    --disable-scripts --disable-doc >/dev/null &&
    make -s -j"$jobs" -C src/liblzma >/dev/null && make -s -C src/liblzma install >/dev/null)
}

build_zstd() {
  local b="$work/zstd-$1" zstd_src
  zstd_src=$(src_of libzstd)
  cp -r "$zstd_src" "$b"
  make -s -j"$jobs" -C "$b/lib" libzstd.a CC="$1-gcc-posix" AR="$1-ar" ZSTD_NO_ASM=1 \
    ZSTD_LEGACY_SUPPORT=0 >/dev/null
  cp "$b/lib/libzstd.a" "$2/lib/"
  cp "$b/lib/zstd.h" "$b/lib/zstd_errors.h" "$b/lib/zdict.h" "$2/include/"
}

# Plain C files with no configuration step; both cpu_features.c are compiled
# (each guards itself by architecture), under names that do not collide.
build_deflate() {
  local b="$work/deflate-$1" deflate_src f o
  deflate_src=$(src_of libdeflate)
  mkdir -p "$b"
  for f in "$deflate_src"/lib/*.c "$deflate_src"/lib/*/*.c; do
    o=${f#"$deflate_src/lib/"}
    "$1-gcc-posix" -O2 -std=c99 -I"$deflate_src" -c "$f" -o "$b/${o//\//-}.o"
  done
  "$1-ar" rcs "$2/lib/libdeflate.a" "$b"/*.o
  cp "$deflate_src/libdeflate.h" "$2/include/"
}

# The PPMd var. I decoder of 7-Zip's C sources (the model and its decoder,
# and the headers they include), each file checked to say it is in the public
# domain before it is compiled. Headers go to include/ppmd8, away from the
# other libraries' names.
build_ppmd() {
  local b="$work/ppmd-$1" c_src cc=gcc ar=ar f
  c_src=$(src_of 7zip)/C
  if [ "$1" != native ]; then cc="$1-gcc-posix" ar="$1-ar"; fi
  mkdir -p "$b" "$2/include/ppmd8" "$2/lib"
  for f in Ppmd8.c Ppmd8Dec.c Ppmd8.h Ppmd.h CpuArch.h 7zTypes.h Compiler.h Precomp.h; do
    if ! head -n 5 "$c_src/$f" | grep -q 'Public domain'; then
      echo "setup: $f of 7zip does not say it is in the public domain" >&2
      exit 1
    fi
  done
  for f in Ppmd8 Ppmd8Dec; do
    "$cc" -O2 -c "$c_src/$f.c" -o "$b/$f.o"
  done
  "$ar" rcs "$2/lib/libppmd8.a" "$b"/*.o
  cp "$c_src"/{Ppmd8.h,Ppmd.h,CpuArch.h,7zTypes.h,Compiler.h} "$2/include/ppmd8/"
}

# Each library is built into a fresh prefix and copied over the target's files
# before the stamp names it, so an interrupted run leaves a stamp that asks for
# the library again.
for t in "${todo[@]}"; do
  mapfile -t need < <(missing_in "$t")
  echo "setup: building ${need[*]} for $t" >&2
  prefix="$work/out-$t"
  mkdir -p "$prefix/include" "$prefix/lib"
  for s in "${need[@]}"; do
    case "${s%%=*}" in
      bzip2) build_bzip2 "$t" "$prefix" ;;
      xz-utils) build_lzma "$t" "$prefix" ;;
      libzstd) build_zstd "$t" "$prefix" ;;
      libdeflate) build_deflate "$t" "$prefix" ;;
      7zip) build_ppmd "$t" "$prefix" ;;
    esac
  done
  mkdir -p "$codecs_dir/$t"
  cp -r "$prefix"/. "$codecs_dir/$t"/
  stamp_text "$t" >"$codecs_dir/$t/stamp.new"
  mv "$codecs_dir/$t/stamp.new" "$codecs_dir/$t/stamp"
done
