"""Where running fake emulators announce themselves to the fake adb and avdmanager.

An emulator on console port P keeps running/emulator-P locked for as long as it lives
and writes its facts into it; markers beside it say it is online and booted, and the
adb side leaves a kill request there. A file whose lock is gone belongs to an emulator
that has died and counts for nothing."""

import errno
import fcntl
import json
import os
import time

from . import common


def folder():
    return common.state_dir("running")


def base(port):
    return os.path.join(folder(), "emulator-%d" % port)


def register(port, facts):
    """Takes the port for this process; returns the held descriptor, or None when a live
    emulator already has it."""
    common.ensure_dir(folder())
    path = base(port)
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o644)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError as e:
        os.close(fd)
        if e.errno in (errno.EWOULDBLOCK, errno.EAGAIN, errno.EACCES):
            return None
        raise
    for suffix in (".online", ".booted", ".kill"):
        try:
            os.remove(path + suffix)
        except FileNotFoundError:
            pass
    os.ftruncate(fd, 0)
    os.write(fd, json.dumps(facts).encode())
    os.fsync(fd)
    return fd


def mark(port, what):
    with open(base(port) + "." + what, "w") as f:
        f.write(str(time.time()))


def has_mark(port, what):
    return os.path.exists(base(port) + "." + what)


def clear_mark(port, what):
    try:
        os.remove(base(port) + "." + what)
    except FileNotFoundError:
        pass


def lookup(port):
    """The facts of the live emulator on port, or None."""
    path = base(port)
    for _ in range(20):
        if not common.is_locked(path):
            return None
        text = common.read_text(path, "")
        try:
            facts = json.loads(text)
            facts["online"] = has_mark(port, "online")
            facts["booted"] = has_mark(port, "booted")
            return facts
        except ValueError:
            time.sleep(0.01)  # still being written
    return None


def live():
    """{port: facts} of every live emulator."""
    result = {}
    try:
        entries = os.listdir(folder())
    except OSError:
        return result
    for entry in entries:
        if entry.startswith("emulator-") and entry[9:].isdigit():
            facts = lookup(int(entry[9:]))
            if facts is not None:
                result[int(entry[9:])] = facts
    return result


def port_of_avd(name):
    for port, facts in live().items():
        if facts.get("avd") == name:
            return port
    return None


def port_of_serial(serial):
    if serial and serial.startswith("emulator-") and serial[9:].isdigit():
        return int(serial[9:])
    return None
