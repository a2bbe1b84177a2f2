#!/usr/bin/python3
"""Start-up of the real program under Xvfb, read through AT-SPI: the main
window's title, the message boxes for a project named on the command line
(in English and, with language = de, in German), a clean exit with status 0
when the window closes, and status 1 when the settings folder cannot be made.
A pipe or a device in place of config.ini holds up nothing: the window
starts with the defaults, and the program never reads the device's endless
bytes (its peak memory stays small).

The program runs with TARVIO_STARTUP_PROBE set: it closes its window at the
first idle moment after any start-up message box has been answered.
"""
import os
import re
import resource
import subprocess
import sys
import tempfile
from pathlib import Path

import pyatspi

from atspi_reading import application_of, descendants, top_level, wait_for

TARVIO = Path(os.environ["TARVIO_BIN_DIR"]) / "tarvio"
TITLE = "Tarvio Audio Player v0.7.5"
TIMEOUT = 30


def answer_message_box(process, caption, text):
    """Finds the message box, checks title and text, presses OK."""
    alert = wait_for(lambda: top_level(application_of(process.pid), role=pyatspi.ROLE_ALERT),
                     "a message box", seconds=TIMEOUT, process=process)
    app = application_of(process.pid)
    frames = [n.name for n in app if n is not None and n.getRoleName() == "frame"]
    assert frames == [TITLE], f"main window: {frames}"
    # The alert's accessible name is GTK's own word for the icon; the caption
    # is the dialog window's title.
    titled = subprocess.run(["xdotool", "search", "--name", f"^{re.escape(caption)}$"],
                            capture_output=True, text=True)
    assert titled.stdout.strip(), f"no window titled {caption!r}"
    labels = [n.name for n in descendants(alert) if n.getRoleName() == "label" and n.name]
    assert labels == [text], f"message {labels!r}, expected {text!r}"
    ok = [n for n in descendants(alert) if n.getRoleName() == "push button" and n.name == "OK"]
    assert len(ok) == 1, "no OK button"
    action = ok[0].queryAction()
    action.doAction(0)


# The address space a run may take: far above what the program needs, and
# low enough that a run reading an endless device fails fast.
ADDRESS_SPACE_LIMIT = 6 << 30
PEAK_MEMORY_LIMIT_KIB = 1 << 20


def link_to_zero_device(path):
    """A link to a private copy of /dev/zero where the test may make one (as
    root), so that a fault that changes its permissions harms nothing else."""
    device = path.with_name("zero")
    try:
        os.mknod(device, 0o20666, os.makedev(1, 5))
    except OSError:
        device = Path("/dev/zero")
    path.symlink_to(device)


def limit_address_space():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_LIMIT, ADDRESS_SPACE_LIMIT))


def run(case, args, message=None, settings=None, home_is_file=False, status=0, special=None):
    with tempfile.TemporaryDirectory(prefix="tarvio-startup-") as tmp:
        work = Path(tmp)
        home = work / "home"
        if home_is_file:
            home.write_text("a file where the home folder should be")
        else:
            home.mkdir()
            folder = home / ".config" / "tarvio-audio-player"
            if settings:
                folder.mkdir(parents=True)
                (folder / "config.ini").write_text(settings)
            if special:
                folder.mkdir(parents=True)
                special(folder / "config.ini")
        for name in ("notes.txt", "noext", "SHOW.TVPJ"):
            (work / name).write_text("[Project]\n")
        env = {k: v for k, v in os.environ.items()
               if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
        env.update(HOME=str(home), LANG="C", TARVIO_STARTUP_PROBE="1")
        process = subprocess.Popen([str(TARVIO)] + args, cwd=work, env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   preexec_fn=limit_address_space)
        try:
            if message:
                answer_message_box(process, *message)
            out, err = process.communicate(timeout=TIMEOUT)
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()
        assert process.returncode == status, \
            f"exit status {process.returncode}, expected {status}; stderr: {err}"
        if status == 0:
            assert "tarvio: first idle" in out, f"no first idle: {out!r}"
        return out, err


def main():
    cases = [
        ("no project", [], None),
        ("project that exists, extension in capitals", ["SHOW.TVPJ"], None),
        ("missing project, path as typed", ["missing/show.tvpj"],
         ("Error", "Project file not found: missing/show.tvpj")),
        ("wrong extension", ["notes.txt"],
         ("Error", "Invalid project file format: .txt\nExpected .tvpj file.")),
        ("no extension", ["noext"],
         ("Error", "Invalid project file format: \nExpected .tvpj file.")),
    ]
    failures = 0
    for name, args, message in cases:
        failures += check(name, lambda: run(name, args, message))
    failures += check("German interface", lambda: run(
        "German", ["gone.tvpj"], ("Fehler", "Projektdatei nicht gefunden: gone.tvpj"),
        settings="[General]\nlanguage = de\n"))
    failures += check("de-DE finds no catalog of ours", lambda: run(
        "de-DE", ["gone.tvpj"], ("Error", "Project file not found: gone.tvpj"),
        settings="[General]\nlanguage = de-DE\n"))

    # Each made in place of config.ini; the reason the settings store logs.
    specials = [
        ("config.ini is a pipe with no writer", lambda path: os.mkfifo(path)),
        ("config.ini is a link to a zero device", link_to_zero_device),
    ]
    for name, make in specials:
        def special_settings(make=make):
            run(name, [], special=make)
            peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
            assert peak < PEAK_MEMORY_LIMIT_KIB, f"peak memory {peak} KiB"
        failures += check(name, special_settings)

    def settings_folder_error():
        _, err = run("no settings folder", [], home_is_file=True, status=1)
        assert "Cannot create the settings folder" in err, err
    failures += check("settings folder cannot be created", settings_folder_error)
    return 1 if failures else 0


def check(name, test):
    try:
        test()
        print(f"ok   {name}")
        return 0
    except AssertionError as e:
        print(f"FAIL {name}: {e}")
        return 1


if __name__ == "__main__":
    sys.exit(main())
