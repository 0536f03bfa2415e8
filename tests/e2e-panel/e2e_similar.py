#!/usr/bin/env python3
"""NOT, NEAR and 類似箇所 in the real reader under Xvfb: a near pair with a word left
out typed into the field, its page with the pair marked; then Ctrl+Shift+F on a page of
詩經 whose lines 大學 quotes, the dock's list, and its first row opened with the quoted
stretch marked. Screenshots kept.

    xvfb-run -a -s "-screen 0 1280x800x24" e2e_similar.py \
        --quvo bin/quvo --cli bin/quvo-cli --data COLLECTION --artifacts DIR
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_panel import (first_result_row, fresh_run_folder, hit_shown, keyword_field, parse_args,  # noqa: E402
                       run_in_reader, search_tab)

NAME = "similar"


def layout(r, name):
    found = [e.split() for e in r.events("layout") if e.split()[0] == name]
    assert found, "no layout of " + name
    x, y, w, h = (int(v) for v in found[-1][1:5])
    return x + min(w // 2, 40), y + h // 2


def cli_entries(args, *words):
    out = subprocess.run([args.cli, "search", "--data", args.data, "--", *words], check=True,
                         capture_output=True, text=True).stdout
    return [int(line.split("\t")[0]) for line in out.splitlines()]


def search(r, words):
    r.click(*keyword_field(r))
    r.key("ctrl+a", "BackSpace")
    filled = len(r.events("list-filled"))
    r.type_into_field(words)
    r.key("Return")
    r.wait_for("the list", lambda: len(r.events("list-filled")) > filled)
    return int(r.events("list-filled")[-1])


def open_first_row(r):
    opened = len(r.events("page-requested"))
    r.click(*first_result_row(r))
    r.wait_for("the page", lambda: len(r.events("page-requested")) > opened)


def newest_result_page(r):
    pages = [p for p in (r.temp_file("windows1.html"), r.temp_file("windows2.html")) if p]
    with open(max(pages, key=os.path.getmtime), "rb") as f:
        return f.read()


def scenario(args, r):
    search_tab(r)
    # A near pair and a word pages must not hold, as typed; the list is what quvo-cli finds.
    pages = search(r, "君子~5小人 -周")
    assert pages == len(cli_entries(args, "君子~5小人", "-周")), "the reader and quvo-cli agree"
    r.shot("near-searched")
    open_first_row(r)
    r.shot_until("near-page", lambda img: hit_shown(img, r.top), "no marked pair in the book view")
    html = newest_result_page(r)
    assert "class=near>君子</b>".encode() in html and "class=near>小人</b>".encode() in html, "both words marked"

    # 詩經 衛風's 淇奥, which 大學 quotes with other characters: the page itself, then the key.
    assert search(r, "绿竹猗猗") == 1
    open_first_row(r)
    time.sleep(1.0)
    listed = len(r.events("similar-listed"))
    r.key("ctrl+shift+f")
    r.wait_for("the parallel passages", lambda: len(r.events("similar-listed")) > listed, timeout=30)
    assert int(r.events("similar-listed")[-1]) >= 1, "大學's quotation is found"
    time.sleep(1.0)
    r.shot("similar-listed")
    opened = len(r.events("page-requested"))
    r.click(*layout(r, "similar-row0"))
    r.wait_for("the parallel's page", lambda: len(r.events("page-requested")) > opened)
    r.shot_until("similar-opened", lambda img: hit_shown(img, r.top), "no marked stretch in the book view")
    html = newest_result_page(r)
    assert "class=near>瞻彼淇澳".encode() in html, "the quoted stretch is marked from its start"
    r.quit()


def main():
    args = parse_args()
    run_in_reader(args, NAME, fresh_run_folder(args.artifacts, NAME), scenario)


if __name__ == "__main__":
    sys.exit(main())
