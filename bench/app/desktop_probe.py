#!/usr/bin/env python3
"""What the program does on a real X desktop: the windows a start puts on screen, and how fast the
first script window opens against the second.

Runs on an X server of its own (Xvfb) with the openbox window manager, as a user's desktop would
run the program: xcb platform, real input through xdotool. Needs the Debian packages xvfb, openbox,
xdotool and python3-xlib; run it with the system's python3 (/usr/bin/python3), which has Xlib.

    /usr/bin/python3 bench/app/desktop_probe.py start
    /usr/bin/python3 bench/app/desktop_probe.py script-window --runs 3 [--fresh-cache]

start: five starts with the sample project and five without, each left untouched for --watch
seconds (default 15). From the root window's own notifications it records every window the window
manager lists as managed (_NET_CLIENT_LIST), every window made active (_NET_ACTIVE_WINDOW) and every
override-redirect window mapped (windows that the window manager does not frame, such as popups). A
start passes when exactly the recent-projects window and the project window (or the recent-projects
window alone) were ever managed, only they were ever active, and nothing override-redirect was
mapped.

script-window: a start with the sample project; once it has settled (--settle seconds), the step's
pre-build list is opened and its IDE-script action is double-clicked: the time from the double-click
to the script's code painted in the editor (the editor's page shows its dark theme where it was
white while loading) is the opening time. The window is cancelled and the same is done again. The
ratio of the first opening to the second is reported per run, and their median at the end. The
starts share one cache folder, filled by an unreported start first, as a desktop keeps the shaders
that the graphics driver compiled from one start to the next; with --fresh-cache every start has an
empty one, as the first start after an installation does.

Every start gets a fresh work folder with its own home, XDG folders and TMPDIR (the program keeps a
single-instance socket in its data folder, so it must not meet another running instance) and a copy
of the sample project pointing at the IDE stand-in. The exit status is non-zero when a start failed
or broke a rule above.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

try:
    from Xlib import X, display as xdisplay, error as xerror
except ImportError:
    sys.exit("This probe needs python3-xlib: apt-get install python3-xlib, then run it with /usr/bin/python3.")

PROGRAM = "quillstack"
STAND_IN = "zazo-ide-sim"
RECENT_TITLE = "Zazo Quillstack"
PROJECT_TITLE = "Zazo Quillstack - SampleLibrary.quillstack"
SCRIPT_TITLE = "Script Action"
SCREEN = "1600x1000x24"

# Points of the project window's client area (fixed size 810x479) and of the script window's
# (382x322), in pixels from their top left corners.
PROJECT_SIZE = (810, 479)
STEP_ROW = (73, 149)
PREBUILD_ROW = (267, 192)
SCRIPT_ACTION_ROW = (447, 172)
EDITOR_POINTS = ((42, 218), (91, 202), (200, 250))
CANCEL_BUTTON = (228, 295)
POLL_PERIOD = 0.002


def repo_root():
    return os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("what", choices=("start", "script-window"))
    parser.add_argument("--bin", default=os.path.join(repo_root(), "build", "bin"),
                        help="folder holding quillstack and zazo-ide-sim (default: build/bin)")
    parser.add_argument("--runs", type=int, default=None,
                        help="start: starts of each kind (default 5); script-window: runs (default 3)")
    parser.add_argument("--watch", type=float, default=15.0, help="start: seconds each start is watched (default 15)")
    parser.add_argument("--settle", type=float, default=8.0,
                        help="script-window: seconds between the project window and the first double-click (default 8)")
    parser.add_argument("--cores", default=None, help='cores for "taskset -c" of the program (default: any)')
    parser.add_argument("--fresh-cache", action="store_true",
                        help="script-window: give every start an empty cache folder, as at the first start after "
                             "an installation (default: one cache folder for all starts, filled by an unreported start)")
    parser.add_argument("--keep", action="store_true", help="keep the work folders for inspection")
    arguments = parser.parse_args()
    if arguments.runs is None:
        arguments.runs = 5 if arguments.what == "start" else 3
    if arguments.runs < 1:
        parser.error("--runs must be at least 1")
    arguments.bin = os.path.abspath(arguments.bin)
    for name in (PROGRAM, STAND_IN):
        path = os.path.join(arguments.bin, name)
        if not os.access(path, os.X_OK):
            parser.error(f"{path} is missing or not executable")
    if arguments.cores is not None and shutil.which("taskset") is None:
        parser.error("--cores needs taskset (util-linux)")
    for tool in ("Xvfb", "openbox", "xdotool"):
        if not shutil.which(tool):
            parser.error(f"{tool} is missing: apt-get install xvfb openbox xdotool")
    return arguments


class Desktop:
    """An Xvfb server of its own with openbox on it."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp"],
                                       pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.manager = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.x = xdisplay.Display(self.name)
        self.root = self.x.screen().root
        self.atom = {name: self.x.intern_atom(name) for name in (
            "_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW", "_NET_WM_NAME", "UTF8_STRING", "_NET_SUPPORTING_WM_CHECK")}
        deadline = time.monotonic() + 20
        while self.root.get_full_property(self.atom["_NET_SUPPORTING_WM_CHECK"], X.AnyPropertyType) is None:
            if time.monotonic() > deadline:
                raise RuntimeError("openbox did not start")
            time.sleep(0.05)
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask | X.PropertyChangeMask)
        self.x.sync()

    def close(self):
        self.x.close()
        for process in (self.manager, self.server):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *[str(a) for a in arguments]], env=self.env, check=True)

    def title(self, window_id):
        try:
            window = self.x.create_resource_object("window", window_id)
            name = window.get_full_property(self.atom["_NET_WM_NAME"], self.atom["UTF8_STRING"])
            if name is not None:
                return name.value.decode("utf-8", "replace")
            legacy = window.get_wm_name()
            return legacy if isinstance(legacy, str) else ""
        except xerror.XError:
            return "<gone>"

    def size(self, window_id):
        try:
            geometry = self.x.create_resource_object("window", window_id).get_geometry()
            return geometry.width, geometry.height
        except xerror.XError:
            return 0, 0

    def clients(self):
        value = self.root.get_full_property(self.atom["_NET_CLIENT_LIST"], X.AnyPropertyType)
        return list(value.value) if value is not None else []

    def active(self):
        value = self.root.get_full_property(self.atom["_NET_ACTIVE_WINDOW"], X.AnyPropertyType)
        return value.value[0] if value is not None and len(value.value) else 0

    def find(self, title):
        for window_id in self.clients():
            if self.title(window_id) == title:
                return window_id
        return 0

    def origin(self, window_id):
        window = self.x.create_resource_object("window", window_id)
        point = window.translate_coords(self.root, 0, 0)
        return -point.x, -point.y

    def pixel(self, window_id, point):
        window = self.x.create_resource_object("window", window_id)
        image = window.get_image(point[0], point[1], 1, 1, X.ZPixmap, 0xFFFFFFFF)
        blue, green, red = image.data[0], image.data[1], image.data[2]
        return red, green, blue

    def drain(self):
        while self.x.pending_events():
            self.x.next_event()


class Start:
    """One start of the program in a fresh work folder."""

    def __init__(self, desktop, arguments, with_project, cache=None):
        self.folder = tempfile.mkdtemp(prefix="quillstack-desktop-")
        self.keep = arguments.keep
        home = os.path.join(self.folder, "home")
        temporary = os.path.join(self.folder, "tmp")
        for sub in (home, temporary):
            os.makedirs(sub)
        env = dict(desktop.env, HOME=home, TMPDIR=temporary, QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CACHE_HOME=cache or os.path.join(home, ".cache"), XDG_RUNTIME_DIR=temporary)
        env.pop("QTWEBENGINE_CHROMIUM_FLAGS", None)
        if os.geteuid() == 0:
            # The web engine refuses its sandbox to the superuser.
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        command = [os.path.join(arguments.bin, PROGRAM)]
        if with_project:
            command.append(self.make_project(arguments.bin))
        if arguments.cores:
            command = ["taskset", "-c", arguments.cores] + command
        self.log = open(os.path.join(self.folder, "program.log"), "wb")
        self.process = subprocess.Popen(command, env=env, cwd=self.folder, stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)

    def make_project(self, bin_folder):
        sample = os.path.join(repo_root(), "samples", "SampleLibrary")
        shutil.copy(os.path.join(sample, "Widgets.zazo_project"), self.folder)
        with open(os.path.join(sample, "SampleLibrary.quillstack.in"), encoding="utf-8") as template:
            text = template.read().replace("@ROOT@", repo_root()).replace("@OUT@", self.folder)
        project = json.loads(text)
        project["zazopath"] = os.path.join(bin_folder, STAND_IN)
        path = os.path.join(self.folder, "SampleLibrary.quillstack")
        with open(path, "w", encoding="utf-8") as out:
            json.dump(project, out, indent=2)
        return path

    def end(self):
        if self.process.poll() is None:
            # SIGTERM ends the program the way File > Quit does, IDE stand-ins included; the
            # project is unchanged, so nothing asks.
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.log.close()
        if not self.keep:
            shutil.rmtree(self.folder, ignore_errors=True)


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise RuntimeError(f"timed out waiting for {what}")
        time.sleep(0.01)


def watch_start(desktop, arguments, with_project):
    """Watches one start; returns (managed titles, active titles, override-redirect maps, problems)."""
    desktop.drain()
    start = Start(desktop, arguments, with_project)
    managed, active, override_maps = {}, {}, []
    try:
        deadline = time.monotonic() + arguments.watch
        while time.monotonic() < deadline:
            while desktop.x.pending_events():
                event = desktop.x.next_event()
                if event.type == X.MapNotify and event.override:
                    override_maps.append(desktop.size(event.window.id))
                elif event.type == X.PropertyNotify and event.atom == desktop.atom["_NET_CLIENT_LIST"]:
                    for window_id in desktop.clients():
                        managed.setdefault(window_id, (desktop.title(window_id), desktop.size(window_id)))
                elif event.type == X.PropertyNotify and event.atom == desktop.atom["_NET_ACTIVE_WINDOW"]:
                    window_id = desktop.active()
                    if window_id:
                        active.setdefault(window_id, desktop.title(window_id))
            time.sleep(0.002)
        # A title may have come after the window was listed.
        for window_id in managed:
            title = desktop.title(window_id)
            if title != "<gone>":
                managed[window_id] = (title, managed[window_id][1])
        for window_id in active:
            active[window_id] = managed.get(window_id, (active[window_id], None))[0]
        exited = start.process.poll()
    finally:
        start.end()
    expected = sorted([RECENT_TITLE, PROJECT_TITLE] if with_project else [RECENT_TITLE])
    titles = sorted(title for title, _ in managed.values())
    problems = []
    if exited is not None:
        problems.append(f"the program ended by itself with {exited}")
    if titles != expected:
        problems.append(f"managed {titles}, expected {expected}")
    stray = [title for title in active.values() if title not in expected]
    if stray:
        problems.append(f"made active: {stray}")
    if override_maps:
        problems.append(f"override-redirect windows mapped: {override_maps}")
    return managed, active, override_maps, problems


def run_start(desktop, arguments):
    failures = 0
    for with_project in (True, False):
        kind = "with a project" if with_project else "without a project"
        good = 0
        for run in range(arguments.runs):
            managed, active, override_maps, problems = watch_start(desktop, arguments, with_project)
            listed = ", ".join(f"'{title}' {size[0]}x{size[1]}" for title, size in managed.values())
            print(f"start {kind} {run + 1}: managed [{listed}]; active {sorted(set(active.values()))}; "
                  f"override-redirect maps {len(override_maps)}" + (f"; FAILED: {'; '.join(problems)}" if problems else ""))
            sys.stdout.flush()
            good += not problems
        print(f"{kind}: {good} of {arguments.runs} starts showed only their own windows")
        failures += arguments.runs - good
    return 1 if failures else 0


def editor_painted(desktop, window_id):
    try:
        return all(sum(desktop.pixel(window_id, point)) < 200 for point in EDITOR_POINTS)
    except xerror.XError:
        return False


def open_script_window(desktop, project):
    """Double-clicks the IDE-script action; returns (seconds to its painted editor, the window)."""
    desktop.xdotool("mousemove", "--window", project, *SCRIPT_ACTION_ROW)
    time.sleep(0.3)
    desktop.xdotool("click", "--repeat", 2, "--delay", 60, 1)
    clicked = time.monotonic()
    window = wait_for(lambda: desktop.find(SCRIPT_TITLE), 30, "the script window")
    deadline = clicked + 60
    while not editor_painted(desktop, window):
        if time.monotonic() > deadline:
            raise RuntimeError("the script window's editor was not painted within 60 s")
        time.sleep(POLL_PERIOD)
    return time.monotonic() - clicked, window


def time_script_windows(desktop, arguments, cache):
    """One start: the opening times of the first and the second script window, in seconds."""
    start = Start(desktop, arguments, True, cache)
    try:
        project = wait_for(lambda: desktop.find(PROJECT_TITLE), 60, "the project window")
        if desktop.size(project) != PROJECT_SIZE:
            raise RuntimeError(f"the project window is {desktop.size(project)}, not {PROJECT_SIZE}")
        time.sleep(arguments.settle)
        desktop.xdotool("mousemove", "--window", project, *STEP_ROW, "click", 1)
        time.sleep(0.5)
        desktop.xdotool("mousemove", "--window", project, *PREBUILD_ROW, "click", 1)
        time.sleep(0.5)
        times = []
        for _ in range(2):
            painted, window = open_script_window(desktop, project)
            times.append(painted)
            desktop.xdotool("mousemove", "--window", window, *CANCEL_BUTTON, "click", 1)
            wait_for(lambda: not desktop.find(SCRIPT_TITLE), 30, "the script window to close")
            time.sleep(2)
        return times
    finally:
        start.end()


def run_script_window(desktop, arguments):
    # The graphics driver and Qt keep compiled shaders in the user's cache folder: a desktop keeps
    # it from one start to the next, and only the first start after an installation finds it empty.
    shared = None if arguments.fresh_cache else tempfile.mkdtemp(prefix="quillstack-desktop-cache-")
    try:
        if shared:
            time_script_windows(desktop, arguments, shared)
            print("an unreported start filled the cache folder that every start below shares")
        ratios = []
        for run in range(arguments.runs):
            first, second = time_script_windows(desktop, arguments, shared)
            ratios.append(first / second)
            print(f"run {run + 1}: first {first * 1000:.0f} ms, second {second * 1000:.0f} ms, "
                  f"first/second {ratios[-1]:.2f}")
            sys.stdout.flush()
        print(f"median first/second over {len(ratios)} runs: {statistics.median(ratios):.2f}")
    finally:
        if shared:
            shutil.rmtree(shared, ignore_errors=True)
    return 0


def main():
    arguments = parse_arguments()
    desktop = Desktop()
    try:
        if arguments.what == "start":
            return run_start(desktop, arguments)
        return run_script_window(desktop, arguments)
    finally:
        desktop.close()


if __name__ == "__main__":
    sys.exit(main())
