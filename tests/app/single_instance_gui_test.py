#!/usr/bin/python3
"""One running program per settings folder, with the real program.

A first program runs on a settings folder. Second starts on that folder:
- without a project: it ends with status 0 and a line on standard error,
  and no second window or journal question appears;
- with a project (a relative path): the first program opens it (its title
  names it);
- with a project while the first one's show has unsaved changes: the first
  asks "Unsaved Changes" as Open Project does; No opens the project;
- with a project that does not exist: the first says so in an error box.
A peer of another user that reaches the socket (a runtime folder opened to
everyone) is refused: its project is not opened. A program killed with
SIGKILL leaves neither lock nor socket in the way: the next start runs.
Run under tests/run_gui_test.sh.
"""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import pyatspi

from atspi_reading import WAIT_SECONDS, application_of, find, wait_for

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "gui"))
from main_window_support import Checks, settings  # noqa: E402

PROJECT = """[General]
deck_count = 2

[Deck1]
name = {name}
"""
BASE_TITLE = "Tarvio Audio Player"
NOBODY = 65534


def visible_windows(title):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                          capture_output=True, text=True, timeout=WAIT_SECONDS).stdout.split()


def window_name(window):
    return subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True,
                          timeout=WAIT_SECONDS).stdout.rstrip("\n")


def press(window, key):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=WAIT_SECONDS)
    subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=WAIT_SECONDS)


class Folder:
    def __init__(self, work):
        self.work = work
        settings_folder = work / "home" / ".config" / "tarvio-audio-player"
        settings_folder.mkdir(parents=True)
        (settings_folder / "config.ini").write_text(settings())
        self.journal = settings_folder / "show_journal.tvpj"
        self.runtime = work / "runtime"
        self.runtime.mkdir(mode=0o700)
        for name in ("first", "second"):
            (work / f"{name}.tvpj").write_text(PROJECT.format(name=name.title()))
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
        self.env.update(HOME=str(work / "home"), LANG="C.UTF-8", XDG_RUNTIME_DIR=str(self.runtime))
        self.binary = str(Path(os.environ["TARVIO_BIN_DIR"]) / "tarvio")

    def start(self):
        list(pyatspi.Registry.getDesktop(0))
        process = subprocess.Popen([self.binary], cwd=self.work, env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        app = wait_for(lambda: application_of(process.pid), "the program on the accessibility bus",
                       seconds=3 * WAIT_SECONDS, process=process)
        wait_for(lambda: find(app, pyatspi.ROLE_FRAME, BASE_TITLE + " v0.7.5"), "its window",
                 process=process)
        return process

    def second_start(self, *args):
        """Runs a second start to its end: (status, standard error)."""
        done = subprocess.run([self.binary, *args], cwd=self.work, env=self.env,
                              capture_output=True, text=True, timeout=3 * WAIT_SECONDS)
        return done.returncode, done.stderr


def main_window_title():
    windows = [w for w in visible_windows("^" + BASE_TITLE) if window_name(w).startswith(BASE_TITLE)]
    return window_name(windows[0]) if windows else None


def wait_for_title(title):
    return wait_for(lambda: main_window_title() == title or None, f"the title {title!r}")


def send_as_nobody(socket_path, project):
    """Connects as another user and sends a request naming `project`."""
    child = os.fork()
    if child == 0:
        try:
            os.setgid(NOBODY)
            os.setuid(NOBODY)
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as peer:
                peer.connect(str(socket_path))
                peer.sendall(b"tarvio-second-start 1\n" + project.encode())
                peer.shutdown(socket.SHUT_WR)
                peer.settimeout(5)
                answer = peer.recv(16)
            os._exit(0 if answer else 3)
        except Exception:
            os._exit(2)
    return os.waitstatus_to_exitcode(os.waitpid(child, 0)[1])


def body(check, folder, first):
    status, stderr = folder.second_start()
    check(status == 0, f"a second start without a project: status {status}")
    check("already running" in stderr, f"a second start says so on stderr: {stderr!r}")
    print("second start:", stderr.strip())
    check(first.poll() is None, "the first program still runs")
    check(main_window_title() == BASE_TITLE + " v0.7.5",
          f"the first window is unchanged: {main_window_title()!r}")
    check(not visible_windows("^Restore Show$"), "no journal question")

    status, stderr = folder.second_start("first.tvpj")
    check(status == 0, f"a second start with a project: status {status}")
    wait_for_title(BASE_TITLE + " - first.tvpj")

    window = visible_windows("^" + BASE_TITLE)[0]
    press(window, "F4")  # solo mode: unsaved changes
    wait_for_title(BASE_TITLE + " - first.tvpj [Unsaved]")
    status, stderr = folder.second_start(str(folder.work / "second.tvpj"))
    check(status == 0, f"a second start with a project over unsaved changes: status {status}")
    question = wait_for(lambda: visible_windows("^Unsaved Changes$"), "the unsaved-changes question")
    press(question[0], "alt+n")
    wait_for_title(BASE_TITLE + " - second.tvpj")

    status, stderr = folder.second_start("missing.tvpj")
    check(status == 0, f"a second start with a missing project: status {status}")
    error = wait_for(lambda: visible_windows("^Error$"), "the error box about the missing project")
    press(error[0], "Return")
    wait_for(lambda: not visible_windows("^Error$"), "the error box answered")
    check(main_window_title() == BASE_TITLE + " - second.tvpj",
          f"the show stays after a missing project: {main_window_title()!r}")

    # Another user who can reach the socket is not answered.
    sockets = list(folder.runtime.glob("tarvio-*.sock"))
    check(len(sockets) == 1, f"one socket in the runtime folder: {sockets}")
    folder.runtime.chmod(0o777)
    sockets[0].chmod(0o777)
    (folder.work / "first.tvpj").chmod(0o644)
    folder.work.chmod(0o755)
    outcome = send_as_nobody(sockets[0], str(folder.work / "first.tvpj"))
    check(outcome != 0, "another user's request got no answer")
    time.sleep(1.0)
    check(main_window_title() == BASE_TITLE + " - second.tvpj",
          f"another user's project is not opened: {main_window_title()!r}")
    folder.runtime.chmod(0o700)

    # A program that was killed leaves nothing that stops the next one.
    first.send_signal(signal.SIGKILL)
    first.wait()
    check(sockets[0].exists(), "the killed program's socket is left behind")
    folder.journal.unlink(missing_ok=True)
    again = folder.start()
    try:
        status, stderr = folder.second_start()
        check(status == 0 and "already running" in stderr,
              f"the program started after a kill holds the folder: {status} {stderr!r}")
    finally:
        again.send_signal(signal.SIGTERM)
        check(again.wait(timeout=3 * WAIT_SECONDS) == 0, "the last program ends with status 0")


def main():
    check = Checks()
    with tempfile.TemporaryDirectory(prefix="tarvio-single-instance-") as tmp:
        folder = Folder(Path(tmp))
        first = folder.start()
        try:
            body(check, folder, first)
        except AssertionError as error:
            check(False, str(error))
        finally:
            if first.poll() is None:
                first.kill()
                first.wait()
    print("ok" if check.failures == 0 else f"{check.failures} failure(s)")
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
