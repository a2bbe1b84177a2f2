#!/usr/bin/python3
"""The show journal with the real program, read through AT-SPI.

A show of three decks plays, the decks pause, the mode and the master
volume change, deck 1 is recorded (Ctrl+Shift+R) and the decks play again;
the program is killed with SIGKILL. Started again, it asks "Tarvio did not
close normally. Restore the show from ...?" and names the deck recording,
whose WAV header it has repaired; Yes puts back the decks, the mode, the
master volume and every deck's position (within a second), the decks that
were on air paused there. SIGTERM then ends the program cleanly (status
0) and, the show having unsaved changes, keeps the journal: the next start
asks again; No sets the journal aside as a backup and starts fresh, and a
SIGTERM on that unchanged show leaves no journal behind.
"""
import array
import math
import os
import re
import signal
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

import pyatspi

from atspi_reading import WAIT_SECONDS, application_of, find, find_all, states, value_of, wait_for

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "gui"))
from main_window_support import settings  # noqa: E402

RATE = 48000
PAUSE_MARK = "\u23f8"
STOP_MARK = "\u23f9"
QUESTION = re.compile(r"^Tarvio did not close normally\. Restore the show from "
                      r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\?\n\n"
                      r"Recordings of that show: (deck1_Opener_\S+\.wav)$")

PROJECT = """[General]
deck_count = 3

[Mixer]
mode = mixer
master_volume = 0.8

[Deck1]
name = Opener
file = one.wav

[Deck2]
name = Bed
file = two.wav

[Deck3]
name = Closer
file = three.wav
"""


def write_tone(path, frequency, seconds=30.0):
    frames = int(seconds * RATE)
    samples = array.array("h")
    for i in range(frames):
        value = int(0.1 * 32767 * math.sin(2 * math.pi * frequency * i / RATE))
        samples.extend((value, value))
    with wave.open(str(path), "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.tobytes())


def journal_positions(text):
    """{deck number: position} of the journal's [JournalDeckN] sections."""
    positions = {}
    for number, body in re.findall(r"\[JournalDeck(\d+)\]\n((?:[^\[\n].*\n|\n)*)", text):
        found = re.search(r"position = ([0-9.e+-]+)", body)
        positions[int(number)] = float(found.group(1))
    return positions


def journal_playing(text):
    """The deck numbers the journal's [JournalDeckN] sections mark playing."""
    return {int(number) for number, body in
            re.findall(r"\[JournalDeck(\d+)\]\n((?:[^\[\n].*\n|\n)*)", text)
            if "playing = True" in body}


class Run:
    """One run of the program in the shared HOME."""

    def __init__(self, work, args=()):
        env = {k: v for k, v in os.environ.items()
               if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
        env.update(HOME=str(work / "home"), LANG="C.UTF-8")
        list(pyatspi.Registry.getDesktop(0))
        binary = Path(os.environ["TARVIO_BIN_DIR"]) / "tarvio"
        self.process = subprocess.Popen([str(binary), *args], cwd=work, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.app = wait_for(lambda: application_of(self.process.pid),
                            "the program on the accessibility bus",
                            seconds=3 * WAIT_SECONDS, process=self.process)

    def frame(self):
        return wait_for(lambda: next((n for n in self.app if n is not None
                                      and n.getRole() == pyatspi.ROLE_FRAME
                                      and n.name.startswith("Tarvio Audio Player")), None),
                        "the main window")

    def window(self, pattern):
        return subprocess.run(
            ["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(self.process.pid),
             "--name", pattern],
            check=True, capture_output=True, text=True, timeout=WAIT_SECONDS).stdout.split()[0]

    def keys(self, window, *names):
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True,
                       timeout=WAIT_SECONDS)
        for name in names:
            subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True,
                           timeout=WAIT_SECONDS)

    def question(self):
        """The text of the restore question shown by the program."""
        def label():
            for node in find_all(self.app, pyatspi.ROLE_LABEL):
                if node.name.startswith("Tarvio did not close normally"):
                    return node.name
            return None
        return wait_for(label, "the restore question")

    def answer(self, key):
        self.keys(self.window("^Restore Show$"), key)

    def end(self, how):
        if self.process.poll() is None:
            self.process.send_signal(how)
        return self.process.wait(timeout=3 * WAIT_SECONDS)


def deck_rows(frame):
    table = wait_for(lambda: find(frame, pyatspi.ROLE_TABLE, "Deck Selection"), "the deck list")
    return table.queryTable()


def check(failures, condition, message):
    if not condition:
        print("FAIL " + message)
        failures.append(message)


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="tarvio-show-journal-") as tmp:
        work = Path(tmp)
        folder = work / "home" / ".config" / "tarvio-audio-player"
        folder.mkdir(parents=True)
        recordings = work / "recordings"
        recordings.mkdir()
        (folder / "config.ini").write_text(settings(
            extra=f"[Recorder]\noutput_directory = {recordings}\nformat = wav\n"))
        journal = folder / "show_journal.tvpj"
        for name, frequency in (("one.wav", 440), ("two.wav", 550), ("three.wav", 660)):
            write_tone(work / name, frequency)
        (work / "show.tvpj").write_text(PROJECT)

        # A show: three decks playing, then paused so that the positions
        # stand still, solo mode, master volume up; then the program is killed.
        run = Run(work, ["show.tvpj"])
        try:
            frame = run.frame()
            main_window = run.window("^Tarvio Audio Player")
            cells = deck_rows(frame)
            wait_for(lambda: cells.getAccessibleAt(2, 2).name == "Closer", "the project's decks")
            run.keys(main_window, "ctrl+p")
            wait_for(lambda: all(pyatspi.STATE_CHECKED in states(cells.getAccessibleAt(r, 0))
                                 for r in range(3)), "three decks playing")
            wait_for(lambda: "playing = True" in journal.read_text(),
                     "the journal with the playing decks")
            run.keys(main_window, "ctrl+p", "F4", "ctrl+shift+Up")
            wait_for(lambda: "playing = True" not in journal.read_text()
                     and len(journal_positions(journal.read_text())) == 3
                     and "mode = solo" in journal.read_text()
                     and "master_volume = 0.85" in journal.read_text(),
                     "the journal with the paused decks, the mode and the volume")
            # Deck 1 recorded, then every deck on air again.
            run.keys(main_window, "ctrl+shift+r")
            wait_for(lambda: "deck1_Opener_" in journal.read_text(),
                     "the deck recording journaled")
            run.keys(main_window, "ctrl+p")
            wait_for(lambda: "playing = True" in journal.read_text(),
                     "the journal with decks on air again")
        except AssertionError:
            print(journal.read_text() if journal.exists() else "no journal")
            raise
        finally:
            run.end(signal.SIGKILL)
        check(failures, journal.exists(), "a killed program leaves its journal")
        # What the killed program left: no later write can change it.
        before = journal_positions(journal.read_text())
        on_air = journal_playing(journal.read_text())
        print(f"positions at the kill: {before}, on air: {sorted(on_air)}")

        # The next start asks; Yes restores the show.
        run = Run(work)
        try:
            text = run.question()
            asked = QUESTION.match(text)
            check(failures, asked, f"the question reads {text!r}")
            if asked:
                take = recordings / asked.group(1)
                with wave.open(str(take), "rb") as recorded:
                    check(failures, recorded.getnframes() > 0,
                          "the deck recording's header repaired before the question")
            run.answer("alt+y")
            frame = run.frame()
            cells = deck_rows(frame)
            wait_for(lambda: [cells.getAccessibleAt(r, 2).name for r in range(3)]
                     == ["Opener", "Bed", "Closer"], "the restored deck names")
            check(failures, all(pyatspi.STATE_CHECKED not in states(cells.getAccessibleAt(r, 0))
                                for r in range(3)), "restored decks do not play by themselves")
            expected = [PAUSE_MARK if r + 1 in on_air else STOP_MARK for r in range(3)]
            try:
                wait_for(lambda: [cells.getAccessibleAt(r, 1).name for r in range(3)] == expected,
                         "decks that were on air paused, the others stopped")
            except AssertionError:
                statuses = [cells.getAccessibleAt(r, 1).name for r in range(3)]
                check(failures, False, f"the decks' status marks read {statuses}, not {expected}")
                print((folder / "tarvio.log").read_text())
            solo = wait_for(lambda: find(frame, pyatspi.ROLE_RADIO_BUTTON, "Solo Mode"),
                            "the Solo mode button")
            check(failures, pyatspi.STATE_CHECKED in states(solo), "the mode is solo again")
            sliders = [n for n in find_all(frame, pyatspi.ROLE_SLIDER)
                       if n.name == "Master Volume"]
            check(failures, sliders and value_of(sliders[0]) == 85,
                  "the master volume is 85 again")
            # This run's journal holds the positions the decks now stand at.
            after = wait_for(lambda: (lambda p: p if len(p) == 3 else None)(
                journal_positions(journal.read_text())), "the restored positions journaled")
            print(f"positions after the restore: {after}")
            for deck in (1, 2, 3):
                check(failures, abs(after[deck] - before[deck]) <= 1.0,
                      f"deck {deck} restored at {after[deck]}, was {before[deck]}")
            status = run.end(signal.SIGTERM)
            check(failures, status == 0, f"SIGTERM ends the program cleanly (status {status})")
        finally:
            run.end(signal.SIGKILL)
        check(failures, journal.exists(), "unsaved changes keep the journal after SIGTERM")

        # Asked again; No sets the journal aside and starts fresh.
        run = Run(work)
        try:
            run.question()
            run.answer("alt+n")
            backup = folder / "show_journal.tvpj.bak"
            wait_for(backup.exists, "the declined journal set aside")
            check(failures, "name = Opener" in backup.read_text(),
                  "the declined journal is kept as a backup")
            cells = deck_rows(run.frame())
            check(failures, cells.getAccessibleAt(0, 2).name == "Deck 1", "a fresh show")
            wait_for(lambda: journal.exists() and "name = Opener" not in journal.read_text(),
                     "the fresh show journaled")
            status = run.end(signal.SIGTERM)
            check(failures, status == 0, f"SIGTERM ends the program cleanly (status {status})")
        finally:
            run.end(signal.SIGKILL)
        check(failures, not journal.exists(), "a clean end without changes removes the journal")

    if failures:
        return 1
    print("ok   show journal: kill, restore, clean end on SIGTERM")
    return 0


if __name__ == "__main__":
    sys.exit(main())
