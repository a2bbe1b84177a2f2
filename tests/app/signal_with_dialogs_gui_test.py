#!/usr/bin/python3
"""A logout or shutdown while one of the program's modal dialogs is open.

For each dialog of the table the real program (null output device) opens a
project, records the master bus in WAV (Ctrl+R), changes the show (master
into solo mode, so that it has unsaved changes), opens the dialog with the keys a
user would press and, once the dialog's window is shown, receives SIGTERM,
SIGINT or SIGHUP. The program must end every open dialog as Cancel, ask
nothing, and end with status 0 (the time it took is printed); the recording must
be complete (its WAV header agrees with its length) and the show journal
kept for the next start. The last case is the restore question of the next
start: a signal leaves the journal in place, to be offered again.
Run under tests/run_gui_test.sh.
"""
import array
import math
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave
from pathlib import Path

import pyatspi

from atspi_reading import WAIT_SECONDS, application_of, find, states, wait_for

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "gui"))
from main_window_support import settings  # noqa: E402

# How long the program may take to end after the signal before it counts
# as hanging. (It ends within a second or two; the figure is printed. The
# bound is not a measure of speed: on a loaded machine the close of a file
# chooser alone can take seconds.)
GRACE_SECONDS = WAIT_SECONDS
RATE = 48000
PROJECT = """[General]
deck_count = 2

[Mixer]
mode = mixer
master_volume = 0.8

[Deck1]
name = Opener
file = one.wav
"""
TITLE = "Tarvio Audio Player - show.tvpj"

# (what is open, keys that open it (a tuple per step; "<title>" waits for
# a window with that title first and presses the keys there; "browse"
# presses the Options' Browse... button), title of the window that must be
# shown when the signal comes)
DIALOGS = [
    ("Options", (("ctrl+shift+o",),), "Options"),
    ("Jump to time", (("ctrl+j",),), "Jump to time"),
    ("Sleep Timer", (("ctrl+shift+i",),), "Sleep Timer"),
    ("unsaved-changes question", (("ctrl+n",),), "Unsaved Changes"),
    ("file chooser after the unsaved-changes question",
     (("ctrl+o",), ("<Unsaved Changes>", "alt+n")), "Open Project"),
    ("Save Project As", (("ctrl+shift+s",),), "Save Project As"),
    ("Load File", (("ctrl+f",),), "Choose an audio file"),
    ("Load URL", (("ctrl+u",),), "Load Stream"),
    ("Load sound card input", (("ctrl+d",),), "Select Sound Card Input"),
    ("Rename Deck", (("F2",),), "Rename Deck"),
    ("Import M3U Playlist", (("ctrl+i",),), "Import M3U Playlist"),
    ("Export M3U Playlist", (("ctrl+e",),), "Export M3U Playlist"),
    ("folder chooser opened from the Options",
     (("ctrl+shift+o",), ("<Options>", "Down", "Down", "Down"), "browse"),
     "Choose recording output directory"),
    ("deck context menu", (("Return",),), None),
]
SIGNALS = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]


def write_tone(path, seconds=20.0):
    samples = array.array("h")
    for i in range(int(seconds * RATE)):
        value = int(0.1 * 32767 * math.sin(2 * math.pi * 440 * i / RATE))
        samples.extend((value, value))
    with wave.open(str(path), "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.tobytes())


def accessibility_bus_ready():
    try:
        list(pyatspi.Registry.getDesktop(0))
        return True
    except ValueError:
        return False


def wav_complete(path):
    data = path.read_bytes()
    if len(data) < 44:
        return False
    riff_size = struct.unpack_from("<I", data, 4)[0]
    data_size = struct.unpack_from("<I", data, 40)[0]
    return (data[:4] == b"RIFF" and data[36:40] == b"data" and riff_size == len(data) - 8
            and data_size == len(data) - 44 and data_size > 0)


def visible_windows(title):
    pattern = "^" + re.escape(title) + "$"
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                          capture_output=True, text=True, timeout=WAIT_SECONDS).stdout.split()


def press(window, key):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=WAIT_SECONDS)
    subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=WAIT_SECONDS)


class Show:
    """One folder with settings, a project and a tone; one run at a time."""

    def __init__(self, work):
        self.work = work
        self.folder = work / "home" / ".config" / "tarvio-audio-player"
        self.folder.mkdir(parents=True)
        self.recordings = work / "recordings"
        self.recordings.mkdir()
        (self.folder / "config.ini").write_text(settings(
            extra=f"[Recorder]\nformat = wav\noutput_directory = {self.recordings}\n"
                  "pre_roll_seconds = 0\n"))
        write_tone(work / "one.wav")
        (work / "show.tvpj").write_text(PROJECT)
        self.journal = self.folder / "show_journal.tvpj"

    def start(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
        env.update(HOME=str(self.work / "home"), LANG="C.UTF-8")
        # The accessibility bus is started (by D-Bus activation) before the
        # program; a desktop whose last application has just gone may
        # answer a negative count once.
        wait_for(lambda: accessibility_bus_ready(), "the accessibility bus")
        binary = Path(os.environ["TARVIO_BIN_DIR"]) / "tarvio"
        self.process = subprocess.Popen([str(binary), "show.tvpj"], cwd=self.work, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True)
        self.app = wait_for(lambda: application_of(self.process.pid),
                            "the program on the accessibility bus",
                            seconds=3 * WAIT_SECONDS, process=self.process)

    def main_window(self, title=TITLE):
        wait_for(lambda: find(self.app, pyatspi.ROLE_FRAME, title), "the title " + title,
                 process=self.process)
        return wait_for(lambda: visible_windows(title), "the window " + title)[0]

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        stderr = self.process.stderr.read()
        self.process.stderr.close()
        return stderr

    def clear(self):
        for path in list(self.recordings.iterdir()) + list(self.folder.glob("show_journal*")):
            path.unlink()


def signal_and_wait(show, sent):
    """Sends the signal; the exit status (None if the program did not end
    within the grace) and the seconds it took."""
    started = time.monotonic()
    show.process.send_signal(sent)
    try:
        status = show.process.wait(timeout=GRACE_SECONDS)
    except subprocess.TimeoutExpired:
        status = None
    return status, time.monotonic() - started


def with_dialog_open(show, name, steps, title, sent, failures):
    show.start()
    try:
        window = show.main_window()
        press(window, "ctrl+r")
        recording = wait_for(lambda: next(iter(show.recordings.iterdir()), None),
                             "the master recording")
        press(window, "F4")  # solo mode: the show has unsaved changes
        window = show.main_window(TITLE + " [Unsaved]")
        for step in steps:
            if step == "browse":
                # The Recorder page's Browse... button, focused as a user's
                # Tab would, then pressed.
                options = visible_windows("Options")[0]
                button = wait_for(lambda: find(show.app, pyatspi.ROLE_PUSH_BUTTON, "Browse..."),
                                  "the Browse... button")
                button.queryComponent().grabFocus()
                press(options, "space")
                continue
            target = window
            keys = list(step)
            if keys[0].startswith("<"):
                target = wait_for(lambda: visible_windows(keys[0][1:-1]), keys[0])[0]
                keys = keys[1:]
            for key in keys:
                press(target, key)
        if title:
            wait_for(lambda: visible_windows(title), f"the window {title}", process=show.process)
        else:
            # A pop-up menu is a top level of its own (role window).
            wait_for(lambda: any(node is not None and node.getRole() == pyatspi.ROLE_WINDOW
                                 and pyatspi.STATE_SHOWING in states(node)
                                 for node in show.app), "the context menu",
                     process=show.process)
        time.sleep(0.3)  # the dialog's loop runs
        status, seconds = signal_and_wait(show, sent)
    finally:
        stderr = show.stop()
    label = f"{name} + {signal.Signals(sent).name}"
    print(f"{label}: status {status} after {seconds:.2f} s", flush=True)
    if status != 0:
        failures.append(f"{label}: status {status} (not ended with 0 within "
                        f"{GRACE_SECONDS} s); stderr: {stderr.strip()[-400:]}")
    if not wav_complete(recording):
        failures.append(f"{label}: the recording {recording.name} is not complete")
    if not show.journal.exists():
        failures.append(f"{label}: the show journal was not kept")
    show.clear()


def restore_question(show, sent, failures):
    """A journal from a killed run; the next start asks to restore it and
    receives the signal while it asks."""
    show.start()
    try:
        window = show.main_window()
        press(window, "ctrl+shift+Up")
        wait_for(lambda: show.journal.exists() and "master_volume = 0.85"
                 in show.journal.read_text(), "the journal of the changed show")
    finally:
        show.stop()
    kept = show.journal.read_text()
    show.start()
    try:
        wait_for(lambda: visible_windows("Restore Show"), "the restore question",
                 process=show.process)
        time.sleep(0.3)
        status, seconds = signal_and_wait(show, sent)
    finally:
        stderr = show.stop()
    label = f"restore question + {signal.Signals(sent).name}"
    print(f"{label}: status {status} after {seconds:.2f} s", flush=True)
    if status != 0:
        failures.append(f"{label}: status {status}; stderr: {stderr.strip()[-400:]}")
    if not show.journal.exists() or show.journal.read_text() != kept:
        failures.append(f"{label}: the journal was not left for the next start")
    if list(show.folder.glob("show_journal*.bak")):
        failures.append(f"{label}: the journal was set aside as if declined")
    show.clear()


def main():
    failures = []
    only = os.environ.get("TARVIO_TEST_ONLY")
    with tempfile.TemporaryDirectory(prefix="tarvio-signal-dialogs-") as tmp:
        show = Show(Path(tmp))
        for number, (name, steps, title) in enumerate(DIALOGS):
            if only and only not in name:
                continue
            try:
                with_dialog_open(show, name, steps, title, SIGNALS[number % len(SIGNALS)],
                                 failures)
            except AssertionError as error:
                failures.append(f"{name}: {error}")
                show.clear()
        if not only or only in "restore question":
            try:
                restore_question(show, signal.SIGTERM, failures)
            except AssertionError as error:
                failures.append(f"restore question: {error}")
    for failure in failures:
        print("FAIL " + failure)
    print("ok" if not failures else f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
