#!/usr/bin/python3
"""The menu bar and the keys of the real program as a screen reader and a
presenter meet them: every menu and item read through AT-SPI with its name,
its key as the key binding, and its enabled and checked states; every key
of the keyboard table and of the menu bar pressed with xdotool, with the
focus in the deck list or on a slider, running its command exactly once
(seen in the control it changes or the dialog it opens, which must not open
a second time); F1 with a fake xdg-open first on PATH that records what it
is asked to open, for a German interface with and without the German manual
and with no manual at all.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import warnings
from pathlib import Path

import pyatspi

from main_window_support import (Program, find, find_all, settings, states, value_of,
                                 wait_for, focused)

TOOLS = tempfile.TemporaryDirectory(prefix="tarvio-menus-")
WORK = Path(TOOLS.name)
program = None


def fake_launcher(folder):
    """A folder whose xdg-open appends its argument to folder/opened."""
    folder.mkdir(parents=True, exist_ok=True)
    launcher = folder / "xdg-open"
    launcher.write_text('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % (folder / "opened"))
    launcher.chmod(0o755)
    return folder


def launcher_env(folder):
    return {"PATH": f"{folder}:{os.environ['PATH']}"}


def opened(folder):
    record = folder / "opened"
    return record.read_text().splitlines() if record.exists() else []


def setUpModule():
    global program
    fake_launcher(WORK / "launcher")
    program = Program(settings(extra="[General]\ndeck_count = 20\n"),
                      env_extra=launcher_env(WORK / "launcher"))


def tearDownModule():
    if program.process.poll() is not None:
        print(program.process.stderr.read()[-4000:], file=sys.stderr)
    status = program.close()
    TOOLS.cleanup()
    assert status == 0, f"exit status {status}"


def menu_items(menu):
    return [n for n in menu if n is not None and n.getRole() in (
        pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM,
        pyatspi.ROLE_MENU, pyatspi.ROLE_SEPARATOR)]


def accelerator(node):
    """The item's key as GTK exposes it ("<Control><Shift>s"), written as
    in the menu label ("Ctrl+Shift+S"); "" when it has none."""
    try:
        binding = node.queryAction().getKeyBinding(0)
    except NotImplementedError:
        return ""
    keys = binding.split(";")[-1] if binding else ""
    if not keys:
        return ""
    words = {"<Control>": "Ctrl+", "<Primary>": "Ctrl+", "<Shift>": "Shift+", "<Alt>": "Alt+",
             "<Mod1>": "Alt+"}
    text = ""
    while keys.startswith("<"):
        end = keys.index(">") + 1
        text += words.get(keys[:end], keys[:end])
        keys = keys[end:]
    names = {"period": ".", "Delete": "Del"}
    return text + names.get(keys, keys.upper() if len(keys) == 1 else keys)


class MenuBarTest(unittest.TestCase):
    """Every menu and item, read as a screen reader reads it."""

    # name, key, sensitive, checked (None: not a check item); "-": separator
    MENUS = {
        "File": [("New Project...", "Ctrl+N", True, None),
                 ("Open Project...", "Ctrl+O", True, None),
                 ("Save Project", "Ctrl+S", True, None),
                 ("Save Project As...", "Ctrl+Shift+S", True, None), "-",
                 ("Import M3U Playlist...", "Ctrl+I", True, None),
                 ("Export M3U Playlist...", "Ctrl+E", True, None), "-",
                 ("Recent Files", "", True, None), "-",
                 ("Exit", "Alt+F4", True, None)],
        "Deck": [("Load File...", "Ctrl+F", True, None), ("Load URL...", "Ctrl+U", True, None),
                 ("Load sound card input...", "Ctrl+D", True, None), "-",
                 ("Set Intro File...", "", True, None), ("Clear Intro File", "", False, None),
                 ("Output Device", "", True, None), "-",
                 ("Rename Deck...", "F2", True, None), ("Unload Deck", "Del", False, None),
                 ("Start Recording Deck", "Ctrl+Shift+R", False, None)],
        "Playback": [("Play/Pause all decks", "Ctrl+P", True, None),
                     ("Stop all decks", "Ctrl+.", True, None), "-",
                     ("Play active deck", "Ctrl+Shift+P", True, None),
                     ("Stop active deck", "Ctrl+Shift+.", True, None),
                     ("Toggle Loop", "Ctrl+L", True, None), ("Toggle Mute", "Ctrl+M", True, None),
                     ("Jump to time", "Ctrl+J", True, None), "-",
                     ("Reports", "", True, None)],
        "View": [("Status Bar", "Ctrl+T", True, True), ("Level Meter", "", True, True), "-",
                 ("Toggle Theme", "Ctrl+Shift+T", True, None)],
        "Tools": [("Start Recording", "Ctrl+R", True, None),
                  ("Start Livestream", "F8", False, None),
                  ("Return to Main Output Device", "", False, None), "-",
                  ("Audio Effects...", "Ctrl+Shift+E", True, None),
                  ("Sleep Timer...", "Ctrl+Shift+I", True, None), "-",
                  ("Options...", "Ctrl+Shift+O", True, None)],
        "Help": [("Documentation", "F1", True, None), ("Open Website", "Ctrl+F1", True, None),
                 "-", ("About...", "", True, None)],
    }

    def test_every_menu_and_item_with_its_key_and_states(self):
        bar = pyatspi.findDescendant(program.frame,
                                     lambda n: n is not None and
                                     n.getRole() == pyatspi.ROLE_MENU_BAR)
        self.assertIsNotNone(bar)
        menus = [n for n in bar if n is not None and n.getRole() == pyatspi.ROLE_MENU]
        self.assertEqual([m.name for m in menus], list(self.MENUS))
        for menu in menus:
            seen = []
            for item in menu_items(menu):
                if item.getRole() == pyatspi.ROLE_SEPARATOR:
                    seen.append("-")
                    continue
                item_states = states(item)
                checked = (pyatspi.STATE_CHECKED in item_states
                           if item.getRole() == pyatspi.ROLE_CHECK_MENU_ITEM else None)
                seen.append((item.name, accelerator(item),
                             pyatspi.STATE_SENSITIVE in item_states, checked))
            self.assertEqual(seen, self.MENUS[menu.name], menu.name)


class KeysTest(unittest.TestCase):
    """Each key runs its command once, with the focus where it is hardest."""

    def setUp(self):
        program.focus_window("^Tarvio Audio Player")
        self.table = find(program.frame, pyatspi.ROLE_TABLE, "Deck Selection")
        self.cells = self.table.queryTable()

    def control(self, role, name):
        node = find(program.frame, role, name)
        self.assertIsNotNone(node, name)
        return node

    def expect_value(self, key, slider, value):
        program.keys(key)
        wait_for(lambda: value_of(slider) == value, f"{slider.name} at {value} after {key}")
        time.sleep(0.2)  # a second run would show now
        self.assertEqual(value_of(slider), value, f"{key} ran more than once")

    def expect_state(self, key, node, state, present):
        program.keys(key)
        wait_for(lambda: (state in states(node)) == present,
                 f"{node.name} {'with' if present else 'without'} {state} after {key}")
        time.sleep(0.2)
        self.assertEqual(state in states(node), present, f"{key} ran more than once")

    def expect_row(self, key, row):
        program.keys(key)
        wait_for(lambda: self.cells.isRowSelected(row), f"row {row + 1} after {key}")
        time.sleep(0.2)
        self.assertTrue(self.cells.isRowSelected(row), f"{key} ran more than once")

    def expect_dialog(self, key, title, answer="Escape"):
        program.keys(key)
        window = wait_for(lambda: program.window_titled(title), f"{title!r} after {key}")
        subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=15)
        program.keys(answer)
        wait_for(lambda: not program.window_titled(title), f"{title!r} closed")
        time.sleep(0.3)  # a second run would open it again now
        self.assertIsNone(program.window_titled(title), f"{key} opened {title!r} twice")
        program.focus_window("^Tarvio Audio Player")

    def test_3_value_keys_with_the_focus_on_a_slider(self):
        master = self.control(pyatspi.ROLE_SLIDER, "Master Volume")
        volume = self.control(pyatspi.ROLE_SLIDER, "Volume")
        balance = self.control(pyatspi.ROLE_SLIDER, "Balance")
        program.focus(master)
        self.expect_value("ctrl+Down", volume, 95)
        self.assertEqual(value_of(master), 80)
        self.expect_value("ctrl+Up", volume, 100)
        self.expect_value("ctrl+Left", balance, -5)
        self.expect_value("ctrl+Right", balance, 0)
        self.expect_value("ctrl+shift+Up", master, 85)
        self.expect_value("ctrl+shift+Down", master, 80)
        mute = self.control(pyatspi.ROLE_CHECK_BOX, "Mute")
        loop = self.control(pyatspi.ROLE_CHECK_BOX, "Loop")
        self.expect_state("ctrl+m", mute, pyatspi.STATE_CHECKED, True)
        self.expect_state("ctrl+m", mute, pyatspi.STATE_CHECKED, False)
        self.expect_state("ctrl+l", loop, pyatspi.STATE_CHECKED, True)
        self.expect_state("ctrl+l", loop, pyatspi.STATE_CHECKED, False)
        status_bar = find(program.app, pyatspi.ROLE_CHECK_MENU_ITEM, "Status Bar")
        self.expect_state("ctrl+t", status_bar, pyatspi.STATE_CHECKED, False)
        self.expect_state("ctrl+t", status_bar, pyatspi.STATE_CHECKED, True)

    def test_4_deck_mode_and_focus_keys_in_the_deck_list(self):
        program.focus(self.table)
        for key, row in (("ctrl+3", 2), ("ctrl+Tab", 3), ("ctrl+shift+Tab", 2),
                         ("ctrl+alt+1", 10), ("ctrl+alt+0", 19), ("ctrl+0", 9),
                         ("ctrl+1", 0)):
            self.expect_row(key, row)
        for key, name in (("F4", "Solo Mode"), ("F5", "Automatic Mode"),
                          ("F7", "Multiroom Mode"), ("F3", "Mixer Mode")):
            radio = self.control(pyatspi.ROLE_RADIO_BUTTON, name)
            self.expect_state(key, radio, pyatspi.STATE_CHECKED, True)
        program.focus(self.table)
        program.keys("F6")
        wait_for(lambda: program.focused_name() == ("push button", "Menu..."), "F6 to Menu...")
        time.sleep(0.2)
        self.assertEqual(program.focused_name(), ("push button", "Menu..."), "F6 ran twice")

    def test_1_dialog_keys_in_the_deck_list(self):
        for key, title in (("ctrl+o", "Open Project"), ("ctrl+s", "Save Project As"),
                           ("ctrl+shift+s", "Save Project As"),
                           ("ctrl+i", "Import M3U Playlist"), ("ctrl+e", "Export M3U"),
                           ("ctrl+u", "Load Stream"), ("ctrl+d", "Select Sound Card Input"),
                           ("F2", "Rename Deck"), ("ctrl+j", "Jump to time"),
                           ("ctrl+shift+i", "Sleep Timer"), ("ctrl+shift+e", "Audio Effects")):
            with self.subTest(key=key):
                program.focus(self.table)
                self.expect_dialog(key, title)

    def test_2_help_keys(self):
        program.focus(self.table)
        launcher = WORK / "launcher"
        program.keys("F1")
        manual = str(Path(os.environ["TARVIO_BIN_DIR"]) / "docs" / "documentation-en.html")
        wait_for(lambda: opened(launcher) == [manual], "the English manual opened")
        program.keys("ctrl+F1")
        wait_for(lambda: opened(launcher)[1:] == ["https://tarvio.org"], "the web site opened")
        time.sleep(0.5)
        self.assertEqual(opened(launcher), [manual, "https://tarvio.org"])


def program_copy(folder, manuals):
    """A folder with the program (hard-linked where possible), its catalogs and
    only the given manual pages."""
    bin_dir = Path(os.environ["TARVIO_BIN_DIR"])
    folder.mkdir(parents=True)
    for name in ("tarvio", "prism_tts_worker"):
        if (bin_dir / name).exists():
            try:
                os.link(bin_dir / name, folder / name)
            except OSError:
                shutil.copy2(bin_dir / name, folder / name)
    (folder / "locale").symlink_to(bin_dir / "locale")
    if manuals:
        (folder / "docs").mkdir()
        for language in manuals:
            page = f"documentation-{language}.html"
            shutil.copy(bin_dir / "docs" / page, folder / "docs" / page)
    return folder


class DocumentationTest(unittest.TestCase):
    """F1 in a program of its own for each set of installed manuals."""

    def run_f1(self, name, language, manuals):
        # Beside the build's programs: hard links need the same file system.
        base = Path(tempfile.mkdtemp(prefix=f"menus-{name}-",
                                     dir=os.environ.get("TARVIO_TEST_DIR")))
        self.addCleanup(shutil.rmtree, base, True)
        folder = program_copy(base / "program", manuals)
        launcher = fake_launcher(base / "launcher")
        other = Program(settings(extra=f"[General]\nlanguage = {language}\n"),
                        env_extra=launcher_env(launcher), program_dir=folder)
        self.addCleanup(other.close)
        # Keys reach the window once its controls have the focus.
        wait_for(lambda: focused(other.frame), "the focus in the window")
        other.keys("F1")
        return other, folder, launcher

    def test_german_interface_opens_the_german_manual(self):
        other, folder, launcher = self.run_f1("de", "de", ["de", "en"])
        page = str(folder / "docs" / "documentation-de.html")
        wait_for(lambda: opened(launcher) == [page], f"the German manual opened: {opened(launcher)}")

    def test_german_interface_without_german_manual_opens_the_english_one(self):
        other, folder, launcher = self.run_f1("de-en", "de", ["en"])
        page = str(folder / "docs" / "documentation-en.html")
        wait_for(lambda: opened(launcher) == [page], "the English manual opened")

    def test_without_a_manual_it_asks_and_no_ends_the_command(self):
        other, folder, launcher = self.run_f1("none", "en", [])
        box = wait_for(lambda: other.window_titled("Documentation not found"), "the question")
        buttons = {n.name for n in find_all(other.app, pyatspi.ROLE_PUSH_BUTTON)}
        self.assertLessEqual({"Yes", "No"}, buttons)
        subprocess.run(["xdotool", "windowfocus", "--sync", box], timeout=15)
        other.keys("alt+n")
        wait_for(lambda: not other.window_titled("Documentation not found"), "question closed")
        time.sleep(0.5)
        self.assertEqual(opened(launcher), [])


if __name__ == "__main__":
    warnings.simplefilter("ignore", DeprecationWarning)
    result = unittest.main(verbosity=2, warnings="ignore", exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
