#!/usr/bin/python3
"""End to end: the master reverb moved from the keyboard is heard.

The real program starts with a project whose deck 1 loops a tone and plays
it onto a JACK test device. In the effects dialog (Ctrl+Shift+E) the master
chain and its reverb are switched on with the space bar, and the reverb's
dry and wet levels are pulled to 0 with Home: the device's output falls
silent. End on the wet level brings the tone back through the reverb, at
the tone's pitch. Runs under with_jack_kit and tests/run_gui_test.sh.
"""
import os
import sys
from pathlib import Path

import pyatspi

from atspi_reading import find, states, top_level, wait_for
from main_window_e2e_test import RATE, read_output
from main_window_support import run_script, Program, settings
from startup_project_e2e_test import tone_wav

FREQUENCY = 1000.0
PROJECT = """[General]
deck_count = 1

[Mixer]
mode = mixer
master_volume = 1.0

[Deck1]
name = Bed
file = bed.wav
loop = True
"""
FRAME_BYTES = 8  # float32 stereo


def level_after(output_file, start_bytes):
    """Root mean square and pitch of the left channel in the half second
    that follows the first half second written after `start_bytes` (what was
    rendered before the change may still be on its way)."""
    skip = start_bytes + RATE // 2 * FRAME_BYTES
    wait_for(lambda: output_file.stat().st_size >= skip + RATE * FRAME_BYTES,
             "a second of output after the change")
    samples = read_output(output_file)
    first = skip // 4
    left = samples[first:first + RATE][0::2]
    rms = (sum(v * v for v in left) / len(left)) ** 0.5
    crossings = sum(1 for a, b in zip(left, left[1:]) if a < 0 <= b)
    return rms, crossings * 2.0  # half a second


def press_on(program, node, *keys):
    program.focus(node)
    program.keys(*keys)


def main():
    output_file = Path(os.environ["TARVIO_OUT1_FILE"])
    program = Program(settings(output_device="0"), args=["show.tvpj"],
                      files={"show.tvpj": PROJECT.encode(), "bed.wav": tone_wav(FREQUENCY)},
                      title="Tarvio Audio Player - show.tvpj")

    def body(check):
        table = find(program.frame, pyatspi.ROLE_TABLE, "Deck Selection")
        cells = table.queryTable()
        wait_for(lambda: cells.getAccessibleAt(0, 2).name == "Bed", "the project's deck")
        program.keys("ctrl+1", "ctrl+shift+p")
        wait_for(lambda: pyatspi.STATE_CHECKED in states(cells.getAccessibleAt(0, 0)),
                 "deck 1 playing")
        # The device opens while the window comes up; the deck plays from then on.
        wait_for(output_file.exists, "tarvio_out1 open")
        rms, pitch = level_after(output_file, output_file.stat().st_size)
        print(f"before: rms {rms:.4f}, {pitch:.0f} Hz")
        check(rms > 0.1, "the tone is not heard before the change")

        program.keys("ctrl+shift+e")
        dialog = wait_for(lambda: top_level(program.app, "Audio Effects"), "the effects dialog")
        program.focus_window("^Audio Effects$")
        chain = find(dialog, pyatspi.ROLE_CHECK_BOX, "Enable effects for Master")
        reverb = find(dialog, pyatspi.ROLE_CHECK_BOX, "Master: Enable Reverb")
        dry = find(dialog, pyatspi.ROLE_SLIDER, "Master: Dry Level")
        wet = find(dialog, pyatspi.ROLE_SLIDER, "Master: Wet Level")
        for box in (chain, reverb):
            press_on(program, box, "space")
            wait_for(lambda: pyatspi.STATE_CHECKED in states(box), box.name + " ticked")
        for slider in (dry, wet):
            press_on(program, slider, "Home")
            wait_for(lambda: slider.queryValue().currentValue == 0, slider.name + " at 0")
        rms, pitch = level_after(output_file, output_file.stat().st_size)
        print(f"dry and wet at 0: rms {rms:.4f}")
        check(rms < 0.001, "the output is not silent with dry and wet at 0")

        press_on(program, wet, "End")
        wait_for(lambda: wet.queryValue().currentValue == 100, "wet level at 100")
        rms, pitch = level_after(output_file, output_file.stat().st_size)
        print(f"wet at 100: rms {rms:.4f}, {pitch:.0f} Hz")
        check(rms > 0.01, "the reverb's wet signal is not heard")
        check(abs(pitch - FREQUENCY) < 10.0, "the wet signal is not the tone's pitch")

        program.keys("Escape")
        wait_for(lambda: top_level(program.app, "Audio Effects") is None, "the dialog to close")
        program.focus_window("^Tarvio Audio Player")
        program.keys("ctrl+shift+period")

    return run_script(program, body)


if __name__ == "__main__":
    sys.exit(main())
