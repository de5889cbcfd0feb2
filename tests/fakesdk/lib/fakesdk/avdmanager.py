"""The fake avdmanager: list avd, list device, list target, create avd, delete avd."""

import os
import sys

from . import avd, catalogue, cmdline, common, registry

USAGE = """Usage:
      avdmanager [global options] [action] [action options]
      Global options:
  -s --silent     : Silent mode, shows errors only.
  -v --verbose    : Verbose mode, shows errors, warnings and all messages.
     --clear-cache: Clear the SDK Manager repository manifest cache.
  -h --help       : Help on a command.

Valid actions are composed of a verb and an optional direct object:
-   list              : Lists existing targets or virtual devices.
-   list avd          : Lists existing Android Virtual Devices.
-   list target       : Lists existing targets.
-   list device       : Lists existing devices.
- create avd          : Creates a new Android Virtual Device.
-   move avd          : Moves or renames an Android Virtual Device.
- delete avd          : Deletes an Android Virtual Device."""

PROGRESS = "[=======================================] 100% Fetch remote repository...       "


TOOLSDIR_PROPERTY = "com.android.sdkmanager.toolsdir"


def tools_dir(own_path):
    """The package folder avdmanager works from. Its start script passes
    -Dcom.android.sdkmanager.toolsdir=$APP_HOME, APP_HOME being the folder above its bin/
    after following symbolic links (so Homebrew's bin/avdmanager link leads to the cask's
    own folder); JAVA_OPTS and AVDMANAGER_OPTS come after that default and can override it."""
    return common.java_property(TOOLSDIR_PROPERTY, cmdline.package_folder_of(own_path), "AVDMANAGER_OPTS")


def sdk_root(own_path):
    """The SDK avdmanager looks for system images in: two folders above its tools folder
    (<sdk>/cmdline-tools/latest gives <sdk>). ANDROID_HOME and ANDROID_SDK_ROOT do not
    count: the tools folder property decides."""
    folder = os.path.abspath(tools_dir(own_path))
    return os.path.dirname(os.path.dirname(folder))


def main(argv, own_path):
    common.require_java()
    args = [a for a in argv if a not in ("-s", "--silent", "-v", "--verbose", "--clear-cache")]
    verb = args[:2]
    sdk = sdk_root(own_path)
    if verb == ["list", "avd"] or verb == ["list"]:
        common.fail_switch("avdmanager-list-avd-fail", "Error: Failed to list the Android Virtual Devices.")
        list_avds(sdk)
        if verb == ["list"]:
            list_targets(sdk)
            list_devices()
        return 0
    if verb == ["list", "device"]:
        common.fail_switch("avdmanager-list-device-fail", "Error: Failed to list the device definitions.")
        list_devices()
        return 0
    if verb == ["list", "target"]:
        list_targets(sdk)
        return 0
    if verb == ["create", "avd"]:
        return create(args[2:], sdk)
    if verb == ["delete", "avd"]:
        return delete(args[2:])
    common.err("Error: Invalid or missing action.")
    common.err(USAGE)
    return 1


def list_avds(sdk):
    good, bad = [], []
    for name in avd.names():
        info, error = avd.load(name, sdk)
        (good if info else bad).append((name, info, error))
    common.out("Available Android Virtual Devices:")
    for index, (name, info, _) in enumerate(good):
        if index:
            common.out("---------")
        common.out("    Name: %s" % name)
        if info["device"]:
            common.out("  Device: %s (%s)" % (info["device"], info["oem"] or "Generic"))
        common.out("    Path: %s" % info["path"])
        tag = info["tag"]
        if tag == "default":
            common.out("  Target: Default Android System Image")
        else:
            common.out("  Target: %s (Google Inc.)" % catalogue.TAG_DISPLAY.get(tag, tag))
        common.out("          Based on: %s Tag/ABI: %s/%s" % (catalogue.version_name(info["target"]), tag, info["abi"]))
        if info["sdcard"]:
            size = info["sdcard"]
            common.out("  Sdcard: %s" % (size[:-1] + " MB" if size.endswith("M") else size))
    if bad:
        common.out("")
        common.out("The following Android Virtual Devices could not be loaded:")
        for index, (name, _, error) in enumerate(bad):
            if index:
                common.out("---------")
            common.out("    Name: %s" % name)
            common.out("    Path: %s" % avd.avd_dir(name))
            common.out("   Error: %s" % error)


def list_devices():
    common.out("Available devices definitions:")
    for index, (device_id, name, oem, tag, _, _, _) in enumerate(catalogue.DEVICES):
        if index:
            common.out("---------")
        common.out('id: %d or "%s"' % (index, device_id))
        common.out("    Name: %s" % name)
        common.out("    OEM : %s" % oem)
        if tag:
            common.out("    Tag : %s" % tag)


def list_targets(sdk):
    common.out("Available Android targets:")
    index = 0
    for path, version, description, _ in catalogue.installed_packages(sdk or ""):
        if path.startswith("platforms;"):
            if index:
                common.out("----------")
            index += 1
            platform = path.split(";")[1]
            common.out('id: %d or "%s"' % (index, platform))
            common.out("     Name: %s" % description)
            common.out("     Type: Platform")
            common.out("     API level: %s" % platform[len("android-"):])
            common.out("     Revision: %s" % version)


def _options(args, names):
    values, i = {}, 0
    while i < len(args):
        a = args[i]
        key = names.get(a)
        if key is None:
            if a in ("-f", "--force"):
                values["force"] = True
                i += 1
                continue
            common.err("Error: Invalid argument '%s'." % a)
            return None
        if i + 1 >= len(args):
            common.err("Error: Missing argument for flag %s." % a)
            return None
        values[key] = args[i + 1]
        i += 2
    return values


def create(args, sdk):
    opts = _options(args, {"-n": "name", "--name": "name", "-k": "package", "--package": "package",
                           "-d": "device", "--device": "device", "-c": "sdcard", "--sdcard": "sdcard",
                           "-p": "path", "--path": "path", "-b": "abi", "--abi": "abi",
                           "-g": "tag", "--tag": "tag", "--skin": "skin"})
    if opts is None:
        return 1
    if "name" not in opts:
        common.err("Error: The parameter --name must be defined for action 'create avd'")
        return 1
    if "package" not in opts:
        common.err("Error: The parameter --package must be defined for action 'create avd'")
        return 1
    name, package = opts["name"], opts["package"]
    common.out(PROGRESS)
    installed = [p for p, _, _, _ in catalogue.installed_packages(sdk or "") if p.startswith("system-images;")]
    if package not in installed:
        # The real tool prints the list it found, and "null" when it found none.
        common.err("Error: Package path is not valid. Valid system image paths are:")
        common.err("\n".join(installed) if installed else "null")
        return 1
    if "device" in opts and catalogue.find_device(opts["device"]) is None:
        common.err("Error: Device '%s' is not valid. Use 'avdmanager list device' to see the valid devices." % opts["device"])
        return 1
    if not avd.NAME_RE.match(name):
        common.err("Error: AVD name '%s' contains invalid characters.\nAllowed characters are: a-z A-Z 0-9 . _ -" % name)
        return 1
    if os.path.exists(avd.ini_path(name)) and not opts.get("force"):
        common.err("Error: Android Virtual Device '%s' already exists." % name)
        common.err("Use --force if you want to replace it.")
        return 1
    common.fail_switch("avdmanager-create-fail", "Error: Failed to create the AVD: could not write its files.")

    common.out("Do you wish to create a custom hardware profile? [no] ", end="")
    answer = sys.stdin.readline()
    read = answer
    if answer.strip().lower() in ("yes", "y"):
        for question in ("Hardware Back/Home keys present? [yes] ", "Keyboard lid support? [no] "):
            common.out(question, end="")
            read += sys.stdin.readline()
    elif answer.strip() and answer.strip().lower() not in ("no", "n"):
        common.log_stdin("avdmanager", read)
        common.out("")
        common.err("Error: Invalid answer '%s'; type yes or no." % answer.strip())
        return 1
    common.log_stdin("avdmanager", read)
    common.out("")
    if opts.get("force"):
        avd.delete(name)
    sdcard = opts.get("sdcard", "512M")
    avd.create(name, package, opts.get("device", "medium_phone"), sdk, sdcard)
    return 0


def delete(args):
    opts = _options(args, {"-n": "name", "--name": "name"})
    if opts is None:
        return 1
    name = opts.get("name")
    if not name:
        common.err("Error: The parameter --name must be defined for action 'delete avd'")
        return 1
    if not os.path.exists(avd.ini_path(name)) and not os.path.isdir(avd.avd_dir(name)):
        common.err("Error: There is no Android Virtual Device named '%s'." % name)
        return 1
    if registry.port_of_avd(name) is not None:
        common.err("Error: AVD '%s' is currently running in the Android Emulator and cannot be deleted." % name)
        return 1
    common.fail_switch("avdmanager-delete-fail", "Error: Failed to delete the AVD '%s'." % name)
    for kind, path in avd.delete(name):
        common.out("Deleting %s %s" % (kind, path))
    common.out("")
    common.out("AVD '%s' deleted." % name)
    return 0
