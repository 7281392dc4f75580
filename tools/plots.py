#!/usr/bin/env python3
"""plots.py HOST FOLDER: runs test signals through the generic chains and draws what comes out."""

import io
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

import matplotlib.pyplot as plt
import numpy as np
from PIL import Image

EXAMPLES = Path(__file__).resolve().parents[1] / "examples"
MICROPHONE = ["--kind", "sfx", "--endpoint", "microphone"]
BEFORE, AFTER, OTHER = "#a0a7b0", "#1f62b4", "#d9730d"


def write_wave(path, samples, rate):
    """A column a channel, as 32-bit PCM."""
    with wave.open(str(path), "wb") as file:
        file.setparams((samples.size // len(samples), 4, rate, 0, "NONE", ""))
        file.writeframes(np.round(samples * 2**31).astype("<i4").tobytes())
    return path


def read_mono(source):
    """16-bit PCM, as espeak-ng and the examples write it."""
    with wave.open(io.BytesIO(source)) as file:
        return np.frombuffer(file.readframes(len(source) // 2), "<i2") / 2**15, file.getframerate()


def speak(voice, text):
    return read_mono(subprocess.check_output(["espeak-ng", "-v", voice, "-s", "155", "--stdout", text]))


def process(samples, rate, options):
    source = write_wave(work / "in.wav", samples, rate)
    subprocess.run([host, "run", source, work / "out.wav", *options], check=True, stdout=subprocess.DEVNULL)
    # The output is 32-bit float and as long as the input, so its samples are the end of the file.
    return np.frombuffer((work / "out.wav").read_bytes()[-4 * samples.size:], "<f4").reshape(samples.shape)


def new_plot(title):
    _, axes = plt.subplots(figsize=(8, 2.9), layout="constrained")
    axes.set_title(title, loc="left", fontsize=11)
    axes.spines[["top", "right"]].set_visible(False)
    axes.grid(color="#e8e8e8")
    axes.set_axisbelow(True)
    return axes


def save(axes, name):
    axes.legend(loc="upper center", bbox_to_anchor=(0.5, -0.2), ncols=3, frameon=False)
    picture = io.BytesIO()
    axes.figure.savefig(picture, dpi=100)
    Image.open(picture).convert("RGB").quantize(96, Image.Quantize.MAXCOVERAGE).save(folder / name, optimize=True)
    print(folder / name)


def plot_levels(title, before, after, rate, spans):
    """Both levels over time, without DC. `spans` names stretches of it, each with the change of level measured there."""
    axes = new_plot(title)
    window = rate // 25
    for samples, colour, label in (before, BEFORE, "microphone"), (after, AFTER, "output"):
        power = np.var(samples[:len(samples) // window * window].reshape(-1, window), axis=1)
        axes.plot(np.arange(len(power)) * window / rate, 10 * np.log10(power + 1e-20), colour, lw=1.3, label=label)
    for start, end, label in spans:
        part = slice(int(start * rate), int(end * rate))
        change = 20 * np.log10(np.std(after[part]) / np.std(before[part]))
        axes.axvspan(start, end, color="#f3f5f8", zorder=0)
        axes.text((start + end) / 2, -2, f"{label}: {change:+.0f} dB", ha="center", va="center", fontsize=9)
    axes.set(xlabel="seconds", ylabel="level, dB full scale", xlim=(0, len(before) / rate), ylim=(-100, 5))
    return axes


def equaliser():
    rate, height = 48000, 0.05
    centres = 31.25 * 2.0 ** np.arange(10)
    impulse = np.zeros((2 * rate, 2))
    impulse[rate] = height  # after the gains have glided in

    axes = new_plot("Graphic equaliser: the gains set (dots) and the response measured")
    for gains, colour, label in (([8, 6, 3, 0, -3, -3, 0, 3, 6, 8], AFTER, "bass and treble raised"),
                                 ([0, 0, 0, 0, 0, 12, 0, 0, 0, 0], OTHER, "1 kHz alone")):
        options = ["--set", "QVPKEY_ORIM_GraphicEQ_Enable=bool:true"]
        for band, gain in enumerate(gains):
            options += ["--set", f"QVPKEY_ORIM_GraphicEQ_Gain,{band}=r4:{gain}"]
        response = np.fft.rfft(process(impulse, rate, options)[rate:, 0]) / height  # a bin a hertz
        axes.semilogx(20 * np.log10(np.abs(response)), colour, label=label)
        axes.plot(centres, gains, "o", color=colour, markersize=4)
    axes.set(xlabel="Hz", ylabel="gain, dB", xlim=(20, 20000), ylim=(-6, 14))
    axes.set_xticks(centres, [f"{hz:.0f}" for hz in centres])
    axes.minorticks_off()
    save(axes, "equaliser.png")


def noise():
    subprocess.run([sys.executable, EXAMPLES / "make-voice.py", work / "voice.wav"], check=True)
    voice, rate = read_mono((work / "voice.wav").read_bytes())
    cleaned = process(voice, rate, [*MICROPHONE, "--settings", EXAMPLES / "voice.settings"])
    end = len(voice) / rate
    save(plot_levels("Noise reduction: the demo's sentence over hiss, hum and typing", voice, cleaned, rate,
                     [(2.1, end - 2.2, "speech"), (end - 1.9, end, "noise")]), "noise.png")


def echo():
    far, rate = speak("en-us", "This is the far end of the call. It comes out of the loudspeakers, goes round the room, "
                               "and gets back into the microphone, unless something takes it out again.")
    near, _ = speak("en-us+f3", "And this is the near end, which should get through.")
    far, near = 0.1 * far / np.std(far), 0.05 * near / np.std(near)

    # The direct sound after 40 ms, then reflections that die away within some 30 ms.
    random = np.random.default_rng(1)
    tail = np.arange(int(0.03 * rate)) / rate
    room = np.concatenate([np.zeros(int(0.04 * rate)), [0.4], random.normal(0, 0.02, len(tail)) * np.exp(-tail / 0.005)])
    heard = np.concatenate([np.convolve(far, room), near, np.zeros(rate // 2)])
    heard += random.normal(0, 1e-4, len(heard))

    cleaned = process(heard, rate, [*MICROPHONE, "--loopback", write_wave(work / "far.wav", far, rate),
                                    "--set", "PKEY_QV_AEC_1=bool:true"])
    turn = len(far) / rate
    save(plot_levels("Echo cancellation: the far end talks into a simulated room, then the near end answers", heard,
                     cleaned, rate, [(0, turn - 0.1, "echo"), (turn, len(heard) / rate, "near end")]), "echo.png")


host, folder = sys.argv[1], Path(sys.argv[2])
with tempfile.TemporaryDirectory() as temporary:
    work = Path(temporary)
    equaliser()
    noise()
    echo()
