"""Running the real program for the main-window tests: a private HOME with a
settings file, the program on the accessibility bus, its window focused for
key presses, and what it has spoken.
"""
import os
import re
import subprocess
import tempfile
from pathlib import Path

import pyatspi

# The AT-SPI readers live in tests/support/atspi_reading.py; they are
# named here too for the scripts that import them from this module.
from atspi_reading import (WAIT_SECONDS, ProgramEnded, application_of,  # noqa: F401
                           descendants, find, find_all, focused, states, status_fields,
                           value_of, wait_for)

TITLE = "Tarvio Audio Player v0.7.5"


class Program:
    """The real program in a private HOME, found on the accessibility bus."""

    def __init__(self, settings, env_extra=None, args=(), files=None, title=TITLE,
                 program_dir=None):
        """`args`: the program's command line; `files`: name -> bytes written
        to the working folder first; `title`: the window's expected title;
        `program_dir`: a folder with its own copy of the program (for its
        own docs or locale), the build's bin folder by default."""
        self.tmp = tempfile.TemporaryDirectory(prefix="tarvio-main-window-")
        self.work = Path(self.tmp.name)
        home = self.work / "home"
        folder = home / ".config" / "tarvio-audio-player"
        folder.mkdir(parents=True)
        (folder / "config.ini").write_text(settings)
        self.settings_file = folder / "config.ini"
        for name, content in (files or {}).items():
            (self.work / name).write_bytes(content)
        env = {k: v for k, v in os.environ.items()
               if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
        env.update(HOME=str(home), LANG="C.UTF-8")
        env.update(env_extra or {})
        # The accessibility bus is started (by D-Bus activation) before the
        # program, not while its toolkit opens the display.
        list(pyatspi.Registry.getDesktop(0))
        binary = Path(program_dir or os.environ["TARVIO_BIN_DIR"]) / "tarvio"
        self.process = subprocess.Popen([str(binary), *args], cwd=self.work, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True)
        # Start-up is slow on a loaded machine: give it more time.
        self.app = wait_for(self._find_app, "the program on the accessibility bus",
                            seconds=3 * WAIT_SECONDS)
        self.frame = wait_for(lambda: find(self.app, pyatspi.ROLE_FRAME, title), "the window")
        self.window = subprocess.run(
            ["xdotool", "search", "--all", "--sync", "--onlyvisible", "--pid", str(self.process.pid),
             "--name", "^Tarvio Audio Player"],
            check=True, capture_output=True, text=True, timeout=WAIT_SECONDS).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True,
                       timeout=WAIT_SECONDS)

    def _find_app(self):
        if self.process.poll() is not None:
            raise ProgramEnded(f"the program ended ({self.process.returncode}): "
                               f"{self.process.stderr.read()}")
        return application_of(self.process.pid)

    def windows_named(self, title_pattern):
        """Visible X windows whose title matches the pattern: this program's
        and its dialogs (which GTK gives no process id).

        Without --all, xdotool gives the windows that match either the
        process or the name, so the main window comes back with a question's
        title: the titles are checked here again.
        """
        found = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid),
             "--name", title_pattern],
            capture_output=True, text=True, timeout=WAIT_SECONDS).stdout.split()
        return [window for window in found
                if re.search(title_pattern, subprocess.run(
                    ["xdotool", "getwindowname", window], capture_output=True, text=True,
                    timeout=WAIT_SECONDS).stdout.rstrip("\n"))]

    def focus_window(self, title_pattern):
        """Gives the keyboard focus to this program's window with that title."""
        window = wait_for(lambda: self.windows_named(title_pattern),
                          "a window titled " + title_pattern)[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True,
                       timeout=WAIT_SECONDS)

    def window_titled(self, title):
        """The id of a visible window named `title`, or None. (GTK's dialogs
        carry no process id: a test names windows only its program opens.)"""
        found = subprocess.run(
            ["xdotool", "search", "--onlyvisible",
             "--name", "^" + re.sub(r"([.^$*+?()\[\]{}|\\])", r"\\\1", title) + "$"],
            capture_output=True, text=True, timeout=WAIT_SECONDS).stdout.split()
        return found[0] if found else None

    def keys(self, *names):
        for name in names:
            subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True,
                           timeout=WAIT_SECONDS)

    def type_text(self, text):
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True,
                       timeout=WAIT_SECONDS)

    def focus(self, node):
        node.queryComponent().grabFocus()
        wait_for(lambda: pyatspi.STATE_FOCUSED in states(node), "focus on " + node.name)

    def focused_name(self):
        node = focused(self.frame)
        return (node.getRoleName(), node.name) if node is not None else None

    def _discard_unsaved_changes(self):
        """Answers No when closing asks "Save changes to ...?"."""
        def question_or_exit():
            if self.process.poll() is not None:
                return "ended"
            found = self.windows_named("^Unsaved Changes$")
            return found[0] if found else None
        window = wait_for(question_or_exit, "the program to end or ask about unsaved changes")
        if window != "ended":
            subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=WAIT_SECONDS)
            self.keys("alt+n")

    def close(self):
        """Closes the window with Alt+F4; the exit status."""
        if self.process.poll() is None:
            try:
                subprocess.run(["xdotool", "windowfocus", "--sync", self.window], timeout=5)
                self.keys("alt+F4")
                self._discard_unsaved_changes()
                self.process.wait(timeout=WAIT_SECONDS)
            except Exception:
                pass
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()
        self.tmp.cleanup()
        return self.process.returncode


def spoken():
    """What the program has spoken so far, one text a line (under
    with_speech_dispatcher, which names the file in TARVIO_SPOKEN_FILE)."""
    return Path(os.environ["TARVIO_SPOKEN_FILE"]).read_text().splitlines()


def settings(output_device="null", extra=""):
    return ("[Audio]\noutput_device = %s\nsample_rate = 48000\nbuffer_size = 2048\n\n"
            "[TTS]\ntts_enabled = False\n\n%s" % (output_device, extra))


class Checks:
    """The failures of a script-style test, printed as they are found and
    counted, so that one run reports every fault it can see."""

    def __init__(self):
        self.failures = 0

    def __call__(self, condition, text):
        if not condition:
            print("FAIL " + text)
            self.failures += 1


def run_script(program, body):
    """Runs body(check) against a started program. A wait that runs out
    (AssertionError) ends the body as one failure; the program is always
    closed and a non-zero exit status is one more. Returns the script's exit
    code."""
    check = Checks()
    try:
        body(check)
    except AssertionError as error:
        check(False, str(error))
    finally:
        status = program.close()
    check(status == 0, f"exit status {status}")
    print("ok" if check.failures == 0 else f"{check.failures} failure(s)")
    return 1 if check.failures else 0
