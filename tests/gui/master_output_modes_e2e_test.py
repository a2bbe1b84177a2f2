#!/usr/bin/python3
"""End to end: the master output across mode changes when its device is
missing or fails.

Runs under with_jack_kit, with_speech_dispatcher and tests/run_gui_test.sh.
For each case of the table the real program records its master (Ctrl+R,
WAV) and is taken through every change into and out of multiroom mode (F7
against F3, F4 and F5). After each change the recording must keep growing
(the master bus renders, on a device or on the virtual output), no "Error"
box may appear (an expected device condition is no unexpected error), and
"No audio output device could be opened" is said exactly once.

Cases:
- no device: the system's ALSA configuration and no JACK server, so
  PortAudio lists no device at all;
- a device that fails: the program plays on tarvio_out1, then the kit's
  JACK server dies under it (every device with it) before the changes;
- the backup device: the program plays on tarvio_out1 with tarvio_out2 as
  its backup; the folder of tarvio_out1's and the default device's files
  goes (a card unplugged), so leaving multiroom cannot open them: the
  program must move to the backup each time, and the backup's file
  receives the master after the last change.
"""
import os
import shutil
import signal
import sys
import time
from pathlib import Path

from main_window_support import Program, settings, spoken, wait_for

UNAVAILABLE = "No audio output device could be opened"
# Every change into and out of multiroom mode, from each other mode.
MODE_KEYS = ["F7", "F3", "F7", "F4", "F7", "F5", "F7", "F3"]
# Half a second of 16-bit stereo at 48 kHz.
GROWTH = 48000 * 2 * 2 // 2


def case_settings(name, recordings):
    extra = (f"[Recorder]\nformat = wav\nbit_depth = 16\noutput_directory = {recordings}\n"
             "pre_roll_seconds = 0\n")
    text = settings(output_device="default" if name == "no device" else "tarvio_out1",
                    extra=extra)
    if name == "backup device":
        text = text.replace("buffer_size = 2048\n",
                            "buffer_size = 2048\nbackup_output_device = tarvio_out2\n")
    return text.replace("tts_enabled = False", "tts_enabled = True")


def case_environment(name, card):
    env = {"TARVIO_OUT1_FILE": str(card / "out1.raw"),
           "TARVIO_DEFAULT_OUT_FILE": str(card / "default.raw")}
    if name == "no device":
        # Out of the box: the system's ALSA devices (none here) and no
        # JACK server for PortAudio's JACK host API.
        env["ALSA_CONFIG_PATH"] = "/usr/share/alsa/alsa.conf"
        env["JACK_DEFAULT_SERVER"] = f"tarvio-none-{os.getpid()}"
        env["JACK_NO_START_SERVER"] = "1"
    return env


def kit_server(action):
    """Kills (SIGUSR1) or restarts (SIGUSR2) the kit's JACK server."""
    os.kill(int(os.environ["TARVIO_JACK_KIT_PID"]), action)


def grown(path, size):
    return path.exists() and path.stat().st_size > size + GROWTH


def run_case(name, failures):
    work = Path(os.environ.get("TMPDIR", "/tmp")) / f"tarvio-modes-{os.getpid()}-{len(failures)}"
    recordings = work / "recordings"
    recordings.mkdir(parents=True)
    card = work / "card"
    card.mkdir()
    backup_file = Path(os.environ["TARVIO_OUT2_FILE"])
    said_before = len(spoken())
    program = Program(case_settings(name, recordings), env_extra=case_environment(name, card))

    def fail(text):
        failures.append(f"{name}: {text}")
        print(f"FAIL {name}: {text}; spoken: {spoken()[said_before:]}")

    try:
        if name != "no device":
            wait_for(lambda: grown(card / "out1.raw", 0), "the master on tarvio_out1")
        program.keys("ctrl+r")
        recording = wait_for(lambda: next(iter(recordings.iterdir()), None), "the recording")
        if name == "a device that fails":
            kit_server(signal.SIGUSR1)
            wait_for(lambda: "Audio device lost: tarvio_out1" in spoken()[said_before:],
                     "the loss spoken")
        elif name == "backup device":
            shutil.rmtree(card)
        size = recording.stat().st_size
        for key in MODE_KEYS:
            program.focus_window("^Tarvio Audio Player")
            said = len(spoken())
            if backup_file.exists():
                backup_file.unlink()
            program.keys(key)
            try:
                wait_for(lambda: grown(recording, size), f"the recording growing after {key}")
            except AssertionError as error:
                fail(str(error))
            if program.windows_named("^Error$"):
                fail(f"an Error box after {key}")
                return
            size = recording.stat().st_size
            if name == "backup device" and key != "F7":
                wait_for(lambda: "Audio now on tarvio_out2" in spoken()[said:],
                         f"the backup device spoken after {key}", seconds=30)
                wait_for(lambda: grown(backup_file, 0), f"the master on tarvio_out2 after {key}")
        told = spoken()[said_before:].count(UNAVAILABLE)
        if told != 1:
            fail(f"'{UNAVAILABLE}' said {told} times")
        print(f"ok   {name}: the recording grew through {' '.join(MODE_KEYS)}; "
              f"'{UNAVAILABLE}' said {told} time(s)")
    except AssertionError as error:
        fail(str(error))
    finally:
        status = program.close()
        shutil.rmtree(work, ignore_errors=True)
        if name == "a device that fails":
            kit_server(signal.SIGUSR2)
            time.sleep(2)
        if status != 0:
            fail(f"exit status {status}")


def main():
    failures = []
    for name in ("no device", "a device that fails", "backup device"):
        run_case(name, failures)
        time.sleep(0.5)
    print("ok" if not failures else f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
