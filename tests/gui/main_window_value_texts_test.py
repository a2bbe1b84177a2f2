#!/usr/bin/python3
"""The active deck's controls stay inside their boxes as their values change:
every control of "Active Deck Controls", as a screen reader finds it on the
screen (its extents), lies within each of the boxes around it, at rest,
while a tone plays (the level text in dB), and with the balance at either
end ("Right 100%", "Left 100%", wider than "Center"). A control laid out
past its box's edge is cut off on the screen. The real program runs under
Xvfb with the null output device and is driven with real key presses.
"""
import sys
import unittest
from pathlib import Path

import pyatspi

from deck_file_loading import play_file_in_first_deck
from main_window_support import Program, find, find_all, settings, wait_for
from tone_file import write_tone

program = None


def setUpModule():
    global program
    program = Program(settings())


def tearDownModule():
    status = program.close()
    assert status == 0, f"exit status {status}"


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return ox <= x and oy <= y and x + w <= ox + ow and y + h <= oy + oh


class ValueTextsTest(unittest.TestCase):

    def setUp(self):
        self.panel = wait_for(lambda: find(program.frame, pyatspi.ROLE_PANEL,
                                           "Active Deck Controls"),
                              "the Active Deck Controls box")

    def assert_all_inside(self, when):
        """Each visible control below the box lies within each of its
        ancestors up to the box."""
        problems = []
        for role in (pyatspi.ROLE_LABEL, pyatspi.ROLE_SLIDER, pyatspi.ROLE_PUSH_BUTTON,
                     pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_PANEL):
            for node in find_all(self.panel, role):
                if pyatspi.STATE_SHOWING not in node.getState().getStates():
                    continue
                own = extents(node)
                parent = node.parent
                while parent is not None:
                    if parent.getRole() != pyatspi.ROLE_FILLER and not inside(own, extents(parent)):
                        problems.append(f"{node.getRoleName()} {node.name!r} at {own} is outside "
                                        f"{parent.getRoleName()} {parent.name!r} at "
                                        f"{extents(parent)}")
                        break
                    if parent == self.panel:
                        break
                    parent = parent.parent
        self.assertEqual(problems, [], when)

    def label_named(self, predicate, what):
        return wait_for(lambda: next((n for n in find_all(self.panel, pyatspi.ROLE_LABEL)
                                      if predicate(n.name)), None), what)

    def test_values_stay_inside_their_boxes(self):
        self.assert_all_inside("at rest")

        tone = Path(program.work) / "tone.wav"
        write_tone(tone, rate=48000, period=48, seconds=20, amplitude=0.3)
        play_file_in_first_deck(program, tone)
        self.label_named(lambda name: name.endswith(" dB") and name != "-inf dB",
                         "the level read in dB")
        self.assert_all_inside("while the tone plays")

        for key, text in (("ctrl+Right", "Right 100%"), ("ctrl+Left", "Left 100%")):
            program.keys(*[key] * 40)
            self.label_named(lambda name: name == text, text)
            self.assert_all_inside(f"with the balance at {text}")


if __name__ == "__main__":
    result = unittest.main(exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
