#!/usr/bin/env python3
"""report.py RUN.json...: prints each figure of qvapo-bench at its best over the runs, beside its aim.
Exits with 1 if an aim is missed."""

import json
import operator
import sys
from pathlib import Path

NOT_FIGURES = {"family_index", "per_family_instance_index", "repetitions", "repetition_index", "threads",
               "iterations", "real_time", "cpu_time"}
RELATIONS = {">=": operator.ge, "<=": operator.le}


def number(value):
    return f"{value:.0f}" if value >= 100 else f"{value:.3g}"


def counters_by_benchmark(paths):
    """For each benchmark, each counter's values over the runs."""
    benchmarks = {}
    for path in paths:
        for result in json.loads(Path(path).read_text())["benchmarks"]:
            counters = benchmarks.setdefault(result["name"].split("/iterations:")[0], {})
            for name, value in result.items():
                if name not in NOT_FIGURES and not isinstance(value, str):
                    counters.setdefault(name, []).append(value)
    return benchmarks


def main(paths):
    aims, missed = 0, []
    for benchmark, counters in counters_by_benchmark(paths).items():
        cells = []
        for figure in sorted((name for name in counters if name[-2:] not in RELATIONS), reverse=True):
            best = max(counters[figure]) if figure == "x_real_time" else min(counters[figure])
            cell = f"{number(best):>6} {figure}"
            for sign, meets in RELATIONS.items():
                if figure + sign in counters:
                    aim = counters[figure + sign][0]
                    aims += 1
                    cell += f" ({sign} {number(aim)}: {'met' if meets(best, aim) else 'MISSED'})"
                    if not meets(best, aim):
                        missed.append(f"{benchmark}: {cell.strip()}")
            cells.append(f"{cell:<38}")
        print(f"{benchmark:<36}{''.join(cells)}".rstrip())

    print(f"\n{aims - len(missed)} of {aims} aims met", *missed, sep="\n")
    return 1 if missed else 0


sys.exit(main(sys.argv[1:]))
