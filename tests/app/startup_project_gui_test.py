#!/usr/bin/python3
"""A project named on the command line, read through AT-SPI: the real program
starts with it and shows the project's deck names in the deck list and the
project's file name in the window title.
"""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import pyatspi

from atspi_reading import WAIT_SECONDS, application_of, find, wait_for

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "gui"))
from main_window_support import settings  # noqa: E402

PROJECT = """[General]
deck_count = 3

[Mixer]
mode = mixer
master_volume = 0.8

[Deck1]
name = Morning News
file = news.wav

[Deck2]
name = Traffic Jingle
file = jingle.wav

[Deck3]
; empty deck = 
"""


def main():
    with tempfile.TemporaryDirectory(prefix="tarvio-project-start-") as tmp:
        work = Path(tmp)
        folder = work / "home" / ".config" / "tarvio-audio-player"
        folder.mkdir(parents=True)
        (folder / "config.ini").write_text(settings())
        for name in ("news.wav", "jingle.wav"):
            (work / name).write_bytes(b"x")
        (work / "show.tvpj").write_text(PROJECT)
        env = {k: v for k, v in os.environ.items()
               if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
        env.update(HOME=str(work / "home"), LANG="C.UTF-8")
        list(pyatspi.Registry.getDesktop(0))
        binary = Path(os.environ["TARVIO_BIN_DIR"]) / "tarvio"
        process = subprocess.Popen([str(binary), "show.tvpj"], cwd=work, env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            app = wait_for(lambda: application_of(process.pid),
                           "the program on the accessibility bus",
                           seconds=3 * WAIT_SECONDS, process=process)
            title = "Tarvio Audio Player - show.tvpj"
            frame = wait_for(lambda: find(app, pyatspi.ROLE_FRAME, title), "the title " + title)
            table = wait_for(lambda: find(frame, pyatspi.ROLE_TABLE, "Deck Selection"),
                             "the deck list")
            cells = table.queryTable()
            names = wait_for(
                lambda: (lambda n: n if n[:2] == ["Morning News", "Traffic Jingle"] else None)(
                    [cells.getAccessibleAt(row, 2).name for row in range(cells.nRows)]),
                "the project's deck names")
            assert names[2:] == [f"Deck {n}" for n in range(3, 11)], names
        finally:
            process.kill()
            process.wait()
    print("ok   project named on the command line")
    return 0


if __name__ == "__main__":
    sys.exit(main())
