#!/usr/bin/python3
"""readme_check.py on copies of the README made wrong in one way each:

    readme_faults_check.py EXPRESSIONS README WORK_DIR

The README as it stands must pass; each copy (a row of the table or of the
user's guide changed, exchanged, lost or added, a term told otherwise, a count
of expressions or curves wrong in any of the ways the text counts them) must
fail with a line that names what is wrong. The copies are made from the README
as it is, so each fault is one a real edit could make; a copy that cannot be
made (the text it changes is gone) is a failure too, not a case skipped.
"""
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


class Unchangeable(Exception):
    pass


def replace_once(text, old, new):
    if old not in text:
        raise Unchangeable(f"the README holds no {old!r}")
    return text.replace(old, new, 1)


def line_with(text, *parts):
    """The one line of text that holds every part."""
    found = [line for line in text.split("\n") if all(part in line for part in parts)]
    if len(found) != 1:
        raise Unchangeable(f"{len(found)} lines hold {parts}")
    return found[0]


def table_row(text, e):
    return line_with(text, f"| {e['position']} |", f"`{e['title']}`", e["formula"])


def guide_row(text, e):
    return line_with(text, f"{e['curve']}({', '.join(e['parameters'])})", e["description"])


def exchange(text, first, second):
    return text.replace(first, "\0").replace(second, first).replace("\0", second)


def cases(listed, readme):
    """(what, change of the README's text, words the failure must hold)."""
    by_curve = {e["curve"]: e for e in listed["expressions"]}
    back, out_back, linear = by_curve["InBack"], by_curve["OutBack"], by_curve["Linear"]
    last = listed["expressions"][-1]
    n = len(listed["expressions"])
    term = listed["terms"][0]
    yield ("a formula changed in the table",
           lambda t: replace_once(t, table_row(t, back), table_row(t, back).replace(back["formula"], back["formula"] + " + 0")),
           "table of expressions")
    yield ("two rows of the table exchanged",
           lambda t: exchange(t, table_row(t, back), table_row(t, out_back)), "table of expressions")
    yield ("a row of the table lost", lambda t: replace_once(t, table_row(t, linear) + "\n", ""), "table of expressions")
    yield ("a row added to the table",
           lambda t: replace_once(t, table_row(t, last), table_row(t, last) + "\n" +
                                  table_row(t, last).replace(f"| {last['position']} |", f"| {n} |")),
           "table of expressions")
    yield ("a parameter lost in the table",
           lambda t: replace_once(t, table_row(t, back), table_row(t, back).replace(", f_back |", " |")),
           "table of expressions")
    yield ("a description changed in the guide",
           lambda t: replace_once(t, guide_row(t, back), guide_row(t, back).replace(back["description"], "goes to 1")),
           "user's guide")
    yield ("a parameter lost in the guide",
           lambda t: replace_once(t, guide_row(t, out_back), guide_row(t, out_back).replace(", f_back)", ")")),
           "user's guide")
    yield ("two rows of the guide exchanged",
           lambda t: exchange(t, guide_row(t, back), guide_row(t, out_back)), "user's guide")
    yield ("a row of the guide lost", lambda t: replace_once(t, guide_row(t, linear) + "\n", ""), "user's guide")
    # The term's definition as the README words it, a word put in after its
    # first three (its line breaks may fall anywhere after).
    head = " ".join(term["definition"].split()[:3])
    yield (f"the term {term['symbol']} told otherwise",
           lambda t: replace_once(t, head, head + " very"), f"term {term['symbol']}")
    # Each count the README makes, made wrong alone, and each way of counting,
    # wrong, in a sentence of its own; the same ways with the right count pass.
    ways = ["expressions", "curves", "easing curves", "easing expressions", "easing-curve expressions",
            "easing curve expressions"]

    def counts(text):
        return [(i, way) for way in ways for i in range(len(text)) if text.startswith(f"{n} {way}", i)
                and not text[i - 1:i].isdigit() and not text[i + len(f"{n} {way}"):][:1].isalnum()]

    def wrong_count(k):
        def change(t):
            found = sorted(counts(t))
            if k >= len(found):
                raise Unchangeable(f"the README makes {len(found)} counts, no count {k}")
            i, way = found[k]
            return t[:i] + f"{n - 1}" + t[i + len(str(n)):]
        return change

    for k in range(len(counts(readme))):
        yield (f"its count {k} made wrong", wrong_count(k), f"counts {n - 1}")
    for way in ways:
        yield (f"'{n + 1} {way}'", lambda t, way=way: t + f"\nIt answers {n + 1} {way}.\n", f"counts {n + 1}")
    yield ("a wrong count after a right one on one line",
           lambda t: t + f"\nIt has {n} curves, not {n - 1} expressions.\n", f"counts {n - 1}")
    yield ("every way of counting, right", lambda t: t + "".join(f"\nIt answers {n} {way}.\n" for way in ways), None)


def main():
    if len(sys.argv) != 4:
        print("usage: readme_faults_check.py EXPRESSIONS README WORK_DIR", file=sys.stderr)
        return 2
    expressions, readme, work = (os.path.abspath(a) for a in sys.argv[1:])
    try:
        listed = json.load(open(expressions, encoding="utf-8"))
        text = open(readme, encoding="utf-8").read()
    except (OSError, ValueError) as error:
        print(f"readme_faults_check: {error}", file=sys.stderr)
        return 2
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []

    def judge(what, copy_text, words):
        copy = os.path.join(work, "README.md")
        with open(copy, "w", encoding="utf-8") as f:
            f.write(copy_text)
        result = subprocess.run([sys.executable, os.path.join(HERE, "readme_check.py"), expressions, copy],
                                capture_output=True, text=True, timeout=60)
        said = " ".join(result.stdout.split())
        if words is None and result.returncode != 0:
            failures.append(f"{what}: refused: {said[-300:]}")
        elif words is not None and (result.returncode != 1 or words not in said):
            failures.append(f"{what}: status {result.returncode}, wanted 1 with {words!r}: {said[-300:]}")

    judge("the README as it stands", text, None)
    made = 0
    for what, change, words in cases(listed, text):
        try:
            copy_text = change(text)
        except Unchangeable as error:
            failures.append(f"{what}: the fault cannot be made ({error})")
            continue
        if copy_text == text:
            failures.append(f"{what}: the copy is the README itself")
            continue
        judge(what, copy_text, words)
        made += 1
    # One line and status 2 for what cannot be read.
    for what, args in [("a README that is missing", [expressions, os.path.join(work, "missing.md")]),
                       ("a list that is no JSON", [readme, readme])]:
        result = subprocess.run([sys.executable, os.path.join(HERE, "readme_check.py"), *args],
                                capture_output=True, text=True, timeout=60)
        if result.returncode != 2 or result.stdout or len(result.stderr.splitlines()) != 1:
            failures.append(f"{what}: status {result.returncode}, wanted 2 and one line: {result.stderr[-300:]!r}")
    shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL", failure)
    print(f"readme_check.py on {made} faulty copies of the README: "
          f"{'each refused' if not failures else f'{len(failures)} failures'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
