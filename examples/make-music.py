#!/usr/bin/env python3
"""Writes eight seconds of stereo music with something for every effect to work on: a bass line, chords
spread across the stage, drums, and a quiet half before a loud one."""

import math
import random
import struct
import sys
import wave

RATE = 48000
BEAT = 0.5  # seconds
CHORDS = [(57, 60, 64, 69), (53, 57, 60, 65), (55, 60, 64, 67), (55, 59, 62, 67)]  # MIDI notes, a bar each
PEAK = 0.5  # leaves the effects room to boost

random.seed(1)
left = [0.0] * int(len(CHORDS) * 4 * BEAT * RATE)
right = left.copy()


def play(sound, beat, seconds, level, pan=0.0):
    """Adds sound(t), dying away over `seconds`; pan runs from -1 (left) to 1 (right)."""
    start = int(beat * BEAT * RATE)
    frames = min(int(seconds * RATE), len(left) - start)
    angle = (pan + 1) * math.pi / 4
    for i in range(frames):
        envelope = min(1, i / (0.002 * RATE)) * (1 - i / frames) ** 3
        sample = level * envelope * sound(i / RATE)
        left[start + i] += sample * math.cos(angle)
        right[start + i] += sample * math.sin(angle)


def pluck(note):
    w = 2 * math.pi * 440 * 2 ** ((note - 69) / 12)
    return lambda t: math.sin(w * t + 2 * math.exp(-6 * t) * math.sin(w * t))


def kick(t):
    return math.sin(2 * math.pi * (50 * t + 3 * (1 - math.exp(-30 * t))))


def hiss(_):
    return random.random() - random.random()


for bar, chord in enumerate(CHORDS):
    level = 0.4 if bar < len(CHORDS) / 2 else 1.0
    for eighth in range(8):
        beat = 4 * bar + eighth / 2
        voice = eighth % len(chord)
        play(pluck(chord[voice] + 12), beat, 0.7, 0.4 * level, pan=-0.75 + 0.5 * voice)
        play(hiss, beat, 0.06, 0.15 * level, pan=0.4)
        if eighth % 2 == 0:
            play(pluck(chord[0] - 24), beat, 0.6, 0.6 * level)
        if eighth % 4 == 0:
            play(kick, beat, 0.3, level)
        if eighth % 4 == 2:
            play(hiss, beat, 0.2, 0.5 * level, pan=-0.2)

scale = PEAK * 32767 / max(map(abs, left + right))
with wave.open(sys.argv[1], "wb") as file:
    file.setparams((2, 2, RATE, 0, "NONE", ""))
    file.writeframes(b"".join(struct.pack("<hh", round(a * scale), round(b * scale)) for a, b in zip(left, right)))
