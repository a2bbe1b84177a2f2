"""Sine tones as 16-bit stereo WAV files for the tests that listen to a
device: whole periods of `period` samples at `rate`, so the tone loops
without a click."""
import array
import math
import wave


def write_tone(path, rate, period, seconds, amplitude=0.5):
    samples = array.array("h")
    for i in range(period):
        value = int(amplitude * 32767 * math.sin(2 * math.pi * i / period))
        samples.extend((value, value))
    with wave.open(str(path), "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(samples.tobytes() * (seconds * rate // period))
