#!/usr/bin/python3
"""Checks of gradix verify, in two parts.

    verify_check.py tool OUT_DIR GRADIX...
        The command on one build: the digests it refuses to compare, a
        difference in one block, and how --out writes. GRADIX is the command
        that starts the tool: the program, or the emulator list followed by
        gradix.exe.

    verify_check.py builds NATIVE_GRADIX OUT_DIR WINDOWS_COMMAND...
        The sampled form across the two builds: every 4096th time pattern and
        the special values through the native module and through Gradix.mfx
        under Wine, then the comparison.

In the builds part every expression must agree on every input, with one
exception that the comparison lists: a Back curve given a NaN time and a NaN
overshoot at once, where which of the two NaNs comes back depends on each
compiler's choice of operand order.
"""
import os
import re
import struct
import subprocess
import sys

BACK_CURVES = {"InBack(", "OutBack(", "InOutBack("}

# The digest file as gradix verify writes it (little-endian): magic, mode,
# inputs fingerprint, 32 bytes of platform, the number of expressions, then
# for each its position and 65,536 block digests of 8 bytes; then the number
# of recorded blocks, each as position, block, count and count result words.
HEADER = struct.Struct("<8sIQ32s")
BLOCKS = 65536
SAMPLED = 1


def run(command, cwd=None):
    result = subprocess.run(command, capture_output=True, text=True, timeout=600, cwd=cwd)
    return result.returncode, result.stdout, result.stderr


def is_nan(bits):
    return (int(bits, 16) & 0x7FFFFFFF) > 0x7F800000


class Digest:
    """A digest file of one expression, as bytes the checks can change."""

    folder = "."

    def __init__(self, path):
        with open(os.path.join(self.folder, path), "rb") as f:
            self.data = bytearray(f.read())

    def block_offset(self, block):
        return HEADER.size + 4 + 4 + 8 * block  # after the count and the position

    def recorded_offset(self):
        return self.block_offset(BLOCKS)

    def write(self, path):
        with open(os.path.join(self.folder, path), "wb") as f:
            f.write(self.data)


def tool_part(out, gradix):
    failures = []

    def check(name, condition, detail):
        if not condition:
            failures.append(f"{name}: {detail}")

    # The files are named relative to OUT_DIR, where the tool runs: a path
    # that starts with / is no path to a Windows program.
    def verify(args):
        return run(gradix + ["verify"] + args, cwd=out)

    def path(name):
        return name

    for name in os.listdir(out):
        if name.endswith(".digest") or name.startswith("."):
            os.remove(os.path.join(out, name))

    Digest.folder = out
    # Digests to work on: one expression, another, and both.
    for name, curves in [("inquad", ["InQuad"]), ("outquad", ["OutQuad"]), ("both", ["InQuad", "OutQuad"])]:
        status, stdout, stderr = verify(["--sample", "--curves"] + curves + ["--out", path(name + ".digest")])
        if status != 0:
            sys.exit(f"verify_check: verify --sample --curves {' '.join(curves)} gave {status}: {stderr}")
    inquad = Digest(path("inquad.digest"))
    magic, mode, inputs, platform = HEADER.unpack_from(inquad.data)
    check("digest header", magic == b"GRADXVF2" and mode == SAMPLED, f"magic {magic!r}, mode {mode}")

    # Files the comparison must refuse. Each a copy of inquad.digest changed
    # in one way, and the phrase of the one line that says why.
    trailing = Digest(path("inquad.digest"))
    trailing.data += b"\0"
    trailing.write(path("trailing.digest"))
    short = Digest(path("inquad.digest"))
    del short.data[-4:]
    short.write(path("short.digest"))
    empty = Digest(path("inquad.digest"))
    empty.data = empty.data[: HEADER.size] + struct.pack("<II", 0, 0)
    empty.write(path("empty.digest"))
    full = Digest(path("inquad.digest"))
    struct.pack_into("<I", full.data, 8, 0)
    full.write(path("full.digest"))
    other_inputs = Digest(path("inquad.digest"))
    struct.pack_into("<Q", other_inputs.data, 12, inputs ^ 1)
    other_inputs.write(path("other-inputs.digest"))
    twice = Digest(path("both.digest"))  # InQuad's position where OutQuad's was
    struct.pack_into("<I", twice.data, twice.block_offset(BLOCKS), struct.unpack_from("<I", twice.data, HEADER.size + 4)[0])
    twice.write(path("twice.digest"))

    a = path("inquad.digest")
    refusals = [
        ([a, path("outquad.digest")], "do not cover the same expressions: only " + a + " has InQuad(; only "
         + path("outquad.digest") + " has OutQuad("),
        ([path("both.digest"), a], "only " + path("both.digest") + " has OutQuad("),
        ([a, path("both.digest")], "only " + path("both.digest") + " has OutQuad("),
        ([a, path("trailing.digest")], "has bytes after its end"),
        ([a, path("short.digest")], "ends too soon"),
        ([path("empty.digest"), path("empty.digest")], "holds no expressions"),
        ([a, path("full.digest")], "holds a sampled run and " + path("full.digest") + " a full run"),
        ([a, path("other-inputs.digest")], "was made of other inputs"),
        ([path("twice.digest"), path("both.digest")], "lists its expressions out of order"),
    ]
    for files, phrase in refusals:
        status, stdout, stderr = verify(["--compare"] + files)
        check("compare " + " ".join(os.path.basename(f) for f in files),
              status == 2 and stdout == "" and stderr.count("\n") == 1 and phrase in stderr,
              f"status {status}, stdout {stdout!r}, stderr {stderr!r}; wanted 2 and '{phrase}' alone")

    # A reference that does not fit the run is refused before any work.
    for args, phrase in [
        (["--sample", "--curves", "OutQuad", "--reference", a], "only this run has OutQuad("),
        (["--sample", "--reference", a], "only this run has InOutQuad("),
        (["--curves", "InQuad", "--reference", a], "holds a sampled run and this run a full run"),
    ]:
        status, stdout, stderr = verify(args)
        check("verify " + " ".join(args), status == 2 and stdout == "" and stderr.count("\n") == 1 and phrase in stderr,
              f"status {status}, stdout {stdout!r}, stderr {stderr!r}; wanted 2 and '{phrase}' alone")

    # One block that differs. Block 0x3f00 of InQuad starts at the time
    # 0x3f000000 = 0.5, whose result is 0.25 = 0x3e800000. A run against a
    # reference whose digest of that block is off records the block's
    # results; then B's digest and its first result are made one bit off.
    block = 0x3F00
    off = Digest(a)
    offset = off.block_offset(block)
    struct.pack_into("<Q", off.data, offset, struct.unpack_from("<Q", off.data, offset)[0] ^ 1)
    off.write(path("off.digest"))
    status, stdout, stderr = verify(["--sample", "--curves", "InQuad", "--reference", path("off.digest"),
                                     "--out", path("recorded.digest")])
    check("record one block", status == 0 and "1 blocks differ from" in stderr, f"status {status}, stderr {stderr!r}")
    b = Digest(path("recorded.digest"))
    recorded = b.recorded_offset()
    check("one recorded block", struct.unpack_from("<IIII", b.data, recorded)[:3] == (1, 0, block),
          f"recorded {struct.unpack_from('<IIII', b.data, recorded)}")
    check("first recorded result", struct.unpack_from("<I", b.data, recorded + 16)[0] == 0x3E800000,
          f"{struct.unpack_from('<I', b.data, recorded + 16)[0]:#010x}, not InQuad(0.5) = 0x3e800000")
    struct.pack_into("<Q", b.data, b.block_offset(block), struct.unpack_from("<Q", b.data, b.block_offset(block))[0] ^ 1)
    struct.pack_into("<I", b.data, recorded + 16, 0x3E800001)
    b.write(path("b.digest"))
    status, stdout, stderr = verify(["--compare", a, path("b.digest")])
    lines = stdout.splitlines()
    check("compare one block", status == 1 and stderr == "" and lines[2:] == [
        "InQuad(        differs in 1 of 256 ranges (1 blocks)",
        "  time 0x3f000000 (0.5): A 0x3e800000 (0.25), B 0x3e800001 (0.25000003), 1 unit in the last place",
        "1 of 1 expressions differ",
    ], f"status {status} (wanted 1), stdout {stdout!r}, stderr {stderr!r}")
    # Without B's results the block is still named.
    status, stdout, stderr = verify(["--compare", path("b.digest"), a])
    check("compare one block unrecorded", status == 1 and
          "  block 16128: B recorded no results; run B again with --reference A to list the inputs\n" in stdout,
          f"status {status} (wanted 1), stdout {stdout!r}, stderr {stderr!r}")
    status, stdout, stderr = verify(["--compare", a, a])
    check("compare the same", status == 0 and stdout.splitlines()[2:] == [
        "InQuad(        agrees on every input", "0 of 1 expressions differ"], f"status {status}, stdout {stdout!r}")

    if failures:
        print("\n".join(failures))
        print(f"0 passed, {len(failures)} failed")
        sys.exit(1)
    print("all verify tool checks passed")


def builds_part(native, out, windows):
    if not os.access(native, os.X_OK):
        sys.exit(f"verify_check: {native} is missing: build the native preset first (make)")
    os.makedirs(out, exist_ok=True)
    native_digest = os.path.join(out, "native.digest")
    windows_digest = os.path.join(out, "windows.digest")

    def shown(command):
        print("$ " + " ".join(command), flush=True)
        status, stdout, stderr = run(command)
        print(stdout + stderr, end="", flush=True)
        return status, stdout

    if shown([native, "verify", "--sample", "--out", native_digest])[0]:
        sys.exit("verify_check: the native run failed")
    if shown(windows + ["verify", "--sample", "--reference", native_digest, "--out", windows_digest])[0]:
        sys.exit("verify_check: the Windows run failed")
    status, comparison = shown([native, "verify", "--compare", native_digest, windows_digest])
    if status not in (0, 1):
        sys.exit("verify_check: the comparison failed")

    failures = []
    curve = None
    summaries = 0
    for line in comparison.splitlines():
        heading = re.match(r"^(\S+\()\s+(agrees|differs)", line)
        if heading:
            curve = heading.group(1)
            summaries += 1
            if heading.group(2) == "differs" and curve not in BACK_CURVES:
                failures.append(line)
            continue
        difference = re.match(r"^  time (0x[0-9a-f]+) \([^)]*\)(?: overshoot (0x[0-9a-f]+) \([^)]*\))?: A ", line)
        if difference and curve in BACK_CURVES:
            time, overshoot = difference.groups()
            both_nan = overshoot and is_nan(time) and is_nan(overshoot)
            if not (both_nan and line.endswith("both NaN, with other payloads")):
                failures.append(curve + line)
        elif line.startswith("  "):
            failures.append(curve + line)
    expressions = expression_count()
    if summaries != expressions:
        failures.append(f"the comparison spoke of {summaries} expressions, not {expressions}")
    if failures:
        print("differences that must not be:")
        for f in failures:
            print("  " + f)
        print("0 passed, 1 failed")
        sys.exit(1)
    print("1 passed, 0 failed")


def expression_count():
    """The number of rows of the expression list."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "expressions", "ExpressionList.inc")
    with open(source) as f:
        return sum(1 for line in f if line.startswith("GRADIX_EXPRESSION("))


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "tool":
        out = os.path.abspath(sys.argv[2])
        os.makedirs(out, exist_ok=True)
        gradix = sys.argv[3:]
        gradix[-1] = os.path.abspath(gradix[-1])
        tool_part(out, gradix)
    elif len(sys.argv) >= 5 and sys.argv[1] == "builds":
        builds_part(sys.argv[2], os.path.abspath(sys.argv[3]), sys.argv[4:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
