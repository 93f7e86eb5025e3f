#!/usr/bin/python3
"""Reads curve_benchmarks' JSON output of the native build, of the Windows
build or of both, and prints Markdown tables of nanoseconds per evaluation,
the builds side by side, and of the ratios that the goals are about:

  (routine - least) / glm   what the module's routine costs above the least
                            routine of the interface, over glm's nearest
                            function; for the expressions that call no C
                            library function (goal <= 1.0)
  routine / (least + direct)
                            the routine over the least routine and the curve
                            called directly (goal <= 1.1, within 10%)
  routine - least - C call  for the expressions that call cos, sin or
                            pow(2, g): what the routine costs above the least
                            routine and the library call (goal <= 3 ns)
  pow / exact               an InOut power curve with the C library's pow over
                            the curve itself (goal >= 10), on all times and on
                            the times from 0.5 to 1, where every evaluation
                            raises the power

A figure that misses its goal is marked, and a figure that cannot be had
(a curve that glm lacks) is shown as "—". Given several runs of a build, it
takes the median of each figure over them.

usage: report.py curve_benchmarks.json..."""

import json
import statistics
import sys

GLM_GOAL = 1.0
FLOOR_GOAL = 1.1
LIBRARY_GOAL_NS = 3.0
POW_GOAL = 10.0
BUILDS = {"native": "x86-64", "windows": "i686"}
MISSING = "—"


def read_run(path):
    """The build a run is of, and its figures in ns as figures[kind][name],
    each kind's names in the order they were registered."""
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError) as error:
        sys.exit(f"report.py: cannot read {path}: {error}")
    build = data["context"].get("gradix_build")
    if build not in BUILDS:
        sys.exit(f"report.py: {path} is not an output of curve_benchmarks")
    runs = data["benchmarks"]
    # The least of the repetitions where the suite reports it, else their
    # median, else the single run.
    reported = {r.get("aggregate_name") for r in runs if r.get("run_type") == "aggregate"}
    statistic = next((s for s in ("min", "median") if s in reported), None)
    figures = {}
    for r in sorted(runs, key=lambda r: r["family_index"]):
        if statistic and r.get("aggregate_name") != statistic:
            continue
        # Wall-clock benchmarks carry the suffix /real_time.
        kind, name = r["run_name"].removesuffix("/real_time").split("/", 1)
        figures.setdefault(kind, {})[name] = r["per_eval"] * 1e9
    return build, figures


def median_of(runs):
    first = runs[0]
    return {kind: {name: statistics.median(run[kind][name] for run in runs) for name in names}
            for kind, names in first.items()}


class Goal:
    def __init__(self, text, met, digits):
        self.text, self.met, self.digits = text, met, digits
        self.count, self.total = {}, {}

    def cell(self, build, value):
        if value is None:
            return MISSING
        met = self.met(value)
        self.total[build] = self.total.get(build, 0) + 1
        self.count[build] = self.count.get(build, 0) + met
        text = f"{value:.{self.digits}f}"
        return text if met else f"**{text}** ✗"

    def summary(self, builds):
        return f"{self.text}: " + ", ".join(
            f"{BUILDS[b]} {self.count.get(b, 0)} of {self.total.get(b, 0)}" for b in builds)


def ns(value):
    return MISSING if value is None else f"{value:.2f}"


def row(cells):
    return "| " + " | ".join(cells) + " |"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.rsplit("\n\n", 1)[1])
    by_build = {}
    for path in sys.argv[1:]:
        build, figures = read_run(path)
        by_build.setdefault(build, []).append(figures)
    builds = [b for b in BUILDS if b in by_build]
    figures = {b: median_of(by_build[b]) for b in builds}
    curves = list(figures[builds[0]]["routine"])

    def get(build, kind, name):
        return figures[build].get(kind, {}).get(name)

    print(", ".join(f"{BUILDS[b]}: least routine {figures[b]['floor']['least-routine']:.2f} ns, "
                    f"empty call {figures[b]['floor']['call']:.2f} ns directly, "
                    f"{figures[b]['floor']['pointer-call']:.2f} ns through a pointer" for b in builds) + ".")
    print()
    kinds = (("routine", "routine"), ("direct", "direct"), ("glm", "glm"), ("library", "C call"))
    print(row(["Expression, ns"] + [f"{label} {BUILDS[b]}" for _, label in kinds for b in builds]))
    print(row(["---"] + ["--:"] * (len(kinds) * len(builds))))
    for curve in curves:
        print(row([curve] + [ns(get(b, kind, curve)) for kind, _ in kinds for b in builds]))
    print()

    versus_glm = Goal(f"(routine − least) / glm <= {GLM_GOAL}", lambda v: v <= GLM_GOAL, 2)
    versus_floor = Goal(f"routine / (least + direct) <= {FLOOR_GOAL}", lambda v: v <= FLOOR_GOAL, 2)
    versus_library = Goal(f"routine − least − C call <= {LIBRARY_GOAL_NS} ns",
                          lambda v: v <= LIBRARY_GOAL_NS, 2)
    goals = ((versus_glm, "(routine − least) / glm"), (versus_floor, "routine / (least + direct)"),
             (versus_library, "routine − least − C call, ns"))
    print(row(["Expression"] + [f"{label} {BUILDS[b]}" for _, label in goals for b in builds]))
    print(row(["---"] + ["--:"] * (len(goals) * len(builds))))
    for curve in curves:
        values = {}
        for b in builds:
            routine, least = get(b, "routine", curve), get(b, "floor", "least-routine")
            glm, direct, library = get(b, "glm", curve), get(b, "direct", curve), get(b, "library", curve)
            values[versus_glm, b] = (routine - least) / glm if glm and library is None else None
            values[versus_floor, b] = routine / (least + direct)
            values[versus_library, b] = routine - least - library if library is not None else None
        print(row([curve] + [goal.cell(b, values[goal, b]) for goal, _ in goals for b in builds]))
    print()

    powers = [c for c in curves if get(builds[0], "pow", c) is not None]
    speedup = Goal(f"pow / exact >= {POW_GOAL}", lambda v: v >= POW_GOAL, 1)
    branch_speedup = Goal(f"pow / exact >= {POW_GOAL} on t from 0.5 to 1", lambda v: v >= POW_GOAL, 1)
    print(row(["Power curve", "build", "exact ns", "pow ns", "pow / exact", "exact ns, t ≥ 0.5", "pow ns, t ≥ 0.5",
               "pow / exact, t ≥ 0.5"]))
    print(row(["---", "---"] + ["--:"] * 6))
    for curve in powers:
        for b in builds:
            exact, pow_form = get(b, "direct", curve), get(b, "pow", curve)
            upper, pow_upper = get(b, "upper", curve), get(b, "pow-upper", curve)
            print(row([curve, BUILDS[b], ns(exact), ns(pow_form), speedup.cell(b, pow_form / exact), ns(upper),
                       ns(pow_upper), branch_speedup.cell(b, pow_upper / upper)]))
    print()
    for goal in (versus_glm, versus_floor, versus_library, speedup, branch_speedup):
        print(goal.summary(builds))


main()
