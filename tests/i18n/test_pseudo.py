#!/usr/bin/env python3
"""The pseudo-translation keeps what Qt needs of a text (placeholders, rich text, plural
forms), the placeholder check finds a translation that lost or doubled one, and the
allowlist lets through only what its rules name."""

import os
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_translated  # noqa: E402
import pseudo  # noqa: E402


def ts(messages):
    numerus = ' numerus="yes"'
    body = "".join(f"<message{numerus if plural else ''}><source>{source}</source>{translation}</message>"
                   for source, plural, translation in messages)
    return ET.ElementTree(ET.fromstring(f"<TS version=\"2.1\"><context><name>C</name>{body}</context></TS>"))


class Mark(unittest.TestCase):
    def test_marks(self):
        cases = [
            ("Setup", "⟦Setup⟧"),
            ("%1 is running.", "⟦%1 is running.⟧"),
            ("<p>Install <b>%1</b>?</p>", "<p>⟦Install <b>%1</b>?⟧</p>"),
            ("<html><head/><body><p>Hi</p></body></html>", "<html><head/><body><p>⟦Hi⟧</p></body></html>"),
            ("  <br/>", "  <br/>⟦⟧"),
        ]
        for source, expected in cases:
            with self.subTest(source=source):
                self.assertEqual(pseudo.mark(source), expected)


class Fill(unittest.TestCase):
    def test_every_message_and_plural_form_is_filled(self):
        tree = ts([("A %1 and %2", False, '<translation type="unfinished"></translation>'),
                   ("%n file(s)", True, '<translation type="unfinished"><numerusform></numerusform></translation>'),
                   ("No translation element", False, "")])
        self.assertEqual(pseudo.fill(tree), 3)
        messages = list(tree.getroot().iter("message"))
        self.assertEqual(messages[0].find("translation").text, "⟦A %1 and %2⟧")
        self.assertIsNone(messages[0].find("translation").get("type"))
        self.assertEqual([f.text for f in messages[1].iter("numerusform")], ["⟦%n file(s)⟧"] * pseudo.PLURAL_FORMS)
        self.assertEqual(messages[2].find("translation").text, "⟦No translation element⟧")
        self.assertEqual(pseudo.check(tree, "filled"), [])


class Check(unittest.TestCase):
    def test_placeholders(self):
        cases = [
            ("kept, in another order", "%1 of %2", False, "<translation>%2 von %1</translation>", ""),
            ("lost", "%1 of %2", False, "<translation>von %1</translation>", "lost %2"),
            ("doubled", "%1 is on", False, "<translation>%1 %1 an</translation>", "extra %1"),
            ("localised number counts apart", "%L1 MB", False, "<translation>%1 MB</translation>", "lost %L1"),
            ("plural form without the number", "%n file(s) in %1", True,
             "<translation><numerusform>one file in %1</numerusform><numerusform>%n files in %1</numerusform>"
             "</translation>", ""),
            ("plural form that lost a placeholder", "%n file(s) in %1", True,
             "<translation><numerusform>one file</numerusform><numerusform>%n files in %1</numerusform>"
             "</translation>", "(form 0)"),
            ("unfinished is not checked", "%1", False, '<translation type="unfinished">x</translation>', ""),
        ]
        for name, source, plural, translation, problem in cases:
            with self.subTest(name):
                problems = pseudo.check(ts([(source, plural, translation)]), "t.ts")
                if problem:
                    self.assertEqual(len(problems), 1, problems)
                    self.assertIn(problem, problems[0])
                else:
                    self.assertEqual(problems, [])


class Allowlist(unittest.TestCase):
    RULES = ("# a comment\n"
             "path /phoneName$  # a phone's name\n"
             "text Android \\d+ \\(API \\d+\\)  # a version\n")

    def load(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False, encoding="utf-8") as f:
            f.write(text)
        self.addCleanup(os.unlink, f.name)
        return check_translated.load_allowlist(f.name)

    def test_rules(self):
        entries, errors = self.load(self.RULES)
        self.assertEqual(errors, [])
        cases = [
            ("view/row/phoneName", "Pixel_7", True),
            ("view/row/phoneNameHint", "Pixel_7", False),  # the path rule is anchored
            ("view/-/versionPicker", "Android 16 (API 36)", True),
            ("view/-/versionPicker", "Android 16 (API 36), installed", False),  # the whole text
            ("view/-/label", "Found", False),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path, text=text):
                self.assertEqual(check_translated.allowed(entries, path, text), expected)

    def test_a_rule_needs_its_kind_and_reason(self):
        for line in ("path /x$\n", "name /x$  # a reason\n", "text   # no pattern\n"):
            with self.subTest(line=line):
                entries, errors = self.load(line)
                self.assertEqual(entries, [])
                self.assertEqual(len(errors), 1)


if __name__ == "__main__":
    unittest.main()
