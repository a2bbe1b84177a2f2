#!/usr/bin/python3
"""Start-up time of the real program: from starting the process to the first
idle event of its shown main window (the program prints a line then and
closes, because TARVIO_STARTUP_PROBE is set). Measured beside a bare wx
application showing one frame, runs interleaved, so the figure that counts
on a shared machine is the ratio of the two medians. One warm-up run each,
then the median of several runs. Run inside a display (startup_time.sh sets
one up).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

RUNS = 11
BAR_MS = 300


def one_run(program, home):
    """Milliseconds to the first idle event, and CPU milliseconds of the run.
    `program` is a path, or a list of a path and its arguments."""
    command = [str(part) for part in program] if isinstance(program, list) else [str(program)]
    env = dict(os.environ, HOME=str(home), TARVIO_STARTUP_PROBE="1")
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    idle = None
    for line in process.stdout:
        if line.startswith("tarvio: first idle"):
            idle = time.monotonic()
            break
    process.stdout.close()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if idle is None or process.returncode != 0:
        raise RuntimeError(f"{command[0]} ended with {process.returncode} before its first idle")
    return (idle - start) * 1000.0, (usage.ru_utime + usage.ru_stime) * 1000.0


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    programs = {"tarvio": build / "bin" / "tarvio",
                "bare wx frame": build / "bench" / "startup" / "bare_wx_frame"}
    results = {name: [] for name in programs}
    with tempfile.TemporaryDirectory(prefix="tarvio-bench-") as home:
        for program in programs.values():
            one_run(program, home)  # writes config.ini, warms the caches
        for _ in range(RUNS):
            for name, program in programs.items():
                results[name].append(one_run(program, home))
    medians = {}
    for name, runs in results.items():
        wall = [w for w, _ in runs]
        cpu = [c for _, c in runs]
        medians[name] = statistics.median(wall)
        print(f"{name:14s} start to first idle: median {medians[name]:4.0f} ms "
              f"(min {min(wall):.0f}, max {max(wall):.0f}); CPU median "
              f"{statistics.median(cpu):.0f} ms; {RUNS} runs")
    tarvio = medians["tarvio"]
    print(f"tarvio / bare wx frame: {tarvio / medians['bare wx frame']:.2f}; "
          f"bar {BAR_MS} ms: {'met' if tarvio < BAR_MS else 'missed'} "
          f"(load average {os.getloadavg()[0]:.1f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
