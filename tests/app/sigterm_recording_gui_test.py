#!/usr/bin/python3
"""A logout or system shutdown while the master recorder records.

The real program (null output device: the master is rendered at real time)
records with Ctrl+R, in WAV and in MP3, and is sent SIGTERM after a few
seconds. It must end with status 0 and leave a complete file: ffprobe
reads it with a duration close to what was recorded, and the WAV header's
sizes agree with the file's length. Run under tests/run_gui_test.sh.
"""
import json
import signal
import struct
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "gui"))
from main_window_support import WAIT_SECONDS, Program, settings, wait_for  # noqa: E402

RECORD_SECONDS = 3.0


def probe(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-show_entries", "format=format_name,duration",
         "-of", "json", str(path)],
        capture_output=True, text=True, timeout=30)
    if out.returncode != 0:
        return None
    return json.loads(out.stdout).get("format", {})


def wav_sizes_agree(path):
    data = path.read_bytes()
    riff_size = struct.unpack_from("<I", data, 4)[0]
    data_size = struct.unpack_from("<I", data, 40)[0]
    return (data[:4] == b"RIFF" and data[36:40] == b"data" and riff_size == len(data) - 8
            and data_size == len(data) - 44)


def record_then_terminate(record_format, failures):
    recordings = Path(f"/tmp/tarvio-sigterm-{record_format}-{time.monotonic_ns()}")
    recordings.mkdir()
    program = Program(settings(extra=f"[Recorder]\nformat = {record_format}\n"
                               f"output_directory = {recordings}\npre_roll_seconds = 0\n"))
    try:
        program.keys("ctrl+r")
        recording = wait_for(lambda: next(iter(recordings.iterdir()), None),
                             "the recording's file")
        started = time.monotonic()
        time.sleep(RECORD_SECONDS)
        program.process.send_signal(signal.SIGTERM)
        status = program.process.wait(timeout=3 * WAIT_SECONDS)
        recorded = time.monotonic() - started
        if status != 0:
            failures.append(f"{record_format}: exit status {status} after SIGTERM")
        found = probe(recording)
        if not found:
            failures.append(f"{record_format}: ffprobe cannot read {recording.name}")
            return
        duration = float(found.get("duration", 0))
        print(f"{record_format}: {found.get('format_name')} {duration:.2f} s "
              f"of about {recorded:.2f} s")
        # The file holds what reached the recorder before the close, which
        # may be a little less than the wall-clock time (start-up of the
        # recording), never much less and never more.
        if not (recorded - 2.0 <= duration <= recorded + 0.5):
            failures.append(f"{record_format}: duration {duration:.2f} s, "
                            f"recorded for {recorded:.2f} s")
        if record_format == "wav" and not wav_sizes_agree(recording):
            failures.append("wav: header sizes disagree with the file's length")
    finally:
        program.close()
        for leftover in recordings.iterdir():
            leftover.unlink()
        recordings.rmdir()


def main():
    failures = []
    for record_format in ("wav", "mp3"):
        try:
            record_then_terminate(record_format, failures)
        except (AssertionError, subprocess.SubprocessError) as error:
            failures.append(f"{record_format}: {error}")
    for failure in failures:
        print("FAIL " + failure)
    print("ok" if not failures else f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
