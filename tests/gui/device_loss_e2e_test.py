#!/usr/bin/python3
"""End to end: the sound server dies while the real program plays.

Runs under with_jack_kit (the JACK test kit, which kills its server on
SIGUSR1 and starts it again on SIGUSR2), with_speech_dispatcher (what the
program speaks, in TARVIO_SPOKEN_FILE) and tests/run_gui_test.sh. A tone
plays on tarvio_out1, whose file lies in a folder of the test's own; the
backup device is tarvio_out2. The server is killed: the program says "Audio
device lost: tarvio_out1", and the status bar, read through AT-SPI as a
screen reader reads it, shows the same. The server comes back without the main device
(its folder is gone, as if the card were unplugged): the program says
"Audio now on tarvio_out2" (spoken and in the status bar), the tone arrives in that device's file, and the
Tools menu's "Return to Main Output Device" becomes available. Once the
main device is back, that command moves the sound home ("Audio now on
tarvio_out1"). Finally the server dies again and the window is closed: the
program ends with status 0.
"""
import array
import os
import shutil
import signal
import sys
import time
from pathlib import Path

import pyatspi

from main_window_support import Program, find, settings, spoken, states, status_fields, wait_for
from tone_file import write_tone

RATE = 48000
PERIOD = 48  # one period of 1 kHz at 48 kHz


def loud_samples(path):
    if not Path(path).exists():
        return 0
    data = array.array("f")
    raw = Path(path).read_bytes()
    data.frombytes(raw[:len(raw) - len(raw) % 4])
    return sum(1 for v in data[::7] if abs(v) > 0.25) * 7


def kit_server(action):
    """Kills (SIGUSR1) or restarts (SIGUSR2) the kit's JACK server."""
    os.kill(int(os.environ["TARVIO_JACK_KIT_PID"]), action)


def main():
    work = Path(os.environ.get("TMPDIR", "/tmp")) / f"tarvio-device-loss-{os.getpid()}"
    main_folder = work / "main-card"
    main_folder.mkdir(parents=True)
    main_file = main_folder / "out1.raw"
    backup_file = os.environ["TARVIO_OUT2_FILE"]
    text = settings(output_device="tarvio_out1")
    text = text.replace("buffer_size = 2048\n",
                        "buffer_size = 2048\nbackup_output_device = tarvio_out2\n")
    program = Program(text.replace("tts_enabled = False", "tts_enabled = True"),
                      env_extra={"TARVIO_OUT1_FILE": str(main_file)})
    failures = 0
    try:
        tone = program.work / "tone.wav"
        write_tone(tone, RATE, PERIOD, seconds=60)
        table = find(program.frame, pyatspi.ROLE_TABLE, "Deck Selection")
        wait_for(lambda: pyatspi.STATE_FOCUSED in states(table), "the deck list focused")
        program.keys("ctrl+u")
        program.focus_window("^Load Stream$")
        program.keys("ctrl+a")
        program.type_text(str(tone))
        program.keys("Return")
        program.focus_window("^Tarvio Audio Player")
        cells = table.queryTable()
        wait_for(lambda: cells.getAccessibleAt(0, 3).name == "tone.wav", "tone.wav in row 1")
        program.keys("ctrl+shift+p")
        wait_for(lambda: loud_samples(main_file) > RATE, "the tone on tarvio_out1")
        item = find(program.frame, pyatspi.ROLE_MENU_ITEM, "Return to Main Output Device")
        if pyatspi.STATE_SENSITIVE in states(item):
            print("FAIL the return command is available while the main device plays")
            failures += 1

        kit_server(signal.SIGUSR1)
        wait_for(lambda: "Audio device lost: tarvio_out1" in spoken(), "the loss spoken")
        wait_for(lambda: status_fields(program.frame)[:1] == ["Audio device lost: tarvio_out1"],
                 "the loss in the status bar")
        print("ok   server killed -> 'Audio device lost: tarvio_out1', spoken and in the status bar")

        shutil.rmtree(main_folder)
        time.sleep(1)
        kit_server(signal.SIGUSR2)
        wait_for(lambda: "Audio now on tarvio_out2" in spoken(), "the backup spoken", seconds=30)
        wait_for(lambda: status_fields(program.frame)[:1] == ["Audio now on tarvio_out2"],
                 "the backup in the status bar")
        wait_for(lambda: loud_samples(backup_file) > RATE, "the tone on tarvio_out2")
        wait_for(lambda: pyatspi.STATE_SENSITIVE in states(item), "the return command available")
        print("ok   server back without the main card -> the tone on tarvio_out2")

        main_folder.mkdir()
        before = len(spoken())
        program.focus_window("^Tarvio Audio Player")
        program.keys("alt+t", "m")
        wait_for(lambda: "Audio now on tarvio_out1" in spoken()[before:], "the return spoken")
        wait_for(lambda: loud_samples(main_file) > RATE, "the tone on tarvio_out1 again")
        wait_for(lambda: pyatspi.STATE_SENSITIVE not in states(item),
                 "the return command unavailable again")
        print("ok   Return to Main Output Device -> the tone on tarvio_out1")

        kit_server(signal.SIGUSR1)
        time.sleep(0.5)
    except AssertionError as error:
        print(f"FAIL {error}; spoken: {spoken()}")
        failures += 1
    finally:
        status = program.close()
        shutil.rmtree(work, ignore_errors=True)
    if status != 0:
        print(f"FAIL exit status {status}")
        failures += 1
    else:
        print("ok   the window closed and the program ended with the server gone")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
