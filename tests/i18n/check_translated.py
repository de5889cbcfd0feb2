#!/usr/bin/env python3
"""The check that every text a user reads goes through Qt's translation.

lupdate collects the translatable texts of src/ into a fresh .ts file, pseudo.py gives
each the translation "⟦source⟧", lrelease compiles it, and the gallery builds every screen
in that language and lists each visible text without the mark. Such a text never went
through tr(): it fails the check, unless tests/i18n/allowlist.txt names it as data (a
phone's name, a path, a tool's own output). The check fails as well on a warning of
lupdate or lrelease (a tr() lupdate cannot read, a class without Q_OBJECT) and on a
translation in translations/ that lost or doubled a placeholder.

Exit status 77 (CTest: skipped) when lupdate or lrelease is not installed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pseudo  # noqa: E402

SKIPPED = 77
# lupdate and lrelease report a problem in a source as "file:line: text".
WARNING = re.compile(r"^\S.*:\d+: |warning:", re.I)


def usable(program):
    return bool(program) and not program.endswith("NOTFOUND") and shutil.which(program) is not None


def run(command, what):
    result = subprocess.run(command, capture_output=True, text=True)
    output = result.stdout + result.stderr
    warnings = [line for line in result.stderr.splitlines() if WARNING.search(line)]
    if result.returncode != 0:
        print(f"{what} failed (exit status {result.returncode}):\n{output}")
        return None
    return warnings


def load_allowlist(path):
    """Lines "path REGEX  # reason" (searched in the widget's object path) or
    "text REGEX  # reason" (matching the whole text); the reason is required."""
    entries, errors = [], []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                continue
            rule, _, reason = stripped.partition("  # ")
            kind, _, pattern = rule.strip().partition(" ")
            if kind not in ("path", "text") or not pattern.strip() or not reason.strip():
                errors.append(f"{path}:{number}: expected 'path|text REGEX  # reason': {stripped}")
                continue
            entries.append({"kind": kind, "regex": re.compile(pattern.strip()), "line": number, "used": 0})
    return entries, errors


def allowed(entries, path, text):
    for entry in entries:
        if (entry["kind"] == "path" and entry["regex"].search(path)) or \
           (entry["kind"] == "text" and entry["regex"].fullmatch(text)):
            entry["used"] += 1
            return True
    return False


def read_report(tsv):
    rows = []
    with open(tsv, encoding="utf-8") as f:
        for line in f:
            shot, cls, path, where, text = line.rstrip("\n").split("\t", 4)
            rows.append((shot, cls, path, where, text))
    return rows


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lupdate", default="")
    parser.add_argument("--lrelease", default="")
    parser.add_argument("--gallery", required=True)
    parser.add_argument("--sources", required=True)
    parser.add_argument("--allowlist", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--strict", action="store_true",
                        help="fail on pieces glued to a translated text as well (listed as notes otherwise)")
    parser.add_argument("shots", nargs="*", help="only the gallery shots whose names hold one of these")
    return parser.parse_args()


def make_pseudo_qm(args, qm):
    """lupdate, pseudo.py and lrelease; None when a tool failed, else whether a warning or
    a placeholder problem fails the check."""
    template = os.path.join(args.work, "template.ts")
    filled = os.path.join(args.work, "pseudo.ts")
    warnings = run([args.lupdate, "-recursive", "-extensions", "cpp,h", "-no-obsolete", "-locations", "absolute",
                    args.sources, "-ts", template], "lupdate")
    if warnings is None:
        return None
    problems = [f"lupdate: {w}" for w in warnings]

    tree = ET.parse(template)
    count = pseudo.fill(tree)
    pseudo.write(tree, filled)
    print(f"{count} translatable texts in {args.sources}")

    kept = os.path.join(os.path.dirname(os.path.abspath(args.sources)), "translations")
    ts_files = [filled]
    if os.path.isdir(kept):
        ts_files += sorted(os.path.join(kept, n) for n in os.listdir(kept) if n.endswith(".ts"))
    problems += [f"placeholder: {p}" for name in ts_files for p in pseudo.check(ET.parse(name), name)]

    warnings = run([args.lrelease, filled, "-qm", qm], "lrelease")
    if warnings is None:
        return None
    problems += [f"lrelease: {w}" for w in warnings]
    for p in problems:
        print(p)
    return bool(problems)


def report(args, shots_dir):
    """Prints the texts the gallery found without the mark, less the allowed ones, per shot;
    true when the check fails."""
    entries, errors = load_allowlist(args.allowlist)
    for e in errors:
        print(e)
    per_shot = defaultdict(list)
    allowed_count = 0
    for shot, cls, path, where, text in read_report(os.path.join(shots_dir, "untranslated.tsv")):
        if allowed(entries, path, text):
            allowed_count += 1
        else:
            per_shot[shot].append((cls, path, where, text))
    total = sum(len(v) for v in per_shot.values())
    for shot in sorted(per_shot):
        print(f"{shot}: {len(per_shot[shot])} untranslated")
        for cls, path, where, text in per_shot[shot]:
            print(f"    {cls} {path} [{where}]: {text}")
    # A marked text with letters outside its marks: a piece added to a translated text, where
    # one text with a placeholder belongs ("%1 is running.", not name + " is running.").
    glued = [row for row in read_report(os.path.join(shots_dir, "glued.tsv"))
             if not allowed(entries, row[2], row[4])]
    for shot, cls, path, where, text in glued:
        print(f"{'glued' if args.strict else 'note: glued'}: {shot}: {cls} {path} [{where}]: {text}")
    for entry in entries:
        if not entry["used"] and not args.shots:
            print(f"note: allowlist line {entry['line']} matched no text")
    print(f"{total} untranslated texts in {len(per_shot)} shots ({allowed_count} allowed as data), "
          f"{len(glued)} with a piece glued on; the pictures are in {shots_dir}")
    return bool(errors) or total > 0 or (args.strict and bool(glued))


def main():
    args = parse_args()
    if not (usable(args.lupdate) and usable(args.lrelease)):
        print("Skipped: lupdate and lrelease are not installed (Debian: qt6-l10n-tools; "
              "macOS: Homebrew's qt); run scripts/bootstrap and configure again.")
        return SKIPPED

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    qm = os.path.join(args.work, "pseudo.qm")
    failed = make_pseudo_qm(args, qm)
    if failed is None:
        return 1

    shots_dir = os.path.join(args.work, "shots")
    gallery = subprocess.run([args.gallery, "--check-translated", qm, shots_dir] + args.shots,
                             capture_output=True, text=True)
    if gallery.returncode != 0:
        print(f"The gallery failed (exit status {gallery.returncode}):\n{gallery.stdout}{gallery.stderr}")
        return 1
    failed |= report(args, shots_dir)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
