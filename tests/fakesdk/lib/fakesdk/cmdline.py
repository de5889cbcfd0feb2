"""The command line tools package: which revision the fakes lay out and install, the
source.properties that records it, and how a placed sdkmanager tells which kind it is.

Revision 23.0 and later are the kind whose sdkmanager is a wrapper around the newer
`android sdk` command (sdkmanager_cli.py); anything older is the Java sdkmanager."""

import os

from . import common

DEFAULT_REVISION = "16.0"
NEW_KIND_MAJOR = 23
REVISION_SWITCH = "cmdline-tools-revision"


def revision():
    """The revision that a layout or an install of the package writes: the switch's
    content when the switch is on, else the default."""
    value = common.switch(REVISION_SWITCH)
    return value if value else DEFAULT_REVISION


def write_source_properties(package_folder, rev=None):
    """package_folder is the one whose bin/ holds sdkmanager and avdmanager."""
    common.write_text(os.path.join(package_folder, "source.properties"),
                      "Pkg.Desc=Android SDK Command-line Tools\n"
                      "Pkg.Path=cmdline-tools;latest\n"
                      "Pkg.Revision=%s\n" % (rev or revision()))


def package_folder_of(tool_path):
    """The package a placed tool belongs to: two folders above its real file."""
    return os.path.dirname(os.path.dirname(os.path.realpath(tool_path)))


def own_revision(tool_path):
    """Pkg.Revision of the tool's own package, or None without a readable one."""
    text = common.read_text(os.path.join(package_folder_of(tool_path), "source.properties"))
    if text is None:
        return None
    for line in text.splitlines():
        key, sep, value = line.partition("=")
        if sep and key.strip() == "Pkg.Revision":
            return value.strip()
    return None


def major(rev):
    digits = ""
    for c in (rev or "").strip():
        if c not in "0123456789":
            break
        digits += c
    return int(digits) if digits else None


def is_new_kind(rev):
    m = major(rev)
    return m is not None and m >= NEW_KIND_MAJOR
