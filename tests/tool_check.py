#!/usr/bin/python3
"""Runs the gradix tool as a user runs it, one process a case, and checks what
it prints and its exit status.

    tool_check.py native|windows EXPRESSIONS LIBRARY GRADIX...

EXPRESSIONS is the expression list as its reader writes it into the build
tree (expressions.json). LIBRARY is a shared library with none of the module's entry points. GRADIX is
the command that starts the tool: the program, or for windows the emulator
list followed by gradix.exe. Each case runs in a fresh directory.
"""
import os
import ctypes
import json
import mmap
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree

target, expressions_file, library, gradix = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3]), sys.argv[4:]
gradix[-1] = os.path.abspath(gradix[-1])  # each case runs in a directory of its own
windows = target == "windows"
PROGRAM = "gradix.exe" if windows else "gradix"  # as the program calls itself
failures = []

# The expressions, as the expression list has them: (position, curve, shape).
with open(expressions_file, encoding="utf-8") as expression_list:
    EXPRESSIONS = [(e["position"], e["curve"], e["shape"]) for e in json.load(expression_list)["expressions"]]
COUNT = len(EXPRESSIONS)


# Arguments and paths go to the tool as UTF-8, whatever the caller's locale.
ENVIRONMENT = dict(os.environ, LC_ALL="C.UTF-8")
TIMEOUT = 120  # seconds a case may take


def run(args, stdin="", command=None, limit_file_size=None, limit_data=None, stdout=subprocess.PIPE, cwd=None,
        limit_address=None):
    """Runs the tool (or command, the same tool elsewhere); returns status, stdout, stderr.
    limit_file_size makes every write beyond that many bytes fail, as on a full disk;
    limit_data bounds the memory the tool can have, limit_address its address space
    (ulimit -v). stdin is text or a file descriptor; stdout, if given, is where
    standard output goes instead of being captured."""
    def limit():
        if limit_file_size is not None:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit_file_size, limit_file_size))
        if limit_data is not None:
            resource.setrlimit(resource.RLIMIT_DATA, (limit_data, limit_data))
        if limit_address is not None:
            resource.setrlimit(resource.RLIMIT_AS, (limit_address, limit_address))
    given = {"stdin": stdin} if isinstance(stdin, int) else {"input": stdin}
    try:
        result = subprocess.run((command or gradix) + args, stdout=stdout, stderr=subprocess.PIPE, text=True,
                                encoding="utf-8", errors="backslashreplace", env=ENVIRONMENT, timeout=TIMEOUT,
                                cwd=cwd, preexec_fn=limit, **given)
    except subprocess.TimeoutExpired:
        return None, "", f"(still running after {TIMEOUT} s)"
    return result.returncode, result.stdout, result.stderr


def check(name, condition, detail):
    if not condition:
        failures.append(f"{name}: {detail}")


def failed(args, status, stdout, stderr):
    return f"gradix {' '.join(args)} gave status {status}, stdout {stdout!r}, stderr {stderr!r}"


# ---- Results: args, then exactly what is printed. The values are the
# curves' own: InQuad(0.5) = 0.25, OutBounce(0.5) = 0.765625, InBack(0.5, 2)
# = -0.125, Linear passes its time through.
RESULTS = [
    (["eval", "OutBounce", "0.5"], "0.765625 0x3f440000\n"),  # by name
    (["eval", "OutBounce(", "0.5"], "0.765625 0x3f440000\n"),  # by title
    (["eval", "23", "0.5"], "0.765625 0x3f440000\n"),  # by position
    (["eval", "oUTbOUNCE", "0.5"], "0.765625 0x3f440000\n"),  # any case
    (["eval", "InQuad", "0x3f000000"], "0.25 0x3e800000\n"),  # bit pattern in
    (["eval", "InBack", "0.5", "0x40000000"], "-0.125 0xbe000000\n"),
    (["eval", "inback(", "0.5", "2"], "-0.125 0xbe000000\n"),
    (["eval", "Linear", "0.1"], "0.1 0x3dcccccd\n"),  # straight to a single, not via a double
    (["eval", "Linear", "1e-30"], "1e-30 0x0da24260\n"),
    (["eval", "Linear", "-inf"], "-inf 0xff800000\n"),  # -inf is not an option
    (["eval", "Linear", "+1e-45"], "1e-45 0x00000001\n"),
    (["eval", "26", "-0"], "0 0x00000000\n"),  # Linear adds +0 to -0
    (["eval", "--module", "@MODULE@", "InQuad", "0.5"], "0.25 0x3e800000\n"),
    (["eval", "--module=@MODULE@", "InQuad", "0.5"], "0.25 0x3e800000\n"),
    (["eval", "--", "InQuad", "0.5"], "0.25 0x3e800000\n"),  # in their order after --
    (["eval", "InQuad", "--", "0.5"], "0.25 0x3e800000\n"),
    (["eval", "InBack", "--", "0.5", "2"], "-0.125 0xbe000000\n"),
    (["eval", "Linear", "0x7fc0007b"], "nan 0x7fc0007b\n"),  # a NaN's payload, by its pattern
    (["eval", "Linear", "-nan"], "-nan 0xffc00000\n"),
]

# ---- Refusals: args, then a phrase of the one line on standard error.
# Each exits 2 and prints nothing on standard output.
REFUSALS = [
    (["eval", "OutBounse", "0.5"], "unknown curve 'OutBounse'; did you mean OutBounce?"),
    (["eval", "Bounce", "0.5"], "did you mean InBounce, OutBounce or InOutBounce?"),
    (["eval", str(COUNT), "0.5"], f"no curve at position {COUNT}"),
    (["eval", "InBack", "0.5"], "InBack needs an OVERSHOOT"),
    (["eval", "InOutBack"], "InOutBack needs a TIME and an OVERSHOOT"),
    (["eval", "InQuad", "0.5", "2"], "InQuad takes no overshoot"),
    (["eval", "InQuad", "0.5", "2", "3"], "too many values"),
    (["eval", "InQuad", "half"], "cannot read 'half' as a number"),
    (["eval", "InQuad", "0.5x"], "cannot read '0.5x' as a number"),
    (["eval", "InQuad", "0,5"], "cannot read '0,5' as a number: a decimal takes a point, not a comma: 0.5"),
    (["eval", "InBack", "0.5", "-1,5e-3"], "a decimal takes a point, not a comma: -1.5e-3"),
    (["eval", "InQuad", "1e39"], "'1e39' is beyond the largest single"),
    (["eval", "InQuad", "1e-46"], "'1e-46' is below the smallest single"),
    (["eval", "InQuad", "0x100000000"], "wider than the 32 bits"),
    (["eval", "InQuad", "0x3g000000"], "cannot read '0x3g000000'"),
    (["eval", "--module", "no-such-module", "InQuad", "0.5"], "no module at no-such-module"),
    (["eval", "--module", "junk.mfx", "InQuad", "0.5"], "cannot load module"),
    (["eval", "--module", library, "InQuad", "0.5"], "has no entry point GetInfos"),
    (["info", "--module", library], "has no entry point GetInfos"),
    (["eval", "--batch", "InQuad", "0.5"], "takes no CURVE TIME [OVERSHOOT]"),
    (["table", "--times", "0,x"], "cannot read 'x'"),
    (["table", "--overshoot", "many"], "cannot read 'many'"),
    (["table", "--rows"], "--rows"),
    (["verify", "--sample", "--curves", "Bogus"], "unknown curve 'Bogus'"),
    (["verify", "--sample", "--curves", "InQuad,Bogus"], "unknown curve 'Bogus'"),
    (["verify", "--compare", "no-such.digest", "other.digest"], "cannot open no-such.digest"),
    (["verify", "--compare", "junk.mfx", "junk.mfx"], "junk.mfx is not a digest file"),
    (["evaluate", "InQuad", "0.5"], "unknown command 'evaluate'"),
    # Text that is not plain ASCII, which a code page would map to look-alikes
    # (infinity to 8, the minus sign to -, fullwidth digits to digits).
    (["eval", "Linear", "\u221e"], "cannot read '\u221e' as a number"),
    (["eval", "Linear", "\u22121"], "cannot read '\u22121' as a number"),
    (["eval", "Linear", "\uff10.\uff15"], "cannot read '\uff10.\uff15' as a number"),
    (["eval", "Linear", "0.5\u00a0"], "as a number"),
    (["eval", "\u0131nquad", "0.5"], "unknown curve '\u0131nquad'"),
    (["eval", "InBack", "0.5", "\u2212\u0031"], "as a number"),
    (["table", "--times", "0,\uff11"], "cannot read '\uff11' as a number"),
    (["table", "--overshoot", "\u00bd"], "cannot read '\u00bd' as a number"),
    # What is not printable is shown as \\xNN, never passed to the terminal.
    (["eval", "\x1b[2JInQuad", "0.5"], "unknown curve '\\x1b[2JInQuad'"),
    (["eval", "\u202eInQuad", "0.5"], "unknown curve '\\xe2\\x80\\xaeInQuad'"),
    (["eval", "In\x7fQuad", "0.5"], "unknown curve 'In\\x7fQuad'"),
    # A right-to-left mark, and characters that pass for a plain space: a
    # no-break space, a figure space, an ideographic space.
    (["eval", "\u200fInQuad", "0.5"], "unknown curve '\\xe2\\x80\\x8fInQuad'"),
    (["eval", "In\u00a0Quad", "0.5"], "unknown curve 'In\\xc2\\xa0Quad'"),
    (["eval", "Linear", "0.5\u2007"], "cannot read '0.5\\xe2\\x80\\x87' as a number"),
    (["table", "--times", "0,\u30000.5"], "cannot read '\\xe3\\x80\\x800.5'"),
    (["table", "--times", "0,\x1b]0;x\x07"], "cannot read '\\x1b]0;x\\x07'"),
    # A NaN with a payload is written as its pattern; nan(...) would lose it.
    (["eval", "Linear", "nan(123)"], "cannot read 'nan(123)': a NaN other than nan (0x7fc00000)"),
    (["eval", "Linear", "-nan(0x7)"], "written as its bit pattern"),
    # Arguments after -- are eval's operands, and no other command takes any.
    (["table", "--", "0.5"], "gradix table: takes no arguments, but got '0.5' after --"),
    # An option with = and nothing after it has no value; the next argument is not it.
    (["eval", "--module=", "InQuad", "0.5"], "--module= gives its option no value"),
    (["table", "--times=", "--bits"], "--times= gives its option no value"),
    (["eval", "--module", "a-folder.mfx", "InQuad", "0.5"], "no module at a-folder.mfx: it is a folder"),
    (["table", "--times", "@no-such-list"], "cannot open no-such-list"),
    # A folder where a file is read: said to be one (Windows' C runtime
    # would say "Permission denied").
    (["table", "--times", "@a-folder.mfx"], "a-folder.mfx: " + ("it is a folder" if windows else "Is a directory")),
    (["verify", "--ranges", "a-folder.mfx"], "a-folder.mfx: " + ("it is a folder" if windows else "Is a directory")),
    # Options start with - on both builds.
    (["table", "/bits"], "/bits"),
    (["eval", "/batch"], "unknown curve '/batch'"),
    # An empty value names nothing, and is not taken for none given.
    (["eval", "--module", "", "InQuad", "0.5"], "--module: an empty value names nothing"),
    (["verify", "--ranges", ""], "--ranges: an empty value names nothing"),
    (["verify", "--sample", "--curves", "InQuad", "--reference", ""], "--reference: an empty value names nothing"),
    (["verify", "--compare", "", ""], "--compare: an empty value names nothing"),
    # Plain words.
    (["eval", "--", "Linear", "--", "0.5"], "gradix eval: -- comes once, before the operands CURVE TIME [OVERSHOOT]"),
    (["verify", "--threads", "--", "2"], "gradix verify: --threads needs a value"),
    (["table", "--times"], "gradix table: --times needs a value"),
    (["-x"], "gradix: unknown option '-x'"),
    # The argument parser's own words ("The following argument was not
    # expected", "At Most 1 required but received 2", "Value x not in
    # range") said plainly.
    (["table", "extra"], "gradix table: unexpected argument 'extra'"),
    (["--module", "Gradix.mfx"], "gradix: no command given; the commands are eval, table"),
    (["verify", "--ranges", "a.digest", "b.digest"], "gradix verify: unexpected argument 'b.digest'"),
    (["table", "--times", "0", "--times", "1"], "gradix table: --times is given more than once"),
    (["verify", "--compare", "a.digest"], "gradix verify: --compare takes 2 values, not 1"),
    (["verify", "--compare", "a", "b", "c"], "gradix verify: --compare takes 2 values, not 3"),
    (["verify", "--threads", "x"], "gradix verify: --threads: 'x' is not a whole number from 1 to 1024"),
    (["verify", "--threads", "0"], "gradix verify: --threads: '0' is not a whole number from 1 to 1024"),
    (["verify", "--threads", "1.5"], "--threads: '1.5' is not a whole number from 1 to 1024"),
    # A curve it cannot guess names the help that lists them, as this
    # build's program is called.
    (["eval", "Bogus", "1"], f"unknown curve 'Bogus'; {PROGRAM} eval --help lists"),
    (["eval", "Linear", "-1e39"], "'-1e39' is beyond the largest single (3.4028235e+38); write -inf for an infinity"),
    (["eval", "Linear", "1e39"], "write inf for an infinity"),
    (["table", "--times", "@/dev/zero"], "as a number: it is longer than any"),
    (["table", "--times", "@too-many-times"], "--times lists more than 1048576 times in too-many-times"),

    ([], "Usage: gradix"),
]
if windows:  # a title quoted for a Unix shell, which cmd.exe passes on
    REFUSALS.append((["eval", "'InBack('", "0.5", "2"],
                     "unknown curve ''InBack(''; cmd.exe keeps single quotes as letters: write \"InBack(\" in double quotes"))

# ---- Batch: one output line per line that is not blank, in order; a bad
# line is said and passed over, and makes the exit status 1.
BATCH_IN = (
    "OutBounce 0.5\n"
    "InBack 0.5 2\n"
    "NoSuchCurve 0.5\n"
    "26 -0\n"
    "\n"
    "InQuad 0.5 2\n"
    "  inquad\t0x3f000000  \r\n"
    "InBack 0.5\n"
    "Linear 0.1"  # the last line has no line end
)
BATCH_OUT = [
    "0x3f440000",
    "0xbe000000",
    "error: line 3: unknown curve 'NoSuchCurve'",
    "0x00000000",  # line 5, blank, asks nothing
    "error: line 6: InQuad takes no overshoot",
    "0x3e800000",
    "error: line 8: InBack needs an OVERSHOOT",
    "0x3dcccccd",
]

# ---- Table: cells at the default times 0, 0.25, 0.5, 0.75, 1 and the
# default overshoot 1.70158, and with --bits at the times given.
TABLE_CELLS = {
    "InQuad": ["0", "0.0625", "0.25", "0.5625", "1"],
    "OutBounce": ["0", "0.47265625", "0.765625", "0.97265625", "1"],
    "Linear": ["0", "0.25", "0.5", "0.75", "1"],
    "OutQuad": ["0", "0.4375", "0.75", "0.9375", "1"],
    # At the usual overshoot 1.70158: (s + 1)t^3 - st^2 and its mirror.
    "InBack": ["0", "-0.064136565", "-0.087697506", "0.18259025", "1"],
    "OutBack": ["0", "0.8174097", "1.0876975", "1.0641365", "1"],
}
TABLE_BITS = {  # --times 0.5,-0 --overshoot 2 --bits
    "InQuad": ["0x3e800000", "0x00000000"],
    "InBack": ["0xbe000000", "0x80000000"],
    "Linear": ["0x3f000000", "0x00000000"],
}


def table_rows(stdout):
    """The rows of a table by curve name: position, then the cells."""
    rows = {}
    for line in stdout.splitlines():
        fields = line.split()
        if len(fields) > 2 and fields[0].isdigit():
            rows[fields[1]] = [int(fields[0])] + fields[2:]
    return rows


def check_plot(directory):
    names = sorted(name for name in os.listdir(directory) if name.endswith(".svg"))
    check("plot", names == sorted(curve + ".svg" for _, curve, _ in EXPRESSIONS), f"SVG files {names}")
    for name in names:
        root = xml.etree.ElementTree.parse(os.path.join(directory, name)).getroot()
        size = (root.get("width"), root.get("height"))
        check("plot", root.tag == "{http://www.w3.org/2000/svg}svg" and size == ("480pt", "360pt"),
              f"{name}: root {root.tag} of size {size}")
        # Its words are text, not outlines: a title and the curve's name.
        svg = "{http://www.w3.org/2000/svg}"
        curve = name[:-len(".svg")]
        title = root.findtext(f"{svg}title") or ""
        texts = [node.text for node in root.iter(f"{svg}text")]
        points = max((path.get("d", "").count("L") + 1 for path in root.iter(f"{svg}path")), default=0)
        check("plot", f" {curve}( " in title and any(text.endswith(" " + curve) for text in texts) and
              {"0", "0.5", "1"} <= set(texts) and points >= 481,
              f"{name}: title {title!r}, texts {texts}, the longest path {points} points")
    with open(os.path.join(directory, "curves.png"), "rb") as png:
        head = png.read(33)
    signature, chunk, width, height = head[:8], head[12:16], *struct.unpack(">II", head[16:24])
    # Panels of 240 x 200 pixels, four to a row.
    grid = (4 * 240, (COUNT + 3) // 4 * 200)
    check("plot", signature == b"\x89PNG\r\n\x1a\n" and chunk == b"IHDR" and (width, height) == grid,
          f"curves.png: signature {signature!r}, first chunk {chunk!r}, {width} x {height}")


INFO_NATIVE = ["Resources: none in a native build"]
INFO_WINDOWS = [
    '   5000  "test : %0 "',
    '   5501  "target Fixed"',
    "String table (language 1033;",
    "Raw data 200 (language 1033, 4 bytes): 16 25 08 59",
    "Version block (language 1033):",
    "  file flags         0x20",
    "  operating system   0x10001",
    "  file type          1",
    "  translation        0x0409 0x04e4",
    '    OriginalFilename   "Gradix.mfx"',
]
INFO_BOTH = [
    "GetInfos by kind:  0: 768 (0x300)  1: 0  2: 256 (0x100)  3: 0  4: 0  5: 0  6: 2  7: 249 (0xf9)  8: 1  9: 0",
    "  conditions      1",
    "  actions         0",
    f"  expressions     {COUNT}",
    "  object flags    0x2000",
    "  identifier      QMTV (0x56544d51)",
    "GetRunObjectDataSize: 184 bytes per run object",
    "GetDependencies: an empty list",
    "  20  InBack(        f_time, f_back",
    "  27  OutQuad(       f_time",
]


def check_unicode_paths(module):
    """The tool and its module in folders named in other scripts: found beside
    the tool, and named with --module."""
    for folder in ["Z\u00fcrich", "\u042e\u0440\u0438\u0439", "\u6771\u4eac \u2116 1"]:
        os.mkdir(folder)
        tool = os.path.join(folder, os.path.basename(gradix[-1]))
        shutil.copy(gradix[-1], tool)
        shutil.copy(module, folder)
        for args, command in [(["eval", "InQuad", "0.5"], gradix[:-1] + [tool]),
                              (["eval", "--module", os.path.join(folder, os.path.basename(module)), "InQuad", "0.5"], None)]:
            status, stdout, stderr = run(args, command=command)
            check("unicode path", (status, stdout, stderr) == (0, "0.25 0x3e800000\n", ""),
                  f"in {folder}: " + failed(args, status, stdout, stderr))
        shutil.rmtree(folder)


def check_every_name():
    """Every curve is found by its name in any letter case and by its title,
    as by its position, in a batch as on the command line."""
    lines, by_position = [], []
    for position, curve, shape in EXPRESSIONS:
        operands = " 0.375" + (" 2" if shape == "Overshoot" else "")
        for word in [curve, curve.upper(), curve.lower(), curve + "(", curve.swapcase() + "("]:
            lines.append(word + operands)
            by_position.append(str(position) + operands)
    status, named, stderr = run(["eval", "--batch"], "\n".join(lines) + "\n")
    status_by_position, numbered, _ = run(["eval", "--batch"], "\n".join(by_position) + "\n")
    check("every name", status == status_by_position == 0 and named == numbered and "error" not in named
          and len(named.splitlines()) == len(lines), failed(["eval", "--batch"], status, named[:200], stderr))
    # Near misses: a letter less or more, every letter replaced by every other
    # (the most alike of words, wherever a lookup looks), and titles gone wrong.
    names = {curve.lower() for _, curve, _ in EXPRESSIONS}
    misses = {curve[:-1] for _, curve, _ in EXPRESSIONS} | {curve + "s" for _, curve, _ in EXPRESSIONS}
    misses |= {curve[:i] + letter + curve[i + 1:] for _, curve, _ in EXPRESSIONS for i in range(len(curve))
               for letter in "abcdefghijklmnopqrstuvwxyz"}
    misses = sorted(word for word in misses if word.lower() not in names) + ["InQuad((", "InQuad(0", "(InQuad"]
    status, stdout, stderr = run(["eval", "--batch"], "\n".join(word + " 0.5" for word in misses) + "\n")
    check("near misses", status == 1 and stdout.count("unknown curve") == len(misses),
          failed(["eval", "--batch"], status, stdout[:300], stderr))


def check_lost_output():
    """A full standard output is said in one line, exit 2; a reader that has
    gone ends the tool quietly."""
    for args, stdin in [(["table"], ""), (["eval", "InQuad", "0.5"], ""), (["info"], ""), (["--help"], ""),
                        (["eval", "--help"], ""), (["table", "--help"], ""), (["eval", "--batch"], "InQuad 0.5\n"),
                        (["eval", "--batch"], "InQuad 0.5\n" * 20000)]:
        with open("/dev/full", "w") as full:
            status, _, stderr = run(args, stdin, stdout=full)
        check("full output", status == 2 and stderr.endswith(": cannot write standard output: No space left on device\n")
              and len(stderr.splitlines()) == 1, failed(args, status, "(to /dev/full)", stderr))
    # info writes more than a buffer, and calls the system between the writes.
    for args, stdin in [(["table"], ""), (["info"], ""), (["eval", "--batch"], "InQuad 0.5\n" * 20000)]:
        reader, writer = os.pipe()
        os.close(reader)
        status, _, stderr = run(args, stdin, stdout=writer)
        os.close(writer)
        check("closed pipe", status != 0 and stderr == "", failed(args, status, "(to a closed pipe)", stderr))
    # The reader goes after the first line (| head -1), while the tool writes
    # large blocks: under Windows such a write can fail with EINVAL.
    with open("many-lines", "w") as many:
        many.write("InQuad 0.5\n" * 200000)
    for attempt in range(3):
        with open("many-lines", "rb") as many:
            process = subprocess.Popen(gradix + ["eval", "--batch"], stdin=many, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, env=ENVIRONMENT)
            first = process.stdout.readline()
            process.stdout.close()
            stderr = process.stderr.read()
            status = process.wait(timeout=120)
        check("reader gone", first == b"0x3e800000\n" and status != 0 and stderr == b"",
              f"attempt {attempt + 1}: first line {first!r}, status {status}, stderr {stderr!r}")


def check_closed_streams():
    """A standard stream that the caller closed (<&-, >&-, 2>&-) stays unusable:
    reading or writing it fails in one line, exit 2, and a file that the run
    writes is written whole, as with the stream open."""
    def closed(redirect, args, stdin=""):
        return run(args, stdin, command=["/bin/sh", "-c", 'exec "$@" ' + redirect, "sh"] + gradix)

    for redirect, args, stdin, phrase in [
            ("<&-", ["eval", "--batch"], "", "gradix eval: cannot read standard input: "),
            (">&-", ["eval", "InQuad", "0.5"], "", "gradix eval: cannot write standard output: "),
            (">&-", ["eval", "--batch"], "InQuad 0.5\n", "gradix eval: cannot write standard output: "),
            (">&-", ["table"], "", "gradix table: cannot write standard output: ")]:
        status, stdout, stderr = closed(redirect, args, stdin)
        check(f"closed stream {redirect}", status == 2 and stderr.startswith(phrase) and len(stderr.splitlines()) == 1,
              failed(args, status, stdout, stderr) + f" with {redirect}")
    os.mkdir("closed")
    for args, name, redirect, want in [
            (["verify", "--sample", "--curves", "InQuad", "--out"], "digest", "<&-", 0),
            (["verify", "--sample", "--curves", "InQuad", "--out"], "digest", ">&-", 0),
            (["verify", "--sample", "--curves", "InQuad", "--out"], "digest", "2>&-", 0),
            (["explore", "--out"], "html", "<&-", 0),
            (["explore", "--out"], "html", ">&-", 2),  # it cannot say what it wrote
            (["explore", "--out"], "html", "2>&-", 0)]:
        run(args + [f"open.{name}"], cwd="closed")
        status, stdout, stderr = run(args + [f"closed.{name}"], command=["/bin/sh", "-c", 'exec "$@" ' + redirect,
                                                                         "sh"] + gradix, cwd="closed")
        with open(f"closed/open.{name}", "rb") as a, open(f"closed/closed.{name}", "rb") as b:
            same = a.read() == b.read()
        check(f"closed stream {redirect}", status == want and same and not leftovers("closed"),
              failed(args, status, stdout, stderr) + f" with {redirect}; the file is {'' if same else 'not '}the same")
    shutil.rmtree("closed")


def failing_input(data):
    """A file descriptor that reads data and then fails with an input/output
    error: data ends a page of this process's memory, read through
    /proc/self/mem, and the next page is unmapped."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mmap.restype = ctypes.c_void_p
    libc.mmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_long]
    libc.munmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    page = mmap.PAGESIZE
    address = libc.mmap(None, 2 * page, mmap.PROT_READ | mmap.PROT_WRITE, mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS, -1, 0)
    libc.munmap(address + page, page)
    start = address + page - len(data)
    ctypes.memmove(start, data, len(data))
    descriptor = os.open("/proc/self/mem", os.O_RDONLY)
    os.lseek(descriptor, start, os.SEEK_SET)
    return descriptor


def check_batch_limits():
    """Lines longer than 4096 bytes are answered with an error in their
    place, in bounded memory, and every answer before a failure is written."""
    good = "InQuad 0.5\n"
    lines = [good] * 6000  # 66,000 bytes: the long lines below cross the first 64 KiB block
    lines += ["InQuad 0.5".ljust(4096) + "\n", "InQuad 0.5".ljust(4097) + "\n", good]
    huge = 100_000_000 if not windows else 20_000_000  # bytes of one line
    lines += [" " * huge + "\n", good, "x" * 5000]  # the last without a line end
    want = ["0x3e800000"] * 6001 + ["error: line 6002: longer than 4096 bytes", "0x3e800000",
                                    "error: line 6004: longer than 4096 bytes", "0x3e800000",
                                    "error: line 6006: longer than 4096 bytes"]
    # Natively, the memory the tool may have is less than the longest line.
    status, stdout, stderr = run(["eval", "--batch"], "".join(lines), limit_data=None if windows else 64 << 20)
    got = stdout.splitlines()
    check("batch long lines", status == 1 and stderr == "" and got == want,
          f"status {status}, stderr {stderr!r}, {len(got)} lines, first differing: "
          f"{next(((i, a, b) for i, (a, b) in enumerate(zip(got, want)) if a != b), None)}")

    # Under Wine the failing input fails at once, before its data: natively only.
    if not windows:
        descriptor = failing_input(b"InQuad 0.5\nOutQuad 0.5\n")
        status, stdout, stderr = run(["eval", "--batch"], descriptor)
        os.close(descriptor)
        check("batch read error", status == 2 and stdout == "0x3e800000\n0x3f400000\n"
              and stderr == "gradix eval: cannot read standard input: Input/output error\n",
              failed(["eval", "--batch"], status, stdout, stderr))

    # Bytes that are not printable, shown as \xNN in the error line.
    status, stdout, stderr = run(["eval", "--batch"], "InQuad\0 0.5\n\x1b[31mInQuad 0.5\nInQuad 0.5\n"
                                 "In\u00a0Quad 0.5\nInQuad\u200f 0.5\n")
    check("batch printable", status == 1 and stdout.splitlines() == [
        "error: line 1: unknown curve 'InQuad\\x00'; did you mean InQuad or InQuart?",
        "error: line 2: unknown curve '\\x1b[31mInQuad'; did you mean InQuad?", "0x3e800000",
        "error: line 4: unknown curve 'In\\xc2\\xa0Quad'; did you mean InQuad?",
        "error: line 5: unknown curve 'InQuad\\xe2\\x80\\x8f'; did you mean InQuad?"],
          failed(["eval", "--batch"], status, stdout, stderr))


def raw(args, stdin=b""):
    """Runs the tool on bytes; returns status and standard output as bytes."""
    result = subprocess.run(gradix + args, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=ENVIRONMENT, timeout=120)
    return result.returncode, result.stdout


def check_batch_line_ends():
    """Lines end in \\n, \\r\\n or a lone \\r, the limit of a line is measured
    without its end, a byte order mark before the first line is passed over,
    and a blank line asks nothing; every line the tool prints ends in \\n."""
    crlf_at_block_end = "InQuad 0.5\n" * 5957 + "Linear 1\r\nOutQuad 0.5\nBogus 0.5\n"  # the \r is byte 65535
    cases = [
        (b"\xef\xbb\xbfLinear 0.5\n", b"0x3f000000\n", 0),
        (b"Linear 0.5\n\n  \t\n", b"0x3f000000\n", 0),
        (b"Linear 0.5\rInQuad 0.5\r\nOutQuad 0.5\r", b"0x3f000000\n0x3e800000\n0x3f400000\n", 0),
        ("InQuad 0.5".ljust(4096).encode() + b"\r\n", b"0x3e800000\n", 0),
        ("InQuad 0.5".ljust(4097).encode() + b"\r\n", b"error: line 1: longer than 4096 bytes\n", 1),
        (crlf_at_block_end.encode(),
         b"0x3e800000\n" * 5957 + b"0x3f800000\n0x3f400000\nerror: line 5960: unknown curve 'Bogus'; "
         + f"{PROGRAM} eval --help lists the {COUNT} curves\n".encode(), 1),
    ]
    for stdin, want, want_status in cases:
        with open("batch-input", "wb") as f:  # a file: read in whole blocks
            f.write(stdin)
        with open("batch-input", "rb") as f:
            result = subprocess.run(gradix + ["eval", "--batch"], stdin=f, capture_output=True, env=ENVIRONMENT,
                                    timeout=120)
        check("batch line ends", (result.returncode, result.stdout) == (want_status, want),
              f"input {stdin[:40]!r}... gave {result.returncode}, {result.stdout[-80:]!r}, {result.stderr!r}")
    check_batch_blocks()
    for args in [["eval", "Linear", "0.5"], ["table"], ["info"], ["--help"]]:
        status, stdout = raw(args)
        check("line ends", status == 0 and stdout.endswith(b"\n") and b"\r" not in stdout, f"{args}: {stdout[:80]!r}")


def batch_from_file(stdin):
    """eval --batch reading a file, in whole blocks: status, stdout, stderr as bytes."""
    with open("batch-input", "wb") as f:
        f.write(stdin)
    with open("batch-input", "rb") as f:
        result = subprocess.run(gradix + ["eval", "--batch"], stdin=f, capture_output=True, env=ENVIRONMENT,
                                timeout=120)
    return result.returncode, result.stdout, result.stderr


def batch_through_pipe(stdin, split):
    """eval --batch reading a pipe that brings stdin in two pieces, the first
    split bytes and, a while after, the rest."""
    with open("batch-output", "wb") as out:
        process = subprocess.Popen(gradix + ["eval", "--batch"], stdin=subprocess.PIPE, stdout=out,
                                   stderr=subprocess.PIPE, env=ENVIRONMENT)
        process.stdin.write(stdin[:split])
        process.stdin.flush()
        time.sleep(0.3)
        process.stdin.write(stdin[split:])
        process.stdin.close()
        stderr = process.stderr.read()
        status = process.wait(timeout=120)
    with open("batch-output", "rb") as f:
        return status, f.read(), stderr


BLOCK = 1 << 16  # the batch reader's block
MARK = b"\xef\xbb\xbf"  # a byte order mark


def check_batch_blocks():
    """The batch reader where its blocks end, from a file (whole blocks) and
    from a pipe that brings the same bytes in two pieces cut at the same
    place: a line of the longest length cut by the end, a line end on either
    side of it, a \\r\\n split by it, a byte order mark before the longest
    first line, and one before any later line, which is no mark but part of
    the line. A bad line after each case checks the line count."""
    def line(words, length, end=b"\n"):
        return words.ljust(length).encode() + end

    def before(case, cut):
        """Good lines so that cut bytes of case come before the block's end,
        and their answers."""
        room = BLOCK - cut
        lines = [line("InQuad 0.5", 3999)] * (room // 4000)
        lines.insert(0, line("InQuad 0.5", room - 4000 * len(lines) - 1))
        assert len(b"".join(lines)) == room
        return b"".join(lines), [b"0x3e800000"] * len(lines)

    bogus = b"Bogus 0.5\n"
    cases = [  # name, bytes, how many of them come before the block's end, the answers
        ("the longest line across the end", line("Linear 1", 4096), 100, [b"0x3f800000"]),
        ("a line too long across the end", line("Linear 1", 4097), 100, [b"longer than 4096 bytes"]),
        ("the longest line up to the end", line("Linear 1", 4096), 4096, [b"0x3f800000"]),
        ("\\r\\n split by the end", line("Linear 1", 4096, b"\r\n"), 4097, [b"0x3f800000"]),
        ("a lone \\r at the end", b"Linear 1\rOutQuad 0.5\n", 9, [b"0x3f800000", b"0x3f400000"]),
        ("\\n at the end", b"Linear 1\nOutQuad 0.5\n", 9, [b"0x3f800000", b"0x3f400000"]),
    ]
    for name, case, cut, answers in cases:
        good, good_answers = before(case, cut)
        data = good + case + bogus
        want = good_answers + answers + [f"error: line {len(good_answers) + len(answers) + 1}: unknown curve 'Bogus'".encode()]
        for how, (status, stdout, stderr) in [("from a file", batch_from_file(data)),
                                              ("through a pipe", batch_through_pipe(data, BLOCK))]:
            got = stdout.splitlines()
            check(f"batch blocks: {name}, {how}", status == 1 and stderr == b"" and len(got) == len(want)
                  and all(a.startswith(b) or a.endswith(b) for a, b in zip(got, want)),
                  f"status {status}, stderr {stderr!r}, {len(got)} lines (wanted {len(want)}), the last {got[-3:]!r}")
    # A byte order mark before the first line alone; then the longest first
    # line after one, and one byte more, whole or in two pieces.
    for name, data, answers, split in [
            ("a mark before a later line", b"Linear 0.5\n" + MARK + b"Linear 0.5\n",
             [b"0x3f000000", b"error: line 2: unknown curve '\\xef\\xbb\\xbfLinear'"], 14),
            ("a mark after a blank first line", b"\n" + MARK + b"Linear 0.5\n",
             [b"error: line 2: unknown curve '\\xef\\xbb\\xbfLinear'"], 5),
            ("a mark before the longest first line", MARK + line("Linear 0.5", 4096) + bogus,
             [b"0x3f000000", b"error: line 2: unknown curve 'Bogus'"], 3 + 4096),  # all but its line end
            ("a mark before a first line too long", MARK + line("Linear 0.5", 4097) + bogus,
             [b"error: line 1: longer than 4096 bytes", b"error: line 2: unknown curve 'Bogus'"], 3 + 4097),
            ("a mark in two pieces", MARK + b"Linear 0.5\n" + bogus,
             [b"0x3f000000", b"error: line 2: unknown curve 'Bogus'"], 2)]:
        for how, (status, stdout, stderr) in [("from a file", batch_from_file(data)),
                                              ("through a pipe", batch_through_pipe(data, split))]:
            got = stdout.splitlines()
            check(f"batch marks: {name}, {how}", status == 1 and stderr == b"" and len(got) == len(answers)
                  and all(a.startswith(b) for a, b in zip(got, answers)),
                  f"status {status}, stdout {stdout[:200]!r}, stderr {stderr!r}")


def check_batch_answers_as_it_goes():
    """A coprocess: each line is answered before the next is written."""
    process = subprocess.Popen(gradix + ["eval", "--batch"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=ENVIRONMENT)
    answers = []
    for line, want in [(b"OutBounce 0.5\n", b"0x3f440000\n"), (b"Linear 0.5\n", b"0x3f000000\n")]:
        process.stdin.write(line)
        process.stdin.flush()
        ready, _, _ = select.select([process.stdout], [], [], 30)
        answers.append(process.stdout.readline() if ready else b"(no answer in 30 s)")
        check("batch as a coprocess", answers[-1] == want, f"to {line!r}: {answers[-1]!r}")
    process.stdin.close()
    check("batch as a coprocess", process.wait(timeout=60) == 0 and process.stdout.read() == b"",
          f"status {process.returncode}")


def check_long_paths(module):
    """The tool finds the module beside it however long its own path: past
    260 characters on Windows, past 4096 bytes natively. The current folder
    holds a module that is not one, which the tool must not take."""
    levels = 2 if windows else 17
    tool = os.path.basename(gradix[-1])
    here = os.getcwd()
    os.mkdir("long")
    os.chdir("long")
    for _ in range(levels):
        os.mkdir("d" * 250)  # one name at a time: a whole path this long is refused
        os.chdir("d" * 250)
    shutil.copy(gradix[-1], tool)
    shutil.copy(module, ".")
    os.chdir(here)
    with open(os.path.basename(module), "w") as decoy:
        decoy.write("not a library\n")
    path = os.path.join("long", *["d" * 250] * levels, tool)
    if windows:
        status, stdout, stderr = run(["eval", "InQuad", "0.5"], command=gradix[:-1] + [os.path.abspath(path)])
    else:
        # Natively a path this long cannot even be started, only a relative one.
        os.chdir("long")
        for _ in range(levels - 1):
            os.chdir("d" * 250)
        status, stdout, stderr = run(["eval", "InQuad", "0.5"], command=[os.path.join("d" * 250, tool)])
        os.chdir(here)
    check("long path", (status, stdout, stderr) == (0, "0.25 0x3e800000\n", ""),
          f"the tool {len(os.path.abspath(path))} characters deep gave {status}, {stdout!r}, {stderr!r}")
    os.remove(os.path.basename(module))
    shutil.rmtree("long")


def check_windows_paths(module):
    """An extended-length path (\\\\?\\Z:\\...) is the system's, not mangled."""
    extended = "\\\\?\\Z:" + os.path.abspath(module).replace("/", "\\")
    args = ["eval", "--module", extended, "InQuad", "0.5"]
    status, stdout, stderr = run(args)
    check("extended path", (status, stdout, stderr) == (0, "0.25 0x3e800000\n", ""), failed(args, status, stdout, stderr))


def check_defaults():
    """Every default the tool names in its help, and does: the times and the
    overshoot of table and plot, the files that plot and explore write."""
    for args, phrases in [(["table", "--help"], ["0,0.25,0.5,0.75,1", "1.70158"]),
                          (["plot", "--help"], ["gradix-plots", "1.70158"]),
                          (["explore", "--help"], ["gradix-explore.html", "1.70158"]),
                          (["eval", "--help"], ["1.70158"] if False else ["0x7fc00000"])]:
        status, stdout, stderr = run(args)
        check("defaults", status == 0 and all(phrase in stdout for phrase in phrases), f"{args}: {phrases} in {stdout!r}")
    os.mkdir("defaults")
    status, stdout, stderr = run(["explore"], cwd="defaults")
    check("defaults", status == 0 and os.listdir("defaults") == ["gradix-explore.html"],
          failed(["explore"], status, stdout, stderr) + f", made {os.listdir('defaults')}")
    if not windows:
        status, stdout, stderr = run(["plot"], cwd="defaults")
        check("defaults", status == 0 and os.path.isfile("defaults/gradix-plots/curves.png"),
              failed(["plot"], status, stdout, stderr))
        # plot's default overshoot is table's: the same overview as with it named.
        run(["plot", "--out", "named", "--overshoot", "1.70158"], cwd="defaults")
        with open("defaults/gradix-plots/curves.png", "rb") as a, open("defaults/named/curves.png", "rb") as b:
            check("defaults", a.read() == b.read(), "plot's overview at its default overshoot is not at 1.70158")
    shutil.rmtree("defaults")


def check_printable_paths():
    """A path that holds an escape sequence is shown as \\xNN in the lines
    that name it, as in the messages."""
    # Windows takes no control character in a name, but a bidirectional override.
    name, shown, raw = ("\u202ex", "\\xe2\\x80\\xaex", "\u202e") if windows else ("\x1b[7mx", "\\x1b[7mx", "\x1b")
    status, stdout, stderr = run(["explore", "--out", name + ".html"])
    check("printable paths", status == 0 and stdout.startswith(f"wrote {shown}.html (") and raw not in stdout,
          failed(["explore"], status, stdout, stderr))
    os.remove(name + ".html")
    status, stdout, stderr = run(["verify", "--sample", "--curves", "InQuad", "--out", name + ".digest"])
    status, stdout, stderr = run(["verify", "--sample", "--curves", "InQuad", "--reference", name + ".digest"])
    check("printable paths", status == 0 and f"differ from {shown}.digest;" in stderr and raw not in stderr,
          failed(["verify", "--reference"], status, stdout[:80], stderr))
    status, stdout, stderr = run(["verify", "--compare", name + ".digest", name + ".digest"])
    check("printable paths", status == 0 and stdout.startswith(f"A: {shown}.digest (") and raw not in stdout,
          failed(["verify", "--compare"], status, stdout[:200], stderr))
    os.remove(name + ".digest")
    os.mkdir(name)
    module = os.path.join(os.path.dirname(gradix[-1]), "Gradix.mfx" if windows else "Gradix.so")
    shutil.copy(module, name)
    status, stdout, stderr = run(["info", "--module", os.path.join(name, os.path.basename(module))])
    check("printable paths", status == 0 and stdout.startswith("Module ") and shown in stdout.splitlines()[0]
          and raw not in stdout,
          failed(["info"], status, stdout[:80], stderr))
    shutil.rmtree(name)


def check_times_file():
    """--times @PATH: a list longer than a Windows command line can hold, in
    memory bounded by a few bytes a time (natively, less than the table's
    text); the longest list a table takes."""
    with open("times.txt", "w") as times:
        times.write("\n".join(["0.5"] * 9000) + "\n")
    status, stdout, stderr = run(["table", "--times", "@times.txt"])
    rows = table_rows(stdout)
    check("times file", status == 0 and rows.get("InQuad", [None])[1:] == ["0.25"] * 9000,
          f"status {status}, stderr {stderr!r}, InQuad has {len(rows.get('InQuad', [])) - 1} cells")
    with open("times.txt", "w") as times:
        times.write("0.1\n" * (1 << 20))
    status, stdout, stderr = run(["table", "--times", "@times.txt"], limit_data=None if windows else 128 << 20)
    rows = table_rows(stdout)
    check("times file", status == 0 and len(stdout) > 28 << 20 and rows.get("Linear", [None])[1:3] == ["0.1", "0.1"]
          and len(rows.get("Linear", [])) == (1 << 20) + 1, f"status {status}, stderr {stderr!r}, {len(stdout)} bytes")


def check_text_encodings():
    """The files a Windows user's editors and shells write: a --times file may
    start with a UTF-8 byte order mark, as the batch's lines may; text in
    UTF-16 (PowerShell 5's >, Notepad's "Unicode") is refused in one line,
    not read as a string of odd curves and numbers."""
    utf16 = "\ufeffOutBounce 0.5\r\nInBack 0.5 2\r\n".encode("utf-16-le")
    for name, data in [("little-endian", utf16), ("big-endian", "\ufeff0.5\n".encode("utf-16-be"))]:
        result = subprocess.run(gradix + ["eval", "--batch"], input=data, capture_output=True, env=ENVIRONMENT,
                                timeout=120)
        check("encodings", result.returncode == 2 and result.stdout == b"" and result.stderr.count(b"\n") == 1
              and b"standard input is UTF-16 text" in result.stderr,
              f"batch of {name} UTF-16: {result.returncode}, {result.stdout[:80]!r}, {result.stderr[:200]!r}")
        with open("times.txt", "wb") as times:
            times.write(data)
        status, stdout, stderr = run(["table", "--times", "@times.txt"])
        check("encodings", status == 2 and stdout == "" and "times.txt is UTF-16 text" in stderr
              and stderr.count("\n") == 1, failed([f"table --times @times.txt ({name} UTF-16)"], status, stdout, stderr))
    with open("times.txt", "wb") as times:
        times.write(b"\xef\xbb\xbf0.5\r\n1\r\n")
    status, stdout, stderr = run(["table", "--times", "@times.txt"])
    check("encodings", status == 0 and table_rows(stdout).get("InQuad", [None])[1:] == ["0.25", "1"],
          failed(["table --times @times.txt (after a byte order mark)"], status, stdout, stderr))
    os.remove("times.txt")


def check_longest_time():
    """A time written in the most characters an entry may have (64) is read,
    on the command line and across the blocks a file is read in; one more is
    refused."""
    longest = "0.5" + "0" * 61
    with open("longest.txt", "w") as times:
        times.write("0\n" * 2040 + longest + "\n")  # 4080 bytes before it: it crosses 4096
    with open("too-long.txt", "w") as times:
        times.write("0\n" * 2040 + longest + "0\n")
    for option in [longest, "0," + longest + ",1", "@longest.txt"]:
        status, stdout, stderr = run(["table", "--times", option, "--bits"])
        cells = table_rows(stdout).get("InQuad", [None])[1:]
        check("the longest time", status == 0 and cells and cells[-2 if option.endswith(",1") else -1] == "0x3e800000",
              failed(["table", "--times", option[:20] + "..."], status, stdout[-200:], stderr))
    for option, source in [(longest + "0", ""), ("0," + longest + "0,1", ""), ("@too-long.txt", " in too-long.txt")]:
        status, stdout, stderr = run(["table", "--times", option])
        check("a time too long", status == 2 and stdout == "" and stderr.endswith(
            f"cannot read '{longest}...'{source} as a number: it is longer than any\n"),
              failed(["table", "--times", option[:20] + "..."], status, stdout, stderr))


def check_thread_that_cannot_start():
    """verify with less memory than its threads need (ulimit -v): one line,
    exit 2, the threads that started joined, the old file kept and no
    temporary file left."""
    os.mkdir("threads")
    with open("threads/kept.digest", "wb") as kept:
        kept.write(b"old")
    args = ["verify", "--sample", "--threads", "1024", "--out", "kept.digest"]
    status, stdout, stderr = run(args, cwd="threads", limit_address=140000 << 10)
    lines = stderr.splitlines()
    with open("threads/kept.digest", "rb") as kept:
        old = kept.read()
    check("a thread that cannot start", status == 2 and stdout == "" and lines
          and lines[-1].startswith("gradix verify: cannot start thread ") and "terminate" not in stderr
          and old == b"old" and os.listdir("threads") == ["kept.digest"],
          failed(args, status, stdout, stderr) + f", the folder holds {os.listdir('threads')}")
    shutil.rmtree("threads")


def check_compare_names():
    """verify --compare names every expression that differs, in its last
    line, and lists a few of the blocks of each that a digest without
    recorded results differs in, not all of them."""
    chosen = [curve for _, curve, _ in EXPRESSIONS if curve in ("InQuad", "OutSine", "InExp", "OutBounce")]
    run(["verify", "--sample", "--curves", ",".join(chosen), "--out", "a.digest"])
    with open("a.digest", "rb") as f:
        data = bytearray(f.read())
    header, record = 56, 4 + BLOCK * 8  # the file's layout: DigestFile.h
    positions = [struct.unpack_from("<I", data, header + i * record)[0] for i in range(len(chosen))]
    by_name = {curve: position for position, curve, _ in EXPRESSIONS}
    check("compare names", positions == sorted(by_name[c] for c in chosen), f"positions {positions} in a.digest")
    changed = {"OutSine": [7], "InExp": range(BLOCK)}  # a few blocks, and every one
    for curve, blocks in changed.items():
        at = header + positions.index(by_name[curve]) * record + 4
        for block in blocks:
            data[at + 8 * block] ^= 1
    with open("b.digest", "wb") as f:
        f.write(data)
    status, stdout, stderr = run(["verify", "--compare", "a.digest", "b.digest"])
    lines = stdout.splitlines()
    differing = [c for c in chosen if c in changed]
    check("compare names", status == 1 and lines and
          lines[-1] == f"{len(differing)} of {len(chosen)} expressions differ: {', '.join(differing)}"
          and f"  and {BLOCK - 16} blocks more" in lines and len(lines) < 50
          and "  block 7: B recorded no results; run B again with --reference A to list the inputs" in lines,
          failed(["verify", "--compare"], status, stdout[-1500:], stderr))
    os.remove("a.digest")
    os.remove("b.digest")


def leftovers(directory):
    """Temporary files that a write left behind."""
    return [name for name in os.listdir(directory) if ".tmp" in name]


def check_plot_output():
    """Where plot writes: checked before any work, replaced whole or not at all."""
    def refused(name, args, phrase, **options):
        status, stdout, stderr = run(args, **options)
        check(name, status == 2 and stdout == "" and phrase in stderr and len(stderr.splitlines()) == 1,
              failed(args, status, stdout, stderr))

    refused("plot --out ''", ["plot", "--out", ""], "empty path")
    with open("a-file", "w") as file:
        file.write("kept\n")
    refused("plot into a file", ["plot", "--out", "a-file"], "a-file: it is not a folder")
    refused("plot below a file", ["plot", "--out", "a-file/plots"], "a-file")

    # A folder where a file goes is found before anything is drawn.
    os.makedirs("blocked/OutBounce.svg")
    refused("plot over a folder", ["plot", "--out", "blocked"], "blocked/OutBounce.svg: it is a folder")
    check("plot over a folder", os.listdir("blocked") == ["OutBounce.svg"], f"wrote {os.listdir('blocked')}")

    # A link is neither followed nor replaced.
    os.mkdir("linked")
    os.symlink(os.path.abspath("a-file"), "linked/InQuad.svg")
    refused("plot over a link", ["plot", "--out", "linked"], "linked/InQuad.svg: it is a symbolic link")
    with open("a-file") as file:
        check("plot over a link", file.read() == "kept\n", "wrote through the link")
    check("plot over a link", sorted(os.listdir("linked")) == ["InQuad.svg"], f"wrote {os.listdir('linked')}")

    # A full disk: the overview, the largest file, cannot be written whole.
    # The previous overview stays, and no temporary file is left.
    status, stdout, stderr = run(["plot", "--out", "full"])
    with open("full/curves.png", "rb") as png:
        before = png.read()
    os.remove("full/InQuad.svg")
    largest_svg = max(os.path.getsize(os.path.join("full", name)) for name in os.listdir("full") if name.endswith(".svg"))
    limit = (largest_svg + len(before)) // 2
    check("plot on a full disk", status == 0 and largest_svg < limit < len(before), f"sizes {largest_svg} {len(before)}")
    refused("plot on a full disk", ["plot", "--out", "full"], "cannot write full/curves.png: File too large",
            limit_file_size=limit)
    with open("full/curves.png", "rb") as png:
        check("plot on a full disk", png.read() == before, "the previous overview was changed")
    check("plot on a full disk", os.path.exists("full/InQuad.svg") and not leftovers("full"),
          f"left {sorted(os.listdir('full'))}")
    # An SVG too: the limit below every SVG's size.
    refused("plot on a full disk", ["plot", "--out", "full"], ".svg: File too large", limit_file_size=1000)
    check("plot on a full disk", not leftovers("full"), f"left {leftovers('full')}")


# ---- Every command that writes a file, through the one output layer whose
# cases tools/gradix/OutputFileTest.cpp holds: here each command once, as a
# user runs it. Each row: the command, its arguments writing to PATH, the
# file that PATH names (plot writes a folder; its overview is the file),
# whether the file is checked before the module is even opened, and the
# arguments of a run long enough to be interrupted, if it has one.
WRITERS = [
    ("verify --out", lambda p: ["verify", "--sample", "--curves", "InQuad", "--out", p], lambda p: p, True,
     lambda p: ["verify", "--curves", "InQuad", "--threads", "1", "--out", p]),
    ("explore --out", lambda p: ["explore", "--out", p], lambda p: p, True, None),
] + ([] if windows else [
    ("plot --out", lambda p: ["plot", "--out", p], lambda p: os.path.join(p, "curves.png"), False, None)])

# The signals that end a run: from a terminal, from kill or a closed session,
# and natively every other that ends a process by default and comes from
# outside it: a quit key, a limit of file size or processor time, a timer,
# the user signals. (Windows has no signals; Wine ends the process on these
# three without running its code, and takes others for its own use.)
ENDING_SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP] + ([] if windows else [
    signal.SIGQUIT, signal.SIGXFSZ, signal.SIGXCPU, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF,
    signal.SIGUSR1, signal.SIGUSR2])


def interrupted(args, cwd, ending):
    """Starts the tool, waits for its temporary file, then sends the signal;
    returns the status and the names the folder then holds."""
    def no_core():  # SIGQUIT and the limits would dump one
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    process = subprocess.Popen(gradix + args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=ENVIRONMENT, preexec_fn=no_core)
    for _ in range(600):
        if leftovers(cwd) or process.poll() is not None:
            break
        time.sleep(0.05)
    process.send_signal(ending)
    status = process.wait(timeout=60)
    # Under Wine the server removes the file marked for deletion as it closes
    # the ended process's handles, which it may do a moment after wine exits.
    for _ in range(100 if windows else 0):
        if not leftovers(cwd):
            break
        time.sleep(0.05)
    return status, sorted(os.listdir(cwd))


def check_writers():
    """Each writing command: a bad place refused before any work, the file
    replaced whole (never written in place) with its permissions, and every
    failure leaves the old file and no temporary file: a module that cannot
    load, a full disk, a signal. A symbolic link or a read-only file where the
    file goes is refused; a name as long as a file name can be is written."""
    for name, args_for, file_for, before_module, slow_args_for in WRITERS:
        folder = os.path.abspath("writers-" + name.split()[0])
        os.mkdir(folder)
        with open(os.path.join(folder, "a-file"), "w") as f:
            f.write("kept\n")

        def outcome(path, options=(), command=None, **limits):
            args = list(options) + args_for(path)
            status, stdout, stderr = run(args, cwd=folder, command=command, **limits)
            return args, status, stdout, stderr

        def refused(case, path, phrase, after_work=False, **options):
            """Status 2 and the one line of the reason; before any work, it is all of standard error."""
            args, status, stdout, stderr = outcome(path, **options)
            lines = stderr.splitlines()
            check(f"{name}: {case}", status == 2 and stdout == "" and lines and phrase in lines[-1]
                  and (after_work or len(lines) == 1), failed(args, status, stdout, stderr) + f" (wanted 2 and {phrase!r})")

        def unchanged(case, target, old):
            with open(os.path.join(folder, target), "rb") as f:
                now = f.read()
            check(f"{name}: {case}", now == old and not leftovers(os.path.dirname(os.path.join(folder, target))),
                  f"the file holds {now[:20]!r} ({len(now)} bytes), not {old[:20]!r} ({len(old)} bytes); "
                  f"the folder holds {sorted(os.listdir(folder))}")

        refused("an empty path", "", "empty path")
        refused("a path below a file", "a-file/x", "a-file")
        check(f"{name}: a path below a file", sorted(os.listdir(folder)) == ["a-file"], f"made {os.listdir(folder)}")
        if before_module:
            refused("a missing folder, before the module", "missing/x", "missing/x", options=["--module", "no-such"])

        # Replaced whole: a second name of the old file keeps the old bytes,
        # and the new file has the old one's permissions.
        target = file_for("out")
        os.makedirs(os.path.dirname(os.path.join(folder, target)), exist_ok=True)
        with open(os.path.join(folder, target), "wb") as f:
            f.write(b"old")
        os.chmod(os.path.join(folder, target), 0o600)
        os.link(os.path.join(folder, target), os.path.join(folder, "second-name"))
        args, status, stdout, stderr = outcome("out")
        with open(os.path.join(folder, target), "rb") as f, open(os.path.join(folder, "second-name"), "rb") as g:
            new, old = f.read(), g.read()
        mode = os.stat(os.path.join(folder, target)).st_mode & 0o777
        check(f"{name}: replaces whole", status == 0 and len(new) > 100 and old == b"old"
              and not leftovers(os.path.dirname(os.path.join(folder, target))), failed(args, status, stdout, stderr)
              + f", the file holds {new[:10]!r}, its old name {old!r}")
        check(f"{name}: keeps the mode", windows or mode == 0o600, f"mode {mode:o}, not 600")
        if not windows:  # execute bits too
            os.chmod(os.path.join(folder, target), 0o751)
            outcome("out")
            mode = os.stat(os.path.join(folder, target)).st_mode & 0o777
            check(f"{name}: keeps the mode", mode == 0o751, f"mode {mode:o}, not 751")

        # A failure after the file was opened leaves the file as it was.
        args = ["--module", "../junk.mfx"] + args_for("out")
        status, stdout, stderr = run(args, cwd=folder)
        check(f"{name}: a module that cannot load", status == 2, failed(args, status, stdout, stderr))
        unchanged("a module that cannot load", target, new)
        if slow_args_for:
            for ending in ENDING_SIGNALS:
                status, names = interrupted(slow_args_for("out"), folder, ending)
                check(f"{name}: {ending.name}", status != 0, f"status {status}")
                unchanged(ending.name, target, new)
        if not windows:
            refused("a full disk", "out", "File too large", after_work=True, limit_file_size=1000)
            unchanged("a full disk", target, new)
            # Standard error closed: no file of the run takes its place.
            args, status, stdout, stderr = outcome("out", command=["/bin/sh", "-c", 'exec "$@" 2>&-', "sh"] + gradix)
            with open(os.path.join(folder, target), "rb") as f:
                written = f.read()
            check(f"{name}: standard error closed", status == 0 and written == new,
                  failed(args, status, stdout, stderr) + f", the file holds {written[:60]!r}")

        # Links: to a file, dangling, and a loop; a read-only file.
        link_folder = os.path.dirname(os.path.join(folder, file_for("link")))
        os.makedirs(link_folder, exist_ok=True)
        for case, points_at in [("a symbolic link", os.path.join(folder, "a-file")), ("a dangling link", "nothing"),
                                ("a loop of links", os.path.join(folder, file_for("link")))]:
            os.symlink(points_at, os.path.join(folder, file_for("link")))
            refused(case, "link", "it is a symbolic link")
            unchanged(case, "a-file", b"kept\n")
            link = os.path.join(folder, file_for("link"))
            check(f"{name}: {case}", os.path.islink(link) and os.readlink(link) == points_at, "the link was replaced")
            os.remove(link)
        os.chmod(os.path.join(folder, target), 0o444)
        refused("a read-only file", "out", "it is read-only")
        unchanged("a read-only file", target, new)
        os.chmod(os.path.join(folder, target), 0o644)

        # The longest name a file can have, written beside a temporary file.
        if file_for("x") == "x":
            longest = "b" * 250
            args, status, stdout, stderr = outcome(longest)
            check(f"{name}: a name of 250 bytes", status == 0 and os.path.getsize(os.path.join(folder, longest)) > 100
                  and not leftovers(folder), failed(args, status, stdout, stderr))
            # Names of 255 bytes in letters of two, three and four bytes, the
            # temporary name cut between letters.
            for letter in ["\u00e9", "\u6771", "\U0001f4c8"]:
                size = len(letter.encode())
                longest = "a" * (255 % size) + letter * (255 // size)
                args, status, stdout, stderr = outcome(longest)
                check(f"{name}: a name of 255 bytes in letters of {size}", status == 0
                      and os.path.getsize(os.path.join(folder, longest)) > 100 and not leftovers(folder),
                      failed(args, status, stdout, stderr) + f", the folder holds {os.listdir(folder)}")
        shutil.rmtree(folder)


def main():
    module = os.path.join(os.path.dirname(gradix[-1]), "Gradix.mfx" if windows else "Gradix.so")
    for args, expected in RESULTS:
        args = [arg.replace("@MODULE@", module) for arg in args]
        status, stdout, stderr = run(args)
        check("result", (status, stdout, stderr) == (0, expected, ""), failed(args, status, stdout, stderr))

    with open("junk.mfx", "w") as junk:
        junk.write("not a library\n")
    with open("too-many-times", "w") as times:
        times.write("0\n" * ((1 << 20) + 1))
    os.mkdir("a-folder.mfx")
    for args, phrase in REFUSALS:
        status, stdout, stderr = run(args)
        one_line = len(stderr.splitlines()) == 1 or not args
        check("refusal", status == 2 and stdout == "" and phrase in stderr and one_line,
              failed(args, status, stdout, stderr))

    status, stdout, stderr = run(["eval", "--batch"], BATCH_IN)
    lines = stdout.splitlines()
    check("batch", status == 1 and len(lines) == len(BATCH_OUT) and stderr == ""
          and all(line.startswith(want) for line, want in zip(lines, BATCH_OUT)),
          failed(["eval", "--batch"], status, stdout, stderr))
    status, stdout, stderr = run(["eval", "--batch"], "InQuad 0.5\nOutQuad 0.5\n")
    check("batch", (status, stdout) == (0, "0x3e800000\n0x3f400000\n"), failed(["eval", "--batch"], status, stdout, stderr))
    # A line in a file met no shell: what cmd.exe does to quotes is no advice there.
    status, stdout, stderr = run(["eval", "--batch"], "'InBack(' 0.5 2\n")
    check("batch", (status, stdout) == (1, "error: line 1: unknown curve ''InBack(''; did you mean InBack?\n"),
          failed(["eval", "--batch"], status, stdout, stderr))

    status, stdout, stderr = run(["table"])
    check("table", stdout.startswith("Results of the module; InBack, OutBack and InOutBack at overshoot 1.70158.\n"),
          f"the heading of {stdout[:120]!r}")
    rows = table_rows(stdout)
    check("table", status == 0 and len(rows) == COUNT and rows.get("InQuad", [None])[0] == 0
          and rows.get("OutQuad", [None])[0] == 27, failed(["table"], status, stdout, stderr))
    for name, cells in TABLE_CELLS.items():
        check("table", rows.get(name, [])[1:] == cells, f"{name}: {rows.get(name)}, expected {cells}")
    args = ["table", "--times", "0.5,-0", "--overshoot", "2", "--bits"]
    status, stdout, stderr = run(args)
    rows = table_rows(stdout)
    for name, cells in TABLE_BITS.items():
        check("table --bits", status == 0 and rows.get(name, [])[1:] == cells, f"{name}: {rows.get(name)}, expected {cells}")

    status, stdout, stderr = run(["plot", "--out", "plots"])
    if windows:
        check("plot", status == 2 and "cannot plot" in stderr and not os.path.exists("plots"),
              failed(["plot"], status, stdout, stderr))
    else:
        check("plot", status == 0 and stderr == "", failed(["plot"], status, stdout, stderr))
        if status == 0:
            check_plot("plots")

    check_every_name()
    check_unicode_paths(module)
    check_long_paths(module)
    check_lost_output()
    check_closed_streams()
    check_batch_limits()
    check_batch_line_ends()
    check_batch_answers_as_it_goes()
    check_times_file()
    check_text_encodings()
    check_longest_time()
    check_compare_names()
    if not windows:
        check_thread_that_cannot_start()
    check_defaults()
    check_printable_paths()
    if windows:
        check_windows_paths(module)
    if not windows:
        check_plot_output()
    check_writers()

    status, stdout, stderr = run(["info"])
    lines = stdout.splitlines()
    for want in INFO_BOTH + (INFO_WINDOWS if windows else INFO_NATIVE):
        check("info", status == 0 and any(line.startswith(want) for line in lines), f"no line {want!r} in\n{stdout}")
    titles = [line.split()[1] for line in lines if re.match(r"^ +\d+  \w+\( ", line)]
    check("info", titles == [curve + "(" for _, curve, _ in EXPRESSIONS] and "differs" not in stdout, f"titles {titles}")

    # --curves takes a list apart by commas, as --times does.
    by_commas = run(["verify", "--sample", "--curves", "InQuad,OutQuad"])
    by_words = run(["verify", "--sample", "--curves", "InQuad", "OutQuad"])
    check("verify --curves", by_commas[:2] == by_words[:2] and by_commas[0] == 0 and by_commas[1] != "",
          f"with commas {by_commas[0]} {by_commas[2]!r}, as words {by_words[0]} {by_words[2]!r}")

    status, stdout, stderr = run(["eval", "--help"])
    check("help", status == 0 and f"Usage: {'gradix.exe' if windows else 'gradix'} eval" in stdout and "27 OutQuad" in stdout,
          failed(["eval", "--help"], status, stdout, stderr))

    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    with tempfile.TemporaryDirectory(dir=os.getcwd()) as directory:
        os.chdir(directory)
        status = main()
        os.chdir("..")
    sys.exit(status)
