"""The remote package catalogue that the fake sdkmanager offers, the licences, the phone
models of avdmanager, and reading and writing installed packages in an SDK folder."""

import hashlib
import os
import re

from . import cmdline, common

SDK_LICENSE = "android-sdk-license"
PREVIEW_LICENSE = "android-sdk-preview-license"

LICENSES = {
    "android-googletv-license": "Terms and Conditions\n\nThis is the Google TV Add-on for the Android Software Development Kit License Agreement.\n\n1. Introduction\n\n1.1 The Google TV Add-on for the Android Software Development Kit (referred to in this License Agreement as the \"Google TV Add-on\" including the Android system files, packaged APIs, and Google APIs add-ons) is licensed to you subject to the terms of this License Agreement.",
    "android-sdk-arm-dbt-license": "Terms and Conditions\n\nThis is the Android Software Development Kit License Agreement\n\n1. Introduction\n\n1.1 The Android Software Development Kit (referred to in the License Agreement as the \"SDK\" including the Android system files, packaged APIs, and Google APIs add-ons) is licensed to you subject to the terms of the License Agreement.\n\n2. Binary translation: the ARM system images may contain binary translation software.",
    SDK_LICENSE: "Terms and Conditions\n\nThis is the Android Software Development Kit License Agreement\n\n1. Introduction\n\n1.1 The Android Software Development Kit (referred to in the License Agreement as the \"SDK\" including the Android system files, packaged APIs, and Google APIs add-ons) is licensed to you subject to the terms of the License Agreement. The License Agreement forms a legally binding contract between you and Google in relation to your use of the SDK.\n\n1.2 \"Android\" means the Android software stack for devices, as made available under the Android Open Source Project.",
    PREVIEW_LICENSE: "To get started with the Android SDK Preview, you must agree to the following terms and conditions. As described below, please note that this is a preview version of the Android SDK, subject to change, that you use at your own risk. The Android SDK Preview is not a stable release, and may contain errors and defects that can result in serious damage to your computer systems, devices and data.",
    "google-gdk-license": "Terms and Conditions\n\nThis is the Glass Development Kit License Agreement.\n\n1. Introduction\n\n1.1 The Glass Development Kit (referred to in this License Agreement as the \"GDK\") is licensed to you subject to the terms of this License Agreement.",
}


def license_hash(license_id):
    return hashlib.sha1(LICENSES[license_id].encode("utf-8")).hexdigest()


def license_accepted(sdk, license_id):
    text = common.read_text(os.path.join(sdk, "licenses", license_id))
    return text is not None and license_hash(license_id) in text.split()


def accept_license(sdk, license_id):
    path = os.path.join(sdk, "licenses", license_id)
    existing = common.read_text(path, "")
    lines = [line for line in existing.split("\n") if line.strip()]
    if license_hash(license_id) not in lines:
        lines.append(license_hash(license_id))
    common.write_text(path, "\n" + "\n".join(lines))


# (path, version, description); the licence of each follows from its path.
_BASE = [
    ("build-tools;34.0.0", "34.0.0", "Android SDK Build-Tools 34"),
    ("build-tools;35.0.0", "35.0.0", "Android SDK Build-Tools 35"),
    ("cmdline-tools;latest", "16.0", "Android SDK Command-line Tools (latest)"),
    ("emulator", "35.2.10", "Android Emulator"),
    ("extras;google;auto", "2.0", "Android Auto Desktop Head Unit Emulator"),
    ("platform-tools", "35.0.2", "Android SDK Platform-Tools"),
    ("platforms;android-33", "3", "Android SDK Platform 33"),
    ("platforms;android-34", "3", "Android SDK Platform 34"),
    ("platforms;android-35", "2", "Android SDK Platform 35"),
    ("platforms;android-36", "2", "Android SDK Platform 36"),
    ("platforms;android-Baklava", "1", "Android SDK Platform Baklava"),
    ("sources;android-35", "1", "Sources for Android 35"),
]

_TAG_NAMES = {
    "default": "",
    "google_apis": "Google APIs ",
    "google_apis_playstore": "Google Play ",
    "google_apis_playstore_ps16k": "Google Play 16 KB Page Size ",
    "aosp_atd": "AOSP ATD ",
    "android-wear": "Wear OS 5 ",
    "google-tv": "Google TV ",
    "android-automotive": "Android Automotive ",
}

_ABI_NAMES = {"arm64-v8a": "ARM 64 v8a", "x86_64": "Intel x86_64 Atom"}

# (platform, tag, abi, revision)
_IMAGES = [
    ("android-33", "default", "arm64-v8a", "3"),
    ("android-33", "google_apis", "arm64-v8a", "17"),
    ("android-33", "google_apis_playstore", "arm64-v8a", "9"),
    ("android-33", "google_apis", "x86_64", "17"),
    ("android-34", "android-wear", "arm64-v8a", "4"),
    ("android-34", "aosp_atd", "arm64-v8a", "2"),
    ("android-34", "default", "arm64-v8a", "4"),
    ("android-34", "google-tv", "arm64-v8a", "3"),
    ("android-34", "google_apis", "arm64-v8a", "14"),
    ("android-34", "google_apis", "x86_64", "14"),
    ("android-34", "google_apis_playstore", "arm64-v8a", "14"),
    ("android-34", "google_apis_playstore", "x86_64", "14"),
    ("android-34-ext12", "google_apis", "arm64-v8a", "1"),
    ("android-34-ext12", "google_apis_playstore", "arm64-v8a", "1"),
    ("android-35", "default", "arm64-v8a", "2"),
    ("android-35", "google_apis", "arm64-v8a", "9"),
    ("android-35", "google_apis", "x86_64", "9"),
    ("android-35", "google_apis_playstore", "arm64-v8a", "9"),
    ("android-35", "google_apis_playstore", "x86_64", "9"),
    ("android-35", "google_apis_playstore_ps16k", "arm64-v8a", "5"),
    ("android-35-ext15", "google_apis_playstore", "arm64-v8a", "1"),
    ("android-36", "google_apis", "arm64-v8a", "3"),
    ("android-36", "google_apis_playstore", "arm64-v8a", "3"),
    ("android-36", "google_apis_playstore", "x86_64", "3"),
    ("android-Baklava", "google_apis", "arm64-v8a", "1"),
    ("android-Baklava", "google_apis_playstore", "arm64-v8a", "1"),
]


def image_path(platform, tag, abi):
    return "system-images;%s;%s;%s" % (platform, tag, abi)


def _image_description(platform, tag, abi):
    if platform.startswith("android-") and not platform[8:10].isdigit():
        return "%s%s System Image" % (_TAG_NAMES.get(tag, tag + " "), _ABI_NAMES.get(abi, abi)) + " (preview)"
    return "%s%s System Image" % (_TAG_NAMES.get(tag, tag + " "), _ABI_NAMES.get(abi, abi))


def remote_packages():
    """Every package of the catalogue as (path, version, description), sorted by path."""
    rows = [(p, cmdline.revision() if p == "cmdline-tools;latest" else v, d) for p, v, d in _BASE]
    for platform, tag, abi, rev in _IMAGES:
        rows.append((image_path(platform, tag, abi), rev, _image_description(platform, tag, abi)))
    return sorted(rows)


def find_remote(path):
    for row in remote_packages():
        if row[0] == path:
            return row
    return None


ARM_LICENSE = "android-sdk-arm-dbt-license"


def license_of(path):
    """The licence a package is published under: arm64 system images under the ARM one
    (Google's image listings name android-sdk-arm-dbt-license for them), previews under
    the preview licence, everything else under the SDK licence."""
    if "Baklava" in path:
        return PREVIEW_LICENSE
    if path.startswith("system-images;") and path.endswith(";arm64-v8a"):
        return ARM_LICENSE
    return SDK_LICENSE


def location_of(path):
    """The folder under the SDK root of a package path."""
    return path.replace(";", "/")


# ---- installed packages: a folder with a package.xml, as the real tools keep them ------

PACKAGE_XML = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<ns2:repository xmlns:ns2="http://schemas.android.com/repository/android/common/02" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<license id="{license}" type="text">{license_text}</license>
<localPackage path="{path}" obsolete="false">
<revision>{revision}</revision>
<display-name>{name}</display-name>
<uses-license ref="{license}"/>
</localPackage>
</ns2:repository>
"""


def _revision_xml(version):
    parts = version.split(".")
    names = ["major", "minor", "micro"]
    return "".join("<%s>%s</%s>" % (names[i], p, names[i]) for i, p in enumerate(parts[:3]))


def package_path_at(folder):
    """The package path that the package.xml in folder names, or None."""
    m = _PKG_RE.search(common.read_text(os.path.join(folder, "package.xml"), ""))
    return m.group(1) if m else None


def install_folder(sdk, path):
    """Where an install of path goes: its own folder, unless something that is not that
    package is already there (a folder copied in by hand has no package.xml); then, as the
    real tools do, the first free one of <folder>-2, <folder>-3, ... ."""
    folder = os.path.join(sdk, location_of(path))
    if not os.path.lexists(folder) or package_path_at(folder) == path:
        return folder
    n = 2
    while True:
        other = "%s-%d" % (folder, n)
        if not os.path.lexists(other) or package_path_at(other) == path:
            return other
        n += 1


def write_package(sdk, path, version=None, description=None, folder=None):
    """Creates the folder of a package with its package.xml (in its own place unless
    folder is given); returns the folder."""
    remote = find_remote(path)
    if version is None:
        version = remote[1] if remote else "1"
    if description is None:
        description = remote[2] if remote else path
    folder = folder or os.path.join(sdk, location_of(path))
    common.ensure_dir(folder)
    lic = license_of(path)
    xml = PACKAGE_XML.format(license=lic, license_text="", path=path,
                             revision=_revision_xml(version), name=_xml_escape(description))
    common.write_text(os.path.join(folder, "package.xml"), xml)
    if path == "cmdline-tools;latest":
        cmdline.write_source_properties(folder, version)
    if path.startswith("system-images;"):
        _, platform, tag, abi = path.split(";")
        api = api_of(platform)
        common.write_text(os.path.join(folder, "source.properties"),
                          "Pkg.Desc=%s\nPkg.Revision=%s\nAndroidVersion.ApiLevel=%s\nSystemImage.Abi=%s\nSystemImage.TagId=%s\n"
                          % (description, version, api, abi, tag))
        common.write_text(os.path.join(folder, "build.prop"),
                          "ro.build.version.sdk=%s\nro.product.cpu.abi=%s\n" % (api, abi))
        with open(os.path.join(folder, "system.img"), "wb") as f:
            f.write(b"\0" * 4096)
    return folder


def _xml_escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


_PKG_RE = re.compile(r'<localPackage path="([^"]+)"')
_REV_RE = re.compile(r"<revision>(.*?)</revision>", re.S)
_NAME_RE = re.compile(r"<display-name>(.*?)</display-name>", re.S)
_PART_RE = re.compile(r"<(major|minor|micro)>(\d+)</")


def installed_packages(sdk):
    """(path, version, description, location) of each installed package, by path."""
    found = []
    if not os.path.isdir(sdk):
        return found
    for dirpath, dirnames, filenames in os.walk(sdk):
        rel = os.path.relpath(dirpath, sdk)
        depth = 0 if rel == "." else rel.count(os.sep) + 1
        if rel.split(os.sep)[0] in ("licenses", ".temp", ".downloadIntermediates"):
            dirnames[:] = []
            continue
        if "package.xml" in filenames:
            xml = common.read_text(os.path.join(dirpath, "package.xml"), "")
            m = _PKG_RE.search(xml)
            if m:
                rev = _REV_RE.search(xml)
                version = ".".join(p for _, p in _PART_RE.findall(rev.group(1))) if rev else "1"
                name = _NAME_RE.search(xml)
                found.append((m.group(1), version, name.group(1) if name else m.group(1), rel))
            dirnames[:] = []
        elif depth >= 4:
            dirnames[:] = []
    return sorted(found)


def installed_folder(sdk, path):
    """The folder the installed package path is in (its own, or a -2 one), or None."""
    for p, _, _, location in installed_packages(sdk):
        if p == path:
            return os.path.join(sdk, location)
    return None


def is_installed(sdk, path):
    return any(p == path for p, _, _, _ in installed_packages(sdk))


def api_of(platform):
    m = re.match(r"android-(\d+)", platform)
    return int(m.group(1)) if m else None


# ---- Android versions as avdmanager names them ------------------------------------

VERSION_NAMES = {
    33: 'Android 13.0 ("Tiramisu")',
    34: 'Android 14.0 ("UpsideDownCake")',
    35: 'Android 15.0 ("VanillaIceCream")',
    36: 'Android 16.0 ("Baklava")',
}


def version_name(platform):
    api = api_of(platform)
    if api is None:
        return "Android %s Preview" % platform[len("android-"):]
    return VERSION_NAMES.get(api, "Android API %d" % api)


TAG_DISPLAY = {
    "google_apis": "Google APIs",
    "google_apis_playstore": "Google Play",
    "google_apis_playstore_ps16k": "Google Play 16 KB Page Size",
    "default": "Default Android System Image",
    "aosp_atd": "AOSP ATD",
    "android-wear": "Wear OS",
    "google-tv": "Google TV",
}


# ---- phone models of avdmanager list device ----------------------------------------

# (id, name, oem, tag or None, screen width, height, density)
DEVICES = [
    ("automotive_1024p_landscape", "Automotive (1024p landscape)", "Google", "android-automotive-playstore", 1024, 768, 160),
    ("Galaxy Nexus", "Galaxy Nexus", "Google", None, 720, 1280, 320),
    ("Nexus 5", "Nexus 5", "Google", None, 1080, 1920, 480),
    ("medium_phone", "Medium Phone", "Generic", None, 1080, 2400, 420),
    ("pixel", "Pixel", "Google", None, 1080, 1920, 420),
    ("pixel_4", "Pixel 4", "Google", None, 1080, 2280, 440),
    ("pixel_5", "Pixel 5", "Google", None, 1080, 2340, 440),
    ("pixel_6", "Pixel 6", "Google", None, 1080, 2400, 420),
    ("pixel_6_pro", "Pixel 6 Pro", "Google", None, 1440, 3120, 560),
    ("pixel_7", "Pixel 7", "Google", None, 1080, 2400, 420),
    ("pixel_7_pro", "Pixel 7 Pro", "Google", None, 1440, 3120, 560),
    ("pixel_8", "Pixel 8", "Google", None, 1080, 2400, 420),
    ("pixel_8_pro", "Pixel 8 Pro", "Google", None, 1344, 2992, 480),
    ("pixel_9", "Pixel 9", "Google", None, 1080, 2424, 420),
    ("pixel_9_pro", "Pixel 9 Pro", "Google", None, 1280, 2856, 480),
    ("pixel_fold", "Pixel Fold", "Google", None, 1840, 2208, 420),
    ("pixel_tablet", "Pixel Tablet", "Google", None, 2560, 1600, 320),
    ("resizable", "Resizable (Experimental)", "Generic", None, 1080, 2340, 420),
    ("small_phone", "Small Phone", "Generic", None, 720, 1280, 320),
    ("tv_1080p", "Television (1080p)", "Google", "android-tv", 1920, 1080, 320),
    ("wearos_small_round", "Wear OS Small Round", "Google", "android-wear", 384, 384, 320),
    ("2.7in QVGA", "2.7\" QVGA", "Generic", None, 240, 320, 120),
    ("4in WVGA (Nexus S)", "4\" WVGA (Nexus S)", "Generic", None, 480, 800, 240),
]


def find_device(device_id):
    for index, d in enumerate(DEVICES):
        if d[0] == device_id or str(index) == device_id:
            return d
    return None
