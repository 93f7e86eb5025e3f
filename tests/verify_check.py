#!/usr/bin/python3
"""The sampled form of gradix verify across the two builds: every 4096th time
pattern and the special values through the native module and through
Gradix.mfx under Wine, then the comparison.

    verify_check.py NATIVE_GRADIX OUT_DIR WINDOWS_COMMAND...

Every expression must agree on every input, with two exceptions that the
comparison lists: the curves that call the C runtime's cos, sin or pow(2, g)
(glibc against Wine's msvcrt), and a Back curve given a NaN time and a NaN
overshoot at once, where which of the two NaNs comes back depends on each
compiler's choice of operand order.
"""
import os
import re
import subprocess
import sys

RUNTIME_CURVES = {"InSine(", "OutSine(", "InOutSine(", "InExp(", "OutExp(", "InOutExp("}
BACK_CURVES = {"InBack(", "OutBack(", "InOutBack("}


def run(command):
    print("$ " + " ".join(command), flush=True)
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(result.stdout, end="", flush=True)
    return result


def is_nan(bits):
    return (int(bits, 16) & 0x7FFFFFFF) > 0x7F800000


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    native, out = sys.argv[1], os.path.abspath(sys.argv[2])
    windows = sys.argv[3:]
    if not os.access(native, os.X_OK):
        sys.exit(f"verify_check: {native} is missing: build the native preset first (make)")
    os.makedirs(out, exist_ok=True)
    native_digest = os.path.join(out, "native.digest")
    windows_digest = os.path.join(out, "windows.digest")
    if run([native, "verify", "--sample", "--out", native_digest]).returncode:
        sys.exit("verify_check: the native run failed")
    if run(windows + ["verify", "--sample", "--reference", native_digest, "--out", windows_digest]).returncode:
        sys.exit("verify_check: the Windows run failed")
    comparison = run([native, "verify", "--compare", native_digest, windows_digest])
    if comparison.returncode not in (0, 1):
        sys.exit("verify_check: the comparison failed")

    failures = []
    curve = None
    summaries = 0
    for line in comparison.stdout.splitlines():
        heading = re.match(r"^(\S+\()\s+(agrees|differs)", line)
        if heading:
            curve = heading.group(1)
            summaries += 1
            if heading.group(2) == "differs" and curve not in RUNTIME_CURVES | BACK_CURVES:
                failures.append(line)
            continue
        difference = re.match(r"^  time (0x[0-9a-f]+) \([^)]*\)(?: overshoot (0x[0-9a-f]+) \([^)]*\))?: A ", line)
        if difference and curve in BACK_CURVES:
            time, overshoot = difference.groups()
            both_nan = overshoot and is_nan(time) and is_nan(overshoot)
            if not (both_nan and line.endswith("both NaN, with other payloads")):
                failures.append(curve + line)
        elif line.startswith("  ") and curve not in RUNTIME_CURVES:
            failures.append(curve + line)
    if summaries != 28:
        failures.append(f"the comparison spoke of {summaries} expressions, not 28")
    if failures:
        print("differences that must not be:")
        for f in failures:
            print("  " + f)
        print("0 passed, 1 failed")
        sys.exit(1)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
