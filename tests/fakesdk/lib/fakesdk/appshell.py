"""What the fake phone's package and activity managers answer about the apps a user
installed: their permissions (dumpsys package, pm grant/revoke), their data (pm clear),
starting and stopping them (am start, am force-stop, cmd package resolve-activity), the
links they open (am start -a android.intent.action.VIEW, pm get-app-links), and the
phone's shared storage (ls, adb push, adb pull of what was pushed). See the README's
table for where each answer comes from.

Every app the user installed on the fake asks for the same permissions: INTERNET (granted
at install, not changeable) and three runtime ones, denied until granted. Each app has one
launcher activity <package>/.MainActivity, which also opens the links of its own scheme
(the last part of its package name: com.example.hello opens hello://...) and, as an App
Link, https://<that part>.example.com/..."""

import json
import os
import re
import time
import uuid

from . import avd, common

INSTALL_PERMISSIONS = ["android.permission.INTERNET"]
RUNTIME_PERMISSIONS = ["android.permission.ACCESS_FINE_LOCATION", "android.permission.CAMERA",
                       "android.permission.POST_NOTIFICATIONS"]
BROWSER = "com.android.chrome/com.google.android.apps.chrome.Main"
SETTINGS_DETAILS = "com.android.settings/.applications.InstalledAppDetails"


def _state_path(facts):
    return os.path.join(facts["avd_path"], "fake-apps.json")


def _load(facts):
    text = common.read_text(_state_path(facts))
    try:
        return json.loads(text) if text else {}
    except ValueError:
        return {}


def _save(facts, state):
    common.write_text(_state_path(facts), json.dumps(state, indent=1))


def data_dir(facts, package):
    """The app's private data folder (/data/data/<package>) of the fake phone."""
    return os.path.join(facts["avd_path"], "fake-appdata", package)


def sdcard_dir(facts):
    return os.path.join(facts["avd_path"], "fake-sdcard")


def _user_apps(facts):
    return avd.apps(facts["avd"])


def installed(facts, package, grant_all):
    """Called by install: -g grants every runtime permission the app asks for."""
    state = _load(facts)
    entry = state.setdefault(package, {"granted": []})
    if grant_all:
        entry["granted"] = list(RUNTIME_PERMISSIONS)
    _save(facts, state)


def _exception(out, verb, text):
    # The shell command's exceptions come on standard error after this heading, and the
    # command ends with -1, which the shell reports as 255.
    out("Exception occurred while executing '%s':" % verb)
    out(text)
    out("\tat com.android.server.pm.PackageManagerShellCommand.runGrantRevokePermission(PackageManagerShellCommand.java:2717)")
    return 255


def run(facts, words, out, err):
    """One shell command of the app actions, or None when the command is not one."""
    if words[:2] == ["dumpsys", "package"] and len(words) == 3:
        return _dumpsys(facts, words[2], out)
    if words[:1] == ["pm"] and len(words) >= 2 and words[1] in ("grant", "revoke"):
        return _grant(facts, words[1], words[2:], out, err)
    if words[:2] == ["pm", "clear"]:
        return _clear(facts, words[2:], out, err)
    if words[:2] == ["pm", "get-app-links"]:
        return _app_links(facts, words[2:], out, err)
    if words[:3] == ["cmd", "package", "resolve-activity"]:
        return _resolve(facts, words[3:], out)
    if words[:2] == ["am", "force-stop"]:
        return 0
    if words[:2] == ["am", "start"]:
        return _start(facts, words[2:], out, err)
    if words[:1] == ["ls"]:
        return _ls(facts, words[1:], out, err)
    if words[:3] == ["stat", "-c", "%s"] and len(words) == 4:
        local = local_path(facts, words[3])
        if local is None or not os.path.exists(local):
            err("stat: '%s': No such file or directory" % words[3])
            return 1
        out(str(os.path.getsize(local)))
        return 0
    if words[:2] == ["am", "broadcast"]:
        out("Broadcasting: Intent { act=%s }" % (words[words.index("-a") + 1] if "-a" in words[:-1] else ""))
        out("Broadcast completed: result=0")
        return 0
    return None


def _dumpsys(facts, package, out):
    if package not in _user_apps(facts):
        # dumpsys prints its general tables whatever the name; there is no package block.
        out("Database versions:")
        out("  Internal:")
        out("    sdkVersion=%s databaseVersion=3" % facts.get("api", ""))
        return 0
    granted = set(_load(facts).get(package, {}).get("granted", []))
    out("Packages:")
    out("  Package [%s] (%s):" % (package, uuid.uuid5(uuid.NAMESPACE_DNS, package).hex[:7]))
    out("    userId=10%03d" % (sum(map(ord, package)) % 1000))
    out("    codePath=/data/app/~~%s==/%s-1" % (package[:4], package))
    out("    requested permissions:")
    for name in INSTALL_PERMISSIONS + RUNTIME_PERMISSIONS:
        out("      %s" % name)
    out("    install permissions:")
    for name in INSTALL_PERMISSIONS:
        out("      %s: granted=true" % name)
    out("    User 0: ceDataInode=4242 installed=true hidden=false suspended=false distractionFlags=0 stopped=false notLaunched=false enabled=0 instant=false virtual=false")
    out("      gids=[3003]")
    out("      runtime permissions:")
    for name in RUNTIME_PERMISSIONS:
        flags = "USER_SET|USER_SENSITIVE_WHEN_GRANTED|USER_SENSITIVE_WHEN_DENIED" if name in granted \
            else "USER_SENSITIVE_WHEN_GRANTED|USER_SENSITIVE_WHEN_DENIED"
        out("        %s: granted=%s, flags=[ %s]" % (name, "true" if name in granted else "false", flags))
    out("      enabledComponents:")
    out("Queries:")
    return 0


def _grant(facts, verb, args, out, err):
    if len(args) != 2:
        err("Error: no package or permission specified")
        return 255
    package, permission = args
    if package not in _user_apps(facts):
        return _exception(err, verb, "java.lang.IllegalArgumentException: Unknown package: %s" % package)
    if permission in INSTALL_PERMISSIONS:
        return _exception(err, verb, "java.lang.SecurityException: Permission %s requested by %s is not a changeable permission type"
                          % (permission, package))
    if permission not in RUNTIME_PERMISSIONS:
        return _exception(err, verb, "java.lang.SecurityException: Package %s has not requested permission %s"
                          % (package, permission))
    state = _load(facts)
    entry = state.setdefault(package, {"granted": []})
    granted = [p for p in entry["granted"] if p != permission]
    if verb == "grant":
        granted.append(permission)
    entry["granted"] = sorted(granted)
    _save(facts, state)
    return 0


def _clear(facts, args, out, err):
    packages = [a for a in args if not a.startswith("-")]
    if len(packages) != 1 or packages[0] not in _user_apps(facts) + ["com.android.chrome"]:
        out("Failed")
        return 1
    import shutil
    shutil.rmtree(data_dir(facts, packages[0]), ignore_errors=True)
    out("Success")
    return 0


def _app_links(facts, args, out, err):
    if int(common.number(str(facts.get("api", "")), 35)) < 31:
        err("Unknown command: get-app-links")
        return 255
    packages = [a for a in args if not a.startswith("-") and a not in ("cur", "all") and not a.isdigit()]
    for package in packages or _user_apps(facts):
        if package not in _user_apps(facts):
            continue
        host = "%s.example.com" % _scheme(package)
        state = common.switch("app-links-state") or "verified"
        out("  %s:" % package)
        out("    ID: %s" % uuid.uuid5(uuid.NAMESPACE_URL, package))
        out("    Signatures: [FA:C6:17:45:DC:09:03:78:6F:B9:ED:E6:2A:96:2B:39:9F:73:48:F0:BB:6F:89:9B:83:32:66:75:91:03:3B:9C]")
        out("    Domain verification state:")
        out("      %s: %s" % (host, state))
    return 0


def _scheme(package):
    return package.rsplit(".", 1)[-1].lower()


def _resolve(facts, args, out):
    packages = [a for a in args if not a.startswith("-") and "." in a and "category" not in a]
    package = packages[-1] if packages else ""
    if package not in _user_apps(facts):
        out("No activity found")
        return 0
    out("priority=0 preferredOrder=0 match=0x108000 specificIndex=-1 isDefault=false")
    out("%s/.MainActivity" % package)
    return 0


def _options(args):
    """am start's options and its trailing package or component."""
    opts, rest, i = {}, [], 0
    while i < len(args):
        a = args[i]
        if a in ("-a", "-d", "-n", "-c", "-t", "--user") and i + 1 < len(args):
            opts[a] = args[i + 1]
            i += 2
        elif a.startswith("-"):
            opts[a] = True
            i += 1
        else:
            rest.append(a)
            i += 1
    return opts, rest


def _handler(facts, uri, package):
    """The activity that opens the link, or None."""
    match = re.match(r"^([A-Za-z][A-Za-z0-9+.-]*):(//([^/?#]*))?", uri)
    if not match:
        return None
    scheme, host = match.group(1).lower(), (match.group(3) or "").lower()
    apps = _user_apps(facts) if package is None else [p for p in _user_apps(facts) if p == package]
    for app in apps:
        if scheme == _scheme(app) or (scheme == "https" and host == "%s.example.com" % _scheme(app)):
            return "%s/.MainActivity" % app
    if scheme in ("http", "https") and package in (None, "com.android.chrome"):
        return BROWSER
    return None


def _start(facts, args, out, err):
    opts, rest = _options(args)
    action, uri, component = opts.get("-a"), opts.get("-d"), opts.get("-n")
    package = rest[0] if rest else None
    parts = []
    if action:
        parts.append("act=%s" % action)
    if uri is not None:
        parts.append("dat=%s" % uri)
    if component:
        parts.append("cmp=%s" % component)
    if package:
        parts.append("pkg=%s" % package)
    out("Starting: Intent { %s }" % " ".join(parts))
    if component:
        app = component.split("/", 1)[0]
        target = component if app in _user_apps(facts) and component.endswith("/.MainActivity") else None
    elif action == "android.settings.APPLICATION_DETAILS_SETTINGS":
        target = SETTINGS_DETAILS if uri and uri.startswith("package:") else None
    elif action == "android.intent.action.VIEW" and uri is not None:
        target = _handler(facts, uri, package)
    else:
        target = None
    common.write_text(os.path.join(facts["avd_path"], "fake-last-start.json"),
                      json.dumps({"activity": target, "uri": uri, "action": action, "package": package}))
    if target is None:
        err("Error: Activity not started, unable to resolve Intent { %s flg=0x10000000 }" % " ".join(parts))
        return 0
    _record_start(facts, target, uri)
    if "-W" in opts:
        out("Status: ok")
        out("LaunchState: COLD")
        out("Activity: %s" % target)
        out("TotalTime: 312")
        out("WaitTime: 318")
        out("Complete")
    return 0


def _record_start(facts, activity, uri):
    """A started app of the user's writes its data, as most apps do at their first start."""
    app = activity.split("/", 1)[0]
    if app in _user_apps(facts):
        folder = os.path.join(data_dir(facts, app), "shared_prefs")
        common.ensure_dir(folder)
        common.write_text(os.path.join(folder, "settings.xml"), "<map><long name=\"first_start\" value=\"%d\" /></map>\n" % time.time())


# ---- shared storage -----------------------------------------------------------------

def local_path(facts, remote):
    """Where a path under /sdcard (or /storage/emulated/0) lives here, or None."""
    for prefix in ("/sdcard", "/storage/emulated/0"):
        if remote == prefix or remote.startswith(prefix + "/"):
            rest = remote[len(prefix):].strip("/")
            if ".." in rest.split("/"):
                return None
            return os.path.join(sdcard_dir(facts), rest) if rest else sdcard_dir(facts)
    return None


def _ls(facts, args, out, err):
    paths = [a for a in args if not a.startswith("-")]
    remote = paths[0] if paths else "/"
    local = local_path(facts, remote)
    if local is None or not os.path.exists(local):
        err("ls: %s: No such file or directory" % remote)
        return 1
    common.ensure_dir(os.path.join(sdcard_dir(facts), "Download"))
    names = sorted(os.listdir(local)) if os.path.isdir(local) else [os.path.basename(local)]
    out("total %d" % len(names))
    for name in names:
        full = os.path.join(local, name) if os.path.isdir(local) else local
        st = os.stat(full)
        kind = "d" if os.path.isdir(full) else "-"
        stamp = time.strftime("%Y-%m-%d %H:%M", time.localtime(st.st_mtime))
        out("%srwxrwx--- 2 u0_a123 media_rw %d %s %s" % (kind, 3488 if kind == "d" else st.st_size, stamp, name))
    return 0


PUSH_CHUNK = 1 << 20


def push(facts, args):
    """adb push <local>... <remote>: progress lines "[ 42%] <remote>" while it copies,
    then adb's summary line."""
    files = [a for a in args if not a.startswith("-")]
    if len(files) < 2:
        common.err("adb: usage: push requires an argument")
        return 1
    sources, remote = files[:-1], files[-1]
    target = local_path(facts, remote)
    if target is None:
        common.err("adb: error: failed to copy '%s' to '%s': remote couldn't create file: Read-only file system"
                   % (sources[0], remote))
        return 1
    free = common.switch("adb-push-free-bytes")
    slow = common.number(common.switch("adb-push-slow") or "0", 0.0)
    total = 0
    for source in sources:
        if not os.path.isfile(source):
            common.err("adb: error: cannot stat '%s': No such file or directory" % source)
            return 1
        dest = os.path.join(target, os.path.basename(source)) if remote.endswith("/") or os.path.isdir(target) else target
        shown = remote.rstrip("/") + "/" + os.path.basename(source) if dest != target else remote
        size = os.path.getsize(source)
        if free is not None and size > int(common.number(free, 0)):
            common.err("adb: error: failed to copy '%s' to '%s': remote No space left on device" % (source, shown))
            return 1
        common.ensure_dir(os.path.dirname(dest))
        done, last = 0, -1
        with open(source, "rb") as src, open(dest + ".part", "wb") as dst:
            while True:
                chunk = src.read(PUSH_CHUNK)
                if not chunk:
                    break
                dst.write(chunk)
                done += len(chunk)
                percent = done * 100 // size if size else 100
                if percent != last:
                    common.out("[%3d%%] %s" % (percent, shown))
                    last = percent
                    if slow:
                        time.sleep(slow)
        os.replace(dest + ".part", dest)
        total += size
    common.out("%s: %d file%s pushed, 0 skipped. 95.3 MB/s (%d bytes in 0.010s)"
               % (sources[0] if len(sources) == 1 else "", len(sources), "" if len(sources) == 1 else "s", total))
    return 0


def install_multiple(facts, args):
    """adb install-multiple <apk>...: one package from its splits."""
    files = [a for a in args if not a.startswith("-")]
    if not files:
        common.err("adb: need APK file on command line")
        return 1
    for path in files:
        if not path.lower().endswith(".apk"):
            common.err("adb: filename doesn't end .apk: %s" % path)
            return 1
        if not os.path.isfile(path):
            common.err("adb: failed to stat %s: No such file or directory" % path)
            return 1
    # adb writes each file's name unquoted into the "install-write ... <name> -" line the
    # phone's sh runs: a name sh reads as more than one plain word does not arrive as it is.
    for path in files:
        if re.search(r"[^A-Za-z0-9._+,=@%:-]", os.path.basename(path)):
            common.err("adb: failed to write %s" % path)
            common.err("Failure [INSTALL_FAILED_INTERNAL_ERROR: the phone's shell did not read %s as one name]"
                       % os.path.basename(path))
            return 1
    base = [f for f in files if os.path.basename(f).lower() == "base.apk"]
    if not base:
        common.err("adb: failed to finalize session")
        common.err("Failure [INSTALL_FAILED_MISSING_SPLIT: Missing split for %s]" % os.path.basename(files[0]))
        return 1
    from . import adb
    package, failure = adb._apk_facts(base[0])
    if failure is not None:
        common.err("adb: failed to finalize session")
        common.err("Failure [%s]" % failure)
        return 1
    names = _user_apps(facts)
    if package not in names:
        avd.set_apps(facts["avd"], names + [package])
    installed(facts, package, "-g" in args)
    common.out("Success")
    return 0
