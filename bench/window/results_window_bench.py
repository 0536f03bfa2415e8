#!/usr/bin/env python3
"""The result views' speed as a user feels it, in the real window under Xvfb.

One session on a collection (default: the sample): 之 typed and sent with Enter, then
from that key press to the list filled and to the first concordance lines painted; a
click on the 分布 tab to the chart painted; a click on the 該当数 header to the list
sorted; ファイル > 検索結果の書き出し with the Return that accepts the file dialog to the
file written (every page, and every page with every line). Prints the medians.

    bench/window/results_window_bench.py [--quvo build/bin/quvo] [--data COLLECTION]
                                         [--rounds 3] [--keep DIR]

Without a display it runs itself under xvfb-run. Needs xdotool.
"""
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from window_bench import Reader, print_row, timed_events as timed, type_word, window_args, xdo  # noqa: E402

WORD = "之"


def click(layout, name):
    xdo("mousemove", "--sync", *layout[name])
    xdo("click", 1)


def session(args, folder):
    r = Reader(args, folder, "results")
    results = {name: [] for name in ("search -> list", "search -> concordance painted",
                                     "分布 tab -> chart painted", "search -> chart painted",
                                     "該当数 header -> sorted", "export pages", "export pages and lines")}
    try:
        r.usable_ms()
        time.sleep(1.0)
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(r.proc.pid)],
                                capture_output=True, text=True, timeout=30).stdout.split()[0]
        xdo("windowfocus", "--sync", window)
        click(r.trace.layout(), "tab-search")
        time.sleep(1.0)
        for rnd in range(args.rounds):
            layout = r.trace.layout()
            click(layout, "field")
            if not type_word(r, WORD):
                raise RuntimeError("the keyword field never held " + WORD)
            found = timed(r, lambda: xdo("key", "Return"), ["list-filled", "kwic-painted"])
            results["search -> list"].append(found.get("list-filled"))
            results["search -> concordance painted"].append(found.get("kwic-painted"))
            time.sleep(1.5)
            layout = r.trace.layout()
            found = timed(r, lambda: click(layout, "tab-chart"), ["chart-painted"])
            results["分布 tab -> chart painted"].append(found.get("chart-painted"))
            time.sleep(0.5)
            # The same search with the chart in view.
            click(layout, "field")
            if not type_word(r, WORD):
                raise RuntimeError("the keyword field never held " + WORD)
            found = timed(r, lambda: xdo("key", "Return"), ["chart-painted"])
            results["search -> chart painted"].append(found.get("chart-painted"))
            time.sleep(1.0)
            click(layout, "tab-kwic")
            time.sleep(0.5)
            found = timed(r, lambda: click(layout, "hits-header"), ["list-sorted"])
            results["該当数 header -> sorted"].append(found.get("list-sorted"))
            time.sleep(1.0)
            for kind, filter_steps in (("export pages", 0), ("export pages and lines", 1)):
                xdo("windowfocus", "--sync", window)
                xdo("key", "alt+f")
                time.sleep(0.3)
                xdo("key", "e")
                subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^検索結果の書き出し$"],
                               capture_output=True, timeout=30)
                time.sleep(1.0)
                # The file type box: the first type, or the one below it (with the lines).
                xdo("key", "ctrl+a")
                path = os.path.join(folder, "export-%d-%d.csv" % (rnd, filter_steps))
                xdo("type", "--delay", 20, path)
                xdo("key", "Tab")  # from the file name box to the type box
                xdo("key", "Home", *(["Down"] if filter_steps else []))
                time.sleep(0.3)
                found = timed(r, lambda: xdo("key", "Return"), ["export-done"], 120)
                # The type the dialog gave, as the reader noted it.
                started = [d for _, e, d in r.trace.read() if e == "export-started"]
                kind = "export pages and lines" if started and started[-1] == "lines" else "export pages"
                results[kind].append(found.get("export-done"))
                time.sleep(1.0)
    finally:
        r.stop()
    return results


def main():
    args, folder = window_args("quvo-results-bench-",
                               lambda parser: parser.add_argument("--rounds", type=int, default=3))
    results = session(args, folder)
    print("%-32s %8s %8s %8s %5s" % ("step (ms)", "median", "min", "max", "n"))
    for name, values in results.items():
        print_row(32, name, values)
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
