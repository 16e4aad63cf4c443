#!/usr/bin/env bash
# The installer under Wine, in a scratch prefix of its own: for each install
# mode (the current user, all users) it installs silently, and the files,
# the Start-menu shortcut and the uninstall key are exactly the ones it
# should make; the installed ziprepair prints the version and the installed
# wizard opens its first page; a file of the user's is put in the program's
# folder; the silent uninstaller then leaves the prefix as it was apart from
# that file. Exits 77 (skipped) for a 32-bit installer where this kernel
# cannot run 32-bit Wine.
# Usage: install-test.sh SETUP.EXE VERSION [PICTURE.png]
set -uo pipefail
setup=$1
version=$2
picture=${3:-}
here=$(cd "$(dirname "$0")/../../scripts" && pwd)
# shellcheck source=scripts/wine-lib.sh
. "$here/wine-lib.sh"

machine=$(qzr_pe_machine "$setup")
if [ "$machine" = 386 ] && ! qzr_can_run_wine32; then
  echo "install-test: this kernel cannot run 32-bit Wine; the win64 build's installer is tested" >&2
  exit 77
fi

failures=0
fail() {
  echo "install-test: $*" >&2
  failures=$((failures + 1))
}

# A copy of the prefix made once for the tests, without the virtual desktop,
# so that the wizard's page is an X window of its own; a display of its own.
qzr_wine_env "$machine"
scratch=$(mktemp -d)
cp -a "$WINEPREFIX" "$scratch/prefix"
export WINEPREFIX=$scratch/prefix
wineserver=${WINE%/*}/wineserver
unset DISPLAY
qzr_ensure_display
trap 'qzr_cleanup; rm -rf "$scratch"' EXIT
"$WINE" reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f >/dev/null 2>&1
"$wineserver" -w

drive=$WINEPREFIX/drive_c
key='Software\Microsoft\Windows\CurrentVersion\Uninstall\QuendaZipRepair'
title="QuendaTools Zip Repair v${version%.*}"

# Every file and link under C:, the user's name made USER; Wine's own
# temporary files and the registry files are not the installer's.
snapshot() {
  (cd "$drive" && find . \( -type f -o -type l \) -print) | sed -E 's#^\./users/[^/]+/#./users/USER/#' |
    grep -v -E '^\./windows/|/AppData/Local/Temp/|^\./users/USER/Temp/' | sort
}

# Waits until every process of the prefix has ended (the uninstaller runs
# on from a copy of itself after the first process ends).
settle() {
  "$wineserver" -w
}

before=$(snapshot)

for mode in CurrentUser AllUsers; do
  echo "install-test: /$mode" >&2
  if [ $mode = CurrentUser ]; then
    folder=./users/USER/AppData/Local/Programs/QuendaTools\ Zip\ Repair
    shortcut=./users/USER/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/QuendaTools\ Zip\ Repair.lnk
    hive=HKCU
  else
    folder=./Program\ Files/QuendaTools\ Zip\ Repair
    [ "$machine" = 386 ] && [ -d "$drive/Program Files (x86)" ] && folder=./Program\ Files\ \(x86\)/QuendaTools\ Zip\ Repair
    shortcut=./ProgramData/Microsoft/Windows/Start\ Menu/Programs/QuendaTools\ Zip\ Repair.lnk
    hive=HKLM
  fi

  "$WINE" "$setup" /S /$mode >/dev/null 2>&1 || fail "/$mode: the installer failed"
  settle
  installed=$(comm -13 <(echo "$before") <(snapshot))
  expected=$(printf '%s\n' "$folder/QuendaTools Zip Repair.chm" "$folder/QuendaZipRepair.exe" \
    "$folder/Uninstall.exe" "$folder/ziprepair.exe" "$shortcut" | sort)
  if [ "$installed" != "$expected" ]; then
    fail "/$mode: installed files differ from the expected ones:"
    diff <(echo "$expected") <(echo "$installed") >&2
  fi
  if ! "$WINE" reg query "$hive\\$key" /v DisplayVersion 2>/dev/null | grep -q "REG_SZ *$version"; then
    fail "/$mode: no uninstall key in $hive with version $version"
  fi

  # Resolve the user's real folder name for the Unix side.
  unix_folder=$(cd "$drive" && compgen -G "$(sed -E 's#/USER/#/*/#' <<<"$folder")" | head -n 1)
  [ -n "$unix_folder" ] || { fail "/$mode: nothing installed"; continue; }
  windows_folder="C:\\$(sed -e 's#^\./##' -e 's#/#\\#g' <<<"$unix_folder")"
  printed=$("$WINE" "$windows_folder\\ziprepair.exe" --version 2>/dev/null | tr -d '\r')
  [ "$printed" = "ziprepair $version" ] || fail "/$mode: installed ziprepair printed '$printed'"

  if [ $mode = CurrentUser ]; then
    "$WINE" "$windows_folder\\QuendaZipRepair.exe" >/dev/null 2>&1 &
    page=
    for _ in $(seq 100); do
      page=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
      [ -n "$page" ] && break
      sleep 0.3
    done
    if [ -z "$page" ]; then
      fail "the installed wizard showed no page \"$title\""
    else
      sleep 1.5
      [ -n "$picture" ] && import -window "$page" "$picture"
      # The first page, and not a message box: the page's size.
      width=$(xdotool getwindowgeometry --shell "$page" | sed -n 's/^WIDTH=//p')
      [ "${width:-0}" -ge 600 ] || fail "the installed wizard's window is $width pixels wide"
    fi
    "$wineserver" -k
    settle
  fi

  # A file of the user's in the program's folder: recovered archives saved
  # there are not the uninstaller's to take.
  mkdir -p "$drive/$unix_folder/Recovered"
  echo "kept" >"$drive/$unix_folder/Recovered/holiday_repaired.zip"

  "$WINE" "$windows_folder\\Uninstall.exe" /S >/dev/null 2>&1 || fail "/$mode: the uninstaller failed"
  settle
  left=$(comm -13 <(echo "$before") <(snapshot))
  if [ "$left" != "$folder/Recovered/holiday_repaired.zip" ]; then
    fail "/$mode: after the uninstaller, other than the user's file:"
    echo "$left" >&2
  fi
  if "$WINE" reg query "$hive\\$key" >/dev/null 2>&1; then
    fail "/$mode: the uninstall key is still in $hive"
  fi
  rm -rf "${drive:?}/$unix_folder"
  before=$(snapshot)
done

[ $failures -eq 0 ] && echo "install-test: both modes install, run and uninstall cleanly" >&2
[ $failures -eq 0 ]
