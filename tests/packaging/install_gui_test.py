#!/usr/bin/python3
"""`cmake --install` into a temporary prefix: the files land in their
standard places and pass their checkers, and the installed program answers
--help and starts in German and French, finding its catalogs, manual and
speech worker from its own location.

Argument: the build folder.
"""
import subprocess
import sys
import tempfile
from pathlib import Path

import installed_tree as tree


def main():
    build = Path(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="tarvio-prefix-") as tmp:
        prefix = Path(tmp) / "prefix"
        install = subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)],
                                 capture_output=True, text=True)
        if install.returncode != 0:
            print(f"FAIL cmake --install: {install.stdout}{install.stderr}")
            return 1

        def checkers():
            desktop = subprocess.run(
                ["desktop-file-validate", str(prefix / "share/applications/tarvio.desktop")],
                capture_output=True, text=True)
            assert desktop.returncode == 0 and not desktop.stdout + desktop.stderr, \
                desktop.stdout + desktop.stderr
            # The metadata together with the desktop entry and icon it names.
            tree_check = subprocess.run(["appstreamcli", "validate-tree", "--no-net",
                                         str(prefix)], capture_output=True, text=True)
            assert tree_check.returncode == 0, tree_check.stdout + tree_check.stderr
            man = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l",
                                  str(prefix / "share/man/man1/tarvio.1.gz")],
                                 capture_output=True, text=True)
            assert man.returncode == 0 and not man.stderr, man.stderr
            assert "tarvio [-h] [project]" in man.stdout, man.stdout

        return tree.run_checks([
            ("installed files", lambda: tree.check_files(prefix)),
            ("installed files pass their checkers", checkers),
            ("installed program answers --help", lambda: tree.check_help(prefix)),
            ("installed program in German", lambda: tree.check_start(prefix, "de")),
            ("installed program in French", lambda: tree.check_start(prefix, "fr")),
        ])


if __name__ == "__main__":
    sys.exit(main())
