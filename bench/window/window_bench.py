#!/usr/bin/env python3
"""The reader's speed as a user feels it, in the real window under Xvfb.

Starts the reader several times (start -> usable window), then drives one session with
real X input (xdotool): searches typed and sent with Enter or the 検索 button, result rows
opened, page and volume steps from the toolbar, slider steps. The reader writes a trace
(QUVO_TRACE): the moment each key or click arrives, the list filled, a page loaded and
the next frame painted. Prints the medians, and the processor time the start took (all the reader's processes,
up to the usable window), which other work on the machine does not inflate.

    bench/window/window_bench.py [--quvo build/bin/quvo] [--data COLLECTION]
                                 [--starts 5] [--rounds 3] [--keep DIR]

Without a display it runs itself under xvfb-run. Needs xdotool.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WORDS = ["之", "天下", "明月", "春*風", "山 水", "國"]
INPUT_EVENTS = ("key", "click")


class Trace:
    """The reader's trace file: (microseconds, event, detail) lines, read as they grow."""

    def __init__(self, path):
        self.path = path
        self.lines = []

    def read(self):
        if not os.path.exists(self.path):
            return self.lines
        with open(self.path, encoding="utf-8") as f:
            lines = []
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) >= 2 and line.endswith("\n"):
                    lines.append((int(parts[0]), parts[1], parts[2] if len(parts) > 2 else ""))
        self.lines = lines
        return lines

    def wait(self, test, timeout=30.0):
        end = time.time() + timeout
        while time.time() < end:
            found = test(self.read())
            if found is not None:
                return found
            time.sleep(0.01)
        return None

    def layout(self):
        """The last reported place of each control: name -> centre (x, y)."""
        places = {}
        for _, event, detail in self.read():
            if event == "layout":
                name, x, y, w, h = detail.split()
                places[name] = (int(x) + int(w) // 2, int(y) + int(h) // 2)
        return places


class Reader:
    def __init__(self, args, folder, name):
        self.args, self.folder = args, folder
        self.trace = Trace(os.path.join(folder, name + ".trace"))
        if os.path.exists(self.trace.path):  # the reader appends: a kept folder used again
            os.remove(self.trace.path)
        for sub in ("config", "tmp", "work"):
            os.makedirs(os.path.join(folder, sub), exist_ok=True)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QUVO_TRACE=self.trace.path,
                   XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_DATA_HOME=os.path.join(folder, "data"), TMPDIR=os.path.join(folder, "tmp"))
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        self.log = open(os.path.join(folder, name + ".log"), "w")
        self.launched = time.time()
        self.proc = subprocess.Popen([args.quvo, "--data", args.data, "--no-splash"],
                                     cwd=os.path.join(folder, "work"), env=env, stdout=self.log,
                                     stderr=subprocess.STDOUT)

    def usable_ms(self):
        mark = self.trace.wait(lambda lines: next((t for t, e, _ in lines if e == "usable"), None), 120)
        if mark is None:
            raise RuntimeError("the window never became usable (see %s)" % self.log.name)
        return mark / 1000.0 - self.launched * 1000.0

    def cpu_ms(self):
        """Processor time the reader and its web engine processes have used so far: the
        start's cost whatever else the machine is doing (Linux)."""
        tick = os.sysconf("SC_CLK_TCK")
        total, todo, seen = 0, [str(self.proc.pid)], set()
        while todo:
            pid = todo.pop()
            if pid in seen:
                continue
            seen.add(pid)
            try:
                with open("/proc/%s/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                total += int(fields[11]) + int(fields[12])
                with open("/proc/%s/task/%s/children" % (pid, pid)) as f:
                    todo += f.read().split()
            except OSError:
                pass
        return total * 1000.0 / tick

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        self.log.close()


def xdo(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True)


def click_at(x, y):
    """Moves the pointer and clicks. No --sync: xdotool waits far too long when the pointer
    is already there (the same button clicked twice)."""
    xdo("mousemove", x, y)
    time.sleep(0.05)
    xdo("click", 1)


def timed_events(reader, action, done_events, timeout=60.0):
    """Runs action (real input), then the time from the first key or click the reader saw
    after it started to the first of each done event after that input, in milliseconds:
    {event: ms}, or {} when not all of them came in time."""
    before = len(reader.trace.read())
    action()

    def find(lines):
        new = lines[before:]
        start = next((i for i, (_, e, _) in enumerate(new) if e in INPUT_EVENTS), None)
        if start is None:
            return None
        # The last input before the result: a click is a press and a release.
        found = {}
        for event in done_events:
            done = next((i for i in range(start, len(new)) if new[i][1] == event), None)
            if done is None:
                return None
            found[event] = (new[done][0] - new[start][0]) / 1000.0
        return found

    return reader.trace.wait(find, timeout) or {}


def timed(reader, action, done_event, timeout=15.0):
    """timed_events for one event: its milliseconds, or None."""
    return timed_events(reader, action, [done_event], timeout).get(done_event)


def type_word(reader, word):
    """Types into the keyword field until it holds the word: xdotool types a CJK character
    by remapping a key for a moment, and a reader busy at that moment sees no character.
    False when the field never held it."""
    for _ in range(5):
        xdo("key", "ctrl+a")
        xdo("key", "BackSpace")
        time.sleep(0.3)
        before = len(reader.trace.read())
        xdo("type", "--delay", 150, word)
        held = lambda lines: ([d for _, e, d in lines[before:] if e == "field"] or [None])[-1] == word or None
        if reader.trace.wait(held, 3):
            time.sleep(0.3)
            return True
    return False


def settle():
    time.sleep(0.35)


def session(args, folder):
    r = Reader(args, folder, "session")
    results = {"search (Enter)": [], "search (button)": [], "result row": [], "next result row": [],
               "next page": [], "previous page": [], "next volume": [], "slider step": []}
    try:
        r.usable_ms()
        time.sleep(1.0)
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(r.proc.pid)],
                                capture_output=True, text=True, timeout=30).stdout.split()[0]
        xdo("windowfocus", "--sync", window)
        layout = r.trace.layout()
        click_at(*layout["tab-search"])
        time.sleep(1.0)
        for rnd in range(args.rounds):
            for n, word in enumerate(WORDS):
                layout = r.trace.layout()
                click_at(*layout["field"])
                if not type_word(r, word):
                    print("could not type %s, skipped" % word, file=sys.stderr)
                    if args.keep:
                        subprocess.run(["import", "-window", "root",
                                        os.path.join(folder, "untyped-%d-%d.png" % (rnd, n))])
                    continue
                if n % 2 == 0:
                    ms = timed(r, lambda: xdo("key", "Return"), "list-filled")
                    results["search (Enter)"].append(ms)
                else:
                    ms = timed(r, lambda: click_at(*layout["search"]), "list-filled")
                    results["search (button)"].append(ms)
                settle()
                layout = r.trace.layout()
                if "row0" not in layout:
                    continue
                ms = timed(r, lambda: click_at(*layout["row0"]), "painted")
                results["result row"].append(ms)
                settle()
                for _ in range(2):
                    results["next result row"].append(timed(r, lambda: xdo("key", "Down"), "painted"))
                    settle()
                for _ in range(3):
                    # At a volume's last page the step is disabled: nothing comes.
                    results["next page"].append(timed(r, lambda: click_at(*layout["next-page"]), "painted", 3.0))
                    settle()
                results["previous page"].append(timed(r, lambda: click_at(*layout["prev-page"]), "painted"))
                settle()
            # Volume steps last: each makes its volume the search range.
            layout = r.trace.layout()
            for _ in range(len(WORDS)):
                results["next volume"].append(timed(r, lambda: click_at(*layout["next-volume"]), "painted"))
                settle()
                click_at(*layout["slider"])  # the slider takes the keys (and steps towards the pointer)
                settle()
                xdo("key", "Home")
                settle()
                for key in ("Right", "Left"):  # volumes of one page have no step to take
                    results["slider step"].append(timed(r, lambda: xdo("key", key), "painted", 3.0))
                    settle()
            # The whole collection the range again for the next round: the tree's first item.
            for place in ("tab-contents", "tree-top", "Home", "tab-search"):
                if place == "Home":
                    xdo("key", "Home")
                else:
                    click_at(*r.trace.layout()[place])
                time.sleep(0.5)
    finally:
        r.stop()
    return results


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def window_args(prefix, add_arguments):
    """The options every window benchmark takes (--quvo, --data, --keep) and its own;
    without a display the script runs itself again under xvfb-run. Returns the options
    and the folder for traces and logs."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--quvo", default=os.path.join(ROOT, "build", "bin", "quvo"))
    parser.add_argument("--data", default=os.environ.get("QUVO_DATA", os.path.join(ROOT, "sample")))
    add_arguments(parser)
    parser.add_argument("--keep", help="keep the traces, the logs and the files in this folder")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", sys.executable,
                               os.path.abspath(sys.argv[0]), *sys.argv[1:]])
    args.quvo, args.data = os.path.abspath(args.quvo), os.path.abspath(args.data)
    folder = args.keep or tempfile.mkdtemp(prefix=prefix)
    os.makedirs(folder, exist_ok=True)
    print("collection:", args.data)
    return args, folder


def print_row(width, name, values):
    """One line of the table: median, min, max and count of the values that came."""
    ok = [v for v in values if v is not None]
    missed = len(values) - len(ok)
    if not ok:
        print("%-*s %8s" % (width, name, "-"))
        return
    print("%-*s %8.0f %8.0f %8.0f %5d%s" % (width, name, median(ok), min(ok), max(ok), len(ok),
                                            "  (%d timed out)" % missed if missed else ""))


def main():
    def own(parser):
        parser.add_argument("--starts", type=int, default=5)
        parser.add_argument("--rounds", type=int, default=2)
    args, folder = window_args("quvo-window-bench-", own)

    starts, start_cpu = [], []
    for i in range(args.starts):
        r = Reader(args, folder, "start%d" % i)
        try:
            starts.append(r.usable_ms())
            start_cpu.append(r.cpu_ms())
        finally:
            r.stop()
    results = session(args, folder)

    print("%-22s %8s %8s %8s %5s" % ("step", "median", "min", "max", "n"))
    def row(name, values):
        print_row(22, name, values)
    row("start -> usable", starts)
    row("  processor time", start_cpu)
    for name, values in results.items():
        row(name, values)
    searches = results["search (Enter)"] + results["search (button)"]
    turns = [v for k, vs in results.items() if not k.startswith("search") for v in vs]
    print()
    def ms(values):
        m = median(values)
        return "-" if m is None else "%.0f" % m
    print("median ms: search -> list %s, page turn -> page shown %s, start -> usable %s"
          % (ms(searches), ms(turns), ms(starts)))
    print("load average while it ran: %.1f" % os.getloadavg()[0])
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
