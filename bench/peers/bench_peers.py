#!/usr/bin/python3
"""quvo against ripgrep, SQLite FTS5 and Xapian on the same page texts (run by scripts/bench-peers.sh).

Needs the page texts written by quvo-peer-export (WORK/export) and the in-process
times of quvo-peer-bench (WORK/quvo-times.tsv, WORK/quvo-results/). Times every
query with quvo-cli as a whole command (hyperfine, against the bare start of
"quvo-cli --help"), ripgrep over one file per page and SQLite
FTS5 (trigram tokenizer) over one row per page and, when python3-xapian is installed,
Xapian with CJK n-grams over one document per page; checks every engine's pages, and
quvo's hit counts, against a reference evaluation of the query on the texts;
writes the table (table.txt, results.csv, summary.csv) and the plot (latency.png).
"""
import argparse
import csv
import hashlib
import json
import os
import re
import shlex
import shutil
import sqlite3
import statistics
import subprocess
import sys
import time

try:
    from xapian_peer import XapianPeer
except ImportError:  # python3-xapian is not installed: the benchmark runs without it
    XapianPeer = None

STAR_GAP = 300  # most characters between two "*" segments
WILDCARD_Q = ("?", "\uff1f")


# ---------------------------------------------------------------- collection data

def char_to_slot(cp):
    """The index slot of a code point, -1 when the character is not indexed."""
    if 0x3400 <= cp <= 0x9FFF: return cp - 0x3400
    if 0xF900 <= cp <= 0xFAFF: return cp - 0x8C00
    if 0x20000 <= cp <= 0x2A6DF: return cp - 0x18100
    if 0x2F800 <= cp <= 0x2FA1F: return cp - 0x1D220
    if 0x3042 <= cp <= 0x30F6: return cp + 0xF7BE
    if 0xE000 <= cp <= 0xFFFF: return cp + 0x48B5
    return -1


def read_hex(piece):
    """A piece of yitizi.txt read the way strtoul(piece, 0, 16) reads it."""
    m = re.match(r"\s*([+-]?)(?:0[xX](?=[0-9a-fA-F]))?([0-9a-fA-F]*)", piece)
    value = int(m.group(2), 16) if m.group(2) else 0
    value = min(value, 0xFFFFFFFF)
    return (-value) & 0xFFFFFFFF if m.group(1) == "-" else value


def load_variant_groups(data_dir):
    """code point -> number of its first group, and the groups."""
    path = os.path.join(data_dir, "yitizi.txt")
    if not os.path.exists(path):
        return {}, []
    groups = []
    with open(path, "rb") as f:
        for line in f.read().decode("latin-1").split("\n"):
            if line:
                groups.append([read_hex(p) for p in line.split(",") if p])
    groups = groups[:11935]
    first = {}
    for g, members in enumerate(groups):
        for cp in members:
            first.setdefault(cp, g)
    return first, groups


def load_pages(export_dir):
    """Entry -> text, from pages.bin."""
    pages = {}
    with open(os.path.join(export_dir, "pages.bin"), "rb") as f:
        data = f.read()
    pos = 0
    while pos < len(data):
        nl = data.index(b"\n", pos)
        entry, size = map(int, data[pos:nl].split())
        pos = nl + 1
        pages[entry] = data[pos:pos + size].decode("utf-8", "replace")
        pos += size
    return pages


# ---------------------------------------------------------------- query meaning

class Word:
    """One word of a query as the index reads it: segments split at "*", each a
    list of characters and "?"; characters without a slot are dropped."""

    def __init__(self, text):
        self.text = text
        body = text.lstrip("*")
        body = re.sub(r"\*+", "*", body)
        kept = "".join(c for c in body if c == "*" or c in WILDCARD_Q or char_to_slot(ord(c)) >= 0)
        self.segments = [list(s) for s in kept.split("*") if s]
        # A "?" at either end of the word holds no cursor and does not constrain.
        if self.segments:
            while self.segments[0] and self.segments[0][0] in WILDCARD_Q:
                self.segments[0].pop(0)
            while self.segments[-1] and self.segments[-1][-1] in WILDCARD_Q:
                self.segments[-1].pop()
        self.segments = [s for s in self.segments if s]
        # A segment of "?" only would need gap rules this reference does not model.
        self.modelled = all(any(c not in WILDCARD_Q for c in s) for s in self.segments)
        self.has_q = any(c in WILDCARD_Q for s in self.segments for c in s)
        self.has_star = len(self.segments) > 1

    @property
    def literal(self):
        return not self.has_q and not self.has_star

    def chars(self):
        return [c for s in self.segments for c in s if c not in WILDCARD_Q]


class Query:
    def __init__(self, qid, mode, variants, kind, text):
        self.id = qid
        self.any = mode == "or"
        self.variants = variants == "on"
        self.kind = kind
        self.text = text
        self.words = [Word(w) for w in text.split(" ") if w]

    def label(self):
        return self.text + (" (or)" if self.any and len(self.words) > 1 else "") + (" [var]" if self.variants else "")


def read_queries(path):
    queries = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            queries.append(Query(*line.split("\t")[:5]))
    return queries


class Variants:
    def __init__(self, first, groups):
        self.first = first
        self.groups = groups
        # The members that stand under a class slot: those whose first group it is.
        self.members = {}
        for cp, g in first.items():
            if cp <= 0x10FFFF and char_to_slot(cp) >= 0:
                self.members.setdefault(g, []).append(chr(cp))
        for g in self.members:
            self.members[g].sort()

    def alternatives(self, ch):
        g = self.first.get(ord(ch))
        if g is None:
            return [ch]
        return self.members.get(g, [ch])


def char_regex(ch, variants):
    if ch in WILDCARD_Q:
        return "."
    if variants is None:
        return re.escape(ch)
    alts = variants.alternatives(ch)
    return re.escape(alts[0]) if len(alts) == 1 else "[" + "".join(re.escape(a) for a in alts) + "]"


def word_regex(word, variants):
    """The word as a regular expression over the exported text (one character per position)."""
    parts = ["".join(char_regex(c, variants) for c in seg) for seg in word.segments]
    return (".{0,%d}" % STAR_GAP).join(parts)


# ---------------------------------------------------------------- reference evaluation

def reference(query, pages, variants):
    """Entry -> hits, as the query is defined, evaluated on the texts with regular expressions:
    a word counts, per page, every place where its first segment starts and every later
    segment follows in order with 0 to 300 characters between neighbours."""
    var = variants if query.variants else None
    per_word = []
    for word in query.words:
        if not word.segments:
            per_word.append({})
            continue
        counts = {}
        if word.literal and var is None:
            w = "".join(word.segments[0])
            overlapping = any(w[:k] == w[-k:] for k in range(1, len(w)))
            rx = re.compile("(?=" + re.escape(w) + ")") if overlapping else None
            for entry, text in pages.items():
                if w in text:
                    counts[entry] = len(rx.findall(text)) if rx else text.count(w)
        else:
            rx = re.compile("(?=" + word_regex(word, var) + ")", re.S)
            for entry, text in pages.items():
                n = len(rx.findall(text))
                if n:
                    counts[entry] = n
        per_word.append(counts)
    result = {}
    if query.any:
        for counts in per_word:
            for e, n in counts.items():
                result[e] = result.get(e, 0) + n
    else:
        result = dict(per_word[0]) if per_word else {}
        for counts in per_word[1:]:
            result = {e: n + counts[e] for e, n in result.items() if e in counts}
    return result


# ---------------------------------------------------------------- engines

def median_time(run, runs, budget=8.0):
    """Median of up to runs runs; a slow engine stops once budget seconds are spent."""
    times = []
    out = None
    while len(times) < runs and (not times or sum(times) < budget):
        t0 = time.perf_counter()
        out = run()
        times.append(time.perf_counter() - t0)
    return statistics.median(times), out


def process_times(cmds, runs):
    """Median wall times of whole processes, by hyperfine (no shell between), the commands timed
    one after the other so that they meet the same load; None without hyperfine."""
    if not shutil.which("hyperfine"):
        return None
    out = os.path.join(os.environ.get("TMPDIR", "/tmp"), "quvo-bench-hyperfine-%d.json" % os.getpid())
    r = subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", "3", "--runs", str(max(runs, 30)),
                        "--export-json", out] + [" ".join(shlex.quote(a) for a in cmd) for cmd in cmds],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if r.returncode != 0:  # its warnings about a busy machine are left out, its errors not
        sys.stderr.write(r.stderr.decode(errors="replace"))
        r.check_returncode()
    with open(out, encoding="utf-8") as f:
        medians = [result["median"] for result in json.load(f)["results"]]
    os.remove(out)
    return medians


def entries_of_paths(text):
    found = set()
    for line in text.splitlines():
        name = os.path.basename(line.strip())
        if name.endswith(".txt"):
            found.add(int(name[:-4]))
    return found


def rg_command(query, variants, pages_dir):
    """What a ripgrep user types, as a shell command printing the matching files:
    fixed strings where the words are literal, else a regular expression;
    "and" chains one search per word over the files the last one listed."""
    var = variants if query.variants else None

    def pattern_args(word):
        if word.literal and (var is None or all(len(var.alternatives(c)) == 1 for c in word.chars())):
            return ["-F", "-e", "".join(word.segments[0])]
        args = ["-e", word_regex(word, var)]
        if word.has_q or word.has_star:
            args = ["-U", "--multiline-dotall"] + args  # a "?" or gap may stand on a line break
        return args

    words = [w for w in query.words if w.segments]
    if not words:
        return None
    q = lambda args: " ".join(shell_quote(a) for a in args)
    if query.any:
        if all(pattern_args(w)[0] == "-F" for w in words):
            pats = []
            for w in words:
                pats += ["-e", "".join(w.segments[0])]
            return "rg -l -F " + q(pats) + " " + shell_quote(pages_dir)
        return "{ " + "; ".join("rg -l " + q(pattern_args(w)) + " " + shell_quote(pages_dir) for w in words) + \
               "; } | sort -u"
    if len(words) == 1:
        return "rg -l " + q(pattern_args(words[0])) + " " + shell_quote(pages_dir)
    cmd = "rg -l -0 " + q(pattern_args(words[0])) + " " + shell_quote(pages_dir)
    for w in words[1:]:
        cmd += " | xargs -0 -r rg -l -0 " + q(pattern_args(w))
    return cmd + " | tr '\\0' '\\n'"


def shell_quote(s):
    return shlex.quote(s)


def run_shell(cmd):
    # ripgrep exits 1 when nothing matches (xargs then 123): only what it prints on stderr is a failure
    r = subprocess.run(["bash", "-c", cmd], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.stderr:
        raise RuntimeError("command failed: %s\n%s" % (cmd, r.stderr.decode(errors="replace")))
    return r.stdout.decode("utf-8", "replace")


def like_clause(pattern):
    # SQLite 3.40's trigram index answers a LIKE without a run of 3 literal characters
    # with no rows; "+body" keeps the index out and scans the rows instead.
    runs = re.split(r"[%_]", pattern)
    return ("body LIKE ?" if any(len(r) >= 3 for r in runs) else "+body LIKE ?"), pattern


def fts_word_sql(word, variants, max_forms=64):
    """A SELECT of the rowids of one word, as an FTS5 user writes it: MATCH of a phrase
    for literal words of 3 or more characters, instr() for shorter ones, LIKE for
    wildcards ("?" is "_", "*" is "%", without the 300-character limit). None when
    the variant forms are too many."""
    seg_forms = []
    for seg in word.segments:
        forms = [""]
        for c in seg:
            alts = ["?"] if c in WILDCARD_Q else (variants.alternatives(c) if variants else [c])
            forms = [f + a for f in forms for a in alts]
            if len(forms) > max_forms:
                return None, None
        seg_forms.append(forms)
    if word.literal:
        forms = seg_forms[0]
        if len(word.segments[0]) >= 3:
            expr = " OR ".join('"' + f.replace('"', '""') + '"' for f in forms)
            return "SELECT rowid FROM pages WHERE pages MATCH ?", [expr]
        where = " OR ".join("instr(body, ?) > 0" for _ in forms)
        return "SELECT rowid FROM pages WHERE " + where, forms
    patterns = [""]
    for forms in seg_forms:
        patterns = [p + "%" + f.replace("?", "_") for p in patterns for f in forms]
        if len(patterns) > max_forms:
            return None, None
    clauses = [like_clause(p + "%") for p in patterns]
    return "SELECT rowid FROM pages WHERE " + " OR ".join(c for c, _ in clauses), [p for _, p in clauses]


def fts_query(query, variants):
    parts, params = [], []
    for word in query.words:
        if not word.segments:
            continue
        sql, p = fts_word_sql(word, variants if query.variants else None)
        if sql is None:
            return None, None
        parts.append(sql)
        params += p
    if not parts:
        return None, None
    return (" UNION " if query.any else " INTERSECT ").join(parts), params


def build_fts(db_path, pages):
    if os.path.exists(db_path):
        os.remove(db_path)
    con = sqlite3.connect(db_path)
    con.execute("PRAGMA journal_mode=OFF")
    con.execute("PRAGMA synchronous=OFF")
    con.execute("CREATE VIRTUAL TABLE pages USING fts5(body, tokenize='trigram')")
    con.executemany("INSERT INTO pages(rowid, body) VALUES (?, ?)", sorted(pages.items()))
    con.commit()
    con.execute("INSERT INTO pages(pages) VALUES ('optimize')")
    con.commit()
    con.close()


def peak_rss_kb(cmd):
    """Peak resident memory of a command, from GNU time."""
    r = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    m = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", r.stderr)
    return int(m.group(1)) if m else None


def timed_rss(cmd):
    """Wall time and peak memory of one run of a command, from GNU time."""
    r = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise RuntimeError("command failed: %s\n%s" % (" ".join(cmd), r.stderr.decode(errors="replace")[-2000:]))
    wall = re.search(rb"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): ([\d:.]+)", r.stderr).group(1).decode()
    seconds = 0.0
    for part in wall.split(":"):
        seconds = seconds * 60 + float(part)
    rss = int(re.search(rb"Maximum resident set size \(kbytes\): (\d+)", r.stderr).group(1))
    return seconds, rss


def dir_size(path):
    total = 0
    for root, _, files in os.walk(path):
        for f in files:
            total += os.path.getsize(os.path.join(root, f))
    return total


# ---------------------------------------------------------------- output

def fmt_ms(seconds):
    if seconds is None:
        return "-"
    ms = seconds * 1000
    return "%.2g" % ms if ms < 0.01 else "%.3f" % ms if ms < 1 else "%.2f" % ms if ms < 100 else "%.0f" % ms


def fmt_ratio(r):
    if r is None:
        return "-"
    return "1/%.0f" % (1 / r) if r < 0.5 else "%.2f" % r


def describe_diff(name, got, want):
    missing = sorted(set(want) - set(got))
    extra = sorted(set(got) - set(want))
    parts = []
    if missing:
        parts.append("%s misses %d pages (e.g. %s)" % (name, len(missing), missing[:5]))
    if extra:
        parts.append("%s has %d extra pages (e.g. %s)" % (name, len(extra), extra[:5]))
    return "; ".join(parts)


def plot(rows, out_png, work):
    dat = os.path.join(work, "latency.dat")
    with open(dat, "w") as f:
        f.write("# id quvo cli rg fts xapian\n")
        for i, r in enumerate(rows):
            vals = [r["quvo_s"], r["cli_s"], r["rg_s"], r["fts_s"], r["xapian_s"]]
            f.write("%d %s %s\n" % (i, r["id"], " ".join("%.6f" % (v * 1000) if v else "NaN" for v in vals)))
    has_xapian = any(r["xapian_s"] for r in rows)
    xapian_line = ", \\\n     '' using 1:7 with points pt 11 ps 0.8 title 'Xapian (CJK n-grams)'" if has_xapian else ""
    gp = os.path.join(work, "latency.gp")
    with open(gp, "w") as f:
        f.write("""set terminal pngcairo size 1400,600 font ",10"
set output '%s'
set title 'Query latency per query, median of runs (ms, log scale)'
set logscale y
set ylabel 'ms'
set grid ytics
set key outside right top
set xtics rotate by 90 right nomirror font ",8"
set xrange [-1:%d]
plot '%s' using 1:3:xtic(2) with linespoints pt 7 ps 0.6 title 'quvo in process', \\
     '' using 1:4 with linespoints pt 5 ps 0.6 title 'quvo-cli command', \\
     '' using 1:5 with linespoints pt 9 ps 0.6 title 'ripgrep', \\
     '' using 1:6 with linespoints pt 13 ps 0.6 title 'SQLite FTS5'%s
""" % (out_png, len(rows), dat, xapian_line))
    subprocess.run(["gnuplot", gp], check=True)


# ---------------------------------------------------------------- main

def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--data", required=True, help="collection folder")
    ap.add_argument("--work", required=True, help="folder with export/, quvo-times.tsv, quvo-results/")
    ap.add_argument("--queries", required=True)
    ap.add_argument("--cli", required=True, help="quvo-cli")
    ap.add_argument("--out", required=True, help="folder for table.txt, results.csv, summary.csv, latency.png")
    ap.add_argument("--runs", type=int, default=5, help="runs per query and engine (median)")
    ap.add_argument("--build-source", help="source folder: time quvo-cli build of it")
    ap.add_argument("--build-runs", type=int, default=1)
    ap.add_argument("--export-seconds", type=float, help="time the export took (reported)")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    export_dir = os.path.join(args.work, "export")
    pages_dir = os.path.join(export_dir, "pages")
    summary = []  # (name, value, unit)

    queries = read_queries(args.queries)
    first, groups = load_variant_groups(args.data)
    variants = Variants(first, groups)
    pages = load_pages(export_dir)
    text_bytes = sum(len(t.encode("utf-8")) for t in pages.values())
    print("%d pages, %.1f MB of text, %d queries" % (len(pages), text_bytes / 1e6, len(queries)), flush=True)

    # quvo in process (quvo-peer-bench ran before)
    quvo = {}
    open_us = None
    with open(os.path.join(args.work, "quvo-times.tsv")) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "#open_us":
                open_us = (float(fields[1]), float(fields[2]))
            elif not line.startswith("#"):
                quvo[fields[0]] = {"median_us": float(fields[1]), "min_us": float(fields[2]), "pages": int(fields[4]), "hits": int(fields[5]),
                                   "posting_bytes": int(fields[6]), "every_record_us": float(fields[7])}

    def quvo_result(qid):
        result = {}
        path = os.path.join(args.work, "quvo-results", qid + ".tsv")
        with open(path) as f:
            for line in f:
                e, n = line.split("\t")
                result[int(e)] = int(n)
        return result

    # SQLite FTS5
    db_path = os.path.join(args.work, "pages-fts5.db")
    stamp_path = db_path + ".stamp"
    with open(os.path.join(export_dir, "pages.bin"), "rb") as f:
        stamp = hashlib.sha256(f.read()).hexdigest()
    try:
        with open(stamp_path) as f:
            cached_stamp, cached_seconds = f.read().split("\t")
    except (OSError, ValueError):
        cached_stamp, cached_seconds = None, None
    if cached_stamp == stamp and os.path.exists(db_path):
        fts_build_s = float(cached_seconds)
        print("FTS5 database of the same texts kept (built in %.1f s)" % fts_build_s, flush=True)
    else:
        print("building the FTS5 database", flush=True)
        t0 = time.perf_counter()
        build_fts(db_path, pages)
        fts_build_s = time.perf_counter() - t0
        with open(stamp_path, "w") as f:
            f.write("%s\t%.2f" % (stamp, fts_build_s))
    con = sqlite3.connect(db_path)
    con.execute("SELECT count(*) FROM pages WHERE pages MATCH '\"不知道\"'").fetchall()  # warm the cache

    # Xapian, kept like the FTS5 database while the texts stay the same
    xap = None
    xapian_build_s = None
    if XapianPeer is not None:
        xap = XapianPeer(os.path.join(args.work, "pages-xapian"))
        xstamp_path = xap.db_path + ".stamp"
        try:
            with open(xstamp_path) as f:
                cached_stamp, cached_seconds = f.read().split("\t")
        except (OSError, ValueError):
            cached_stamp, cached_seconds = None, None
        if cached_stamp == stamp and os.path.isdir(xap.db_path):
            xapian_build_s = float(cached_seconds)
            print("Xapian database of the same texts kept (built in %.1f s)" % xapian_build_s, flush=True)
        else:
            print("building the Xapian database", flush=True)
            t0 = time.perf_counter()
            xap.build(pages)
            xapian_build_s = time.perf_counter() - t0
            with open(xstamp_path, "w") as f:
                f.write("%s\t%.2f" % (stamp, xapian_build_s))
        xap.open()
    else:
        print("python3-xapian is not installed: Xapian is left out", flush=True)

    # The bare start of the program, what a command costs before it opens anything,
    # timed beside each query.
    bare_cli = [args.cli, "--help"]
    bare_starts = []
    if not shutil.which("hyperfine"):
        print("hyperfine is not installed: quvo-cli is timed from Python, without its bare start", flush=True)

    rows = []
    defects = []
    heaviest = None
    for q in queries:
        print("%-4s %s" % (q.id, q.label()), end=" ", flush=True)
        row = {"id": q.id, "kind": q.kind, "query": q.label()}
        mine = quvo_result(q.id) if q.id in quvo else None
        ref = reference(q, pages, variants) if all(w.modelled for w in q.words) else None
        row["quvo_s"] = quvo[q.id]["median_us"] / 1e6 if q.id in quvo else None
        row["quvo_min_s"] = quvo[q.id]["min_us"] / 1e6 if q.id in quvo else None
        row["quvo_every_s"] = quvo[q.id]["every_record_us"] / 1e6 if q.id in quvo else None
        row["pages"] = len(mine) if mine is not None else None
        row["hits"] = sum(mine.values()) if mine is not None else None
        row["posting_bytes"] = quvo[q.id]["posting_bytes"] if q.id in quvo else 0

        # quvo-cli, the whole command
        cli = [args.cli, "search", "--data", args.data] + (["--or"] if q.any else []) + \
              ([] if q.variants else ["--no-variants"]) + ["--"] + [w.text for w in q.words]
        def run_cli():
            r = subprocess.run(cli, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            return r
        row["cli_s"], r = median_time(run_cli, args.runs)
        row["cli_start"] = None
        timed = process_times([bare_cli, cli], args.runs)
        if timed is not None:
            bare, row["cli_s"] = timed
            bare_starts.append(bare)
            row["cli_start"] = row["cli_s"] / bare
        cli_result = {}
        for line in r.stdout.decode().splitlines():
            e, n = line.split("\t")[:2]
            cli_result[int(e)] = int(n)

        # ripgrep
        cmd = rg_command(q, variants, pages_dir)
        row["rg_cmd"] = cmd
        row["rg_s"], out = median_time(lambda: run_shell(cmd), args.runs) if cmd else (None, "")
        rg_pages = entries_of_paths(out)

        # SQLite FTS5
        sql, params = fts_query(q, variants)
        row["fts_sql"] = sql or ""
        if sql:
            row["fts_s"], fts_rows = median_time(lambda: con.execute(sql, params).fetchall(), args.runs)
            fts_pages = {r[0] for r in fts_rows}
        else:
            row["fts_s"], fts_pages = None, None
        fts_same = sql is not None and not any(w.has_star for w in q.words)

        # Xapian
        xq = xap.query(q, variants) if xap else None
        row["xapian_query"] = str(xq) if xq is not None else ""
        if xq is not None:
            row["xapian_s"], xapian_pages = median_time(lambda: xap.run(xq), args.runs)
        else:
            row["xapian_s"], xapian_pages = None, None

        # agreement
        problems = []
        if mine is None:
            problems.append("quvo gave no result")
        else:
            if cli_result != mine:
                problems.append("quvo-cli differs from in-process: " + describe_diff("quvo-cli", cli_result, mine))
            if ref is not None and mine != ref:
                d = describe_diff("quvo", mine, ref)
                if not d:
                    bad = [e for e in ref if mine[e] != ref[e]]
                    d = "hit counts differ on %d pages (e.g. entry %d: quvo %d, text %d)" % (
                        len(bad), bad[0], mine[bad[0]], ref[bad[0]])
                problems.append(d)
            if cmd and rg_pages != set(mine):
                problems.append(describe_diff("ripgrep vs quvo:", rg_pages, mine))
            if fts_pages is not None:
                if fts_same and fts_pages != set(mine):
                    problems.append(describe_diff("FTS5 vs quvo:", fts_pages, mine))
                if not fts_same and not set(mine) <= fts_pages:
                    problems.append("FTS5 LIKE (a superset) lacks %d quvo pages" % len(set(mine) - fts_pages))
            if xapian_pages is not None and xapian_pages != set(mine):
                problems.append(describe_diff("Xapian vs quvo:", xapian_pages, mine))
        row["check"] = "DEFECT" if problems else ("ok" if ref is not None else "ok (no reference)")
        for p in problems:
            defects.append("%s %s: %s" % (q.id, q.label(), p))
        row["quvo_rg"] = row["quvo_s"] / row["rg_s"] if row["quvo_s"] and row["rg_s"] else None
        row["quvo_fts"] = row["quvo_s"] / row["fts_s"] if row["quvo_s"] and row["fts_s"] else None
        row["quvo_xapian"] = row["quvo_s"] / row["xapian_s"] if row["quvo_s"] and row["xapian_s"] else None
        row["gbps"] = row["posting_bytes"] / row["quvo_s"] / 1e9 if row["quvo_s"] else None
        row["gbps_every"] = row["posting_bytes"] / row["quvo_every_s"] / 1e9 if row["quvo_every_s"] else None
        rows.append(row)
        if heaviest is None or (row["quvo_s"] or 0) > (heaviest["quvo_s"] or 0):
            heaviest = row
        print("quvo %s ms  cli %s ms  rg %s ms  fts %s ms  xapian %s ms  %s" % (
              fmt_ms(row["quvo_s"]), fmt_ms(row["cli_s"]), fmt_ms(row["rg_s"]), fmt_ms(row["fts_s"]),
              fmt_ms(row["xapian_s"]), row["check"]), flush=True)
    con.close()

    # figures beyond the queries
    summary.append(("pages", len(pages), ""))
    summary.append(("page text (exported)", text_bytes, "bytes"))
    store = sum(os.path.getsize(os.path.join(args.data, f)) for f in ("Index-fl.h", "Index-fl.cnt"))
    summary.append(("page store (Index-fl.*)", store, "bytes"))
    whole = sum(os.path.getsize(os.path.join(args.data, f)) for f in ("Index-idx.h", "Index-idx.m"))
    summary.append(("whole-text index (Index-idx.*)", whole, "bytes"))
    summary.append(("whole-text index / text", "%.2f" % (whole / text_bytes), "x"))
    all_idx = sum(os.path.getsize(os.path.join(args.data, b + s)) for b in ("Index", "Index_desc", "Index_content")
                  for s in ("-idx.h", "-idx.m"))
    summary.append(("all three indexes", all_idx, "bytes"))
    fts_size = os.path.getsize(db_path)
    summary.append(("FTS5 trigram database", fts_size, "bytes"))
    summary.append(("FTS5 database / text", "%.2f" % (fts_size / text_bytes), "x"))
    summary.append(("ripgrep files (one per page, on disk)", dir_size(pages_dir), "bytes"))
    if xap:
        summary.append(("Xapian database (CJK n-grams, positions)", xap.size_bytes(), "bytes"))
        summary.append(("Xapian database / text", "%.2f" % (xap.size_bytes() / text_bytes), "x"))
    if open_us:
        summary.append(("quvo index open, in process (median of 15)", "%.2f" % (open_us[0] / 1000), "ms"))
        summary.append(("quvo index open, first", "%.2f" % (open_us[1] / 1000), "ms"))
    nohit = [args.cli, "search", "--data", args.data, "--no-variants", "--", "\u3400\u3401"]
    cli_open, _ = median_time(lambda: subprocess.run(nohit, stdout=subprocess.DEVNULL), args.runs)
    summary.append(("quvo-cli start + open + empty search", "%.2f" % (cli_open * 1000), "ms"))
    summary.append(("FTS5 build (insert + optimize)", "%.1f" % fts_build_s, "s"))
    if xapian_build_s is not None:
        summary.append(("Xapian build (Python indexer, commit)", "%.1f" % xapian_build_s, "s"))
    if args.export_seconds is not None:
        summary.append(("page text export (quvo-peer-export)", "%.1f" % args.export_seconds, "s"))
    if args.build_source:
        builds = []
        for _ in range(args.build_runs):
            target = os.path.join(args.work, "build-timed")
            builds.append(timed_rss([args.cli, "build", "--quiet", args.build_source, target]))
            shutil.rmtree(target, ignore_errors=True)
        summary.append(("quvo-cli build of the source (median)", "%.1f" % statistics.median(b[0] for b in builds), "s"))
        summary.append(("quvo-cli build peak memory", "%.0f" % (max(b[1] for b in builds) / 1024), "MiB"))
    if heaviest:
        hq = next(q for q in queries if q.id == heaviest["id"])
        cli = [args.cli, "search", "--data", args.data] + (["--or"] if hq.any else []) + \
              ([] if hq.variants else ["--no-variants"]) + ["--"] + [w.text for w in hq.words]
        summary.append(("quvo-cli peak memory, heaviest query " + hq.id, "%.1f" % (peak_rss_kb(cli) / 1024), "MiB"))
        rg_args = ["bash", "-c", heaviest["rg_cmd"] + " > /dev/null"]
        summary.append(("ripgrep peak memory, same query", "%.1f" % (peak_rss_kb(rg_args) / 1024), "MiB"))
        if heaviest["fts_sql"] and shutil.which("sqlite3"):
            sql, params = fts_query(hq, variants)
            literal_sql = sql
            for p in params:
                literal_sql = literal_sql.replace("?", "'" + p.replace("'", "''") + "'", 1)
            rss = peak_rss_kb(["sqlite3", db_path, "SELECT count(*) FROM (" + literal_sql + ")"])
            summary.append(("sqlite3 peak memory, same query", "%.1f" % (rss / 1024), "MiB"))

    timed = [r for r in rows if r["quvo_s"] and r["rg_s"] and r["fts_s"]]
    med = lambda xs: statistics.median(xs) if xs else None
    summary.append(("median latency quvo in process", fmt_ms(med([r["quvo_s"] for r in rows if r["quvo_s"]])), "ms"))
    summary.append(("median latency quvo in process, every record read (no skip points)",
                    fmt_ms(med([r["quvo_every_s"] for r in rows if r["quvo_every_s"]])), "ms"))
    summary.append(("median latency quvo-cli command", fmt_ms(med([r["cli_s"] for r in rows])), "ms"))
    if bare_starts:
        summary.append(("quvo-cli bare start (--help, hyperfine median beside each query)",
                        "%.2f" % (med(bare_starts) * 1000), "ms"))
    rare = [r["cli_start"] for r in rows if r["kind"] == "char-rare" and r["cli_start"]]
    if rare:
        summary.append(("quvo-cli on a rare character / bare start (target <= 2)", "%.2f" % med(rare), "x"))
    summary.append(("median latency ripgrep", fmt_ms(med([r["rg_s"] for r in rows if r["rg_s"]])), "ms"))
    summary.append(("median latency SQLite FTS5", fmt_ms(med([r["fts_s"] for r in rows if r["fts_s"]])), "ms"))
    xrows = [r for r in rows if r["xapian_s"] and r["quvo_s"]]
    if xrows:
        summary.append(("median latency Xapian, %d queries it can express" % len(xrows),
                        fmt_ms(med([r["xapian_s"] for r in xrows])), "ms"))
        summary.append(("median latency quvo in process, the same queries",
                        fmt_ms(med([r["quvo_s"] for r in xrows])), "ms"))
        summary.append(("median ratio quvo/Xapian", fmt_ratio(med([r["quvo_xapian"] for r in xrows])), ""))
        slower = [r["id"] for r in xrows if r["quvo_xapian"] > 1]
        summary.append(("queries where Xapian is faster", ", ".join(slower) if slower else "none", ""))
    summary.append(("median ratio quvo/ripgrep (target <= 1/20)", fmt_ratio(med([r["quvo_rg"] for r in timed])), ""))
    summary.append(("median ratio quvo/FTS5 (target <= 1/2)", fmt_ratio(med([r["quvo_fts"] for r in timed])), ""))
    worst = max((r for r in rows if r["quvo_rg"]), key=lambda r: r["quvo_rg"], default=None)
    if worst:
        summary.append(("worst ratio quvo/ripgrep (target < 1), " + worst["id"], fmt_ratio(worst["quvo_rg"]), ""))
    heavy = sorted((r for r in rows if r["gbps"]), key=lambda r: -r["posting_bytes"])[:5]
    if heavy:
        summary.append(("posting scan rate, 5 largest lists (target >= 1 GB/s)",
                        ", ".join("%s %.2f" % (r["id"], r["gbps"]) for r in heavy), "GB/s"))
        summary.append(("the same, every record read (no skip points)",
                        ", ".join("%s %.2f" % (r["id"], r["gbps_every"]) for r in heavy), "GB/s"))
    summary.append(("disagreements (defects)", len(defects), ""))

    # table, CSV, plot
    cols = ["id", "kind", "query", "pages", "hits", "quvo_ms", "every_ms", "cli_ms", "cli/start", "rg_ms", "fts_ms",
            "xapian_ms", "quvo/rg", "quvo/fts", "quvo/xapian", "MB", "GB/s", "check"]
    lines = []
    for r in rows:
        lines.append([r["id"], r["kind"], r["query"], str(r["pages"]), str(r["hits"]), fmt_ms(r["quvo_s"]),
                      fmt_ms(r["quvo_every_s"]), fmt_ms(r["cli_s"]),
                      "%.2f" % r["cli_start"] if r["cli_start"] else "-", fmt_ms(r["rg_s"]), fmt_ms(r["fts_s"]),
                      fmt_ms(r["xapian_s"]), fmt_ratio(r["quvo_rg"]), fmt_ratio(r["quvo_fts"]),
                      fmt_ratio(r["quvo_xapian"]), "%.2f" % (r["posting_bytes"] / 1e6),
                      "%.2f" % r["gbps"] if r["gbps"] else "-", r["check"]])
    table = "| " + " | ".join(cols) + " |\n|" + "---|" * len(cols) + "\n"
    table += "".join("| " + " | ".join(l) + " |\n" for l in lines)
    table += "\n| figure | value | unit |\n|---|---|---|\n"
    table += "".join("| %s | %s | %s |\n" % s for s in summary)
    if defects:
        table += "\nDisagreements:\n" + "".join("- " + d + "\n" for d in defects)
    with open(os.path.join(args.out, "table.md"), "w", encoding="utf-8") as f:
        f.write(table)
    with open(os.path.join(args.out, "results.csv"), "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f)
        w.writerow(["id", "kind", "query", "pages", "hits", "quvo_ms", "quvo_fastest_ms", "quvo_every_record_ms",
                    "quvo_cli_ms", "quvo_cli_over_bare_start", "ripgrep_ms", "fts5_ms", "xapian_ms",
                    "quvo_over_ripgrep", "quvo_over_fts5", "quvo_over_xapian", "posting_bytes", "scan_gb_per_s",
                    "check", "ripgrep_command", "fts5_sql", "xapian_query"])
        ratio = lambda x: "%.4g" % x if x else ""
        for r in rows:
            ms = lambda s: "%.5f" % (s * 1000) if s else ""
            w.writerow([r["id"], r["kind"], r["query"], r["pages"], r["hits"], ms(r["quvo_s"]), ms(r["quvo_min_s"]),
                        ms(r["quvo_every_s"]), ms(r["cli_s"]), ratio(r["cli_start"]), ms(r["rg_s"]), ms(r["fts_s"]),
                        ms(r["xapian_s"]),
                        ratio(r["quvo_rg"]), ratio(r["quvo_fts"]), ratio(r["quvo_xapian"]), r["posting_bytes"],
                        "%.3f" % r["gbps"] if r["gbps"] else "", r["check"], r["rg_cmd"] or "", r["fts_sql"],
                        r["xapian_query"]])
    with open(os.path.join(args.out, "summary.csv"), "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f)
        w.writerow(["figure", "value", "unit"])
        w.writerows(summary)
    with open(os.path.join(args.out, "defects.txt"), "w", encoding="utf-8") as f:
        f.write("".join(d + "\n" for d in defects))
    plot(rows, os.path.join(args.out, "latency.png"), args.work)
    print()
    print(table)
    print("written: %s/{table.md,results.csv,summary.csv,defects.txt,latency.png}" % args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
