"""Android Virtual Devices as the real tools keep them: <name>.ini and <name>.avd/ under
$HOME/.android/avd, with the phone's settings in <name>.avd/config.ini."""

import os
import re
import shutil

from . import catalogue, common

NAME_RE = re.compile(r"^[A-Za-z0-9._-]+$")


def avd_home():
    return os.path.join(common.home(), ".android", "avd")


def ini_path(name):
    return os.path.join(avd_home(), name + ".ini")


def read_props(path):
    text = common.read_text(path)
    if text is None:
        return None
    props = {}
    for line in text.splitlines():
        if "=" in line and not line.lstrip().startswith("#"):
            key, value = line.split("=", 1)
            props[key.strip()] = value.strip()
    return props


def write_props(path, props):
    common.write_text(path, "".join("%s=%s\n" % (k, v) for k, v in props.items()))


def names():
    folder = avd_home()
    try:
        entries = os.listdir(folder)
    except OSError:
        return []
    return sorted(e[:-4] for e in entries if e.endswith(".ini") and os.path.isfile(os.path.join(folder, e)))


def avd_dir(name):
    props = read_props(ini_path(name)) or {}
    path = props.get("path")
    if not path and props.get("path.rel"):
        path = os.path.join(common.home(), ".android", props["path.rel"])
    return path or os.path.join(avd_home(), name + ".avd")


def load(name, sdk):
    """The phone's facts, or (None, error text) when the tool cannot load it."""
    path = avd_dir(name)
    config_path = os.path.join(path, "config.ini")
    config = read_props(config_path)
    if config is None or "image.sysdir.1" not in config:
        return None, "Failed to parse properties from %s" % config_path
    info = {
        "name": name,
        "path": path,
        "device": config.get("hw.device.name", ""),
        "oem": config.get("hw.device.manufacturer", ""),
        "tag": config.get("tag.id", "default"),
        "abi": config.get("abi.type", ""),
        "target": config.get("target", ""),
        "sdcard": config.get("sdcard.size", ""),
        "sysdir": config["image.sysdir.1"],
        "arch": config.get("hw.cpu.arch", ""),
        "display": config.get("avd.ini.displayname", name),
    }
    if sdk is None or not os.path.isdir(os.path.join(sdk, info["sysdir"])):
        return None, "Missing system image for %s %s %s." % (
            catalogue.TAG_DISPLAY.get(info["tag"], info["tag"]), info["abi"], name)
    return info, None


def create(name, package, device, sdk, sdcard="512M"):
    """Writes a phone the way avdmanager does; returns its folder."""
    _, platform, tag, abi = package.split(";")
    dev = catalogue.find_device(device) or (device, device, "Generic", None, 1080, 2400, 420)
    folder = os.path.join(avd_home(), name + ".avd")
    common.ensure_dir(folder)
    write_props(ini_path(name), {
        "avd.ini.encoding": "UTF-8",
        "path": folder,
        "path.rel": "avd/%s.avd" % name,
        "target": platform,
    })
    config = {
        "AvdId": name,
        "PlayStore.enabled": "true" if tag.startswith("google_apis_playstore") else "false",
        "abi.type": abi,
        "avd.ini.displayname": name.replace("_", " "),
        "avd.ini.encoding": "UTF-8",
        "disk.dataPartition.size": "6442450944",
        "hw.cpu.arch": "arm64" if abi == "arm64-v8a" else "x86_64",
        "hw.device.manufacturer": dev[2],
        "hw.device.name": dev[0],
        "hw.lcd.density": str(dev[6]),
        "hw.lcd.height": str(dev[5]),
        "hw.lcd.width": str(dev[4]),
        "image.sysdir.1": "system-images/%s/%s/%s/" % (platform, tag, abi),
        "sdcard.size": sdcard,
        "tag.display": catalogue.TAG_DISPLAY.get(tag, tag),
        "tag.id": tag,
        "target": platform,
    }
    write_props(os.path.join(folder, "config.ini"), config)
    # The real tool writes a sparse card image of the full size; a small file stands in.
    with open(os.path.join(folder, "sdcard.img"), "wb") as f:
        f.write(b"\0" * 1024)
    return folder


def delete(name):
    """Removes the phone; returns the paths removed, in the order the tool reports them."""
    folder = avd_dir(name)
    removed = []
    ini = ini_path(name)
    if os.path.exists(ini):
        os.remove(ini)
        removed.append(("file", ini))
    if os.path.isdir(folder):
        shutil.rmtree(folder, ignore_errors=True)
        removed.append(("folder", folder))
    return removed


# ---- apps installed on a phone (its user data lives in the phone's folder) ----------

def apps_file(name):
    return os.path.join(avd_dir(name), "fake-userdata-packages.txt")


def apps(name):
    text = common.read_text(apps_file(name), "")
    return [line for line in text.splitlines() if line.strip()]


def set_apps(name, packages):
    common.write_text(apps_file(name), "".join(p + "\n" for p in packages))
