#!/usr/bin/python3
"""End to end: a playing tone moves to another output device chosen in the
Options dialog of the real window. Runs under with_jack_kit (the devices
tarvio_out1 and tarvio_out2, their files in TARVIO_OUT1_FILE and
TARVIO_OUT2_FILE) and tests/run_gui_test.sh. The tone plays on tarvio_out1;
Ctrl+Shift+O, the Audio page, the next device in the Output Device choice,
OK: no restart is asked for, the status bar reports the change, the
setting names the new device and the tone arrives in tarvio_out2's file.
"""
import configparser
import os
import subprocess
import sys
import unittest
import warnings
from pathlib import Path

import pyatspi

from atspi_reading import descendants, find, states, status_fields, top_level, wait_for
from deck_file_loading import play_file_in_first_deck
from main_window_e2e_test import tone_problem
from main_window_support import Program, settings

RATE = 48000
FREQUENCY = 1000.0
program = None


def setUpModule():
    global program
    program = Program(settings(output_device="0"))
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                    # ffmpeg's sine peaks at 1/8: four times that, half of full scale.
                    f"sine=frequency={FREQUENCY:g}:sample_rate={RATE}:duration=60", "-ac", "2",
                    "-af", "volume=4", str(program.work / "tone.wav")], check=True, timeout=60)


def tearDownModule():
    if program.process.poll() is not None:
        print(program.process.stderr.read()[-4000:], file=sys.stderr)
    status = program.close()
    assert status == 0, f"exit status {status}"


def size(variable):
    path = Path(os.environ[variable])
    return path.stat().st_size if path.exists() else 0


def options_window():
    return top_level(program.app, "Options")


class DeviceChangeTest(unittest.TestCase):

    def test_the_tone_moves_to_the_device_chosen_in_options(self):
        cells = play_file_in_first_deck(program, program.work / "tone.wav")
        first = size("TARVIO_OUT1_FILE")
        wait_for(lambda: size("TARVIO_OUT1_FILE") > first + RATE * 8, "a second on tarvio_out1")
        self.assertIsNone(tone_problem(os.environ["TARVIO_OUT1_FILE"], FREQUENCY, (0.2, 1.0)))

        program.keys("ctrl+shift+o")
        dialog = wait_for(options_window, "the Options dialog")
        program.focus_window("^Options$")
        categories = find(dialog, pyatspi.ROLE_TABLE, "Categories")
        audio = [n for n in descendants(categories)
                 if n.getRole() == pyatspi.ROLE_TABLE_CELL and n.name == "Audio"][0]
        program.keys("Down")
        wait_for(lambda: pyatspi.STATE_SELECTED in states(audio), "the Audio page")
        device = find(dialog, pyatspi.ROLE_COMBO_BOX, "Output Device")
        chosen = device.querySelection()
        wait_for(lambda: chosen.getSelectedChild(0).name == "tarvio_out1 (ALSA)",
                 "tarvio_out1 chosen at opening")
        # The choice takes no focus through AT-SPI: Tab from the list.
        program.keys("Tab", "Down")
        wait_for(lambda: chosen.getSelectedChild(0).name == "tarvio_out2 (ALSA)",
                 "tarvio_out2 chosen")
        program.keys("alt+o")
        # config.ini names no language and no deck count: OK writes their
        # defaults, which are in effect, so no restart is asked for (the
        # message would keep the dialog open).
        wait_for(lambda: options_window() is None or program.window_titled("Restart Required"),
                 "the Options dialog closed")
        self.assertIsNone(program.window_titled("Restart Required"))

        wait_for(lambda: "Audio device changed successfully" in status_fields(program.frame),
                 "the change reported in the status bar")
        config = configparser.ConfigParser(interpolation=None)
        config.read(program.settings_file)
        self.assertEqual(config.get("Audio", "output_device"), "1")
        self.assertTrue(pyatspi.STATE_CHECKED in states(cells.getAccessibleAt(0, 0)),
                        "the deck plays on")
        wait_for(lambda: size("TARVIO_OUT2_FILE") > RATE * 8 * 2, "two seconds on tarvio_out2")
        self.assertIsNone(tone_problem(os.environ["TARVIO_OUT2_FILE"], FREQUENCY, (0.2, 1.0)))


if __name__ == "__main__":
    warnings.simplefilter("ignore", DeprecationWarning)
    result = unittest.main(verbosity=2, warnings="ignore", exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
