#!/usr/bin/python3
"""End to end: the program set to 44100 Hz on an output device that plays
48000 Hz only (every device of the JACK test kit).

Runs under with_jack_kit, with_speech_dispatcher (what the program speaks,
in TARVIO_SPOKEN_FILE) and tests/run_gui_test.sh. The window comes up while
the device opens; once it plays, the program says "Output device runs at
48000 Hz instead of 44100 Hz", and the status bar, read through AT-SPI as a
screen reader reads it, shows the same. A tone of 1050 Hz at 44100 Hz
played on the first deck arrives in the device's file at the device's rate,
still at 1050 Hz and at an even level.
"""
import array
import os
import sys
from pathlib import Path

from deck_file_loading import play_file_in_first_deck
from main_window_support import Program, run_script, settings, spoken, status_fields, wait_for
from tone_file import write_tone

FILE_RATE = 44100
DEVICE_RATE = 48000
PERIOD = 42  # 1050 Hz at 44100 Hz
AMPLITUDE = 0.5
NOTE = "Output device runs at 48000 Hz instead of 44100 Hz"


def left_channel(path):
    raw = Path(path).read_bytes() if Path(path).exists() else b""
    data = array.array("f")
    data.frombytes(raw[:len(raw) - len(raw) % 8])
    return data[::2]


def loud_part(samples):
    """The samples from the first loud one on (the tone), as a list."""
    for i, value in enumerate(samples):
        if abs(value) > AMPLITUDE / 2:
            return list(samples[i:])
    return []


def frequency(samples, rate):
    ups = [i for i in range(1, len(samples)) if samples[i - 1] < 0.0 <= samples[i]]
    if len(ups) < 2:
        return 0.0
    return (len(ups) - 1) * rate / (ups[-1] - ups[0])


def main():
    device_file = os.environ["TARVIO_OUT1_FILE"]
    text = settings(output_device="tarvio_out1").replace("sample_rate = 48000",
                                                         "sample_rate = 44100")
    program = Program(text.replace("tts_enabled = False", "tts_enabled = True"))

    def body(check):
        wait_for(lambda: NOTE in spoken(), "the device's own rate spoken")
        wait_for(lambda: status_fields(program.frame)[:1] == [NOTE],
                 "the device's own rate in the status bar")
        print("ok   '" + NOTE + "', spoken and in the status bar")

        tone = program.work / "tone.wav"
        write_tone(tone, FILE_RATE, PERIOD, seconds=30, amplitude=AMPLITUDE)
        play_file_in_first_deck(program, tone)
        wait_for(lambda: len(loud_part(left_channel(device_file))) > DEVICE_RATE,
                 "a second of the tone on tarvio_out1")
        # Past the converter's first block, a second of the tone as played.
        played = loud_part(left_channel(device_file))[4096:4096 + DEVICE_RATE // 2]
        heard = frequency(played, DEVICE_RATE)
        check(abs(heard - 1050.0) < 3.0, f"the tone plays at {heard:.1f} Hz, not 1050 Hz")
        # Every period reaches the tone's level: no gap, no dropped block.
        peak = max(played)
        window = DEVICE_RATE // 1050 + 1
        weakest = min(max(played[i:i + window]) for i in range(0, len(played) - window, window))
        check(weakest > 0.95 * peak, f"a period of the tone peaks at {weakest:.3f} of {peak:.3f}")
        print(f"ok   the 44100 Hz tone on the 48000 Hz device: {heard:.1f} Hz, even level")

    return run_script(program, body)


if __name__ == "__main__":
    sys.exit(main())
