"""What a screen reader receives from the accessible controls.

Starts the demo program given on the command line (it shows a deck list, a
spin control and a list book), reads it through AT-SPI with pyatspi and
drives it with real key presses (xdotool), as a blind user would. Run under
tests/run_gui_test.sh, which provides the X display and the accessibility bus.
"""

import os
import queue
import subprocess
import sys
import threading
import time
import unittest
import warnings

import pyatspi

from atspi_reading import (WAIT_SECONDS, action_names, application_of, find, states, text_of,
                           wait_for)

DEMO = None  # path of the demo program, from the command line


class Demo:
    """The running demo program: its AT-SPI application and its output."""

    def __init__(self, path):
        self.process = subprocess.Popen([path], stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.expect_line("ready")
        self.app = wait_for(lambda: application_of(self.process.pid),
                            "the demo on the accessibility bus", process=self.process)
        self.frame = wait_for(
            lambda: find(self.app, pyatspi.ROLE_FRAME, "Accessible controls demo"),
            "the demo frame")
        window = subprocess.run(
            ["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(self.process.pid),
             "--name", "^Accessible controls demo$"],
            check=True, capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())

    def expect_line(self, expected):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=0.1)
            except queue.Empty:
                continue
            if line == expected:
                return
        raise AssertionError("the demo did not print " + repr(expected))

    def no_more_lines(self):
        found = []
        while not self.lines.empty():
            found.append(self.lines.get())
        return found

    def keys(self, *names):
        for name in names:
            subprocess.run(["xdotool", "key", name], check=True)

    def focus(self, node):
        node.queryComponent().grabFocus()
        wait_for(lambda: pyatspi.STATE_FOCUSED in states(node), "focus on " + node.name)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


demo = None


def setUpModule():
    global demo
    demo = Demo(DEMO)


def tearDownModule():
    demo.stop()


class DeckListTest(unittest.TestCase):
    def setUp(self):
        self.table = find(demo.frame, pyatspi.ROLE_TABLE, "Deck Selection")
        self.assertIsNotNone(self.table, "no table named Deck Selection")
        self.cells = self.table.queryTable()

    def check_cell(self, row):
        return self.cells.getAccessibleAt(row, 0)

    def is_checked(self, row):
        return pyatspi.STATE_CHECKED in states(self.check_cell(row))

    def test_rows_cells_and_headers(self):
        self.assertEqual(self.cells.nRows, 3)
        self.assertEqual(self.cells.nColumns, 3)
        self.assertEqual([self.cells.getColumnHeader(c).name for c in range(3)],
                         ["Play", "Status", "Deck"])
        self.assertEqual([self.cells.getAccessibleAt(r, 2).name for r in range(3)],
                         ["Deck 1", "Deck 2", "Deck 3"])
        for row in range(3):
            self.assertIn("toggle", action_names(self.check_cell(row)))

    def test_user_toggle_with_space_is_read_as_checked(self):
        demo.focus(self.table)
        demo.keys("Home")
        wait_for(lambda: self.cells.isRowSelected(0), "row 1 selected")
        was_checked = self.is_checked(0)
        demo.keys("space")
        demo.expect_line("checked 0 %d" % (0 if was_checked else 1))
        wait_for(lambda: self.is_checked(0) != was_checked, "row 1's new check state")
        demo.keys("space")
        demo.expect_line("checked 0 %d" % (1 if was_checked else 0))
        wait_for(lambda: self.is_checked(0) == was_checked, "row 1's check state back")

    def test_program_toggle_is_read_as_checked(self):
        button = find(demo.frame, pyatspi.ROLE_PUSH_BUTTON, "Toggle Deck 2")
        was_checked = self.is_checked(1)
        button.queryAction().doAction(0)
        wait_for(lambda: self.is_checked(1) != was_checked, "row 2's new check state")
        button.queryAction().doAction(0)
        wait_for(lambda: self.is_checked(1) == was_checked, "row 2's check state back")
        self.assertFalse(self.is_checked(2))

    def test_arrow_keys_select_and_focus_rows(self):
        demo.focus(self.table)
        demo.keys("Home", "Down")
        wait_for(lambda: self.cells.isRowSelected(1), "row 2 selected")
        self.assertFalse(self.cells.isRowSelected(0))
        self.assertIn(pyatspi.STATE_SELECTED, states(self.cells.getAccessibleAt(1, 2)))
        self.assertIn(pyatspi.STATE_FOCUSED, states(self.table))


class SpinControlTest(unittest.TestCase):
    def setUp(self):
        self.field = find(demo.frame, pyatspi.ROLE_TEXT, "Crossfade Duration (seconds)")
        self.assertIsNotNone(self.field, "no text field named after its label")
        self.field.queryEditableText().setTextContents("2.0")
        wait_for(lambda: text_of(self.field) == "2.0", "the value 2.0")

    def test_field_is_labelled_and_holds_the_number(self):
        label = find(demo.frame, pyatspi.ROLE_LABEL, "Crossfade Duration (seconds):")
        relations = {r.getRelationType(): [r.getTarget(i) for i in range(r.getNTargets())]
                     for r in self.field.getRelationSet()}
        self.assertIn(label, relations.get(pyatspi.RELATION_LABELLED_BY, []))
        self.assertEqual(text_of(self.field), "2.0")
        self.assertIn(pyatspi.STATE_FOCUSABLE, states(self.field))

    def test_arrow_keys_step_the_value(self):
        demo.focus(self.field)
        demo.keys("Up")
        wait_for(lambda: text_of(self.field) == "2.1", "2.1 after Up")
        demo.keys("Down", "Down")
        wait_for(lambda: text_of(self.field) == "1.9", "1.9 after Down twice")
        self.field.queryEditableText().setTextContents("10.0")
        wait_for(lambda: text_of(self.field) == "10.0", "10.0")
        demo.keys("Up")
        time.sleep(0.2)  # give a wrong step the chance to show
        self.assertEqual(text_of(self.field), "10.0")

    def test_tab_passes_the_spin_button_by(self):
        spin_button = pyatspi.findDescendant(
            demo.frame, lambda n: n is not None and n.getRole() == pyatspi.ROLE_SPIN_BUTTON)
        demo.focus(self.field)
        demo.keys("Tab")
        after = find(demo.frame, pyatspi.ROLE_PUSH_BUTTON, "After Spin")
        wait_for(lambda: pyatspi.STATE_FOCUSED in states(after), "focus on After Spin")
        self.assertNotIn(pyatspi.STATE_FOCUSABLE, states(spin_button))


class ListbookTest(unittest.TestCase):
    PAGES = ["General", "Audio", "Recording"]

    def setUp(self):
        self.listbox = find(demo.frame, pyatspi.ROLE_TABLE, "Categories")
        self.assertIsNotNone(self.listbox, "no list box named Categories")
        self.rows = self.listbox.queryTable()

    def page_button(self, name):
        return find(demo.frame, pyatspi.ROLE_PUSH_BUTTON, name + " page button")

    def shown_pages(self):
        return [name for name in self.PAGES
                if pyatspi.STATE_SHOWING in states(self.page_button(name))]

    def test_each_arrow_step_shows_its_page(self):
        self.assertEqual([self.rows.getAccessibleAt(r, 0).name for r in range(3)], self.PAGES)
        demo.focus(self.listbox)
        demo.keys("Home")
        wait_for(lambda: self.shown_pages() == ["General"], "the General page alone")
        for index in (1, 2):
            demo.keys("Down")
            wait_for(lambda: self.rows.isRowSelected(index), self.PAGES[index] + " selected")
            wait_for(lambda: self.shown_pages() == [self.PAGES[index]],
                     "the %s page alone" % self.PAGES[index])
        demo.keys("Up")
        wait_for(lambda: self.shown_pages() == ["Audio"], "the Audio page again")
        self.assertIn(pyatspi.STATE_FOCUSED, states(self.listbox))


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.exists(sys.argv[1]):
        sys.exit("usage: test_controls_a11y.py DEMO_PROGRAM")
    DEMO = sys.argv.pop(1)
    warnings.simplefilter("ignore", DeprecationWarning)  # pyatspi's own
    unittest.main(verbosity=2, warnings="ignore")
