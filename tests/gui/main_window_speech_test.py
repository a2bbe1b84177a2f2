#!/usr/bin/python3
"""What the main window speaks, as a private speech-dispatcher receives it
from the real program (speech manager and speech worker): the mode, the
active deck, a failed play request, the status bar toggle, and the deck
names automatic mode speaks when it switches. Runs under
with_speech_dispatcher (the server, SPEECHD_ADDRESS, and the spoken texts in
TARVIO_SPOKEN_FILE) and tests/run_gui_test.sh.
"""
import sys
import wave

import pyatspi

from main_window_support import Program, find, settings, spoken, states, wait_for

# Automatic mode switches every second, at once, between the loaded decks.
AUTOMATION = "[Automation]\nswitch_interval = 1\ncrossfade_enabled = False\n"


def write_silence(path, seconds=3.0):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(48000)
        out.writeframes(bytes(4 * int(48000 * seconds)))


def load_path_into_selected_deck(program, path):
    """Ctrl+U, the path typed over the entry's text, Enter."""
    program.keys("ctrl+u")
    program.focus_window("^Load Stream$")
    program.keys("ctrl+a")
    program.type_text(str(path))
    program.keys("Return")
    program.focus_window("^Tarvio Audio Player")


def main():
    program = Program(settings(extra=AUTOMATION).replace("tts_enabled = False",
                                                         "tts_enabled = True"))
    failures = 0
    cases = [
        ("F4", "Solo"),
        ("F3", "Mixer"),
        ("ctrl+3", "Active deck: Deck 3"),
        ("ctrl+t", "Status bar not visible"),
        ("ctrl+t", "Status bar visible"),
    ]
    try:
        for key, text in cases:
            before = len(spoken())
            program.keys(key)
            wait_for(lambda: text in spoken()[before:], f"{text!r} spoken after {key}")
            print(f"ok   {key} -> {text!r}")
        # The play box of the empty deck 3, checked with the space key.
        table = find(program.frame, pyatspi.ROLE_TABLE, "Deck Selection")
        program.focus(table)
        before = len(spoken())
        program.keys("space")
        wait_for(lambda: "Deck is empty" in spoken()[before:], "'Deck is empty' spoken")
        cell = table.queryTable().getAccessibleAt(2, 0)
        wait_for(lambda: pyatspi.STATE_CHECKED not in states(cell), "the box unchecked again")
        print("ok   space on an empty deck's row -> 'Deck is empty'")

        # Two decks with a file each; automatic mode then speaks the name of
        # every deck it switches to.
        audio = program.work / "silence.wav"
        write_silence(audio)
        cells = table.queryTable()
        for key, row in (("ctrl+1", 0), ("ctrl+2", 1)):
            program.keys(key)
            wait_for(lambda: cells.isRowSelected(row), f"row {row + 1} selected")
            load_path_into_selected_deck(program, audio)
            wait_for(lambda: cells.getAccessibleAt(row, 3).name == "silence.wav",
                     f"silence.wav in row {row + 1}")
        program.focus(table)
        before = len(spoken())
        program.keys("F5")
        wait_for(lambda: "Automatic" in spoken()[before:], "'Automatic' spoken")
        wait_for(lambda: {"Deck 1", "Deck 2"} <= set(spoken()[before:]),
                 "both deck names spoken by automatic mode")
        print("ok   F5 with two loaded decks -> the deck names spoken at each switch")
    except AssertionError as error:
        print(f"FAIL {error}; spoken: {spoken()}")
        failures += 1
    finally:
        status = program.close()
    if status != 0:
        print(f"FAIL exit status {status}")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
