#!/usr/bin/env python3
"""compare-waves.py A.wav B.wav: checks that two of the host's outputs are the same sound."""

import array
import struct
import sys
from pathlib import Path

TOLERANCE = 1e-4  # the C libraries' sines and logarithms differ in the last bit


def samples(path):
    content = Path(path).read_bytes()
    position = 12
    while True:
        name, size = struct.unpack_from("<4sI", content, position)
        position += 8
        if name == b"data":
            return array.array("f", content[position:position + size])
        position += size + size % 2


def main(first_path, second_path):
    first, second = samples(first_path), samples(second_path)
    if len(first) != len(second) or not any(first):
        sys.exit(f"{first_path} is silent, or not as long as {second_path}")
    differences = [abs(a - b) for a, b in zip(first, second)]
    if not all(difference <= TOLERANCE for difference in differences):  # NaN fails too
        sys.exit(f"{first_path} and {second_path} differ by up to {max(differences):.3g}")
    print(f"{len(first)} samples agree within {max(differences):.3g}")


main(*sys.argv[1:])
