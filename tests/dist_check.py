#!/usr/bin/python3
"""Checks of the release: the one version, and the package as a user takes it.

    dist_check.py version VERSION GRADIX...
        gradix --version, alone and on every command: the project's version,
        the build and the module loaded by default, the one beside the
        program. GRADIX is the program, or the emulator list followed by
        gradix.exe.

    dist_check.py guide SOURCE_DIR EXPRESSIONS VERSION
        docs/users-guide.txt as the package ships it: plain text of at most
        80 columns, without Markdown or the developers' words, listing every
        expression of EXPRESSIONS (expressions.json) with its parameters.

    dist_check.py package SOURCE_DIR NATIVE_BUILD WINDOWS_BUILD WASM_BUILD WORK_DIR NODE PAGE_CHECK -- EMULATOR...
        scripts/make-dist of a repository of one commit made of the source's
        files as they are, given a proof receipt of the modules as built (so
        that it runs whether or not the committed receipt matches them).
        Two runs at once, into different folders, umasks and time zones,
        with a stale build (another gradix.exe and Gradix.mfx) whose fresh
        Wine prefix they share: identical bytes, the commit's own programs,
        and the server stopped by the last. The zip's entries (one folder,
        the listed files, modes, the commit's time, each text made of its
        source) and the source package's (modes, times, the commit's id);
        refusals, each in one line: changes not committed, a module the
        receipt does not prove, no receipt, an empty or a file as the
        output folder. Then the zip unpacked into a folder whose name has
        spaces and non-ASCII letters: the sums checked by sha256sum -c and
        shasum -c, and the unpacked gradix.exe under Wine (EMULATOR) with
        the unpacked Gradix.mfx: --version, info, the guide's verify
        --sample and --compare against the shipped reference.digest, which
        is the committed sampled reference, and explore giving curves.html
        again; and curves.html opened in headless chromium by PAGE_CHECK
        (run by NODE).
"""
import hashlib
import importlib.machinery
import importlib.util
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import time
import zipfile

# The commands of gradix, each of which answers --version.
COMMANDS = ["eval", "table", "plot", "info", "verify", "explore"]
# What the zip holds, exactly.
ZIP_FILES = ["CHANGELOG.txt", "Gradix.mfx", "LICENSE.txt", "README.txt", "SHA256SUMS", "THIRD-PARTY-NOTICES.txt",
             "curves.html", "gradix.exe", "reference.digest"]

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


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def expression_list(expressions):
    with open(expressions, encoding="utf-8") as f:
        return json.load(f)["expressions"]


# Words of the developers, which a user's guide does without.
DEVELOPER_WORDS = ["QMTV", "bit for bit", "```", "`", "<!--", "make ", "build it", "x87", "ctest"]


def guide_faults(guide, expressions):
    """What is wrong with the user's guide as it is shipped: longer lines
    than 80 columns, Markdown or developer words, an expression missing."""
    faults = []
    for number, line in enumerate(guide.splitlines(), 1):
        if len(line) > 80:
            faults.append(f"README.txt line {number} is {len(line)} columns wide")
        if re.match(r"#+ ", line):
            faults.append(f"README.txt line {number} is a Markdown heading: {line!r}")
    faults += [f"README.txt says {word!r}" for word in DEVELOPER_WORDS if word in guide]
    if "@" + "VERSION@" in guide:
        faults.append("README.txt keeps its version placeholder")
    # The table of expressions: a row for each, in position order, with its
    # parameters and its description from the list.
    rows = re.findall(r"^ *(\d+)  (\w+)\(([^)]*)\)  +(.+)$", guide, re.M)
    listed = [(str(e["position"]), e["curve"], ", ".join(e["parameters"]), e["description"]) for e in expressions]
    if rows != listed:
        wrong = next((f"{got} where the list has {want}" for got, want in zip(rows, listed) if got != want),
                     f"{len(rows)} rows for {len(listed)} expressions")
        faults.append(f"README.txt's table of expressions is not the list's: {wrong}")
    return faults


def guide_part(source, expressions, version):
    guide = read(os.path.join(source, "docs", "users-guide.txt")).decode("utf-8")
    for fault in guide_faults(guide.replace("@" + "VERSION@", version), expression_list(expressions)):
        check(False, fault)


def scratch_checkout(source, folder):
    """A repository in folder of one commit: the source's files, tracked or
    new, as they are in its working tree (the code under test, whether
    committed or not), at a fixed time. Its commit."""
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=source,
                            capture_output=True, check=True).stdout.split(b"\0")
    for name in filter(None, (n.decode() for n in listed)):
        if os.path.isfile(os.path.join(source, name)):
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            shutil.copy2(os.path.join(source, name), os.path.join(folder, name))
    stamp = "2026-12-31T23:30:00Z"
    env = dict(os.environ, GIT_AUTHOR_NAME="dist check", GIT_AUTHOR_EMAIL="dist@check", GIT_AUTHOR_DATE=stamp,
               GIT_COMMITTER_NAME="dist check", GIT_COMMITTER_EMAIL="dist@check", GIT_COMMITTER_DATE=stamp)
    for command in (["git", "init", "-q"], ["git", "add", "-A"], ["git", "commit", "-q", "-m", "dist check"]):
        subprocess.run(command, cwd=folder, env=env, capture_output=True, check=True)
    git = lambda *a: subprocess.run(["git"] + list(a), cwd=folder, capture_output=True, check=True).stdout  # noqa
    return git("rev-parse", "HEAD").decode().strip(), int(git("log", "-1", "--format=%ct"))


def wine_processes(prefix, name, wait=0):
    """Whether a process whose command line holds name runs in the Wine
    prefix, given wait seconds to end."""
    wanted = f"WINEPREFIX={os.path.realpath(prefix)}".encode()
    deadline = time.monotonic() + wait
    while True:
        found = False
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if name not in f.read():
                        continue
                with open(f"/proc/{pid}/environ", "rb") as f:
                    found = found or wanted in f.read().split(b"\0")
            except OSError:
                pass
        if not found or time.monotonic() >= deadline:
            return found
        time.sleep(0.2)


def refused(command, why, out_dir, cwd=None):
    """command must refuse, status 2, with the words of why on its last line
    (a build's progress line may come before it), writing nothing."""
    status, out, err = run(command, cwd=cwd)
    lines = err.splitlines()
    check(status == 2 and out == "" and lines and all(w in lines[-1] for w in why) and "Traceback" not in err
          and len(lines) <= 2, f"expected a refusal ({why}): {said(command, status, out, err)}")
    check(out_dir is None or not os.path.exists(out_dir), f"make-dist refused, but made {out_dir}")


def zip_part(packages, zip_name, version, commit_time, checkout, windows_build):
    """The zip's own entries: one folder, the listed files, their modes and
    times, and each file made of the right source."""
    folder = f"Gradix-{version}/"
    with zipfile.ZipFile(io.BytesIO(packages[zip_name])) as archive:
        entries = archive.infolist()
        files = {e.filename.removeprefix(folder): archive.read(e) for e in entries if not e.is_dir()}
    check([e.filename for e in entries] == [folder] + [folder + n for n in ZIP_FILES],
          f"{zip_name} holds {[e.filename for e in entries]}")
    stamp = time.gmtime(commit_time)[:6]
    for entry in entries:
        mode = entry.external_attr >> 16
        program = entry.filename.endswith((".exe", ".mfx"))
        expected = 0o40755 if entry.is_dir() else 0o100755 if program else 0o100644
        check(entry.create_system == 3 and mode == expected,
              f"{entry.filename}: mode {mode:o}, made on system {entry.create_system}, not {expected:o} on Unix")
        check(entry.date_time == stamp, f"{entry.filename}: dated {entry.date_time}, not the commit's {stamp}")
    check(files.get("Gradix.mfx") == read(os.path.join(windows_build, "Gradix.mfx")),
          "the zip's Gradix.mfx is not the one the commit builds")
    check(files.get("gradix.exe") == read(os.path.join(windows_build, "gradix.exe")),
          "the zip's gradix.exe is not the one the commit builds")
    made_of = {"LICENSE.txt": "LICENSE", "THIRD-PARTY-NOTICES.txt": "THIRD-PARTY-NOTICES",
               "CHANGELOG.txt": "CHANGELOG.md"}
    for name, source in made_of.items():
        check(files.get(name) == crlf(read(os.path.join(checkout, source))),
              f"{name} is not the commit's {source} with Windows line ends")
    guide = crlf(read(os.path.join(checkout, "docs", "users-guide.txt")).replace(b"@" b"VERSION@", version.encode()))
    check(files.get("README.txt") == guide, "README.txt is not the commit's docs/users-guide.txt")
    listed = "".join(f"{sha256(files[n])}  {n}\n" for n in ZIP_FILES if n != "SHA256SUMS" and n in files)
    check(files.get("SHA256SUMS") == listed.encode(),
          f"SHA256SUMS in the zip does not list the sums of the other files, with LF line ends")
    return files


def tar_part(packages, tar_name, version, commit, commit_time):
    """The source package: the commit under one folder, its time, normal
    modes, no owner, and the commit's id."""
    with tarfile.open(fileobj=io.BytesIO(packages[tar_name])) as tar:
        members = tar.getmembers()
        recorded = tar.pax_headers.get("comment")
    check(recorded == commit, f"{tar_name} records the commit {recorded!r}, not {commit}")
    check(all(m.name == f"Gradix-{version}" or m.name.startswith(f"Gradix-{version}/") for m in members),
          f"{tar_name} has entries outside Gradix-{version}/")
    names = {m.name for m in members}
    check({f"Gradix-{version}/{n}" for n in ("LICENSE", "CHANGELOG.md", "THIRD-PARTY-NOTICES", "Makefile",
                                              "docs/users-guide.txt")} <= names,
          f"{tar_name} lacks a file of the checkout")
    check(all(m.mtime == commit_time and m.uname in ("", "root") and m.uid == 0 for m in members),
          f"{tar_name}: an entry has another time than the commit's, or an owner")
    odd = [f"{m.name} {m.mode:o}" for m in members if m.mode not in ((0o755,) if m.isdir() else (0o644, 0o755))]
    check(not odd, f"{tar_name}: entries with modes other than 644 and 755: {', '.join(odd[:3])}")


def sums_checked(folder, what):
    for command in (["sha256sum", "-c", "SHA256SUMS"], ["shasum", "-a", "256", "-c", "SHA256SUMS"]):
        if shutil.which(command[0]):
            status, out, err = run(command, cwd=folder)
            check(status == 0 and err == "", f"{what}: {said(command, status, out, err)}")


def package_part(source, native_build, windows_build, wasm_build, work, node, page_check, emulator):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    checkout = os.path.join(work, "checkout")
    commit, commit_time = scratch_checkout(source, checkout)
    make_dist = [sys.executable, os.path.join(checkout, "scripts", "make-dist")]
    proof = [sys.executable, os.path.join(source, "scripts", "proof.py")]
    reference = os.path.join(source, "tests", "reference")
    expressions = os.path.join(windows_build, "expressions.json")
    listed = expression_list(expressions)
    titles = [e["curve"] for e in listed]
    receipt = os.path.join(work, "proven.txt")
    status, out, err = run(proof + ["write", receipt, native_build, windows_build, wasm_build,
                                    os.path.join(reference, "full.txt")])
    if not check(status == 0, said(proof + ["write"], status, out, err)):
        return

    # A stale build: another gradix.exe and Gradix.mfx than the commit's,
    # and a Wine prefix of its own in which no server runs yet. Two runs at
    # once, in different folders, umasks and time zones, share it with a
    # third user, this check as another make dist would use it: the third
    # starts the server, and stops it while a run's gradix.exe runs in it.
    # The runs must go on undisturbed, take nothing from the build but its
    # prefix, and give the same bytes; and the last of all stops the server.
    stale = os.path.join(work, "stale build")
    stale_prefix = os.path.join(stale, "wineprefix")
    os.makedirs(stale)
    for name in ("Gradix.mfx", "gradix.exe"):
        changed = bytearray(read(os.path.join(windows_build, name)))
        changed[len(changed) // 2] ^= 0x01
        with open(os.path.join(stale, name), "wb") as f:
            f.write(changed)
    loader = importlib.machinery.SourceFileLoader("make_dist", make_dist[1])
    another = importlib.util.module_from_spec(importlib.util.spec_from_loader("make_dist", loader))
    loader.exec_module(another)
    started, runs = [], []
    try:
        with another.wine_server(stale):
            for name, umask, zone in (("dist a", 0o022, "UTC"), ("dist b, später", 0o077, "Pacific/Kiritimati")):
                command = make_dist + ["--build", stale, "--receipt", receipt, os.path.join(work, name)]
                started.append((command, subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                                          env=dict(os.environ, TZ=zone),
                                                          preexec_fn=lambda u=umask: os.umask(u))))
            deadline = time.monotonic() + 900
            while (not wine_processes(stale_prefix, b"gradix.exe") and time.monotonic() < deadline
                   and any(p.poll() is None for _, p in started)):
                time.sleep(0.02)
        for command, process in started:
            out, err = (b.decode("utf-8", "replace") for b in process.communicate(timeout=900))
            if check(process.returncode == 0, said(command, process.returncode, out, err)):
                runs.append(command[-1])
        check(not wine_processes(stale_prefix, b"wineserver", wait=5),
              "the Wine server of the runs of make-dist still runs after all")
    finally:
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=stale_prefix), capture_output=True)
    if len(runs) != 2:
        return
    packages, second = folder_bytes(runs[0]), folder_bytes(runs[1])
    version = re.search(r"Gradix-(\S+)-win32\.zip", " ".join(packages)).group(1)
    zip_name, tar_name = f"Gradix-{version}-win32.zip", f"Gradix-{version}-src.tar.gz"
    check(sorted(packages) == sorted([zip_name, tar_name, "SHA256SUMS"]), f"make-dist wrote {sorted(packages)}")
    for name in packages:
        check(packages[name] == second.get(name), f"{name} differs between two runs of make-dist")
        mode = os.stat(os.path.join(runs[1], name)).st_mode & 0o777
        check(mode == 0o644, f"{name}, written under umask 077, has mode {mode:o}, not 644")
    check(packages["SHA256SUMS"].decode() == "".join(f"{sha256(packages[n])}  {n}\n" for n in (tar_name, zip_name)),
          f"SHA256SUMS beside the packages does not list their sums: {packages['SHA256SUMS']!r}")
    sums_checked(runs[0], "the sums beside the packages")
    files = zip_part(packages, zip_name, version, commit_time, checkout, windows_build)
    tar_part(packages, tar_name, version, commit, commit_time)
    for fault in guide_faults(files.get("README.txt", b"").decode("utf-8", "replace").replace("\r\n", "\n"), listed):
        check(False, fault)

    # Refused, each with one line, status 2, nothing written: changes not
    # committed, a module that the receipt does not prove, no receipt, and
    # output folders that cannot be one.
    with open(os.path.join(checkout, "LICENSE"), "a") as f:
        f.write("a line not committed\n")
    refused(make_dist + ["--receipt", receipt, os.path.join(work, "refused")], ["changes not committed (LICENSE)"],
            os.path.join(work, "refused"))
    subprocess.run(["git", "checkout", "LICENSE"], cwd=checkout, check=True, capture_output=True)
    # The receipt of another module: the stale one's.
    other_receipt = os.path.join(work, "other proof.txt")
    with open(other_receipt, "w") as f:
        f.write(read(receipt).decode().replace(sha256(read(os.path.join(windows_build, "Gradix.mfx"))),
                                               sha256(read(os.path.join(stale, "Gradix.mfx")))))
    # The receipt of other curves for the browser: the page must carry the proven ones.
    other_curves = os.path.join(work, "other curves.txt")
    with open(other_curves, "w") as f:
        f.write(read(receipt).decode().replace(sha256(read(os.path.join(wasm_build, "Curves.wasm"))), "0" * 64))
    for proven, why in ((other_receipt, "is not the proven Gradix.mfx"),
                        (other_curves, "is not the proven Curves.wasm"),
                        (os.path.join(work, "none.txt"), "no proof receipt")):
        refused(make_dist + ["--receipt", proven, os.path.join(work, "refused")], [why, "run make verify"],
                os.path.join(work, "refused"))
    empty = os.path.join(work, "empty")
    os.makedirs(empty)
    refused(make_dist + ["--receipt", receipt, ""], ["empty name"], None, cwd=empty)
    check(os.listdir(empty) == [], f"make-dist '' wrote into its folder: {os.listdir(empty)}")
    for out_dir in (receipt, os.path.join(receipt, "below")):
        refused(make_dist + ["--receipt", receipt, out_dir], [f"{receipt} is a file, not a folder"], None)

    # The zip as a user unpacks it, in a folder whose name has spaces and
    # letters beyond ASCII.
    unpacked_top = os.path.join(work, "Gradix für Anwender, ünïcødé")
    with zipfile.ZipFile(os.path.join(runs[0], zip_name)) as archive:
        archive.extractall(unpacked_top)
    check(os.listdir(unpacked_top) == [f"Gradix-{version}"], f"the zip unpacks into {os.listdir(unpacked_top)}")
    unpacked = os.path.join(unpacked_top, f"Gradix-{version}")
    sums_checked(unpacked, "the sums in the zip")

    # The unpacked tool with the unpacked module beside it, under Wine, as
    # the guide tells: its own results against the shipped reference.
    gradix = emulator + [os.path.join(unpacked, "gradix.exe")]
    lines = version_lines(gradix, ["--version"])
    check(lines is None or lines[2] == f"default module: {windows_path(unpacked)}\\Gradix.mfx",
          f"the unpacked gradix.exe --version says {lines}")
    status, out, err = run(gradix + ["info"])
    check(status == 0 and all(f"{t}(" in out for t in titles),
          f"the unpacked gradix.exe info: {said(['info'], status, out[:400], err)}")
    status, out, err = run(gradix + ["verify", "--sample", "--out", "mine.digest"], cwd=unpacked)
    if check(status == 0, f"the unpacked gradix.exe verify --sample: {said(['verify'], status, out, err)}"):
        command = gradix + ["verify", "--compare", "reference.digest", "mine.digest"]
        status, out, err = run(command, cwd=unpacked)
        check(status == 0 and out.splitlines()[-1:] == [f"0 of {len(titles)} expressions differ"],
              f"the guide's comparison: {said(command, status, out, err)}")
    ranges = os.path.join(work, "reference-ranges.txt")
    status, out, err = run(gradix + ["verify", "--ranges", os.path.join(unpacked, "reference.digest")])
    with open(ranges, "w") as f:
        f.write(out)
    command = [sys.executable, os.path.join(source, "tests", "verify_check.py"), "reference", expressions,
               os.path.join(reference, "sampled.txt"), ranges]
    status, out, err = run(command)
    check(status == 0, f"reference.digest against the sampled reference: {said(command, status, out, err)}")
    page = os.path.join(work, "explore again.html")
    status, out, err = run(gradix + ["explore", "--out", page])
    check(status == 0 and os.path.isfile(page) and read(page) == files.get("curves.html"),
          f"the unpacked gradix.exe explore does not write curves.html again: {said(['explore'], status, out, err)}")
    command = [node, page_check, os.path.join(unpacked, "curves.html"), expressions]
    status, out, err = run(command)
    check(status == 0, f"curves.html in the browser: {said(command, status, out, err)}")
    print(f"{zip_name} ({len(packages[zip_name])} bytes) and {tar_name} ({len(packages[tar_name])} bytes) checked "
          f"in {unpacked}")


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "version":
        version_part(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 5 and sys.argv[1] == "guide":
        guide_part(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) >= 11 and sys.argv[1] == "package" and sys.argv[9] == "--":
        package_part(*(os.path.abspath(a) for a in sys.argv[2:7]), sys.argv[7], os.path.abspath(sys.argv[8]),
                     sys.argv[10:])
    else:
        sys.exit(__doc__)
    if failures:
        print("\n".join(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
