#!/usr/bin/env python3
"""The result views in the real reader under Xvfb: a search, the list sorted by hits, the
concordance clicked and sorted by left context, the distribution's bar clicked, the result
exported through ファイル > 検索結果の書き出し. Screenshots kept.

    xvfb-run -a -s "-screen 0 1280x800x24" e2e_results.py \
        --quvo bin/quvo --cli bin/quvo-cli --data COLLECTION --artifacts DIR
"""
import csv
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_panel import fresh_run_folder, hit_shown, keyword_field, parse_args, run_in_reader, search_tab  # noqa: E402

NAME = "results"


def layout(r, name):
    """The last screen rectangle the reader traced for that name: x, y, w, h."""
    found = [e.split() for e in r.events("layout") if e.split()[0] == name]
    assert found, "no layout of " + name
    return tuple(int(v) for v in found[-1][1:5])


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def count_after(r, event, before, timeout=20):
    r.wait_for(event, lambda: len(r.events(event)) > before, timeout)
    return r.events(event)[-1]


def scenario(args, r):
    search_tab(r)
    r.click(*keyword_field(r))
    filled = len(r.events("list-filled"))
    r.type_into_field("之")
    r.key("Return")
    pages = int(count_after(r, "list-filled", filled))
    assert pages > 100, "之 should find many pages of the collection"
    r.wait_for("the views' layout", lambda: any(e.startswith("kwic-row0") for e in r.events("layout")))
    r.shot("searched")

    # The hits column's header: most hits first.
    sorted_before = len(r.events("list-sorted"))
    r.click(*centre(layout(r, "hits-header")))
    assert count_after(r, "list-sorted", sorted_before) == "4 1", "sorted by hits, most first"
    time.sleep(1.0)
    r.shot("sorted-by-hits")

    # A concordance line opens its page at its hit.
    opened = len(r.events("page-requested"))
    r.click(*centre(layout(r, "kwic-row0")))
    count_after(r, "page-requested", opened)
    r.shot_until("kwic-line-opened", lambda img: hit_shown(img, r.top), "no marked hit in the book view")

    # Sorting by left context reads every line first.
    sorts = len(r.events("kwic-sorted"))
    r.click(*centre(layout(r, "kwic-left-header")))
    lines = int(count_after(r, "kwic-sorted", sorts, timeout=60))
    assert lines >= pages, "every hit has its line"
    time.sleep(1.0)
    r.shot("kwic-sorted-left")

    # The distribution: a click on the first bar makes its branch the range.
    r.click(*centre(layout(r, "tab-chart")))
    r.wait_for("the chart's layout", lambda: any(e.startswith("bar0") for e in r.events("layout")))
    time.sleep(0.5)
    r.shot("distribution")
    ranges = len(r.events("range-set"))
    r.click(*centre(layout(r, "bar0")))
    branch = count_after(r, "range-set", ranges)
    assert branch, "the range label names the branch"
    time.sleep(1.0)
    r.shot("distribution-branch")

    # Export through the file menu's dialog: every page, UTF-8 with a byte order mark.
    out = os.path.join(r.folder, "export", "zhi.csv")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    r.xdo("windowfocus", "--sync", r.window)
    r.key("alt+f", "e")
    r.wait_window("^検索結果の書き出し$")
    time.sleep(1.0)
    r.shot("export-dialog")
    r.key("ctrl+a")
    r.xdo("type", "--delay", "50", out)
    r.key("Return")
    r.wait_for("the exported file", lambda: os.path.exists(out), timeout=30)
    time.sleep(1.0)
    r.shot("exported")
    with open(out, "rb") as f:
        data = f.read()
    assert data.startswith(b"\xef\xbb\xbf"), "the file starts with a byte order mark"
    with open(out, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.reader(f))
    assert rows[0][:5] == ["類別", "書名", "巻", "頁", "該当数"], rows[0]
    assert len(rows) == pages + 1, "%d rows for %d pages" % (len(rows) - 1, pages)
    hits = [int(row[4]) for row in rows[1:]]
    assert hits == sorted(hits, reverse=True), "the file follows the list's order"
    print("exported %d pages, %d hits" % (len(rows) - 1, sum(hits)))
    r.quit()


def main():
    args = parse_args()
    run_in_reader(args, NAME, fresh_run_folder(args.artifacts, NAME), scenario)


if __name__ == "__main__":
    sys.exit(main())
