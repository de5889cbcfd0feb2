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
# macOS charges the camera and microphone use of a child (the emulator) to the app that
# started it, and asks with these sentences; a missing one ends the child at first use.
for key in ("NSCameraUsageDescription", "NSMicrophoneUsageDescription", "NSLocalNetworkUsageDescription"):
    text = info.get(key)
    if not isinstance(text, str) or not text.strip().endswith("."):
        wrong.append(f"{key}: {text!r}, expected a sentence")
# Under the App Sandbox the emulator's hypervisor start fails: the app must not ask for it.
if info.get("com.apple.security.app-sandbox"):
    wrong.append("com.apple.security.app-sandbox: the app must not be sandboxed")
leftover = [f"{key}: {value!r}" for key, value in info.items() if isinstance(value, str) and "@" in value]
if wrong or leftover:
    print("Info.plist is not as the bundle needs it:", *wrong, *leftover, sep="\n  ")
    sys.exit(1)
print(f"Info.plist parses and holds all {len(expected) + 3} keys")
