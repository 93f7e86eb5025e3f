#!/usr/bin/python3
"""Reads curve_benchmarks' JSON output of the native build, of the Windows
build or of both, and prints Markdown tables of nanoseconds per evaluation,
the builds side by side, and of the ratios that the goals are about.

First, one table a pattern of times (random, sweep, serialized, host-like):
each routine, its least routine, glm's function and (routine - least) / glm.
Then the goal on the worse of the random and the sweep patterns, for the
expressions that call no C library function:

  worse (routine - least) / glm
                            the larger of the two patterns' ratios
                            (goal <= 0.35)

and, given outputs of the same suite run against the module as it was
(--before, the same builds), each routine over its time then, in the
random, sweep and host-like patterns (goal <= 1.1), and the forms measured
directly: each curve's current form beside its previous form and the
variants tried. Then the random pattern's tables of the earlier goals. Each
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
  make verify's floor       the routines' own cost summed over the inputs of
                            a full gradix verify run (2^32 times a
                            one-parameter expression, 2^28 + 644 pairs a
                            Back curve), at the random pattern's times, in
                            seconds of one processor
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

usage: report.py curve_benchmarks.json... [--before curve_benchmarks.json...]"""

import json
import statistics
import sys

GLM_GOAL = 1.0
FLOOR_GOAL = 1.1
LIBRARY_GOAL_NS = 3.0
POW_GOAL = 10.0
PATTERN_GLM_GOAL = 0.35
BEFORE_GOAL = 1.1
PATTERNS = ("random", "sweep", "serialized", "host-like")
# The inputs of a full gradix verify run (tools/gradix/VerifyInputs.h).
VERIFY_TIMES = 2 ** 32
VERIFY_PAIRS = 2 ** 28 + 46 * 14
TOLERANCE_CYCLES = 1.0
BUILDS = {"native": "x86-64", "windows": "i686"}
MISSING = "—"


def read_run(path):
    """The build a run is of, its figures in ns as figures[pattern][kind][name],
    each kind's names in the order they were registered, and the curves whose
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
        pattern, kind, name = r["run_name"].removesuffix("/real_time").split("/", 2)
        figures.setdefault(pattern, {}).setdefault(kind, {})[name] = r["per_eval"] * 1e9
    return build, figures, set(two_fetches.split(","))


def median_of(runs):
    first = runs[0]
    return {pattern: {kind: {name: statistics.median(run[pattern][kind][name] for run in runs) for name in names}
                      for kind, names in kinds.items()}
            for pattern, kinds in first.items()}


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


def read_runs(paths):
    by_build, two_fetch_curves = {}, {}
    for path in paths:
        build, figures, two_fetches = read_run(path)
        by_build.setdefault(build, []).append(figures)
        two_fetch_curves[build] = two_fetches
    return {b: median_of(by_build[b]) for b in BUILDS if b in by_build}, two_fetch_curves


def pattern_tables(builds, patterns, before, curves, overshoot_curves):
    """The tables of each pattern, the goal on the worse of random and sweep,
    the routines against their time before, and the forms measured directly."""
    def get(build, pattern, kind, name, of=patterns):
        return of[build].get(pattern, {}).get(kind, {}).get(name)

    def least(build, pattern, curve, of=patterns):
        name = "least-two-fetch-routine" if curve in overshoot_curves else "least-routine"
        return get(build, pattern, "floor", name, of)

    def library_curve(curve):
        return get(builds[0], "random", "least-library", curve) is not None

    def over_glm(build, pattern, curve):
        glm = get(build, pattern, "glm", curve)
        if glm is None:
            return None
        return (get(build, pattern, "routine", curve) - least(build, pattern, curve)) / glm

    for pattern in PATTERNS:
        if pattern not in patterns[builds[0]]:
            continue
        print(f"Pattern {pattern}: least routine " + ", ".join(
            f"{BUILDS[b]} {get(b, pattern, 'floor', 'least-routine'):.2f} ns with one fetch, "
            f"{get(b, pattern, 'floor', 'least-two-fetch-routine'):.2f} with two" for b in builds) + ".")
        print()
        kinds = ("routine", "least", "glm")
        print(row([f"{pattern}, ns"] + [f"{k} {BUILDS[b]}" for k in kinds for b in builds] +
                  [f"(routine − least) / glm {BUILDS[b]}" for b in builds]))
        print(row(["---"] + ["--:"] * ((len(kinds) + 1) * len(builds))))
        for curve in curves:
            cells = [ns(least(b, pattern, curve) if k == "least" else get(b, pattern, k, curve))
                     for k in kinds for b in builds]
            ratios = [over_glm(b, pattern, curve) for b in builds]
            cells += [MISSING if r is None else f"{r:.2f}" for r in ratios]
            print(row([curve] + cells))
        print()

    worse = Goal(f"worse of random and sweep, (routine − least) / glm <= {PATTERN_GLM_GOAL}",
                 lambda v: v <= PATTERN_GLM_GOAL, 2)
    print(row(["Expression"] + [f"{p} {BUILDS[b]}" for p in ("random", "sweep") for b in builds] +
              [f"worse {BUILDS[b]}" for b in builds]))
    print(row(["---"] + ["--:"] * (3 * len(builds))))
    for curve in curves:
        if library_curve(curve) or get(builds[0], "random", "glm", curve) is None:
            continue
        cells = [f"{over_glm(b, p, curve):.2f}" for p in ("random", "sweep") for b in builds]
        for b in builds:
            pair = {p: over_glm(b, p, curve) for p in ("random", "sweep")}
            p = max(pair, key=pair.get)
            routine, glm = get(b, p, "routine", curve), get(b, p, "glm", curve)
            over = (routine - least(b, p, curve) - PATTERN_GLM_GOAL * glm) / get(b, "random", "floor", "cycle")
            cells.append(worse.cell(b, pair[p], over))
        print(row([curve] + cells))
    print()
    print("In brackets: cycles (c) above the time at which the routine would just meet the goal; "
          "≈ met within one cycle.")
    print()
    print(worse.summary(builds))
    print()

    if before:
        slower = Goal(f"routine / routine before <= {BEFORE_GOAL} in random, sweep and host-like",
                      lambda v: v <= BEFORE_GOAL, 2)
        shown = [p for p in PATTERNS if p != "serialized"] + ["serialized"]
        print(row(["routine / before"] + [f"{p} {BUILDS[b]}" for p in shown for b in builds]))
        print(row(["---"] + ["--:"] * (len(shown) * len(builds))))
        for curve in curves:
            cells = []
            for p in shown:
                for b in builds:
                    now, then = get(b, p, "routine", curve), get(b, p, "routine", curve, before)
                    if now is None or then is None:
                        cells.append(MISSING)
                        continue
                    # The cost above the least routine, on the floor of the
                    # run before: the two runs' floors differ by what the
                    # machine did meanwhile, not by the routines.
                    now = now - least(b, p, curve) + least(b, p, curve, before)
                    if p == "serialized":
                        cells.append(f"{now / then:.2f}")
                    else:
                        cells.append(slower.cell(b, now / then))
            print(row([curve] + cells))
        print()
        floors = "; ".join(
            f"{BUILDS[b]} {p} {get(b, p, 'floor', 'least-routine') / get(b, p, 'floor', 'least-routine', before):.2f}"
            for b in builds for p in PATTERNS)
        print("Each routine's time above its least routine now, on the least routine of the run before, over "
              f"its time then. The serialized pattern is shown, not held to the goal. Least routines, now / before: "
              f"{floors}.")
        print()
        print(slower.summary(builds))
        print()

    forms = {}
    for kind in ("previous", "variant"):
        for name in patterns[builds[0]]["random"].get(kind, {}):
            forms.setdefault(name.split("-", 1)[0], []).append((kind, name))
    if forms:
        print(row(["Form, ns called directly", "build"] + list(PATTERNS)))
        print(row(["---", "---"] + ["--:"] * len(PATTERNS)))
        for curve, others in forms.items():
            for b in builds:
                print(row([f"{curve} (current)", BUILDS[b]] + [ns(get(b, p, "direct", curve)) for p in PATTERNS]))
                for kind, name in others:
                    label = f"{curve} (previous)" if kind == "previous" else name
                    print(row([label, BUILDS[b]] + [ns(get(b, p, kind, name)) for p in PATTERNS]))
        print()


def main():
    arguments = sys.argv[1:]
    before_paths = []
    if "--before" in arguments:
        at = arguments.index("--before")
        arguments, before_paths = arguments[:at], arguments[at + 1:]
    if not arguments:
        sys.exit(__doc__.rsplit("\n\n", 1)[1])
    patterns, two_fetch_curves = read_runs(arguments)
    before = read_runs(before_paths)[0] if before_paths else None
    builds = list(patterns)
    if before and any(b not in before for b in builds):
        sys.exit("report.py: --before needs outputs of the same builds")
    figures = {b: patterns[b]["random"] for b in builds}
    curves = list(figures[builds[0]]["routine"])
    overshoot_curves = set().union(*(two_fetch_curves[b] for b in builds))
    pattern_tables(builds, patterns, before, curves, overshoot_curves)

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
    print("The random pattern, as the goals of the earlier changes measure it:")
    print()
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
    print()
    for b in builds:
        floor = sum(get(b, "routine", c) * 1e-9 * (VERIFY_PAIRS if c in overshoot_curves else VERIFY_TIMES)
                    for c in curves)
        print(f"make verify's floor, {BUILDS[b]}: {floor:.0f} s of one processor "
              f"({floor / 2:.0f} s on 2, {floor / 15:.0f} s on 15)")


main()
