#!/usr/bin/env bash
# Takes a damaged archive through the wizard's output page in both modes
# (the GUI test program leaves the output in a folder), then judges the
# output with other programs: the repaired archive must pass unzip -t, 7z t
# and Python's zipfile and hold the intact files byte for byte; the extracted
# folder must equal the files the archive holds, empty ones and folders too.
# Usage: save-tools.sh GUI_TEST_EXE
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
gui_test=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

windows_path="Z:$(sed 's#/#\\#g' <<<"$work")"
QZR_SAVE_OUTPUT=$windows_path "$here/../../scripts/wine-run.sh" "$gui_test" \
  --gtest_filter='SaveForToolsTest.*' --gtest_brief=1
rc=$?
[ "$rc" -eq 77 ] && exit 77
[ "$rc" -eq 0 ] || { echo "save-tools: the wizard run failed ($rc)" >&2; exit 1; }

repaired=$work/standard/damaged_repaired.zip
status=0
check() {
  local what=$1
  shift
  if "$@" >"$work/log" 2>&1; then
    echo "save-tools: $what: ok"
  else
    echo "save-tools: $what: FAILED" >&2
    cat "$work/log" >&2
    status=1
  fi
}
check "unzip -t" unzip -t "$repaired"
check "7z t" 7z t "$repaired"
check "zipfile" python3 - "$repaired" "$work/expected" <<'PY'
import os, sys, zipfile
archive, expected = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive) as z:
    bad = z.testzip()
    assert bad is None, f"bad CRC in {bad}"
    names = [n for n in z.namelist() if not n.endswith("/")]
    for name in ("readme.txt", "docs/data.bin"):
        assert name in names, f"{name} missing from {names}"
        with open(os.path.join(expected, name), "rb") as f:
            assert z.read(name) == f.read(), f"{name} differs"
PY
check "extracted files" diff -r "$work/expected" "$work/advanced/damaged"
exit $status
