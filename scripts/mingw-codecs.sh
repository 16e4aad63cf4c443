#!/usr/bin/env bash
# Builds bzip2, liblzma and libzstd as static libraries for both mingw-w64
# targets, from pinned Debian source packages (bookworm's own releases of the
# libraries the native build takes from the -dev packages), into a cache
# outside the source tree. A target whose stamp names the same versions is left
# as it is, so a second run costs nothing.
# Layout: $QZR_CODECS_DIR/<triple>/{include,lib} (cmake/QzrCodecs.cmake reads it).
set -euo pipefail

codecs_dir=${QZR_CODECS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quenda-zip-repair-codecs}
triples=(i686-w64-mingw32 x86_64-w64-mingw32)
sources=(bzip2=1.0.8-5 xz-utils=5.4.1-1+deb12u1 libzstd=1.5.4+dfsg2-5)
# liblzma's threads (Windows' own, from Vista on) decode an xz stream's blocks on every core.
lzma_threads=vista
stamp_text="${sources[*]} lzma-threads=$lzma_threads"

todo=()
for t in "${triples[@]}"; do
  if [ "$(cat "$codecs_dir/$t/stamp" 2>/dev/null)" != "$stamp_text" ]; then todo+=("$t"); fi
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
(cd "$work" && apt-get source -qq "${sources[@]}" >/dev/null)
src_of() { find "$work" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n 1; }
bzip2_src=$(src_of bzip2)
xz_src=$(src_of xz-utils)
zstd_src=$(src_of libzstd)
jobs=$(nproc)
[ "$jobs" -gt 2 ] && jobs=2

build_bzip2() {  # triple prefix
  local b="$work/bzip2-$1" f
  mkdir -p "$b" "$2/include" "$2/lib"
  for f in blocksort huffman crctable randtable compress decompress bzlib; do
    "$1-gcc-posix" -O2 -c "$bzip2_src/$f.c" -o "$b/$f.o"
  done
  "$1-ar" rcs "$2/lib/libbz2.a" "$b"/*.o
  cp "$bzip2_src/bzlib.h" "$2/include/"
}

build_lzma() {
  local b="$work/xz-$1"
  mkdir -p "$b"
  (cd "$b" && "$xz_src/configure" -q --host="$1" --prefix="$2" CC="$1-gcc-posix" \
    --disable-shared --enable-static --enable-threads="$lzma_threads" --disable-nls \
    --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links \
    --disable-scripts --disable-doc >/dev/null &&
    make -s -j"$jobs" -C src/liblzma >/dev/null && make -s -C src/liblzma install >/dev/null)
}

build_zstd() {
  local b="$work/zstd-$1"
  cp -r "$zstd_src" "$b"
  make -s -j"$jobs" -C "$b/lib" libzstd.a CC="$1-gcc-posix" AR="$1-ar" ZSTD_NO_ASM=1 \
    ZSTD_LEGACY_SUPPORT=0 >/dev/null
  cp "$b/lib/libzstd.a" "$2/lib/"
  cp "$b/lib/zstd.h" "$b/lib/zstd_errors.h" "$b/lib/zdict.h" "$2/include/"
}

for t in "${todo[@]}"; do
  echo "setup: building bzip2, liblzma and libzstd for $t" >&2
  prefix="$work/out-$t"
  build_bzip2 "$t" "$prefix"
  build_lzma "$t" "$prefix"
  build_zstd "$t" "$prefix"
  echo "$stamp_text" >"$prefix/stamp"
  rm -rf "$codecs_dir/$t.old"
  [ -d "$codecs_dir/$t" ] && mv "$codecs_dir/$t" "$codecs_dir/$t.old"
  mv "$prefix" "$codecs_dir/$t"
  rm -rf "$codecs_dir/$t.old"
done
