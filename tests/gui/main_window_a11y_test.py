#!/usr/bin/python3
"""The main window as a screen reader receives it: every control of the
layout with its role, name and the states and values that matter, the deck
list's rows and columns, menu items named without their keys, the keyboard
order and the F6 cycle between the three areas. The real program runs
under Xvfb with a private HOME and the null output device; it is read with
pyatspi and driven with real key presses (xdotool).
"""
import sys
import time
import unittest
import warnings

import pyatspi

from main_window_support import (Program, find, find_all, settings, states, value_of,
                                 wait_for, focused)

program = None


def setUpModule():
    global program
    program = Program(settings())


def tearDownModule():
    status = program.close()
    assert status == 0, f"exit status {status}"


class LayoutTest(unittest.TestCase):
    """Each control of the layout tables, found by role and name."""

    def control(self, role, name):
        node = find(program.frame, role, name)
        self.assertIsNotNone(node, f"no {pyatspi.Role(role)} named {name!r}")
        return node

    def test_mixer_panel(self):
        radios = [("Mixer Mode", True), ("Solo Mode", False), ("Automatic Mode", False),
                  ("Multiroom Mode", False)]
        for name, checked in radios:
            radio = self.control(pyatspi.ROLE_RADIO_BUTTON, name)
            self.assertEqual(pyatspi.STATE_CHECKED in states(radio), checked, name)
        # No radio button is named with its tab and key.
        for radio in find_all(program.frame, pyatspi.ROLE_RADIO_BUTTON):
            self.assertNotIn("\t", radio.name)
        play_all = self.control(pyatspi.ROLE_PUSH_BUTTON, "Play All")
        self.assertEqual(play_all.description, "Play/Pause all decks")
        stop_all = self.control(pyatspi.ROLE_PUSH_BUTTON, "Stop All")
        self.assertEqual(stop_all.description, "Stop all decks and reset positions")
        livestream = self.control(pyatspi.ROLE_CHECK_BOX, "Enable Livestream")
        self.assertNotIn(pyatspi.STATE_CHECKED, states(livestream))
        # No server is set: the livestream cannot start.
        self.assertNotIn(pyatspi.STATE_SENSITIVE, states(livestream))
        master = self.control(pyatspi.ROLE_SLIDER, "Master Volume")
        self.assertEqual(value_of(master), 80)
        self.control(pyatspi.ROLE_LABEL, "80%")

    def test_deck_list_rows_and_columns(self):
        table = self.control(pyatspi.ROLE_TABLE, "Deck Selection")
        cells = table.queryTable()
        self.assertEqual(cells.nRows, 10)
        self.assertEqual([cells.getColumnHeader(c).name for c in range(cells.nColumns)],
                         ["Play", "Status", "Deck", "File", "Output"])
        self.assertEqual([cells.getAccessibleAt(r, 2).name for r in range(10)],
                         [f"Deck {n}" for n in range(1, 11)])
        self.assertEqual({cells.getAccessibleAt(r, 4).name for r in range(10)},
                         {"Main device"})
        self.assertTrue(cells.isRowSelected(0))
        for row in range(10):
            self.assertNotIn(pyatspi.STATE_CHECKED, states(cells.getAccessibleAt(row, 0)))

    def test_active_deck_controls(self):
        self.control(pyatspi.ROLE_LABEL, "Deck 1")
        self.control(pyatspi.ROLE_LABEL, "Empty")
        self.control(pyatspi.ROLE_PUSH_BUTTON, "Menu...")
        for name in ("Play", "Stop"):
            button = self.control(pyatspi.ROLE_PUSH_BUTTON, name)
            self.assertNotIn(pyatspi.STATE_SENSITIVE, states(button), name)
        sliders = {"Volume": 100, "Balance": 0, "Playback position": 0}
        for name, value in sliders.items():
            self.assertEqual(value_of(self.control(pyatspi.ROLE_SLIDER, name)), value, name)
        position = self.control(pyatspi.ROLE_SLIDER, "Playback position")
        self.assertNotIn(pyatspi.STATE_SENSITIVE, states(position))
        for name in ("Mute", "Loop"):
            box = self.control(pyatspi.ROLE_CHECK_BOX, name)
            self.assertNotIn(pyatspi.STATE_CHECKED, states(box))
            self.assertIn(pyatspi.STATE_SENSITIVE, states(box))
        self.control(pyatspi.ROLE_LABEL, "100%")
        self.control(pyatspi.ROLE_LABEL, "Center")
        self.control(pyatspi.ROLE_LABEL, "-inf dB")
        times = [n for n in find_all(program.frame, pyatspi.ROLE_LABEL) if n.name == "--:--"]
        self.assertEqual(sorted(n.description for n in times),
                         ["Current position", "Total duration"])

    def test_menu_items_are_named_without_their_keys(self):
        items = {n.name for n in find_all(program.app, pyatspi.ROLE_MENU_ITEM)}
        items |= {n.name for n in find_all(program.app, pyatspi.ROLE_CHECK_MENU_ITEM)}
        for name in ("Load File...", "Load URL...", "Load sound card input...",
                     "Set Intro File...", "Clear Intro File", "Rename Deck...", "Unload Deck",
                     "Start Recording Deck", "Play/Pause all decks", "Stop all decks",
                     "Play active deck", "Stop active deck", "Toggle Loop", "Toggle Mute",
                     "Jump to time", "Status Bar", "Level Meter", "Toggle Theme",
                     "Import M3U Playlist...", "Export M3U Playlist...", "Sleep Timer...",
                     "Return to Main Output Device", "Exit"):
            self.assertIn(name, items)
        self.assertFalse([n for n in items if "\t" in n])


def path_of(node):
    """Roles and names from the frame down to `node`, for failure messages."""
    parts = []
    while node is not None and node.getRole() != pyatspi.ROLE_FRAME:
        parts.append(f"{node.getRoleName()}[{node.getIndexInParent()}] {node.name!r}")
        node = node.parent
    return " / ".join(reversed(parts))


class NamesTest(unittest.TestCase):
    """What the keyboard can reach, a screen reader can name."""

    def focusable_without_name(self, node):
        for child in node:
            if child is None:
                continue
            if pyatspi.STATE_FOCUSABLE in states(child) and not child.name.strip():
                yield child
            # A table is one control, named as a whole; its cells are read
            # with their column headers.
            if child.getRole() not in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE):
                yield from self.focusable_without_name(child)

    def test_every_focusable_object_has_a_name(self):
        unnamed = [path_of(node) for node in self.focusable_without_name(program.frame)]
        self.assertEqual(unnamed, [])


class KeyboardTest(unittest.TestCase):
    """Keyboard order and the F6 cycle, with real key presses."""

    def test_tab_order_follows_the_layout(self):
        mixer = find(program.frame, pyatspi.ROLE_RADIO_BUTTON, "Mixer Mode")
        program.focus(mixer)
        # "Enable Livestream" is disabled (no server set) and so not in the order.
        expected = ["Play All", "Stop All", "Master Volume",
                    "Deck Selection", "Menu...", "Volume", "Balance", "Mute", "Loop"]
        seen = []
        for name in expected:
            program.keys("Tab")
            wait_for(lambda: program.focused_name() and program.focused_name()[1] == name,
                     f"focus on {name} after {seen}")
            seen.append(name)
        self.assertEqual(seen, expected)

    def test_context_menu_keys_open_the_deck_menu_once(self):
        table = find(program.frame, pyatspi.ROLE_TABLE, "Deck Selection")

        def menu_shown():
            return [n for n in find_all(program.app, pyatspi.ROLE_MENU_ITEM)
                    if n.name == "Rename Deck..." and pyatspi.STATE_SHOWING in states(n)]

        for key in ("Return", "KP_Enter", "shift+F10", "Menu"):
            program.focus(table)
            program.keys(key)
            wait_for(menu_shown, f"the deck menu after {key}")
            program.keys("Escape")
            wait_for(lambda: not menu_shown(), f"the deck menu closed after {key}")
            time.sleep(0.3)  # a second opening would show now
            self.assertFalse(menu_shown(), f"the deck menu opened twice by {key}")

    def test_f6_cycles_the_three_areas(self):
        volume = find(program.frame, pyatspi.ROLE_SLIDER, "Volume")
        program.focus(volume)
        for name in ("Mixer Mode", "Deck Selection", "Menu...", "Mixer Mode"):
            program.keys("F6")
            wait_for(lambda: program.focused_name() and program.focused_name()[1] == name,
                     f"focus on {name} after F6")

    def test_mode_keys_check_the_radio_buttons(self):
        solo = find(program.frame, pyatspi.ROLE_RADIO_BUTTON, "Solo Mode")
        mixer = find(program.frame, pyatspi.ROLE_RADIO_BUTTON, "Mixer Mode")
        program.keys("F4")
        wait_for(lambda: pyatspi.STATE_CHECKED in states(solo), "Solo Mode checked after F4")
        self.assertNotIn(pyatspi.STATE_CHECKED, states(mixer))
        program.keys("F3")
        wait_for(lambda: pyatspi.STATE_CHECKED in states(mixer), "Mixer Mode checked after F3")

    def test_deck_keys_select_rows(self):
        table = find(program.frame, pyatspi.ROLE_TABLE, "Deck Selection")
        cells = table.queryTable()
        program.keys("ctrl+3")
        wait_for(lambda: cells.isRowSelected(2), "row 3 selected after Ctrl+3")
        wait_for(lambda: find(program.frame, pyatspi.ROLE_LABEL, "Deck 3"), "title Deck 3")
        program.keys("ctrl+0")
        wait_for(lambda: cells.isRowSelected(9), "row 10 selected after Ctrl+0")
        program.keys("ctrl+Tab")
        wait_for(lambda: cells.isRowSelected(0), "row 1 selected after Ctrl+Tab from 10")


if __name__ == "__main__":
    warnings.simplefilter("ignore", DeprecationWarning)
    result = unittest.main(verbosity=2, warnings="ignore", exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
