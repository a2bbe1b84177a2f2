#!/usr/bin/python3
"""The keys that act on a loaded deck, pressed with xdotool in the real
program while the deck list has the focus (GTK's tree view must not keep
any of them for itself), each running its command exactly once: playing
and stopping, seeking, the theme, recording the deck as Ogg Vorbis (the
file must grow while the recording runs) and unloading. The About box read
through AT-SPI and closed with Escape. Run under tests/run_gui_test.sh.
"""
import configparser
import subprocess
import sys
import time
import unittest
import warnings

import pyatspi

from deck_file_loading import load_file_into_selected_deck
from atspi_reading import find, find_all, states, top_level, wait_for
from main_window_support import Program, settings

program = None
RECORDINGS = "recordings"


def setUpModule():
    global program
    program = Program(settings(extra=(
        "[General]\ndeck_count = 4\ntheme = light\n\n"
        "[Recorder]\nformat = ogg\nbitrate = 192\npre_roll_seconds = 0\n"
        "output_directory = %s\n") % RECORDINGS))
    # Forty seconds of a tone: long enough for the large seek steps.
    tone = program.work / "tone.wav"
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                    "sine=frequency=1000:sample_rate=48000:duration=40", "-ac", "2",
                    str(tone)], check=True, timeout=60)
    (program.work / RECORDINGS).mkdir()


def tearDownModule():
    if program.process.poll() is not None:
        print(program.process.stderr.read()[-4000:], file=sys.stderr)
    status = program.close()
    assert status == 0, f"exit status {status}"


def stored(section, key):
    config = configparser.ConfigParser(interpolation=None)
    config.read(program.settings_file)
    return config.get(section, key, fallback=None)


def settle():
    """Time for a second run of a command to show, had the key run it twice."""
    time.sleep(0.3)


class DeckKeysTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.table = find(program.frame, pyatspi.ROLE_TABLE, "Deck Selection")
        cls.cells = cls.table.queryTable()
        load_file_into_selected_deck(program, program.work / "tone.wav")
        wait_for(lambda: cls.cells.getAccessibleAt(0, 3).name == "tone.wav", "tone.wav in row 1")
        cls.position = wait_for(lambda: find(program.frame, pyatspi.ROLE_LABEL, "0:00"),
                                "the position 0:00")
        wait_for(lambda: find(program.frame, pyatspi.ROLE_LABEL, "0:40"), "the duration 0:40")

    def setUp(self):
        program.focus_window("^Tarvio Audio Player")
        program.focus(self.table)

    def playing(self):
        return pyatspi.STATE_CHECKED in states(self.cells.getAccessibleAt(0, 0))

    def menu_item(self, name):
        return find(program.app, pyatspi.ROLE_MENU_ITEM, name)

    def test_1_play_and_stop_keys(self):
        for key, plays in (("ctrl+shift+p", True), ("ctrl+shift+period", False),
                           ("ctrl+p", True), ("ctrl+period", False)):
            with self.subTest(key=key):
                program.focus(self.table)
                program.keys(key)
                wait_for(lambda: self.playing() == plays,
                         f"the play box {'checked' if plays else 'unchecked'} after {key}")
                settle()
                self.assertEqual(self.playing(), plays, f"{key} ran more than once")

    def test_2_seek_keys(self):
        # Stopped at the start; each step moves the position label once.
        for key, position in (("alt+Right", "0:05"), ("alt+shift+Right", "0:35"),
                              ("alt+Left", "0:30"), ("alt+shift+Left", "0:00")):
            with self.subTest(key=key):
                program.keys(key)
                wait_for(lambda: self.position.name == position, f"{position} after {key}")
                settle()
                self.assertEqual(self.position.name, position, f"{key} ran more than once")

    def test_3_theme_key(self):
        for theme in ("dark", "light"):
            program.keys("ctrl+shift+t")
            wait_for(lambda: stored("General", "theme") == theme, f"the {theme} theme stored")
            settle()
            self.assertEqual(stored("General", "theme"), theme, "Ctrl+Shift+T ran more than once")

    def test_4_deck_recording_key_records_a_growing_ogg_file(self):
        folder = program.work / RECORDINGS
        program.keys("ctrl+shift+p")
        wait_for(self.playing, "deck 1 playing")
        program.focus(self.table)
        program.keys("ctrl+shift+r")
        files = wait_for(lambda: list(folder.iterdir()), "a recording file")
        wait_for(lambda: self.menu_item("Stop Recording Deck"), "Stop Recording Deck")
        settle()
        self.assertEqual(len(list(folder.iterdir())), 1, "Ctrl+Shift+R started two recordings")
        self.assertIsNotNone(self.menu_item("Stop Recording Deck"), "Ctrl+Shift+R ran twice")
        recording = files[0]
        self.assertTrue(recording.name.startswith("deck1_") and recording.suffix == ".ogg",
                        recording.name)
        # A second of the tone is some 5 KiB of Ogg Vorbis: the file grows
        # while the deck is recorded, not only when the recording ends.
        wait_for(lambda: recording.stat().st_size > 8192, "the Ogg file growing while recording",
                 seconds=30)
        self.assertIsNotNone(self.menu_item("Stop Recording Deck"))

        program.keys("ctrl+shift+r")
        wait_for(lambda: self.menu_item("Start Recording Deck"), "Start Recording Deck")
        settle()
        self.assertIsNotNone(self.menu_item("Start Recording Deck"), "Ctrl+Shift+R ran twice")
        probe = subprocess.run(
            ["ffprobe", "-v", "error", "-show_entries", "stream=codec_name",
             "-of", "default=nw=1:nk=1", str(recording)],
            capture_output=True, text=True, timeout=30)
        self.assertEqual(probe.stdout.strip(), "vorbis", probe.stderr)
        program.keys("ctrl+period")
        wait_for(lambda: not self.playing(), "deck 1 stopped")

    def test_5_delete_unloads_the_selected_deck(self):
        program.keys("Delete")
        wait_for(lambda: self.cells.getAccessibleAt(0, 3).name != "tone.wav",
                 "row 1 empty after Delete")
        unload = self.menu_item("Unload Deck")
        wait_for(lambda: pyatspi.STATE_SENSITIVE not in states(unload),
                 "Unload Deck disabled for the empty deck")


class AboutBoxTest(unittest.TestCase):

    def test_about_box_read_and_closed_with_escape(self):
        program.focus_window("^Tarvio Audio Player")
        program.keys("alt+h", "a")
        window = wait_for(lambda: program.windows_named("^About Tarvio Audio Player$"),
                          "the About box")[0]
        dialog = wait_for(lambda: top_level(program.app, role=pyatspi.ROLE_DIALOG),
                          "the About box on the accessibility bus")
        texts = [n.name for n in find_all(dialog, pyatspi.ROLE_LABEL)]
        for wanted in ("Tarvio Audio Player", "0.7.5 (Code name: Brisolt)",
                       "Accessible cross-platform audio player for simultaneous playback"):
            self.assertIn(wanted, texts)
        # The web address: a link whose label is the short form.
        link = find(dialog, pyatspi.ROLE_LABEL, "tarvio.org")
        self.assertIsNotNone(link, f"the web address in {texts}")
        self.assertEqual(link.queryHypertext().getLink(0).getURI(0), "https://tarvio.org")
        subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=15)
        program.keys("Escape")
        wait_for(lambda: not program.windows_named("^About Tarvio Audio Player$"),
                 "the About box closed")


if __name__ == "__main__":
    warnings.simplefilter("ignore", DeprecationWarning)
    result = unittest.main(verbosity=2, warnings="ignore", exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
