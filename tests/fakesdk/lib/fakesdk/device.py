"""The state of a running fake phone that the console and the phone's shell change: its
location, battery, network, rotation and settings, kept with the phone's user data in its
folder (fake-device.json), and named snapshots of that state under snapshots/<name>/.

The console commands (adb emu ...) and the shell commands (adb shell ...) answer in the
real tools' words; see the README's tables for where each answer comes from."""

import json
import os
import re
import shlex
import shutil
import time

from . import common

# The emulator's default location (Google's main campus) and a full battery on a charger.
DEFAULTS = {
    "location": [37.421998, -122.084],
    "fixes": [],
    "battery": {"level": 100, "ac": True, "status": 2},
    "network": {"speed": "full", "delay": "none"},
    "rotation": 0,
    "night": "no",
    "settings": {
        "global/airplane_mode_on": "0",
        "global/mobile_data": "1",
        "global/window_animation_scale": "1.0",
        "global/transition_animation_scale": "1.0",
        "global/animator_duration_scale": "1.0",
        "system/font_scale": "1.0",
        "system/show_touches": "0",
        "system/user_rotation": "0",
        "system/system_locales": "en-US",
    },
    "density": None,
}

# dumpsys battery's status numbers (BatteryManager.BATTERY_STATUS_*).
STATUS_NUMBERS = {"unknown": 1, "charging": 2, "discharging": 3, "not-charging": 4, "full": 5}
NET_SPEEDS = {"gsm": (14.4, 14.4), "hscsd": (14.4, 57.6), "gprs": (28.8, 57.6), "edge": (473.6, 473.6),
              "umts": (384.0, 384.0), "hsdpa": (5760.0, 13980.0), "lte": (58000.0, 173000.0),
              "evdo": (75000.0, 280000.0), "full": (0.0, 0.0)}
NET_DELAYS = {"gsm": (150, 550), "hscsd": (80, 400), "gprs": (35, 200), "umts": (35, 200),
              "edge": (80, 400), "hsdpa": (0, 0), "lte": (0, 0), "evdo": (0, 0), "none": (0, 0)}
SNAPSHOT_RAM_BYTES = 64 * 1024


def _state_path(avd_path):
    return os.path.join(avd_path, "fake-device.json")


def load(avd_path):
    text = common.read_text(_state_path(avd_path))
    state = json.loads(json.dumps(DEFAULTS))
    if text:
        try:
            saved = json.loads(text)
            state.update(saved)
        except ValueError:
            pass
    return state


def save(avd_path, state):
    common.write_text(_state_path(avd_path), json.dumps(state, indent=1))


# ---- the console ------------------------------------------------------------------

def _number(text):
    try:
        value = float(text)
    except (TypeError, ValueError):
        return None
    return value if value == value and value not in (float("inf"), float("-inf")) else None


class _Locked:
    """Holds the phone's state lock: one command at a time changes it, as one phone
    would, however many adb calls run side by side."""

    def __init__(self, avd_path):
        self.path = os.path.join(avd_path, "fake-device.mutex")

    def __enter__(self):
        import fcntl
        self.fd = os.open(self.path, os.O_RDWR | os.O_CREAT, 0o644)
        fcntl.flock(self.fd, fcntl.LOCK_EX)
        return self

    def __exit__(self, *exc):
        os.close(self.fd)


def console(facts, args):
    """Answers one console command: the lines, ending with OK or a KO line."""
    with _Locked(facts["avd_path"]):
        return _console(facts, args)


def _console(facts, args):
    path = facts["avd_path"]
    state = load(path)
    word = args[0] if args else ""
    handler = {"geo": _geo, "power": _power, "network": _network, "rotate": _rotate,
               "avd": _avd, "screenrecord": _screenrecord}.get(word)
    if handler is None:
        return ["KO: unknown command, try 'help'"]
    lines = handler(facts, state, args[1:])
    if lines and lines[-1].startswith("KO:"):
        return lines
    save(path, state)
    return lines + ["OK"]


def _geo(facts, state, args):
    if args[:1] != ["fix"] or len(args) < 3:
        return ["KO: Usage: geo fix <longitude> <latitude> [<altitude> [<satellites>]]"]
    lon, lat = _number(args[1]), _number(args[2])
    if lon is None:
        return ["KO: argument '%s' is not a number" % args[1]]
    if lat is None:
        return ["KO: argument '%s' is not a number" % args[2]]
    # No range check: the console passes any number on to the phone's GPS.
    state["location"] = [lat, lon]
    state["fixes"] = (state.get("fixes") or [])[-999:] + [[lat, lon]]
    return []


def _power(facts, state, args):
    battery = state["battery"]
    if len(args) == 2 and args[0] == "capacity":
        value = _number(args[1])
        if value is None or value != int(value) or not 0 <= value <= 100:
            return ["KO: Usage: \"capacity <percentage>\""]
        battery["level"] = int(value)
        return []
    if len(args) == 2 and args[0] == "ac" and args[1] in ("on", "off"):
        battery["ac"] = args[1] == "on"
        return []
    if len(args) == 2 and args[0] == "status" and args[1] in STATUS_NUMBERS:
        battery["status"] = STATUS_NUMBERS[args[1]]
        return []
    return ["KO: Usage: \"ac on|off\", \"status unknown|charging|discharging|not-charging|full\" or \"capacity <percentage>\""]


def _network(facts, state, args):
    net = state["network"]
    if args == ["status"]:
        down, up = NET_SPEEDS.get(net["speed"], (0.0, 0.0))
        low, high = NET_DELAYS.get(net["delay"], (0, 0))
        return ["Current network status:",
                "  download speed:   %8d bits/s (%.1f KB/s)" % (down * 1000, down / 8),
                "  upload speed:     %8d bits/s (%.1f KB/s)" % (up * 1000, up / 8),
                "  minimum latency:  %d ms" % low,
                "  maximum latency:  %d ms" % high]
    if len(args) == 2 and args[0] == "speed":
        if args[1] not in NET_SPEEDS:
            return ["KO: invalid <speed> format, see 'help network speed'"]
        net["speed"] = args[1]
        return []
    if len(args) == 2 and args[0] == "delay":
        if args[1] not in NET_DELAYS:
            return ["KO: invalid <delay> format, see 'help network delay'"]
        net["delay"] = args[1]
        return []
    return ["KO: bad sub-command"]


def _rotate(facts, state, args):
    # Each rotate turns the phone a quarter turn further, as the toolbar's button does.
    state["rotation"] = (int(state.get("rotation", 0)) + 1) % 4
    state["settings"]["system/user_rotation"] = str(state["rotation"])
    return []


def snapshot_dir(avd_path, name=None):
    base = os.path.join(avd_path, "snapshots")
    return base if name is None else os.path.join(base, name)


def _avd(facts, state, args):
    path = facts["avd_path"]
    if args == ["name"]:
        return [facts["avd"]]
    if args[:1] != ["snapshot"] or len(args) < 2:
        return ["KO: bad sub-command"]
    verb, rest = args[1], args[2:]
    if verb == "list":
        return _snapshot_list(path)
    if verb not in ("save", "load", "delete") or not rest:
        return ["KO: Usage: avd snapshot <list|save|load|delete> <name>"]
    # The console splits its line at spaces: a name with a space arrives as its first word.
    name = rest[0]
    folder = snapshot_dir(path, name)
    if verb == "save":
        if "/" in name or name in (".", ".."):
            return ["KO: Could not save snapshot '%s'" % name]
        shutil.rmtree(folder, ignore_errors=True)
        common.ensure_dir(folder)
        save(path, state)
        for copied in ("fake-device.json", "fake-userdata-packages.txt"):
            if os.path.exists(os.path.join(path, copied)):
                shutil.copy(os.path.join(path, copied), os.path.join(folder, copied))
        with open(os.path.join(folder, "ram.bin"), "wb") as f:
            f.write(b"\0" * SNAPSHOT_RAM_BYTES)
        common.write_text(os.path.join(folder, "snapshot.pb"), "fake snapshot %s %f\n" % (name, time.time()))
        return []
    if not os.path.isdir(folder) or "/" in name:
        return ["KO: snapshot '%s' not found" % name]
    if verb == "delete":
        shutil.rmtree(folder, ignore_errors=True)
        return []
    saved = load_snapshot_state(folder)
    state.clear()
    state.update(saved)
    packages = os.path.join(folder, "fake-userdata-packages.txt")
    if os.path.exists(packages):
        shutil.copy(packages, os.path.join(path, "fake-userdata-packages.txt"))
    return []


def load_snapshot_state(folder):
    text = common.read_text(os.path.join(folder, "fake-device.json"))
    state = json.loads(json.dumps(DEFAULTS))
    if text:
        state.update(json.loads(text))
    return state


def _snapshot_list(path):
    base = snapshot_dir(path)
    try:
        names = sorted(n for n in os.listdir(base) if os.path.isdir(os.path.join(base, n)))
    except OSError:
        names = []
    lines = ["List of snapshots present on all disks:",
             "ID        TAG                 VM SIZE                DATE       VM CLOCK"]
    for number, name in enumerate(names, 1):
        size = sum(os.path.getsize(os.path.join(base, name, f)) for f in os.listdir(os.path.join(base, name)))
        stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(os.path.getmtime(os.path.join(base, name))))
        lines.append("%-9s %-19s %7dK %s   00:00:01.000" % ("--", name, max(size // 1024, 1), stamp))
    return lines


def _screenrecord(facts, state, args):
    if args[:1] == ["start"] and len(args) >= 2:
        target = args[-1]
        folder = os.path.dirname(target) or "."
        if not os.path.isdir(folder) or not os.access(folder, os.W_OK):
            return ["KO: Unable to create the output file %s" % target]
        state["recording"] = {"file": target, "started": time.time()}
        return []
    if args == ["stop"]:
        rec = state.pop("recording", None)
        if rec is None:
            return ["KO: No recording in progress"]
        _write_webm(rec["file"], time.time() - rec["started"])
        return []
    return ["KO: Usage: screenrecord start [options] <filename> | stop"]


def _write_webm(path, seconds):
    # An EBML header, then a note of the length: no real frames, a small file.
    with open(path, "wb") as f:
        f.write(b"\x1a\x45\xdf\xa3" + b"webm fake recording %.1f s\n" % seconds)


# ---- the phone's shell --------------------------------------------------------------

SEPARATORS = (";", "&&", "||", "|", "&")


def shell_commands(args):
    """adb shell joins its arguments with spaces into one line for the phone's sh, which
    splits it again by its own rules: quotes group, ; && || | & end a command."""
    line = " ".join(args)
    lexer = shlex.shlex(line, posix=True, punctuation_chars=";&|")
    lexer.whitespace_split = True
    commands, current = [], []
    try:
        for token in lexer:
            if token in SEPARATORS:
                if current:
                    commands.append(current)
                current = []
            else:
                current.append(token)
    except ValueError:
        return None
    if current:
        commands.append(current)
    return commands


def run_shell(facts, words, out, err):
    """One shell command that the fake phone knows: returns its status, or None when the
    command is not one of these."""
    path = facts["avd_path"]
    if words[:1] == ["screenrecord"]:
        return screenrecord(facts, words[1:], out, err)  # runs long: holds no lock
    with _Locked(path):
        state = load(path)
        status = _shell(state, facts, words, out, err)
        if status is not None:
            save(path, state)
    return status


def _shell(state, facts, words, out, err):
    settings = state["settings"]
    if words[:1] == ["settings"] and len(words) >= 4 and words[1] in ("get", "put") \
            and words[2] in ("global", "system", "secure"):
        key = "%s/%s" % (words[2], words[3])
        if words[1] == "get":
            out(settings.get(key, "null"))
            return 0
        if len(words) < 5:
            err("Usage: settings put NAMESPACE KEY VALUE")
            return 255
        settings[key] = words[4]
        return 0
    if words[:3] == ["cmd", "uimode", "night"]:
        if len(words) > 3:
            if words[3] not in ("yes", "no", "auto"):
                err("Error: mode must be 'yes', 'no', or 'auto'")
                return 255
            state["night"] = words[3]
        out("Night mode: %s" % state["night"])
        return 0
    if words[:3] == ["cmd", "connectivity", "airplane-mode"]:
        if len(words) == 3:
            out("enabled" if settings["global/airplane_mode_on"] == "1" else "disabled")
            return 0
        if words[3] not in ("enable", "disable"):
            err("Unknown command: %s" % words[3])
            return 255
        settings["global/airplane_mode_on"] = "1" if words[3] == "enable" else "0"
        return 0
    if words[:2] == ["svc", "data"] and len(words) == 3 and words[2] in ("enable", "disable"):
        settings["global/mobile_data"] = "1" if words[2] == "enable" else "0"
        return 0
    if words[:2] == ["cmd", "locale"]:
        return _app_locales(state, facts, words[2:], out, err)
    if words[:2] == ["wm", "density"]:
        return _density(state, facts, words[2:], out, err)
    if words[:1] == ["pkill"]:
        return pkill(facts, words[1:], out, err)
    if words[:1] == ["rm"]:
        return rm(facts, words[1:], out, err)
    if words[:2] == ["dumpsys", "battery"]:
        b = state["battery"]
        for line in ("Current Battery Service state:", "  AC powered: %s" % ("true" if b["ac"] else "false"),
                     "  USB powered: false", "  Wireless powered: false", "  Max charging current: 0",
                     "  status: %d" % b["status"], "  health: 2", "  present: true",
                     "  level: %d" % b["level"], "  scale: 100", "  voltage: 5000",
                     "  temperature: 250", "  technology: Li-ion"):
            out(line)
        return 0
    if words[:2] == ["dumpsys", "location"]:
        lat, lon = state["location"]
        out("Location Manager State:")
        out("  gps provider:")
        out("    last location=Location[gps %.6f,%.6f hAcc=5.0 et=+1m0s alt=0.0 vAcc=0.5]" % (lat, lon))
        return 0
    return None


def _app_locales(state, facts, args, out, err):
    from . import adb, avd
    verb = args[0] if args else ""
    package = args[1] if len(args) > 1 else ""
    if verb not in ("set-app-locales", "get-app-locales") or not package or package.startswith("-"):
        err("Unknown command: %s" % verb)
        return 255
    if package not in adb.SYSTEM_PACKAGES + avd.apps(facts["avd"]):
        err("Unknown package name %s" % package)
        return 255
    locales = state.setdefault("app_locales", {})
    if verb == "get-app-locales":
        out("Locales for %s for user 0 are [%s]" % (package, locales.get(package, "")))
        return 0
    rest = args[2:]
    if "--locales" not in rest or rest.index("--locales") + 1 >= len(rest):
        err("Error: --locales is required")
        return 255
    locales[package] = rest[rest.index("--locales") + 1]
    return 0


def _density(state, facts, args, out, err):
    physical = int(common.number(_config(facts, "hw.lcd.density"), 420))
    if not args:
        out("Physical density: %d" % physical)
        if state.get("density"):
            out("Override density: %d" % state["density"])
        return 0
    if args == ["reset"]:
        state["density"] = None
        return 0
    if re.match(r"^[0-9]+$", args[0]) and 72 <= int(args[0]) <= 1000:
        state["density"] = int(args[0])
        return 0
    err("Error: bad density: %s" % args[0])
    return 255


def _config(facts, key):
    text = common.read_text(os.path.join(facts["avd_path"], "config.ini"), "")
    for line in text.splitlines():
        if line.startswith(key + "="):
            return line.split("=", 1)[1].strip()
    return ""


# ---- the phone's storage, screenrecord and pkill -------------------------------------

SCREENRECORD_LIMIT = 180


def sdcard_path(facts, remote):
    """Where a file under /sdcard/ (or /storage/emulated/0/) of the phone lives here."""
    for prefix in ("/sdcard/", "/storage/emulated/0/"):
        if remote.startswith(prefix) and ".." not in remote.split("/"):
            return os.path.join(facts["avd_path"], "fake-sdcard", remote[len(prefix):])
    return None


def screenrecord(facts, args, out, err):
    import signal as signals
    limit, fmt, target = SCREENRECORD_LIMIT, "mp4", None
    i = 0
    while i < len(args):
        a = args[i]
        if a == "--time-limit" and i + 1 < len(args):
            value = _number(args[i + 1])
            if value is None or value != int(value) or not 1 <= value <= SCREENRECORD_LIMIT:
                err("Time limit %s outside acceptable range [1,%d]" % (args[i + 1], SCREENRECORD_LIMIT))
                return 1
            limit = int(value)
            i += 2
        elif a.startswith("--output-format="):
            fmt = a.split("=", 1)[1]
            i += 1
        elif a in ("--bit-rate", "--size") and i + 1 < len(args):
            i += 2
        elif a.startswith("--"):
            err("Unrecognized option: %s" % a)
            return 2
        else:
            target = a
            i += 1
    local = sdcard_path(facts, target) if target else None
    if local is None:
        err("Unable to open '%s': Permission denied" % target)
        return 1
    common.ensure_dir(os.path.dirname(local))
    stopped = {"now": False}
    signals.signal(signals.SIGINT, lambda *_: stopped.update(now=True))
    mark = os.path.join(facts["avd_path"], "fake-screenrecord-%d.json" % os.getpid())
    common.write_text(mark, json.dumps(["screenrecord"] + list(args)))
    # The switch screenrecord-speed makes the fake record that many seconds per second.
    speed = max(common.number(common.switch("screenrecord-speed") or "1", 1.0), 0.001)
    started = time.monotonic()
    try:
        while not stopped["now"] and (time.monotonic() - started) * speed < limit:
            time.sleep(0.02)
    finally:
        os.remove(mark)
    seconds = min((time.monotonic() - started) * speed, limit)
    with open(local, "wb") as f:
        if fmt == "h264":
            # An H.264 elementary stream: start codes, parameter sets, then a key frame.
            f.write(b"\x00\x00\x00\x01\x67fakesps\x00\x00\x00\x01\x68fakepps\x00\x00\x00\x01\x65")
            f.write(b"seconds=%.3f\n" % seconds)
        else:
            f.write(b"\x00\x00\x00\x18ftypmp42\x00\x00\x00\x00mp42isom" + b"seconds=%.3f\n" % seconds)
    return 0


def pkill(facts, args, out, err):
    import signal as signals
    signum, full, pattern = signals.SIGTERM, False, None
    for a in args:
        if a == "-f":
            full = True
        elif a.startswith("-") and a[1:] in ("INT", "2"):
            signum = signals.SIGINT
        elif a.startswith("-") and a[1:] in ("TERM", "15", "KILL", "9"):
            signum = signals.SIGKILL if a[1:] in ("KILL", "9") else signals.SIGTERM
        else:
            pattern = a
    found = False
    folder = facts["avd_path"]
    for name in os.listdir(folder):
        if not (name.startswith("fake-screenrecord-") and name.endswith(".json")):
            continue
        words = json.loads(common.read_text(os.path.join(folder, name), "[]") or "[]")
        text = " ".join(words) if full else (words[0] if words else "")
        if pattern and re.search(pattern, text):
            try:
                os.kill(int(name[len("fake-screenrecord-"):-5]), signum)
                found = True
            except (OSError, ValueError):
                pass
    return 0 if found else 1


def rm(facts, args, out, err):
    status = 0
    for a in args:
        if a.startswith("-"):
            continue
        local = sdcard_path(facts, a)
        if local is None or not os.path.exists(local):
            if "-f" not in args:
                err("rm: %s: No such file or directory" % a)
                status = 1
            continue
        os.remove(local)
    return status
