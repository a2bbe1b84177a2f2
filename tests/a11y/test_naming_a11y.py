"""Names, descriptions and label relations of the accessibility layer, as a
screen reader receives them.

Starts the naming demo given on the command line (one control of each kind,
named through gui/accessibility.h) and reads it through AT-SPI. Run under
tests/run_gui_test.sh.
"""

import os
import subprocess
import sys
import unittest
import warnings

import pyatspi

from atspi_reading import application_of, find, wait_for

DEMO = None


def labelled_by(node):
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return []


class NamingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.process = subprocess.Popen([DEMO], stdout=subprocess.PIPE, text=True)
        if cls.process.stdout.readline().strip() != "ready":
            raise AssertionError("the demo did not start")
        cls.frame = wait_for(lambda: find(application_of(cls.process.pid), pyatspi.ROLE_FRAME,
                                          "Accessibility layer demo"),
                             "the demo on the accessibility bus", process=cls.process)

    @classmethod
    def tearDownClass(cls):
        cls.process.terminate()
        cls.process.wait(timeout=5)
        cls.process.stdout.close()

    def test_controls_named_after_their_labels(self):
        # (role of the object the screen reader meets, name, its label)
        cases = [
            (pyatspi.ROLE_SLIDER, "Volume", "Volume:"),
            (pyatspi.ROLE_COMBO_BOX, "Output device", "Output device:"),
            (pyatspi.ROLE_TEXT, "Mode", "Mode:"),  # the entry of an editable combo box
            (pyatspi.ROLE_COMBO_BOX, "Mode", None),  # and the combo box around it
            (pyatspi.ROLE_SPIN_BUTTON, "Deck count", "Deck count:"),
            (pyatspi.ROLE_SPIN_BUTTON, "Fade (seconds)", "Fade (seconds):"),
            (pyatspi.ROLE_TEXT, "Notes", "Notes:"),  # multi-line: the text view itself
            (pyatspi.ROLE_TEXT, "Name", "Name:"),
        ]
        for role, name, label in cases:
            with self.subTest(name=name, role=str(role)):
                node = find(self.frame, role, name)
                self.assertIsNotNone(node)
                if label is not None:
                    self.assertEqual(labelled_by(node), [label])

    def test_names_and_descriptions_set_directly(self):
        cases = [
            (pyatspi.ROLE_TABLE, "Recent files", "Projects opened lately"),  # list box
            (pyatspi.ROLE_TABLE, "Effects", "Effects of the master chain"),  # data-view list
            (pyatspi.ROLE_PUSH_BUTTON, "Play All", "Play/Pause all decks"),
            (pyatspi.ROLE_CHECK_BOX, "Mute deck", ""),
            (pyatspi.ROLE_PANEL, "Deck Selection", ""),
        ]
        for role, name, description in cases:
            with self.subTest(name=name):
                node = find(self.frame, role, name)
                self.assertIsNotNone(node)
                self.assertEqual(node.description, description)


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.exists(sys.argv[1]):
        sys.exit("usage: test_naming_a11y.py DEMO_PROGRAM")
    DEMO = sys.argv.pop(1)
    warnings.simplefilter("ignore", DeprecationWarning)  # pyatspi's own
    unittest.main(verbosity=2, warnings="ignore")
