#!/usr/bin/env python3
"""check-layers.py BUILD --gui-free NAME=DIR... --gui DIR...

Every file the build compiles for a GUI-free target (NAME, with its source folder DIR) is
compiled without Qt Gui or Qt Widgets on its include path and without the source folder of a
GUI target there, other than its own: a GUI header cannot even be found from the GUI-free
column. Reads BUILD/compile_commands.json; names every offending file and folder."""

import json
import os
import shlex
import sys


def main(argv):
    build = argv[1]
    gui_free = {}
    gui = set()
    mode = None
    for arg in argv[2:]:
        if arg in ("--gui-free", "--gui"):
            mode = arg
        elif mode == "--gui-free":
            name, _, folder = arg.partition("=")
            gui_free[name] = os.path.normpath(folder)
        elif mode == "--gui":
            gui.add(os.path.normpath(arg))
    commands = json.load(open(os.path.join(build, "compile_commands.json")))
    seen = {name: 0 for name in gui_free}
    faults = []
    for entry in commands:
        words = shlex.split(entry["command"])
        output = words[words.index("-o") + 1] if "-o" in words else ""
        target = next((n for n in gui_free if "/CMakeFiles/%s.dir/" % n in "/" + output), None)
        if target is None:
            continue
        seen[target] += 1
        folders = []
        for i, word in enumerate(words):
            if word in ("-I", "-isystem", "-iquote") and i + 1 < len(words):
                folders.append(words[i + 1])
            elif word.startswith("-I") and len(word) > 2:
                folders.append(word[2:])
        for folder in folders:
            folder = os.path.normpath(os.path.join(entry["directory"], folder))
            name = os.path.basename(folder)
            if name in ("QtGui", "QtWidgets"):
                faults.append("%s: %s has %s on its include path" % (target, entry["file"], folder))
            elif folder in gui and folder != gui_free[target]:
                faults.append("%s: %s has the GUI folder %s on its include path"
                              % (target, entry["file"], folder))
    for name, count in seen.items():
        if count == 0:
            faults.append("%s: no compile command found: the check cannot see it" % name)
    for fault in sorted(set(faults)):
        print("FAIL: " + fault)
    if not faults:
        print("PASS: %d GUI-free targets, %d files, no GUI header within reach"
              % (len(gui_free), sum(seen.values())))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
