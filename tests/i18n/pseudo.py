#!/usr/bin/env python3
"""Pseudo-translation of a Qt .ts file, and the placeholder check of any .ts file.

  pseudo.py fill IN.ts OUT.ts   every message translated as "⟦" + source + "⟧"
  pseudo.py check FILE.ts...    lists translations that lost or doubled a placeholder

The marks go inside the outer tags of a rich text ("<p>⟦Hello⟧</p>"), so that Qt still
sees the text as rich text; %1..%99, %L1 and %n stay as they are, so every .arg() and
plural still fills them. Plural messages get a form for each of the language's forms.
"""

import re
import sys
import xml.etree.ElementTree as ET
from collections import Counter

OPEN, CLOSE = "\u27e6", "\u27e7"  # ⟦ ⟧
# QString::arg's %1..%99 (and %L1, localised), and tr()'s %n / %Ln for plurals.
PLACEHOLDER = re.compile(r"%L?(?:[1-9][0-9]?|n)")
# The tags that open and close a rich text, kept outside the marks.
RICH = re.compile(r"^(\s*(?:<[^<>]*>\s*)*)(.*?)((?:\s*<[^<>]*>)*\s*)$", re.S)
# How many plural forms lrelease expects; the pseudo language is English.
PLURAL_FORMS = 2


def mark(source):
    """The pseudo-translation of one source text."""
    if source.lstrip().startswith("<"):
        head, body, tail = RICH.match(source).groups()
        return head + OPEN + body + CLOSE + tail
    return OPEN + source + CLOSE


def fill(tree):
    root = tree.getroot()
    root.set("language", "en")
    root.set("sourcelanguage", "en")
    count = 0
    for message in root.iter("message"):
        source = message.findtext("source") or ""
        translation = message.find("translation")
        if translation is None:
            translation = ET.SubElement(message, "translation")
        translation.attrib.pop("type", None)
        for child in list(translation):
            translation.remove(child)
        if message.get("numerus") == "yes":
            translation.text = None
            for _ in range(PLURAL_FORMS):
                ET.SubElement(translation, "numerusform").text = mark(source)
        else:
            translation.text = mark(source)
        count += 1
    return count


def placeholders(text, plural):
    found = Counter(PLACEHOLDER.findall(text))
    if plural:
        # A plural form may leave the number out ("one file"): %n is not counted.
        found.pop("%n", None)
        found.pop("%Ln", None)
    return found


def check(tree, name):
    """Problems of one .ts file: a placeholder of the source missing from or repeated in
    its translation, or one the source does not have."""
    problems = []
    for context in tree.getroot().iter("context"):
        context_name = context.findtext("name") or ""
        for message in context.iter("message"):
            translation = message.find("translation")
            if translation is None or translation.get("type") in ("unfinished", "obsolete", "vanished"):
                continue
            source = message.findtext("source") or ""
            plural = message.get("numerus") == "yes"
            forms = [f.text or "" for f in translation.iter("numerusform")] if plural else [translation.text or ""]
            wanted = placeholders(source, plural)
            for i, form in enumerate(forms):
                got = placeholders(form, plural)
                if got != wanted:
                    lost = sorted((wanted - got).elements())
                    extra = sorted((got - wanted).elements())
                    problems.append(
                        f"{name}: {context_name}: {source!r}{f' (form {i})' if plural else ''}: "
                        f"translation {form!r}" + (f" lost {' '.join(lost)}" if lost else "")
                        + (f" has extra {' '.join(extra)}" if extra else ""))
    return problems


def write(tree, path):
    ET.indent(tree)
    with open(path, "wb") as out:
        out.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        tree.write(out, encoding="utf-8", xml_declaration=False)


def main(argv):
    if len(argv) == 4 and argv[1] == "fill":
        tree = ET.parse(argv[2])
        count = fill(tree)
        write(tree, argv[3])
        print(f"{count} messages pseudo-translated into {argv[3]}")
        return 0
    if len(argv) >= 3 and argv[1] == "check":
        problems = [p for name in argv[2:] for p in check(ET.parse(name), name)]
        for p in problems:
            print(p)
        return 1 if problems else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
