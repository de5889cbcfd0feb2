"""The fake Homebrew: installs the OpenJDK 17 formula and the Android command line tools
cask into its prefix, the folder two levels above the brew program itself."""

import os
import sys
import time

from . import cmdline, common

FORMULAE = {"openjdk@17": "17.0.12", "openjdk@21": "21.0.4", "openjdk": "23.0.1"}
CASKS = {"android-commandlinetools": "13114758"}


def prefix_of(own_path):
    return os.path.dirname(os.path.dirname(os.path.abspath(own_path)))


def bar(percent, end="\r"):
    width = 72
    filled = int(width * percent / 100)
    sys.stdout.write("%s%s %5.1f%%%s" % ("#" * filled, " " * (width - filled), percent, end))
    sys.stdout.flush()


def download(url, pause):
    common.out("==> Downloading %s" % url)
    for percent in (0.0, 8.4, 21.7, 39.2, 57.9, 74.3, 91.6):
        bar(percent)
        time.sleep(pause)
    bar(100.0, end="\n")


def main(argv, own_path):
    prefix = prefix_of(own_path)
    if not argv or argv[0] in ("help", "--help", "-h"):
        common.out("Example usage:\n  brew search TEXT|/REGEX/\n  brew info [FORMULA|CASK...]\n  brew install FORMULA|CASK...")
        return 0 if argv else 1
    if argv[0] == "--prefix":
        common.out(prefix)
        return 0
    if argv[0] == "--version":
        common.out("Homebrew 4.4.2")
        return 0
    if argv[0] == "list":
        for name in sorted(FORMULAE):
            if os.path.isdir(os.path.join(prefix, "opt", name)):
                common.out(name)
        for name in sorted(CASKS):
            if os.path.isdir(os.path.join(prefix, "Caskroom", name)):
                common.out(name)
        return 0
    if argv[0] != "install":
        common.err("Error: Unknown command: %s" % argv[0])
        return 1
    args = argv[1:]
    cask = "--cask" in args
    names = [a for a in args if not a.startswith("-")]
    if not names:
        common.err("Error: Invalid usage: This command requires at least 1 formula or cask argument.")
        return 1
    auto_update()
    pause = common.slow_sleep("brew-install-slow", 0.2, 7 * len(names))
    for name in names:
        status = install_cask(prefix, name, pause) if cask else install_formula(prefix, name, pause)
        if status:
            return status
    return 0


def auto_update():
    """Before an install Homebrew updates itself, at most once a day (HOMEBREW_AUTO_UPDATE_SECS)
    unless HOMEBREW_NO_AUTO_UPDATE is set; here once per HOME, taking the seconds of the
    switch brew-auto-update (default 0.3)."""
    marker = common.state_dir("brew-updated")
    if os.environ.get("HOMEBREW_NO_AUTO_UPDATE") or os.path.exists(marker):
        return
    common.out("==> Auto-updating Homebrew...")
    common.out("Adjust how often this is run with HOMEBREW_AUTO_UPDATE_SECS or disable with")
    common.out("HOMEBREW_NO_AUTO_UPDATE. Hide these hints with HOMEBREW_NO_ENV_HINTS (see `man brew`).")
    text = common.switch("brew-auto-update")
    time.sleep(max(common.number(text, 0.3) if text is not None else 0.3, 0.0))
    common.write_text(marker, str(os.getpid()))


def install_formula(prefix, name, pause):
    version = FORMULAE.get(name)
    if version is None:
        common.err('Warning: No available formula with the name "%s".' % name)
        common.err("==> Searching for similarly named formulae and casks...")
        common.err("Error: No formulae or casks found for %s." % name)
        return 1
    java = java_path(prefix, name)
    if os.path.isfile(java):
        common.err("Warning: %s %s is already installed and up-to-date." % (name, version))
        common.err("To reinstall %s, run:\n  brew reinstall %s" % (version, name))
        return 0
    slug = name.replace("@", "/")
    common.out("==> Fetching %s" % name)
    download("https://ghcr.io/v2/homebrew/core/%s/manifests/%s" % (slug, version), pause / 3)
    download("https://ghcr.io/v2/homebrew/core/%s/blobs/sha256:5b1e0d8f3c2a9e7f4d6b8a0c1e3f5a7b9d1c3e5f7a9b1d3c5e7f9a1b3d5c7e9f" % slug, pause)
    failure = common.switch("brew-install-fail")
    if failure is not None:
        common.err(failure or "Error: Failed to download resource \"%s\"\nDownload failed: https://ghcr.io/v2/homebrew/core/%s/blobs/sha256:5b1e0d8f (curl: (56) Recv failure: Connection reset by peer)" % (name, slug))
        return 1
    common.out("==> Pouring %s--%s.arm64_sonoma.bottle.tar.gz" % (name, version))
    place_java(prefix, name, version)
    common.out("==> Caveats")
    common.out("For the system Java wrappers to find this JDK, symlink it with")
    common.out("  sudo ln -sfn %s/opt/%s/libexec/openjdk.jdk /Library/Java/JavaVirtualMachines/openjdk-%s.jdk"
               % (prefix, name, version.split(".")[0]))
    common.out("")
    common.out("%s is keg-only, which means it was not symlinked into %s," % (name, prefix))
    common.out("because this is an alternate version of another formula.")
    common.out("==> Summary")
    common.out("\U0001F37A  %s/Cellar/%s/%s: 636 files, 304.9MB" % (prefix, name, version))
    return 0


def java_path(prefix, name):
    return os.path.join(prefix, "opt", name, "libexec", "openjdk.jdk", "Contents", "Home", "bin", "java")


def place_java(prefix, name="openjdk@17", version="17.0.12"):
    """Lays out the formula as Homebrew does: the keg in Cellar, linked from opt."""
    keg = os.path.join(prefix, "Cellar", name, version)
    common.place_java(os.path.join(keg, "libexec", "openjdk.jdk", "Contents", "Home", "bin", "java"), version)
    opt = os.path.join(prefix, "opt", name)
    common.ensure_dir(os.path.dirname(opt))
    if os.path.lexists(opt):
        os.remove(opt)
    os.symlink(os.path.relpath(keg, os.path.dirname(opt)), opt)


def install_cask(prefix, name, pause):
    version = CASKS.get(name)
    if version is None:
        common.err("Error: Cask '%s' is unavailable: No Cask with this name exists." % name)
        return 1
    share = os.path.join(prefix, "share", name, "cmdline-tools", "latest", "bin")
    if os.path.isdir(os.path.join(prefix, "Caskroom", name)) and os.path.isfile(os.path.join(share, "sdkmanager")):
        common.err("Warning: Not upgrading %s, the latest version is already installed" % name)
        return 0
    download("https://dl.google.com/android/repository/commandlinetools-mac-%s_latest.zip" % version, pause)
    failure = common.switch("brew-install-fail")
    if failure is not None:
        common.err(failure or "Error: Download failed on Cask '%s' with message: Download failed: https://dl.google.com/android/repository/commandlinetools-mac-%s_latest.zip" % (name, version))
        return 1
    common.out("==> Installing Cask %s" % name)
    place_commandlinetools(prefix, name, version)
    for tool in ("apkanalyzer", "avdmanager", "lint", "profgen", "retrace", "screenshot2", "sdkmanager"):
        common.out("==> Linking Binary '%s' to '%s/bin/%s'" % (tool, prefix, tool))
    common.out("\U0001F37A  %s was successfully installed!" % name)
    return 0


def place_commandlinetools(prefix, name="android-commandlinetools", version="13114758"):
    common.ensure_dir(os.path.join(prefix, "Caskroom", name, version))
    share = os.path.join(prefix, "share", name, "cmdline-tools", "latest", "bin")
    cmdline.write_source_properties(os.path.dirname(share))
    for tool in ("sdkmanager", "avdmanager"):
        common.place_tool(tool, os.path.join(share, tool))
        link = os.path.join(prefix, "bin", tool)
        common.ensure_dir(os.path.dirname(link))
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(os.path.join(share, tool), link)
