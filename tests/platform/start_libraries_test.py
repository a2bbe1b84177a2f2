#!/usr/bin/python3
"""The program and the speech worker load none of the libraries they open
on first use (speech engines, the credential store), nor what those drag
in, when they start: neither among the libraries they name (readelf -d,
NEEDED) nor among everything the dynamic loader would load for them (ldd).

Arguments: the programs to check.
"""
import re
import subprocess
import sys

OPENED_ON_FIRST_USE = [
    r"libespeak-ng\.so",
    r"libspeechd\.so",
    r"libsecret-1\.so",
    # what they bring with them and nothing else of the program does
    r"libpcaudio\.so",
    r"libpulse",
    r"libsonic\.so",
    r"libasyncns\.so",
]


def needed(program):
    out = subprocess.run(["readelf", "-d", program], capture_output=True, text=True, check=True)
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out.stdout)


def loaded(program):
    out = subprocess.run(["ldd", program], capture_output=True, text=True, check=True)
    return [line.split()[0] for line in out.stdout.splitlines() if line.strip()]


def main():
    failures = 0
    for program in sys.argv[1:]:
        names = needed(program)
        every = loaded(program)
        if not names or not every:
            print(f"FAIL {program}: no libraries listed (readelf {len(names)}, ldd {len(every)})")
            failures += 1
            continue
        found = [n for n in every if any(re.match(p, n) for p in OPENED_ON_FIRST_USE)]
        if found:
            print(f"FAIL {program} loads {found} at start")
            failures += 1
        else:
            print(f"ok   {program}: {len(names)} named, {len(every)} loaded at start")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
