"""The sdkmanager of command line tools 23.0 and later: a wrapper that prints a
deprecation banner and hands the work to the newer `android sdk` command.

What differs from the Java tool: the banner on standard error before anything else; a
listing of slash paths in plain columns, updates shown inline with "->"; installs that
draw no progress through a pipe and accept licences themselves; --licenses does nothing;
no Java is needed."""

import os
import shutil
import time

from . import catalogue, cmdline, common, sdkmanager

BANNER_FIRST = "WARNING: The SDK Manager CLI tool (sdkmanager) is deprecated. Android CLI will be used instead."
BANNER_FIRST_EARLY = "WARNING: The SDK Manager CLI tool (sdkmanager) is deprecated. Use Android CLI instead."
BANNER_REST = (
    "The 'android' binary can also be found in the cmdline-tools directory, and 'android sdk' is the replacement for 'sdkmanager'.",
    "To learn more about the Android CLI and how to use it, see the documentation (https://d.android.com/tools/agents/android-cli)",
)

LIST_FAILED = 'Error: Failed to fetch the package list: Unable to resolve host "dl.google.com": No address associated with hostname'
LIST_OFFLINE = "Warning: Could not fetch the remote package list; only installed packages are shown."
INSTALL_FAILED = "Error: Failed to install %s: Download failed: Connection reset by peer"

# Where each column of a listing row starts; a cell that runs past the next column's start
# pushes the rest along, keeping two spaces.
COL_VERSION, COL_ARROW, COL_UPDATE, COL_DESCRIPTION = 62, 73, 77, 87


def banner():
    first = BANNER_FIRST_EARLY if common.switch("sdkmanager-banner-early") is not None else BANNER_FIRST
    for line in (first,) + BANNER_REST:
        common.err(line)
    common.err("")


def main(argv, own_path):
    # Whether the wrapper still starts a Java virtual machine is not known: it is taken
    # to cost the same start-up time, before anything is printed.
    common.java_startup()
    banner()
    parsed = sdkmanager.parse_arguments(argv)
    if parsed is None:
        return 1
    sdk, actions, packages = parsed
    if "--version" in actions:
        common.out("%s (Android CLI)" % cmdline.own_revision(own_path))
        return 0
    sdk = sdkmanager.resolve_sdk(sdk, own_path)
    if sdk is None:
        return 1
    if "--list" in actions or "--list_installed" in actions:
        return list_packages(sdk, installed_only="--list_installed" in actions)
    if "--licenses" in actions:
        common.err("Warning: The --licenses option is no longer needed.")
        return 0
    if "--uninstall" in actions:
        return uninstall(sdk, packages)
    if packages:
        return install(sdk, packages)
    sdkmanager.usage()
    return 1


def slash(path):
    return path.replace(";", "/")


def semicolon(path):
    """The wrapper passes slash paths on; both spellings name the same package."""
    return path.replace("/", ";")


def _pad_to(line, column):
    return line + " " * max(column - len(line), 2)


def row(path, version, description, update=None):
    line = _pad_to("  " + slash(path), COL_VERSION) + version
    if update:
        line = _pad_to(line, COL_ARROW) + "->"
        line = _pad_to(line, COL_UPDATE) + update
    return _pad_to(line, COL_DESCRIPTION) + description


def list_packages(sdk, installed_only):
    common.fail_switch("sdkmanager-list-fail", LIST_FAILED)
    offline = common.switch("sdkmanager-list-offline") is not None
    if offline:
        common.err(LIST_OFFLINE)
    remote = not (installed_only or offline)
    installed = catalogue.installed_packages(sdk)
    if installed:
        common.out("Installed packages:")
        for path, version, description, _ in installed:
            newer = catalogue.find_remote(path) if remote else None
            update = newer[1] if newer and sdkmanager._newer(newer[1], version) else None
            common.out(row(path, version, description, update))
    if not remote:
        return 0
    if installed:
        common.out("")
    common.out("Available packages:")
    for path, version, description in catalogue.remote_packages():
        common.out(row(path, version, description))
    return 0


def install(sdk, packages):
    rows = []
    for given in packages:
        found = catalogue.find_remote(semicolon(given))
        if found is None:
            common.err("Error: Package '%s' not found." % slash(given))
            return 1
        if found not in rows:
            rows.append(found)
    # Installing accepts the licences: the SDK licence and each package's own.
    for lic in sorted({catalogue.SDK_LICENSE} | {catalogue.license_of(p) for p, _, _ in rows}):
        if not catalogue.license_accepted(sdk, lic):
            catalogue.accept_license(sdk, lic)
    # Progress is drawn only on a terminal: through a pipe the wait is silent.
    time.sleep(common.slow_sleep("sdkmanager-install-slow", 0.25, 1))
    failure = common.switch("sdkmanager-install-fail")
    if failure is not None:
        common.err(failure or INSTALL_FAILED % slash(rows[0][0]))
        return 1
    for path, _, _ in rows:
        sdkmanager._unpack(sdk, path)
    common.out("Installed %s." % ", ".join(slash(p) for p, _, _ in rows))
    return 0


def uninstall(sdk, packages):
    for given in packages:
        folder = catalogue.installed_folder(sdk, semicolon(given))
        if folder is not None:
            shutil.rmtree(folder, ignore_errors=True)
    return 0
