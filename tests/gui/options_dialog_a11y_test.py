#!/usr/bin/python3
"""The Options dialog as a screen reader receives it: opened with
Ctrl+Shift+O in the real program, the category list focused with "General"
selected, every page's controls with role and name, Apply's enabled state
following an edit and its undo, and the streaming login exposed only as a
password text whose content cannot be read. The login is typed into the
field (a login read from the settings would wake this session's locked
keyring and its prompt). The program runs under Xvfb with a private HOME; it is read with pyatspi and driven with key presses.
"""
import unittest

import pyatspi

from atspi_reading import descendants, find, states, top_level, wait_for
from main_window_support import Program, settings

SECRET = "topsecret-4711"
program = None
dialog = None

PAGES = {
    "General": [(pyatspi.ROLE_COMBO_BOX, "Language"), (pyatspi.ROLE_SPIN_BUTTON, "Number of decks"),
                (pyatspi.ROLE_COMBO_BOX, "Theme")],
    "Audio": [(pyatspi.ROLE_COMBO_BOX, "Output Device"),
              (pyatspi.ROLE_COMBO_BOX, "Backup Output Device"),
              (pyatspi.ROLE_COMBO_BOX, "Buffer size"), (pyatspi.ROLE_COMBO_BOX, "Sample rate"),
              (pyatspi.ROLE_CHECK_BOX, "Normalize loudness of file decks"),
              (pyatspi.ROLE_TEXT, "Loudness target (LUFS)"),
              (pyatspi.ROLE_TEXT, "Maximum gain (dB)"),
              (pyatspi.ROLE_TEXT, "True peak ceiling (dBTP)")],
    "Automation": [(pyatspi.ROLE_SPIN_BUTTON, "Switch Interval (seconds)"),
                   (pyatspi.ROLE_CHECK_BOX, "Enable Crossfade"),
                   (pyatspi.ROLE_TEXT, "Crossfade Duration (seconds)"),
                   (pyatspi.ROLE_CHECK_BOX, "Enable level-based switching"),
                   (pyatspi.ROLE_SPIN_BUTTON, "Threshold (dB)"),
                   (pyatspi.ROLE_SPIN_BUTTON, "Hysteresis (dB)"),
                   (pyatspi.ROLE_SPIN_BUTTON, "Hold Time (seconds)")],
    "Recorder": [(pyatspi.ROLE_COMBO_BOX, "Format"),
                 (pyatspi.ROLE_COMBO_BOX, "Bitrate (compressed formats)"),
                 (pyatspi.ROLE_COMBO_BOX, "Bit Depth (WAV only)"),
                 (pyatspi.ROLE_SPIN_BUTTON, "Pre-Roll (seconds)"),
                 (pyatspi.ROLE_TEXT, "Output Directory"), (pyatspi.ROLE_PUSH_BUTTON, "Browse...")],
    "Streaming": [(pyatspi.ROLE_TEXT, "Server"), (pyatspi.ROLE_SPIN_BUTTON, "Port"),
                  (pyatspi.ROLE_TEXT, "Mountpoint"),
                  (pyatspi.ROLE_PASSWORD_TEXT, "Username:Password"),
                  (pyatspi.ROLE_COMBO_BOX, "Codec"), (pyatspi.ROLE_COMBO_BOX, "Bitrate"),
                  (pyatspi.ROLE_TEXT, "Stream Name"), (pyatspi.ROLE_TEXT, "Description"),
                  (pyatspi.ROLE_TEXT, "Genre"), (pyatspi.ROLE_TEXT, "Website URL"),
                  (pyatspi.ROLE_CHECK_BOX, "List stream as public"),
                  (pyatspi.ROLE_CHECK_BOX, "Connect livestream at startup"),
                  (pyatspi.ROLE_CHECK_BOX, "Auto-reconnect on connection loss"),
                  (pyatspi.ROLE_SPIN_BUTTON, "Reconnect Wait (seconds)")],
    "Text-to-Speech": [(pyatspi.ROLE_CHECK_BOX, "Enable text-to-speech announcements"),
                       (pyatspi.ROLE_COMBO_BOX, "Engine"), (pyatspi.ROLE_COMBO_BOX, "Voice"),
                       (pyatspi.ROLE_SPIN_BUTTON, "Rate (%, 0=default)"),
                       (pyatspi.ROLE_SPIN_BUTTON, "Volume (%, -1=default)"),
                       (pyatspi.ROLE_PUSH_BUTTON, "Test voice"),
                       (pyatspi.ROLE_SPIN_BUTTON, "Track-end warning (seconds, 0=off)"),
                       (pyatspi.ROLE_SPIN_BUTTON, "Dead-air alarm after (seconds, 0=off)"),
                       (pyatspi.ROLE_SPIN_BUTTON, "Dead-air level (dBFS)")],
}


def setUpModule():
    global program, dialog
    program = Program(settings(extra="[Streaming]\nserver = 127.0.0.1\n"))
    program.keys("ctrl+shift+o")
    dialog = wait_for(options_window, "the Options dialog")


def options_window():
    return top_level(program.app, "Options")


def tearDownModule():
    program.focus_window("^Options$")
    program.keys("Escape")
    wait_for(lambda: options_window() is None, "the dialog to close")
    status = program.close()
    assert status == 0, f"exit status {status}"


def apply_enabled():
    button = find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Apply")
    return pyatspi.STATE_SENSITIVE in states(button)


class OptionsDialogA11yTest(unittest.TestCase):
    def category_list(self):
        # GTK shows the list box as a one-column table.
        node = find(dialog, pyatspi.ROLE_TABLE, "Categories")
        self.assertIsNotNone(node)
        return node

    def cells(self):
        return [n for n in descendants(self.category_list())
                if n is not None and n.getRole() == pyatspi.ROLE_TABLE_CELL]

    def show_page(self, name):
        program.focus(self.category_list())
        index = [cell.name for cell in self.cells()].index(name)
        program.keys("Home", *["Down"] * index)
        wait_for(lambda: pyatspi.STATE_SELECTED in states(self.cells()[index]), "page " + name)

    def test_1_opens_on_general_with_the_list_focused_and_apply_off(self):
        categories = self.category_list()
        wait_for(lambda: pyatspi.STATE_FOCUSED in states(categories), "focus on the list")
        cells = self.cells()
        self.assertEqual([cell.name for cell in cells], list(PAGES))
        self.assertIn(pyatspi.STATE_SELECTED, states(cells[0]))
        self.assertFalse(apply_enabled())
        for name in ("OK", "Cancel", "Apply"):
            self.assertIsNotNone(find(dialog, pyatspi.ROLE_PUSH_BUTTON, name), name)

    def test_2_every_page_names_its_controls(self):
        for page, controls in PAGES.items():
            self.show_page(page)
            for role, name in controls:
                with self.subTest(page=page, control=name):
                    node = wait_for(lambda: find(dialog, role, name), name, seconds=3)
                    self.assertIn(pyatspi.STATE_SHOWING, states(node))

    def test_3_apply_follows_an_edit_and_its_undo(self):
        self.show_page("Streaming")
        genre = find(dialog, pyatspi.ROLE_TEXT, "Genre")
        program.focus(genre)
        program.type_text("x")
        wait_for(apply_enabled, "Apply enabled after typing")
        program.keys("BackSpace")
        wait_for(lambda: not apply_enabled(), "Apply disabled after the undo")

    def test_4_the_login_is_a_password_text_that_cannot_be_read(self):
        self.show_page("Streaming")
        field = find(dialog, pyatspi.ROLE_PASSWORD_TEXT, "Username:Password")
        self.assertIsNotNone(field)
        program.focus(field)
        program.type_text("source:" + SECRET)
        text = field.queryText()
        wait_for(lambda: text.characterCount == len("source:" + SECRET), "the typed login")
        content = text.getText(0, text.characterCount)
        self.assertEqual(len(content), len("source:" + SECRET))
        self.assertNotIn(SECRET, content)
        self.assertNotIn("source", content)
        for node in descendants(program.app):
            if node is None:
                continue
            self.assertNotIn(SECRET, node.name or "")
            self.assertNotIn(SECRET, node.description or "")
            if node.getRole() != pyatspi.ROLE_PASSWORD_TEXT:
                try:
                    readable = node.queryText()
                except NotImplementedError:
                    continue
                self.assertNotIn(SECRET, readable.getText(0, readable.characterCount))


if __name__ == "__main__":
    unittest.main()
