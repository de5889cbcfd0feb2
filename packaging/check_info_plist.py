#!/usr/bin/python3
"""Checks a configured Info.plist: it parses, and it holds every key the app bundle needs
with the values the build gave it. Usage: check_info_plist.py PLIST VERSION MIN_MACOS"""
import plistlib
import sys

path, version, minimum = sys.argv[1:4]
with open(path, "rb") as f:
    info = plistlib.load(f)

expected = {
    "CFBundleIdentifier": "app.velmora.Velmora",
    "CFBundleName": "Velmora",
    "CFBundleDisplayName": "Velmora",
    "CFBundleExecutable": "Velmora",
    "CFBundleIconFile": "Velmora",
    "CFBundlePackageType": "APPL",
    "CFBundleShortVersionString": version,
    "CFBundleVersion": version,
    "LSMinimumSystemVersion": minimum,
    "LSArchitecturePriority": ["arm64"],
    "LSRequiresNativeExecution": True,
    "LSApplicationCategoryType": "public.app-category.developer-tools",
    "NSHighResolutionCapable": True,
    "NSPrincipalClass": "NSApplication",
}
wrong = [f"{key}: {info.get(key)!r}, expected {value!r}" for key, value in expected.items() if info.get(key) != value]
leftover = [f"{key}: {value!r}" for key, value in info.items() if isinstance(value, str) and "@" in value]
if wrong or leftover:
    print("Info.plist is not as the bundle needs it:", *wrong, *leftover, sep="\n  ")
    sys.exit(1)
print(f"Info.plist parses and holds all {len(expected)} keys")
