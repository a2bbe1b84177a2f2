#!/usr/bin/python3
"""End to end: a stream deck whose address gives no audio says so.

Runs under with_speech_dispatcher (what the program speaks) and
tests/run_gui_test.sh. Deck 1 gets a stream address with a login on a
closed local port and plays. Within a few seconds the program says
"Deck 1: no audio from {address}" (the password hidden), once, and the
deck list's Status cell reads "Connecting" instead of the play mark. Then a
web server starts on that port with a tone: audio arrives, the cell shows
the play mark, and nothing more is said about it. The password is in no
cell of the list and in nothing spoken.
"""
import subprocess
import sys
import time

import pyatspi

from icecast_fixture import free_port
from main_window_support import Program, find, settings, spoken, states, wait_for
from tone_file import write_tone

PASSWORD = "deck-secret-pw"
PLAY_MARK = "\u25b6"


def main():
    failures = []

    def check(condition, text):
        if not condition:
            failures.append(text)
            print(f"FAIL {text}; spoken: {spoken()[said_before:]}")

    said_before = len(spoken())
    port = free_port()
    address = f"http://dj:{PASSWORD}@127.0.0.1:{port}/tone.wav"
    shown = f"http://dj:***@127.0.0.1:{port}/tone.wav"
    told = f"Deck 1: no audio from {shown}"
    program = Program(settings().replace("tts_enabled = False", "tts_enabled = True"))
    server = None
    try:
        write_tone(program.work / "tone.wav", 48000, 48, seconds=60)
        table = find(program.frame, pyatspi.ROLE_TABLE, "Deck Selection")
        wait_for(lambda: pyatspi.STATE_FOCUSED in states(table), "the deck list focused")
        program.keys("ctrl+u")
        program.focus_window("^Load Stream$")
        program.keys("ctrl+a")
        program.type_text(address)
        program.keys("Return")
        program.focus_window("^Tarvio Audio Player")
        cells = table.queryTable()
        wait_for(lambda: cells.getAccessibleAt(0, 3).name == shown, "the address in row 1")
        program.keys("ctrl+shift+p")
        wait_for(lambda: pyatspi.STATE_CHECKED in states(cells.getAccessibleAt(0, 0)),
                 "deck 1 playing")
        wait_for(lambda: told in spoken()[said_before:], "the missing audio spoken")
        wait_for(lambda: cells.getAccessibleAt(0, 1).name == "Connecting",
                 "'Connecting' in the Status cell")
        time.sleep(6)  # longer than the watch's limit once more
        check(spoken()[said_before:].count(told) == 1, "the missing audio said more than once")
        print("ok   closed port: said once, the row shows Connecting")

        server = subprocess.Popen(
            ["/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", str(port),
             "--directory", str(program.work)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: cells.getAccessibleAt(0, 1).name == PLAY_MARK,
                 "the play mark once audio arrives", seconds=45)
        check(spoken()[said_before:].count(told) == 1, "the missing audio said again")
        print("ok   server up: the row shows the play mark")

        for row in range(cells.nRows):
            for column in range(cells.nColumns):
                check(PASSWORD not in (cells.getAccessibleAt(row, column).name or ""),
                      f"the password in cell {row},{column}")
        check(not any(PASSWORD in text for text in spoken()), "the password spoken")
    except AssertionError as error:
        check(False, str(error))
    finally:
        if server is not None:
            server.terminate()
            server.wait()
        status = program.close()
    check(status == 0, f"exit status {status}")
    print("ok" if not failures else f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
