#!/usr/bin/env python3
"""Page turns in vertical mode as a user feels them, in the real window under Xvfb: a
Kanseki Repository collection (which opens vertical) read on from 孟子 卷1 with the
toolbar's 次の頁 and with ←, then the same with the toolbar in horizontal mode. Each
step is timed from the click or key the reader saw to the page laid out (the notes
set as 割注, "page-look") and to the next frame painted.

    bench/window/vertical_window_bench.py --data COLLECTION [--quvo build/bin/quvo]
                                          [--turns 12] [--keep DIR]

COLLECTION: one built from Kanseki Repository texts with 孟子 (KR1h0002), e.g. the
kanripo test's build/tests/kanripo/collection/collection. Without a display it runs
itself under xvfb-run. Needs xdotool.
"""
import os
import shutil
import subprocess
import sys
import time

from window_bench import Reader, click_at, print_row, timed_events, window_args, xdo

# 經部 › 四書類 › 孟子 › 卷1 from the collection's item in the tree.
TO_MENGZI = ('Down', 'Right', 'Down', 'Down', 'Down', 'Down', 'Down', 'Right', 'Down', 'Right', 'Down', 'Down')


def turns(r, action, count):
    """Times count page turns: ms to the page laid out and to the frame painted."""
    looks, paints = [], []
    for _ in range(count):
        found = timed_events(r, action, ["page-look", "painted"], 10.0)
        looks.append(found.get("page-look"))
        paints.append(found.get("painted"))
        time.sleep(0.35)
    return looks, paints


def main():
    def own(parser):
        parser.add_argument("--turns", type=int, default=12)
    args, folder = window_args("quvo-vertical-bench-", own)
    r = Reader(args, folder, "vertical")
    rows = {}
    try:
        r.usable_ms()
        time.sleep(1.0)
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(r.proc.pid)],
                                capture_output=True, text=True, timeout=30).stdout.split()[0]
        xdo("windowfocus", "--sync", window)
        layout = r.trace.layout()
        click_at(*layout["tree-top"])
        for key in TO_MENGZI:
            xdo("key", key)
            time.sleep(0.15)
        time.sleep(2.0)
        looks = [d for _, e, d in r.trace.read() if e == "page-look"]
        if not looks or '"vertical":true' not in looks[-1]:
            raise RuntimeError("孟子 卷1 did not open in vertical mode: %s" % (looks[-1:] or "no page"))
        layout = r.trace.layout()
        rows["次の頁 (vertical): laid out"], rows["次の頁 (vertical): painted"] = turns(
            r, lambda: click_at(*layout["next-page"]), args.turns)
        # ← in the page: it scrolls along the columns first, then turns.
        view = (layout["next-page"][0] + 700, layout["next-page"][1] + 300)
        click_at(*view)
        time.sleep(0.5)
        rows["← (vertical): laid out"], rows["← (vertical): painted"] = turns(
            r, lambda: xdo("key", "Left"), args.turns)
        xdo("key", "alt+v")  # 表示 › 縦書き: back to horizontal
        time.sleep(0.3)
        xdo("key", "v")
        time.sleep(1.5)
        rows["次の頁 (horizontal): laid out"], rows["次の頁 (horizontal): painted"] = turns(
            r, lambda: click_at(*layout["next-page"]), args.turns)
        xdo("key", "alt+v")  # vertical again for the next run of the collection
        time.sleep(0.3)
        xdo("key", "v")
        time.sleep(1.0)
    finally:
        r.stop()
    print("%-32s %8s %8s %8s %5s" % ("step (ms)", "median", "min", "max", "n"))
    for name, values in rows.items():
        print_row(32, name, values)
    print("load average while it ran: %.1f" % os.getloadavg()[0])
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
