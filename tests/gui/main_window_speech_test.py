#!/usr/bin/python3
"""What the main window speaks, as a private speech-dispatcher receives it
from the real program (speech manager and speech worker): the mode, the
active deck, a failed play request and the status bar toggle. Runs under
with_speech_dispatcher (the server, SPEECHD_ADDRESS, and the spoken texts in
TARVIO_SPOKEN_FILE) and tests/run_gui_test.sh.
"""
import os
import sys
from pathlib import Path

import pyatspi

from main_window_support import Program, find, settings, states, wait_for


def spoken():
    return Path(os.environ["TARVIO_SPOKEN_FILE"]).read_text().splitlines()


def main():
    program = Program(settings().replace("tts_enabled = False", "tts_enabled = True"))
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
