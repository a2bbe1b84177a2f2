#!/usr/bin/python3
"""Fails when a translatable text of the program is missing from a catalog.

Extracts every text passed to _() and ngettext() below src/ with xgettext,
then checks that each shipped catalog (locale/<lang>/LC_MESSAGES/tarvio.po)
has a translation of it that is neither empty nor fuzzy, with the same
number of "{}" places as the English text (a missing or extra place would
lose a value or make the formatting throw at run time; plural forms may
leave the count out).
"""
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

REQUIRED_LANGUAGES = ("de", "fr")
SOURCE_SUFFIXES = (".cpp", ".h")


def unquote(text):
    """The value of one quoted .po string."""
    escapes = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\"}
    out, i = [], 1
    while i < len(text) - 1:
        c = text[i]
        if c == "\\" and i + 1 < len(text) - 1:
            out.append(escapes.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read_po(path):
    """Entries of a .po/.pot file: dicts with msgid, msgid_plural, msgstr (list), fuzzy."""
    entries, entry, field = [], None, None

    def finish():
        if entry is not None and "msgid" in entry and not entry.get("obsolete"):
            entries.append(entry)

    for raw in Path(path).read_text(encoding="utf-8").splitlines():
        line = raw.strip()
        if not line:
            continue
        if line.startswith("#~"):
            if entry is not None and "msgid" in entry:
                finish()
                entry, field = None, None
            continue
        if line.startswith("#"):
            if entry is not None and "msgid" in entry:
                finish()
                entry, field = None, None
            if entry is None:
                entry = {"msgstr": {}, "fuzzy": False}
            if line.startswith("#,") and any(f.strip() == "fuzzy" for f in line[2:].split(",")):
                entry["fuzzy"] = True
            continue
        match = re.match(r'^(msgctxt|msgid_plural|msgid|msgstr(?:\[(\d+)\])?)\s+(".*")$', line)
        if match:
            key, index, value = match.group(1), match.group(2), match.group(3)
            if key in ("msgid", "msgctxt") and entry is not None and "msgid" in entry:
                finish()
                entry = None
            if entry is None:
                entry = {"msgstr": {}, "fuzzy": False}
            if key.startswith("msgstr"):
                field = ("msgstr", int(index or 0))
                entry["msgstr"][field[1]] = unquote(value)
            else:
                field = (key, None)
                entry[key] = unquote(value)
            continue
        if line.startswith('"') and entry is not None and field is not None:
            if field[0] == "msgstr":
                entry["msgstr"][field[1]] += unquote(line)
            else:
                entry[field[0]] += unquote(line)
            continue
        raise ValueError(f"{path}: cannot read line: {raw}")
    finish()
    return entries


def extract(source_dir, out_dir):
    sources = sorted(
        str(p.relative_to(source_dir))
        for p in (source_dir / "src").rglob("*")
        if p.suffix in SOURCE_SUFFIXES and p.is_file()
    )
    pot = out_dir / "tarvio.pot"
    subprocess.run(
        ["xgettext", "--language=C++", "--from-code=UTF-8", "--keyword=",
         "--keyword=_", "--keyword=ngettext:1,2", "--omit-header", "-o", str(pot)] + sources,
        cwd=source_dir, check=True)
    return read_po(pot) if pot.exists() else []


def main():
    source_dir = Path(os.environ.get("TARVIO_SOURCE_DIR", Path(__file__).resolve().parents[2]))
    with tempfile.TemporaryDirectory() as tmp:
        wanted = [e for e in extract(source_dir, Path(tmp)) if e["msgid"]]
    if not wanted:
        print("no translatable texts found: is the extraction broken?")
        return 1
    problems = []
    for lang in REQUIRED_LANGUAGES:
        po = source_dir / "locale" / lang / "LC_MESSAGES" / "tarvio.po"
        if not po.exists():
            problems.append(f"{lang}: catalog {po} is missing")
            continue
        catalog = {(e.get("msgctxt"), e["msgid"]): e for e in read_po(po)}
        for text in wanted:
            key = (text.get("msgctxt"), text["msgid"])
            shown = repr(text["msgid"])
            entry = catalog.get(key)
            if entry is None:
                problems.append(f"{lang}: missing {shown}")
                continue
            if entry["fuzzy"]:
                problems.append(f"{lang}: fuzzy {shown}")
            count = max(entry["msgstr"], default=-1) + 1
            forms = [entry["msgstr"].get(i, "") for i in range(count)]
            if not forms or any(not form for form in forms):
                problems.append(f"{lang}: untranslated {shown}")
                continue
            if "msgid_plural" in text and "msgid_plural" not in entry:
                problems.append(f"{lang}: {shown} needs plural forms")
            # A plural form may leave the count out ("one deck"); any other
            # difference loses a value or makes the formatting throw.
            places = text["msgid"].count("{}")
            for form in forms:
                found = form.count("{}")
                if found > places or (found < places and "msgid_plural" not in text):
                    problems.append(f"{lang}: {shown} -> {form!r} has "
                                    f"{found} {{}} places, expected {places}")
    for problem in problems:
        print(problem)
    print(f"{len(wanted)} texts checked in {', '.join(REQUIRED_LANGUAGES)}: "
          f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
