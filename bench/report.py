#!/usr/bin/python3
"""Reads curve_benchmarks' JSON output and prints Markdown tables of
nanoseconds per evaluation and of the ratios, each against its goal:

  curve/glm       the curve called directly over glm's nearest function (goal <= 1.0)
  frame - direct  what the expression frame and the host's fetch services add (goal <= 3 ns)
  pow/exact       an InOut power curve with the C library's pow over the curve
                  itself (goal >= 10), on all times and on the times from 0.5 to 1,
                  where every evaluation raises the power

A figure that misses its goal is marked. Given the output of several runs,
it takes the median of each figure over the runs."""

import json
import statistics
import sys

GLM_GOAL = 1.0
FRAME_GOAL_NS = 3.0
POW_GOAL = 10.0


def per_eval_ns(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    # The least of the repetitions where the suite reports it, else their
    # median, else the single run.
    reported = {r.get("aggregate_name") for r in runs if r.get("run_type") == "aggregate"}
    statistic = next((s for s in ("min", "median") if s in reported), None)
    figures, order = {}, {}
    for r in runs:
        if statistic and r.get("aggregate_name") != statistic:
            continue
        kind, curve = r["run_name"].split("/", 1)
        figures.setdefault(curve, {})[kind] = r["per_eval"] * 1e9
        order[curve] = min(order.get(curve, r["family_index"]), r["family_index"])
    # In the order the benchmarks were registered, which is position order.
    return dict(sorted(figures.items(), key=lambda item: order[item[0]]))


class Goal:
    def __init__(self, text, met):
        self.text, self.met, self.count, self.total = text, met, 0, 0

    def cell(self, value, digits=2):
        self.total += 1
        self.count += self.met(value)
        return f"{value:.{digits}f}" if self.met(value) else f"**{value:.{digits}f}** ✗"

    def summary(self):
        return f"{self.text}: {self.count} of {self.total}"


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: report.py curve_benchmarks.json...")
    runs = [per_eval_ns(path) for path in sys.argv[1:]]
    figures = {curve: {kind: statistics.median(run[curve][kind] for run in runs) for kind in f}
               for curve, f in runs[0].items()}
    empty = figures.pop("empty")
    versus_glm = Goal(f"curve/glm <= {GLM_GOAL}", lambda v: v <= GLM_GOAL)
    frame_cost = Goal(f"frame - direct <= {FRAME_GOAL_NS} ns", lambda v: v <= FRAME_GOAL_NS)
    speedup = Goal(f"pow/exact >= {POW_GOAL}", lambda v: v >= POW_GOAL)
    branch_speedup = Goal(f"pow/exact >= {POW_GOAL} on t from 0.5 to 1", lambda v: v >= POW_GOAL)

    print("| Curve | direct ns | frame ns | frame − direct ns | glm ns | curve/glm |")
    print("|---|--:|--:|--:|--:|--:|")
    for curve, f in figures.items():
        print(f"| {curve} | {f['direct']:.2f} | {f['frame']:.2f} | {frame_cost.cell(f['frame'] - f['direct'])} "
              f"| {f['glm']:.2f} | {versus_glm.cell(f['direct'] / f['glm'])} |")
    print()
    for curve, f in figures.items():
        if "routine" in f:
            print(f"{curve} through the module's routine with a bare host: {f['routine']:.2f} ns; of the frame's "
                  f"{f['frame'] - f['direct']:.2f} ns, the routine adds {f['routine'] - f['direct']:.2f} ns "
                  f"and ExpressionHost::Evaluate {f['frame'] - f['routine']:.2f} ns.")
    print(f"A call of a function that does nothing: {empty['call']:.2f} ns directly, "
          f"{empty['pointer-call']:.2f} ns through a pointer.")
    print()
    print("| Power curve | exact ns | pow ns | pow/exact | exact ns, t ≥ 0.5 | pow ns, t ≥ 0.5 | pow/exact, t ≥ 0.5 |")
    print("|---|--:|--:|--:|--:|--:|--:|")
    for curve, f in figures.items():
        if "pow" in f:
            print(f"| {curve} | {f['direct']:.2f} | {f['pow']:.2f} | {speedup.cell(f['pow'] / f['direct'], 1)} "
                  f"| {f['upper']:.2f} | {f['pow-upper']:.2f} "
                  f"| {branch_speedup.cell(f['pow-upper'] / f['upper'], 1)} |")
    print()
    for goal in (versus_glm, frame_cost, speedup, branch_speedup):
        print(goal.summary())


main()
