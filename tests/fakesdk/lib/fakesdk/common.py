"""What every stand-in shares: its state folder, switches, the call log, the Java check,
placing copies of the stand-ins, and the running-emulator registry."""

import errno
import fcntl
import json
import os
import shlex
import stat
import sys
import time

LIB_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FAKE_DIR = os.path.dirname(LIB_DIR)

# Folders that hold only the operating system's own programs. On the Macs this app is
# built for, /usr/bin/java is a stub that fails without an installed runtime, so a
# Java found there does not count.
SYSTEM_DIRS = ("/usr/bin", "/bin", "/usr/sbin", "/sbin")


def out(text="", end="\n"):
    sys.stdout.write(text + end)
    sys.stdout.flush()


def err(text="", end="\n"):
    sys.stderr.write(text + end)
    sys.stderr.flush()


def home():
    value = os.environ.get("HOME")
    if not value:
        err("fake tool: HOME is not set")
        sys.exit(2)
    return value


def state_dir(*parts):
    return os.path.join(home(), ".fakesdk", *parts)


def ensure_dir(path):
    os.makedirs(path, exist_ok=True)
    return path


def read_text(path, default=None):
    try:
        with open(path, "r", encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return default


def write_text(path, text):
    ensure_dir(os.path.dirname(path))
    tmp = path + ".tmp%d" % os.getpid()
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


# ---- switches ---------------------------------------------------------------------

def switch(name):
    """The content of a switch file (stripped), or None when the switch is off."""
    text = read_text(state_dir("switches", name))
    return None if text is None else text.strip()


def phone_switch(avd, name):
    text = read_text(state_dir("phones", avd, name))
    return None if text is None else text.strip()


def number(text, default):
    try:
        return float(text.split()[0])
    except (AttributeError, ValueError, IndexError):
        return default


def fail_switch(name, default_message, status=1):
    """Ends the program with the switch's message (or the default) when it is on."""
    text = switch(name)
    if text is None:
        return
    err(text if text else default_message)
    sys.exit(status)


def slow_sleep(name, default_total, steps):
    """Seconds to sleep between progress steps: the switch's value spread over steps."""
    text = switch(name)
    total = default_total if text is None else number(text, 30.0)
    return max(total, 0.0) / max(steps, 1)


# ---- who is running ---------------------------------------------------------------

_held = []


def announce(tool, argv, stdin_text=None):
    """Records the call and marks this process as a live stand-in until it exits.

    The mark is a file named after the pid, locked for the process's life; the lock goes
    away with the process even when it is killed, so a stale mark is told apart."""
    entry = {"tool": tool, "argv": list(argv), "pid": os.getpid(), "time": time.time(),
             "env": dict(os.environ)}
    if stdin_text is not None:
        entry["stdin"] = stdin_text
    try:
        ensure_dir(state_dir())
        with open(state_dir("calls.log"), "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")
        live = ensure_dir(state_dir("live"))
        fd = os.open(os.path.join(live, str(os.getpid())), os.O_RDWR | os.O_CREAT | os.O_TRUNC, 0o644)
        fcntl.flock(fd, fcntl.LOCK_EX)
        os.write(fd, json.dumps({"tool": tool, "argv": list(argv)}).encode())
        _held.append(fd)
    except OSError as e:
        err("fake tool: cannot record the call: %s" % e)


def log_stdin(tool, text):
    try:
        with open(state_dir("calls.log"), "a", encoding="utf-8") as f:
            f.write(json.dumps({"tool": tool, "pid": os.getpid(), "stdin": text}) + "\n")
    except OSError:
        pass


def is_locked(path):
    """True when a live process holds the lock on path."""
    try:
        fd = os.open(path, os.O_RDONLY)
    except OSError:
        return False
    try:
        fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
        return False
    except OSError as e:
        return e.errno in (errno.EWOULDBLOCK, errno.EAGAIN, errno.EACCES)
    finally:
        os.close(fd)


# ---- Java -------------------------------------------------------------------------

JAVA_HINT = ("\nPlease set the JAVA_HOME variable in your environment to match the\n"
             "location of your Java installation.")


# Seconds a Java virtual machine takes to start before the tool prints anything. Real
# sdkmanager and avdmanager calls take one to several seconds; the default is short so
# that the test suite stays quick, and the switch java-startup-delay sets it.
JAVA_STARTUP_DELAY = 0.3
JAVA_STARTUP_SWITCH = "java-startup-delay"


def java_startup():
    """Waits as long as a Java virtual machine takes to start."""
    text = switch(JAVA_STARTUP_SWITCH)
    delay = JAVA_STARTUP_DELAY if text is None else max(number(text, JAVA_STARTUP_DELAY), 0.0)
    if delay > 0:
        time.sleep(delay)


def require_java():
    """The command line tools are Java programs: like their start scripts, stop when no
    Java can be found, and otherwise take the virtual machine's start-up time."""
    java_home = os.environ.get("JAVA_HOME")
    if java_home:
        java = os.path.join(java_home, "bin", "java")
        if os.path.isfile(java) and os.access(java, os.X_OK):
            java_startup()
            return
        err("ERROR: JAVA_HOME is set to an invalid directory: %s\n%s" % (java_home, JAVA_HINT))
        sys.exit(1)
    for folder in os.environ.get("PATH", "").split(":"):
        if not folder or folder.rstrip("/") in SYSTEM_DIRS:
            continue
        java = os.path.join(folder, "java")
        if os.path.isfile(java) and os.access(java, os.X_OK):
            java_startup()
            return
    err("ERROR: JAVA_HOME is not set and no 'java' command could be found in your PATH.\n%s" % JAVA_HINT)
    sys.exit(1)


def java_property(name, default, opts_variable):
    """The value of the Java property -D<name>= that a start script hands to Java: its own
    default first, then the words of JAVA_OPTS, then those of the tool's own variable
    (AVDMANAGER_OPTS for avdmanager); given more than once, the last one wins, as in Java.
    The words are split as the script's xargs splits them (quotes group)."""
    value = default
    prefix = "-D%s=" % name
    for variable in ("JAVA_OPTS", opts_variable):
        text = os.environ.get(variable, "")
        try:
            words = shlex.split(text)
        except ValueError:
            words = text.split()
        for word in words:
            if word.startswith(prefix):
                value = word[len(prefix):]
    return value


# ---- SDK folder -------------------------------------------------------------------

def env_sdk_root():
    for name in ("ANDROID_HOME", "ANDROID_SDK_ROOT"):
        value = os.environ.get(name)
        if value:
            return value.rstrip("/") or "/"
    return None


def sdk_from_location(own_path, levels):
    path = os.path.realpath(own_path)
    for _ in range(levels):
        path = os.path.dirname(path)
    return path


# ---- placing stand-ins ------------------------------------------------------------

WRAPPER = """#!/usr/bin/python3
# Stand-in for {tool}, placed by the project's fake SDK.
import sys
sys.dont_write_bytecode = True
sys.path.insert(0, {lib!r})
from fakesdk import main
main.run({tool!r}, __file__)
"""


def place_tool(tool, dest):
    """Writes an executable stand-in for tool at dest."""
    ensure_dir(os.path.dirname(dest))
    if os.path.lexists(dest):
        os.remove(dest)
    with open(dest, "w", encoding="utf-8") as f:
        f.write(WRAPPER.format(tool=tool, lib=LIB_DIR))
    make_executable(dest)


def make_executable(path):
    mode = os.stat(path).st_mode
    os.chmod(path, mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


JAVA_STUB = """#!/bin/sh
# Stand-in for the java launcher of a Homebrew OpenJDK {version}.
case "$1" in
  -version|--version)
    echo 'openjdk version "{version}" 2024-07-16' >&2
    echo 'OpenJDK Runtime Environment Homebrew (build {version}+0)' >&2
    echo 'OpenJDK 64-Bit Server VM Homebrew (build {version}+0, mixed mode, sharing)' >&2
    exit 0 ;;
esac
echo 'Usage: java [options] <mainclass> [args...]' >&2
exit 1
"""


def place_java(path, version="17.0.12"):
    ensure_dir(os.path.dirname(path))
    with open(path, "w", encoding="utf-8") as f:
        f.write(JAVA_STUB.format(version=version))
    make_executable(path)
