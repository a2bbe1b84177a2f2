"""The effects dialog's plug-in page as a screen reader receives it.

Starts the demo given on the command line (the master chain's page with two
plug-ins, the first selected) and reads roles, names, enabled states and
the parameter controls through AT-SPI. Run under tests/run_gui_test.sh.
"""

import os
import sys
import unittest
import warnings

import pyatspi

from atspi_reading import WAIT_SECONDS, find, states, wait_for

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from demo_process import DemoProcess  # noqa: E402

DEMO = None


class PluginPageTest(unittest.TestCase):
    def setUp(self):
        self.demo = DemoProcess(DEMO)
        self.process = self.demo.process
        self.lines = self.demo.lines
        self.assertEqual(self.lines.get(timeout=WAIT_SECONDS), "ready")
        self.frame = wait_for(
            lambda: find(self.demo.app(), pyatspi.ROLE_FRAME, "Plug-in page demo"),
            "the page on the accessibility bus")

    def tearDown(self):
        self.demo.close()

    def control(self, role, name):
        return wait_for(lambda: find(self.frame, role, name), name)

    def test_controls_names_roles_and_states(self):
        plugins = self.control(pyatspi.ROLE_TABLE, "Master: VST Plugins")
        self.assertIn(pyatspi.STATE_SENSITIVE, states(plugins))
        enable = self.control(pyatspi.ROLE_CHECK_BOX, "Master: Enable selected VST plugin")
        self.assertIn(pyatspi.STATE_SENSITIVE, states(enable))
        self.assertIn(pyatspi.STATE_CHECKED, states(enable))
        expected = {  # the first of two entries is selected
            "Add VST File...": True,
            "Add VST Bundle...": True,
            "Remove": True,
            "Move Up": False,
            "Move Down": True,
            "Open Editor": True,
        }
        for name, enabled in expected.items():
            with self.subTest(button=name):
                button = self.control(pyatspi.ROLE_PUSH_BUTTON, name)
                self.assertEqual(pyatspi.STATE_SENSITIVE in states(button), enabled)

    def test_parameter_controls(self):
        gain = self.control(pyatspi.ROLE_SLIDER, "Master: Tarvio Gain: Gain")
        value = gain.queryValue()
        self.assertEqual((value.minimumValue, value.maximumValue), (0, 1000))
        self.assertEqual(value.currentValue, 714)  # 0 dB on -60..24
        self.assertIsNotNone(self.control(pyatspi.ROLE_CHECK_BOX, "Master: Tarvio Gain: Bypass"))
        tone = self.control(pyatspi.ROLE_COMBO_BOX, "Master: Tarvio Gain: Tone")
        self.assertIsNotNone(find(tone, pyatspi.ROLE_MENU_ITEM, "Mid"))


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.exists(sys.argv[1]):
        sys.exit("usage: test_plugin_page_a11y.py DEMO_PROGRAM")
    DEMO = sys.argv.pop(1)
    warnings.simplefilter("ignore", DeprecationWarning)  # pyatspi's own
    unittest.main(verbosity=2, warnings="ignore")
