#!/usr/bin/env python3
"""The real reader under Xvfb, driven from outside with xdotool; screenshots kept.

    xvfb-run -a -s "-screen 0 1280x800x24" e2e_panel.py search|session \
        --quvo bin/quvo --cli bin/quvo-cli --data COLLECTION --artifacts DIR
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import time

# xdotool matches names as regular expressions; a restored page puts its book before the caption.
TITLE_PATTERN = r"Lunvar--Quessel\(Ostrel\)$"
# Toolbar 128 is laid out by the style, not by fonts: button centres from the left edge.
TOOLBAR_X = {"next_page": 268, "prev_hit": 370, "next_hit": 418}
SLIDER_RIGHT_END = 780


class Image:
    def __init__(self, path):
        ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                             capture_output=True).stdout
        fields, pos = [], 0
        while len(fields) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[pos:end])
            pos = end
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = ppm[pos + 1:]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def count(self, box, test):
        x0, y0, x1, y1 = box
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if test(self.pixel(x, y)))


def is_hit_red(p):
    return p[0] > 180 and p[1] < 90 and p[2] < 90


def is_hit_grey(p):
    return all(abs(c - 0xD9) <= 2 for c in p)


def is_coloured(p):
    return max(p) - min(p) > 90


class Reader:
    """One run of quvo with its own profile, temporary and working folders."""

    def __init__(self, quvo, data, folder, artifacts, name, extra=(), step=0):
        self.folder, self.artifacts, self.name, self.step = folder, artifacts, name, step
        for sub in ("config", "tmp", "work"):
            os.makedirs(os.path.join(folder, sub), exist_ok=True)
        self.trace = os.path.join(folder, "trace.tsv")
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_DATA_HOME=os.path.join(folder, "data"), XDG_CACHE_HOME=os.path.join(folder, "cache"),
                   TMPDIR=os.path.join(folder, "tmp"), QUVO_TRACE=self.trace)
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        self.log = open(os.path.join(folder, "quvo.log"), "w")
        self.proc = subprocess.Popen([quvo, "--data", data, "--no-splash", *extra], cwd=os.path.join(folder, "work"),
                                     env=env, stdout=self.log, stderr=subprocess.STDOUT)
        out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", TITLE_PATTERN],
                             capture_output=True, text=True, timeout=60).stdout.split()
        self.window = out[0]
        time.sleep(2)
        self.xdo("windowfocus", "--sync", self.window)
        self.top = self.panel_top()

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], check=True)

    def click(self, x, y, double=False):
        self.xdo("mousemove", "--sync", str(x), str(y))
        self.xdo("click", *(["--repeat", "2", "--delay", "80"] if double else []), "1")
        time.sleep(0.6)

    def key(self, *keys):
        for k in keys:
            self.xdo("key", "--delay", "100", k)
            time.sleep(0.4)

    def type(self, text):
        # One character at a time: the key map changes for each CJK character.
        for ch in text:
            self.xdo("type", "--delay", "150", ch)
            time.sleep(0.3)

    def wait_window(self, pattern, shown=True, timeout=15):
        """Waits until a window whose name matches is shown (or gone)."""
        end = time.time() + timeout
        while time.time() < end:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                                   capture_output=True, text=True).stdout.split()
            if bool(found) == shown:
                return
            time.sleep(0.2)
        raise AssertionError("window %s %s" % (pattern, "never shown" if shown else "still shown"))

    def type_into_field(self, word):
        """Types into the keyword field until it holds the word: xdotool types a CJK character
        by remapping a key for a moment, and a reader busy at that moment sees no character."""
        for attempt in range(4):
            self.type(word)
            if self.wait_until(lambda: (self.events("field") or [""])[-1] == word, 3):
                return
            self.key("ctrl+a", "BackSpace")
        raise AssertionError("the keyword field never held " + word)

    def wait_until(self, test, timeout):
        end = time.time() + timeout
        while time.time() < end:
            if test():
                return True
            time.sleep(0.1)
        return False

    def events(self, name):
        """The details of the reader's trace lines of that event, in order."""
        if not os.path.exists(self.trace):
            return []
        with open(self.trace, encoding="utf-8") as f:
            rows = [line.rstrip("\n").split("\t") for line in f]
        return [row[2] if len(row) > 2 else "" for row in rows if len(row) > 1 and row[1] == name]

    def shot(self, label):
        self.step += 1
        path = os.path.join(self.artifacts, "%s-%02d-%s.png" % (self.name, self.step, label))
        subprocess.run(["import", "-window", "root", path], check=True)
        return Image(path)

    def shot_until(self, label, test, what, timeout=10):
        """Screenshots until test(image) holds; the last one is kept."""
        end = time.time() + timeout
        while True:
            img = self.shot(label)
            if test(img):
                return img
            self.step -= 1
            if time.time() > end:
                raise AssertionError(what)
            time.sleep(0.3)

    def panel_top(self):
        """The first row of the panes: where the white start page begins under the toolbar."""
        img = self.shot("start")
        x = img.width - 40
        for y in range(20, 200):
            if all(img.pixel(x, y + k) == (255, 255, 255) for k in range(12)):
                return y
        raise AssertionError("the book view's start page was not found")

    def temp_file(self, name):
        found = glob.glob(os.path.join(self.folder, "tmp", "*", name))
        return found[0] if found else None

    def read_temp(self, name):
        path = self.temp_file(name)
        if not path:
            return None
        with open(path, "rb") as f:
            return f.read()

    def wait_for(self, what, test, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if test():
                return
            time.sleep(0.2)
        raise AssertionError("timed out waiting for " + what)

    def quit(self):
        # Without a window manager a closed dialog leaves the keyboard focus nowhere.
        self.xdo("windowfocus", "--sync", self.window)
        self.key("alt+f", "x")
        try:
            self.proc.wait(timeout=30)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
            self.log.close()


def cli_page(cli, data, record, page):
    return subprocess.run([cli, "page", "--data", data, "--record", str(record), "--page", str(page)],
                          check=True, capture_output=True).stdout


def volume_record(cli, data, name):
    """The record number of the volume (level 3: two tabs in the listing) of that name."""
    lines = subprocess.run([cli, "catalog", "--data", data], check=True, capture_output=True,
                           text=True).stdout.splitlines()
    for number, line in enumerate(lines, 1):
        if line.startswith("\t\tname=%s\t" % name):
            return number
    raise AssertionError("no volume " + name)


def hit_shown(img, top):
    """A hit, red on grey, in the book view."""
    view = (300, top + 5, img.width - 20, img.height - 5)
    return img.count(view, is_hit_red) > 20 and img.count(view, is_hit_grey) > 50


def text_centre(img, top):
    """The mean x of the black text in the book view, None when it shows none."""
    xs = [x for y in range(top + 5, img.height - 5, 2) for x in range(300, img.width - 20)
          if max(img.pixel(x, y)) < 80]
    return sum(xs) / len(xs) if len(xs) > 50 else None


def hit_buttons(r, img):
    y = r.top - 25
    return tuple(img.count((x - 18, y - 18, x + 18, y + 18), is_coloured) > 40
                 for x in (TOOLBAR_X["prev_hit"], TOOLBAR_X["next_hit"]))


def search_tab(r):
    r.click(75, r.top + 14)


def keyword_field(r):
    return 100, r.top + 57


def first_result_row(r):
    return 60, r.top + 250 + 30


def scenario_search(args, r):
    """Keywords typed into the real field, Enter, a row chosen: the page at its first hit."""
    search_tab(r)
    r.click(*keyword_field(r))
    r.type_into_field("兮")
    r.key("Return")
    r.wait_for("the list", lambda: r.events("list-filled"))
    r.shot("searched")
    r.click(*first_result_row(r))
    r.wait_for("the result page", lambda: r.temp_file("windows1.html"))
    r.shot_until("result-page", lambda img: hit_shown(img, r.top), "no marked hit in the book view")
    html = r.read_temp("windows1.html")
    assert b'<a name="0000"></a>' in html, "the result page has no first anchor"
    # The next row goes to the other file.
    r.key("Down")
    r.wait_for("the second result file", lambda: r.temp_file("windows2.html"))
    r.shot_until("second-result", lambda img: hit_shown(img, r.top), "the second result page shows no hit")
    r.quit()


# The panel's width at a first start (ST_SplitterWnd::kFirstPaneWidth).
PANEL_WIDTH = 340


def search_button(r):
    return PANEL_WIDTH - 27, r.top + 57


def cli_pages(cli, data, words):
    """How many pages the whole collection has with the words (every page of the fixture
    lies in a category, so the index's result set is the collection's)."""
    out = subprocess.run([cli, "search", "--data", data, "--", *words.split()], check=True,
                         capture_output=True, text=True).stdout
    return len([line for line in out.splitlines() if line.strip()])


def scenario_firsthour(args, r):
    """A new user's first hour: the whole collection searched at once, a search started the
    moment the word is typed, reading on from a result page, an even page, the manual and
    Qt's print dialog in Japanese."""
    r.shot("start")
    search_tab(r)
    r.shot("search-tab")
    for word, send in (("天下", "button"), ("子曰", "Enter"), ("忠則盡命", "Enter")):
        r.click(*keyword_field(r))
        r.key("ctrl+a", "BackSpace")
        searched = len(r.events("list-filled"))
        # Then at once the button or Enter (the Qt test races the field's report itself).
        r.type_into_field(word)
        if send == "button":
            r.xdo("mousemove", "--sync", *map(str, search_button(r)))
            r.xdo("click", "1")
        else:
            r.xdo("key", "Return")
        r.wait_for("the search for " + word, lambda: len(r.events("list-filled")) > searched)
        found = int(r.events("list-filled")[-1])
        expected = cli_pages(args.cli, args.data, word)
        assert found == expected, "%s: %d pages listed, the collection has %d" % (word, found, expected)
    time.sleep(0.5)

    # 忠則盡命 stands on page 8 of 千字文 (pages 5 to 16): the result page, then reading on.
    volume = volume_record(args.cli, args.data, "千字文")
    r.click(*first_result_row(r))
    r.wait_for("the result page", lambda: r.temp_file("windows1.html"))
    r.shot_until("result-page", lambda img: hit_shown(img, r.top), "no marked hit in the book view")
    page = lambda n: cli_page(args.cli, args.data, volume, n)
    r.click(TOOLBAR_X["next_page"], r.top - 25)
    r.wait_for("page 9, after the result page", lambda: r.read_temp("windows.html") == page(9))
    r.click(TOOLBAR_X["next_page"], r.top - 25)
    r.wait_for("page 10", lambda: r.read_temp("windows.html") == page(10))
    r.xdo("mousemove", "700", "700")  # off the button: the status line shows the page, not the tip
    time.sleep(1.0)
    r.shot("even-page")

    r.key("F1")
    r.wait_window("^quvo の使い方$")
    r.shot("help")
    r.key("Escape")
    r.wait_window("^quvo の使い方$", shown=False)
    r.xdo("windowfocus", "--sync", r.window)
    r.key("alt+f", "p")
    r.wait_window("^印刷$", timeout=30)
    time.sleep(0.5)
    r.shot("print-dialog")
    r.key("Escape")
    r.wait_window("^印刷$", shown=False)
    r.quit()


def scenario_splash(args, folder):
    """The splash's first frame at once: the still picture and the line that says how it ends."""
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_DATA_HOME=os.path.join(folder, "data"), TMPDIR=os.path.join(folder, "tmp"))
    for sub in ("config", "tmp", "work"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    with open(os.path.join(folder, "quvo.log"), "w") as log:
        proc = subprocess.Popen([args.quvo, "--data", args.data], cwd=os.path.join(folder, "work"), env=env,
                                stdout=log, stderr=subprocess.STDOUT)
        try:
            subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", TITLE_PATTERN],
                           capture_output=True, timeout=60)
            path = os.path.join(args.artifacts, "splash-01-still.png")
            slip = lambda p: abs(p[0] - 0xd8) < 12 and abs(p[1] - 0xbf) < 12 and abs(p[2] - 0x86) < 12
            for _ in range(20):
                subprocess.run(["import", "-window", "root", path], check=True)
                img = Image(path)
                if img.count((0, 0, img.width, img.height - 44), slip) > 5000:
                    break
                time.sleep(0.2)
            else:
                raise AssertionError("the splash shows no picture")
            hint = img.count((0, img.height - 44, img.width, img.height), slip)
            assert hint > 50, "the splash has no line saying how it ends"
            subprocess.run(["xdotool", "click", "1"], check=True)  # ends it
            time.sleep(1.0)
            subprocess.run(["import", "-window", "root", os.path.join(args.artifacts, "splash-02-closed.png")],
                           check=True)
            after = Image(os.path.join(args.artifacts, "splash-02-closed.png"))
            assert after.count((0, 0, after.width, after.height), slip) < 5000, "the splash is still there"
        finally:
            proc.terminate()
            proc.wait(timeout=30)


def scenario_session(args, r):
    """A scholar's session: tree, pages, slider, search, hits, panel hidden and shown, quit."""
    volume = volume_record(args.cli, args.data, "千字文")  # 蒙學 > 千字文 > 千字文, pages 5 to 16
    page = lambda n: cli_page(args.cli, args.data, volume, n)
    shown = lambda: r.read_temp("windows.html")

    # The tree by keyboard: from the collection's item down to 蒙學, open it, down to the
    # book 千字文, open it, down to its volume, which shows its first page, 5.
    r.click(60, r.top + 38)
    r.key("Down", "Down", "Down", "Right", "Down", "Right", "Down")
    r.wait_for("page 5", lambda: shown() == page(5))
    r.shot("volume")

    centres = {}
    for n in (6, 7):  # the toolbar's next page
        r.click(TOOLBAR_X["next_page"], r.top - 25)
        r.wait_for("page %d" % n, lambda: shown() == page(n))
        shown_before = centres.get(n - 1)
        img = r.shot_until("page-%d" % n, lambda img: text_centre(img, r.top) not in (None, shown_before),
                           "the text of page %d is shown" % n)
        centres[n] = text_centre(img, r.top)
    # The even page's text stands in its wide cell, close to where an odd page's stands,
    # not in the narrow cell beside it.
    assert abs(centres[6] - centres[7]) < 150, "text centres of pages 6 and 7: %s" % centres
    r.shot("toolbar-next-page")

    r.click(SLIDER_RIGHT_END, r.top - 28)  # a page step to the right, clamped at 16
    r.wait_for("page 16", lambda: shown() == page(16))
    r.key("Left", "Left")  # the focused slider, released after each step
    r.wait_for("page 14", lambda: shown() == page(14))
    r.shot("slider")

    r.click(60, r.top + 38)  # back in the tree; End chooses the last category, 附錄, as the range
    r.key("End")
    search_tab(r)
    r.click(*keyword_field(r))
    r.type("明月")
    r.key("Return")
    r.shot("searched")
    r.click(*first_result_row(r))
    r.wait_for("the result page", lambda: r.temp_file("windows1.html"))
    r.shot_until("result-page", lambda img: hit_shown(img, r.top) and hit_buttons(r, img) == (False, True),
                 "hit 0 of 3 shown: only next hit is enabled")
    assert r.read_temp("windows1.html").count(b'<a name="') == 3, "the fixture page has three hits"

    r.key("F3", "F3")
    r.shot_until("f3-twice", lambda img: hit_buttons(r, img) == (True, False),
                 "hit 2 of 3: only previous hit is enabled")
    r.key("alt+F3")
    r.shot_until("alt-f3", lambda img: hit_buttons(r, img) == (True, True),
                 "hit 1 of 3: both hit commands are enabled")

    # 全表示 hides the panel: a strip of the panel's own background turns into the blank view.
    strip = (150, r.top + 96, 240, r.top + 99)
    white = lambda img: img.count(strip, lambda p: p == (255, 255, 255))
    r.key("alt+v", "p")
    r.shot_until("panel-hidden", lambda img: white(img) == 270, "the book view takes the panel's place")
    r.key("alt+v", "p")
    r.shot_until("panel-shown", lambda img: white(img) == 0, "the panel is back")
    r.quit()

    stored = None
    for conf in glob.glob(os.path.join(r.folder, "config", "**", "*.*"), recursive=True):
        with open(conf, encoding="utf-8") as f:
            for line in f:
                if line.startswith("Panes_0="):
                    stored = line.split("=", 1)[1].strip().strip('"')
    assert stored, "the layout entry Panes_0 was written"
    hidden, left, hidden_row, right = (int(v) for v in stored.split())
    assert (hidden, hidden_row) == (-1, -1) and left > 100 and right > 100, "layout entry: " + stored
    print("layout entry:", stored)


# The toolbar's back and forward arrows stand right of the page box.
TOOLBAR_X.update(back=929, forward=976)


def scenario_reader(args, r):
    """Finding one's way back: go to page, history, text size, bookmarks, citation, search
    history, reading on into the next volume, the session after a restart (and not with
    --fresh), another collection and a folder that is not one."""
    volume = volume_record(args.cli, args.data, "千字文")  # pages 5 to 16
    page = lambda n: cli_page(args.cli, args.data, volume, n)
    shown = lambda: r.read_temp("windows.html")
    r.click(60, r.top + 38)
    r.key("Down", "Down", "Down", "Right", "Down", "Right", "Down")
    r.wait_for("page 5", lambda: shown() == page(5))
    r.click(TOOLBAR_X["next_page"], r.top - 25)
    r.wait_for("page 6", lambda: shown() == page(6))

    r.key("ctrl+g")
    r.wait_window("^ジャンプ$")
    r.key("ctrl+a")
    r.xdo("type", "--delay", "40", "12")
    r.shot("jump-dialog")
    r.key("Return")
    r.wait_for("page 12 by number", lambda: shown() == page(12))

    r.key("alt+Left")
    r.wait_for("back to page 6", lambda: shown() == page(6))
    r.shot("history-back")
    r.click(TOOLBAR_X["forward"], r.top - 25)
    r.wait_for("forward to page 12", lambda: shown() == page(12))

    # Text size, with the page focused: Ctrl++ twice (no message about the Ctrl key).
    r.click(800, r.top + 300)
    before = r.shot("text-normal")
    r.key("ctrl+plus", "ctrl+plus")
    time.sleep(1.0)
    after = r.shot("text-larger")
    view = (300, r.top + 5, after.width - 20, after.height - 40)
    dark = lambda p: max(p) < 100
    assert after.count(view, dark) > before.count(view, dark) * 1.2, "the text did not grow"
    r.wait_window("^Lunvar--Quesselシリーズ", shown=False, timeout=2)

    # A bookmark with a note, then the list.
    r.key("ctrl+d")
    r.wait_window("^しおりを挟む$")
    r.xdo("type", "--delay", "40", "note")
    r.shot("bookmark-note")
    r.key("Return")
    r.wait_window("^しおりを挟む$", shown=False)
    r.xdo("windowfocus", "--sync", r.window)
    r.key("ctrl+b")
    r.wait_window("^しおりの一覧$")
    time.sleep(0.5)
    r.shot("bookmark-list")
    r.key("Escape")
    r.wait_window("^しおりの一覧$", shown=False)
    r.xdo("windowfocus", "--sync", r.window)

    r.key("alt+e", "i")  # 出典のコピー: the status line says what went to the clipboard
    time.sleep(0.5)
    r.shot("citation-copied")
    r.key("ctrl+0")

    # Two searches in the whole collection, then the history from the keyword field.
    r.click(60, r.top + 38)
    search_tab(r)
    for word in ("兮", "明月"):
        r.click(*keyword_field(r))
        r.key("ctrl+a", "BackSpace")
        searched = len(r.events("list-filled"))
        r.type_into_field(word)
        r.xdo("key", "Return")
        r.wait_for("the search for " + word, lambda: len(r.events("list-filled")) > searched)
    r.click(*keyword_field(r))
    searched = len(r.events("list-filled"))
    r.key("Down")
    time.sleep(0.6)
    r.shot("search-history")
    r.key("Down", "Down", "Return")  # the second item: 兮
    r.wait_for("兮 searched again", lambda: len(r.events("list-filled")) > searched)
    assert r.events("field")[-1] == "兮", "the field holds the chosen words"

    # A result page, read on to the volume's end and into the next volume.
    r.click(*first_result_row(r))
    r.wait_for("the result page", lambda: r.temp_file("windows1.html"))
    r.shot_until("result-page", lambda img: hit_shown(img, r.top), "no marked hit in the book view")
    r.key("ctrl+g")
    r.wait_window("^ジャンプ$")
    r.key("ctrl+a")
    r.xdo("type", "--delay", "40", "999")
    r.key("Return")
    r.wait_window("^Lunvar--Quesselシリーズ")  # この巻に 999 頁は見つかりません。
    r.shot("page-not-in-volume")
    r.key("Return")
    r.xdo("windowfocus", "--sync", r.window)
    r.click(TOOLBAR_X["next_page"], r.top - 25)
    r.click(800, r.top + 300)
    r.key("Next")  # Page Down at the end of a short page turns it
    time.sleep(0.8)
    r.shot("page-down")

    # The session: quit, start again on the same profile: the page and the search come back.
    last = shown()
    assert last, "a contents page was shown"
    searches = len(r.events("list-filled"))
    r.quit()
    again = Reader(args.quvo, args.data, r.folder, r.artifacts, r.name, step=r.step)
    again.wait_for("the page left at", lambda: again.read_temp("windows.html") == last, timeout=20)
    again.wait_for("the search run again", lambda: len(again.events("list-filled")) > searches)
    time.sleep(1.0)
    again.shot("session-restored")
    again.quit()

    fresh = Reader(args.quvo, args.data, r.folder, r.artifacts, r.name, extra=("--fresh",), step=again.step)
    time.sleep(1.0)
    fresh.shot("fresh")
    assert not fresh.read_temp("windows.html") and not fresh.temp_file("windows1.html"), "--fresh shows no page"

    # Another collection (a copy of this one), then a folder that is not one.
    second = os.path.join(r.folder, "second")
    shutil.copytree(args.data, second)
    empty = os.path.join(r.folder, "empty")
    os.makedirs(empty, exist_ok=True)
    fresh.key("ctrl+o")
    fresh.wait_window("^コレクションを開く$")
    time.sleep(0.5)
    fresh.shot("open-dialog")
    fresh.key("ctrl+a")
    fresh.xdo("type", "--delay", "20", second)
    fresh.key("Return")
    fresh.wait_window("^コレクションを開く$", shown=False)
    fresh.xdo("windowfocus", "--sync", fresh.window)
    fresh.wait_for("the tree of the second collection", lambda: fresh.events("collection") and fresh.events("collection")[-1] == second)
    time.sleep(1.0)
    fresh.shot("second-collection")
    fresh.key("alt+f", "r")
    time.sleep(0.5)
    fresh.shot("recent-collections")
    fresh.key("Escape", "Escape")
    fresh.key("ctrl+o")
    fresh.wait_window("^コレクションを開く$")
    fresh.key("ctrl+a")
    fresh.xdo("type", "--delay", "20", empty)
    fresh.key("Return")
    fresh.wait_window("^Lunvar--Quesselシリーズ")
    fresh.shot("not-a-collection")
    fresh.key("Return")
    fresh.quit()


def window_title(r):
    return subprocess.run(["xdotool", "getwindowname", r.window], capture_output=True, text=True).stdout.strip()


def traced(r, name):
    """The centre of the last screen rectangle the reader traced for that name."""
    found = [e.split() for e in r.events("layout") if e.split()[0] == name]
    assert found, "no layout of " + name
    x, y, w, h = (int(v) for v in found[-1][1:5])
    return x + w // 2, y + h // 2


def search_whole(args, r, word):
    """Searches word from the keyword field; the pages listed must be the whole
    collection's, as quvo-cli counts them."""
    r.click(*keyword_field(r))
    r.key("ctrl+a", "BackSpace")
    searched = len(r.events("list-filled"))
    r.type_into_field(word)
    r.xdo("key", "Return")
    r.wait_for("the search for " + word, lambda: len(r.events("list-filled")) > searched)
    found = int(r.events("list-filled")[-1])
    expected = cli_pages(args.cli, args.data, word)
    assert found == expected, "%s: %d pages listed, the whole collection has %d" % (word, found, expected)
    return found


def scenario_reading(args, r):
    """A reading session: the whole collection searched, a result page read on through
    three volumes (次の巻, Page Down past a volume's end, 次の頁 at the end and again),
    then the whole collection searched again: reading never narrowed the range. Then the
    reader told to stop (SIGTERM) leaves no temporary folder behind."""
    search_tab(r)
    before = search_whole(args, r, "之")
    r.click(*first_result_row(r))
    r.wait_for("the result page", lambda: r.temp_file("windows1.html"))
    titles = [window_title(r)]

    # One: the toolbar's 次の巻.
    r.click(*traced(r, "next-volume"))
    r.wait_for("the next volume", lambda: window_title(r) != titles[-1])
    titles.append(window_title(r))
    # Two: Page Down in the page, over the volume's end (the offer, then on).
    r.click(800, r.top + 300)
    for _ in range(80):
        r.xdo("key", "Next")
        time.sleep(0.25)
        if window_title(r) != titles[-1]:
            break
    assert window_title(r) != titles[-1], "Page Down never reached the next volume"
    titles.append(window_title(r))
    # Three: 次の頁 to the end, where it offers the next volume, and once more (the pointer
    # stays on the button: xdotool waits long for a move to where it already is).
    r.xdo("mousemove", "--sync", *map(str, traced(r, "next-page")))
    for _ in range(80):
        r.xdo("click", "1")
        time.sleep(0.4)
        if window_title(r) != titles[-1]:
            break
    assert window_title(r) != titles[-1], "次の頁 never reached the next volume"
    titles.append(window_title(r))
    print("volumes read:", " / ".join(t.split(" - ")[0] for t in titles))
    r.shot("third-volume")
    search_tab(r)
    r.shot("range-still-whole")
    after = search_whole(args, r, "之")
    assert after == before, "the same search found %d pages after reading, %d before" % (after, before)
    r.shot("searched-again")

    temp = glob.glob(os.path.join(r.folder, "tmp", "quvo-*"))
    assert temp, "the reader's temporary folder"
    r.proc.terminate()
    r.proc.wait(timeout=30)
    r.log.close()
    assert not glob.glob(os.path.join(r.folder, "tmp", "quvo-*")), "SIGTERM left %s" % temp


def scenario_damaged(args, r):
    """A collection whose index data is cut short: the search says which file of which
    collection is damaged and what to do, and gives no count; quvo-cli exits 1."""
    search_tab(r)
    r.click(*keyword_field(r))
    r.type_into_field("之")
    r.xdo("key", "Return")
    r.wait_window("^Lunvar--Quesselシリーズ")
    time.sleep(0.5)
    r.shot("damage-said")
    r.key("Return")
    r.wait_window("^Lunvar--Quesselシリーズ", shown=False)
    r.xdo("windowfocus", "--sync", r.window)
    r.wait_for("the refused search", lambda: r.events("search-refused"))
    assert not r.events("list-filled") or r.events("list-filled")[-1] == "0"
    time.sleep(0.5)
    r.shot("no-count")
    out = subprocess.run([args.cli, "search", "--data", args.data, "--", "之"], capture_output=True, text=True)
    assert out.returncode == 1 and out.stdout == "" and "Index-idx.m" in out.stderr, out
    r.quit()


def damaged_copy(data, folder):
    """A copy of the collection with Index-idx.m cut to three blocks."""
    copy = os.path.join(folder, "damaged")
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(data, copy)
    with open(os.path.join(copy, "Index-idx.m"), "r+b") as f:
        f.truncate(3 * 4096)
    return copy


def scenario_chooser(args, folder):
    """Started on an empty folder: one message naming it, and the collections to choose
    from (the recent one); choosing it opens the window on it."""
    for sub in ("config", "tmp", "work", "empty"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    config = os.path.join(folder, "config", "Local AppWizard-Generated Applications")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "Lunvar--Quesselシリーズ㉚(Ostrel).ini"), "w", encoding="utf-8") as f:
        f.write("[Collections]\nrecent=%s\n" % os.path.abspath(args.data))
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_DATA_HOME=os.path.join(folder, "data"), XDG_CACHE_HOME=os.path.join(folder, "cache"),
               TMPDIR=os.path.join(folder, "tmp"))
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    empty = os.path.join(folder, "empty")
    shot = lambda name: subprocess.run(["import", "-window", "root", os.path.join(args.artifacts, name)], check=True)
    with open(os.path.join(folder, "quvo.log"), "w") as log:
        proc = subprocess.Popen([args.quvo, "--data", empty, "--no-splash"], cwd=os.path.join(folder, "work"),
                                env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Lunvar--Quesselシリーズ"],
                                   capture_output=True, text=True, timeout=60).stdout.split()
            time.sleep(1.0)
            subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], check=True)
            shot("chooser-01-empty-folder.png")
            subprocess.run(["xdotool", "key", "Return"], check=True)  # 開く: the recent collection
            subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", TITLE_PATTERN],
                           capture_output=True, timeout=60)
            time.sleep(2.0)
            shot("chooser-02-opened.png")
            assert proc.poll() is None, "the reader ended instead of opening the collection chosen"
        finally:
            proc.terminate()
            proc.wait(timeout=30)
    with open(os.path.join(folder, "quvo.log"), encoding="utf-8", errors="replace") as f:
        said = f.read()
    logs = glob.glob(os.path.join(folder, "cache", "**", "quvo.log"), recursive=True)
    assert logs, "the reader keeps its log in the cache folder"
    with open(logs[0], encoding="utf-8") as f:
        logged = f.read()
    assert "空のフォルダ" in logged and empty in logged, "the log holds what the reader said: " + logged
    print("log:", logs[0])


def parse_args(*scenarios):
    """The options of every end-to-end run; with scenarios, first the one to run."""
    parser = argparse.ArgumentParser()
    if scenarios:
        parser.add_argument("scenario", choices=scenarios)
    for option in ("--quvo", "--cli", "--data", "--artifacts"):
        parser.add_argument(option, required=True)
    return parser.parse_args()


def fresh_run_folder(artifacts, name):
    """Removes the screenshots of an earlier run called name; returns an empty folder
    for this run's files."""
    os.makedirs(artifacts, exist_ok=True)
    for old in glob.glob(os.path.join(artifacts, name + "-*.png")):
        os.remove(old)
    folder = os.path.join(artifacts, name + "-run")
    shutil.rmtree(folder, ignore_errors=True)
    return folder


def run_in_reader(args, name, folder, scenario):
    """Starts the reader on args.data and runs scenario(args, r); when it fails, the
    screenshot "failure" is kept and the reader does not outlive the run."""
    r = Reader(os.path.abspath(args.quvo), os.path.abspath(args.data), folder, args.artifacts, name)
    try:
        scenario(args, r)
    except Exception:
        r.shot("failure")
        if r.proc.poll() is None:
            r.proc.kill()
        raise
    print("%s: passed, screenshots in %s" % (name, args.artifacts))


def main():
    args = parse_args("search", "session", "firsthour", "splash", "reader", "reading", "damaged", "chooser")
    folder = fresh_run_folder(args.artifacts, args.scenario)
    if args.scenario in ("splash", "chooser"):
        {"splash": scenario_splash, "chooser": scenario_chooser}[args.scenario](args, folder)
        print("%s: passed, screenshots in %s" % (args.scenario, args.artifacts))
        return
    if args.scenario == "damaged":
        args.data = damaged_copy(args.data, os.path.join(args.artifacts, "damaged-collection"))
    run_in_reader(args, args.scenario, folder,
                  {"search": scenario_search, "session": scenario_session, "firsthour": scenario_firsthour,
                   "reader": scenario_reader, "reading": scenario_reading,
                   "damaged": scenario_damaged}[args.scenario])


if __name__ == "__main__":
    sys.exit(main())
