#!/usr/bin/python3
"""End to end: a show prepared the day before, started from the command line.

The real program starts with a project file whose first two decks hold two
tones of different pitch; the presenter picks deck 2 with Ctrl+2 and plays
it with Ctrl+Shift+P. The JACK test device's file must hold deck 2's tone,
not deck 1's. Runs under with_jack_kit and tests/run_gui_test.sh.
"""
import array
import io
import math
import os
import sys
import wave
from pathlib import Path

import pyatspi

from main_window_e2e_test import RATE, tone_problem
from main_window_support import run_script, Program, find, settings, states, wait_for

DECK1_HZ = 440.0
DECK2_HZ = 1000.0

PROJECT = """[General]
deck_count = 2

[Mixer]
mode = mixer
master_volume = 1.0

[Deck1]
name = Opener
file = opener.wav

[Deck2]
name = Station ID
file = station-id.wav
"""


def tone_wav(frequency, seconds=4.0, amplitude=0.5):
    samples = array.array("h")
    for i in range(int(seconds * RATE)):
        value = int(amplitude * 32767 * math.sin(2 * math.pi * frequency * i / RATE))
        samples.extend((value, value))
    out = io.BytesIO()
    with wave.open(out, "wb") as writer:
        writer.setnchannels(2)
        writer.setsampwidth(2)
        writer.setframerate(RATE)
        writer.writeframes(samples.tobytes())
    return out.getvalue()


def main():
    output_file = Path(os.environ["TARVIO_OUT1_FILE"])
    program = Program(settings(output_device="0"), args=["show.tvpj"],
                      files={"show.tvpj": PROJECT.encode(), "opener.wav": tone_wav(DECK1_HZ),
                             "station-id.wav": tone_wav(DECK2_HZ)},
                      title="Tarvio Audio Player - show.tvpj")

    def body(check):
        table = find(program.frame, pyatspi.ROLE_TABLE, "Deck Selection")
        cells = table.queryTable()
        wait_for(lambda: cells.getAccessibleAt(1, 2).name == "Station ID", "the project's deck 2")

        program.keys("ctrl+2")
        wait_for(lambda: pyatspi.STATE_SELECTED in states(cells.getAccessibleAt(1, 2)),
                 "deck 2 selected")
        size_before = output_file.stat().st_size if output_file.exists() else 0
        program.keys("ctrl+shift+p")
        wait_for(lambda: pyatspi.STATE_CHECKED in states(cells.getAccessibleAt(1, 0)),
                 "deck 2's play box checked")
        check(pyatspi.STATE_CHECKED not in states(cells.getAccessibleAt(0, 0)), "deck 1 plays too")
        wait_for(lambda: output_file.stat().st_size > size_before + RATE * 8 * 2,
                 "two seconds of output")
        problem = tone_problem(output_file, DECK2_HZ)
        check(problem is None, f"deck 2's tone: {problem}")
        program.keys("ctrl+shift+period")

    return run_script(program, body)


if __name__ == "__main__":
    sys.exit(main())
