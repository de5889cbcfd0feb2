"""The fake sdkmanager: --list, --licenses and installing package paths into the SDK
folder named by --sdk_root. This is the Java tool of command line tools before 23.0;
the wrapper of the newer ones is in sdkmanager_cli.py."""

import os
import shutil
import sys
import time

from . import catalogue, cmdline, common

BAR = 39


def progress(percent, text, end="\r"):
    filled = min(BAR, max(0, percent * BAR // 100))
    sys.stdout.write("[%s%s] %d%% %s%s" % ("=" * filled, " " * (BAR - filled), percent, text.ljust(30), end))
    sys.stdout.flush()


def main(argv, own_path):
    if cmdline.is_new_kind(cmdline.own_revision(own_path)):
        from . import sdkmanager_cli
        return sdkmanager_cli.main(argv, own_path)
    common.require_java()
    parsed = parse_arguments(argv)
    if parsed is None:
        return 1
    sdk, actions, packages = parsed
    if "--version" in actions:
        common.out(cmdline.own_revision(own_path) or cmdline.DEFAULT_REVISION)
        return 0
    sdk = resolve_sdk(sdk, own_path)
    if sdk is None:
        return 1
    if "--list" in actions or "--list_installed" in actions:
        return list_packages(sdk, installed_only="--list_installed" in actions)
    if "--licenses" in actions:
        return licenses(sdk)
    if "--uninstall" in actions:
        return uninstall(sdk, packages)
    if packages:
        return install(sdk, packages)
    usage()
    return 1


def parse_arguments(argv):
    """(sdk root or None, actions, package paths), or None after an error was printed."""
    sdk, actions, packages = None, [], []
    for a in argv:
        if a.startswith("--sdk_root="):
            sdk = a[len("--sdk_root="):].rstrip("/") or "/"
        elif a in ("--list", "--list_installed", "--licenses", "--version", "--update", "--uninstall", "--help"):
            actions.append(a)
        elif a in ("--install", "--verbose", "--include_obsolete", "--no_https") or a.startswith("--channel="):
            pass
        elif a.startswith("--"):
            common.err('Error: Unknown argument %s' % a)
            return None
        else:
            packages.append(a)
    return sdk, actions, packages


def resolve_sdk(sdk, own_path):
    """The SDK root given, or the one this copy sits in; None after an error was printed."""
    if sdk is not None:
        return sdk
    latest = os.path.dirname(os.path.dirname(os.path.realpath(own_path)))
    if os.path.basename(os.path.dirname(latest)) == "cmdline-tools":
        return os.path.dirname(os.path.dirname(latest))
    common.err("Error: Could not determine SDK root.")
    common.err("Error: Either give it explicitly with --sdk_root= or move this package into its expected location: <sdk>%scmdline-tools%slatest%s" % (os.sep, os.sep, os.sep))
    return None


def usage():
    common.err("Usage:\n  sdkmanager [--uninstall] [<common args>] [--package_file=<file>] [<packages>...]\n"
               "  sdkmanager --update [<common args>]\n  sdkmanager --list [<common args>]\n"
               "  sdkmanager --list_installed [<common args>]\n  sdkmanager --licenses [<common args>]\n"
               "  sdkmanager --version")


def _loading():
    for percent, text in ((3, "Loading local repository..."), (25, "Fetch remote repository..."),
                          (71, "Fetch remote repository..."), (100, "Computing updates...")):
        progress(percent, text)


def _table(header, rows):
    widths = [max(len(str(r[i])) for r in [header, ["-------"] * len(header)] + rows) for i in range(len(header))]

    def line(cells):
        return "  " + " | ".join(str(c).ljust(widths[i]) for i, c in enumerate(cells)).rstrip()
    common.out(line(header))
    common.out(line(["-------"] * len(header)))
    for r in rows:
        common.out(line(r))


def list_packages(sdk, installed_only):
    offline = common.switch("sdkmanager-list-offline") is not None
    _loading()
    common.fail_switch("sdkmanager-list-fail",
                       "\nError: Failed to fetch the list of packages: java.net.UnknownHostException: dl.google.com")
    if offline:
        sys.stdout.write("\n")
        common.out("Warning: IO exception while downloading manifest")
        common.out("Warning: Failed to download any source lists!")
    else:
        sys.stdout.write("\n")
    installed = catalogue.installed_packages(sdk)
    if installed:
        common.out("Installed packages:")
        _table(["Path", "Version", "Description", "Location"], [list(r) for r in installed])
        common.out("")
    if installed_only or offline:
        return 0
    remote = catalogue.remote_packages()
    common.out("Available Packages:")
    _table(["Path", "Version", "Description"], [list(r) for r in remote])
    updates = []
    for path, version, _, _ in installed:
        r = catalogue.find_remote(path)
        if r and _newer(r[1], version):
            updates.append([path, version, r[1]])
    if updates:
        common.out("")
        common.out("Available Updates:")
        _table(["ID", "Installed", "Available"], updates)
    return 0


def _newer(a, b):
    def key(v):
        return [int(p) if p.isdigit() else 0 for p in v.split(".")]
    return key(a) > key(b)


def _answer(prompt, log):
    common.out(prompt, end="")
    line = sys.stdin.readline()
    log.append(line)
    if not line:
        common.out("")
    return line.strip().lower() in ("y", "yes")


def licenses(sdk):
    pending = [lic for lic in sorted(catalogue.LICENSES) if not catalogue.license_accepted(sdk, lic)]
    _loading()
    log = []
    try:
        if not pending:
            common.out("All SDK package licenses accepted.")
            return 0
        common.out("%d of %d SDK package licenses not accepted." % (len(pending), len(catalogue.LICENSES)))
        if not _answer("Review licenses that have not been accepted (y/N)? ", log):
            return 0
        accepted = 0
        for index, lic in enumerate(pending):
            common.out("")
            common.out("%d/%d: License %s:" % (index + 1, len(pending), lic))
            common.out("---------------------------------------")
            common.out(catalogue.LICENSES[lic])
            common.out("---------------------------------------")
            if _answer("Accept? (y/N): ", log):
                catalogue.accept_license(sdk, lic)
                accepted += 1
        common.fail_switch("sdkmanager-licenses-fail",
                           "Error: Failed to write the licence files: java.io.IOException: Permission denied")
        if accepted == len(pending):
            common.out("All SDK package licenses accepted.")
        return 0
    finally:
        common.log_stdin("sdkmanager", "".join(log))


def install(sdk, packages):
    _loading()
    sys.stdout.write("\n")
    rows = []
    for path in packages:
        row = catalogue.find_remote(path)
        if row is None:
            common.err("Warning: Failed to find package '%s'" % path)
            return 1
        rows.append(row)
    log = []
    refused = []
    for path, _, description in rows:
        lic = catalogue.license_of(path)
        if catalogue.license_accepted(sdk, lic):
            continue
        common.out("License %s:" % lic)
        common.out("---------------------------------------")
        common.out(catalogue.LICENSES[lic])
        common.out("---------------------------------------")
        if _answer("Accept? (y/N): ", log):
            catalogue.accept_license(sdk, lic)
        else:
            refused.append((path, description))
    if log:
        common.log_stdin("sdkmanager", "".join(log))
    if refused:
        common.out("Skipping following packages as the license is not accepted:")
        for _, description in refused:
            common.out(description)
        common.out("The following packages can not be installed since their licenses or those of the packages they depend on were not accepted:")
        for path, _ in refused:
            common.out("  " + path)
        # The real tool ends with status 0 here. That the other packages of the same
        # call are left out too is assumed (the harsher choice).
        return 0

    steps = 12
    pause = common.slow_sleep("sdkmanager-install-slow", 0.25, steps * len(rows))
    failure = common.switch("sdkmanager-install-fail")
    for path, version, description in rows:
        archive = "%s-%s.zip" % (path.replace(";", "-"), version)
        for step in range(steps):
            percent = 1 + step * 70 // steps
            progress(percent, "Downloading %s..." % archive)
            time.sleep(pause)
            if failure is not None and step == steps // 2:
                sys.stdout.write("\n")
                common.err(failure or "Warning: An error occurred while preparing SDK package %s: Connection reset." % description)
                return 1
        progress(75, "Unzipping... %s" % location_tail(path))
        _unpack(sdk, path)
        progress(100, 'Installing "%s"...' % description)
        progress(100, 'Installed "%s"' % description, end="\n")
    progress(100, "Computing updates...", end="\n")
    return 0


def location_tail(path):
    return catalogue.location_of(path).split("/")[-1]


def _unpack(sdk, path):
    folder = catalogue.install_folder(sdk, path)
    own = os.path.join(sdk, catalogue.location_of(path))
    if folder != own:
        common.err('Warning: Package "com.android.repository.impl.generated.v2.RemotePackage@5f72dfab" (%s) should be installed in\n'
                   '"%s" but\nit already exists.\nInstalling in "%s" instead.' % (path, own, folder))
    folder = catalogue.write_package(sdk, path, folder=folder)
    if path == "emulator":
        common.place_tool("emulator", os.path.join(folder, "emulator"))
    elif path == "platform-tools":
        common.place_tool("adb", os.path.join(folder, "adb"))
    elif path == "cmdline-tools;latest":
        common.place_tool("sdkmanager", os.path.join(folder, "bin", "sdkmanager"))
        common.place_tool("avdmanager", os.path.join(folder, "bin", "avdmanager"))


def uninstall(sdk, packages):
    _loading()
    sys.stdout.write("\n")
    for path in packages:
        # Only a folder that holds the package goes, wherever it was installed.
        folder = catalogue.installed_folder(sdk, path)
        if folder is not None:
            shutil.rmtree(folder, ignore_errors=True)
    progress(100, "Computing updates...", end="\n")
    return 0
