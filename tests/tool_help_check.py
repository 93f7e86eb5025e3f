#!/usr/bin/python3
"""Checks of gradix's help and identity, run as its users run it.

    tool_help_check.py BUILD VERSION COMPILER LICENSE MODULE [EMULATOR...] GRADIX

BUILD is native or windows; VERSION the project's version; COMPILER the C++
compiler that built GRADIX; LICENSE the licence file; MODULE the built
module. On each build: every help text within 80 columns and in plain words
(none of the argument parser's own), the help reached by the system's usual
ways, each example that a help text shows run as its shell runs it and
giving what the help says, the message of a program without its module, and
the compiler's full version in --version. On Windows the examples run in
cmd.exe under Wine (and the PowerShell one as PowerShell feeds a program),
and gradix.exe's version block is read with pefile.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The commands, by the test's own list: all are listed natively, all but
# plot (which cannot draw there) on Windows.
COMMANDS = ["eval", "table", "plot", "info", "verify", "explore"]
HIDDEN_ON_WINDOWS = ["plot"]
WIDTH = 80
# The argument parser's words, which no help text may show.
INTERNALS = re.compile(r"Excludes|Needs:|REQUIRED|\[\d+ - \d+\]|\bUINT\b|\bINT\b|\bTEXT\b|\bx \d\b|SUBCOMMAND|"
                       r"Positionals|Print this help message")
# What the examples read, made before they run; and what the batch examples
# answer for these lines.
LINES = ["OutBounce 0.5", "InBack 0.5 2"]
BATCH_ANSWERS = "0x3f440000\n0xbe000000\n"
TIMES = "0\n0.5\n1\n"
# PowerShell's syntax in a word it does not quote: anywhere, and at a word's
# start (where PowerShell would read an expression, a splat, a redirection or
# a comment). A comma inside a word is a letter to a program's arguments, but
# not one at either end or two together.
POWERSHELL_ANYWHERE = set(";(){}|&$'`\"")
POWERSHELL_AT_START = set("@<>#,")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def run(command, stdin=b"", cwd=None, env=None):
    result = subprocess.run(command, input=stdin, capture_output=True, cwd=cwd, env=env, timeout=300)
    text = lambda b: b.decode("utf-8", "replace")  # noqa: E731
    return result.returncode, text(result.stdout), text(result.stderr)


def said(what, status, out, err):
    return f"{what}: status {status}, stdout {out[:300]!r}, stderr {err[:300]!r}"


def windows_path(path):
    """A Linux path as Wine shows it to a Windows program."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def words(line):
    """A command line's words as cmd.exe's programs and PowerShell split it:
    at blanks outside double quotes; each word with whether it was quoted."""
    found = []
    for match in re.finditer(r'"([^"]*)"|(\S+)', line):
        found.append((match.group(1), True) if match.group(1) is not None else (match.group(2), False))
    return found


def examples(text):
    """The examples of a help text: its lines that, after two blanks, run
    gradix (or pipe into it), each with what the help says it prints."""
    found = []
    for line in text.splitlines():
        if re.match(r"  (\S.*\| )?gradix(\.exe)? ", line):
            match = re.match(r"^(.*?)\s{2,}prints\s+(.*)$", line.strip())
            command, prints = (match.group(1), match.group(2)) if match else (line.strip(), None)
            found.append((command, prints))
    return found


def check_texts(gradix, windows):
    """Every help text, its width and words, and the ways to reach it."""
    program = "gradix.exe" if windows else "gradix"
    status, top, err = run(gradix + ["--help"])
    check(status == 0 and err == "" and top.startswith(program + " "), said("--help", status, top, err))
    listed = re.findall(r"^  (\w+) ", top.split("\nCommands:\n", 1)[-1], re.M)
    wanted = [c for c in COMMANDS if not (windows and c in HIDDEN_ON_WINDOWS)]
    check(listed == wanted, f"--help lists the commands {listed}, not {wanted}")
    texts = {"--help": top}
    for command in COMMANDS:
        status, out, err = run(gradix + [command, "--help"])
        check(status == 0 and err == "" and f"Usage: {program} {command} " in out,
              said(f"{command} --help", status, out, err))
        texts[command] = out

    # The usual ways: help and -h on both builds, /? on Windows, and help
    # asked of help itself; help COMMAND.
    ways = [["help"], ["-h"], ["help", "-h"], ["help", "--help"]] + ([["/?"], ["help", "/?"]] if windows else [])
    for way in ways:
        check(run(gradix + way) == (0, top, ""), f"{' '.join(way)} does not give what --help gives")
    for command in COMMANDS:
        for way in [["help", command], [command, "-h"]] + ([[command, "/?"]] if windows else []):
            check(run(gradix + way) == (0, texts[command], ""), f"{' '.join(way)} does not give {command}'s help")
    # Natively /? is a word like any other; on Windows only the exact /? is
    # the help, and /name is no option.
    refused = [["/?"]] if not windows else [["/h"], ["/help"], ["/??"], ["table", "/bits"], ["table", "/help"]]
    for arguments in refused:
        status, out, err = run(gradix + arguments)
        check(status == 2 and out == "" and err.count("\n") == 1, said(" ".join(arguments), status, out, err))
    status, out, err = run(gradix + ["help", "nosuch"])
    check(status == 2 and out == "" and "nosuch" in err and err.count("\n") == 1, said("help nosuch", status, out, err))

    for name, text in texts.items():
        for number, line in enumerate(text.splitlines(), 1):
            check(len(line) <= WIDTH, f"{name} help, line {number}: {len(line)} columns: {line!r}")
        for found in INTERNALS.findall(text):
            check(False, f"{name} help shows the parser's {found!r}")
        module_line = re.search(r"^  --module PATH +(.*(?:\n {20,}.*)*)", text, re.M)
        module_text = " ".join(module_line.group(1).split()) if module_line else ""
        wanted = "(default: Gradix.mfx beside gradix.exe)" if windows else "(default: Gradix.so beside gradix)"
        check(wanted in module_text, f"{name} help: --module says {module_text!r}")
        if windows:
            for word in ["Gradix.so", "printf", "make", "native"]:
                check(not re.search(rf"\b{re.escape(word)}\b", text), f"{name} help on Windows says {word!r}")
    return texts


def check_windows_examples(program_examples):
    """The shapes that make an example work in both of Windows' shells."""
    shells = set()
    for name, command, _ in program_examples:
        check("'" not in command and "printf" not in command, f"{name}: {command!r} quotes or pipes the Unix way")
        check(re.search(r"(^|\| )gradix\.exe ", command), f"{name}: {command!r} does not run gradix.exe")
        if "<" in command:
            shells.add("cmd.exe")
            continue
        shells.add("PowerShell" if command.startswith("Get-Content ") else "both")
        for word, quoted in words(command):
            if word == "|":
                continue
            bad = set(word) & ({"$", "`"} if quoted else POWERSHELL_ANYWHERE) or \
                (not quoted and (word[0] in POWERSHELL_AT_START or word.endswith(",") or ",," in word))
            check(not bad, f"{name}: PowerShell reads {word!r} of {command!r} as its own syntax")
    check(shells == {"cmd.exe", "PowerShell", "both"},
          f"the examples are for {sorted(shells)}: one for each shell alone (standard input) and the rest for both")


def run_examples(texts, emulator, gradix, module, windows, work):
    """Every example, in a folder of its own that holds the program (and its
    module, on Windows) and what the examples read."""
    folder = os.path.join(work, "unpacked here")
    os.mkdir(folder)
    tool = gradix[-1]
    if windows:
        shutil.copy(tool, folder)
        shutil.copy(module, folder)
        tool = os.path.join(folder, os.path.basename(tool))
    with open(os.path.join(folder, "lines.txt"), "w", newline="\r\n" if windows else "\n") as f:
        f.write("".join(line + "\n" for line in LINES))
    with open(os.path.join(folder, "times.txt"), "w") as f:
        f.write(TIMES)
    status, out, err = run(emulator + [tool, "verify", "--sample", "--out", "reference.digest"], cwd=folder)
    check(status == 0, said("verify --sample --out reference.digest", status, out, err))

    environment = dict(os.environ)
    environment["PATH"] = os.path.dirname(os.path.abspath(tool)) + os.pathsep + environment["PATH"]
    ran = 0
    for name, text in texts.items():
        for command, prints in examples(text):
            if windows and command.startswith("Get-Content "):
                # As PowerShell runs it: each line of the file, ended in CR LF,
                # on the program's standard input.
                source, _, rest = command[len("Get-Content "):].partition(" | ")
                with open(os.path.join(folder, source), encoding="utf-8") as f:
                    stdin = "".join(line.rstrip("\r\n") + "\r\n" for line in f).encode()
                arguments = [word for word, _ in words(rest)][1:]
                result = run(emulator + [tool] + arguments, stdin=stdin, cwd=folder)
            elif windows:
                with open(os.path.join(folder, "example.cmd"), "w", newline="\r\n") as f:
                    f.write(f"@echo off\n{command}\nexit /b %errorlevel%\n")
                result = run(emulator + ["cmd.exe", "/c", "example.cmd"], cwd=folder)
            else:
                result = run(["sh", "-c", command], cwd=folder, env=environment)
            status, out, err = result
            ran += 1
            wanted = prints + "\n" if prints else BATCH_ANSWERS if "--batch" in command else None
            check(status == 0 and (wanted is None or out.replace("\r\n", "\n") == wanted),
                  said(f"{name} help's example {command!r} (wanted {wanted!r})", status, out, err))
    check(ran >= 12, f"only {ran} examples found in the help")


def check_missing_module(emulator, gradix, windows, work):
    """The program alone in a folder: one line that says where it looked and,
    on Windows, what the user can do, in the user's words."""
    lonely = os.path.join(work, "lonely")
    os.mkdir(lonely)
    tool = shutil.copy(gradix[-1], lonely)
    status, out, err = run(emulator + [tool, "eval", "InQuad", "0.5"], cwd=lonely)
    looked = windows_path(lonely) + "\\Gradix.mfx" if windows else os.path.join(lonely, "Gradix.so")
    check(status == 2 and out == "" and err.count("\n") == 1 and looked in err,
          said(f"without a module (looking at {looked})", status, out, err))
    if windows:
        check("Gradix.mfx must sit beside gradix.exe" in err and "--module" in err and
              not re.search(r"\b(make|build|built)\b", err.replace(looked, "")), f"without a module: {err!r}")


def compiler_version(compiler):
    """The compiler's full version: its own word, or where that is no
    version (Debian's mingw-w64 says 12-posix) the Debian package's."""
    version = subprocess.run([compiler, "-dumpfullversion"], capture_output=True, text=True).stdout.strip()
    if re.fullmatch(r"\d+\.\d+\.\d+", version):
        return version
    if not shutil.which("dpkg-query"):
        return version
    owner = subprocess.run(["dpkg-query", "--search", os.path.realpath(compiler)], capture_output=True,
                           text=True).stdout.split(":")[0]
    package = subprocess.run(["dpkg-query", "--show", "--showformat=${Version}", owner], capture_output=True,
                             text=True).stdout
    match = re.match(rf"({re.escape(version.split('-')[0])}\.\d+\.\d+)-", package)
    return match.group(1) if match else version


def check_version(emulator, gradix, compiler):
    wanted = compiler_version(compiler)
    check(re.fullmatch(r"\d+\.\d+\.\d+", wanted), f"the compiler {compiler} tells no full version: {wanted!r}")
    status, out, err = run(emulator + [gradix[-1], "--version"])
    lines = out.splitlines()
    check(status == 0 and len(lines) == 3 and lines[1].endswith(f", GCC {wanted}"),
          said(f"--version (the compiler is GCC {wanted})", status, out, err))


def version_block(path):
    """A PE file's fixed version fields and its version strings by table."""
    import pefile

    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        return None, {}, []
    tables, translations = {}, []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables[table.LangID.decode().lower()] = {k.decode(): v.decode() for k, v in table.entries.items()}
        elif info.Key == b"VarFileInfo":
            translations = [v for var in info.Var for v in var.entry.values()]
    return pe.VS_FIXEDFILEINFO[0], tables, translations


def check_version_block(gradix, module, version, licence):
    """gradix.exe's version block, as the file's properties show it: the
    release's version, the product, the module's maker, the copyright."""
    fixed, tables, translations = version_block(gradix[-1])
    if not check(fixed is not None and len(tables) == 1, f"gradix.exe has no version block: {tables}"):
        return
    major, minor, patch = (int(part) for part in version.split("."))
    wanted = {"FileVersionMS": major << 16 | minor, "FileVersionLS": patch << 16, "ProductVersionMS": major << 16 | minor,
              "ProductVersionLS": patch << 16, "FileFlagsMask": 0x3F, "FileFlags": 0, "FileOS": 0x40004, "FileType": 1,
              "FileSubtype": 0, "FileDateMS": 0, "FileDateLS": 0}
    for field, value in wanted.items():
        check(getattr(fixed, field) == value, f"gradix.exe's version block: {field} 0x{getattr(fixed, field):x}")
    (language, strings), = tables.items()
    check(language == "040904b0" and translations == ["0x0409 0x04b0"],
          f"gradix.exe's version strings are in {language}, translation {translations}")
    _, module_tables, _ = version_block(module)
    maker = {s.get("CompanyName") for s in module_tables.values()}
    with open(licence, encoding="utf-8") as f:
        copyright = f.readline().strip()
    check(copyright.startswith("Copyright"), f"{licence} begins {copyright!r}")
    for key, value in {"ProductName": "Gradix", "FileVersion": version, "ProductVersion": version,
                       "OriginalFilename": "gradix.exe", "CompanyName": maker.pop() if len(maker) == 1 else None,
                       }.items():
        check(strings.get(key) == value, f"gradix.exe's {key} is {strings.get(key)!r}, not {value!r}")
    check(strings.get("LegalCopyright", "").startswith(copyright) and "zlib" in strings.get("LegalCopyright", ""),
          f"gradix.exe's LegalCopyright is {strings.get('LegalCopyright')!r}")
    check(strings.get("FileDescription"), "gradix.exe has no FileDescription")


def main():
    if len(sys.argv) < 7 or sys.argv[1] not in ("native", "windows"):
        sys.exit(__doc__)
    build, version, compiler, licence, module = sys.argv[1:6]
    emulator, gradix = sys.argv[6:-1], sys.argv[6:]
    windows = build == "windows"
    texts = check_texts(gradix, windows)
    found = [(name, command, prints) for name, text in texts.items()
             for command, prints in examples(text)]
    if windows:
        check_windows_examples(found)
    else:
        check(all(re.match(r"(printf .*\| )?gradix ", command) for _, command, _ in found),
              f"native examples that do not run gradix: {found}")
    with tempfile.TemporaryDirectory(dir=os.getcwd()) as work:
        run_examples(texts, emulator, gradix, module, windows, work)
        check_missing_module(emulator, gradix, windows, work)
    check_version(emulator, gradix, compiler)
    if windows:
        check_version_block(gradix, module, version, licence)
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(found)} examples; {'FAILED' if failures else 'all passed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
