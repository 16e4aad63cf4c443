"""Checks what Windows reads from one of our programs before running it: a
single manifest (common controls 6, asInvoker, Windows 7 to 11, DPI aware)
and a version resource carrying the build's version number.
Usage: check_identity.py EXE FILE_NAME VERSION   (VERSION as "2.0.0")
Prints every fault found and exits 1 when there is one."""

import sys
import xml.etree.ElementTree as ElementTree

# Nothing is written into the source tree when the tests run.
sys.dont_write_bytecode = True
from peresources import RT_MANIFEST, RT_VERSION, FormatError, PeImage, read_version

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
WINDOWS_7 = "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
COMMON_CONTROLS = "Microsoft.Windows.Common-Controls"
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1


def manifest_faults(text, version):
    faults = []
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        return [f"manifest is not XML: {error}"]
    identity = root.find(ASM_V1 + "assemblyIdentity")
    if identity is None or identity.get("version") != version + ".0":
        faults.append(f"manifest's own version is not {version}.0")
    controls = [
        a for a in root.iter(ASM_V1 + "assemblyIdentity") if a.get("name") == COMMON_CONTROLS
    ]
    if not controls or controls[0].get("version") != "6.0.0.0":
        faults.append("manifest asks for no common controls version 6")
    levels = [e.get("level") for e in root.iter(ASM_V3 + "requestedExecutionLevel")]
    if levels != ["asInvoker"]:
        faults.append(f"execution level is {levels}, not asInvoker")
    systems = {e.get("Id") for e in root.iter(COMPATIBILITY + "supportedOS")}
    for name, guid in (("Windows 7", WINDOWS_7), ("Windows 10 and 11", WINDOWS_10_AND_11)):
        if guid not in systems:
            faults.append(f"{name} is not among the supported systems")
    aware = [(e.text or "").strip().lower() for e in root.iter(SETTINGS_2005 + "dpiAware")]
    awareness = [(e.text or "").strip().lower() for e in root.iter(SETTINGS_2016 + "dpiAwareness")]
    if aware != ["true"] and not any(a in ("system", "permonitor", "permonitorv2") for a in awareness):
        faults.append("manifest declares no DPI awareness")
    return faults


def version_faults(data, file_name, version):
    faults = []
    info = read_version(data)
    for kind in ("file", "product"):
        if info[kind] != version + ".0":
            faults.append(f"fixed {kind} version is {info[kind]}, not {version}.0")
    strings = {name: value for (_, name), value in info["strings"].items()}
    expected = {
        "FileVersion": version,
        "ProductVersion": version,
        "OriginalFilename": file_name + ".exe",
        "InternalName": file_name,
        "ProductName": "QuendaTools Zip Repair",
    }
    for name, want in expected.items():
        if strings.get(name) != want:
            faults.append(f"{name} is {strings.get(name)!r}, not {want!r}")
    if not strings.get("FileDescription", "").startswith("QuendaTools Zip Repair"):
        faults.append(f"FileDescription is {strings.get('FileDescription')!r}")
    if not strings.get("LegalCopyright", "").startswith("Copyright (C) "):
        faults.append(f"LegalCopyright is {strings.get('LegalCopyright')!r}")
    return faults


def main(exe, file_name, version):
    with open(exe, "rb") as f:
        image = PeImage(f.read())
    resources = image.resources()
    faults = []
    manifests = [(key, data) for key, data in resources.items() if key[0] == RT_MANIFEST]
    if len(manifests) != 1:
        faults.append(f"{len(manifests) or 'no'} manifest resources, not one")
    elif manifests[0][0][1] != CREATEPROCESS_MANIFEST_RESOURCE_ID:
        faults.append(f"the manifest has id {manifests[0][0][1]}, not the one a process reads")
    else:
        faults += manifest_faults(manifests[0][1], version)
    versions = [data for key, data in resources.items() if key[0] == RT_VERSION]
    if len(versions) != 1:
        faults.append(f"{len(versions) or 'no'} version resources, not one")
    else:
        faults += version_faults(versions[0], file_name, version)
    for fault in faults:
        print(f"{exe}: {fault}")
    if not faults:
        print(f"{exe}: manifest and version {version} as they should be")
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    try:
        sys.exit(main(*sys.argv[1:]))
    except (OSError, FormatError) as error:
        sys.exit(f"{sys.argv[1]}: {error}")
