#!/usr/bin/python3
"""Checks of gradix verify, in three parts.

    verify_check.py tool OUT_DIR GRADIX...
        The command on one build: the digests it refuses to compare and a
        difference in one block. (How --out writes is the tool check's, with
        every other command that writes a file.) GRADIX is the command
        that starts the tool: the program, or the emulator list followed by
        gradix.exe.

    verify_check.py builds SOURCE_DIR NATIVE_GRADIX WINDOWS_BUILD_DIR WASM_BUILD_DIR OUT_DIR
        The sampled form across the three builds, by scripts/verify-builds
        --sample run in a checkout of its own in a path with spaces: every
        4096th time pattern and the special values through the native module,
        through Gradix.mfx under Wine and through Curves.wasm under Node.js.
        The builds must agree on every input and with the committed reference.

    verify_check.py reference EXPRESSIONS REFERENCE RANGES...
        Range tables of builds (gradix verify --ranges) against the committed
        one; each difference is named by build, expression and range.

    verify_check.py browser SOURCE_DIR NATIVE_GRADIX CURVES_WASM OUT_DIR NODE
        The browser build's sampled digest (browser/verify-wasm.mjs under
        Node.js) against the committed reference, read by the native gradix
        verify --ranges; Curves.wasm's one export and no import; and a
        digest made of other inputs than gradix verify's is refused.

    verify_check.py proof SOURCE_DIR OUT_DIR
        scripts/proof.py on trees made for each verdict (proven; not proven,
        and why; no receipt) and on receipts that are not receipts.

    verify_check.py recheck SOURCE_DIR OUT_DIR
        scripts/verify-builds in a checkout of stand-ins for the programs:
        a full run that agrees writes the receipt of the files it ran; one in
        which a module or Curves.wasm changes meanwhile writes none, nor does
        a sampled run.

EXPRESSIONS is the expression list as its reader writes it into a build
tree (expressions.json).
"""
import hashlib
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
CHECKOUT_FILES = ["scripts/verify-builds", "cmake/wine-run", "tests/verify_check.py", "tests/reference/sampled.txt",
                  "browser/verify-wasm.mjs"]
BUILD_FILES = ["native/gradix", "native/Gradix.so", "native/expressions.json", "windows/gradix.exe",
               "windows/Gradix.mfx", "wasm/Curves.wasm"]


def builds_part(source, native_gradix, windows_build, wasm_build, out):
    """scripts/verify-builds --sample, run in a checkout of its own whose path
    holds spaces: its files linked into OUT_DIR, the build's programs and
    modules into its build tree. The run must find no difference, between
    the builds or with the reference, stop the Wine server it started and
    make nothing outside the build tree."""
    checkout = os.path.join(out, "a checkout")
    folders = {"native": os.path.dirname(native_gradix), "windows": windows_build, "wasm": wasm_build}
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
        if "native-ranges.txt, windows-ranges.txt, wasm-ranges.txt: every range as in " not in result.stdout:
            failures.append("scripts/verify-builds --sample did not hold the three builds' ranges to the reference")
        if result.stderr.count(" on 2 threads\n") != 3:
            failures.append("scripts/verify-builds --threads 2 did not run the three builds on 2 threads")

    def server_was_running():  # and is not now
        return subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                              capture_output=True).returncode == 0

    failures = []
    verify_builds()
    if server_was_running():
        failures.append(f"verify-builds left the Wine server it started for {prefix} running")
    expressions = expression_count(os.path.join(windows_build, "expressions.json"))
    for name in ("comparison.txt", "wasm-comparison.txt"):
        comparison = os.path.join(results, name)
        agreeing = 0
        if os.path.isfile(comparison):
            with open(comparison) as f:
                agreeing = sum(1 for line in f if re.match(r"^\S+\(\s+agrees on every input$", line))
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


def report(failures, passed):
    """The closing line of a part; status 1 if anything failed."""
    if failures:
        print("\n".join(failures))
    print(f"{passed - len(failures) if passed > len(failures) else 0} passed, {len(failures)} failed")
    if failures:
        sys.exit(1)


def browser_part(source, native_gradix, curves_wasm, out, node):
    """The sampled digest of Curves.wasm against the committed reference."""
    failures = []
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    expressions = os.path.join(os.path.dirname(native_gradix), "expressions.json")
    program = os.path.join(source, "browser", "verify-wasm.mjs")

    # What the page may rely on: one export, evaluate, and nothing to import.
    status, stdout, stderr = run([node, "-e", "const m = new WebAssembly.Module(require('fs').readFileSync("
                                  "process.argv[1])); console.log(JSON.stringify([WebAssembly.Module.imports(m), "
                                  "WebAssembly.Module.exports(m)]))", curves_wasm])
    if stdout.strip() != '[[],[{"name":"evaluate","kind":"function"}]]':
        failures.append(f"{curves_wasm}: imports and exports {stdout.strip()} {stderr.strip()}, "
                        "not one function evaluate and nothing else")

    # The export at a few inputs, the NaN rule's cases among them: a NaN
    # time wins, quieted; then a Back curve's NaN overshoot, quieted; else
    # the NaN a curve makes is x86's 0xffc00000. One-parameter curves ignore
    # the overshoot; a position past the list traps.
    cases = [
        (0, 0x3F000000, 0x7FC00001, 0x3E800000),   # InQuad(0.5) = 0.25, overshoot ignored
        (20, 0x3F000000, 0x40000000, 0xBE000000),  # InBack(0.5, 2) = -0.125
        (23, 0x3F000000, 0, 0x3F440000),           # OutBounce(0.5) = 0.765625
        (26, 0x80000000, 0, 0x00000000),           # Linear(-0) = +0
        (26, 0x7F800001, 0, 0x7FC00001),           # a signalling NaN time, quieted
        (20, 0x7FC12345, 0x7FC00000, 0x7FC12345),  # two NaNs: the time's
        (21, 0xFFBFFFFF, 0x7F8271F4, 0xFFFFFFFF),  # two NaNs, the time's signalling
        (20, 0x3F000000, 0x7F800001, 0x7FC00001),  # the overshoot's NaN, quieted
        (17, 0x3FC00000, 0x7FC00001, 0xFFC00000),  # InCirc(1.5): its own NaN, not the ignored overshoot's
        (11, 0x7F800000, 0, 0xFFC00000),           # InSine(inf)
        (20, 0x7F800000, 0x3F800000, 0xFFC00000),  # InBack(inf, 1): inf - inf
    ]
    script = ("const e = new WebAssembly.Instance(new WebAssembly.Module(require('fs').readFileSync(process.argv[1])))"
              ".exports.evaluate; const out = JSON.parse(process.argv[2]).map(([p, t, s]) => e(p, t, s) >>> 0);"
              "try { e(28, 0, 0); out.push('no trap'); } catch (error) { out.push(String(error)); }"
              "console.log(JSON.stringify(out))")
    status, stdout, stderr = run([node, "-e", script, curves_wasm, json.dumps([c[:3] for c in cases])])
    try:
        got = json.loads(stdout)
    except ValueError:
        got = [None] * (len(cases) + 1)
    for (position, time, overshoot, want), bits in zip(cases, got):
        if bits != want:
            failures.append(f"evaluate({position}, {time:#010x}, {overshoot:#010x}) gave "
                            f"{bits if bits is None else hex(bits)}, not {want:#010x}")
    if got[-1] != "RuntimeError: unreachable":
        failures.append(f"evaluate(28, 0, 0) gave {got[-1]!r}, not the trap 'RuntimeError: unreachable'")

    def digest(program, name):
        path = os.path.join(out, name + ".digest")
        command = [node, program, "--sample", "--threads", "2", "--out", path, expressions, curves_wasm]
        status, stdout, stderr = run(command)
        if status != 0 or not os.path.isfile(path):
            failures.append(f"{' '.join(command)} gave status {status}: {stderr.strip()}")
            return None, ""
        status, ranges, stderr = run([native_gradix, "verify", "--ranges", path])
        return status, ranges if status == 0 else stderr

    status, ranges = digest(program, "wasm")
    if status == 0:
        table = os.path.join(out, "wasm-ranges.txt")
        with open(table, "w") as f:
            f.write(ranges)
        result = subprocess.run([sys.executable, os.path.abspath(__file__), "reference", expressions,
                                 os.path.join(source, "tests", "reference", "sampled.txt"), table],
                                capture_output=True, text=True)
        print(result.stdout, end="")
        if result.returncode != 0:
            failures.append("the browser build's sampled ranges differ from tests/reference/sampled.txt")
    elif status is not None:
        failures.append(f"gradix verify --ranges refused the browser build's digest: {ranges.strip()}")

    # Refusals leave nothing; a signal during the work removes the temporary
    # file.
    for args, phrase in ((["--frob"], "unknown option '--frob'"), (["--threads", "0"], "--threads takes 1 to 1024"),
                         (["--out", os.path.join(out, "no folder", "x.digest")], "no such folder")):
        status, stdout, stderr = run([node, program, "--sample", *args, expressions, curves_wasm] +
                                     ([] if "--out" in args else ["--out", os.path.join(out, "x.digest")]))
        if status != 2 or stdout or stderr.count("\n") != 1 or phrase not in stderr:
            failures.append(f"verify-wasm.mjs {' '.join(args)} gave status {status}, stdout {stdout!r}, "
                            f"stderr {stderr!r}; wanted 2 and '{phrase}' alone")
    interrupted = os.path.join(out, "interrupted")
    os.makedirs(interrupted)
    process = subprocess.Popen([node, program, "--threads", "1", "--out", os.path.join(interrupted, "x.digest"),
                                expressions, curves_wasm], stderr=subprocess.PIPE, text=True)
    process.stderr.readline()  # "verifying ...": the work has begun
    process.terminate()
    status = process.wait(timeout=60)
    if status != 143 or os.listdir(interrupted):
        failures.append(f"verify-wasm.mjs ended by SIGTERM gave status {status} and left {os.listdir(interrupted)}")

    # The program's inputs are its own copy of gradix verify's: one special
    # time changed there must make its digest one that gradix refuses.
    with open(program, encoding="utf-8") as f:
        text = f.read()
    changed = os.path.join(out, "verify-wasm-changed.mjs")
    with open(changed, "w", encoding="utf-8") as f:
        f.write(text.replace("0x3f7ffffe,", "0x3f7ffffd,", 1))
    status, said = digest(changed, "changed")
    if status is not None and (status != 2 or "was made of other inputs" not in said):
        failures.append(f"a digest made of other inputs: gradix verify --ranges gave {status}, {said.strip()[:200]!r}")
    report(failures, 19)


def proof_part(source, out):
    """scripts/proof.py: each verdict's words on a tree made for it, and one
    line with status 2 for whatever is not a verdict."""
    proof = [sys.executable, os.path.join(source, "scripts", "proof.py")]
    shutil.rmtree(out, ignore_errors=True)
    tree = {}
    for preset, name in (("native", "Gradix.so"), ("windows", "Gradix.mfx"), ("wasm", "Curves.wasm"),
                         ("reference", "full.txt"), ("other", "full.txt")):
        os.makedirs(os.path.join(out, preset))
        tree[preset] = os.path.join(out, preset, name)
        with open(tree[preset], "w") as f:
            f.write(f"the {preset} {name}\n")
    digest = {preset: hashlib.sha256(open(path, "rb").read()).hexdigest() for preset, path in tree.items()}
    builds = [os.path.dirname(tree[p]) for p in ("native", "windows", "wasm")]
    for build in builds:  # the tools a receipt names, as CMake records them
        os.makedirs(os.path.join(build, "CMakeFiles", "3.25.1"))
        with open(os.path.join(build, "CMakeFiles", "3.25.1", "CMakeCXXCompiler.cmake"), "w") as f:
            f.write('set(CMAKE_CXX_COMPILER "/usr/bin/c++")\nset(CMAKE_LINKER "/usr/bin/ld")\n')
    failures = []

    def receipt(name, lines=None, data=None):
        path = os.path.join(out, name)
        if data is None:
            data = ("# a receipt\n" + "".join(f"{key}: {value}\n" for key, value in lines)).encode()
        with open(path, "wb") as f:
            f.write(data)
        return path

    def sums(**changes):
        facts = {"Gradix.so": digest["native"], "Gradix.mfx": digest["windows"], "Curves.wasm": digest["wasm"],
                 "full.txt": digest["reference"]}
        facts.update(changes)
        return [(key, f"sha256 {value}") for key, value in facts.items() if value is not None]

    def expect(name, command, status, stdout, stderr):
        got = run(proof + command)
        if got != (status, stdout, stderr):
            failures.append(f"{name}: proof.py {' '.join(command)} gave status {got[0]}, stdout {got[1]!r}, "
                            f"stderr {got[2]!r}; wanted {status}, {stdout!r}, {stderr!r}")

    def status_lines(*verdicts):
        def proven(verdict):  # "PATH is the proven NAME", where a path may hold spaces
            module, _, name = verdict.rpartition(" is the proven ")
            return bool(module) and os.path.basename(module) == name
        return "".join(f"proof: {v}\n" if proven(v) else f"proof: {v}; run make verify before a release\n"
                       for v in verdicts)

    proven = [f"{tree[p]} is the proven {os.path.basename(tree[p])}" for p in ("native", "windows", "wasm")]
    reference = tree["reference"]
    # Proven: every file as the receipt names it.
    good = receipt("proven.txt", sums())
    expect("proven", ["status", good, *builds, reference], 0, status_lines(*proven), "")
    for module in (builds[1], tree["windows"], tree["native"], tree["wasm"]):
        expect("proven", ["check", good, module, reference], 0, "", "")
    # No receipt.
    none = os.path.join(out, "no-receipt.txt")
    expect("no receipt", ["status", none, *builds, reference], 0,
           f"proof: there is no proof receipt ({none}); run make verify before a release\n", "")
    expect("no receipt", ["check", none, builds[1], reference], 1, "",
           f"proof: there is no proof receipt ({none})\n")
    # Not proven: a module that is not the proven one, its hash wrong in the
    # last digit alone and both shown whole.
    near = digest["windows"][:-1] + ("0" if digest["windows"][-1] != "0" else "1")
    other_module = receipt("other-module.txt", sums(**{"Gradix.mfx": near}))
    why = f"{tree['windows']} (sha256 {digest['windows']}) is not the proven Gradix.mfx (sha256 {near})"
    expect("another Gradix.mfx", ["status", other_module, *builds, reference], 0,
           status_lines(proven[0], why, proven[2]), "")
    expect("another Gradix.mfx", ["check", other_module, builds[1], reference], 1, "", f"proof: {why}\n")
    # A receipt made against another full.txt proves nothing about this one.
    other_reference = receipt("other-reference.txt", sums(**{"full.txt": digest["other"]}))
    why = f"{reference} (sha256 {digest['reference']}) is not the full.txt of the proof (sha256 {digest['other']})"
    expect("another full.txt", ["status", other_reference, *builds, reference], 0, status_lines(why, why, why), "")
    expect("another full.txt", ["check", other_reference, tree["wasm"], reference], 1, "", f"proof: {why}\n")
    # A receipt from before the browser build was proven proves the modules.
    modules_only = receipt("modules-only.txt", sums(**{"Curves.wasm": None}))
    why = f"{modules_only} names no Curves.wasm: it was written before Curves.wasm was proven"
    expect("no Curves.wasm line", ["status", modules_only, *builds, reference], 0,
           status_lines(proven[0], proven[1], why), "")
    expect("no Curves.wasm line", ["check", modules_only, tree["wasm"], reference], 1, "", f"proof: {why}\n")
    expect("no Curves.wasm line", ["check", modules_only, builds[1], reference], 0, "", "")

    # What write writes is what status then proves, with and without the
    # browser build.
    for name, arguments, lines in (("written.txt", builds, proven), ("written-modules.txt", builds[:2], None)):
        path = os.path.join(out, name)
        got = run(proof + ["write", path, *arguments, reference])
        if got[0] != 0:
            failures.append(f"proof.py write {name} gave {got}")
            continue
        lines = lines or proven[:2] + [f"{path} names no Curves.wasm: it was written before Curves.wasm was proven"]
        expect("written " + name, ["status", path, *builds, reference], 0, status_lines(*lines), "")

    # Not verdicts: one line on standard error and status 2.
    odd = [
        ("not UTF-8", receipt("latin1.txt", data=b"Gradix.so: sha256 caf\xe9\n")),
        ("endless", "/dev/zero"),
        ("no full.txt line", receipt("no-reference.txt", sums(**{"full.txt": None}))),
        ("a short hash", receipt("short-hash.txt", sums(**{"Gradix.so": digest["native"][:63]}))),
        ("not KEY: VALUE", receipt("no-colon.txt", data=b"Gradix.so sha256 0\n")),
        ("a folder", out),
    ]
    for name, path in odd:
        for command in (["status", path, *builds, reference], ["check", path, builds[1], reference]):
            status, stdout, stderr = run(proof + command)
            if status != 2 or stdout or stderr.count("\n") != 1 or not stderr.startswith("proof: "):
                failures.append(f"{name}: proof.py {command[0]} gave status {status}, stdout {stdout!r}, "
                                f"stderr {stderr!r}; wanted 2 and one line")
    for command in ([], ["check", good, reference], ["status", good, *builds[:2], reference],
                    ["write", good, reference], ["prove", good], ["--frob"], ["check", "-x", good, reference]):
        status, stdout, stderr = run(proof + command)
        option = next((c for c in command if c.startswith("-")), None)
        if status != 2 or stdout or stderr.count("\n") != 1 or (option and f"unknown option '{option}'" not in stderr):
            failures.append(f"proof.py {' '.join(command)} gave status {status}, stdout {stdout!r}, "
                            f"stderr {stderr!r}; wanted 2 and one line")
    status, stdout, stderr = run(proof + ["--help"])
    if status != 0 or stderr or not all(f"proof.py {c} RECEIPT" in stdout for c in ("write", "check", "status")):
        failures.append(f"proof.py --help gave status {status}, stdout {stdout[:200]!r}, stderr {stderr!r}")
    report(failures, 24)


# The stand-ins of the recheck: gradix (both builds) writes an empty digest
# for --out, prints the reference for --ranges and agreement for --compare;
# while it writes windows.digest it changes the file that GRADIX_CHANGE
# names, as a rebuild would. wine-run runs the program, and verify-wasm.mjs
# writes its empty digest.
STAND_IN_GRADIX = """#!/bin/sh
case " $* " in
  *" --ranges "*) cat tests/reference/full.txt ;;
  *" --compare "*) echo "InQuad(        agrees on every input" ;;
  *windows.digest*) [ -z "${GRADIX_CHANGE:-}" ] || echo rebuilt >> "$GRADIX_CHANGE" ;;
esac
while [ $# -gt 0 ]; do [ "$1" = --out ] && : > "$2"; shift; done
exit 0
"""
STAND_IN_WINE_RUN = """#!/bin/sh
case $1 in --prefix=*) shift ;; esac
case $1 in --start | --stop) exit 0 ;; esac
exec "$@"
"""
STAND_IN_VERIFY_WASM = """import { writeFileSync } from "node:fs";
writeFileSync(process.argv[process.argv.indexOf("--out") + 1], "");
"""


def recheck_part(source, out):
    """verify-builds hashes the modules and Curves.wasm before the run and
    again after it: a full run writes the receipt of what it ran only if
    nothing changed meanwhile."""
    shutil.rmtree(out, ignore_errors=True)
    checkout = os.path.join(out, "checkout")
    ranges = "gradix verify ranges: full run, inputs 0\nInQuad(\n" + "".join(
        f"  {r:03}:" + " 0000000000000000" * 4 + "\n" for r in range(0, RANGES, 4))
    files = {
        "build/native/gradix": STAND_IN_GRADIX, "build/windows/gradix.exe": STAND_IN_GRADIX,
        "cmake/wine-run": STAND_IN_WINE_RUN, "browser/verify-wasm.mjs": STAND_IN_VERIFY_WASM,
        "build/native/expressions.json": json.dumps({"expressions": [{"position": 0, "title": "InQuad("}]}),
        "tests/reference/full.txt": ranges, "tests/reference/sampled.txt": ranges,
        "build/native/Gradix.so": "so\n", "build/windows/Gradix.mfx": "mfx\n", "build/wasm/Curves.wasm": "wasm\n",
    }
    for preset in ("native", "windows", "wasm"):
        files[f"build/{preset}/CMakeFiles/3.25.1/CMakeCXXCompiler.cmake"] = \
            'set(CMAKE_CXX_COMPILER "/usr/bin/c++")\nset(CMAKE_LINKER "/usr/bin/ld")\n'
    modules = ["build/native/Gradix.so", "build/windows/Gradix.mfx", "build/wasm/Curves.wasm"]
    receipt = os.path.join(checkout, "tests", "reference", "proven.txt")
    failures = []

    def lay_out():
        shutil.rmtree(checkout, ignore_errors=True)
        for name, text in files.items():
            path = os.path.join(checkout, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        for name in ("scripts/verify-builds", "scripts/proof.py", "tests/verify_check.py"):
            path = os.path.join(checkout, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            shutil.copy2(os.path.join(source, name), path)

    def verify_builds(*options, change=None):
        env = dict(os.environ)
        if change:
            env["GRADIX_CHANGE"] = os.path.join(checkout, change)
        command = ["/bin/sh", os.path.join(checkout, "scripts", "verify-builds"), *options, os.path.join(out, "run")]
        result = subprocess.run(command, capture_output=True, text=True, timeout=120, env=env)
        return result.returncode, result.stderr

    # Nothing changes: the receipt names what ran.
    lay_out()
    status, stderr = verify_builds()
    written = open(receipt).read() if os.path.isfile(receipt) else ""
    for module in modules:
        line = f"{os.path.basename(module)}: sha256 {hashlib.sha256(files[module].encode()).hexdigest()}\n"
        if status != 0 or line not in written:
            failures.append(f"a full run that agreed gave status {status} ({stderr.strip()[-300:]!r}) and a receipt "
                            f"without '{line.strip()}': {written!r}")
    # A sampled run never writes one.
    lay_out()
    status, stderr = verify_builds("--sample")
    if status != 0 or os.path.exists(receipt):
        failures.append(f"a sampled run gave status {status} ({stderr.strip()[-300:]!r}), receipt written: "
                        f"{os.path.exists(receipt)}")
    # Each file changed during the run: no receipt.
    for module in modules:
        lay_out()
        status, stderr = verify_builds(change=module)
        if status != 2 or "was rebuilt during the run; no proof receipt written" not in stderr or \
                os.path.exists(receipt):
            failures.append(f"{module} changed during the run: status {status}, stderr {stderr.strip()[-300:]!r}, "
                            f"receipt written: {os.path.exists(receipt)}")
    report(failures, 2 + len(modules))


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
    elif len(sys.argv) == 7 and sys.argv[1] == "builds":
        builds_part(*(os.path.abspath(a) for a in sys.argv[2:]))
    elif len(sys.argv) >= 5 and sys.argv[1] == "reference":
        reference_part(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif len(sys.argv) == 7 and sys.argv[1] == "browser":
        browser_part(*(os.path.abspath(a) for a in sys.argv[2:6]), sys.argv[6])
    elif len(sys.argv) == 4 and sys.argv[1] == "proof":
        proof_part(*(os.path.abspath(a) for a in sys.argv[2:]))
    elif len(sys.argv) == 4 and sys.argv[1] == "recheck":
        recheck_part(*(os.path.abspath(a) for a in sys.argv[2:]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
