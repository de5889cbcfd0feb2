"""The fake phone's log: `adb logcat -v threadtime` over the main, system and crash
buffers, `pidof` for its app processes, and the `fake-phone` command through which tests
make the phone log lines, start an app and crash it.

The log lives in $HOME/.fakesdk/logcat/<phone>.log, one entry a line as
"<buffer>\\t<threadtime line>"; the app processes in <phone>.procs (JSON, package: pid)."""

import json
import os
import sys
import time

from . import common, registry

BUFFERS = ("main", "system", "crash")
SYSTEM_SERVER_PID = 520
FIRST_APP_PID = 4321


def _log_path(facts):
    common.ensure_dir(common.state_dir("logcat"))
    return common.state_dir("logcat", facts["avd"] + ".log")


def _procs_path(facts):
    common.ensure_dir(common.state_dir("logcat"))
    return common.state_dir("logcat", facts["avd"] + ".procs")


def _procs(facts):
    try:
        return json.loads(common.read_text(_procs_path(facts), "{}") or "{}")
    except ValueError:
        return {}


def _stamp():
    now = time.time()
    return time.strftime("%m-%d %H:%M:%S", time.localtime(now)) + ".%03d" % int((now % 1) * 1000)


def threadtime(pid, tid, level, tag, message):
    """One entry as logcat -v threadtime prints it: the tag padded to eight characters."""
    return "%s %5d %5d %s %-8s: %s" % (_stamp(), pid, tid, level, tag, message)


def _append(facts, entries):
    with open(_log_path(facts), "a", encoding="utf-8") as f:
        for buffer, line in entries:
            f.write("%s\t%s\n" % (buffer, line))


# ---- adb logcat ----------------------------------------------------------------------

def stream(port, facts, args):
    """Prints the buffers asked for (-b, default main, system and crash), then follows
    them until the phone goes away. With -D a divider marks every change of buffer."""
    buffers, dividers, since, i = [], False, None, 0
    while i < len(args):
        a = args[i]
        if a == "-b" and i + 1 < len(args):
            buffers += args[i + 1].split(",")
            i += 2
            continue
        if a == "-v" and i + 1 < len(args):
            if args[i + 1] != "threadtime":
                common.err("logcat: the fake prints only the threadtime format")
                return 1
            i += 2
            continue
        if a == "-T" and i + 1 < len(args):
            # Only entries from this time on, "MM-DD hh:mm:ss.mmm" as threadtime prints it.
            since = args[i + 1]
            i += 2
            continue
        if a == "-D":
            dividers = True
        elif a.startswith("-"):
            common.err("logcat: unknown option %s" % a)
            return 1
        i += 1
    unknown = [b for b in buffers if b not in BUFFERS + ("all", "events", "radio")]
    if unknown:
        common.err("logcat: unknown buffer %s" % unknown[0])
        return 1
    wanted = set(buffers or BUFFERS)
    if "all" in wanted:
        wanted = set(BUFFERS)
    path = _log_path(facts)
    seen, current = set(), [None]
    offset, carry = 0, ""
    last_check = 0.0
    try:
        while True:
            try:
                with open(path, "r", encoding="utf-8") as f:
                    f.seek(offset)
                    data = f.read()
                    offset = f.tell()
            except FileNotFoundError:
                data = ""
            carry += data
            lines = carry.split("\n")
            carry = lines.pop()
            out = []
            for raw in lines:
                buffer, _, line = raw.partition("\t")
                if buffer not in wanted or (since is not None and line[:18] < since):
                    continue
                if buffer != current[0]:
                    if buffer not in seen:
                        out.append("--------- beginning of %s" % buffer)
                    elif dividers:
                        out.append("--------- switch to %s" % buffer)
                    seen.add(buffer)
                    current[0] = buffer
                out.append(line)
            if out:
                sys.stdout.write("\n".join(out) + "\n")
                sys.stdout.flush()
            now = time.monotonic()
            if now - last_check > 0.2:
                last_check = now
                live = registry.lookup(port)
                if live is None or not live["online"]:
                    # The phone went away. Reports differ on whether adb then ends or
                    # waits for the device; the fake takes the harsher case and waits
                    # until it is ended, so a caller that does not end it leaves it behind.
                    common.err("- waiting for device -")
                    while True:
                        time.sleep(1)
            time.sleep(0.02)
    except BrokenPipeError:
        return 0


# ---- pidof on the phone --------------------------------------------------------------

def pidof(facts, names, out):
    """Toybox pidof: the pids of the processes with those names, or status 1 and nothing."""
    procs = _procs(facts)
    pids = [str(procs[n]) for n in names if n in procs]
    if not pids:
        return 1
    out(" ".join(pids))
    return 0


# ---- what tests make the phone do ----------------------------------------------------

def fake_phone(facts, args):
    """fake-phone start-app PACKAGE | crash-app PACKAGE | log PID LEVEL TAG MESSAGE |
    log-many PACKAGE COUNT [TEXT]"""
    if args[:1] == ["start-app"] and len(args) == 2:
        package = args[1]
        procs = _procs(facts)
        # Like the kernel's, pids go up and are not handed out again soon.
        last_path = common.state_dir("logcat", facts["avd"] + ".lastpid")
        pid = max(int(common.number(common.read_text(last_path, ""), FIRST_APP_PID - 1)), FIRST_APP_PID - 1) + 1
        common.write_text(last_path, str(pid))
        procs[package] = pid
        common.write_text(_procs_path(facts), json.dumps(procs))
        _append(facts, [
            ("system", threadtime(SYSTEM_SERVER_PID, 541, "I", "ActivityManager",
                                  "Start proc %d:%s/u0a123 for activity {%s/.MainActivity}" % (pid, package, package))),
            ("main", threadtime(pid, pid, "I", package.split(".")[-1], "Hello from %s" % package)),
        ])
        common.out(str(pid))
        return 0
    if args[:1] == ["crash-app"] and len(args) == 2:
        package = args[1]
        procs = _procs(facts)
        pid = procs.pop(package, None)
        if pid is None:
            common.err("fake-phone: %s is not running" % package)
            return 1
        common.write_text(_procs_path(facts), json.dumps(procs))
        crash = ["FATAL EXCEPTION: main", "Process: %s, PID: %d" % (package, pid),
                 "java.lang.IllegalStateException: the fake app crashed",
                 "\tat %s.MainActivity.onCreate(MainActivity.java:42)" % package]
        _append(facts, [("crash", threadtime(pid, pid, "E", "AndroidRuntime", m)) for m in crash] + [
            ("system", threadtime(SYSTEM_SERVER_PID, 560, "I", "ActivityManager",
                                  "Process %s (pid %d) has died: fg  TOP" % (package, pid)))])
        return 0
    if args[:1] == ["log"] and len(args) >= 5:
        _append(facts, [("main", threadtime(int(args[1]), int(args[1]), args[2], args[3], " ".join(args[4:])))])
        return 0
    if args[:1] == ["log-many"] and len(args) >= 3:
        package = args[1]
        pid = _procs(facts).get(package, SYSTEM_SERVER_PID)
        text = " ".join(args[3:]) or "line"
        _append(facts, [("main", threadtime(pid, pid, "D", "Flood", "%s %d" % (text, n)))
                        for n in range(int(args[2]))])
        return 0
    common.err("fake-phone: usage: " + fake_phone.__doc__.strip())
    return 1
