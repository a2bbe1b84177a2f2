#!/usr/bin/python3
"""The desktop entry, AppStream metadata, icon and manual page of the source
tree: their checkers pass, and they agree with each other and with the
project's version.

Argument: the project version.
"""
import configparser
import subprocess
import sys
import xml.etree.ElementTree as ET

import installed_tree as tree

DATA = tree.SOURCE_DIR / "data"
METAINFO = DATA / "org.tarvio.Tarvio.metainfo.xml"


def run(*command):
    return subprocess.run([str(c) for c in command], capture_output=True, text=True)


def desktop_entry():
    result = run("desktop-file-validate", DATA / "tarvio.desktop")
    assert result.returncode == 0 and not result.stdout + result.stderr, \
        result.stdout + result.stderr
    entry = configparser.RawConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(DATA / "tarvio.desktop", encoding="utf-8")
    section = entry["Desktop Entry"]
    assert section["Exec"].split()[0] == "tarvio", section["Exec"]
    assert section["Terminal"] == "false"
    assert section["Categories"] == "AudioVideo;Audio;Player;", section["Categories"]
    assert (DATA / f"{section['Icon']}.svg").is_file(), f"no icon {section['Icon']}"
    for language in ("de", "fr"):
        comment = section.get(f"Comment[{language}]", "")
        assert comment and comment != section["Comment"], f"Comment[{language}]: {comment!r}"


def metainfo(version):
    result = run("appstreamcli", "validate", "--no-net", METAINFO)
    assert result.returncode == 0, result.stdout + result.stderr
    component = ET.parse(METAINFO).getroot()
    assert METAINFO.name == component.findtext("id") + ".metainfo.xml", component.findtext("id")
    launchable = component.findtext("launchable")
    assert (DATA / launchable).is_file(), f"launchable {launchable} is not in data/"
    assert component.findtext("project_license") == "GPL-3.0-or-later"
    assert component.find("content_rating").get("type") == "oars-1.1"
    releases = [r.get("version") for r in component.iter("release")]
    assert releases and releases[0] == version, f"newest release {releases}, project {version}"


def icon():
    svg = ET.parse(DATA / "tarvio.svg").getroot()
    assert svg.tag == "{http://www.w3.org/2000/svg}svg", svg.tag
    x, y, width, height = map(float, svg.get("viewBox").split())
    assert width == height, "the icon is not square"


def man_page(version):
    page = DATA / "tarvio.1"
    result = run("man", "--warnings", "-E", "UTF-8", "-l", page)
    assert result.returncode == 0 and not result.stderr, result.stderr
    for section in ("SYNOPSIS", "FILES", "ENVIRONMENT", "EXIT STATUS"):
        assert section in result.stdout, f"no {section} section"
    header = next(line for line in page.read_text().splitlines() if line.startswith(".TH "))
    assert f'"Tarvio {version}"' in header, header


def main():
    version = sys.argv[1]
    return tree.run_checks([
        ("desktop entry", desktop_entry),
        ("AppStream metadata", lambda: metainfo(version)),
        ("icon", icon),
        ("manual page", lambda: man_page(version)),
    ])


if __name__ == "__main__":
    sys.exit(main())
