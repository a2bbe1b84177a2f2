#!/usr/bin/python3
"""The presenter's ear in the real program: the status bar as Orca's "read
status bar" command finds it (the frame's descendant with the status-bar
role, its children's texts), kept current after a mode change and a master
volume change, with a text-changed event for field 0; the report keys on a
playing deck, spoken through a private speech-dispatcher while automatic
announcements are off; then, with announcements on, the track-end warning
of a 15-second file and the dead-air alarm. Runs under
with_speech_dispatcher (TARVIO_SPOKEN_FILE) and tests/run_gui_test.sh.
"""
import math
import re
import shutil
import struct
import sys
import tempfile
import time
import wave

import pyatspi
from gi.repository import GLib

from atspi_reading import find, name_or_text, states, status_bar, status_fields, wait_for
from main_window_support import Program, settings, spoken

RATE = 48000


def write_wave(path, seconds, amplitude):
    """Stereo 16-bit: a 440 Hz tone, or silence for amplitude 0."""
    frames = bytearray()
    for i in range(int(RATE * seconds)):
        value = int(amplitude * 32767 * math.sin(2 * math.pi * 440 * i / RATE))
        frames += struct.pack("<hh", value, value)
    with wave.open(str(path), "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


def pump():
    """Delivers the AT-SPI events that have arrived."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def load_into_deck(program, table, number, path):
    """Ctrl+<number> selects the deck; Ctrl+U, the path, Enter loads it."""
    cells = table.queryTable()
    program.keys(f"ctrl+{number}")
    wait_for(lambda: cells.isRowSelected(number - 1), f"row {number} selected")
    program.keys("ctrl+u")
    program.focus_window("^Load Stream$")
    program.keys("ctrl+a")
    program.type_text(str(path))
    program.keys("Return")
    program.focus_window("^Tarvio Audio Player")
    wait_for(lambda: cells.getAccessibleAt(number - 1, 3).name == path.name,
             f"{path.name} in row {number}")


def expect_spoken(program, key, pattern, what):
    before = len(spoken())
    program.keys(key)
    found = wait_for(lambda: next((t for t in spoken()[before:] if re.fullmatch(pattern, t)),
                                  None), f"{what} spoken after {key}")
    print(f"ok   {key} -> {found!r}")
    return found


def status_bar_and_reports():
    """Announcements off: the status bar, and reports spoken all the same."""
    program = Program(settings())
    try:
        frame = program.frame
        wait_for(lambda: status_bar(frame) is not None, "a status bar under the window")
        wait_for(lambda: status_fields(frame) == ["Ready", "Mode: Mixer", "Master: 80%"],
                 "the three fields read as Orca reads them")
        print("ok   status bar found by role with its three fields")

        changes = []

        def on_text_changed(event):
            if event.source is not None and event.source.parent is not None \
                    and event.source.parent.getRole() == pyatspi.ROLE_STATUS_BAR:
                changes.append(name_or_text(event.source))

        pyatspi.Registry.registerEventListener(on_text_changed, "object:text-changed:insert")
        program.keys("F4")
        wait_for(lambda: status_fields(frame)[1] == "Mode: Solo", "field 1 after F4")
        program.keys("F3")
        program.keys("ctrl+shift+Up")
        wait_for(lambda: status_fields(frame)[1:] == ["Mode: Mixer", "Master: 85%"],
                 "fields 1 and 2 after F3 and Ctrl+Shift+Up")
        program.keys("ctrl+3")

        def field_0_change_heard():
            pump()
            return "Active deck: Deck 3" in changes

        wait_for(field_0_change_heard, "a text-changed event from field 0")
        pyatspi.Registry.deregisterEventListener(on_text_changed, "object:text-changed:insert")
        print("ok   fields current after a mode and a volume change; field 0 raised "
              "text-changed")

        tone = program.work / "tone.wav"
        write_wave(tone, 60.0, 0.5)
        table = find(frame, pyatspi.ROLE_TABLE, "Deck Selection")
        load_into_deck(program, table, 1, tone)
        program.keys("ctrl+shift+p")
        play_box = table.queryTable().getAccessibleAt(0, 0)
        wait_for(lambda: pyatspi.STATE_CHECKED in states(play_box), "deck 1 playing")
        last = status_fields(frame)[0]
        assert spoken() == [], f"nothing spoken with announcements off: {spoken()}"
        expect_spoken(program, "alt+shift+t",
                      r"Deck 1: 0:\d\d elapsed, 0:\d\d remaining", "the active deck's times")
        expect_spoken(program, "alt+shift+p", r"Deck 1: 0:\d\d remaining", "the playing decks")
        expect_spoken(program, "alt+shift+l",
                      r"Deck 1: -\d+ dB, Master: -\d+ dB", "the levels")
        expect_spoken(program, "alt+shift+a", r"Not recording\. Livestream off",
                      "the on-air state")
        expect_spoken(program, "alt+shift+m", re.escape(last), "the last message")
        wait_for(lambda: status_fields(frame)[0] == last, "the report written to field 0")
        print("ok   each report also written to status field 0")

        # The loudness report: the master's values and, once the file is
        # measured, the active deck's loudness and its gain (normalisation
        # off: 0 dB). The tone is a 440 Hz sine at half scale.
        level = r"(-?\d+\.\d LUFS|silent)"
        master = (rf"Master: short-term {level}, integrated {level}, "
                  r"true peak (-?\d+\.\d dBTP|silent)\.")
        measured = master + r" Deck 1: (-\d+\.\d) LUFS, gain 0\.0 dB"

        def loudness_heard():
            before = len(spoken())
            program.keys("alt+shift+u")
            said = wait_for(lambda: next((t for t in spoken()[before:]
                                          if re.fullmatch(master + r"( Deck 1: .*)?", t)), None),
                            "a loudness report spoken after alt+shift+u")
            return said if re.fullmatch(measured, said) else None

        said = wait_for(loudness_heard, "the loudness report with deck 1 measured", seconds=30)
        deck_lufs = float(re.fullmatch(measured, said).group(4))
        assert -7.5 < deck_lufs < -5.5, f"deck 1 reads {deck_lufs} LUFS"
        wait_for(lambda: status_fields(frame)[0] == said, "the loudness report in field 0")
        print(f"ok   alt+shift+u -> {said!r}")
    finally:
        status = program.close()
    return status


def alarms():
    """Announcements on: the track-end warning once, then dead air."""
    program = Program(settings(extra="[Presenter]\ntrack_end_warning_seconds = 10\n"
                                     "dead_air_seconds = 8\ndead_air_level_db = -50\n")
                      .replace("tts_enabled = False", "tts_enabled = True"))
    try:
        frame = program.frame
        table = find(frame, pyatspi.ROLE_TABLE, "Deck Selection")
        tone = program.work / "tone15.wav"
        write_wave(tone, 15.0, 0.5)
        silence = program.work / "silence.wav"
        write_wave(silence, 30.0, 0.0)
        load_into_deck(program, table, 1, tone)
        load_into_deck(program, table, 2, silence)

        program.keys("ctrl+1")
        program.keys("ctrl+shift+p")
        warning = "Deck 1: 10 seconds left"
        wait_for(lambda: warning in spoken(), f"{warning!r} spoken", seconds=60)

        def ended():
            program.keys("alt+shift+p")
            time.sleep(0.5)  # one report at a time, not one per poll
            return "No deck is playing" in spoken()

        wait_for(ended, "the 15-second file to end", seconds=60)
        count = spoken().count(warning)
        assert count == 1, f"{warning!r} spoken {count} times"
        print(f"ok   {warning!r} spoken once for the 15-second file")

        before = len(spoken())
        program.keys("ctrl+2")
        program.keys("ctrl+shift+p")
        wait_for(lambda: "Silence on air" in spoken()[before:], "'Silence on air' spoken",
                 seconds=60)
        wait_for(lambda: status_fields(frame)[0] == "Silence on air",
                 "'Silence on air' in status field 0")
        program.keys("ctrl+1")
        program.keys("ctrl+shift+p")
        wait_for(lambda: "Audio back" in spoken()[before:], "'Audio back' spoken", seconds=30)
        print("ok   silence playing for 8 s -> 'Silence on air'; a tone -> 'Audio back'")
    finally:
        status = program.close()
    return status


def dead_air_while_recording():
    """No deck plays, but the master recorder records silence: dead air."""
    recordings = tempfile.mkdtemp(prefix="tarvio-dead-air-")
    program = Program(settings(extra="[Presenter]\ndead_air_seconds = 3\n"
                                     "dead_air_level_db = -50\n"
                                     "[Recorder]\nformat = wav\npre_roll_seconds = 0\n"
                                     f"output_directory = {recordings}\n")
                      .replace("tts_enabled = False", "tts_enabled = True"))
    try:
        before = len(spoken())
        program.keys("ctrl+r")
        wait_for(lambda: "Silence on air" in spoken()[before:],
                 "'Silence on air' spoken while recording silence", seconds=30)
        program.keys("ctrl+r")
        print("ok   recording silence with no deck playing -> 'Silence on air'")
    finally:
        status = program.close()
        shutil.rmtree(recordings, ignore_errors=True)
    return status


def main():
    failures = 0
    for part in (status_bar_and_reports, alarms, dead_air_while_recording):
        try:
            status = part()
            if status != 0:
                print(f"FAIL {part.__name__}: exit status {status}")
                failures += 1
        except AssertionError as error:
            print(f"FAIL {part.__name__}: {error}; spoken: {spoken()}")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
