"""The fake emulator: checks the phone like the real one, then runs until it is asked to
quit through adb emu kill or gets SIGTERM, announcing itself to the fake adb.

Per-phone switches, files in $HOME/.fakesdk/phones/<name>/ (see the README):
boot-delay, offline-delay, never-boot, exit, ignore-kill, chatter, output."""

import errno
import json
import os
import select
import signal
import socket
import sys
import time

from . import avd, catalogue, common, registry

VERSION = "INFO    | Android emulator version 35.2.10.0 (build_id 12414864) (CL:N/A)"

# Flags the emulator still accepts but ignores, each with a warning when its window is set
# up (so not with -no-window), in the emulator's own words.
OBSOLETE_FLAGS = ("-scale", "-dpi-device")

FLAGS_WITH_VALUE = {"-port", "-scale", "-dpi-device", "-gpu", "-memory", "-cores", "-netdelay", "-netspeed",
                    "-camera-back", "-camera-front", "-dns-server", "-http-proxy", "-feature",
                    "-qemu", "-skin", "-sdcard", "-snapshot", "-logcat", "-prop", "-timezone"}
FLAGS = {"-no-snapshot-load", "-no-snapshot-save", "-no-snapshot", "-wipe-data", "-no-window",
         "-no-audio", "-no-boot-anim", "-read-only", "-verbose", "-debug-init", "-no-metrics",
         "-no-accel", "-accel-check", "-quit-after-boot", "-delay-adb", "-writable-system"}
GPU_MODES = {"auto", "auto-no-window", "host", "swiftshader_indirect", "angle_indirect",
             "guest", "off", "swangle_indirect", "swiftshader", "swangle"}

# A started emulator is listed by adb as offline until its adb daemon answers; only then
# does it become a device (and later boot completes). Seconds, by default.
OFFLINE_DELAY = 0.4

# The values of hw.cpu.arch that the emulator knows (an ABI such as arm64-v8a is none).
CPU_ARCHES = ("arm64", "arm", "x86_64", "x86")

_flags = {"kill": False, "term": 0}


def _on_kill(signum, frame):
    _flags["kill"] = True


def _on_term(signum, frame):
    _flags["term"] = signum


def _valid_sdk(root):
    """The emulator takes a folder for an SDK only when it has platform-tools in it."""
    if os.path.isdir(os.path.join(root, "platform-tools")):
        return True
    common.out("WARNING      | platform-tools subdirectory is missing under %s, please install it" % root)
    return False


def sdk_root(own_path):
    """The SDK the emulator finds its system images in, or None: ANDROID_HOME, then
    ANDROID_SDK_ROOT, each only when it is a valid SDK; else guessed from its own place,
    the folder above emulator/ and then the one above that."""
    for name in ("ANDROID_HOME", "ANDROID_SDK_ROOT"):
        common.out("INFO         | checking %s for valid sdk root." % name)
        value = os.environ.get(name)
        if not value:
            common.out("WARNING      | %s is missing." % name)
        elif _valid_sdk(value.rstrip("/") or "/"):
            return value.rstrip("/") or "/"
    common.err("emulator: WARN: Cannot find valid sdk root from environment variable ANDROID_HOME nor ANDROID_SDK_ROOT,"
               "Try to infer from emulator's path")
    guess = common.sdk_from_location(own_path, 2)
    for _ in range(2):
        common.out("INFO         | guessed sdk root is %s" % guess)
        if _valid_sdk(guess):
            return guess
        common.out("INFO         | guessed sdk root %s does not seem to be valid" % guess)
        guess = os.path.dirname(guess)
    return None


def main(argv, own_path):
    if "-version" in argv:
        common.out("Android emulator version 35.2.10.0 (build_id 12414864) (CL:N/A)")
        return 0
    if "-list-avds" in argv:
        for name in avd.names():
            common.out(name)
        return 0

    name, port, opts = None, 5554, {}
    i = 0
    while i < len(argv):
        a = argv[i]
        if a in ("-avd", "@") or a in FLAGS_WITH_VALUE:
            if i + 1 >= len(argv):
                common.err("ERROR   | Missing argument for %s" % a)
                return 1
            value = argv[i + 1]
            if a == "-avd":
                name = value
            else:
                opts[a] = value
            i += 2
            continue
        if a.startswith("@") and len(a) > 1:
            name = a[1:]
        elif a in FLAGS:
            opts[a] = True
        else:
            common.err("ERROR   | Invalid command-line parameter: %s." % a)
            common.err("HINT    | Use '-help' for a list of valid options.")
            return 1
        i += 1

    if name is not None:
        common.write_text(common.state_dir("phones", name, "argv"), json.dumps(argv))
        scripted = common.phone_switch(name, "output")
        if scripted is not None:
            ended = _scripted_output(scripted)
            if ended is not None:
                return ended

    common.out(VERSION)
    if name is None:
        common.err("ERROR   | No AVD name given. Use '@foo' or '-avd foo' to launch a virtual device named 'foo'")
        return 1
    if "-port" in opts:
        try:
            port = int(opts["-port"])
        except ValueError:
            port = -1
        if port < 5554 or port > 5682 or port % 2:
            common.err("ERROR   | -port must be followed by an even integer number between 5554 and 5682")
            return 1
    if "-gpu" in opts and opts["-gpu"] not in GPU_MODES:
        common.err("ERROR   | Invalid GPU mode '%s', use one of: %s" % (opts["-gpu"], ", ".join(sorted(GPU_MODES))))
        return 1

    if not os.path.isfile(avd.ini_path(name)):
        common.err("PANIC: Unknown AVD name [%s], use -list-avds to see valid list." % name)
        common.err("HOME is defined but there is no file %s.ini in $HOME/.android/avd" % name)
        common.err("(Note: Directories are searched in the order $ANDROID_AVD_HOME, $ANDROID_SDK_HOME/avd and $HOME/.android/avd)")
        return 1
    sdk = sdk_root(own_path)
    info, error = avd.load(name, sdk)
    if info is None:
        if error.startswith("Failed to parse"):
            common.err("PANIC: Could not open AVD config file: %s" % os.path.join(avd.avd_dir(name), "config.ini"))
        elif sdk is None:
            common.err("PANIC: Cannot find AVD system path. Please define ANDROID_SDK_ROOT")
        else:
            common.err("PANIC: Broken AVD system path. Check your ANDROID_SDK_ROOT value [%s]!" % sdk)
        return 1
    # The Macs the app is for have Apple silicon: the emulator runs arm64 phones only.
    # The switch emulator-host (aarch64 or x86_64) says which processor it runs on.
    host = common.switch("emulator-host") or "aarch64"
    runs = {"aarch64": ("arm64", "arm"), "x86_64": ("x86_64", "x86")}.get(host, ())
    if info["arch"] not in CPU_ARCHES:
        common.out("FATAL   | CPU Architecture '%s' is not supported by the QEMU2 emulator, (the classic engine is deprecated!)" % info["arch"])
        return 1
    if info["arch"] not in runs:
        common.out("INFO    | Found systemPath %s" % os.path.join(sdk, info["sysdir"]))
        common.err("PANIC: Avd's CPU Architecture '%s' is not supported by the QEMU2 emulator on %s host." % (info["arch"], host))
        return 1
    if not opts.get("-read-only") and (registry.port_of_avd(name) is not None or not _take_locks(info["path"])):
        common.err("ERROR   | Running multiple emulators with the same AVD")
        common.err("ERROR   | is an experimental feature.")
        common.err("ERROR   | Please use -read-only flag to enable this feature.")
        return 1

    if not opts.get("-no-window"):
        for flag in OBSOLETE_FLAGS:
            if flag in opts:
                common.out("WARNING      | The %s flag is obsolete and will be ignored." % flag)
    return run_phone(name, port, opts, info, sdk)


def _phone_number(name, switch, default):
    text = common.phone_switch(name, switch)
    if text is None:
        text = common.switch("emulator-" + switch)
    return default if text is None else common.number(text, default)


def run_phone(name, port, opts, info, sdk):
    started = time.monotonic()
    signal.signal(signal.SIGUSR1, _on_kill)
    signal.signal(signal.SIGTERM, _on_term)
    signal.signal(signal.SIGINT, _on_term)

    boot_delay = _phone_number(name, "boot-delay", 1.0)
    offline_delay = _phone_number(name, "offline-delay", OFFLINE_DELAY)
    never_boot = common.phone_switch(name, "never-boot") is not None
    exit_rule = common.phone_switch(name, "exit")
    exit_at, exit_status, exit_text = None, 0, ""
    if exit_rule is not None:
        parts = (exit_rule or "1").split(None, 2)
        exit_status = int(common.number(parts[0], 1))
        exit_at = common.number(parts[1], 0.3) if len(parts) > 1 else 0.3
        exit_text = parts[2] if len(parts) > 2 else ""
    chatter = int(_phone_number(name, "chatter", 0))

    sysdir = os.path.join(sdk, info["sysdir"])
    common.out("INFO    | Graphics backend: gfxstream")
    common.out("INFO    | Found systemPath %s" % sysdir)
    common.out("INFO    | Checking system compatibility:")
    common.out("INFO    |   Checking: hasSufficientDiskSpace")
    common.out("INFO    |      Ok: Disk space requirements to run avd: `%s` are met" % name)
    common.out("INFO    |   Checking: hasSufficientHwGpu")
    common.out("INFO    |      Ok: Hardware GPU requirements to run avd: `%s` are passed" % name)
    common.out("INFO    | Storing crashdata in: %s/emu-crash-35.2.10.db, detection is enabled for process: %d"
               % (os.environ.get("TMPDIR", "/tmp").rstrip("/"), os.getpid()))
    for n in range(chatter):
        sys.stdout.write("INFO    | Chatter line %d of %d from the fake emulator\n" % (n + 1, chatter))
    sys.stdout.flush()

    if opts.get("-wipe-data"):
        common.out("INFO    | Wiping data: erasing the user data of %s" % name)
        avd.set_apps(name, [])
        _remove_snapshot(info["path"])
    snapshot = os.path.join(info["path"], "snapshots", "default_boot")
    if opts.get("-no-snapshot-load") or opts.get("-no-snapshot"):
        common.out("INFO    | Cold boot: requested by the user")
    elif os.path.isdir(snapshot):
        common.out("INFO    | Loading snapshot 'default_boot'...")
    else:
        common.out("INFO    | Cold boot: snapshot doesn't exist")
    if "-gpu" in opts:
        common.out("INFO    | GPU mode: %s" % opts["-gpu"])

    ports = _listen(port)
    if ports is None:
        _leave(port, None)
        return 1
    facts = {"pid": os.getpid(), "avd": name, "avd_path": info["path"], "port": port,
             "api": catalogue.api_of(info["target"]) or 0, "device": info["device"]}
    held = None
    serial = "emulator-%d" % port
    online = booted = False
    while True:
        _serve(ports)
        now = time.monotonic() - started
        if _flags["term"]:
            common.out("qemu-system-aarch64-headless: terminating on signal %d" % _flags["term"])
            _leave(port, held)
            return 0
        if exit_at is not None and now >= exit_at:
            if exit_status != 0:
                common.out(exit_text or "FATAL   | The emulator crashed while starting (the fake's exit switch).")
            else:
                common.out(exit_text or "INFO    | The emulator quit before it finished starting (the fake's exit switch).")
            _leave(port, held)
            return exit_status
        if held is None and now >= 0.05:
            held = registry.register(port, facts)
            if held is None:
                common.err("ERROR   | Console port %d is already in use by another emulator." % port)
                _leave(port, None)
                return 1
            common.out("INFO    | Advertising in: %s" % registry.base(port))
        if held is not None and not online and now >= offline_delay:
            registry.mark(port, "online")
            online = True
            common.out("INFO    | Boot started; %s is online" % serial)
        if held is not None and online and not booted and not never_boot and now >= max(boot_delay, offline_delay):
            registry.mark(port, "booted")
            booted = True
            common.out("INFO    | Boot completed in %d ms" % int(now * 1000))
            common.out("INFO    | Increasing screen off timeout, logcat buffer size to 2M.")
        if _flags["kill"]:
            _flags["kill"] = False
            if held is not None and registry.has_mark(port, "kill"):
                registry.clear_mark(port, "kill")
                if common.phone_switch(name, "ignore-kill") is None:
                    if not opts.get("-no-snapshot") and booted:
                        common.out("INFO    | Saving state on exit with session uptime %d ms" % int(now * 1000))
                        common.ensure_dir(snapshot)
                    common.out("INFO    | Shutting down the emulator: kill request on the console")
                    _leave(port, held)
                    return 0
        time.sleep(0.02)


def _scripted_output(switch):
    """The output switch: prints a recorded emulator output and ends as that emulator did.
    The switch holds the fixture's path and, on a second line, an ending that overrides the
    fixture's own "# end:" line. Returns the exit status, or None to go on as usual."""
    lines = switch.splitlines()
    with open(lines[0].strip(), encoding="utf-8") as fixture:
        text = fixture.read().splitlines()
    ending = "exit 1"
    body = 0
    while body < len(text) and text[body].startswith("# "):
        if text[body].startswith("# end:"):
            ending = text[body][len("# end:"):].strip()
        body += 1
    if len(lines) > 1 and lines[1].strip():
        ending = lines[1].strip()
    for line in text[body:]:
        sys.stdout.write(line + "\n")
    sys.stdout.flush()
    sys.stderr.flush()
    kind, _, value = ending.partition(" ")
    if kind == "running":
        return None
    if kind == "signal":
        import resource
        signum = int(value)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # no core file in the test's folder
        try:
            signal.signal(signum, signal.SIG_DFL)
        except (OSError, ValueError):
            pass  # SIGKILL and SIGSTOP keep their default anyway
        os.kill(os.getpid(), signum)
        time.sleep(5)
        return 1
    return int(common.number(value, 1))


def _remove_snapshot(path):
    import shutil
    shutil.rmtree(os.path.join(path, "snapshots"), ignore_errors=True)


# The lock files the real emulator keeps in the phone's folder while it runs: each holds
# the process id and a NUL; a clean exit removes them, a killed emulator leaves them.
LOCK_FILES = ("hardware-qemu.ini.lock", "userdata-qemu.img.lock", "multiinstance.lock")
_held_locks = []


def _pid_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def _take_locks(avd_path):
    """As the real emulator does at start: a lock whose process is gone (or, without a
    process id, older than a minute) is cleared; one naming a live process, whatever
    program it is, stops the start. Then this emulator's own locks are written."""
    try:
        names = sorted(os.listdir(avd_path))
    except OSError:
        names = []
    for name in names:
        path = os.path.join(avd_path, name)
        if not name.endswith(".lock") or not os.path.isfile(path) or os.path.islink(path):
            continue
        try:
            with open(path, "rb") as lock:
                pid = int(lock.read(16).split(b"\0")[0].strip() or b"0")
        except (OSError, ValueError):
            pid = 0
        if pid > 0 and _pid_alive(pid):
            return False
        if pid <= 0 and time.time() - os.path.getmtime(path) < 60:
            return False
        os.unlink(path)
    for name in LOCK_FILES:
        path = os.path.join(avd_path, name)
        with open(path, "wb") as lock:
            lock.write(b"%d\0" % os.getpid())
        _held_locks.append(path)
    return True


# The console port and the adb port after it, bound as the real emulator binds them:
# 127.0.0.1, SO_REUSEADDR, then listen. Connections are accepted and kept until the peer
# closes them or the emulator leaves, when the emulator closes them first.
_sockets = {"listen": [], "open": []}


def _listen(port):
    for number, what in ((port, "Console"), (port + 1, "ADB")):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", number))
            s.listen(5)
        except OSError as e:
            s.close()
            reason = "already in use" if e.errno == errno.EADDRINUSE else "not usable: %s" % e.strerror
            common.err("ERROR   | %s port %d is %s." % (what, number, reason))
            _close_sockets()
            return None
        s.setblocking(False)
        _sockets["listen"].append(s)
    return list(_sockets["listen"])


def _serve(listeners):
    """Accepts waiting connections and closes the ones their peer has closed."""
    readable, _, _ = select.select(listeners + _sockets["open"], [], [], 0)
    for s in readable:
        if s in listeners:
            try:
                conn, _ = s.accept()
            except OSError:
                continue
            conn.setblocking(False)
            _sockets["open"].append(conn)
            continue
        try:
            data = s.recv(4096)
        except BlockingIOError:
            continue
        except OSError:
            data = b""
        if not data:
            _sockets["open"].remove(s)
            s.close()


def _close_sockets():
    listeners = _sockets["listen"]
    if listeners:
        try:
            _serve(listeners)  # a connection made just before the end is closed, not reset
        except OSError:
            pass
    for s in _sockets["open"] + listeners:
        try:
            s.close()
        except OSError:
            pass
    _sockets["open"], _sockets["listen"] = [], []


def _leave(port, held):
    _close_sockets()
    for path in _held_locks:
        try:
            os.unlink(path)
        except OSError:
            pass
    del _held_locks[:]
    if held is not None:
        for what in ("online", "booted", "kill"):
            registry.clear_mark(port, what)
        os.close(held)
