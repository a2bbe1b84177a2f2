#!/usr/bin/python3
"""The Options dialog and the live stream in the real program, driven by
keys as a blind presenter drives them, with a real Secret Service (GNOME
Keyring on this test's session bus) and a real Icecast server.

Every page's controls are read through AT-SPI with their values; one value
per page is changed by keys, Apply following the page (enabled exactly
while it differs); OK stores them in config.ini. The Icecast login is
typed into the masked field: it must land in the keyring and nowhere else
(config.ini, the log, AT-SPI texts, the command lines and environments of
the program and its children). Then F8 streams the playing deck's tone
to the server, where a listener hears it, and killing the server shows
the loss in the status bar. Run under tests/run_gui_test.sh.
"""
import configparser
import subprocess
import sys
import unittest
import warnings
from pathlib import Path

import pyatspi

from atspi_reading import (descendants, find, states, status_fields, text_of, top_level, value_of,
                           wait_for)
from deck_file_loading import play_file_in_first_deck
from icecast_fixture import IcecastFixture
from main_window_support import Program, settings
from private_keyring import PrivateKeyring

PASSWORD = "hackme-4711"
LOGIN = "source:" + PASSWORD
MOUNT = "/tarvio-test"
FREQUENCY = 1000.0

keyring = None
icecast = None
program = None

C, S, K, T, P = (pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_CHECK_BOX,
                 pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT)

# Each page's controls with role, name and the value read at opening:
# a choice's selected entry, a spin's number, a check box's state, a
# field's text (a password field: its length).
PAGES = {
    "General": [(C, "Language", "System language"), (S, "Number of decks", 10),
                (C, "Theme", "Light")],
    "Audio": [(C, "Output Device", "No Output (Livestream Only)"),
              (C, "Backup Output Device", "System Default"),
              (C, "Buffer size", "2048"), (C, "Sample rate", "44100")],
    "Automation": [(S, "Switch Interval (seconds)", 10), (K, "Enable Crossfade", True),
                   (T, "Crossfade Duration (seconds)", "2.0"),
                   (K, "Enable level-based switching", False), (S, "Threshold (dB)", -30),
                   (S, "Hysteresis (dB)", 3), (S, "Hold Time (seconds)", 3)],
    "Recorder": [(C, "Format", "WAV"), (C, "Bitrate (compressed formats)", "192 kbps"),
                 (C, "Bit Depth (WAV only)", "16"), (S, "Pre-Roll (seconds)", 30),
                 (T, "Output Directory", "")],
    "Streaming": [(T, "Server", ""), (S, "Port", 8000), (T, "Mountpoint", "/stream"),
                  (P, "Username:Password", 0), (C, "Codec", "MP3"), (C, "Bitrate", "192 kbps"),
                  (T, "Stream Name", "Tarvio Live"), (T, "Description", ""), (T, "Genre", ""),
                  (T, "Website URL", ""), (K, "List stream as public", False),
                  (K, "Connect livestream at startup", False),
                  (K, "Auto-reconnect on connection loss", True),
                  (S, "Reconnect Wait (seconds)", 5)],
    "Text-to-Speech": [(K, "Enable text-to-speech announcements", False),
                       (S, "Rate (%, 0=default)", 0), (S, "Volume (%, -1=default)", -1)],
}

# One change per page by keys: the control, reached with Tab from the
# category list (a choice takes no focus through AT-SPI), the key that
# changes it, the value it then shows, the key that undoes it, and the
# setting then stored.
CHANGES = [
    ("General", (S, "Number of decks"), 2, "Up", 11, "Down", ("General", "deck_count", "11")),
    ("Audio", (C, "Buffer size"), 3, "Down", "4096", "Up", ("Audio", "buffer_size", "4096")),
    ("Automation", (S, "Switch Interval (seconds)"), 1, "Up", 11, "Down",
     ("Automation", "switch_interval", "11")),
    ("Recorder", (C, "Format"), 1, "Down", "MP3", "Up", ("Recorder", "format", "mp3")),
    ("Text-to-Speech", (S, "Rate (%, 0=default)"), 4, "Up", 1, "Down", ("TTS", "tts_rate", "1")),
]


def setUpModule():
    global keyring, icecast, program
    keyring = PrivateKeyring()
    icecast = IcecastFixture(PASSWORD)
    # No sample rate and no bit depth in config.ini: the dialog shows the
    # ones in effect.
    program = Program(settings(extra="[General]\ntheme = light\n").replace(
        "sample_rate = 48000\n", ""))
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                    f"sine=frequency={FREQUENCY:g}:sample_rate=48000:duration=60", "-ac", "2",
                    str(program.work / "tone.wav")], check=True, timeout=60)


def tearDownModule():
    try:
        if program.process.poll() is not None:
            print(program.process.stderr.read()[-4000:], file=sys.stderr)
        status = program.close()
    finally:
        icecast.close()
        keyring.close()
    assert status == 0, f"exit status {status}"


def options_window():
    return top_level(program.app, "Options")


def stored():
    config = configparser.ConfigParser(interpolation=None)
    config.read(program.settings_file)
    return config


def value(node):
    role = node.getRole()
    if role == C:
        selection = node.querySelection()
        return selection.getSelectedChild(0).name if selection.nSelectedChildren else None
    if role == S:
        return int(value_of(node))
    if role == K:
        return pyatspi.STATE_CHECKED in states(node)
    if role == P:
        return node.queryText().characterCount
    return text_of(node)


def family(pid):
    """The process and all its descendants."""
    found = [pid]
    for p in found:
        # A child belongs to the thread that started it.
        for children in Path(f"/proc/{p}/task").glob("*/children"):
            try:
                found.extend(int(c) for c in children.read_text().split())
            except OSError:
                pass  # ended meanwhile
    return found


class OptionsAndLiveStreamTest(unittest.TestCase):

    def open_options(self):
        program.focus_window("^Tarvio Audio Player")
        program.keys("ctrl+shift+o")
        self.dialog = wait_for(options_window, "the Options dialog")
        program.focus_window("^Options$")

    def control(self, role, name):
        return wait_for(lambda: find(self.dialog, role, name), name, seconds=3)

    def apply_enabled(self):
        return pyatspi.STATE_SENSITIVE in states(
            find(self.dialog, pyatspi.ROLE_PUSH_BUTTON, "Apply"))

    def show_page(self, name):
        categories = find(self.dialog, pyatspi.ROLE_TABLE, "Categories")
        cells = [n for n in descendants(categories) if n.getRole() == pyatspi.ROLE_TABLE_CELL]
        index = [cell.name for cell in cells].index(name)
        program.focus(categories)
        program.keys("Home", *["Down"] * index)
        wait_for(lambda: pyatspi.STATE_SELECTED in states(cells[index]), "page " + name)

    def test_1_pages_values_changes_and_ok(self):
        self.open_options()
        for page, controls in PAGES.items():
            self.show_page(page)
            for role, name, expected in controls:
                with self.subTest(page=page, control=name):
                    self.assertEqual(value(self.control(role, name)), expected)

        for page, (role, name), tabs, change, shown, undo, _ in CHANGES:
            with self.subTest(page=page, control=name):
                self.show_page(page)
                self.assertFalse(self.apply_enabled())
                node = self.control(role, name)
                before = value(node)
                program.keys(*["Tab"] * tabs)
                for key, now, differs in ((change, shown, True), (undo, before, False),
                                          (change, shown, True)):
                    program.keys(key)
                    wait_for(lambda: value(node) == now, f"{name} at {now} after {key}")
                    wait_for(lambda: self.apply_enabled() == differs,
                             f"Apply {'enabled' if differs else 'disabled'} after {key}")

        # The Streaming page: the fixture's server, port, mount and login.
        self.show_page("Streaming")
        for name, text in (("Server", "127.0.0.1"), ("Port", str(icecast.port)),
                           ("Mountpoint", MOUNT.lstrip("/"))):
            program.focus(self.control(T if name != "Port" else S, name))
            program.keys("ctrl+a")
            program.type_text(text)
        field = self.control(P, "Username:Password")
        program.focus(field)
        program.type_text(LOGIN)
        wait_for(lambda: value(field) == len(LOGIN), "the login typed")
        self.assertNotIn(PASSWORD, field.queryText().getText(0, -1))
        wait_for(self.apply_enabled, "Apply enabled on the Streaming page")

        program.keys("alt+o")
        # Deck count and buffer size take effect at the next start.
        restart = wait_for(lambda: program.window_titled("Restart Required"),
                           "the restart message")
        subprocess.run(["xdotool", "windowfocus", "--sync", restart], timeout=15)
        program.keys("Return")
        wait_for(lambda: options_window() is None, "the Options dialog closed")

        config = stored()
        for *_, (section, key, expected) in CHANGES:
            self.assertEqual(config.get(section, key, fallback=None), expected, key)
        self.assertEqual(config.get("Streaming", "server"), "127.0.0.1")
        self.assertEqual(config.get("Streaming", "port"), str(icecast.port))
        self.assertEqual(config.get("Streaming", "mountpoint"), MOUNT)
        self.assertIsNone(config.get("Streaming", "credentials", fallback=None))
        self.assertNotIn(PASSWORD, program.settings_file.read_text())
        wait_for(lambda: keyring.lookup(application="tarvio-audio-player",
                                        entry="streaming_credentials") == LOGIN,
                 "the login in the keyring")

    def test_2_f8_streams_the_playing_deck_to_the_server(self):
        program.focus_window("^Tarvio Audio Player")
        play_file_in_first_deck(program, program.work / "tone.wav")

        program.keys("F8")
        wait_for(lambda: any(t.startswith("Livestream started")
                             for t in status_fields(program.frame)),
                 "Livestream started in the status bar")
        wait_for(lambda: find(program.app, pyatspi.ROLE_MENU_ITEM, "Stop Livestream"),
                 "the Tools item relabelled Stop Livestream")
        heard = icecast.listen_for_frequency(MOUNT)
        self.assertLess(abs(heard - FREQUENCY), 10.0, f"a listener heard {heard:.1f} Hz")

        # The login, while the stream runs, is nowhere but in the keyring.
        commands = []
        for pid in family(program.process.pid):
            try:
                commands.append(Path(f"/proc/{pid}/cmdline").read_bytes())
            except OSError:
                pass
            for part in ("cmdline", "environ"):
                try:
                    content = Path(f"/proc/{pid}/{part}").read_bytes()
                except OSError:
                    continue  # a child that has ended meanwhile
                self.assertNotIn(PASSWORD.encode(), content, f"/proc/{pid}/{part}")
        self.assertTrue(any(c.startswith(b"ffmpeg\0") and b"icecast://" in c for c in commands),
                        "the sender among the program's children")
        log = program.settings_file.parent / "tarvio.log"
        self.assertNotIn(PASSWORD, log.read_text(errors="replace") if log.exists() else "")
        for node in descendants(program.app):
            self.assertNotIn(PASSWORD, node.name or "")
            self.assertNotIn(PASSWORD, node.description or "")
            if node.getRole() != pyatspi.ROLE_PASSWORD_TEXT:
                try:
                    text = node.queryText()
                except NotImplementedError:
                    continue
                self.assertNotIn(PASSWORD, text.getText(0, text.characterCount))

        icecast.kill()
        wait_for(lambda: "Livestream connection lost. Reconnecting." in status_fields(program.frame),
                 "the lost connection in the status bar", seconds=30)


if __name__ == "__main__":
    warnings.simplefilter("ignore", DeprecationWarning)
    result = unittest.main(verbosity=2, warnings="ignore", exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
