#!/usr/bin/python3
"""The show journal on a full disk, with the real program: its settings
folder is a small tmpfs filled to the last byte before it starts. The
presenter hears once, and reads in the status bar, that the journal cannot
be written and crash protection is off; changes made while the disk stays
full say nothing more. Once room is made, the next change writes the
journal, and that crash protection is on again is said and shown.

Runs as root (it mounts the tmpfs) under with_speech_dispatcher and
tests/run_gui_test.sh.
"""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import pyatspi

from atspi_reading import WAIT_SECONDS, application_of, find, status_fields, wait_for

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "gui"))
from main_window_support import settings, spoken  # noqa: E402

FAILED = ("The show journal cannot be written: No space left on device. "
          "Crash protection is off.")
BACK = "The show journal is written again. Crash protection is on."


def fill(folder):
    """Writes a filler file until the file system has no byte left."""
    filler = folder / "filler"
    with open(filler, "wb", buffering=0) as out:
        try:
            while True:
                out.write(b"\0" * 4096)
        except OSError:
            pass
        try:
            while True:
                out.write(b"\0")
        except OSError:
            pass
    return filler


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="tarvio-journal-full-") as tmp:
        work = Path(tmp)
        folder = work / "home" / ".config" / "tarvio-audio-player"
        folder.mkdir(parents=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0700", "tarvio-full",
                        str(folder)], check=True)
        process = None
        try:
            (folder / "config.ini").write_text(
                settings().replace("tts_enabled = False", "tts_enabled = True"))
            filler = fill(folder)
            env = {k: v for k, v in os.environ.items()
                   if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
            env.update(HOME=str(work / "home"), LANG="C.UTF-8")
            list(pyatspi.Registry.getDesktop(0))
            process = subprocess.Popen([str(Path(os.environ["TARVIO_BIN_DIR"]) / "tarvio")],
                                       cwd=work, env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            app = wait_for(lambda: application_of(process.pid), "the program",
                           seconds=3 * WAIT_SECONDS, process=process)
            frame = wait_for(lambda: find(app, pyatspi.ROLE_FRAME, "Tarvio Audio Player v0.7.5"),
                             "the window")
            window = subprocess.run(
                ["xdotool", "search", "--all", "--sync", "--onlyvisible", "--pid",
                 str(process.pid), "--name", "^Tarvio Audio Player"],
                check=True, capture_output=True, text=True,
                timeout=WAIT_SECONDS).stdout.split()[0]
            subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True,
                           timeout=WAIT_SECONDS)

            def key(name):
                subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True,
                               timeout=WAIT_SECONDS)

            wait_for(lambda: FAILED in spoken(), "the failure spoken")
            wait_for(lambda: status_fields(frame)[:1] == [FAILED], "the failure in the status bar")
            # Changes while the disk stays full: tried again, said no more.
            for name, said in (("F4", "Solo"), ("F3", "Mixer")):
                key(name)
                wait_for(lambda: said in spoken(), f"{said!r} after {name}")
            if (folder / "show_journal.tvpj").exists():
                failures.append("a journal was written on the full disk")
            filler.unlink()
            key("F4")
            wait_for(lambda: BACK in spoken(), "the return spoken")
            wait_for(lambda: status_fields(frame)[:1] == [BACK], "the return in the status bar")
            wait_for(lambda: "mode = solo" in (folder / "show_journal.tvpj").read_text(),
                     "the journal written with the last change")
            told = spoken()
            if told.count(FAILED) != 1:
                failures.append(f"the failure was said {told.count(FAILED)} times: {told}")
            if told.count(BACK) != 1:
                failures.append(f"the return was said {told.count(BACK)} times: {told}")
        finally:
            if process is not None:
                process.kill()
                process.wait()
            subprocess.run(["umount", str(folder)], check=False)
    for failure in failures:
        print("FAIL " + failure)
    if not failures:
        print("ok   journal on a full disk: said once, retried, said when back")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
