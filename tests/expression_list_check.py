#!/usr/bin/python3
"""The expression list's reader (cmake/ExpressionList.cmake) as the build
meets it:

    expression_list_check.py SOURCE_DIR EXPRESSIONS STRING_TABLE WORK_DIR

EXPRESSIONS is what the reader wrote into the build tree (expressions.json).
Its string ids must name the strings that a host finds in the module's string
table, written apart from the list in STRING_TABLE (tests/StringTable.inc):
each title at its titleId, each parameter name at the ids from its
firstParameterId on, and every expression string of the table claimed by
exactly one expression. Then the reader is run on copies of the committed list
made wrong in one way each (a row out of position, a row missing or repeated,
a row that does not read), in a project of its own in WORK_DIR: each must
stop the configuration with the list's line and the reason.
"""
import json
import os
import re
import shutil
import subprocess
import sys


def main():
    if len(sys.argv) != 5:
        print("usage: expression_list_check.py SOURCE_DIR EXPRESSIONS STRING_TABLE WORK_DIR", file=sys.stderr)
        return 2
    source, expressions_json, string_table, work = (os.path.abspath(a) for a in sys.argv[1:])
    failures = []
    try:
        listed = json.load(open(expressions_json, encoding="utf-8"))
        table_text = open(string_table, encoding="utf-8").read()
        list_lines = open(os.path.join(source, "expressions", "ExpressionList.inc"), encoding="utf-8").read()
    except (OSError, ValueError) as error:
        print(f"expression_list_check: {error}", file=sys.stderr)
        return 2
    failures += check_ids(listed, table_text)
    failures += check_refusals(source, list_lines, work)
    for failure in failures:
        print("FAIL", failure)
    print(f"{'all' if not failures else len(failures)} expression list checks {'passed' if not failures else 'failed'}")
    return 1 if failures else 0


def check_ids(listed, table_text):
    """expressions.json's string ids against the string table written in the tests."""
    table = {int(i): text for i, text in re.findall(r'^GRADIX_STRING\((\d+), "([^"]*)"\)$', table_text, re.M)}
    failures = []
    claimed = {}
    for e in listed["expressions"]:
        ids = [(e["titleId"], e["title"])] + [(e["firstParameterId"] + i, name) for i, name in enumerate(e["parameters"])]
        for string_id, text in ids:
            if table.get(string_id) != text:
                failures.append(f"{e['curve']} names string {string_id} for {text!r}; the module's string table has "
                                f"{table.get(string_id)!r} there")
            claimed.setdefault(string_id, []).append(e["curve"])
    for string_id, curves in sorted(claimed.items()):
        if len(curves) > 1:
            failures.append(f"string {string_id} is claimed by {', '.join(curves)}")
    unclaimed = [i for i in table if i >= listed["titleIdBase"] and i not in claimed]
    if unclaimed:
        failures.append(f"no expression names the strings {unclaimed} of the module's string table")
    if not listed["expressions"]:
        failures.append("expressions.json lists no expression")
    return failures


def rows(text):
    """The list's lines, and the indexes of its expression rows."""
    lines = text.split("\n")
    return lines, [i for i, line in enumerate(lines) if line.startswith("GRADIX_EXPRESSION(")]


def exchanged(text):
    lines, at = rows(text)
    lines[at[1]], lines[at[2]] = lines[at[2]], lines[at[1]]
    return "\n".join(lines), at[1] + 1, "position 2 where 1 belongs"


def repeated(text):
    lines, at = rows(text)
    lines.insert(at[3], lines[at[3]])
    return "\n".join(lines), at[3] + 2, "position 3 where 4 belongs"


def dropped(index):
    def change(text):
        lines, at = rows(text)
        del lines[at[index]]
        return "\n".join(lines), at[index] + 1, f"position {index + 1} where {index} belongs"
    return change


def edited(index, old, new, reason):
    def change(text):
        lines, at = rows(text)
        if old not in lines[at[index]]:
            raise ValueError(f"row {index} holds no {old!r}")
        lines[at[index]] = lines[at[index]].replace(old, new, 1)
        return "\n".join(lines), at[index] + 1, reason
    return change


def no_rows(text):
    lines, at = rows(text)
    return "\n".join(line for i, line in enumerate(lines) if i not in at), None, "lists no expression"


REFUSALS = [
    ("two rows exchanged", exchanged),
    ("a row repeated", repeated),
    ("a row missing", dropped(5)),
    ("the first row missing", dropped(0)),
    ("a position past the end", edited(27, "GRADIX_EXPRESSION(27,", "GRADIX_EXPRESSION(28,",
                                                              "position 28 where 27 belongs")),
    ("a shape misspelt", edited(20, ", Overshoot,", ", Overshot,", "unreadable row")),
    ("a row indented", edited(4, "GRADIX_EXPRESSION(", " GRADIX_EXPRESSION(", "unreadable line")),
    ("an empty formula", edited(26, '"t", ', '"", ', "Linear needs a formula and a description")),
    ("a quote in a text", edited(26, '"t", ', '"t\\"", ', "unreadable row")),
    ("no rows at all", no_rows),
]


def check_refusals(source, list_text, work):
    """Each wrong list stops the configuration, and the committed one does not."""
    shutil.rmtree(work, ignore_errors=True)
    failures = []
    for n, (what, change) in enumerate([("the committed list", None)] + REFUSALS):
        project = os.path.join(work, str(n))
        os.makedirs(os.path.join(project, "expressions"))
        with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
            f.write(f"cmake_minimum_required(VERSION 3.25)\nproject(ExpressionListCheck LANGUAGES NONE)\n"
                    f"include(\"{os.path.join(source, 'cmake', 'ExpressionList.cmake')}\")\n")
        try:
            text, line, reason = change(list_text) if change else (list_text, None, None)
        except (IndexError, ValueError) as error:
            failures.append(f"{what}: the committed list cannot be changed so ({error})")
            continue
        with open(os.path.join(project, "expressions", "ExpressionList.inc"), "w", encoding="utf-8") as f:
            f.write(text)
        result = subprocess.run(["cmake", "-S", project, "-B", os.path.join(project, "build")],
                                capture_output=True, text=True, timeout=60)
        said = " ".join(result.stderr.split())
        if change is None:
            if result.returncode != 0:
                failures.append(f"{what} is refused: {said[-400:]}")
        elif result.returncode == 0:
            failures.append(f"{what}: the reader takes the list")
        elif reason not in said or line is not None and f"ExpressionList.inc:{line}:" not in said:
            failures.append(f"{what}: refused, but not with line {line} and {reason!r}: {said[-400:]}")
    shutil.rmtree(work, ignore_errors=True)
    return failures


if __name__ == "__main__":
    sys.exit(main())
