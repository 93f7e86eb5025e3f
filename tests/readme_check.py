#!/usr/bin/python3
"""Checks the README against the expression list, which the build never takes
from the README:

    readme_check.py EXPRESSIONS README

EXPRESSIONS is the list as its reader writes it into the build tree
(expressions.json). The table of expressions must hold a row for each
expression, in position order, with its title, parameters and formula, and
the user's guide a line for each with its parameters and description; every
term that a formula uses must be told in the text; and every count of
expressions or curves in the text must be the list's.
"""
import json
import re
import sys

ROW = re.compile(r"^\| *(\d+) \| `([^`]*)` \| ([^|]*) \| (.*) \|$")
GUIDE_ROW = re.compile(r"^ *(\d+)  (\w+)\(([^)]*)\) +(.+)$")
COUNT = re.compile(r"\b(\d+) (?:easing[- ]curve |easing )?(?:expressions|curves)\b")


def main():
    if len(sys.argv) != 3:
        print("usage: readme_check.py EXPRESSIONS README", file=sys.stderr)
        sys.exit(2)
    try:
        with open(sys.argv[1], encoding="utf-8") as f:
            listed = json.load(f)
        with open(sys.argv[2], encoding="utf-8") as f:
            readme = f.read()
    except (OSError, ValueError) as error:
        print(f"readme_check: {error}", file=sys.stderr)
        sys.exit(2)
    expressions = listed["expressions"]
    failures = []

    def compare(pattern, where, fields):
        """The README's lines that match pattern, one an expression in position order, against the list."""
        lines = [m.groups() for m in map(pattern.match, readme.splitlines()) if m]
        for i, expression in enumerate(expressions):
            want = (str(expression["position"]), expression[fields[0]], ", ".join(expression["parameters"]),
                    expression[fields[1]])
            got = tuple(part.strip() for part in lines[i]) if i < len(lines) else None
            if got != want:
                failures.append(f"{where}'s line {i} is {got}; the expression list has {want}")
        if len(lines) > len(expressions):
            failures.append(f"{where} has {len(lines)} lines for {len(expressions)} expressions")

    compare(ROW, "the table of expressions", ("title", "formula"))
    compare(GUIDE_ROW, "the user's guide", ("curve", "description"))

    flowing = " ".join(readme.split())
    for term in listed["terms"]:
        used = any(term["symbol"] + "(" in e["formula"] for e in expressions)
        if used and term["definition"] not in flowing:
            failures.append(f"the README does not tell the term {term['symbol']}: '{term['definition']}'")

    for number, line in ((m.group(1), line) for line in readme.splitlines() for m in COUNT.finditer(line)):
        if int(number) != len(expressions):
            failures.append(f"the README counts {number} where the list has {len(expressions)}: {line.strip()}")

    if failures:
        print("\n".join(failures))
        print("0 passed, 1 failed")
        sys.exit(1)
    print(f"the README's tables, terms and counts follow the {len(expressions)} expressions of the list")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
