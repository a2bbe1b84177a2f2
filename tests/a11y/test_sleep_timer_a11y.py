"""The sleep timer dialog as a screen reader receives it.

Starts the demo given on the command line (the dialog for a running timer
with 90 seconds left), reads roles, names, values, the default button and
the focus through AT-SPI, then drives it with real key presses (xdotool).
Run under tests/run_gui_test.sh.
"""

import os
import subprocess
import sys
import unittest
import warnings

import pyatspi

from atspi_reading import WAIT_SECONDS, find, states, wait_for

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from demo_process import DemoProcess  # noqa: E402

DEMO = None


class SleepTimerDialogTest(unittest.TestCase):
    def setUp(self):
        self.demo = DemoProcess(DEMO)
        self.process = self.demo.process
        self.lines = self.demo.lines
        self.assertEqual(self.lines.get(timeout=WAIT_SECONDS), "ready")
        # wxGTK's dialogs are plain top-level windows: AT-SPI reports a frame.
        self.dialog = wait_for(lambda: find(self.demo.app(), pyatspi.ROLE_FRAME, "Sleep Timer"),
                               "the dialog on the accessibility bus")
        window = subprocess.run(
            ["xdotool", "search", "--all", "--sync", "--onlyvisible", "--pid", str(self.process.pid),
             "--name", "^Sleep Timer$"],
            check=True, capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)

    def tearDown(self):
        self.demo.close()

    def key(self, name):
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)

    def test_what_the_screen_reader_meets(self):
        self.assertIsNotNone(find(self.dialog, pyatspi.ROLE_LABEL,
                                  "A sleep timer is running. Remaining time: 2 min"))
        spin = find(self.dialog, pyatspi.ROLE_SPIN_BUTTON, "Time until action (minutes)")
        self.assertIsNotNone(spin)
        value = spin.queryValue()
        self.assertEqual((value.currentValue, value.minimumValue, value.maximumValue),
                         (2, 1, 1440))
        self.assertIsNotNone(find(self.dialog, pyatspi.ROLE_COMBO_BOX,
                                  "Action after timer expires"))
        self.assertIsNotNone(find(self.dialog, pyatspi.ROLE_MENU_ITEM,
                                  "Stop playback and exit Tarvio"))
        buttons = {name: find(self.dialog, pyatspi.ROLE_PUSH_BUTTON, name)
                   for name in ("Cancel Timer", "OK", "Cancel")}
        for name, button in buttons.items():
            with self.subTest(button=name):
                self.assertIsNotNone(button)
        self.assertIn(pyatspi.STATE_IS_DEFAULT, states(buttons["OK"]))
        self.assertNotIn(pyatspi.STATE_IS_DEFAULT, states(buttons["Cancel"]))
        wait_for(lambda: pyatspi.STATE_FOCUSED in states(spin), "focus on the minutes")

    def test_keys_step_the_minutes_and_escape_keeps_the_timer(self):
        spin = wait_for(
            lambda: find(self.dialog, pyatspi.ROLE_SPIN_BUTTON, "Time until action (minutes)"),
            "the minutes")
        wait_for(lambda: pyatspi.STATE_FOCUSED in states(spin), "focus on the minutes")
        self.key("Up")
        wait_for(lambda: spin.queryValue().currentValue == 3, "3 minutes")
        self.key("Escape")
        self.assertEqual(self.lines.get(timeout=WAIT_SECONDS),
                         "cancel 3 stop_all_and_exit")


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.exists(sys.argv[1]):
        sys.exit("usage: test_sleep_timer_a11y.py DEMO_PROGRAM")
    DEMO = sys.argv.pop(1)
    warnings.simplefilter("ignore", DeprecationWarning)  # pyatspi's own
    unittest.main(verbosity=2, warnings="ignore")
