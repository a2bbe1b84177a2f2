#!/usr/bin/python3
"""Start-up of the real program with 10 and with 128 decks: from starting
the process to the first idle event of its shown main window (the program
prints a line then and closes, because TARVIO_STARTUP_PROBE is set), and the
CPU time of the whole run. Runs are interleaved with a bare wx application
showing one frame, so the figures that count on a shared machine are the
ratios of the medians, each printed with its bar (10 decks at most 1.5
times the bare frame, 128 decks at most 1.7 times) and "met" or "missed".
Beside them, a frame holding only the window's controls with the same deck
rows (window_controls_frame) shows how much of the start-up is the toolkit's
own work for those controls and how much is the program's.
The output device is "null" (no sound card here). A run that ends before
its first idle fails the benchmark.
"""
import os
import statistics
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "startup"))
from startup_time import one_run  # noqa: E402

RUNS = 9
# Start to first idle against the bare frame, per deck count.
BARS = {10: 1.5, 128: 1.7}


def home_with_decks(root, decks):
    home = Path(root) / f"decks{decks}"
    folder = home / ".config" / "tarvio-audio-player"
    folder.mkdir(parents=True)
    (folder / "config.ini").write_text(
        "[General]\ndeck_count = %d\n\n[Audio]\noutput_device = null\nsample_rate = 48000\n"
        "buffer_size = 2048\n\n[TTS]\ntts_enabled = False\n" % decks)
    return home


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    tarvio = build / "bin" / "tarvio"
    bare = build / "bench" / "startup" / "bare_wx_frame"
    controls = build / "bench" / "startup" / "window_controls_frame"
    with tempfile.TemporaryDirectory(prefix="tarvio-bench-") as root:
        runs = {"bare wx frame": (bare, Path(root))}
        for decks in (10, 128):
            runs[f"tarvio {decks} decks"] = (tarvio, home_with_decks(root, decks))
            runs[f"controls {decks} decks"] = ([controls, decks], Path(root))
        results = {name: [] for name in runs}
        for program, home in runs.values():
            one_run(program, home)  # warm the caches
        for _ in range(RUNS):
            for name, (program, home) in runs.items():
                results[name].append(one_run(program, home))
    medians = {}
    for name, values in results.items():
        wall = [w for w, _ in values]
        cpu = [c for _, c in values]
        medians[name] = (statistics.median(wall), statistics.median(cpu))
        print(f"{name:19s} start to first idle: median {medians[name][0]:5.0f} ms "
              f"(min {min(wall):.0f}, max {max(wall):.0f}); CPU median {medians[name][1]:.0f} ms")
    bare_wall, bare_cpu = medians["bare wx frame"]
    for decks, bar in BARS.items():
        wall, cpu = medians[f"tarvio {decks} decks"]
        ratio = wall / bare_wall
        print(f"tarvio {decks} decks / bare wx frame: start to first idle {ratio:.2f}, "
              f"bar {bar:.1f}x: {'met' if ratio <= bar else 'missed'}; CPU {cpu / bare_cpu:.2f}")
        controls_wall, controls_cpu = medians[f"controls {decks} decks"]
        print(f"  the window's controls alone / bare wx frame: {controls_wall / bare_wall:.2f} "
              f"(CPU {controls_cpu / bare_cpu:.2f}); tarvio / the controls alone: "
              f"{wall / controls_wall:.2f} (CPU {cpu / controls_cpu:.2f})")
    print(f"128 decks / 10 decks: wall "
          f"{medians['tarvio 128 decks'][0] / medians['tarvio 10 decks'][0]:.2f} "
          f"(load average {os.getloadavg()[0]:.1f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
