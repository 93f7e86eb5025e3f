#!/usr/bin/python3
"""The scripts of scripts/ and the Makefile as a user meets them:

    scripts_check.py SOURCE_DIR WORK_DIR

- every script answers --help with its usage (status 0) and does nothing
  else: it makes nothing, and runs none of the tools it works with; an
  unknown option is refused with one line and status 2, and so is a missing
  tool or file;
- make refuses a JOBS that is no number of jobs, with one line, before it
  runs anything;
- fetch-benchmark-source fetches through this machine's apt configuration:
  its sources (deb-src entries as they stand, each with its keyring, else
  lines beside its deb entries, checked with the keys trusted for every
  source) and its proxy, here a local one that records what is asked and
  serves signed repositories of the check's own;
- an interrupted check-reproducible stops with the status of the signal and
  leaves nothing behind, in this tree and in a copy without git (an unpacked
  source archive);
- scripts/fuzz stops every running target and the workers it forked at once
  on TERM (sent to it alone) and on Ctrl-C, and mutate-module-checks its
  compilers, leaving no temporary file;
- a second make test in one checkout waits its turn.
"""
import email.utils
import fcntl
import hashlib
import http.server
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

source, work = (os.path.abspath(a) for a in sys.argv[1:3])
scripts = os.path.join(source, "scripts")
failures = []
# What --help must not start.
TOOLS = ["apt-get", "apt", "cmake", "ctest", "git", "dpkg-source", "dpkg-query", "wine", "wineserver", "g++",
         "clang++", "make"]


def check(name, condition, detail):
    if not condition:
        failures.append(f"{name}: {detail}")


def run(args, cwd=None, **options):
    result = subprocess.run(args, capture_output=True, text=True, timeout=120, cwd=cwd or here, **options)
    return result.returncode, result.stdout, result.stderr


def alive(pid):
    """Whether pid runs (a zombie that nobody reaps does not)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def interrupted(process, number, to_group=False):
    """Sends the signal, to the process group as a terminal does or to the process alone, and waits for the end:
    its standard error and the seconds it took."""
    sent = time.monotonic()
    (os.killpg if to_group else os.kill)(process.pid, number)
    try:
        _, stderr = process.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        _, stderr = process.communicate()
    return stderr, time.monotonic() - sent


def fresh(name):
    folder = os.path.join(work, name)
    os.makedirs(folder)
    return folder


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

# --help and an unknown option, for every script, from an empty folder, with
# the tools replaced by ones that record that they were started.
here = fresh("usage")
record = os.path.join(work, "started")
fake_bin = fresh("bin")
for tool in TOOLS:
    with open(os.path.join(fake_bin, tool), "w") as f:
        f.write(f'#!/bin/sh\necho "{tool} $*" >> "{record}"\nexit 1\n')
    os.chmod(os.path.join(fake_bin, tool), 0o755)
recording = dict(os.environ, PATH=fake_bin + os.pathsep + os.environ["PATH"])
for script in sorted({name for name in os.listdir(scripts) if os.path.isfile(os.path.join(scripts, name))}):
    path = os.path.join(scripts, script)
    check(f"{script}", os.access(path, os.X_OK), "is not executable")
    status, stdout, stderr = run([path, "--help"], env=recording)
    started = open(record).read() if os.path.exists(record) else ""
    check(f"{script} --help", status == 0 and script in stdout and stderr == "" and os.listdir(here) == []
          and started == "",
          f"status {status}, stdout {stdout[:200]!r}, stderr {stderr[:200]!r}, made {os.listdir(here)}, "
          f"started {started!r}")
    status, stdout, stderr = run([path, "--no-such-option"], env=recording)
    check(f"{script} --no-such-option", status == 2 and stdout == "" and "--no-such-option" in stderr
          and len(stderr.splitlines()) == 1 and os.listdir(here) == [],
          f"status {status}, stdout {stdout[:200]!r}, stderr {stderr[:300]!r}")
    shutil.rmtree(here)
    os.makedirs(here)
    if os.path.exists(record):
        os.remove(record)


# A tool or file that is missing: one line and status 2, no traceback. The
# tools are taken away by a PATH of links to every other program.
def without(tool):
    folder = os.path.join(work, "without-" + tool)
    if not os.path.isdir(folder):
        os.makedirs(folder)
        for directory in ["/usr/bin", "/bin"]:
            for name in os.listdir(directory):
                if name != tool and not os.path.exists(os.path.join(folder, name)):
                    os.symlink(os.path.join(directory, name), os.path.join(folder, name))
    return dict(os.environ, PATH=folder)


here = fresh("missing")
fuzz_build = fresh("missing-fuzz-target")
os.makedirs(os.path.join(fuzz_build, "fuzz"))
with open(os.path.join(fuzz_build, "fuzz", "targets.txt"), "w") as f:
    f.write("absent\n")
for what, args, env, words in [
        ("fuzz without a fuzz build", ["fuzz", here], None, "no fuzz targets in"),
        ("fuzz without its target", ["fuzz", fuzz_build], None, "the fuzz target absent is missing"),
        ("mutate-module-checks without g++", ["mutate-module-checks", "elf"], without("g++"), "g++ is missing"),
        ("check-reproducible without cmake", ["check-reproducible", "2"], without("cmake"), "cmake is missing"),
        ("fetch-benchmark-source without dpkg-source", ["fetch-benchmark-source", "benchmark"], without("dpkg-source"),
         "dpkg-source is missing")]:
    status, stdout, stderr = run([os.path.join(scripts, args[0]), *args[1:]], env=env)
    check(what, status == 2 and len(stderr.splitlines()) == 1 and words in stderr and os.listdir(here) == [],
          f"status {status}, stderr {stderr[-300:]!r}, made {os.listdir(here)}")

# make with a JOBS that is no number of jobs (-n: were it taken, nothing
# would run either).
for jobs in ["abc", "0", "-1", "", "2 3"]:
    status, stdout, stderr = run(["make", "-n", "-f", os.path.join(source, "Makefile"), "build", f"JOBS={jobs}"])
    check(f"make JOBS={jobs!r}", status == 2 and stdout == "" and len(stderr.splitlines()) == 1
          and f"not '{jobs}'" in stderr, f"status {status}, stdout {stdout[:200]!r}, stderr {stderr[:300]!r}")


# fetch-benchmark-source through a configuration of the check's own (as a
# machine with a mirror behind a proxy has it), none of the system's read. The
# proxy serves a signed repository, where a case has one, and answers 404 for
# anything else.
class Proxy(http.server.BaseHTTPRequestHandler):
    asked = []
    served = {}

    def do_GET(self):
        Proxy.asked.append(self.path)
        if self.path not in Proxy.served:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(Proxy.served[self.path])))
        self.end_headers()
        self.wfile.write(Proxy.served[self.path])

    def log_message(self, *args):
        pass


def repository(url, home):
    """A repository at url holding a source package benchmark 1.7.1-1 (bytes that are not Debian's), its release
    signed with the key in the GnuPG home."""
    files = {f"benchmark_{name}": f"not Debian's {name}\n".encode()
             for name in ["1.7.1-1.dsc", "1.7.1.orig.tar.gz", "1.7.1-1.debian.tar.xz"]}
    index = ("Package: benchmark\nBinary: libbenchmark-dev\nVersion: 1.7.1-1\nMaintainer: check <check@invalid>\n"
             "Architecture: any\nFormat: 3.0 (quilt)\nDirectory: pool/main/b/benchmark\nFiles:\n" +
             "".join(f" {hashlib.md5(b).hexdigest()} {len(b)} {n}\n" for n, b in files.items()) +
             "Checksums-Sha256:\n" + "".join(f" {hashlib.sha256(b).hexdigest()} {len(b)} {n}\n" for n, b in files.items())
             ).encode()
    release = ("Origin: check\nSuite: bookworm\nCodename: bookworm\n"
               f"Date: {email.utils.formatdate(usegmt=True)}\nArchitectures: amd64\nComponents: main\n"
               f"SHA256:\n {hashlib.sha256(index).hexdigest()} {len(index)} main/source/Sources\n").encode()
    signed = subprocess.run(["gpg", "--homedir", home, "--batch", "--clearsign"], input=release, capture_output=True,
                            check=True).stdout
    served = {f"{url}/dists/bookworm/InRelease": signed, f"{url}/dists/bookworm/main/source/Sources": index}
    served.update({f"{url}/pool/main/b/benchmark/{n}": b for n, b in files.items()})
    return served


keys = {}
# An option of a sources.list entry ends at a space, so the keyrings lie in a
# folder whose path has none, whatever the checkout's path holds.
keyrings = tempfile.TemporaryDirectory(prefix="gradix-keyrings-")
if shutil.which("gpg"):
    for name in ["a", "b"]:
        home = fresh("gpg-" + name)
        os.chmod(home, 0o700)
        subprocess.run(["gpg", "--homedir", home, "--batch", "--passphrase", "", "--quick-gen-key",
                        f"Gradix check {name} <check@invalid>", "ed25519", "sign", "never"], capture_output=True,
                       check=True)
        keys[name] = (home, os.path.join(keyrings.name, f"key-{name}.gpg"))
        with open(keys[name][1], "wb") as f:
            f.write(subprocess.run(["gpg", "--homedir", home, "--export"], capture_output=True, check=True).stdout)
else:
    print("SKIP fetch-benchmark-source's keyring cases: gpg is missing (Debian package gpg)")

proxy = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Proxy)
threading.Thread(target=proxy.serve_forever, daemon=True).start()
mirror, sources = "http://mirror.invalid/debian", "http://sources.invalid/debian"
fetch_failed = "fetch-benchmark-source: apt-get source benchmark=1.7.1-1 failed from this machine's apt sources"
not_debians = "fetch-benchmark-source: the source tarballs do not have the expected hashes"
deb = f"deb {mirror} bookworm main\n"
# (what, entries, key trusted for every source, repository (url, key) or None, the url asked, the urls allowed,
# the last line)
fetches = [
    ("deb entries", deb, None, None, mirror, [mirror], fetch_failed),
    ("a deb-src entry", deb + f"deb-src {sources} bookworm main\n", None, None, sources, [mirror, sources],
     fetch_failed)]
if keys:
    fetches += [
        ("a deb-src entry and its keyring", deb + f"deb-src [signed-by={keys['a'][1]}] {sources} bookworm main\n",
         None, (sources, "a"), f"{sources}/pool/main/b/benchmark/benchmark_1.7.1.orig.tar.gz", [mirror, sources],
         not_debians),
        ("a deb-src entry and a keyring that did not sign it",
         deb + f"deb-src [signed-by={keys['b'][1]}] {sources} bookworm main\n", None, (sources, "a"),
         f"{sources}/dists/bookworm/InRelease", [mirror, sources], fetch_failed),
        ("deb entries and the keys trusted for every source", deb, "a", (mirror, "a"),
         f"{mirror}/pool/main/b/benchmark/benchmark_1.7.1.orig.tar.gz", [mirror], not_debians),
    ]
for what, entries, trusted, served, wanted, allowed, last_line in fetches:
    here = fresh("fetch")
    apt = fresh("fetch-apt")
    os.makedirs(os.path.join(apt, "empty"))
    os.makedirs(os.path.join(apt, "trusted"))
    if trusted:
        shutil.copy(keys[trusted][1], os.path.join(apt, "trusted", "check.gpg"))
    with open(os.path.join(apt, "sources.list"), "w") as f:
        f.write(entries)
    with open(os.path.join(apt, "apt.conf"), "w") as f:
        f.write(f'Dir::Etc::Main "{apt}/none"; Dir::Etc::Parts "{apt}/empty";\n'
                f'Dir::Etc::SourceList "{apt}/sources.list"; Dir::Etc::SourceParts "{apt}/empty";\n'
                f'Dir::Etc::Trusted "{apt}/none.gpg"; Dir::Etc::TrustedParts "{apt}/trusted";\n'
                f'Acquire::http::Proxy "http://127.0.0.1:{proxy.server_port}"; Acquire::Retries "0";\n')
    Proxy.asked = []
    Proxy.served = repository(served[0], keys[served[1]][0]) if served else {}
    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
    status, stdout, stderr = run([os.path.join(scripts, "fetch-benchmark-source"), "benchmark/source"],
                                 env=dict(env, APT_CONFIG=os.path.join(apt, "apt.conf")))
    check(f"fetch-benchmark-source from {what}", status == 1 and any(path.startswith(wanted) for path in Proxy.asked)
          and all(path.startswith(tuple(allowed)) for path in Proxy.asked)
          and stderr.splitlines()[-1:] == [last_line] and os.listdir(os.path.join(here, "benchmark")) == [],
          f"status {status}, asked {Proxy.asked[:6]} (wanted {wanted}...), stderr {stderr[-300:]!r}, "
          f"left {os.listdir(os.path.join(here, 'benchmark')) if os.path.isdir(os.path.join(here, 'benchmark')) else '-'}")
    shutil.rmtree(here)
    shutil.rmtree(apt)
proxy.shutdown()
for home, _ in keys.values():
    subprocess.run(["gpgconf", "--homedir", home, "--kill", "all"], capture_output=True)


def interrupt_check_reproducible(what, tree, wanted_line):
    """Ctrl-C during the first build: the whole process group gets SIGINT, as
    from a terminal. The script's work folder is in a folder of its own."""
    temporary = fresh("reproducible")
    process = subprocess.Popen([os.path.join(tree, "scripts", "check-reproducible"), "2"], cwd=temporary,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
                               env=dict(os.environ, TMPDIR=temporary))
    for _ in range(1200):
        folders = [os.path.join(temporary, name, "a", "build") for name in os.listdir(temporary)]
        if any(os.path.isdir(folder) for folder in folders) or process.poll() is not None:
            break
        time.sleep(0.05)
    time.sleep(0.5)  # into cmake
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGINT)
    stdout, stderr = process.communicate(timeout=120)
    check(f"check-reproducible interrupted, {what}", process.returncode == 130 and os.listdir(temporary) == []
          and "failed" not in stderr and (wanted_line is None or wanted_line in stderr),
          f"status {process.returncode} (wanted 130), left {os.listdir(temporary)}, stderr {stderr[-300:]!r}")
    shutil.rmtree(temporary)


interrupt_check_reproducible("in this tree", source, None)
# A copy of the tree's files without .git and build/: the modules alone.
copy = os.path.join(fresh("archive"), "Gradix")
shutil.copytree(source, copy, ignore=lambda folder, names: [n for n in names if folder == source and n in (".git", "build")],
                symlinks=True)
interrupt_check_reproducible("in a tree without git", copy, "is no git checkout, so there is no commit to package")
shutil.rmtree(os.path.dirname(copy))

# scripts/fuzz over two stand-in targets, each a process that starts a worker
# (as -fork does) and records both: a TERM sent to the script alone, and
# Ctrl-C to its process group, stop them all at once.
for what, number, to_group in [("TERM", signal.SIGTERM, False), ("Ctrl-C", signal.SIGINT, True)]:
    build = fresh("fuzz")
    pids = os.path.join(build, "pids")
    os.makedirs(os.path.join(build, "fuzz"))
    with open(os.path.join(build, "fuzz", "targets.txt"), "w") as f:
        f.write("one\ntwo\n")
    for name in ["one", "two"]:
        with open(os.path.join(build, "fuzz_" + name), "w") as f:
            f.write(f'#!/bin/sh\nsleep 300 &\necho $$ $! >> "{pids}"\nwait\n')
        os.chmod(os.path.join(build, "fuzz_" + name), 0o755)
    process = subprocess.Popen([os.path.join(scripts, "fuzz"), "--seconds", "300", "--jobs", "2", build], cwd=build,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
    for _ in range(400):
        if os.path.exists(pids) and len(open(pids).read().split()) == 4 or process.poll() is not None:
            break
        time.sleep(0.05)
    started = open(pids).read().split() if os.path.exists(pids) else []
    stderr, took = interrupted(process, number, to_group)
    left = [pid for pid in started if alive(int(pid))]
    check(f"fuzz on {what}", len(started) == 4 and process.returncode == 128 + number and took < 5 and left == []
          and "interrupted" in stderr,
          f"status {process.returncode} (wanted {128 + number}) after {took:.1f} s, started {started}, "
          f"still running {left}, stderr {stderr[-300:]!r}")
    for pid in left:
        os.kill(int(pid), signal.SIGKILL)
    shutil.rmtree(build)


def running_in(folder):
    """The processes whose command line names folder."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if folder.encode() in f.read() and alive(int(pid)):
                    found.append(pid)
        except OSError:
            pass
    return found


# mutate-module-checks on TERM, sent to it alone while its compilers run: it
# ends them, and its temporary folder (theirs too) goes.
temporary = fresh("mutate")
process = subprocess.Popen([os.path.join(scripts, "mutate-module-checks"), "--jobs", "2", "elf"], cwd=temporary,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
                           env=dict(os.environ, TMPDIR=temporary))
for _ in range(1200):
    if len(running_in(temporary)) >= 2 or process.poll() is not None:
        break
    time.sleep(0.05)
compiling = running_in(temporary)
stderr, took = interrupted(process, signal.SIGTERM)
time.sleep(0.2)
left = running_in(temporary)
check("mutate-module-checks on TERM", len(compiling) >= 2 and process.returncode == 143 and took < 5 and left == []
      and os.listdir(temporary) == [] and stderr.splitlines() == ["mutate-module-checks: interrupted"],
      f"status {process.returncode} (wanted 143) after {took:.1f} s, running before {len(compiling)}, "
      f"still running {left}, left {os.listdir(temporary)}, stderr {stderr[-300:]!r}")
for pid in left:
    os.kill(int(pid), signal.SIGKILL)

# A second make test in one checkout waits for the first: here the first is
# this lock, held (by the make test that runs this check, or by the check).
here = fresh("make-test")
os.makedirs(os.path.join(source, "build"), exist_ok=True)
lock = open(os.path.join(source, "build", ".make-test.lock"), "a")
try:
    fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
except BlockingIOError:
    pass  # held already
process = subprocess.Popen(["make", "--no-print-directory", "-f", os.path.join(source, "Makefile"), "test"], cwd=here,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
try:
    stdout, stderr = process.communicate(timeout=5)
except subprocess.TimeoutExpired:
    os.killpg(process.pid, signal.SIGTERM)
    stdout, stderr = process.communicate(timeout=60)
    check("make test twice", "another make test runs in this checkout; waiting" in stderr and "ctest" not in stdout,
          f"stdout {stdout[-300:]!r}, stderr {stderr[-300:]!r}")
else:
    check("make test twice", False, f"the second make test ended at once: status {process.returncode}, {stderr[-300:]!r}")
lock.close()

shutil.rmtree(work, ignore_errors=True)
for failure in failures:
    print("FAIL", failure)
print(f"{'all' if not failures else len(failures)} script checks {'passed' if not failures else 'failed'}")
sys.exit(1 if failures else 0)
