#!/usr/bin/env python3
"""Synthesises a Kanseki Repository of the real one's size from a few real texts.

    bench/library/synth.py [--scale S] [--seed N] [--texts DIR] OUTPUT

Writes OUTPUT/KRxxxxxx/KRxxxxxx_NNN.txt juan files with a Readme.org in each
clone folder and KR-Catalog-README.org beside them, as the clones of the
repository lie, until the texts hold 1.7 billion Han characters times S (at
S = 1 about 6.5 GB in about 190,000 juan files of some 10,000 texts). Drawn
from the real texts of DIR (default ../shared/kanripo): a text has as many
juan as one of them, takes its title and edition from one, and each juan is
like one of their juan, with as many pages drawn from its pages, so that
characters, notes and markup are real. A page is cut from its juan at a page
marker outside a note, so every note stays whole on its page. Texts are
spread over the branches and classes of the repository's catalog with weights
near the real repository's. The same seed gives the same bytes.

OUTPUT/.synth-done records the settings when the source is complete; a run
into a folder whose record matches does nothing.
"""

import argparse
import os
import random
import re
import shutil
import sys

HAN = re.compile(r"[\u3400-\u9fff\uf900-\ufaff\U00020000-\U0003ffff]")
MARKER = re.compile(r"<pb:[^>]*>")
FULL_CHARACTERS = 1.7e9

# Share of the repository's texts in each branch, near the real repository's:
# the Siku quanshu's four branches, the Daoist canon and the Buddhist texts.
BRANCH_WEIGHTS = {"KR1": 0.09, "KR2": 0.13, "KR3": 0.15, "KR4": 0.24, "KR5": 0.16, "KR6": 0.23}


def read_catalog(path):
    """The classes of KR-Catalog-README.org: [(code, name)]."""
    classes = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"\*\*\* \[\[file:KR/(KR\d[a-z])\.txt\]\[KR\d[a-z] (.*)\]\]", line)
            if m:
                classes.append((m.group(1), m.group(2)))
    return classes


def cut_pages(body):
    """The pages of a juan's text without their markers, cut at markers outside
    notes; a marker inside a note moves to just after the note closes."""
    pages = []
    start = 0
    depth = 0
    pending = False  # a marker passed inside a note
    i = 0
    n = len(body)
    while i < n:
        c = body[i]
        if c == "[":
            close = body.find("]", i)
            line_end = body.find("\n", i)
            if close >= 0 and (line_end < 0 or close < line_end):
                i = close + 1
                continue
        if c == "(":
            depth += 1
        elif c == ")":
            depth = max(0, depth - 1)
            if depth == 0 and pending:
                pages.append(body[start : i + 1])
                start = i + 1
                pending = False
        elif c == "<" and body.startswith("<pb:", i):
            end = body.find(">", i)
            if end < 0:
                break
            if depth == 0:
                if i > start or pages:
                    pages.append(body[start:i])
                start = end + 1
                if body.startswith("\u00b6", start):
                    start += 1
                if body.startswith("\n", start):
                    start += 1
            else:
                pending = True
                # the marker itself is dropped from the note
                body = body[:i] + body[end + 1 :]
                n = len(body)
                continue
            i = end + 1
            continue
        i += 1
    pages.append(body[start:])
    return [p for p in pages if p.strip()] or [body]


class Model:
    """One real text: its title, edition and the pages of each juan."""

    def __init__(self, folder):
        files = sorted(f for f in os.listdir(folder) if re.match(r"KR\w+_\d+\.txt$", f))
        self.title = os.path.basename(folder)
        self.edition = "SBCK"
        self.juan = []  # per juan: its pages as (UTF-8 bytes, Han characters), the first with its headings
        for name in files:
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                text = f.read()
            lines = text.split("\n")
            header = 0
            while header < len(lines) and lines[header].startswith("#"):
                m = re.match(r"#\+TITLE:\s*(.*)", lines[header])
                if m and m.group(1).strip():
                    self.title = m.group(1).strip()
                header += 1
            m = re.search(r"<pb:[^_>]*_([^_>]*)_", text)
            if m:
                self.edition = m.group(1)
            pages = cut_pages("\n".join(lines[header:]))
            self.juan.append([(p.encode("utf-8"), len(HAN.findall(p))) for p in pages])


def page_label(k):
    return f"{k // 2 + 1}{'ab'[k % 2]}"


def write_text(root, text_id, title, model, juan_count, juans, rng):
    """Writes one text; returns (bytes, Han characters, juan files)."""
    folder = os.path.join(root, text_id)
    os.makedirs(folder, exist_ok=True)
    total_bytes = 0
    characters = 0
    names = []
    width = 3 if juan_count < 1000 else 4
    for j in range(1, juan_count + 1):
        juan = f"{j:0{width}d}"
        # A juan like one of the real ones: as many pages, drawn from its pages.
        pages = rng.choice(juans)
        header = (
            f"# -*- mode: mandoku-view; -*-\n#+TITLE: {title}\n#+DATE: 2016-08-10 10:12:23\n"
            f"#+PROPERTY: ID {text_id}\n#+PROPERTY: BASEEDITION {model.edition}\n"
            f"#+PROPERTY: JUAN {j}\n"
        ).encode("utf-8")
        parts = [header]
        prefix = f"<pb:{text_id}_{model.edition}_{juan}-"
        for k in range(len(pages)):
            page, han = pages[0] if k == 0 else rng.choice(pages[1:] or pages)
            parts.append(f"{prefix}{page_label(k)}>\u00b6\n".encode("utf-8"))
            parts.append(page)
            if not page.endswith(b"\n"):
                parts.append(b"\n")
            characters += han
        data = b"".join(parts)
        name = f"{text_id}_{juan}.txt"
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        total_bytes += len(data)
        names.append(name)
    readme = [f"#+TITLE: {title} / {model.edition}\n\n#+DATE: 2016-08-10 10:12:23\n* 版本\n"
              f" |      {model.edition}|  |\n目次\n"]
    for j, name in enumerate(names, 1):
        readme.append(f" - [[file:{name}][{title} {j}]]\n")
    with open(os.path.join(folder, "Readme.org"), "w", encoding="utf-8") as f:
        f.write("".join(readme))
    return total_bytes, characters, len(names)



def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scale", type=float, default=1.0, help="share of the full size (default 1)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--texts", default=os.path.join(here, "..", "..", "..", "shared", "kanripo"))
    parser.add_argument("output")
    args = parser.parse_args()
    settings = f"synth 2 scale {args.scale} seed {args.seed}\n"
    done = os.path.join(args.output, ".synth-done")
    if os.path.exists(done) and open(done).read() == settings:
        print(f"{args.output}: already complete ({settings.strip()})", file=sys.stderr)
        return 0
    if os.path.exists(args.output) and os.listdir(args.output):
        if not os.path.exists(os.path.join(args.output, "KR-Catalog-README.org")):
            sys.exit(f"{args.output}: exists and is not a synthetic source; not replaced")
        shutil.rmtree(args.output)
    os.makedirs(args.output, exist_ok=True)

    catalog = os.path.join(args.texts, "KR-Catalog-README.org")
    classes = read_catalog(catalog)
    models = []
    for name in sorted(os.listdir(args.texts)):
        path = os.path.join(args.texts, name)
        if os.path.isdir(path) and re.match(r"KR\d[a-z]\d{4}$", name):
            models.append(Model(path))
    if not models or not classes:
        sys.exit(f"{args.texts}: no texts or no catalog")
    # A text has as many juan as one of the real texts.
    juan_counts = [len(m.juan) for m in models]
    juans = [juan for m in models for juan in m.juan]

    rng = random.Random(args.seed)
    # Classes within a branch get uneven shares, as real classes have.
    class_weights = []
    for code, _ in classes:
        branch = code[:3]
        class_weights.append(BRANCH_WEIGHTS.get(branch, 0.01) * rng.uniform(0.2, 2.0))
    per_branch = {}
    for (code, _), w in zip(classes, class_weights):
        per_branch[code[:3]] = per_branch.get(code[:3], 0) + w
    class_weights = [w / per_branch[c[:3]] * BRANCH_WEIGHTS.get(c[:3], 0.01) for (c, _), w in
                     zip(classes, class_weights)]

    target = FULL_CHARACTERS * args.scale
    serial = {}
    characters = total_bytes = files = texts = 0
    while characters < target:
        code = rng.choices(classes, weights=class_weights)[0][0]
        serial[code] = serial.get(code, 0) + 1
        text_id = f"{code}{serial[code]:04d}"
        model = rng.choice(models)
        title = f"{model.title}{serial[code]}"
        b, c, j = write_text(args.output, text_id, title, model, rng.choice(juan_counts), juans, rng)
        total_bytes += b
        characters += c
        files += j
        texts += 1
        if texts % 500 == 0:
            print(f"\r{texts} texts, {total_bytes / 1e9:.2f} GB, {characters / target * 100:.0f}%",
                  end="", file=sys.stderr, flush=True)
    shutil.copy(catalog, os.path.join(args.output, "KR-Catalog-README.org"))
    with open(done, "w") as f:
        f.write(settings)
    print(f"\r{args.output}: {texts} texts in {len(serial)} classes, {files} juan files, "
          f"{total_bytes / 1e9:.2f} GB, {characters / 1e9:.3f} billion Han characters", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
