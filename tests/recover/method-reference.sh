#!/usr/bin/env bash
# What 7-Zip extracts from every archive of the method table, each into a
# folder named after the archive, for the method tests of both builds to
# compare with (the Windows ones cannot start 7z from under Wine).
# Usage: method-reference.sh <table> <corpus folder> <output folder>
set -euo pipefail
table=$1 corpus=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
grep -v '^#' "$table" | while IFS=$'\t' read -r _ archive; do
  [ -n "$archive" ] || continue
  7z x -y -bd -o"$out/$archive.d" "$corpus/$archive" >/dev/null
done
