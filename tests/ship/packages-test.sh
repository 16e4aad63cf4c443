#!/usr/bin/env bash
# The packages of a Windows build as a user receives them: the sums match,
# the portable zip opens into one folder holding exactly the two programs and
# the manual, the programs in it carry their manifest and version, the
# manual is the one built, every program and the installer has an icon of
# every size, and the installer carries our manifest and the build's version.
# Usage: packages-test.sh PACKAGES_FOLDER BASE VERSION HELP_FILE
set -uo pipefail
packages=$1
base=$2
version=$3
help=$4
here=$(cd "$(dirname "$0")" && pwd)
# Nothing is written into the source tree.
export PYTHONDONTWRITEBYTECODE=1
failures=0
fail() {
  echo "packages-test: $*" >&2
  failures=$((failures + 1))
}

(cd "$packages" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the packages"
listed=$(cut -d' ' -f3 "$packages/SHA256SUMS" | sort)
[ "$listed" = "$(printf '%s\n' "$base-portable.zip" "$base-setup.exe" | sort)" ] ||
  fail "SHA256SUMS lists: $listed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
contents=$(unzip -Z1 "$packages/$base-portable.zip" | sort)
expected=$(printf '%s\n' "$base/" "$base/QuendaTools Zip Repair.chm" "$base/QuendaZipRepair.exe" \
  "$base/ziprepair.exe" | sort)
[ "$contents" = "$expected" ] || fail "the portable zip holds: $contents"
unzip -q "$packages/$base-portable.zip" -d "$work"
python3 "$here/check_identity.py" "$work/$base/QuendaZipRepair.exe" QuendaZipRepair "$version" ||
  fail "the portable QuendaZipRepair.exe"
python3 "$here/check_identity.py" "$work/$base/ziprepair.exe" ziprepair "$version" ||
  fail "the portable ziprepair.exe"
python3 "$here/check_imports.py" "$work/$base/QuendaZipRepair.exe" "$work/$base/ziprepair.exe" ||
  fail "the portable programs need a DLL that Windows does not have"
cmp -s "$work/$base/QuendaTools Zip Repair.chm" "$help" || fail "the portable manual is not the one built"

python3 "$here/check_icon.py" "$work/$base/QuendaZipRepair.exe" "$work/$base/ziprepair.exe" \
  "$packages/$base-setup.exe" || fail "a program or the installer lacks an icon of some size"
# The installer's own manifest (asInvoker, DPI aware, our identity) and version.
python3 "$here/check_identity.py" "$packages/$base-setup.exe" "$base-setup" "$version" ||
  fail "the installer's manifest or version"

setup_version=$(cd "$here" && python3 -c '
import sys
from peresources import RT_VERSION, PeImage, read_version
resources = PeImage(open(sys.argv[1], "rb").read()).resources()
print(*[read_version(data)["product"] for key, data in resources.items() if key[0] == RT_VERSION])
' "$packages/$base-setup.exe")
[ "$setup_version" = "$version.0" ] || fail "the installer's version is '$setup_version'"

[ $failures -eq 0 ] && echo "packages-test: sums, zip contents and versions as they should be"
[ $failures -eq 0 ]
