"""Entry point of every placed stand-in: dispatches on the tool's name."""

import os
import sys

from . import common


def run(tool, own_path):
    own_path = os.path.abspath(own_path)
    argv = sys.argv[1:]
    common.announce(tool, argv)
    try:
        if tool == "sdkmanager":
            from . import sdkmanager as m
        elif tool == "avdmanager":
            from . import avdmanager as m
        elif tool == "emulator":
            from . import emulator as m
        elif tool == "adb":
            from . import adb as m
        elif tool == "brew":
            from . import brew as m
        else:
            common.err("fake tool: unknown tool %s" % tool)
            sys.exit(2)
        status = m.main(argv, own_path)
    except BrokenPipeError:
        status = 1
    except KeyboardInterrupt:
        status = 130
    try:
        sys.stdout.flush()
    except BrokenPipeError:
        pass
    sys.exit(status or 0)
