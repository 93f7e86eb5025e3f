#!/usr/bin/python3
"""The proof receipt, tests/reference/proven.txt: the modules that make verify
found to agree with each other and with tests/reference/full.txt on every
input, by their SHA-256, and the toolchain that built them.

    proof.py write RECEIPT NATIVE_BUILD WINDOWS_BUILD FULL_REFERENCE
        Writes the receipt for the modules of the two build trees (by
        scripts/verify-builds, and only after a full run that agreed).
    proof.py check RECEIPT WINDOWS_BUILD FULL_REFERENCE
        Whether the built Gradix.mfx is the proven one: status 0 if so, 1 if
        not, with the reason in one line on standard error.
    proof.py status RECEIPT NATIVE_BUILD WINDOWS_BUILD FULL_REFERENCE
        Says whether both built modules are the proven ones (for make test):
        status 0 either way, 2 only if a module or the receipt is unreadable.

The receipt is plain text, one fact a line, "KEY: VALUE". The module lines
name the SHA-256 of each file; the reference line that of the full.txt the
modules were compared with, so that a receipt made against an older
reference proves nothing about the current one.
"""
import glob
import hashlib
import os
import re
import subprocess
import sys

MODULES = {"native": "Gradix.so", "windows": "Gradix.mfx"}


class ProofError(Exception):
    """A file the proof needs cannot be read: a failure, not a verdict."""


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


def toolchain(native_build, windows_build):
    facts = []
    for preset, build in (("native", native_build), ("windows", windows_build)):
        facts.append((f"{preset} compiler", tool_version(build_setting(build, "CMAKE_CXX_COMPILER"))))
        facts.append((f"{preset} binutils", tool_version(build_setting(build, "CMAKE_LINKER"))))
    facts.insert(2, ("native C library", f"{first_line(['getconf', 'GNU_LIBC_VERSION'])} "
                                         f"(libc6 {package_version('libc6:amd64')})"))
    facts.append(("windows C library", f"msvcrt.dll, mingw-w64 {package_version('mingw-w64-i686-dev')}; "
                                       f"verified under {first_line(['wine', '--version'])}"))
    return facts


def write(receipt, native_build, windows_build, reference):
    lines = [
        "# The modules that make verify found to agree with each other and with",
        "# tests/reference/full.txt on every input. Written by scripts/verify-builds;",
        "# make dist packages only the Gradix.mfx named here.",
    ]
    for preset, build in (("native", native_build), ("windows", windows_build)):
        lines.append(f"{MODULES[preset]}: sha256 {sha256(os.path.join(build, MODULES[preset]))}")
    lines.append(f"full.txt: sha256 {sha256(reference)}")
    lines += [f"{key}: {value}" for key, value in toolchain(native_build, windows_build)]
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
    try:
        with open(receipt, encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        return {}
    except OSError as error:
        raise ProofError(f"cannot read {receipt}: {error.strerror}") from error
    facts = {}
    for line in text.splitlines():
        if line and not line.startswith("#"):
            key, _, value = line.partition(": ")
            facts[key] = value
    return facts


def mismatch(receipt, facts, name, module, reference):
    """Why module is not proven by the receipt, or None if it is."""
    if not facts:
        return f"there is no proof receipt ({receipt})"
    proven = facts.get(name, "").removeprefix("sha256 ")
    if not re.fullmatch(r"[0-9a-f]{64}", proven):
        return f"{receipt} names no SHA-256 of {name}"
    actual = sha256(module)
    if actual != proven:
        return f"{module} (sha256 {actual[:16]}...) is not the proven {name} (sha256 {proven[:16]}...)"
    if facts.get("full.txt", "").removeprefix("sha256 ") != sha256(reference):
        return f"{reference} has changed since the proof"
    return None


def main():
    command, arguments = (sys.argv[1], sys.argv[2:]) if len(sys.argv) > 1 else ("", [])
    try:
        if command == "write" and len(arguments) == 4:
            receipt, native_build, windows_build, reference = arguments
            write(receipt, native_build, windows_build, reference)
            return 0
        if command == "check" and len(arguments) == 3:
            receipt, windows_build, reference = arguments
            why = mismatch(receipt, read(receipt), MODULES["windows"], os.path.join(windows_build, MODULES["windows"]),
                           reference)
            if why:
                print(why, file=sys.stderr)
            return 1 if why else 0
        if command == "status" and len(arguments) == 4:
            receipt, native_build, windows_build, reference = arguments
            facts = read(receipt)
            for preset, build in (("native", native_build), ("windows", windows_build)):
                module = os.path.join(build, MODULES[preset])
                why = mismatch(receipt, facts, MODULES[preset], module, reference)
                print(f"proof: {module} is the proven module" if why is None
                      else f"proof: {why}; run make verify before a release")
            return 0
    except ProofError as error:
        print(f"proof: {error}", file=sys.stderr)
        return 2
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
