#!/usr/bin/python3
"""The scripts of scripts/ as a user meets them: --help answers with the usage
and does nothing else, an unknown option is refused (status 2), and an
interrupted check-reproducible stops with the status of the signal and
leaves nothing behind; a second make test in one checkout waits its turn.

    scripts_check.py SOURCE_DIR WORK_DIR
"""
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import time

source, work = (os.path.abspath(a) for a in sys.argv[1:3])
failures = []


def check(name, condition, detail):
    if not condition:
        failures.append(f"{name}: {detail}")


def run(args, **options):
    result = subprocess.run(args, capture_output=True, text=True, timeout=120, cwd=work, **options)
    return result.returncode, result.stdout, result.stderr


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
for script in ["verify-builds", "update-reference", "check-reproducible"]:
    path = os.path.join(source, "scripts", script)
    status, stdout, stderr = run(["/bin/sh", path, "--help"])
    check(f"{script} --help", status == 0 and stdout.startswith(f"usage: scripts/{script}") and stderr == ""
          and os.listdir(work) == [], f"status {status}, stdout {stdout!r}, stderr {stderr!r}, made {os.listdir(work)}")
    status, stdout, stderr = run(["/bin/sh", path, "--no-such-option"])
    check(f"{script} --no-such-option", status == 2 and stdout == "" and "'--no-such-option'" in stderr
          or script == "check-reproducible" and status == 2 and "JOBS is a number" in stderr,
          f"status {status}, stdout {stdout!r}, stderr {stderr!r}")

# Ctrl-C during the first build: the whole process group gets SIGINT, as
# from a terminal. The script's work folder is in WORK_DIR.
process = subprocess.Popen(["/bin/sh", os.path.join(source, "scripts", "check-reproducible"), "2"], cwd=work,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
                           env=dict(os.environ, TMPDIR=work))
for _ in range(1200):
    folders = [os.path.join(work, name, "a", "build") for name in os.listdir(work)]
    if any(os.path.isdir(folder) for folder in folders) or process.poll() is not None:
        break
    time.sleep(0.05)
time.sleep(0.5)  # into cmake
os.killpg(process.pid, signal.SIGINT)
stdout, stderr = process.communicate(timeout=120)
check("check-reproducible interrupted", process.returncode == 130 and os.listdir(work) == [] and "failed" not in stderr,
      f"status {process.returncode} (wanted 130), left {os.listdir(work)}, stderr {stderr[-300:]!r}")

# A second make test in one checkout waits for the first: here the first is
# this lock, held (by the make test that runs this check, or by the check).
lock = open(os.path.join(source, "build", ".make-test.lock"), "a")
try:
    fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
except BlockingIOError:
    pass  # held already
process = subprocess.Popen(["make", "--no-print-directory", "-f", os.path.join(source, "Makefile"), "test"], cwd=work,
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
