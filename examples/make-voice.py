#!/usr/bin/env python3
"""Writes a sentence, spoken by espeak-ng, as a cheap microphone on a desk would pick it up: with hiss,
mains hum and a DC offset, and with somebody typing before and after it."""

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

spoken = subprocess.run(["espeak-ng", "-v", "en-us", "-s", "155", "--stdout", TEXT], capture_output=True, check=True)
with wave.open(io.BytesIO(spoken.stdout)) as file:
    rate = file.getframerate()
    voice = array.array("h", file.readframes(len(spoken.stdout) // 2))

random.seed(1)
pause = [0.0] * int(LEAD_IN * rate)
scale = 0.5 / max(map(abs, voice))
samples = pause + [scale * sample for sample in voice] + pause
for i in range(len(samples)):
    t = i / rate
    samples[i] += 0.02 + random.gauss(0, 0.008) + 0.008 * math.sin(2 * math.pi * 100 * t)
    if not len(pause) <= i < len(samples) - len(pause):
        samples[i] += random.gauss(0, 0.12) * math.exp(-(t % (1 / KEYS_PER_SECOND)) / 0.002)

with wave.open(sys.argv[1], "wb") as file:
    file.setparams((1, 2, rate, 0, "NONE", ""))
    file.writeframes(array.array("h", (round(32767 * sample) for sample in samples)).tobytes())
