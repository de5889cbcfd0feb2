"""The fake adb: finds fake emulators through their registrations and answers the
commands the app sends, in the real tool's words."""

import os
import re
import signal
import socket
import sys
import time

from . import appshell, avd, common, device, logcat, png, registry

SYSTEM_PACKAGES = ["android", "com.android.phone", "com.android.settings", "com.android.systemui",
                   "com.google.android.gms", "com.android.vending", "com.android.chrome"]
PACKAGE_RE = re.compile(r"^[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z][A-Za-z0-9_]*)+$")


def main(argv, own_path):
    serial = None
    args = list(argv)
    while args and args[0] in ("-s", "-e", "-d", "-H", "-P"):
        if args[0] == "-s":
            if len(args) < 2:
                common.err("adb: -s requires an argument")
                return 1
            serial = args[1]
            args = args[2:]
        elif args[0] in ("-H", "-P"):
            args = args[2:]
        else:
            args = args[1:]
    if not args:
        common.err("adb: no command given")
        return 1
    command = args[0]

    if command == "version":
        common.out("Android Debug Bridge version 1.0.41\nVersion 35.0.2-12147458\nInstalled as %s" % own_path)
        return 0
    if command == "kill-server":
        try:
            os.remove(common.state_dir("adb-server"))
        except FileNotFoundError:
            pass
        return 0
    if common.switch("adb-server-down") is not None:
        # The server can neither be reached nor started: every command that needs it
        # fails, `devices` after printing its heading.
        if command == "devices":
            common.out("List of devices attached")
        common.err("* daemon not running; starting now at tcp:5037")
        common.err("could not read ok from ADB Server")
        common.err("* failed to start daemon")
        common.err("error: cannot connect to daemon")
        return 1
    _start_server()
    if command == "start-server":
        return 0
    if command == "devices":
        common.out("List of devices attached")
        for port, facts in sorted(registry.live().items()):
            common.out("emulator-%d\t%s" % (port, "device" if facts["online"] else "offline"))
        common.out("")
        return 0

    if serial is None:
        running = registry.live()
        if len(running) > 1:
            common.err("adb: more than one device/emulator")
            return 1
        if not running:
            common.err("adb: no devices/emulators found")
            return 1
        serial = "emulator-%d" % next(iter(running))
    port = registry.port_of_serial(serial)
    facts = registry.lookup(port) if port is not None else None
    if facts is None:
        common.err("error: device '%s' not found" % serial)
        return 1

    if command == "emu":
        return emu(port, facts, args[1:])
    # ---- the phone's log (logcat.py) ----
    if command == "fake-phone":
        return logcat.fake_phone(facts, args[1:])
    if not facts["online"]:
        # get-state answers with the state query's words; the commands that need the
        # phone's adb daemon with those of the newer adb (35.x) for them.
        common.err("error: device offline" if command == "get-state" else "adb: device offline")
        return 1
    if command == "get-state":
        common.out("device")
        return 0
    if command == "shell":
        return _without_shell_protocol(shell, facts, args[1:])
    if command == "logcat":
        return logcat.stream(port, facts, args[1:])
    if command == "install":
        if no_shell_protocol():
            return legacy_install(facts, args[1:])
        return install(facts, args[1:])
    if command == "uninstall":
        return _without_shell_protocol(uninstall, facts, args[1:])
    if command == "exec-out":
        return exec_out(facts, args[1:])
    if command == "pull":
        return pull(facts, args[1:])
    if command == "push":
        return appshell.push(facts, args[1:])
    if command == "install-multiple":
        return appshell.install_multiple(facts, args[1:])
    common.err("adb: unknown command %s" % command)
    return 1


NO_SHELL_PROTOCOL = "adb-no-shell-protocol"


def no_shell_protocol():
    """True while adb talks to the phone without the shell protocol, as it does with
    phones before Android 7.0: the phone's exit status does not come back, so adb ends
    with 0 whatever the command said, and the phone's error text arrives on standard
    output."""
    return common.switch(NO_SHELL_PROTOCOL) is not None


def _without_shell_protocol(command, facts, args):
    if not no_shell_protocol():
        return command(facts, args)
    saved = sys.stderr
    sys.stderr = sys.stdout
    try:
        command(facts, args)
    finally:
        sys.stderr = saved
    return 0


def _start_server():
    if common.switch("adb-daemon-start") is None:
        return
    marker = common.state_dir("adb-server")
    if not os.path.exists(marker):
        common.err("* daemon not running; starting now at tcp:5037")
        common.err("* daemon started successfully")
        common.write_text(marker, str(os.getpid()))


def _console(port):
    """A connection to the emulator's console port on 127.0.0.1, as adb emu makes one, or
    None after printing adb's error."""
    conn = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    conn.settimeout(5)
    try:
        conn.connect(("127.0.0.1", port))
    except OSError as e:
        conn.close()
        reason = "Connection refused" if isinstance(e, ConnectionRefusedError) else (e.strerror or str(e))
        common.err("error: could not connect to TCP port %d: %s" % (port, reason))
        return None
    return conn


def emu(port, facts, args):
    if common.phone_switch(facts["avd"], "ignore-kill") == "refuse" and args[:1] == ["kill"]:
        common.err("error: could not connect to TCP port %d: Connection refused" % port)
        return 1
    conn = _console(port)
    if conn is None:
        return 1
    try:
        if args == ["avd", "name"]:
            # The console's answer, then its "OK", as `adb emu avd name` prints them.
            common.out(facts["avd"])
            common.out("OK")
            return 0
        if args[:1] != ["kill"]:
            # The console's answer goes to standard output and adb ends with 0 whether it
            # says OK or KO: only the words tell.
            for line in device.console(facts, args):
                common.out(line)
            return 0
        registry.mark(port, "kill")
        try:
            os.kill(int(facts["pid"]), signal.SIGUSR1)
        except OSError:
            pass
        common.out("OK: killing emulator, bye bye")
        common.out("OK")
        # The emulator closes the console as it goes; adb reads to the end.
        if common.phone_switch(facts["avd"], "ignore-kill") is None:
            try:
                while conn.recv(4096):
                    pass
            except OSError:
                pass
        return 0
    finally:
        conn.close()


def shell(facts, args):
    commands = device.shell_commands(args)
    if commands is None:
        common.err("/system/bin/sh: syntax error: unterminated quoted string")
        return 2
    status = 0
    for words in commands:
        status = _one_command(facts, words)
    return status


def _one_command(facts, args):
    line = " ".join(args)
    if args[:1] == ["pidof"]:
        return logcat.pidof(facts, args[1:], common.out)
    if facts["booted"]:
        status = device.run_shell(facts, args, common.out, common.err)
        if status is None:
            status = appshell.run(facts, args, common.out, common.err)
        if status is not None:
            return status
    if args[:1] == ["getprop"]:
        prop = args[1] if len(args) > 1 else ""
        values = {
            "sys.boot_completed": "1" if facts["booted"] else "",
            "dev.bootcomplete": "1" if facts["booted"] else "",
            "ro.build.version.sdk": str(facts.get("api", "")),
            "ro.product.cpu.abi": "arm64-v8a",
            "ro.kernel.qemu": "1",
        }
        common.out(values.get(prop, ""))
        return 0
    if args[:3] == ["pm", "list", "packages"]:
        if not facts["booted"]:
            common.err("Error: Could not access the Package Manager.  Is the system running?")
            return 1
        failure = common.switch("adb-list-packages-fail")
        if failure is not None:
            common.err(failure or "cmd: Failure calling service package: Broken pipe (32)")
            return 255
        third_party = "-3" in args[3:]
        names = avd.apps(facts["avd"])
        if not third_party:
            names = SYSTEM_PACKAGES + names
        for name in names:
            sys.stdout.write("package:%s\n" % name)
        sys.stdout.flush()
        return 0
    common.err("/system/bin/sh: %s: inaccessible or not found" % (args[0] if args else line))
    return 127


def _apk_facts(path):
    """(package name or None, failure text or None) of a fake apk."""
    with open(path, "rb") as f:
        data = f.read(65536)
    if not data:
        return None, "INSTALL_PARSE_FAILED_NOT_APK: Failed to parse /data/app/vmdl1043.tmp/base.apk: Failed to load asset path /data/app/vmdl1043.tmp/base.apk"
    package, failure = None, None
    if not data.startswith(b"PK"):
        for raw in data.decode("utf-8", "replace").splitlines():
            key, _, value = raw.strip().partition("=")
            if key == "package" and value.strip():
                package = value.strip()
            elif key == "fail" and value.strip():
                failure = value.strip()
    if package is None:
        stem = os.path.basename(path)
        stem = stem[:-4] if stem.lower().endswith(".apk") else stem
        if PACKAGE_RE.match(stem):
            package = stem
        else:
            package = "com.example." + (re.sub(r"[^a-z0-9]", "", stem.lower()) or "app")
            if not PACKAGE_RE.match(package):
                package = "com.example.app" + re.sub(r"[^a-z0-9]", "", stem.lower())
    return package, failure


def install(facts, args):
    replace = "-r" in args
    files = [a for a in args if not a.startswith("-")]
    if not files:
        common.err("adb: need APK file on command line")
        return 1
    path = files[-1]
    if not path.lower().endswith(".apk"):
        common.err("adb: filename doesn't end .apk: %s" % path)
        return 1
    if not os.path.isfile(path):
        common.err("adb: failed to stat %s: No such file or directory" % path)
        return 1
    common.out("Performing Streamed Install")
    delay = common.switch("adb-install-slow")
    if delay is not None:
        time.sleep(common.number(delay, 5.0))
    if not facts["booted"]:
        common.err("adb: failed to install %s: cmd: Can't find service: package" % path)
        return 1
    package, failure = _apk_facts(path)
    if failure is None and package is None:
        failure = "INSTALL_FAILED_INVALID_APK: Failed to extract the package name"
    names = avd.apps(facts["avd"])
    if failure is None and package in names and not replace:
        failure = "INSTALL_FAILED_ALREADY_EXISTS: Attempt to re-install %s without first uninstalling." % package
    if failure is not None:
        common.err("adb: failed to install %s: Failure [%s]" % (path, failure))
        return 1
    if package not in names:
        avd.set_apps(facts["avd"], names + [package])
    appshell.installed(facts, package, "-g" in args)
    common.out("Success")
    return 0


def legacy_install(facts, args):
    """adb install without the shell protocol: the file is pushed and pm install runs on
    the phone; its "Success" or "Failure [...]" comes on standard output and adb ends with
    status 0 either way. Only the checks on this side (no file, not an .apk) fail."""
    replace = "-r" in args
    files = [a for a in args if not a.startswith("-")]
    if not files:
        common.err("adb: need APK file on command line")
        return 1
    path = files[-1]
    if not path.lower().endswith(".apk"):
        common.err("adb: filename doesn't end .apk: %s" % path)
        return 1
    if not os.path.isfile(path):
        common.err("adb: failed to stat %s: No such file or directory" % path)
        return 1
    common.out("Performing Push Install")
    size = os.path.getsize(path)
    common.out("%s: 1 file pushed, 0 skipped. 41.2 MB/s (%d bytes in 0.001s)" % (path, size))
    delay = common.switch("adb-install-slow")
    if delay is not None:
        time.sleep(common.number(delay, 5.0))
    common.out("\tpkg: /data/local/tmp/%s" % os.path.basename(path))
    if not facts["booted"]:
        common.out("Error: Could not access the Package Manager.  Is the system running?")
        return 0
    package, failure = _apk_facts(path)
    if failure is None and package is None:
        failure = "INSTALL_FAILED_INVALID_APK: Failed to extract the package name"
    names = avd.apps(facts["avd"])
    if failure is None and package in names and not replace:
        failure = "INSTALL_FAILED_ALREADY_EXISTS: Attempt to re-install %s without first uninstalling." % package
    if failure is not None:
        common.out("Failure [%s]" % failure)
        return 0
    if package not in names:
        avd.set_apps(facts["avd"], names + [package])
    common.out("Success")
    return 0


def uninstall(facts, args):
    packages = [a for a in args if not a.startswith("-")]
    if not packages:
        common.err("adb: usage: adb uninstall [-k] PACKAGE")
        return 1
    if not facts["booted"]:
        common.err("Failure [DELETE_FAILED_INTERNAL_ERROR]")
        return 1
    names = avd.apps(facts["avd"])
    if packages[0] not in names:
        common.out("Failure [DELETE_FAILED_INTERNAL_ERROR]")
        return 1
    avd.set_apps(facts["avd"], [n for n in names if n != packages[0]])
    common.out("Success")
    return 0


def exec_out(facts, args):
    if args[:1] != ["screencap"]:
        common.err("/system/bin/sh: %s: inaccessible or not found" % (args[0] if args else ""))
        return 127
    delay = common.switch("adb-screencap-slow")
    if delay is not None:
        time.sleep(common.number(delay, 30.0))
    failure = common.switch("adb-screencap-fail")
    if failure is not None:
        common.out(failure or "Capturing failed: the display is not ready.")
        return 1
    size = (common.switch("adb-screencap-size") or "").split()
    width = int(common.number(size[0], 108)) if len(size) > 0 else 108
    height = int(common.number(size[1], 240)) if len(size) > 1 else 240
    noise = len(size) > 2 and size[2] == "noise"
    data = png.make(width, height, noise)
    if "-p" not in args:
        data = data[8:]  # without -p the real tool writes raw pixels; anything but a PNG does here
    sys.stdout.buffer.write(data)
    sys.stdout.buffer.flush()
    return 0


def pull(facts, args):
    files = [a for a in args if not a.startswith("-")]
    if len(files) != 2:
        common.err("adb: usage: adb pull [-a] REMOTE... LOCAL")
        return 1
    remote, local = files
    source = device.sdcard_path(facts, remote)
    if source is None or not os.path.isfile(source):
        common.err("adb: error: failed to stat remote object '%s': No such file or directory" % remote)
        return 1
    if os.path.isdir(local):
        local = os.path.join(local, os.path.basename(remote))
    try:
        import shutil
        with open(source, "rb") as src, open(local, "wb") as dst:
            shutil.copyfileobj(src, dst, 1 << 20)
    except OSError as e:
        common.err("adb: error: cannot create '%s': %s" % (local, e.strerror))
        return 1
    size = os.path.getsize(local)
    common.out("%s: 1 file pulled, 0 skipped. 35.1 MB/s (%d bytes in 0.001s)" % (remote, size))
    return 0
