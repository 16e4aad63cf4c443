"""Checks the icon Explorer, the taskbar and the Start menu show for a
Windows program: its first icon group has square images from 16 px (a small
icon at 100%) up to 256 px (a large view at 200%).
Usage: check_icon.py EXE...
Prints every fault found and exits 1 when there is one."""

import sys

# Nothing is written into the source tree when the tests run.
sys.dont_write_bytecode = True
from peresources import RT_GROUP_ICON, FormatError, PeImage, read_icon_sizes

SIDES_NEEDED = (16, 24, 32, 48, 256)


def icon_faults(path):
    with open(path, "rb") as f:
        groups = sorted(
            ((key, data) for key, data in PeImage(f.read()).resources().items()
             if key[0] == RT_GROUP_ICON),
            # Named groups come before numbered ones, as Windows orders them.
            key=lambda item: (not isinstance(item[0][1], str), item[0][1]))
    if not groups:
        return ["no icon"]
    sizes = read_icon_sizes(groups[0][1])
    sides = {w for w, h in sizes if w == h}
    return [f"its icon has no {side} px image (it has {sorted(sides)})"
            for side in SIDES_NEEDED if side not in sides]


def main(paths):
    faults = 0
    for path in paths:
        try:
            found = icon_faults(path)
        except (OSError, FormatError) as error:
            found = [f"cannot be read as a Windows program: {error}"]
        for fault in found:
            print(f"{path}: {fault}")
        faults += len(found)
    if faults == 0:
        print(f"icons of 16 to 256 px in {len(paths)} program(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
