#!/usr/bin/python3
"""End to end: the real program plays a generated tone onto a JACK test
device, driven through its keyboard as a blind user would drive it.

Runs under with_jack_kit (which provides the devices and names the output
file in TARVIO_OUT1_FILE) and tests/run_gui_test.sh (display and
accessibility bus). The tone is loaded into deck 1 with Ctrl+F and the file
dialog, started with the Playback menu's key Ctrl+Shift+P, and must arrive
in the device's file at its frequency; the play box must read as checked.
While it plays, a screen reader must read the position slider, the
position text and the level moving with it. The Deck menu must list the
kit's output devices. Ctrl+P, which GTK's tree view would keep for itself,
must reach the Playback menu from the deck list.
"""
import array
import math
import os
import sys
import wave
from pathlib import Path

import pyatspi

from deck_file_loading import load_file_into_selected_deck
from main_window_support import (Program, find, find_all, run_script, settings, states,
                                 value_of, wait_for)

RATE = 48000
FREQUENCY = 1000.0


def write_tone(path, seconds=4.0, amplitude=0.5):
    frames = int(seconds * RATE)
    samples = array.array("h")
    for i in range(frames):
        value = int(amplitude * 32767 * math.sin(2 * math.pi * FREQUENCY * i / RATE))
        samples.extend((value, value))
    with wave.open(str(path), "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.tobytes())


def read_output(path):
    data = array.array("f")
    raw = Path(path).read_bytes()
    data.frombytes(raw[:len(raw) - len(raw) % 4])
    return data


def tone_in(samples):
    """(frequency, peak) of the loudest stretch of the left channel, or None."""
    left = samples[0::2]
    loud = [i for i, v in enumerate(left) if abs(v) > 0.05]
    if len(loud) < RATE // 4:
        return None
    start, end = loud[0], loud[-1]
    part = left[start:end]
    crossings = sum(1 for a, b in zip(part, part[1:]) if a < 0 <= b)
    seconds = len(part) / RATE
    return crossings / seconds, max(abs(v) for v in part)


def tone_problem(output_file, frequency, peak_range=(0.0, 1.0)):
    """What is wrong with the tone in the device's file, or None: it must be
    at `frequency` (within 5 Hz) with its peak inside `peak_range`."""
    heard = tone_in(read_output(output_file))
    if heard is None:
        return "no tone in the device's file"
    found, peak = heard
    print(f"heard {found:.1f} Hz, peak {peak:.3f}")
    if abs(found - frequency) > 5.0 or not peak_range[0] < peak < peak_range[1]:
        return f"the tone is not the one played ({frequency:.0f} Hz)"
    return None


def main():
    output_file = os.environ["TARVIO_OUT1_FILE"]
    program = Program(settings(output_device="0"))

    def body(check):
        tone = program.work / "tone.wav"
        write_tone(tone, seconds=8.0)  # long enough to be read while it plays
        table = find(program.frame, pyatspi.ROLE_TABLE, "Deck Selection")
        cells = table.queryTable()
        wait_for(lambda: pyatspi.STATE_FOCUSED in states(table), "the deck list focused")

        # The Deck menu's output-device submenu: "Use Global Default", then
        # the output devices present at start-up (listed in the background).
        devices = find(program.frame, pyatspi.ROLE_MENU, "Output Device")
        wanted = ["Use Global Default", "tarvio_out1 (ALSA)", "tarvio_out3 (ALSA)"]
        listed = wait_for(lambda: (lambda names: names if set(wanted) <= set(names) else None)(
            [item.name for item in devices]), "the output devices in the Deck menu")
        check(listed[0] == "Use Global Default" and listed.count("tarvio_out1 (ALSA)") == 1,
              f"the Deck menu's output devices: {listed}")

        # Ctrl+F: the file dialog; the path typed into its location field.
        load_file_into_selected_deck(program, tone)
        wait_for(lambda: cells.getAccessibleAt(0, 3).name == "tone.wav", "tone.wav in row 1")
        wait_for(lambda: find(program.frame, pyatspi.ROLE_LABEL, "0:08"),
                 "the decoded duration 0:08")

        size_before = Path(output_file).stat().st_size if Path(output_file).exists() else 0
        program.keys("ctrl+shift+p")
        wait_for(lambda: pyatspi.STATE_CHECKED in states(cells.getAccessibleAt(0, 0)),
                 "the play box read as checked")
        wait_for(lambda: find(program.frame, pyatspi.ROLE_PUSH_BUTTON, "Pause"),
                 "the Play button relabelled Pause")

        # The position and the level as a screen reader reads them while the
        # deck plays: the slider's value, the current-position text and the
        # level in dB all move on from their resting values.
        slider = find(program.frame, pyatspi.ROLE_SLIDER, "Playback position")
        wait_for(lambda: value_of(slider) > 0, "the position slider moving on")

        def label_reads(wanted):
            return any(wanted(n) for n in find_all(program.frame, pyatspi.ROLE_LABEL))

        wait_for(lambda: label_reads(lambda n: n.description == "Current position"
                                     and n.name.startswith("0:0") and n.name != "0:00"),
                 "the current position read past 0:00")
        wait_for(lambda: label_reads(lambda n: n.name.endswith(" dB") and n.name != "-inf dB"),
                 "the level read in dB")
        wait_for(lambda: Path(output_file).stat().st_size > size_before + RATE * 8 * 2,
                 "two seconds of output")
        problem = tone_problem(output_file, FREQUENCY, (0.2, 1.0))
        check(problem is None, str(problem))

        # Stopping from the keyboard unchecks the box again.
        program.keys("ctrl+shift+period")
        wait_for(lambda: pyatspi.STATE_CHECKED not in states(cells.getAccessibleAt(0, 0)),
                 "the play box read as unchecked after stop")

        # Ctrl+P (Play/Pause all decks) with the deck list focused: GTK's
        # tree view keeps that key for itself unless the window takes it.
        wait_for(lambda: pyatspi.STATE_FOCUSED in states(table), "the deck list focused again")
        program.keys("ctrl+p")
        wait_for(lambda: pyatspi.STATE_CHECKED in states(cells.getAccessibleAt(0, 0)),
                 "the play box checked after Ctrl+P in the deck list")
        program.keys("ctrl+p")
        wait_for(lambda: pyatspi.STATE_CHECKED not in states(cells.getAccessibleAt(0, 0)),
                 "the play box unchecked after a second Ctrl+P")

    return run_script(program, body)


if __name__ == "__main__":
    sys.exit(main())
