#!/usr/bin/python3
"""Reads curve_benchmarks' JSON output and prints Markdown tables of
nanoseconds per evaluation and of the ratios, each against its goal:

  curve/glm       the curve called directly over glm's nearest function (goal <= 1.0)
  frame - direct  what the expression frame and the host's fetch services add (goal <= 3 ns)
  pow/exact       an InOut power curve with the C library's pow over the curve
                  itself (goal >= 10), on all times and on the times from 0.5 to 1,
                  where every evaluation raises the power

A figure that misses its goal is marked. Takes the median of the repetitions
where there are several."""

import json
import sys

GLM_GOAL = 1.0
FRAME_GOAL_NS = 3.0
POW_GOAL = 10.0


def per_eval_ns(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    aggregated = any(r.get("run_type") == "aggregate" for r in runs)
    figures, order = {}, {}
    for r in runs:
        if aggregated and r.get("aggregate_name") != "median":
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
    if len(sys.argv) != 2:
        sys.exit("usage: report.py curve_benchmarks.json")
    figures = per_eval_ns(sys.argv[1])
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
