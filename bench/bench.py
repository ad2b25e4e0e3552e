#!/usr/bin/env python3
"""The three benchmarks of a sync run against the stand-in services (see bench/run.sh).

(a) no-op sync, 200 playlists x 500 tracks, every file present, answers at once:
    the program's wall time, CPU time and peak memory against a floor measured in the
    same run (the same pages fetched in parallel, a status query of every file, a
    listing of every folder, and the 200 lists and the collection of 100,000 tracks read
    and compared with their texts: bench_floor); the medians of seven alternating rounds.
(b) 2000 missing tracks, stand-in yt-dlp taking 100 ms per download:
    efficiency = (2000 x 0.1 s / 10 workers) / the download phase's wall time. That ideal
    counts the downloads' 100 ms only; each track also costs a search and two process
    starts, so the phase is shown beside a floor too: the same searches and downloads of
    the same stub, ten tracks at a time, each its search then its download. Every
    download is tagged by the stand-in ffmpeg (one more process per track, copying the
    file); the same phase is shown beside a run without tagging, in which no ffmpeg is on
    PATH, so each tagging ends at the program lookup. Its peak memory is shown beside the
    same first sync in which every track is an album with a 1 MB cover of its own.
(c) 300 playlists of 3 pages each, 50 ms per answer: the resolution phase's wall time
    against the same for one playlist, and beside a floor: the same pages fetched, one
    thread per playlist, while the same files are queried (bench_floor as in (a)); the
    medians of five alternating rounds.
"""
import json
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "linux")
WORK = os.path.join(ROOT, "build", "bench")
# BENCH_PROGRAM measures another build of the program (one built for profiling, say).
PROGRAM = os.environ.get("BENCH_PROGRAM", os.path.join(BUILD, "bench", "tunevane_bench"))
FLOOR = os.path.join(BUILD, "bench", "bench_floor")
STANDIN = os.path.join(BUILD, "tests", "standin", "tunevane_standin")
STUB_YTDLP = os.path.join(BUILD, "tests", "standin", "tunevane_stub_ytdlp")
STUB_FFMPEG = os.path.join(BUILD, "tests", "standin", "tunevane_stub_ffmpeg")
API = "http://127.0.0.1:28539"


def scenario(playlists, tracks, delay_ms=0, cover_bytes=0):
    ids = ["37i9dQZF1DXbench%06d" % n for n in range(playlists)]
    return {
        "catalogue": {"api_key": "bench-catalogue-key", "rows": [
            {"playlist_id": pid, "dj": "dj%d" % (n % 10), "playlist_name": "Set %d" % n}
            for n, pid in enumerate(ids)]},
        "spotify": {
            "client_id": "0123456789abcdef0123456789abcdef",
            "client_secret": "fedcba9876543210fedcba9876543210",
            "token": "bench-token", "delay_ms": delay_ms,
            "playlists": [{"id": pid, "name": "Set %d" % n, "generated_tracks": {
                "count": tracks, "name": "Track", "artist": "Artist %d" % n, "media": "tone",
                "cover_bytes": cover_bytes}}
                for n, pid in enumerate(ids)]},
    }


def track_files(library, playlists, tracks):
    for n in range(playlists):
        folder = os.path.join(library, "dj%d" % (n % 10), "Set-%d" % n)
        yield folder, [os.path.join(folder, "Track %d - Artist %d.mp3" % (k, n))
                       for k in range(1, tracks + 1)]


class Case:
    """One prepared folder: scenario, stand-ins, a home with the library, tools on PATH."""

    def __init__(self, name, data):
        self.dir = os.path.join(WORK, name)
        self.home = os.path.join(self.dir, "home")
        self.library = os.path.join(self.home, "Desktop", "playlists")
        self.state = os.path.join(self.dir, "state")
        self.bin = os.path.join(self.dir, "bin")
        for d in (self.home, self.state, self.bin):
            os.makedirs(d, exist_ok=True)
        with open(os.path.join(self.dir, "scenario.json"), "w") as f:
            json.dump(data, f)
        self.standin = None

    def start(self):
        log = os.path.join(self.state, "requests.jsonl")
        if os.path.exists(log):
            os.remove(log)
        self.standin = subprocess.Popen(
            [STANDIN, "--scenario", os.path.join(self.dir, "scenario.json"), "--state",
             self.state, "--ports", "28537,28538,28539,28540"], stdout=subprocess.PIPE, text=True)
        if not self.standin.stdout.readline().startswith("ready"):
            sys.exit("the stand-in services did not start")
        shutil.copy(STUB_YTDLP, os.path.join(self.bin, "yt-dlp"))
        shutil.copy(STUB_FFMPEG, os.path.join(self.bin, "ffmpeg"))
        shutil.copy(os.path.join(self.state, "index.json"), os.path.join(self.bin, "index.json"))

    def stop(self):
        self.standin.kill()
        self.standin.wait()

    def requests(self, service):
        with open(os.path.join(self.state, "requests.jsonl")) as f:
            return [r for r in map(json.loads, f) if r.get("service") == service]

    def run(self, marks=(), extra_env=None, only_own_bin=False):
        """Runs the program; returns wall, cpu, peak MB and the time each mark line came.
        With only_own_bin, PATH holds the case's bin folder alone."""
        path = self.bin if only_own_bin else self.bin + ":" + os.environ.get("PATH", "")
        env = dict(os.environ, HOME=self.home, NO_COLOR="1", DEBUG="", PATH=path,
                   **(extra_env or {}))
        for name in ("SPOTIFY_CLIENT_ID", "SPOTIFY_CLIENT_SECRET", "SPOTIPY_CLIENT_ID",
                     "SPOTIPY_CLIENT_SECRET"):
            env.pop(name, None)
        seen = {}
        start = time.monotonic()
        child = subprocess.Popen([PROGRAM], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 env=env, text=True)
        for line in child.stdout:
            for mark in marks:
                if mark in line and mark not in seen:
                    seen[mark] = time.monotonic()
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.monotonic() - start
        if status != 0:
            sys.exit("the program failed (status %d)" % status)
        return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024, seen


def measured(command, extra_env=None):
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                             env=dict(os.environ, **(extra_env or {})))
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit("%s failed" % command[0])
    return time.monotonic() - start, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def crate_copies(case):
    """Each list for DJ software the program wrote, beside a copy of its text."""
    pairs = []
    copies = os.path.join(case.dir, "crates")
    os.makedirs(copies, exist_ok=True)
    for folder, _, names in os.walk(case.library):
        for name in sorted(names):
            path = os.path.join(folder, name)
            if name.endswith(".m3u8") or path == os.path.join(case.library, "rekordbox.xml"):
                copy = os.path.join(copies, "%d" % len(pairs))
                shutil.copyfile(path, copy)
                pairs.append([path, copy])
    return pairs


def scan_floor_work(case, api_requests, files, dirs, compare=()):
    """bench_floor's work for the pages that the program asked for, the files and folders,
    and the lists to compare."""
    pages = {}
    for r in api_requests:
        pid = r["path"].split("/")[3]
        pages.setdefault(pid, []).append(
            {"url": API + r["target"], "headers": {"Authorization": r["headers"]["authorization"]}})
    work = os.path.join(case.dir, "floor.json")
    with open(work, "w") as f:
        json.dump({"playlists": list(pages.values()), "files": files, "dirs": dirs,
                   "compare": list(compare)}, f)
    return work


def window(requests):
    return (max(r["done_us"] for r in requests) - min(r["at_us"] for r in requests)) / 1e6


def fill_library(library, playlists, tracks):
    """Makes every playlist folder and an empty file for every track; returns both lists."""
    dirs, files = [], []
    for folder, paths in track_files(library, playlists, tracks):
        os.makedirs(folder, exist_ok=True)
        dirs.append(folder)
        files.extend(paths)
        for path in paths:
            if not os.path.exists(path):
                open(path, "w").close()
    return dirs, files


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


def bench_noop(rounds=7):
    """Program and floor alternate for a few rounds; each measure is the median of its
    rounds, since one run of either varies by a tenth or more on a shared machine."""
    playlists, tracks = 200, 500
    case = Case("noop", scenario(playlists, tracks))
    dirs, files = fill_library(case.library, playlists, tracks)
    case.start()
    program, floor = [], []
    try:
        work = None
        for _ in range(rounds):
            program.append(case.run()[:3])
            # The floor fetches the pages the first run asked for and compares the lists
            # it wrote.
            if not work:
                compare = crate_copies(case)
                if len(compare) != playlists + 1:
                    sys.exit("the program wrote %d lists, not %d" % (len(compare), playlists + 1))
                work = scan_floor_work(case, case.requests("api"), files, dirs, compare)
            floor.append(measured([FLOOR, work]))
    finally:
        case.stop()
    (wall, cpu, peak), (fwall, fcpu, fpeak) = (
        [median(column) for column in zip(*runs)] for runs in (program, floor))
    return [("(a) no-op sync, wall s", wall, fwall), ("(a) no-op sync, CPU s", cpu, fcpu),
            ("(a) no-op sync, peak MB", peak, fpeak)], len(files)


def bench_downloads():
    playlists, tracks = 20, 100
    case = Case("downloads", scenario(playlists, tracks))
    shutil.rmtree(case.home, ignore_errors=True)
    os.makedirs(case.home)
    case.start()
    marks = ("Total tracks to download", "Repeated tracks")
    try:
        _, _, peak, seen = case.run(marks, {"TUNEVANE_STUB_DELAY_MS": "100"})
        # The same phase without tagging: a fresh library, and no ffmpeg to be found.
        shutil.rmtree(case.home)
        os.makedirs(case.home)
        os.remove(os.path.join(case.bin, "ffmpeg"))
        _, _, _, untagged = case.run(marks, {"TUNEVANE_STUB_DELAY_MS": "100"}, only_own_bin=True)
    finally:
        case.stop()
    covered_peak = first_sync_peak_with_covers(playlists, tracks)
    phase = seen["Repeated tracks"] - seen["Total tracks to download"]
    without = untagged["Repeated tracks"] - untagged["Total tracks to download"]
    ideal = playlists * tracks * 0.1 / 10

    # The floor: what each track needs per the program's design (a search, then a
    # download, each a process of the same stub), ten tracks at a time.
    with open(os.path.join(case.bin, "index.json")) as f:
        searches = json.load(f)["searches"]
    out = os.path.join(case.dir, "floor-out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    stub = os.path.join(case.bin, "yt-dlp")
    work = []
    for n in range(playlists):
        for k in range(1, tracks + 1):
            name = "Track %d - Artist %d" % (k, n)
            work.append([[stub, "-J", "--flat-playlist", "ytsearch8:" + name],
                         [stub, "-N", "4", "-f", "bestaudio/best", "-x",
                          "--audio-format", "mp3", "--audio-quality", "320K",
                          "--print-to-file", "after_move:%(abr)s %(acodec)s %(format_id)s",
                          os.path.join(out, "stream.txt"),
                          "-o", os.path.join(out, name + ".%(ext)s"),
                          searches[name][0]["url"]]])
    path = os.path.join(case.dir, "floor.json")
    with open(path, "w") as f:
        json.dump({"lanes": 10, "tracks": work}, f)
    floor, _, _ = measured([FLOOR, path], {"TUNEVANE_STUB_DELAY_MS": "100"})
    return [("(b) 2000 downloads, phase s vs ideal", phase, ideal),
            ("(b) 2000 downloads, phase s vs floor", phase, floor),
            ("(b) phase s, tagged vs untagged", phase, without),
            ("(b) peak MB, 1 MB cover per track vs none", covered_peak, peak)]


def first_sync_peak_with_covers(playlists, tracks):
    """The peak memory of the same first sync when every track is an album with a 1 MB
    cover of its own: the covers a run holds at once, beside the run without covers."""
    case = Case("downloads-covers", scenario(playlists, tracks, cover_bytes=1 << 20))
    shutil.rmtree(case.home, ignore_errors=True)
    os.makedirs(case.home)
    case.start()
    try:
        _, _, peak, _ = case.run((), {"TUNEVANE_STUB_DELAY_MS": "100"})
    finally:
        case.stop()
    return peak


def resolution_time(name, playlists, with_floor=False, rounds=5):
    """The resolution window (first Web API request to last answer) of the program and,
    when asked, of bench_floor fetching the same pages while querying the same files; the
    medians of a few alternating rounds."""
    tracks = 201  # three pages of at most 100
    case = Case(name, scenario(playlists, tracks, delay_ms=50))
    dirs, files = fill_library(case.library, playlists, tracks)
    case.start()
    program, floor = [], []
    try:
        work = None
        for _ in range(rounds):
            seen = len(case.requests("api")) if os.path.exists(
                os.path.join(case.state, "requests.jsonl")) else 0
            case.run()
            api = case.requests("api")[seen:]
            if not api:
                sys.exit("the program asked the Web API nothing: this build cannot resolve playlists")
            program.append(window(api))
            if with_floor:
                work = work or scan_floor_work(case, api, files, dirs)
                seen = len(case.requests("api"))
                measured([FLOOR, work])
                floor.append(window(case.requests("api")[seen:]))
    finally:
        case.stop()
    return median(program), median(floor) if floor else None


def main():
    if sys.argv[1:] == ["b"]:
        # (b) alone, for a change that touches only the downloads.
        for name, value, floor in bench_downloads():
            print("%-42s %10.3f %10.3f %8.2f" % (name, value, floor, value / floor))
        return
    rows, tracks = bench_noop()
    if not os.path.exists(os.path.join(WORK, "noop", "floor.json")):
        sys.exit("no floor work written")
    downloads = bench_downloads()
    rows.extend(downloads)
    one, _ = resolution_time("resolve-one", 1)
    many, floor = resolution_time("resolve-many", 300, with_floor=True)
    rows.append(("(c) resolution of 300 vs 1 playlist, s", many, one))
    rows.append(("(c) resolution of 300, s vs floor", many, floor))

    print()
    print("%-42s %10s %10s %8s" % ("measure", "program", "floor", "ratio"))
    for name, value, floor in rows:
        ratio = value / floor if floor else float("nan")
        print("%-42s %10.3f %10.3f %8.2f" % (name, value, floor, ratio))
    efficiency = downloads[0][2] / downloads[0][1] if downloads[0][1] else float("nan")
    print()
    print("tracks in (a): %d" % tracks)
    print("targets: (a) wall within 1.5x of the floor and peak under 100 MB;"
          " (b) efficiency %.2f >= 0.9; (c) ratio under 3" % efficiency)


if __name__ == "__main__":
    main()
