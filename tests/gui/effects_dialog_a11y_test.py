#!/usr/bin/python3
"""The effects dialog as a screen reader receives it, in the real program:
Ctrl+Shift+E opens "Audio Effects" with the focus in the "Effect Chains"
list (22 pages for 10 decks, the first selected); the master's built-in
page names its check boxes and sliders with the chain's name, the sliders
are enabled only with their effect and report the shown text ("33%") as
their value text; arrow keys move a slider; the command raises the open
dialog instead of opening a second one; Escape closes it and the next one
shows the values set before; Down in the list shows the master's plug-in
page with its named controls and only the add buttons enabled. Runs under tests/run_gui_test.sh (display and
accessibility bus), read with pyatspi and driven with key presses.
"""
import time
import unittest

import pyatspi
from gi.repository import Atspi

from atspi_reading import descendants, find, states, top_level, top_levels, wait_for
from main_window_support import Program, settings

TITLE = "Audio Effects"
program = None

SECTIONS = {
    "Reverb": ["Room Size", "Damping", "Wet Level", "Dry Level", "Width"],
    "Delay": ["Delay Time", "Feedback", "Mix"],
    "Equalizer": ["Bass (200 Hz)", "Mid (1 kHz)", "Treble (8 kHz)"],
    "Chorus": ["Rate", "Depth", "Mix"],
    "Compressor": ["Threshold", "Ratio", "Attack", "Release"],
    "Limiter": ["Threshold", "Release"],
    "Gain": ["Gain"],
}


def setUpModule():
    global program
    program = Program(settings())


def tearDownModule():
    if effects_window() is not None:
        program.focus_window("^Audio Effects$")
        program.keys("Escape")
        wait_for(lambda: effects_window() is None, "the dialog to close")
    status = program.close()
    assert status == 0, f"exit status {status}"


def effects_windows():
    return top_levels(program.app, TITLE)


def effects_window():
    return top_level(program.app, TITLE)


def value_text(node):
    return Atspi.Value.get_text(node.get_value_iface())


def open_dialog():
    program.focus_window("^Tarvio Audio Player")
    program.keys("ctrl+shift+e")
    dialog = wait_for(effects_window, "the effects dialog")
    program.focus_window("^Audio Effects$")
    return dialog


def sliders_of(dialog, section):
    return [find(dialog, pyatspi.ROLE_SLIDER, "Master: " + label) for label in SECTIONS[section]]


class EffectsDialogA11yTest(unittest.TestCase):
    def test_1_opens_with_the_chain_list_focused(self):
        dialog = open_dialog()
        chains = wait_for(lambda: find(dialog, pyatspi.ROLE_TABLE, "Effect Chains"),
                          "the Effect Chains list")
        wait_for(lambda: pyatspi.STATE_FOCUSED in states(chains), "focus on the list")
        cells = [n for n in descendants(chains) if n.getRole() == pyatspi.ROLE_TABLE_CELL]
        self.assertEqual(len(cells), 22)
        self.assertEqual([c.name for c in cells[:3]],
                         ["Master: Built-in Effects", "Master: VST Plugins",
                          "Deck 1: Built-in Effects"])
        self.assertIn(pyatspi.STATE_SELECTED, states(cells[0]))
        close = find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Close")
        self.assertIsNotNone(close)
        # The label's accelerator brings the focus back to the list.
        program.focus(close)
        program.keys("alt+e")
        wait_for(lambda: pyatspi.STATE_FOCUSED in states(chains), "Alt+E to the list")

    def test_2_the_master_page_names_its_controls(self):
        dialog = effects_window()
        chain = find(dialog, pyatspi.ROLE_CHECK_BOX, "Enable effects for Master")
        self.assertIsNotNone(chain)
        self.assertNotIn(pyatspi.STATE_CHECKED, states(chain))
        for section in SECTIONS:
            with self.subTest(section=section):
                box = find(dialog, pyatspi.ROLE_CHECK_BOX, "Master: Enable " + section)
                self.assertIsNotNone(box)
                on = pyatspi.STATE_CHECKED in states(box)
                for slider in sliders_of(dialog, section):
                    self.assertIsNotNone(slider)
                    self.assertEqual(pyatspi.STATE_SENSITIVE in states(slider), on)

    def test_3_a_slider_reports_its_shown_text_and_moves_with_keys(self):
        dialog = effects_window()
        enable = find(dialog, pyatspi.ROLE_CHECK_BOX, "Master: Enable Reverb")
        wet = find(dialog, pyatspi.ROLE_SLIDER, "Master: Wet Level")
        ratio = find(dialog, pyatspi.ROLE_SLIDER, "Master: Ratio")
        self.assertEqual(value_text(ratio),
                         "%.1f:1" % (ratio.queryValue().currentValue / 10.0))
        self.assertNotIn(pyatspi.STATE_SENSITIVE, states(wet))
        program.focus(enable)
        program.keys("space")
        wait_for(lambda: pyatspi.STATE_CHECKED in states(enable), "reverb switched on")
        wait_for(lambda: pyatspi.STATE_SENSITIVE in states(wet), "the wet slider enabled")
        start = int(wet.queryValue().currentValue)
        self.assertEqual(value_text(wet), f"{start}%")
        program.focus(wet)
        program.keys("Right", "Right", "Right")
        wait_for(lambda: int(wet.queryValue().currentValue) == start + 3, "the slider moved")
        self.assertEqual(value_text(wet), f"{start + 3}%")
        self.__class__.wet_after = start + 3

    def test_4_the_command_raises_the_open_dialog(self):
        program.focus_window("^Tarvio Audio Player")
        program.keys("ctrl+shift+e")
        wait_for(lambda: program.windows_named("^Audio Effects$"), "the dialog")
        time.sleep(0.3)  # a second dialog would show up now
        self.assertEqual(len(effects_windows()), 1)
        self.assertEqual(len(program.windows_named("^Audio Effects$")), 1)

    def test_5_escape_closes_and_reopening_keeps_the_values(self):
        program.focus_window("^Audio Effects$")
        program.keys("Escape")
        wait_for(lambda: effects_window() is None, "the dialog to close")
        dialog = open_dialog()
        wet = wait_for(lambda: find(dialog, pyatspi.ROLE_SLIDER, "Master: Wet Level"),
                       "the wet slider")
        self.assertEqual(int(wet.queryValue().currentValue), self.wet_after)
        self.assertEqual(value_text(wet), f"{self.wet_after}%")
        enable = find(dialog, pyatspi.ROLE_CHECK_BOX, "Master: Enable Reverb")
        self.assertIn(pyatspi.STATE_CHECKED, states(enable))
        self.assertIn(pyatspi.STATE_SENSITIVE, states(wet))

    def test_6_the_plugin_page_is_reached_from_the_list_and_names_its_controls(self):
        dialog = effects_window()
        chains = find(dialog, pyatspi.ROLE_TABLE, "Effect Chains")
        program.focus(chains)
        program.keys("Down")
        plugins = wait_for(
            lambda: (lambda n: n if n is not None and pyatspi.STATE_SHOWING in states(n)
                     else None)(find(dialog, pyatspi.ROLE_TABLE, "Master: VST Plugins")),
            "the master's plug-in page")
        self.assertIsNotNone(plugins)
        wet = find(dialog, pyatspi.ROLE_SLIDER, "Master: Wet Level")
        self.assertNotIn(pyatspi.STATE_SHOWING, states(wet))
        # Nothing loaded, nothing selected: only the two add buttons work.
        enable = find(dialog, pyatspi.ROLE_CHECK_BOX, "Master: Enable selected VST plugin")
        self.assertIsNotNone(enable)
        self.assertNotIn(pyatspi.STATE_SENSITIVE, states(enable))
        for name, sensitive in [("Add VST File...", True), ("Add VST Bundle...", True),
                                ("Remove", False), ("Move Up", False), ("Move Down", False),
                                ("Open Editor", False)]:
            with self.subTest(button=name):
                button = find(dialog, pyatspi.ROLE_PUSH_BUTTON, name)
                self.assertIsNotNone(button)
                self.assertEqual(pyatspi.STATE_SENSITIVE in states(button), sensitive)


if __name__ == "__main__":
    unittest.main()
