#!/usr/bin/python3
"""Checks of the release: the one version, and the package as a user takes it.

    dist_check.py version VERSION GRADIX...
        gradix --version, alone and on every command: the project's version,
        the build and the module loaded by default, the one beside the
        program. GRADIX is the program, or the emulator list followed by
        gradix.exe.

    dist_check.py package SOURCE_DIR NATIVE_BUILD WINDOWS_BUILD WORK_DIR NODE PAGE_CHECK -- EMULATOR...
        scripts/make-dist on the windows build, given a proof receipt of the
        modules as built (so that it runs whether or not the committed
        receipt matches them): twice, into different folders at different
        times and umasks, with identical bytes; refusing a module changed
        by one byte, and a missing receipt. Then the zip unpacked into a
        folder whose name has spaces and non-ASCII letters: exactly the
        listed files, their sums, Windows line ends, and the unpacked
        gradix.exe under Wine (EMULATOR) with the unpacked Gradix.mfx:
        --version, info, a sampled verify against the committed reference
        and explore giving curves.html again; and curves.html opened in
        headless chromium by PAGE_CHECK (run by NODE).
"""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import zipfile

# The commands of gradix, each of which answers --version.
COMMANDS = ["eval", "table", "plot", "info", "verify", "explore"]
# What the zip holds, exactly.
ZIP_FILES = ["Gradix.mfx", "LICENSE.txt", "README.txt", "SHA256SUMS", "THIRD-PARTY-NOTICES.txt", "curves.html",
             "gradix.exe"]
TEXT_FILES = ["LICENSE.txt", "README.txt", "SHA256SUMS", "THIRD-PARTY-NOTICES.txt"]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def run(command, timeout=600, **options):
    result = subprocess.run(command, capture_output=True, timeout=timeout, **options)
    text = lambda b: b.decode("utf-8", "replace").replace("\r\n", "\n")  # noqa: E731
    return result.returncode, text(result.stdout), text(result.stderr)


def said(command, status, out, err):
    return f"{' '.join(command)}: status {status}, stdout {out!r}, stderr {err!r}"


def windows_path(path):
    """A Linux path as Wine shows it to a Windows program."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def version_lines(gradix, arguments):
    """The three lines of --version, or None after a failure is noted."""
    command = gradix + arguments
    status, out, err = run(command)
    lines = out.splitlines()
    if check(status == 0 and err == "" and len(lines) == 3, said(command, status, out, err)):
        return lines
    return None


def version_part(version, gradix):
    program = os.path.abspath(gradix[-1])
    windows = program.endswith(".exe")
    module = (windows_path(os.path.dirname(program)) + "\\Gradix.mfx" if windows
              else os.path.join(os.path.dirname(program), "Gradix.so"))
    build = "build: i686 Windows, GCC " if windows else "build: x86_64 Linux, GCC "
    alone = version_lines(gradix, ["--version"])
    if alone:
        check(alone[0] == f"gradix {version}", f"--version says {alone[0]!r}, not 'gradix {version}'")
        check(re.fullmatch(re.escape(build) + r"\d+\.\d+\.\d+", alone[1]), f"--version says {alone[1]!r}")
        check(alone[2] == f"default module: {module}", f"--version says {alone[2]!r}, not the module {module}")
    for command in COMMANDS:
        # The same on every command, --module or not: the default is what
        # --version names.
        for arguments in ([command, "--version"], [command, "--module", "elsewhere.mfx", "--version"]):
            lines = version_lines(gradix, arguments)
            check(lines is None or lines == alone, f"gradix {' '.join(arguments)} says {lines}, not {alone}")


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def folder_bytes(folder):
    return {name: read(os.path.join(folder, name)) for name in sorted(os.listdir(folder))}


def package_part(source, native_build, windows_build, work, node, page_check, emulator):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    make_dist = [sys.executable, os.path.join(source, "scripts", "make-dist"), "--build", windows_build]
    proof = [sys.executable, os.path.join(source, "scripts", "proof.py")]
    reference = os.path.join(source, "tests", "reference")
    receipt = os.path.join(work, "proven.txt")
    status, out, err = run(proof + ["write", receipt, native_build, windows_build,
                                    os.path.join(reference, "full.txt")])
    if not check(status == 0, said(proof + ["write"], status, out, err)):
        return

    # Twice, with a different folder, umask and time zone: the same bytes.
    runs = []
    for name, umask, zone in (("dist a", 0o022, "UTC"), ("dist b, später", 0o077, "Pacific/Kiritimati")):
        out_dir = os.path.join(work, name)
        command = make_dist + ["--receipt", receipt, out_dir]
        status, out, err = run(command, env=dict(os.environ, TZ=zone), preexec_fn=lambda u=umask: os.umask(u))
        if not check(status == 0, said(command, status, out, err)):
            return
        runs.append(folder_bytes(out_dir))
    version = re.search(r"Gradix-(\S+)-win32\.zip", " ".join(runs[0])).group(1)
    zip_name, tar_name = f"Gradix-{version}-win32.zip", f"Gradix-{version}-src.tar.gz"
    check(sorted(runs[0]) == sorted([zip_name, tar_name, "SHA256SUMS"]), f"make-dist wrote {sorted(runs[0])}")
    for name in runs[0]:
        check(runs[0][name] == runs[1].get(name), f"{name} differs between two runs of make-dist")
    packages = runs[0]
    check(packages["SHA256SUMS"].decode() == "".join(f"{sha256(packages[n])}  {n}\n" for n in (tar_name, zip_name)),
          f"SHA256SUMS beside the packages does not list their sums: {packages['SHA256SUMS']!r}")

    # Refused: a module changed by one byte, and no receipt at all; one line,
    # status 2, nothing written.
    changed = os.path.join(work, "changed build")
    os.makedirs(changed)
    for name in ("CMakeCache.txt", "gradix.exe"):
        shutil.copy(os.path.join(windows_build, name), changed)
    module = bytearray(read(os.path.join(windows_build, "Gradix.mfx")))
    module[len(module) // 2] ^= 0x01
    with open(os.path.join(changed, "Gradix.mfx"), "wb") as f:
        f.write(module)
    for build, proven, why in ((changed, receipt, "is not the proven Gradix.mfx"),
                               (windows_build, os.path.join(work, "no receipt.txt"), "no proof receipt")):
        out_dir = os.path.join(work, "refused")
        command = [make_dist[0], make_dist[1], "--build", build, "--receipt", proven, out_dir]
        status, out, err = run(command)
        check(status == 2 and out == "" and len(err.splitlines()) == 1 and why in err and "run make verify" in err,
              f"a module without proof: {said(command, status, out, err)}")
        check(not os.path.exists(out_dir), f"make-dist refused, but made {out_dir}")

    # The source package: the commit under one folder, the commit's time, no
    # user names.
    commit_time = int(subprocess.run(["git", "log", "-1", "--format=%ct"], cwd=source, capture_output=True,
                                     check=True).stdout)
    with tarfile.open(os.path.join(work, "dist a", tar_name)) as tar:
        members = tar.getmembers()
    check(all(m.name == f"Gradix-{version}" or m.name.startswith(f"Gradix-{version}/") for m in members),
          f"{tar_name} has entries outside Gradix-{version}/")
    names = {m.name for m in members}
    check({f"Gradix-{version}/{n}" for n in ("LICENSE", "CHANGELOG.md", "THIRD-PARTY-NOTICES", "Makefile")} <= names,
          f"{tar_name} lacks a file of the checkout")
    check(all(m.mtime == commit_time and m.uname in ("", "root") and m.uid == 0 for m in members),
          f"{tar_name}: an entry has another time than the commit's, or an owner")

    # The zip as a user unpacks it.
    unpacked = os.path.join(work, "Gradix für Anwender, ünïcødé")
    with zipfile.ZipFile(os.path.join(work, "dist a", zip_name)) as archive:
        entries = archive.infolist()
        archive.extractall(unpacked)
    check([e.filename for e in entries] == ZIP_FILES, f"{zip_name} holds {[e.filename for e in entries]}")
    stamps = {e.date_time for e in entries}
    check(len(stamps) == 1, f"{zip_name}: its entries have different times {stamps}")
    files = folder_bytes(unpacked)
    check(files["Gradix.mfx"] == read(os.path.join(windows_build, "Gradix.mfx")), "the zip's Gradix.mfx is not the built one")
    check(files["gradix.exe"] == read(os.path.join(windows_build, "gradix.exe")), "the zip's gradix.exe is not the built one")
    for name in TEXT_FILES:
        text = files[name]
        check(text.endswith(b"\r\n") and b"\n" not in text.replace(b"\r\n", b""), f"{name}: not every line ends in CR LF")
    listed = files["SHA256SUMS"].decode().replace("\r\n", "\n")
    check(listed == "".join(f"{sha256(files[n])}  {n}\n" for n in ZIP_FILES if n != "SHA256SUMS"),
          f"SHA256SUMS in the zip does not list the sums of the other files: {listed!r}")
    check(files["LICENSE.txt"] == read(os.path.join(source, "LICENSE")).replace(b"\n", b"\r\n"),
          "LICENSE.txt is not LICENSE")
    guide = files["README.txt"].decode()
    check(guide.startswith(f"Gradix {version}: the user's guide\r\n"), f"README.txt begins {guide[:60]!r}")
    expressions = os.path.join(windows_build, "expressions.json")
    with open(expressions, encoding="utf-8") as f:
        titles = [e["curve"] for e in json.load(f)["expressions"]]
    check(len(titles) == 28 and all(f" {t}(f_time" in guide for t in titles),
          "README.txt does not list every expression with its parameters")
    check("```" not in guide and "<!--" not in guide, "README.txt holds Markdown's fences or comments")

    # The unpacked tool with the unpacked module beside it, under Wine.
    gradix = emulator + [os.path.join(unpacked, "gradix.exe")]
    lines = version_lines(gradix, ["--version"])
    check(lines is None or lines[2] == f"default module: {windows_path(unpacked)}\\Gradix.mfx",
          f"the unpacked gradix.exe --version says {lines}")
    status, out, err = run(gradix + ["info"])
    check(status == 0 and "QMTV" in out and all(f"{t}(" in out for t in titles),
          f"the unpacked gradix.exe info: {said(['info'], status, out[:400], err)}")
    digest = os.path.join(work, "unpacked.digest")
    status, out, err = run(gradix + ["verify", "--sample", "--out", digest])
    if check(status == 0, f"the unpacked gradix.exe verify --sample: {said(['verify'], status, out, err)}"):
        ranges = os.path.join(work, "unpacked-ranges.txt")
        status, out, err = run(gradix + ["verify", "--ranges", digest])
        with open(ranges, "w") as f:
            f.write(out)
        command = [sys.executable, os.path.join(source, "tests", "verify_check.py"), "reference", expressions,
                   os.path.join(reference, "sampled.txt"), ranges]
        status, out, err = run(command)
        check(status == 0, f"the unpacked module against the sampled reference: {said(command, status, out, err)}")
    page = os.path.join(work, "explore again.html")
    status, out, err = run(gradix + ["explore", "--out", page])
    check(status == 0 and os.path.isfile(page) and read(page) == files["curves.html"],
          f"the unpacked gradix.exe explore does not write curves.html again: {said(['explore'], status, out, err)}")
    command = [node, page_check, os.path.join(unpacked, "curves.html"), expressions]
    status, out, err = run(command)
    check(status == 0, f"curves.html in the browser: {said(command, status, out, err)}")
    print(f"{zip_name} ({len(packages[zip_name])} bytes) and {tar_name} ({len(packages[tar_name])} bytes) checked "
          f"in {unpacked}")


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "version":
        version_part(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) >= 10 and sys.argv[1] == "package" and sys.argv[8] == "--":
        package_part(*(os.path.abspath(a) for a in sys.argv[2:6]), sys.argv[6], os.path.abspath(sys.argv[7]),
                     sys.argv[9:])
    else:
        sys.exit(__doc__)
    if failures:
        print("\n".join(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
