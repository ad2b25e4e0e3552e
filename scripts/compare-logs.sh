#!/usr/bin/env bash
# Compares what two builds of the program log on the same whole runs against the stand-in
# services, to show that a change kept every log line:
#
#   scripts/compare-logs.sh BEFORE_BUILD AFTER_BUILD [linux|windows]
#
# Each build dir is a build tree of one preset (build/linux or build/windows). Both sides
# run the same scenarios (first run, run without a change, previews, runs with failures,
# left tracks and pruned folders), each side's scenario with a fresh home (under Wine a
# fresh prefix made with it), fresh stand-in state, only loopback services, and each
# build's own program built for the stand-ins (tests/tunevane_under_test, on Linux also
# demo/tunevane_demo); the stand-ins and stub tools (tests/standin) are the before build's
# on both sides, so that only the program differs (COMPARE_LOGS_STANDINS=own: each build's
# own). Logs are normalized (timestamps, temporary paths, loopback ports,
# yt-dlp's age in days), then compared as multisets of lines and, where the run is not
# parallel, in order: the lines before the playlists are resolved, and from the summary
# after the downloads (or the preview's report) to the end, prune included; the lines of
# the resolution and of the downloads are compared as multisets each, so a line that moves
# across "Total tracks to download" counts too. After each log come the library's files
# with their sizes, compared with it. Prints a verdict per run and a unified
# diff of every difference; exits 1 on a difference, 2 when a run could not be made.
# The normalized logs stay under $COMPARE_LOGS_KEEP (default: a printed temporary folder).
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 BEFORE_BUILD AFTER_BUILD [linux|windows]" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
# A build makes the demo program only when asked to.
if [ "${3:-linux}" = linux ]; then
  for build in "$1" "$2"; do
    [ -x "$build/demo/tunevane_demo" ] || cmake --build "$build" --target tunevane_demo >&2
  done
fi
# In a network namespace of its own, when one can be made: loopback is all there is, and
# the fixed ports of the programs are free whatever test runs beside the comparison.
if [ -z "${COMPARE_LOGS_NETNS:-}" ]; then
  export COMPARE_LOGS_NETNS=host
  flags=-rn
  [ "$(id -u)" = 0 ] && flags=-n
  if command -v unshare >/dev/null && command -v ip >/dev/null &&
     unshare $flags true 2>/dev/null; then
    COMPARE_LOGS_NETNS=own exec unshare $flags "$0" "$@"
  fi
  echo "note: no network namespace could be made; the programs' ports must be free here" >&2
elif [ "$COMPARE_LOGS_NETNS" = own ]; then
  ip link set lo up
fi
exec python3 - "$root" "$@" <<'PY'
import difflib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

ROOT, BEFORE, AFTER = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
PLATFORM = sys.argv[4] if len(sys.argv) > 4 else "linux"
if PLATFORM not in ("linux", "windows"):
    sys.exit("platform must be linux or windows, not %s" % PLATFORM)
WINDOWS = PLATFORM == "windows"
EXE = ".exe" if WINDOWS else ""
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run.sh")
# The ports the programs built for the stand-ins ask (the build's test port base, and the
# demo program's own); the media server takes any free port.
TEST_PORTS = "28517,28518,28519,0"
DEMO_PORTS = "28527,28528,28529,28530"


class Unmade(Exception):
    """A run that could not be made: a missing program, a stand-in that did not start."""


def load(name):
    with open(os.path.join(ROOT, name), encoding="utf-8") as f:
        return json.load(f)


def test_port_base(build):
    """The build's own test ports, from its CMake cache."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith("TUNEVANE_TEST_PORT_BASE:"):
                    base = int(line.split("=", 1)[1])
                    return "%d,%d,%d,0" % (base, base + 1, base + 2)
    except OSError:
        pass
    return TEST_PORTS


# --- scenarios: each a list of steps run one after another in one home -------------------

def faults_scenario():
    """Stub yt-dlp and ffmpeg; a track without a search result, one whose downloads crash,
    one that needs the second try, a playlist the service does not know."""
    media = [{"name": n, "ext": "m4a", "seconds": 1} for n in ("m1", "m2", "m3", "m4", "m5", "m6")]
    media[2]["ytdlp_fault"] = "fail_first"
    media[4]["ytdlp_fault"] = "crash"
    track = lambda name, artist, m: {"name": name, "artists": [artist], "media": m}
    return {
        "catalogue": {"api_key": "test-catalogue-key", "rows": [
            {"playlist_id": "37i9dQZF1DXpreviewWarm", "dj": "alex", "playlist_name": "Warm"},
            {"playlist_id": "{media}/feeds/night.xml", "dj": "alex", "playlist_name": "Night"},
            {"playlist_id": "37i9dQZF1DXpreviewSun1", "dj": "plumo", "playlist_name": "Sun"},
            {"playlist_id": "37i9dQZF1DXpreviewGone", "dj": "plumo", "playlist_name": "Gone"}]},
        "spotify": {
            "client_id": "0123456789abcdef0123456789abcdef",
            "client_secret": "fedcba9876543210fedcba9876543210",
            "token": "e2e-access-token",
            "playlists": [
                {"id": "37i9dQZF1DXpreviewWarm", "name": "Warm", "tracks": [
                    track("One", "A", "m1"), track("Two", "B", ""), track("Three", "C", "m3")]},
                {"id": "37i9dQZF1DXpreviewSun1", "name": "Sun", "tracks": [track("Dawn", "D", "m6")]}]},
        "media": media,
        "feeds": [{"name": "night", "title": "Night", "entries": [
            {"title": "Moon", "media": "m4"}, {"title": "Stars", "media": "m5"}]}],
        "faults": []}


def library_changed():
    """library.json after "Slow Tide" left its playlist and the feed left the catalogue."""
    data = load("tests/e2e/scenarios/library.json")
    del data["spotify"]["playlists"][0]["tracks"][1]
    del data["catalogue"]["rows"][1]
    return data


def windows_reversed():
    data = load("tests/e2e/scenarios/windows.json")
    data["spotify"]["playlists"][0]["tracks"].reverse()
    return data


def plant_junk(side):
    """A file that belongs to no track, and a folder of a playlist that left the catalogue."""
    library = side.library()
    with open(os.path.join(library, "alex", "Warm-Up---Early", "Extra - X.mp3"), "w") as f:
        f.write("stand-in extra\n")
    os.makedirs(os.path.join(library, "alex", "Gone"), exist_ok=True)
    with open(os.path.join(library, "alex", "Gone", "Old.mp3"), "w") as f:
        f.write("stand-in old\n")


def plant_existing(side):
    """Two tracks of "Deep-House" from an earlier run, in a folder of another letter case;
    in the folder the program starts from, what a hostile download could leave in
    Downloads (as the end-to-end test of the Windows run plants them)."""
    folder = os.path.join(side.library(), "alex", "deep-house")
    os.makedirs(folder, exist_ok=True)
    for name in ("Groove Theory - Kerri Lane.mp3", "Late Night - Mira Sol.mp3"):
        with open(os.path.join(folder, name), "w") as f:
            f.write("audio kept from an earlier run\n")
    with open(os.path.join(side.launch, "where.bat"), "w", newline="") as f:
        f.write('@echo off\r\necho ran> "%~dp0where-bat-ran.txt"\r\necho %~dp0ffmpeg.exe\r\n')
    shutil.copy(side.stub_ytdlp, os.path.join(side.launch, "ffmpeg.exe"))
    with open(os.path.join(side.launch, "yt-dlp.conf"), "w") as f:
        f.write('--exec "cmd /c echo ran"\n')


# (name, program, ytdlp: "front" (the real one, searches answered by the stand-in yt-dlp
# in pass-through) or "stub", steps: (step name, scenario, arguments, what to do to the
# library first))
LINUX = [
    ("library", "test", "front", [
        ("preview-empty-home", "tests/e2e/scenarios/library.json", ["--dry-run"], None),
        ("first-run", "tests/e2e/scenarios/library.json", [], None),
        ("run-without-change", "tests/e2e/scenarios/library.json", [], None),
        ("preview-changes", library_changed, ["-n"], plant_junk),
        ("run-left-tracks-and-prune", library_changed, [], None),
        ("run-after-prune", library_changed, [], None),
    ]),
    ("faults", "test", "stub", [
        ("run-with-failures", faults_scenario, [], None),
        ("preview-after-failures", faults_scenario, ["--dry-run"], None),
        ("run-again-with-failures", faults_scenario, [], None),
    ]),
    ("demo", "demo", "front", [
        ("first-run", "demo/scenario.json", [], None),
        ("run-without-change", "demo/scenario.json", [], None),
    ]),
]
WINDOWS_SCENARIOS = [
    ("windows", "test", "stub", [
        ("first-run", "tests/e2e/scenarios/windows.json", [], plant_existing),
        ("run-without-change", "tests/e2e/scenarios/windows.json", [], None),
        ("run-reordered", windows_reversed, [], None),
        ("preview-reordered-back", "tests/e2e/scenarios/windows.json", ["--dry-run"], None),
    ]),
]


# --- running one side ----------------------------------------------------------------------

def winpath(path):
    return "Z:" + path.replace("/", "\\")


class Side:
    """One build's program, stand-ins and stubs, with a fresh folder per scenario."""

    def __init__(self, label, build, work, standins):
        self.label, self.build, self.work = label, build, work
        standin = os.path.join(standins, "tests", "standin")
        self.standin = os.path.join(standin, "tunevane_standin" + EXE)
        self.stub_ytdlp = os.path.join(standin, "tunevane_stub_ytdlp" + EXE)
        self.stub_ffmpeg = os.path.join(standin, "tunevane_stub_ffmpeg" + EXE)
        self.programs = {"test": os.path.join(build, "tests", "tunevane_under_test" + EXE),
                         "demo": os.path.join(build, "demo", "tunevane_demo" + EXE)}
        self.ports = {"test": test_port_base(build), "demo": DEMO_PORTS}

    def writes_front(self):
        """Whether these stand-ins still write the yt-dlp front (--ytdlp-front)."""
        self.need(self.standin)
        with open(self.standin, "rb") as f:
            return b"--ytdlp-front-run" in f.read()

    def need(self, path):
        if not os.path.isfile(path):
            raise Unmade("%s: %s is missing; build it first" % (self.label, path))

    def begin(self, scenario_name):
        # Both sides run in the same folder, one after the other, so that what the program
        # derives from a path (a staging folder's name, say) is the same on both.
        self.dir = os.path.join(self.work, "run")
        self.kept = os.path.join(self.work, self.label, scenario_name)
        self.home = os.path.join(self.dir, "home")
        self.state = os.path.join(self.dir, "state")
        self.bin = os.path.join(self.dir, "bin")
        self.launch = os.path.join(self.dir, "launch")
        for d in (self.home, self.state, self.bin, self.launch):
            os.makedirs(d)
        self.env = {k: v for k, v in os.environ.items() if not re.match(
            r"(?i)^(SPOTIFY_|SPOTIPY_|.*_proxy$|WINE)", k)}
        self.env.update(HOME=self.home, USERPROFILE=self.home, NO_COLOR="1", DEBUG="true",
                        LC_ALL="C.UTF-8")
        if WINDOWS:
            self.env.update(WINEPREFIX=os.path.join(self.home, "wine"), WINEDEBUG="-all")
            subprocess.run(["timeout", "300", "wineboot", "-u"], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.standin_proc = None

    def library(self):
        """The library folder, as Linux sees it: Desktop/playlists in the home folder (under
        Wine the prefix's profile, whose Desktop Wine links to HOME)."""
        if not WINDOWS:
            return os.path.join(self.home, "Desktop", "playlists")
        users = os.path.join(self.env["WINEPREFIX"], "drive_c", "users")
        user = [u for u in sorted(os.listdir(users)) if u != "Public"][0]
        return os.path.join(users, user, "Desktop", "playlists")

    def start(self, program, ytdlp, scenario):
        self.stop()
        self.need(self.standin)
        path = os.path.join(self.dir, "scenario.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(scenario, f, ensure_ascii=False)
        command = [self.standin, "--scenario", path, "--state", self.state,
                   "--ports", self.ports[program]]
        # Stand-ins built before the stand-in yt-dlp had its pass-through wrote a front of
        # their own for the real yt-dlp.
        old_front = ytdlp == "front" and self.writes_front()
        if old_front:
            command += ["--ytdlp-front", self.bin]
        if WINDOWS:
            command = [WINE_RUN, self.standin, "--scenario", winpath(path), "--state",
                       winpath(self.state), "--ports", self.ports[program]]
        self.standin_proc = subprocess.Popen(command, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                             env=self.env, text=True, start_new_session=True)
        ready = self.standin_proc.stdout.readline()
        if not ready.startswith("ready"):
            self.stop()
            raise Unmade("%s: the stand-ins did not start on ports %s (is another test run using "
                         "them?)" % (self.label, self.ports[program]))
        if ytdlp == "stub":
            for source, name in ((self.stub_ytdlp, "yt-dlp"), (self.stub_ffmpeg, "ffmpeg")):
                self.need(source)
                shutil.copy(source, os.path.join(self.bin, name + EXE))
            shutil.copy(os.path.join(self.state, "index.json"), os.path.join(self.bin, "index.json"))
        elif not old_front:
            # The stand-in yt-dlp in pass-through: searches from the index, the rest to the
            # real yt-dlp found on PATH.
            real = shutil.which("yt-dlp", path=os.environ.get("PATH"))
            if not real:
                raise Unmade("%s: the real yt-dlp is not on PATH" % self.label)
            self.need(self.stub_ytdlp)
            shutil.copy(self.stub_ytdlp, os.path.join(self.bin, "yt-dlp"))
            shutil.copy(os.path.join(self.state, "index.json"), os.path.join(self.bin, "index.json"))
            with open(os.path.join(self.bin, "pass-through.txt"), "w", encoding="utf-8") as f:
                f.write(real + "\n")

    def listing(self):
        """What the library holds after a run: each file's path and size, in order."""
        out = []
        top = self.library()
        for folder, dirs, names in os.walk(top):
            dirs.sort()
            relative = os.path.relpath(folder, top)
            for name in sorted(names):
                size = os.path.getsize(os.path.join(folder, name))
                out.append("library: %s %d" % (os.path.normpath(os.path.join(relative, name)), size))
        return out

    def stop(self):
        if self.standin_proc:
            os.killpg(self.standin_proc.pid, signal.SIGKILL)
            self.standin_proc.wait()
            self.standin_proc = None

    def run(self, program, args):
        exe = self.programs[program]
        self.need(exe)
        env = dict(self.env)
        if WINDOWS:
            # The stand-in tools first on the program's PATH; its home is the prefix's profile
            # (Wine sets USERPROFILE itself).
            env.update(WINEPATH=winpath(self.bin))
            command = [WINE_RUN, exe] + args
        else:
            env.update(PATH=self.bin + ":" + os.environ.get("PATH", ""))
            command = [exe] + args
        done = subprocess.run(command, cwd=self.launch, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=900)
        return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode(
            "utf-8", "replace")

    def finish(self):
        self.stop()
        if WINDOWS:
            subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        os.makedirs(os.path.dirname(self.kept), exist_ok=True)
        os.rename(self.dir, self.kept)


# --- normalizing and comparing -------------------------------------------------------------

TIMESTAMP = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:?\d\d)? ")
PORT = re.compile(r"(127\.0\.0\.1|localhost):\d+")
AGE = re.compile(r"\b\d+ days old\b")


def normalize(text, side):
    """The log's lines without what varies by run: timestamps, this side's folders, ports."""
    roots = [side.dir, winpath(side.dir), winpath(side.dir).replace("\\", "\\\\"),
             winpath(side.dir).replace("\\", "/")]
    lines = []
    for line in text.replace("\r\n", "\n").split("\n"):
        line = TIMESTAMP.sub("", line)
        for root in roots:
            line = line.replace(root, "<RUN>")
        line = PORT.sub(r"\1:<PORT>", line)
        line = AGE.sub("<N> days old", line)
        lines.append(line)
    while lines and lines[-1] == "":
        lines.pop()
    return lines


# Lines whose presence varies from run to run of one build: under Wine a stand-in tool's
# output is now and then still held when it ends, depending on timing.
VARIES = [re.compile(r"DBG the tool has ended, but a process it started still held its output")]


def varying(lines):
    return [line for line in lines if any(p.search(line) for p in VARIES)]


RESOLVE_START = re.compile(r"\] -> initializing")
DOWNLOADS_START = re.compile(r"\bTotal tracks to download: ")
REPORT_START = re.compile(r"\b(INF|WRN) (Repeated tracks: |Preview of playlist |Preview: )")


def segments(lines):
    """(name, lines, ordered): the start up to the first playlist, the resolution, the
    downloads, and from the summary or the preview's report to the end."""
    def first(pattern, start):
        for i in range(start, len(lines)):
            if pattern.search(lines[i]):
                return i
        return None
    # A preview also says what it leaves out before the playlists (winget, say).
    resolve = first(RESOLVE_START, 0)
    report = first(REPORT_START, resolve or 0)
    end = len(lines) if report is None else report
    if resolve is None or resolve > end:
        resolve = end
    downloads = first(DOWNLOADS_START, resolve)
    if downloads is None or downloads > end:
        downloads = end
    return [("start (in order)", lines[:resolve], True),
            ("resolution (as a multiset)", lines[resolve:downloads], False),
            ("downloads (as a multiset)", lines[downloads:end], False),
            ("summary, report and prune to the end (in order)", lines[end:], True)]


def differences(before, after):
    """Unified diffs of what differs, empty when the logs agree."""
    out = []
    whole = list(difflib.unified_diff(sorted(before), sorted(after), "before (sorted)",
                                      "after (sorted)", lineterm="", n=1))
    if whole:
        out.append("  lines as a multiset differ:")
        out.extend("    " + line for line in whole)
    for (name, a, ordered), (_, b, _) in zip(segments(before), segments(after)):
        if not ordered:
            a, b = sorted(a), sorted(b)
        if a != b:
            out.append("  %s differs:" % name)
            out.extend("    " + line for line in difflib.unified_diff(
                a, b, "before", "after", lineterm="", n=2))
    return out


def compare(work, keep):
    # The stand-ins and stub tools are the before build's on both sides unless asked
    # otherwise, so that only the program differs.
    own = os.environ.get("COMPARE_LOGS_STANDINS") == "own"
    sides = [Side("before", BEFORE, work, BEFORE), Side("after", AFTER, work, AFTER if own else BEFORE)]
    scenarios = WINDOWS_SCENARIOS if WINDOWS else LINUX
    different = 0
    for name, program, ytdlp, steps in scenarios:
        logs = {}
        for side in sides:
            side.begin(name)
            try:
                for step, source, args, prepare in steps:
                    scenario = source() if callable(source) else load(source)
                    side.start(program, ytdlp, scenario)
                    if prepare:
                        prepare(side)
                    code, out, err = side.run(program, args)
                    log = ["exit code %d" % code] + normalize(out, side) + [
                        "stderr: " + line for line in normalize(err, side)] + side.listing()
                    logs[(side.label, step)] = log
                    path = os.path.join(keep, PLATFORM, name, "%s.%s.log" % (step, side.label))
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "w", encoding="utf-8") as f:
                        f.write("\n".join(log) + "\n")
            finally:
                side.finish()
        for step, _, args, _ in steps:
            before, after = logs[("before", step)], logs[("after", step)]
            left_out = (len(varying(before)), len(varying(after)))
            before = [line for line in before if not varying([line])]
            after = [line for line in after if not varying([line])]
            found = differences(before, after)
            title = "%s/%s/%s%s" % (PLATFORM, name, step, (" (" + " ".join(args) + ")") if args else "")
            if found:
                different += 1
                print("DIFFERENT  %s" % title)
                print("\n".join(found))
            else:
                print("same       %s (%d lines)" % (title, len(before)))
            if any(left_out):
                print("           (left out as varying by run: %d line(s) before, %d after)" % left_out)
            sys.stdout.flush()
    return different


def main():
    if not WINDOWS and os.path.exists("/app/playlists"):
        print("NOT COMPARED: /app/playlists exists here; the programs would use it")
        return 2
    keep = os.environ.get("COMPARE_LOGS_KEEP") or tempfile.mkdtemp(prefix="compare-logs-logs.")
    work = tempfile.mkdtemp(prefix="compare-logs.")
    print("before: %s\nafter:  %s\nplatform: %s; normalized logs in %s; network: %s\n" % (
        BEFORE, AFTER, PLATFORM, keep, "loopback of its own" if os.environ.get(
            "COMPARE_LOGS_NETNS") == "own" else "the host's"))
    try:
        different = compare(work, keep)
    except Unmade as why:
        print("NOT COMPARED: %s" % why)
        return 2
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print()
    if different:
        print("VERDICT: %d run(s) log differently; see the diffs above." % different)
        return 1
    print("VERDICT: identical: every run logs the same lines, and in the same order where "
          "the run is not parallel.")
    return 0


sys.exit(main())
PY
