#!/usr/bin/env python3
"""make-voice.py OUT.wav [PLAYED.wav]

Writes a sentence, spoken by espeak-ng, as a cheap microphone on a desk would pick it up: with hiss,
mains hum and a DC offset, and with somebody typing before and after it. With PLAYED.wav (16-bit), the
microphone also hears the left loudspeaker play that file."""

import array
import io
import math
import random
import subprocess
import sys
import wave

TEXT = "Good morning. Can you hear me now, without all that noise in the background?"
LEAD_IN = 2.0  # seconds before the voice, and after it
KEYS_PER_SECOND = 4
ECHO_PATHS = [(0.030, 0.4), (0.033, -0.15), (0.037, 0.08)]  # seconds and gain: direct, desk and wall

spoken = subprocess.run(["espeak-ng", "-v", "en-us", "-s", "155", "--stdout", TEXT], capture_output=True, check=True)
with wave.open(io.BytesIO(spoken.stdout)) as file:
    rate = file.getframerate()
    voice = array.array("h", file.readframes(len(spoken.stdout) // 2))

played = []
if len(sys.argv) > 2:
    with wave.open(sys.argv[2]) as file:
        played = array.array("h", file.readframes(file.getnframes()))[::file.getnchannels()]
        step, rate = rate / file.getframerate(), file.getframerate()
    positions = (divmod(i * step, 1) for i in range(int((len(voice) - 1) / step)))
    voice = [(1 - part) * voice[int(whole)] + part * voice[int(whole) + 1] for whole, part in positions]

random.seed(1)
pause = [0.0] * int(LEAD_IN * rate)
scale = 0.5 / max(map(abs, voice))
samples = pause + [scale * sample for sample in voice] + pause
for i in range(len(samples)):
    t = i / rate
    samples[i] += 0.02 + random.gauss(0, 0.008) + 0.008 * math.sin(2 * math.pi * 100 * t)
    if not len(pause) <= i < len(samples) - len(pause):
        samples[i] += random.gauss(0, 0.12) * math.exp(-(t % (1 / KEYS_PER_SECOND)) / 0.002)

for seconds, gain in ECHO_PATHS:
    for i, sample in zip(range(round(seconds * rate), len(samples)), played):
        samples[i] += gain * sample / 32768

with wave.open(sys.argv[1], "wb") as file:
    file.setparams((1, 2, rate, 0, "NONE", ""))
    file.writeframes(array.array("h", (round(32767 * sample) for sample in samples)).tobytes())
