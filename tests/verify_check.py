#!/usr/bin/python3
"""Checks of gradix verify, in three parts.

    verify_check.py tool OUT_DIR GRADIX...
        The command on one build: the digests it refuses to compare and a
        difference in one block. (How --out writes is the tool check's, with
        every other command that writes a file.) GRADIX is the command
        that starts the tool: the program, or the emulator list followed by
        gradix.exe.

    verify_check.py builds SOURCE_DIR NATIVE_GRADIX WINDOWS_BUILD_DIR OUT_DIR
        The sampled form across the two builds, by scripts/verify-builds
        --sample run in a checkout of its own in a path with spaces: every
        4096th time pattern and the special values through the native module
        and through Gradix.mfx under Wine. The builds must agree on every
        input and with the committed reference.

    verify_check.py reference EXPRESSIONS REFERENCE RANGES...
        Range tables of builds (gradix verify --ranges) against the committed
        one; each difference is named by build, expression and range.

EXPRESSIONS is the expression list as its reader writes it into a build
tree (expressions.json).
"""
import json
import os
import re
import shutil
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
RANGES = 256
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


def block_digest(values):
    """A block's digest: FNV-1a over its 32-bit result words."""
    h = 0xCBF29CE484222325
    for v in values:
        h = ((h ^ v) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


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
    padded = Digest(path("inquad.digest"))  # a byte after the platform's name and its NUL
    padded.data[20 + len(platform.rstrip(b"\0")) + 1] = ord("E")
    padded.write(path("padded.digest"))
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
        ([a, path("padded.digest")], "names no platform"),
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
    # B's recorded results must hash to B's digest of the block.
    struct.pack_into("<I", b.data, recorded + 16, 0x3E800001)
    b.write(path("b-unhashed.digest"))
    count = struct.unpack_from("<I", b.data, recorded + 12)[0]
    struct.pack_into("<Q", b.data, b.block_offset(block),
                     block_digest(struct.unpack_from(f"<{count}I", b.data, recorded + 16)))
    b.write(path("b.digest"))
    # And A's, evaluated again by the module of the comparison, must hash to
    # A's: a module that is not the one that wrote A is refused.
    not_a = Digest(a)
    struct.pack_into("<Q", not_a.data, not_a.block_offset(block), block_digest([0x3E800000] * count))
    not_a.write(path("not-a.digest"))
    for files, phrase in [([a, path("b-unhashed.digest")], "records results of block 16128 of InQuad( that do not hash"),
                          ([path("not-a.digest"), path("b.digest")], "is not the one that wrote not-a.digest (block 16128")]:
        status, stdout, stderr = verify(["--compare"] + files)
        check("compare " + " ".join(files), status == 2 and stdout == "" and phrase in stderr,
              f"status {status}, stdout {stdout!r}, stderr {stderr!r}; wanted 2 and '{phrase}'")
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
    # Every block differs: the results of the first 16 of the expression are
    # recorded, in bounded memory, and the comparison says so of the rest.
    changed = Digest(a)
    for i in range(BLOCKS):
        struct.pack_into("<Q", changed.data, changed.block_offset(i), struct.unpack_from("<Q", changed.data,
                                                                                        changed.block_offset(i))[0] ^ 1)
    changed.write(path("changed.digest"))
    status, stdout, stderr = verify(["--sample", "--curves", "InQuad", "--reference", path("changed.digest"),
                                     "--out", path("bounded.digest")])
    bounded = Digest(path("bounded.digest"))
    at, blocks = bounded.recorded_offset() + 4, []
    for _ in range(struct.unpack_from("<I", bounded.data, bounded.recorded_offset())[0]):
        position, number, count = struct.unpack_from("<III", bounded.data, at)
        blocks.append(number)
        at += 12 + 4 * count
    check("record the first blocks", status == 0 and "65536 blocks differ from changed.digest; the results of 16 "
          "were recorded" in stderr and blocks == list(range(16)), f"status {status}, stderr {stderr!r}, blocks {blocks}")
    status, stdout, stderr = verify(["--compare", path("changed.digest"), path("bounded.digest")])
    check("compare beyond the recorded blocks", status == 2 and "is not the one that wrote" in stderr,
          f"status {status}, stderr {stderr!r}")
    # A file that records more blocks of an expression than a run does is refused.
    off16 = Digest(a)
    struct.pack_into("<Q", off16.data, off16.block_offset(16), struct.unpack_from("<Q", off16.data,
                                                                                  off16.block_offset(16))[0] ^ 1)
    off16.write(path("off16.digest"))
    verify(["--sample", "--curves", "InQuad", "--reference", path("off16.digest"), "--out", path("rec16.digest")])
    rec16 = Digest(path("rec16.digest"))
    seventeen = Digest(path("bounded.digest"))
    seventeen.data[seventeen.recorded_offset() + 4:] = seventeen.data[seventeen.recorded_offset() + 4:] + \
        rec16.data[rec16.recorded_offset() + 4:]
    struct.pack_into("<I", seventeen.data, seventeen.recorded_offset(), 17)
    seventeen.write(path("seventeen.digest"))
    status, stdout, stderr = verify(["--compare", a, path("seventeen.digest")])
    check("compare 17 recorded blocks", status == 2 and "records more blocks of InQuad( than a run records" in stderr,
          f"status {status}, stderr {stderr!r}")
    for i in range(16, BLOCKS):  # as B would be had they all differed
        struct.pack_into("<Q", bounded.data, bounded.block_offset(i), struct.unpack_from(
            "<Q", bounded.data, bounded.block_offset(i))[0] ^ 1)
    bounded.write(path("bounded.digest"))
    status, stdout, stderr = verify(["--compare", a, path("bounded.digest")])
    check("compare beyond the recorded blocks", status == 1 and
          "  block 16: B recorded the results of the first 16 differing blocks alone\n" in stdout,
          f"status {status}, stdout {stdout[:300]!r}, stderr {stderr!r}")
    status, stdout, stderr = verify(["--compare", a, a])
    check("compare the same", status == 0 and stdout.splitlines()[2:] == [
        "InQuad(        agrees on every input", "0 of 1 expressions differ"], f"status {status}, stdout {stdout!r}")


    if failures:
        print("\n".join(failures))
        print(f"0 passed, {len(failures)} failed")
        sys.exit(1)
    print("all verify tool checks passed")


def read_ranges(path):
    """The first line of a range table and each expression's 256 range digests, by title."""
    with open(path) as f:
        lines = f.read().splitlines()
    if not lines:
        return "", {}
    ranges, title = {}, None
    for line in lines[1:]:
        numbered = re.match(r"^  (\d{3}):((?: [0-9a-f]{16})+)$", line)
        if numbered and title is not None:
            first, digests = int(numbered.group(1)), numbered.group(2).split()
            if first != len(ranges[title]):
                raise ValueError(f"{path}: {title} numbers its ranges out of order at {first}")
            ranges[title] += digests
        elif re.match(r"^\S+\($", line):
            title = line
            ranges[title] = []
        else:
            raise ValueError(f"{path}: cannot read the line {line!r}")
    return lines[0], ranges


def reference_part(expressions_file, reference, tables):
    """Each build's range table against the committed one: every expression,
    every range, and the mode and inputs they were made of."""
    want_heading, want = read_ranges(reference)
    expressions = expression_count(expressions_file)
    failures = []
    if len(want) != expressions or any(len(r) != RANGES for r in want.values()):
        failures.append(f"{reference} does not hold {RANGES} ranges of each of the {expressions} expressions")
    for table in tables:
        build = os.path.basename(table).removesuffix("-ranges.txt")
        heading, got = read_ranges(table)
        if heading != want_heading:
            failures.append(f"{build}: '{heading}', but the reference is '{want_heading}'")
            continue
        for title, digests in want.items():
            if title not in got:
                failures.append(f"{build}: no {title}")
                continue
            for r, (a, b) in enumerate(zip(digests, got[title])):
                if a != b:
                    where = "" if title in BACK_CURVES else f" (times {r << 24:#010x} to {(r << 24) | 0xFFFFFF:#010x})"
                    failures.append(f"{build}: {title} differs from the reference in range {r}{where}")
        for title in got.keys() - want.keys():
            failures.append(f"{build}: {title} is not in the reference")
    if failures:
        print("\n".join(failures))
        print(f"results that differ from {reference}: if they are meant to, run make reference and commit it with the reason")
        sys.exit(1)
    print(f"{', '.join(os.path.basename(t) for t in tables)}: every range as in {reference}")


# What scripts/verify-builds needs of a checkout, and of its build tree.
CHECKOUT_FILES = ["scripts/verify-builds", "cmake/wine-run", "tests/verify_check.py", "tests/reference/sampled.txt"]
BUILD_FILES = ["native/gradix", "native/Gradix.so", "native/expressions.json", "windows/gradix.exe",
               "windows/Gradix.mfx"]


def builds_part(source, native_gradix, windows_build, out):
    """scripts/verify-builds --sample, run in a checkout of its own whose path
    holds spaces: its files linked into OUT_DIR, the build's programs and
    modules into its build tree. The run must find no difference, between
    the builds or with the reference, stop the Wine server it started and
    make nothing outside the build tree."""
    checkout = os.path.join(out, "a checkout")
    folders = {"native": os.path.dirname(native_gradix), "windows": windows_build}
    for name in CHECKOUT_FILES + ["build/" + f for f in BUILD_FILES]:
        if name.startswith("build/"):
            preset, file = name.split("/")[1:]
            origin = os.path.join(folders[preset], file)
        else:
            origin = os.path.join(source, name)
        if not os.path.isfile(origin):
            sys.exit(f"verify_check: {origin} is missing: build both presets first (make)")
        target = os.path.join(checkout, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.lexists(target):
            os.remove(target)
        try:
            os.link(origin, target)
        except OSError:
            shutil.copy2(origin, target)
    before = {folder: set(os.listdir(folder)) for folder in (out, checkout)}
    results = os.path.join(checkout, "build", "verify run")
    prefix = os.path.join(checkout, "build", "verify-wineprefix")
    wine_run = [os.path.join(checkout, "cmake", "wine-run"), "--prefix=" + prefix]

    def verify_builds():
        command = ["/bin/sh", os.path.join(checkout, "scripts", "verify-builds"), "--sample", "--threads", "2", results]
        print("$ " + " ".join(command), flush=True)
        result = subprocess.run(command, capture_output=True, text=True, timeout=600, cwd=out)
        print(result.stdout + result.stderr, end="", flush=True)
        if result.returncode != 0:
            failures.append(f"scripts/verify-builds --sample gave status {result.returncode}, not 0")
        if result.stderr.count(" on 2 threads\n") != 2:
            failures.append("scripts/verify-builds --threads 2 did not run both builds on 2 threads")

    def server_was_running():  # and is not now
        return subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                              capture_output=True).returncode == 0

    failures = []
    verify_builds()
    if server_was_running():
        failures.append(f"verify-builds left the Wine server it started for {prefix} running")
    comparison = os.path.join(results, "comparison.txt")
    agreeing = 0
    if os.path.isfile(comparison):
        with open(comparison) as f:
            agreeing = sum(1 for line in f if re.match(r"^\S+\(\s+agrees on every input$", line))
    expressions = expression_count(os.path.join(windows_build, "expressions.json"))
    if agreeing != expressions:
        failures.append(f"{comparison}: {agreeing} expressions agree on every input, not {expressions}")
    for folder, names in before.items():
        made = set(os.listdir(folder)) - names
        if made:
            failures.append(f"verify-builds made {sorted(made)} in {folder}, outside the build tree")
    if not os.path.isdir(os.path.join(prefix, "drive_c")):
        failures.append(f"no Wine prefix at {prefix}")
    # A server that ran before the script is left running.
    subprocess.run(wine_run + ["--start"], check=True)
    verify_builds()
    if not server_was_running():
        failures.append(f"verify-builds stopped a Wine server for {prefix} that it had not started")
    if failures:
        print("\n".join(failures))
        print("0 passed, 1 failed")
        sys.exit(1)
    print("1 passed, 0 failed")


def expression_count(expressions_file):
    """The number of expressions of the list, as its reader wrote it."""
    with open(expressions_file, encoding="utf-8") as f:
        return len(json.load(f)["expressions"])


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "tool":
        out = os.path.abspath(sys.argv[2])
        os.makedirs(out, exist_ok=True)
        gradix = sys.argv[3:]
        gradix[-1] = os.path.abspath(gradix[-1])
        tool_part(out, gradix)
    elif len(sys.argv) == 6 and sys.argv[1] == "builds":
        builds_part(*(os.path.abspath(a) for a in sys.argv[2:]))
    elif len(sys.argv) >= 5 and sys.argv[1] == "reference":
        reference_part(sys.argv[2], sys.argv[3], sys.argv[4:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
