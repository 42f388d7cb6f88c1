#!/usr/bin/env python3
"""How long the program's main thread waits in a futex during an unattended build.

Runs "quillstack -b PROJECT --quit-after-build" on the offscreen platform against the IDE stand-in
(zazo-ide-sim), which delivers large libraries (--files files of --file-bytes bytes each, for every
target), and samples /proc/PID/syscall of the main thread every 5 ms meanwhile. Consecutive samples
in the futex call on the same address with the same operation count as one wait, from its first
sample to the first sample that differs (or the end of the program), so a wait is known to within
one sample period. While the main thread waits there the event loop does not run: the windows do
not repaint and no input is handled.

Every run gets a fresh work folder with its own home, XDG folders and TMPDIR (the program keeps a
single-instance socket in its data folder, so it must not meet another running instance), a
stand-in configuration and a project of one step. Per run it reports the exit code, the wall time,
the longest futex wait, the number of waits over 0.1 s and what was left in the run's TMPDIR; at the
end the median of the longest waits.

    python3 bench/app/main_thread_wait.py --cores 0
    python3 bench/app/main_thread_wait.py --bin build/bin --cores 0,1 --runs 5 --keep

--cores is passed to "taskset -c" (the program and everything it starts run on those cores; this
script does not). The exit status is non-zero when a run failed: its exit code was not 0, the
library was not made, it ran past --timeout, or the main thread's system call could not be read
(reading /proc/PID/syscall takes the right to trace the program).
"""

import argparse
import json
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SAMPLE_PERIOD = 0.005
LONG_WAIT = 0.1
FUTEX_CALLS = {"x86_64": "202", "amd64": "202", "aarch64": "98", "arm64": "98"}
DEFAULT_METADATA = [
    ("Version", "1.0"),
    ("Copyright", "Copyright 2026 MyCorp"),
    ("Description", "My Awesome Library"),
]
STAND_IN = "zazo-ide-sim"
PROGRAM = "quillstack"


def repo_root():
    return os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default=os.path.join(repo_root(), "build", "bin"),
                        help="folder holding quillstack and zazo-ide-sim (default: build/bin)")
    parser.add_argument("--cores", default=None, help='cores for "taskset -c", e.g. 0 or 0,1 (default: any)')
    parser.add_argument("--runs", type=int, default=3, help="number of runs (default 3)")
    parser.add_argument("--files", type=int, default=12000, help="files in each delivered library (default 12000)")
    parser.add_argument("--file-bytes", type=int, default=40000, help="bytes of each such file (default 40000)")
    parser.add_argument("--targets", default="1,6,7", help="build targets of the step (default 1,6,7)")
    parser.add_argument("--timeout", type=float, default=1800.0,
                        help="seconds after which a run is killed and counts as failed (default 1800)")
    parser.add_argument("--keep", action="store_true", help="keep the work folders for inspection")
    arguments = parser.parse_args()
    if arguments.runs < 1:
        parser.error("--runs must be at least 1")
    try:
        arguments.target_list = [int(part) for part in arguments.targets.split(",") if part.strip()]
    except ValueError:
        parser.error("--targets must be a comma-separated list of numbers")
    if not arguments.target_list:
        parser.error("--targets names no target")
    arguments.bin = os.path.abspath(arguments.bin)
    for name in (PROGRAM, STAND_IN):
        path = os.path.join(arguments.bin, name)
        if not os.access(path, os.X_OK):
            parser.error(f"{path} is missing or not executable")
    if arguments.cores is not None and shutil.which("taskset") is None:
        parser.error("--cores needs taskset (util-linux)")
    return arguments


def futex_call_number():
    machine = platform.machine().lower()
    if machine not in FUTEX_CALLS:
        sys.exit(f"main_thread_wait: no futex call number known for {platform.machine()}")
    return FUTEX_CALLS[machine]


def write_json(path, value):
    with open(path, "w", encoding="utf-8") as file:
        json.dump(value, file, indent=2)
        file.write("\n")


class Run:
    """One work folder and what a build in it left behind."""

    def __init__(self, arguments):
        self.arguments = arguments
        self.work = tempfile.mkdtemp(prefix="quillstack-main-wait-")
        self.home = os.path.join(self.work, "home")
        self.tmp = os.path.join(self.home, "tmp")
        for folder in ("data", "cache", "config", "run", "tmp"):
            os.makedirs(os.path.join(self.home, folder))
        os.chmod(os.path.join(self.home, "run"), 0o700)
        os.makedirs(os.path.join(self.work, "out"))

        zazo_project = os.path.join(self.work, "Probe.zazo_project")
        with open(zazo_project, "w", encoding="utf-8") as file:
            file.write("Type=Desktop\n")

        self.sim_config = os.path.join(self.work, "sim.json")
        write_json(self.sim_config, {
            "libraryFiles": arguments.files,
            "libraryFileBytes": arguments.file_bytes,
            "maxLifetimeMs": 600000,
        })

        self.destination = os.path.join(self.work, "out", "Probe.zazo_library")
        self.project = os.path.join(self.work, "Probe.quillstack")
        write_json(self.project, {
            "destination": self.destination,
            "zazopath": os.path.join(arguments.bin, STAND_IN),
            "showResult": False,
            "metadata": [{"set": False, "name": name, "type": "String", "value": value}
                         for name, value in DEFAULT_METADATA],
            "steps": [{
                "name": "Probe",
                "project": zazo_project,
                "prebuild": [],
                "postbuild": [],
                "targets": arguments.target_list,
            }],
        })

        self.environment = dict(os.environ)
        self.environment.update({
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "run"),
            "TMPDIR": self.tmp,
            "QT_QPA_PLATFORM": "offscreen",
            "ZAZO_SIM_CONFIG": self.sim_config,
        })
        self.stdout_path = os.path.join(self.work, "stdout.txt")
        self.stderr_path = os.path.join(self.work, "stderr.txt")

    def command(self):
        command = [os.path.join(self.arguments.bin, PROGRAM), "-b", self.project, "--quit-after-build"]
        if self.arguments.cores is not None:
            command = ["taskset", "-c", self.arguments.cores] + command
        return command

    # The processes this run started that are still there (stand-ins, web engine helpers): they
    # carry the run's own home or stand-in configuration in their environment.
    def leftover_processes(self):
        markers = {f"HOME={self.home}".encode(), f"ZAZO_SIM_CONFIG={self.sim_config}".encode()}
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as file:
                    variables = file.read().split(b"\0")
                with open(f"/proc/{entry}/stat", "rb") as file:
                    state = file.read().rsplit(b")", 1)[1].split()[0]
            except OSError:
                continue
            if state != b"Z" and any(variable in markers for variable in variables):
                found.append(int(entry))
        return found

    def end_leftovers(self, grace=10.0):
        """Gives the run's processes grace seconds to end on their own, then ends them. Returns
        how many had to be ended."""
        deadline = time.monotonic() + grace
        left = self.leftover_processes()
        while left and time.monotonic() < deadline:
            time.sleep(0.2)
            left = self.leftover_processes()
        ended = len(left)
        for sig, wait in ((signal.SIGTERM, 3.0), (signal.SIGKILL, 3.0)):
            if not left:
                break
            for pid in left:
                try:
                    os.kill(pid, sig)
                except OSError:
                    pass
            deadline = time.monotonic() + wait
            while left and time.monotonic() < deadline:
                time.sleep(0.1)
                left = self.leftover_processes()
        return ended

    def temporary_leftovers(self):
        """(files, folders, bytes, up to five paths relative to TMPDIR) left in the run's TMPDIR."""
        files = folders = size = 0
        paths = []
        for folder, subfolders, names in os.walk(self.tmp):
            subfolders.sort()
            for name in sorted(subfolders):
                folders += 1
                if len(paths) < 5:
                    paths.append(os.path.relpath(os.path.join(folder, name), self.tmp) + "/")
            for name in sorted(names):
                path = os.path.join(folder, name)
                files += 1
                try:
                    size += os.lstat(path).st_size
                except OSError:
                    pass
                if len(paths) < 5:
                    paths.append(os.path.relpath(path, self.tmp))
        return files, folders, size, paths

    def stderr_tail(self, lines=20):
        try:
            with open(self.stderr_path, "r", encoding="utf-8", errors="replace") as file:
                return file.read().splitlines()[-lines:]
        except OSError:
            return []

    def remove(self):
        shutil.rmtree(self.work, ignore_errors=True)


class Waits:
    """The main thread's futex waits, from samples of its current system call."""

    def __init__(self, futex, origin):
        self.futex = futex
        self.origin = origin  # the times kept are seconds since this one
        self.current = None   # (number, address, operation) of the wait under way
        self.started = 0.0
        self.durations = []   # (seconds, start since origin, key) of every finished wait

    def sample(self, now, line):
        fields = line.split() if line else []
        key = tuple(fields[:3]) if len(fields) >= 3 and fields[0] == self.futex else None
        if key == self.current:
            return
        self.finish(now)
        self.current = key
        self.started = now

    def finish(self, now):
        if self.current is not None:
            self.durations.append((now - self.started, self.started - self.origin, self.current))
        self.current = None

    def longest(self):
        return max(self.durations, default=(0.0, 0.0, None))

    def count_over(self, seconds):
        return sum(1 for duration, _, _ in self.durations if duration > seconds)


def measure(run, futex, timeout):
    """Runs the build, sampling the main thread. Returns (exit code, wall seconds, Waits,
    number of samples, samples that could not be read, largest gap between samples, timed out)."""
    samples = unreadable = 0
    largest_gap = 0.0
    timed_out = False
    with open(run.stdout_path, "wb") as out, open(run.stderr_path, "wb") as err:
        start = time.monotonic()
        waits = Waits(futex, start)
        process = subprocess.Popen(run.command(), env=run.environment, cwd=run.work,
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        # With taskset the process id stays the program's: taskset executes it in its own process.
        syscall_file = f"/proc/{process.pid}/syscall"
        previous = None
        due = start
        try:
            while True:
                now = time.monotonic()
                try:
                    with open(syscall_file, "r") as file:
                        line = file.read()
                except OSError:
                    line = None
                # A process that has ended (even one not yet reaped) says nothing about its waits.
                if process.poll() is not None:
                    waits.finish(now)
                    break
                if previous is not None:
                    largest_gap = max(largest_gap, now - previous)
                previous = now
                samples += 1
                if line is None:
                    unreadable += 1
                waits.sample(now, line)
                if now - start > timeout:
                    timed_out = True
                    process.kill()
                    process.wait()
                    waits.finish(time.monotonic())
                    break
                due += SAMPLE_PERIOD
                if due <= now:  # behind: the next sample is the next period from now
                    due = now + SAMPLE_PERIOD
                time.sleep(max(0.0, due - time.monotonic()))
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        wall = time.monotonic() - start
    return process.returncode, wall, waits, samples, unreadable, largest_gap, timed_out


def syscall_path_hint():
    return "/proc/PID/syscall (needs the right to trace the program)"


def main():
    sys.stdout.reconfigure(line_buffering=True)
    arguments = parse_arguments()
    futex = futex_call_number()
    cores = arguments.cores if arguments.cores is not None else "any"
    print(f"{PROGRAM} from {arguments.bin}, cores: {cores}, targets {arguments.target_list}, "
          f"{arguments.files} files of {arguments.file_bytes} bytes per library, {arguments.runs} runs",
          flush=True)

    longest_waits = []
    failed = 0
    for index in range(1, arguments.runs + 1):
        run = Run(arguments)
        try:
            code, wall, waits, samples, unreadable, gap, timed_out = measure(run, futex, arguments.timeout)
            ended = run.end_leftovers()
            files, folders, size, paths = run.temporary_leftovers()
            made = os.path.isfile(run.destination)
            library_size = os.path.getsize(run.destination) if made else 0

            longest, at, key = waits.longest()
            print(f"run {index}/{arguments.runs}: exit code {code}, wall {wall:.1f} s, "
                  f"longest main-thread futex wait {longest:.3f} s, "
                  f"futex waits > {LONG_WAIT} s: {waits.count_over(LONG_WAIT)}", flush=True)
            if key is not None:
                print(f"  longest wait: from {at:.1f} s into the run, futex {key[1]} op {key[2]}")
            long_waits = sorted((wait for wait in waits.durations if wait[0] > LONG_WAIT), reverse=True)
            if long_waits:
                print("  waits > %s s: %s" % (LONG_WAIT, ", ".join(
                    f"{duration:.3f} s from {start:.1f} s" for duration, start, _ in long_waits[:5])
                    + (", ..." if len(long_waits) > 5 else "")))
            print(f"  samples: {samples}, largest gap between samples {gap * 1000:.0f} ms"
                  + (f", {unreadable} could not be read" if unreadable else ""))
            print(f"  library: {'made, %d bytes' % library_size if made else 'not made'}")
            print(f"  left in TMPDIR: {files} files ({size} bytes), {folders} folders"
                  + ("" if not paths else ": " + ", ".join(paths)))
            if ended:
                print(f"  processes of the run still there after the program ended: {ended} (ended)")

            # Samples that could not be read would pass for time outside a futex.
            blind = unreadable > samples // 10
            if code != 0 or not made or timed_out or blind:
                failed += 1
                if timed_out:
                    reason = "timed out"
                elif code != 0:
                    reason = f"exit code {code}"
                elif not made:
                    reason = "no library"
                else:
                    reason = f"{syscall_path_hint()} could not be read"
                print(f"  FAILED ({reason}); end of its standard error:")
                for line in run.stderr_tail():
                    print(f"    {line}")
            else:
                longest_waits.append(longest)
            if arguments.keep:
                print(f"  work folder kept: {run.work}")
        finally:
            if not arguments.keep:
                run.end_leftovers(grace=0.0)
                run.remove()

    if longest_waits:
        print(f"median longest main-thread futex wait: {statistics.median(longest_waits):.3f} s "
              f"(cores: {cores}, runs: {len(longest_waits)})")
    else:
        print(f"median longest main-thread futex wait: n/a (cores: {cores}, runs: 0)")
    if failed:
        print(f"{failed} of {arguments.runs} runs failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
