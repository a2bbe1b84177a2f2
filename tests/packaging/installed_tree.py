"""Checks shared by the tests of an installed Tarvio: the files an
installation holds, the program's answer to --help, and a start of the real
program (under the Xvfb display and accessibility bus of run_gui_test.sh)
that shows a German or French message box and logs where it found its
catalogs, manual and speech worker.
"""
import os
import subprocess
import tempfile
from pathlib import Path

SOURCE_DIR = Path(os.environ["TARVIO_SOURCE_DIR"])
TIMEOUT = 60

# Relative to the install prefix.
PROGRAM = "bin/tarvio"
WORKER = "lib/tarvio/prism_tts_worker"
LOCALE_DIR = "share/locale"
DOCS_DIR = "share/tarvio/docs"
FILES = [
    PROGRAM,
    WORKER,
    "share/applications/tarvio.desktop",
    "share/doc/tarvio/copyright",
    "share/icons/hicolor/scalable/apps/tarvio.svg",
    "share/locale/de/LC_MESSAGES/tarvio.mo",
    "share/locale/fr/LC_MESSAGES/tarvio.mo",
    "share/man/man1/tarvio.1.gz",
    "share/metainfo/org.tarvio.Tarvio.metainfo.xml",
]

# A missing project named at start, in the language of the settings.
MESSAGES = {
    "de": ("Fehler", "Projektdatei nicht gefunden: gone.tvpj"),
    "fr": ("Erreur", "Fichier de projet introuvable : gone.tvpj"),
}


def manual_files():
    """The manual pages of the source tree, which an installation carries."""
    docs = SOURCE_DIR / "docs"
    return sorted(p.name for p in docs.glob("*.html")) if docs.is_dir() else []


def expected_files():
    return sorted(FILES + [f"{DOCS_DIR}/{name}" for name in manual_files()])


def files_below(root):
    return sorted(str(p.relative_to(root)) for p in Path(root).rglob("*")
                  if p.is_file() or p.is_symlink())


def check_files(prefix):
    prefix = Path(prefix)
    found = files_below(prefix)
    assert found == expected_files(), \
        f"installed files:\n  {found}\nexpected:\n  {expected_files()}"
    for name in (PROGRAM, WORKER):
        assert os.access(prefix / name, os.X_OK), f"{name} is not executable"
    assert (prefix / DOCS_DIR).is_dir(), "no manual folder"
    for name in manual_files():
        assert (prefix / DOCS_DIR / name).read_bytes() == \
            (SOURCE_DIR / "docs" / name).read_bytes(), f"{name} differs from the source"


def check_help(prefix):
    result = subprocess.run([str(Path(prefix) / PROGRAM), "--help"], capture_output=True,
                            text=True, timeout=TIMEOUT, env=_environment(Path(prefix)))
    assert result.returncode == 0, f"--help: status {result.returncode}: {result.stderr}"
    assert result.stdout.startswith("usage: tarvio [-h] [project]\n"), result.stdout
    assert "Tarvio Audio Player - Accessible cross-platform audio player" in result.stdout


def _environment(home):
    env = {k: v for k, v in os.environ.items()
           if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
    env.update(HOME=str(home), LANG="C", TARVIO_STARTUP_PROBE="1")
    return env


def check_start(prefix, language):
    """Starts the installed program with `language` in its settings and a
    missing project: its message box must be translated, and its log must
    name the installed catalog, manual and worker places."""
    import pyatspi  # only under run_gui_test.sh

    # The accessibility bus starts on first use; it must be up before the
    # program starts: GTK failed to initialise now and then when both
    # started at the same moment.
    pyatspi.Registry.getDesktop(0)
    prefix = Path(prefix).resolve()
    caption, text = MESSAGES[language]
    with tempfile.TemporaryDirectory(prefix="tarvio-installed-") as tmp:
        home = Path(tmp)
        folder = home / ".config" / "tarvio-audio-player"
        folder.mkdir(parents=True)
        (folder / "config.ini").write_text(
            f"[General]\nlanguage = {language}\n\n[Logging]\nlevel = DEBUG\n")
        process = subprocess.Popen([str(prefix / PROGRAM), "gone.tvpj"], cwd=home,
                                   env=_environment(home), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        try:
            labels = _answer_message_box(process, caption)
            out, err = process.communicate(timeout=TIMEOUT)
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()
        assert labels == [text], f"message {labels!r}, expected {text!r}"
        assert process.returncode == 0, f"status {process.returncode}: {err}"
        log = (folder / "tarvio.log").read_text()
    for line in (f"Looking for additional language files at {prefix / LOCALE_DIR}\n",
                 f"Looking for the manual at {prefix / DOCS_DIR}\n",
                 f"Looking for the speech worker at {prefix / WORKER}\n"):
        assert line in log, f"log lacks {line.strip()!r}:\n{log}"
    assert "Prism is not available" not in log, f"speech worker not found:\n{log}"


def _answer_message_box(process, caption):
    """Waits for the message box, checks its caption, presses its one
    button and returns its labels."""
    import pyatspi  # only under run_gui_test.sh
    from atspi_reading import application_of, descendants, top_level, wait_for

    def message_box():
        if process.poll() is not None:
            err = process.stderr.read()
            raise AssertionError(f"program ended ({process.returncode}) before its message: "
                                 f"{err[-2000:]}")
        return top_level(application_of(process.pid), role=pyatspi.ROLE_ALERT)

    alert = wait_for(message_box, "the message box", seconds=TIMEOUT)
    labels = [n.name for n in descendants(alert) if n.getRoleName() == "label" and n.name]
    # The alert's accessible name is GTK's word for the icon; the caption
    # is the dialog window's title.
    titled = subprocess.run(["xdotool", "search", "--name", f"^{caption}$"],
                            capture_output=True, text=True)
    assert titled.stdout.strip(), f"no window titled {caption!r}"
    buttons = [n for n in descendants(alert) if n.getRoleName() == "push button"]
    assert len(buttons) == 1, f"{len(buttons)} buttons in the message box"
    buttons[0].queryAction().doAction(0)
    return labels


def run_checks(checks):
    """Runs (name, function) pairs; returns the exit status."""
    failures = 0
    for name, check in checks:
        try:
            check()
            print(f"ok   {name}")
        except AssertionError as e:
            print(f"FAIL {name}: {e}")
            failures += 1
    return 1 if failures else 0
