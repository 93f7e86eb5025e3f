#!/usr/bin/python3
"""Reads curve_benchmarks' JSON output of the native build, of the Windows
build or of both, and prints Markdown tables of nanoseconds per evaluation,
the builds side by side, and of the ratios that the goals are about. Each
routine is measured from the least routine of its kind: one fetch, two
fetches for the Back curves (which fetch the overshoot too), and for the
curves that call cos, sin or pow(2, g) the least routine that makes that
call, on the same arguments:

  (routine - least) / glm   what the module's routine costs above its least
                            routine, over glm's nearest function; for the
                            expressions that call no C library function
                            (goal <= 1.0)
  routine / (least + direct)
                            the routine over its least routine of one or two
                            fetches and the curve called directly, library
                            call included (goal <= 1.1, within 10%)
  routine - least call routine
                            for the expressions that call cos, sin or
                            pow(2, g): what the routine costs above the least
                            routine that makes its call (goal <= 3 ns)
  pow / exact               an InOut power curve with the C library's pow over
                            the curve itself (goal >= 10), on all times and on
                            the times from 0.5 to 1, where every evaluation
                            raises the power

Beside each of the first three goals' figures stands, in cycles of the
processor as the run measured one (floor/cycle), how far the routine lies
above the time at which it would just meet the goal (negative: below it).
A few nanoseconds are a few cycles, and one cycle of code placement moves a
cheap curve's ratio by tenths: a routine counts as meeting its goal when it
lies at most one cycle above that time. A figure met only so is marked ≈, a
figure that misses is marked ✗, and a figure that cannot be had (a curve that
glm lacks) is shown as "—". Given several runs of a build, it takes the
median of each figure over them.

usage: report.py curve_benchmarks.json..."""

import json
import statistics
import sys

GLM_GOAL = 1.0
FLOOR_GOAL = 1.1
LIBRARY_GOAL_NS = 3.0
POW_GOAL = 10.0
TOLERANCE_CYCLES = 1.0
BUILDS = {"native": "x86-64", "windows": "i686"}
MISSING = "—"


def read_run(path):
    """The build a run is of, its figures in ns as figures[kind][name], each
    kind's names in the order they were registered, and the curves whose
    routines fetch two parameters."""
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError) as error:
        sys.exit(f"report.py: cannot read {path}: {error}")
    build = data["context"].get("gradix_build")
    two_fetches = data["context"].get("two_fetch_curves")
    if build not in BUILDS or two_fetches is None:
        sys.exit(f"report.py: {path} is not an output of this curve_benchmarks")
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
    return build, figures, set(two_fetches.split(","))


def median_of(runs):
    first = runs[0]
    return {kind: {name: statistics.median(run[kind][name] for run in runs) for name in names}
            for kind, names in first.items()}


class Goal:
    """A goal on one figure of a routine. bound(figures) is the routine's time
    at which the figure would just meet the goal; the routine meets it when
    it lies at most TOLERANCE_CYCLES cycles above that time."""

    def __init__(self, text, met, digits):
        self.text, self.met, self.digits = text, met, digits
        self.count, self.total, self.by_tolerance = {}, {}, {}

    def cell(self, build, value, over=None):
        if value is None:
            return MISSING
        strictly = self.met(value)
        met = strictly or (over is not None and over <= TOLERANCE_CYCLES)
        self.total[build] = self.total.get(build, 0) + 1
        self.count[build] = self.count.get(build, 0) + met
        self.by_tolerance[build] = self.by_tolerance.get(build, 0) + (met and not strictly)
        text = f"{value:.{self.digits}f}"
        if over is not None:
            text += f" ({over:+.1f} c)"
        return text if strictly else f"{text} ≈" if met else f"**{text}** ✗"

    def summary(self, builds):
        def counted(b):
            text = f"{BUILDS[b]} {self.count.get(b, 0)} of {self.total.get(b, 0)}"
            within = self.by_tolerance.get(b, 0)
            return text + (f" ({within} within a cycle)" if within else "")
        return f"{self.text}: " + ", ".join(counted(b) for b in builds)


def ns(value):
    return MISSING if value is None else f"{value:.2f}"


def row(cells):
    return "| " + " | ".join(cells) + " |"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.rsplit("\n\n", 1)[1])
    by_build, two_fetch_curves = {}, {}
    for path in sys.argv[1:]:
        build, figures, two_fetches = read_run(path)
        by_build.setdefault(build, []).append(figures)
        two_fetch_curves[build] = two_fetches
    builds = [b for b in BUILDS if b in by_build]
    figures = {b: median_of(by_build[b]) for b in builds}
    curves = list(figures[builds[0]]["routine"])
    overshoot_curves = set().union(*(two_fetch_curves[b] for b in builds))

    def get(build, kind, name):
        return figures[build].get(kind, {}).get(name)

    def cycle(build):
        return figures[build]["floor"]["cycle"]

    def least_fetches(build, curve):
        """The least routine of the curve's fetches, one or two, without a library call."""
        return get(build, "floor", "least-two-fetch-routine" if curve in overshoot_curves else "least-routine")

    def least(build, curve):
        """The least routine of the curve's kind: the one that makes its library call, else least_fetches."""
        library = get(build, "least-library", curve)
        return library if library is not None else least_fetches(build, curve)

    for b in builds:
        floor = figures[b]["floor"]
        print(f"{BUILDS[b]}: least routine {floor['least-routine']:.2f} ns with one fetch, "
              f"{floor['least-two-fetch-routine']:.2f} ns with two; empty call {floor['call']:.2f} ns directly, "
              f"{floor['pointer-call']:.2f} ns through a pointer; a cycle {floor['cycle']:.3f} ns "
              f"({1 / floor['cycle']:.2f} GHz).")
    print()
    kinds = (("routine", "routine"), ("least", "least"), ("direct", "direct"), ("glm", "glm"),
             ("library", "C call"))
    print(row(["Expression, ns"] + [f"{label} {BUILDS[b]}" for _, label in kinds for b in builds]))
    print(row(["---"] + ["--:"] * (len(kinds) * len(builds))))
    for curve in curves:
        print(row([curve] + [ns(least(b, curve) if kind == "least" else get(b, kind, curve))
                             for kind, _ in kinds for b in builds]))
    print()
    print("least: the least routine of the curve's kind (one fetch; two for the Back curves; "
          "for the library curves, the one that makes the curve's call).")
    print()

    versus_glm = Goal(f"(routine − least) / glm <= {GLM_GOAL}", lambda v: v <= GLM_GOAL, 2)
    versus_floor = Goal(f"routine / (least + direct) <= {FLOOR_GOAL}", lambda v: v <= FLOOR_GOAL, 2)
    versus_library = Goal(f"routine − least call routine <= {LIBRARY_GOAL_NS} ns",
                          lambda v: v <= LIBRARY_GOAL_NS, 2)
    goals = ((versus_glm, "(routine − least) / glm"), (versus_floor, "routine / (least + direct)"),
             (versus_library, "routine − least call routine, ns"))
    print(row(["Expression"] + [f"{label} {BUILDS[b]}" for _, label in goals for b in builds]))
    print(row(["---"] + ["--:"] * (len(goals) * len(builds))))
    for curve in curves:
        cells = []
        for goal, _ in goals:
            for b in builds:
                routine, c = get(b, "routine", curve), cycle(b)
                glm, direct = get(b, "glm", curve), get(b, "direct", curve)
                library = get(b, "least-library", curve)
                if goal is versus_glm:
                    ok = glm is not None and library is None
                    lo = least(b, curve)
                    cells.append(goal.cell(b, (routine - lo) / glm, (routine - lo - glm) / c) if ok else MISSING)
                elif goal is versus_floor:
                    base = least_fetches(b, curve) + direct
                    cells.append(goal.cell(b, routine / base, (routine - FLOOR_GOAL * base) / c))
                else:
                    ok = library is not None
                    cells.append(goal.cell(b, routine - library, (routine - library - LIBRARY_GOAL_NS) / c)
                                 if ok else MISSING)
        print(row([curve] + cells))
    print()
    print("In brackets: cycles (c) above the time at which the routine would just meet the goal; "
          "≈ met within one cycle.")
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
