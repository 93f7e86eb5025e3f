#!/usr/bin/python3
"""The proof receipt, tests/reference/proven.txt: the modules and the curves
for the browser that make verify found to agree with each other and with
tests/reference/full.txt on every input, by their SHA-256, and the toolchain
that built them.

    proof.py write RECEIPT NATIVE_BUILD WINDOWS_BUILD [WASM_BUILD] FULL_REFERENCE
        Writes the receipt for the modules of the two build trees and the
        Curves.wasm of the third (by scripts/verify-builds, and only after a
        full run that agreed). Without WASM_BUILD it names the modules alone.
    proof.py check RECEIPT WINDOWS_BUILD|FILE FULL_REFERENCE
        Whether the built Gradix.mfx (or FILE, a Gradix.mfx, Gradix.so or
        Curves.wasm) is the proven one: status 0 if so, 1 if not, with the
        reason in one line on standard error.
    proof.py status RECEIPT NATIVE_BUILD WINDOWS_BUILD WASM_BUILD FULL_REFERENCE
        Says, a line each, whether Gradix.so, Gradix.mfx and Curves.wasm as
        built are the proven ones (for make test): status 0 either way.

Status 2, with one line on standard error, for a file that cannot be read, a
receipt that is not one, or a wrong command line.

The receipt is plain UTF-8 text, one fact a line, "KEY: VALUE", and "#"
comments. The module lines name the SHA-256 of each file; the reference line
that of the full.txt they were compared with, so that a receipt made against
another reference proves nothing about the current one. Receipts written
before the browser build was proven have no Curves.wasm line: they prove the
modules alone.
"""
import glob
import hashlib
import os
import re
import subprocess
import sys

MODULES = {"native": "Gradix.so", "windows": "Gradix.mfx", "wasm": "Curves.wasm"}
REFERENCE = "full.txt"
# Every receipt names these; Curves.wasm only from the browser build's proof on.
REQUIRED = ("Gradix.so", "Gradix.mfx", REFERENCE)
# A receipt is a dozen short lines; anything much longer is not one.
LONGEST_RECEIPT = 64 * 1024
USAGE = ("usage: proof.py write RECEIPT NATIVE_BUILD WINDOWS_BUILD [WASM_BUILD] FULL_REFERENCE | "
         "check RECEIPT WINDOWS_BUILD|FILE FULL_REFERENCE | "
         "status RECEIPT NATIVE_BUILD WINDOWS_BUILD WASM_BUILD FULL_REFERENCE (proof.py --help)")


class ProofError(Exception):
    """A file the proof needs cannot be read, or a receipt is not one: a
    failure, not a verdict."""


def sha256(path):
    try:
        with open(path, "rb") as f:
            return hashlib.file_digest(f, "sha256").hexdigest()
    except OSError as error:
        raise ProofError(f"cannot read {path}: {error.strerror}") from error


def first_line(command):
    try:
        result = subprocess.run(command, capture_output=True, text=True, timeout=60)
    except OSError:
        return "unknown"
    lines = result.stdout.splitlines()
    return lines[0].strip() if result.returncode == 0 and lines else "unknown"


def package_version(name):
    return first_line(["dpkg-query", "-W", "-f", "${Version}\n", name])


def tool_version(path):
    """A tool's own first line of --version, and the Debian package that holds it."""
    package = first_line(["dpkg-query", "-S", os.path.realpath(path)]).partition(":")[0]
    return f"{first_line([path, '--version'])} ({package} {package_version(package)})"


def build_setting(build, name):
    """A tool that CMake found for a build tree, as its compiler file records it."""
    for path in sorted(glob.glob(os.path.join(build, "CMakeFiles", "*", "CMakeCXXCompiler.cmake"))):
        with open(path, encoding="utf-8") as f:
            match = re.search(rf'^set\({name} "([^"]+)"\)$', f.read(), re.M)
        if match:
            return match.group(1)
    raise ProofError(f"{build} has no configured C++ compiler; run make first")


def toolchain(builds):
    facts = []
    for preset, build in builds.items():
        facts.append((f"{preset} compiler", tool_version(build_setting(build, "CMAKE_CXX_COMPILER"))))
        facts.append((f"{preset} {'linker' if preset == 'wasm' else 'binutils'}",
                      tool_version(build_setting(build, "CMAKE_LINKER"))))
    facts.insert(2, ("native C library", f"{first_line(['getconf', 'GNU_LIBC_VERSION'])} "
                                         f"(libc6 {package_version('libc6:amd64')})"))
    facts.insert(5, ("windows C library", f"msvcrt.dll, mingw-w64 {package_version('mingw-w64-i686-dev')}; "
                                          f"verified under {first_line(['wine', '--version'])}"))
    if "wasm" in builds:
        facts.append(("wasm C library", f"wasi-libc {package_version('wasi-libc')}, binaryen "
                                        f"{package_version('binaryen')}; verified under Node.js "
                                        f"{first_line(['node', '--version'])}"))
    return facts


def write(receipt, builds, reference):
    lines = [
        "# The modules and the curves for the browser that make verify found to agree",
        "# with each other and with tests/reference/full.txt on every input. Written",
        "# by scripts/verify-builds; make dist packages only the Gradix.mfx named here.",
    ]
    for preset, build in builds.items():
        lines.append(f"{MODULES[preset]}: sha256 {sha256(os.path.join(build, MODULES[preset]))}")
    lines.append(f"{REFERENCE}: sha256 {sha256(reference)}")
    lines += [f"{key}: {value}" for key, value in toolchain(builds)]
    temporary = receipt + ".tmp"
    try:
        with open(temporary, "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(lines) + "\n")
        os.replace(temporary, receipt)
    except BaseException:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise


def read(receipt):
    """The receipt's facts, by key; {} if there is none. A file that is not a
    receipt is a ProofError."""
    try:
        with open(receipt, "rb") as f:
            data = f.read(LONGEST_RECEIPT + 1)
    except FileNotFoundError:
        return {}
    except OSError as error:
        raise ProofError(f"cannot read {receipt}: {error.strerror}") from error
    if len(data) > LONGEST_RECEIPT:
        raise ProofError(f"{receipt} is not a proof receipt: it is longer than {LONGEST_RECEIPT} bytes")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        raise ProofError(f"{receipt} is not a proof receipt: byte {error.start} is not UTF-8 text") from error
    facts = {}
    for number, line in enumerate(text.splitlines(), 1):
        if not line or line.startswith("#"):
            continue
        key, colon, value = line.partition(": ")
        if not colon or not key or key in facts:
            raise ProofError(f"{receipt} is not a proof receipt: line {number} is not one KEY: VALUE of its own")
        if key in MODULES.values() or key == REFERENCE:
            if not re.fullmatch(r"sha256 [0-9a-f]{64}", value):
                raise ProofError(f"{receipt} names no SHA-256 of {key} on line {number}")
            value = value.removeprefix("sha256 ")
        facts[key] = value
    missing = [key for key in REQUIRED if key not in facts]
    if facts and missing:
        raise ProofError(f"{receipt} is not a whole proof receipt: it names no SHA-256 of {', '.join(missing)}")
    return facts


def mismatch(receipt, facts, name, module, reference):
    """Why module (a file named name) is not proven by the receipt's facts
    (as read gives them), or None if it is."""
    if not facts:
        return f"there is no proof receipt ({receipt})"
    actual = sha256(reference)
    if actual != facts[REFERENCE]:
        return f"{reference} (sha256 {actual}) is not the {REFERENCE} of the proof (sha256 {facts[REFERENCE]})"
    if name not in facts:
        return f"{receipt} names no {name}: it was written before {name} was proven"
    actual = sha256(module)
    if actual != facts[name]:
        return f"{module} (sha256 {actual}) is not the proven {name} (sha256 {facts[name]})"
    return None


def main(arguments):
    if arguments in (["-h"], ["--help"]):
        print(__doc__.strip())
        return 0
    for argument in arguments:
        if argument.startswith("-"):
            raise ProofError(f"unknown option '{argument}'; {USAGE}")
    command, arguments = (arguments[0], arguments[1:]) if arguments else ("", [])
    if command == "write" and len(arguments) in (4, 5):
        receipt, *builds, reference = arguments
        write(receipt, dict(zip(MODULES, builds)), reference)
        return 0
    if command == "check" and len(arguments) == 3:
        receipt, module, reference = arguments
        if os.path.isdir(module):
            module = os.path.join(module, MODULES["windows"])
        name = os.path.basename(module)
        if name not in MODULES.values():
            raise ProofError(f"{module} is none of {', '.join(MODULES.values())}")
        why = mismatch(receipt, read(receipt), name, module, reference)
        if why:
            print(f"proof: {why}", file=sys.stderr)
        return 1 if why else 0
    if command == "status" and len(arguments) == 5:
        receipt, *builds, reference = arguments
        facts = read(receipt)
        if not facts:
            print(f"proof: there is no proof receipt ({receipt}); run make verify before a release")
            return 0
        for preset, build in zip(MODULES, builds):
            module = os.path.join(build, MODULES[preset])
            why = mismatch(receipt, facts, MODULES[preset], module, reference)
            print(f"proof: {module} is the proven {MODULES[preset]}" if why is None
                  else f"proof: {why}; run make verify before a release")
        return 0
    raise ProofError(USAGE)


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except ProofError as error:
        print(f"proof: {error}", file=sys.stderr)
        sys.exit(2)
