"""Checks that a Windows program needs no DLL beyond Windows' own: on a clean
machine a missing DLL stops the program before its first line runs, and
neither package ships one.
Usage: check_imports.py EXE...
Prints each DLL that Windows does not have and exits 1 when there is one."""

import sys

# Nothing is written into the source tree when the tests run.
sys.dont_write_bytecode = True
from peresources import FormatError, PeImage

# What every Windows from 7 on has in System32 (and what the programs use).
WINDOWS_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "dwmapi.dll",
    "gdi32.dll", "imm32.dll", "kernel32.dll", "msimg32.dll", "msvcrt.dll", "ntdll.dll",
    "ole32.dll", "oleaut32.dll", "rpcrt4.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
    "uxtheme.dll", "version.dll", "winmm.dll", "ws2_32.dll",
}


def foreign_imports(path):
    with open(path, "rb") as f:
        return [n for n in PeImage(f.read()).imports() if n.lower() not in WINDOWS_DLLS]


def main(paths):
    faults = 0
    for path in paths:
        try:
            foreign = foreign_imports(path)
        except (OSError, FormatError) as error:
            print(f"{path}: cannot be read as a Windows program: {error}")
            faults += 1
            continue
        for name in foreign:
            print(f"{path} imports {name}, which Windows does not have")
        faults += len(foreign)
    if faults == 0:
        print(f"only Windows' own DLLs imported by {len(paths)} program(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
