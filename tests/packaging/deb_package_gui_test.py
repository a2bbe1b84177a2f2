#!/usr/bin/python3
"""The Debian package built from the build tree with CPack: its control
fields (version, dependencies found by dpkg-shlibdeps and those of the
libraries opened on first use, recommended tools), its files with their
owners and modes, its copyright file, and the program unpacked from it with
dpkg-deb -x, which answers --help and starts in German with its catalogs,
manual and speech worker. Nothing is installed on the system.

Arguments: the build folder and the project version.
"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

import installed_tree as tree

DEPENDENCIES = {
    "wxWidgets": r"libwx(gtk|base)3\.\d",
    "PortAudio": r"libportaudio2",
    "libsndfile": r"libsndfile1",
    "libsamplerate": r"libsamplerate0",
    # opened on first use, so named by the package itself
    "eSpeak NG": r"libespeak-ng1$",
    "libspeechd": r"libspeechd2$",
    "libsecret": r"libsecret-1-0$",
}


def build_package(build, out):
    result = subprocess.run(["cpack", "--config", str(build / "CPackConfig.cmake"),
                             "-B", str(out)], capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    packages = list(out.glob("*.deb"))
    assert len(packages) == 1, f"packages made: {packages}"
    return packages[0]


def dpkg_deb(*args):
    result = subprocess.run(["dpkg-deb", *map(str, args)], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return result.stdout


def check_control(deb, version):
    fields = {}
    for line in dpkg_deb("-f", deb, "Package", "Version", "Architecture", "Section",
                         "Depends", "Recommends", "Maintainer").splitlines():
        name, _, value = line.partition(": ")
        fields[name] = value
    assert fields.get("Package") == "tarvio", fields
    assert fields.get("Version") == version, fields
    assert fields.get("Section") == "sound", fields
    assert fields.get("Maintainer"), fields
    assert deb.name == f"tarvio_{version}_{fields['Architecture']}.deb", deb.name
    depends = [d.strip() for d in fields.get("Depends", "").split(",")]
    for library, pattern in DEPENDENCIES.items():
        assert any(re.match(pattern, d) for d in depends), \
            f"no {library} package in Depends: {depends}"
    recommends = [r.strip() for r in fields.get("Recommends", "").split(",")]
    assert recommends == ["ffmpeg", "speech-dispatcher"], recommends


def check_contents(deb):
    files = []
    for line in dpkg_deb("-c", deb).splitlines():
        mode, owner, _size, _date, _time, path = line.split(maxsplit=5)
        assert owner == "root/root", line
        assert path.startswith("./usr/"), line
        if mode.startswith("d"):
            assert mode == "drwxr-xr-x", line
            continue
        name = path[len("./usr/"):]
        program = name in (tree.PROGRAM, tree.WORKER)
        assert mode == ("-rwxr-xr-x" if program else "-rw-r--r--"), line
        files.append(name)
    assert sorted(files) == tree.expected_files(), \
        f"package files:\n  {sorted(files)}\nexpected:\n  {tree.expected_files()}"


def check_copyright(root):
    text = (root / "usr/share/doc/tarvio/copyright").read_text()
    assert text.startswith("Format: https://www.debian.org/doc/packaging-manuals/"), text
    assert "License: GPL-3.0-or-later" in text, text


def main():
    build, version = Path(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="tarvio-deb-") as tmp:
        out, root = Path(tmp) / "out", Path(tmp) / "root"
        try:
            deb = build_package(build, out)
        except AssertionError as e:
            print(f"FAIL cpack: {e}")
            return 1
        print(f"package: {deb.name}, {deb.stat().st_size} bytes")
        dpkg_deb("-x", deb, root)
        prefix = root / "usr"
        return tree.run_checks([
            ("control fields", lambda: check_control(deb, version)),
            ("package contents", lambda: check_contents(deb)),
            ("copyright file", lambda: check_copyright(root)),
            ("unpacked files", lambda: tree.check_files(prefix)),
            ("unpacked program answers --help", lambda: tree.check_help(prefix)),
            ("unpacked program in German", lambda: tree.check_start(prefix, "de")),
        ])


if __name__ == "__main__":
    sys.exit(main())
