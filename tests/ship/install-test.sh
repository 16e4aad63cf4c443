#!/usr/bin/env bash
# The installer and the portable zip under Wine, in a scratch prefix of their
# own: the portable programs start; each install mode (the current user, all users) installs silently
# the files, Start-menu shortcut and uninstall key it should, its ziprepair
# prints the version and the installed wizard opens its first page; both
# modes are installed side by side and uninstalled in both orders, each
# uninstaller taking exactly its own installation and leaving the other
# whole; a file of the user's put in a program folder stays. (That the
# programs need no DLL beyond Windows' own is checked from their import
# tables, check_imports.py: this Wine loads its own zlib1.dll into every
# process, so a prefix without one runs nothing at all.) Exits 77 (skipped)
# for a 32-bit installer where this kernel cannot run 32-bit Wine.
# Usage: install-test.sh SETUP.EXE PORTABLE.ZIP VERSION [PICTURE.png]
set -uo pipefail
setup=$1
portable=$2
version=$3
picture=${4:-}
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

# The folder (as in a snapshot), shortcut and registry hive of a mode.
folder_of() {
  if [ "$1" = CurrentUser ]; then
    echo "./users/USER/AppData/Local/Programs/QuendaTools Zip Repair"
  elif [ "$machine" = 386 ] && [ -d "$drive/Program Files (x86)" ]; then
    echo "./Program Files (x86)/QuendaTools Zip Repair"
  else
    echo "./Program Files/QuendaTools Zip Repair"
  fi
}
shortcut_of() {
  if [ "$1" = CurrentUser ]; then
    echo "./users/USER/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/QuendaTools Zip Repair.lnk"
  else
    echo "./ProgramData/Microsoft/Windows/Start Menu/Programs/QuendaTools Zip Repair.lnk"
  fi
}
hive_of() { if [ "$1" = CurrentUser ]; then echo HKCU; else echo HKLM; fi; }
# What an installation of the mode adds to a snapshot.
files_of() {
  local folder
  folder=$(folder_of "$1")
  printf '%s\n' "$folder/QuendaTools Zip Repair.chm" "$folder/QuendaZipRepair.exe" \
    "$folder/Uninstall.exe" "$folder/ziprepair.exe" "$(shortcut_of "$1")"
}
# The folder as Windows and as this script see it.
unix_folder_of() { (cd "$drive" && compgen -G "$(sed -E 's#/USER/#/*/#' <<<"$(folder_of "$1")")" | head -n 1); }
windows_folder_of() { echo "C:\\$(sed -e 's#^\./##' -e 's#/#\\#g' <<<"$(unix_folder_of "$1")")"; }

# Waits for the wizard's first page; checks that it is a page and not a
# message box, and keeps a picture of it when asked.
wizard_opens() {
  local what=$1 exe=$2 page=
  "$WINE" "$exe" >/dev/null 2>&1 &
  for _ in $(seq 100); do
    page=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
    [ -n "$page" ] && break
    sleep 0.3
  done
  if [ -z "$page" ]; then
    fail "$what showed no page \"$title\""
  else
    sleep 1.5
    [ -n "$picture" ] && [ "$what" = "the installed wizard" ] && import -window "$page" "$picture"
    local width
    width=$(xdotool getwindowgeometry --shell "$page" | sed -n 's/^WIDTH=//p')
    [ "${width:-0}" -ge 600 ] || fail "$what's window is $width pixels wide"
  fi
  "$wineserver" -k
  settle
}

ziprepair_runs() {
  local printed
  printed=$("$WINE" "$2" --version 2>/dev/null | tr -d '\r')
  [ "$printed" = "ziprepair $version" ] || fail "$1 printed '$printed'"
}

# The installation of the mode is whole: files, shortcut and key.
expect_whole() {
  local mode=$1 when=$2 now missing
  now=$(snapshot)
  missing=$(comm -23 <(files_of "$mode" | sort) <(echo "$now"))
  [ -z "$missing" ] || fail "/$mode $when: missing $missing"
  "$WINE" reg query "$(hive_of "$mode")\\$key" /v DisplayVersion 2>/dev/null | grep -q "REG_SZ *$version" ||
    fail "/$mode $when: no uninstall key in $(hive_of "$mode") with version $version"
}

# Nothing of the mode's installation is left but the user's file.
expect_gone() {
  local mode=$1 when=$2 folder
  folder=$(folder_of "$mode")
  local left
  left=$(snapshot | grep -F -e "$folder/" -e "$(shortcut_of "$mode")")
  [ "$left" = "$folder/Recovered/holiday_repaired.zip" ] ||
    fail "/$mode $when: left other than the user's file: $left"
  if "$WINE" reg query "$(hive_of "$mode")\\$key" >/dev/null 2>&1; then
    fail "/$mode $when: the uninstall key is still in $(hive_of "$mode")"
  fi
}

install() {
  "$WINE" "$setup" /S "/$1" >/dev/null 2>&1 || fail "/$1: the installer failed"
  settle
  # A file of the user's in the program's folder: recovered archives saved
  # there are not the uninstaller's to take.
  local folder
  folder=$(unix_folder_of "$1")
  [ -n "$folder" ] || { fail "/$1: nothing installed"; return; }
  mkdir -p "$drive/$folder/Recovered"
  echo "kept" >"$drive/$folder/Recovered/holiday_repaired.zip"
}

uninstall() {
  "$WINE" "$(windows_folder_of "$1")\\Uninstall.exe" /S >/dev/null 2>&1 || fail "/$1: the uninstaller failed"
  settle
}

# Removes what is left of both modes, so that the next round starts clean.
clear_left() {
  local mode folder
  for mode in CurrentUser AllUsers; do
    folder=$(unix_folder_of "$mode")
    [ -n "$folder" ] && rm -rf "${drive:?}/$folder"
  done
}

# The portable programs, unpacked where a user would.
mkdir -p "$drive/Portable"
unzip -q "$portable" -d "$drive/Portable" || fail "the portable zip does not unpack"
portable_folder=$(cd "$drive/Portable" && ls -d -- */ | head -n 1)
portable_folder=${portable_folder%/}
ziprepair_runs "the portable ziprepair" "C:\\Portable\\$portable_folder\\ziprepair.exe"
wizard_opens "the portable wizard" "C:\\Portable\\$portable_folder\\QuendaZipRepair.exe"
rm -rf "${drive:?}/Portable"

before=$(snapshot)

# Each mode alone: exactly its files, and its programs run.
for mode in CurrentUser AllUsers; do
  echo "install-test: /$mode" >&2
  install "$mode"
  installed=$(comm -13 <(echo "$before") <(snapshot) | grep -v '/Recovered/holiday_repaired.zip$')
  if [ "$installed" != "$(files_of "$mode" | sort)" ]; then
    fail "/$mode: installed files differ from the expected ones:"
    diff <(files_of "$mode" | sort) <(echo "$installed") >&2
  fi
  expect_whole "$mode" "installed"
  ziprepair_runs "/$mode: the installed ziprepair" "$(windows_folder_of "$mode")\\ziprepair.exe"
  [ "$mode" = CurrentUser ] && wizard_opens "the installed wizard" "$(windows_folder_of "$mode")\\QuendaZipRepair.exe"
  uninstall "$mode"
  expect_gone "$mode" "uninstalled"
  clear_left
done

# Both side by side, then uninstalled in each order.
for first in AllUsers CurrentUser; do
  if [ "$first" = AllUsers ]; then second=CurrentUser; else second=AllUsers; fi
  echo "install-test: both installed, /$first uninstalled first" >&2
  install CurrentUser
  install AllUsers
  uninstall "$first"
  expect_gone "$first" "uninstalled first"
  expect_whole "$second" "after /$first was uninstalled"
  uninstall "$second"
  expect_gone "$second" "uninstalled second"
  clear_left
done

after=$(snapshot)
[ "$after" = "$before" ] || {
  fail "the prefix differs from before the installations:"
  diff <(echo "$before") <(echo "$after") >&2
}

[ $failures -eq 0 ] &&
  echo "install-test: both packages run; both modes install and uninstall cleanly and independently" >&2
[ $failures -eq 0 ]
