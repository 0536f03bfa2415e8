#!/usr/bin/env python3
"""Kanseki Repository texts built into a collection and checked against a
reading of the same files written here, apart from the builder.

  kanripo_test.py collection --cli CLI --texts DIR --work DIR
      builds the texts of DIR by hand, without a variants.txt (the builder then
      takes quvo's own table, when the build made one), and checks the catalog,
      every stored page, the variants and the searches;
  kanripo_test.py script --cli CLI --script make-kanripo.sh --texts DIR --work DIR
      checks the arguments of make-kanripo.sh and one build from local clones.

Exit 77 (skipped) when the texts folder is missing.
"""
import argparse
import bisect
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import time

SKIP = 77

# ---------------------------------------------------------------------------
# The reading of a juan file, from the rules of the format:
#   "#" lines are metadata; "<pb:…>" starts a page (text before the first one
#   belongs to the first page); "¶" marks a printed line end and every line
#   end joins; a blank line ends a paragraph; a "*" line is a headline, a
#   paragraph of its own in main text; "(…)" is a note, "/" inside it is
#   dropped; "[…]" describes one character and is text; "&CODE;" is one
#   character outside Unicode (〓); other "<…>" and a ")" outside a note are
#   dropped, a "(" inside a note is text.
# The printed lines go beside the store (quvo-lines.dat), counted in the
# characters of the page other than blanks: a "¶" ends a line unless a
# paragraph or the page ends there too; a "*" line is a headline; a "/"
# in a note ends its first small column.

TOKEN = re.compile(r'<pb:([^>]*)>|<[^>]*>|\[[^\[\]]*\]|&[A-Za-z0-9_-]{1,32};|[^<\[&¶()/]+|.', re.S)
BLANK = re.compile(r'[¶ \t\u3000]*')
CONTROL = re.compile(r'[\x00-\x08\x0a-\x1f]')
SEP = None  # a paragraph break between items of a page


class Page:
    def __init__(self):
        self.label = None
        self.items = []  # (char, kind 'm' or 'n', joined, headline) or SEP
        self.count = 0   # characters other than blanks so far
        self.paragraph_at = -1
        self.breaks, self.heads, self.splits = [], [], []

    def printed_lines(self):
        """(chars, breaks, heads, splits) as quvo-lines.dat keeps them; None without any."""
        n = self.count
        breaks = sorted(set(b for b in self.breaks if 0 < b < n))
        splits = sorted(set(p for p in self.splits if 0 < p < n))
        heads = []
        for first, end in sorted(self.heads):
            end = min(end, n)
            if first < end and (not heads or first >= heads[-1][1]):
                heads.append((first, end))
        return (n, breaks, heads, splits) if breaks or heads or splits else None

    def has_text(self):
        return bool(self.items)  # a break is only put after text

    def runs(self):
        """Maximal stretches of one kind without a break: (kind, text, joined flags, headline flags)."""
        runs = []
        current = None
        for item in self.items:
            if item is SEP:
                current = None
                continue
            char, kind, joined, headline = item
            if current is None or current[0] != kind:
                current = [kind, [], [], []]
                runs.append(current)
            current[1].append(char)
            current[2].append(joined)
            current[3].append(headline)
        return [(k, ''.join(c), j, h) for k, c, j, h in runs]


def read_juan(path):
    text = open(path, encoding='utf-8').read()
    if text.startswith('\ufeff'):
        text = text[1:]
    pages = [Page()]
    markers = 0
    in_note = False
    depth = 0
    pending_break = False
    joined = False

    def emit(chars, headline=False):
        nonlocal pending_break, joined
        page = pages[-1]
        if pending_break and page.has_text():
            page.items.append(SEP)
            if page.breaks and page.breaks[-1] == page.count:
                page.breaks.pop()  # the line ends with its paragraph
            page.paragraph_at = page.count
        pending_break = False
        kind = 'n' if in_note else 'm'
        page.items.extend((c, kind, joined and i == 0, headline) for i, c in enumerate(chars))
        page.count += sum(1 for c in chars if c not in ' \t\n\f\r')
        joined = False

    def tokens(line, headline):
        nonlocal markers, in_note, depth, pending_break
        for m in TOKEN.finditer(line):
            t = m.group(0)
            if m.group(1) is not None:
                markers += 1
                if markers > 1:
                    pages.append(Page())
                pages[-1].label = m.group(1).rsplit('-', 1)[-1]
                pending_break = False
            elif t.startswith('<') and len(t) > 1:
                pass
            elif t.startswith('&') and len(t) > 1:
                emit('〓', headline)
            elif t == '¶':
                page = pages[-1]
                if not pending_break and page.count and page.count != page.paragraph_at and \
                        (not page.breaks or page.breaks[-1] != page.count):
                    page.breaks.append(page.count)
            elif t == '(':
                if in_note:
                    depth += 1
                    emit('(', headline)
                else:
                    in_note = True
            elif t == ')':
                if depth:
                    depth -= 1
                    emit(')', headline)
                elif in_note:
                    in_note = False
            elif t == '/' and in_note:
                pages[-1].splits.append(pages[-1].count)
            else:
                emit(t, headline)

    for line in text.split('\n'):
        if line.endswith('\r'):
            line = line[:-1]
        line = CONTROL.sub('', line)
        if line.startswith('#'):
            continue
        if BLANK.fullmatch(line):
            pending_break = True
            continue
        if line.startswith('*'):
            saved = (in_note, depth)
            in_note, depth = False, 0
            pending_break = True
            page, first = pages[-1], pages[-1].count
            tokens(line.lstrip('*').strip(' \t\u3000'), True)
            if pages[-1] is page and page.count > first:
                page.heads.append((first, page.count))
            in_note, depth = saved
            pending_break = True
        else:
            tokens(line, False)
        joined = True
    return pages, markers


def plain(line):
    line = re.sub(r'<[^>]*>', '', line)
    line = re.sub(r'&[A-Za-z0-9_-]{1,32};', '〓', line)
    line = re.sub(r'[\x00-\x1f]', '', line.replace('¶', ''))
    return line.strip(' \u3000')


def cut99(name):
    units = 0
    for i, c in enumerate(name):
        units += 2 if ord(c) > 0xFFFF else 1
        if units > 99:
            return name[:i]
    return name


def juan_facts(path, number):
    """The juan's title line, its catalog name and whether it holds anything."""
    title, heading, in_run, has_text = '', '', False, False
    for line in open(path, encoding='utf-8').read().lstrip('\ufeff').split('\n'):
        line = line.rstrip('\r')
        if line.startswith('#'):
            if not title and line.startswith('#+TITLE:'):
                title = plain(line[len('#+TITLE:'):])
            continue
        if '<pb:' in line:
            has_text = True
        if BLANK.fullmatch(line) or ('<pb:' in line and not plain(line)):
            continue
        has_text = True
        if line.startswith('*') and (in_run or not heading):
            h = plain(line.lstrip('*'))
            if h:
                heading, in_run = h, True
            continue
        in_run = False
    return title, heading or '卷%d' % int(number), has_text


def catalog_names(readme):
    """Branch and class names from the repository's catalog page."""
    names = {}
    for line in open(readme, encoding='utf-8'):
        m = re.match(r'\*\* (KR\d) (\S+)', line)
        if m:
            names[m.group(1)] = m.group(2)
        m = re.search(r'\]\[(KR\d[a-z]) ([^\]]+)\]\]', line)
        if m:
            names[m.group(1)] = m.group(2)
    return names


class Collection:
    """The texts as read here: catalog records expected and every page."""

    def __init__(self, texts):
        names = catalog_names(os.path.join(texts, 'KR-Catalog-README.org'))
        self.records = []  # (level, name)
        self.juans = []  # (record index, path, pages, markers)
        self.pages = []  # (juan index, page number, Page)
        files = {}
        for folder in sorted(os.listdir(texts)):
            path = os.path.join(texts, folder)
            if not os.path.isdir(path):
                continue
            for f in os.listdir(path):
                m = re.fullmatch(r'(KR\d[a-z][0-9A-Za-z]+)_(\d+)\.txt', f)
                if m:
                    files.setdefault(m.group(1), []).append((int(m.group(2)), m.group(2), os.path.join(path, f)))
        branch = klass = None
        for text_id in sorted(files):
            juans = []
            title = ''
            for _, number, path in sorted(files[text_id]):
                t, name, has_text = juan_facts(path, number)
                if has_text:
                    juans.append((name, path))
                    title = title or t
            if not juans:
                continue
            if text_id[:3] != branch:
                branch, klass = text_id[:3], None
                self.records.append((1, names.get(branch, branch)))
            if text_id[:4] != klass:
                klass = text_id[:4]
                self.records.append((2, names.get(klass, klass)))
            self.records.append((3, cut99(title or text_id)))
            for name, path in juans:
                pages, markers = read_juan(path)
                self.records.append((4, cut99(name)))
                j = len(self.juans)
                self.juans.append((len(self.records) - 1, path, pages, markers))
                for k, page in enumerate(pages):
                    self.pages.append((j, k + 1, page))

    def search_texts(self, kind):
        """The runs of one kind of all pages in one string, and where each page starts."""
        starts, parts, offset = [], [], 0
        for _, _, page in self.pages:
            text = '\x00'.join(t for k, t, _, _ in page.runs() if k == kind) + '\x00'
            starts.append(offset)
            parts.append(text)
            offset += len(text)
        return ''.join(parts), starts


def count_pages(word, searched):
    big, starts = searched
    hits = {}
    i = big.find(word)
    while i >= 0:
        p = bisect.bisect_right(starts, i) - 1
        hits[p] = hits.get(p, 0) + 1
        i = big.find(word, i + 1)
    return hits


def is_word(text):
    return all('\u3400' <= c <= '\u4dbf' or '\u4e00' <= c <= '\u9fff' for c in text)


# ---------------------------------------------------------------------------

def read_catalog(path):
    data = open(path, 'rb').read()
    records = []
    for at in range(0, len(data), 216):
        name = data[at:at + 200].decode('utf-16-le').split('\x00', 1)[0]
        level, doc_id, doc_no, first = struct.unpack_from('<iiiH', data, at + 200)
        records.append((level, name, doc_id, doc_no, first))
    return records


def read_store(folder, mask=0x5A):
    lst = open(os.path.join(folder, 'Index-fl.h'), 'rb').read()
    content = open(os.path.join(folder, 'Index-fl.cnt'), 'rb').read()
    width = struct.unpack_from('<i', lst, 4)[0]
    pages = []
    for at in range(268, len(lst), width + 8):
        end, size = struct.unpack_from('<II', lst, at + width)
        pages.append(bytes(b ^ mask for b in content[end - size:end]).decode('utf-8'))
    return pages


NOTE_OPEN = '<font size=-1 color="#993366">'


def stored_text(html):
    """Title and the (char, kind) sequence of both cells, markup dropped."""
    title = re.search(r'<title>(.*?)</title>', html, re.S).group(1)
    out = []
    for cell in re.findall(r'<TD[^>]*>(.*?)</TD>', html, re.S):
        # The cell's style and the padding comments are no text; a line end is
        # written as " \n " and shown as a break.
        cell = re.sub(r'<style>.*?</style>|<!--.*?-->', '', cell, flags=re.S)
        kind = 'm'
        for m in re.finditer(r'<[^>]*>|&amp;|&lt;|&gt;|&quot;|[^<&]|&', cell):
            t = m.group(0)
            if t == NOTE_OPEN:
                kind = 'n'
            elif t == '</font>':
                kind = 'm'
            elif t in ' \t\n':
                continue
            elif not t.startswith('<'):
                out.append(({'&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"'}.get(t, t), kind))
    return title, out


def read_printed_lines(folder):
    """The records of quvo-lines.dat by entry: (chars, breaks, heads, splits) or None."""
    data = open(os.path.join(folder, 'quvo-lines.dat'), 'rb').read()
    assert data[:16] == b'quvo lines 1\n\0\0\0' and data[-4:] == b'QVLN', 'not a printed lines file'
    n = struct.unpack_from('<I', data, len(data) - 8)[0]
    table = len(data) - 8 - 4 * (n + 1)
    offsets = struct.unpack_from('<%dI' % (n + 1), data, table)

    def number(at):
        value = shift = 0
        while True:
            byte = data[at]
            at += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                return value, at

    def places(at):
        count, at = number(at)
        out, last = [], 0
        for _ in range(count):
            gap, at = number(at)
            last += gap
            out.append(last)
        return out, at

    records = []
    for e in range(n):
        at = offsets[e]
        if at == offsets[e + 1]:
            records.append(None)
            continue
        chars, at = number(at)
        breaks, at = places(at)
        count, at = number(at)
        heads, last = [], 0
        for _ in range(count):
            gap, at = number(at)
            length, at = number(at)
            heads.append((last + gap, last + gap + length))
            last += gap + length
        splits, at = places(at)
        records.append((chars, breaks, heads, splits))
    return records


class Failures:
    def __init__(self):
        self.count = 0

    def __call__(self, message):
        self.count += 1
        if self.count <= 30:
            print('FAIL ' + message)


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def check_collection(args):
    fail = Failures()
    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    source = os.path.join(work, 'source')
    os.makedirs(source)
    for folder in sorted(os.listdir(args.texts)):
        if os.path.isdir(os.path.join(args.texts, folder)):
            os.symlink(os.path.abspath(os.path.join(args.texts, folder)), os.path.join(source, folder))
    # Built by hand, as a user clones texts and builds them: the source has no variants.txt,
    # so the builder takes quvo's own table (the sample's OpenCC groups) and says so.
    default_table = os.path.join(os.path.dirname(os.path.abspath(args.cli)), 'variants.txt')
    variants = os.path.exists(default_table)
    print('variant groups: %s' % ('quvo\'s table ' + default_table if variants
                                  else 'none (no variants.txt beside quvo-cli: node or opencc_dict missing)'))

    data = os.path.join(work, 'collection')
    started = time.monotonic()
    built = run([args.cli, 'build', source, data])
    seconds = time.monotonic() - started
    if built.returncode != 0:
        print(built.stderr)
        return 1
    print(built.stderr.strip().splitlines()[-1])
    warnings = [l for l in built.stderr.splitlines() if l.startswith('warning:')]
    print('build: %.1f s, %d warnings' % (seconds, len(warnings)))
    note = [l for l in built.stderr.splitlines() if l.startswith('note:')]
    if not note or 'no variants.txt' not in note[0] or (variants and default_table not in note[0]):
        fail('the build does not say which variant table it took: %r' % note)
    if variants:
        groups = sum(1 for l in open(os.path.join(data, 'yitizi.txt'), encoding='utf-8') if l.strip())
        if groups < 1000:
            fail('%d variant groups from quvo\'s table' % groups)
        # 爲 and 為 are one character with variants, two without.
        pages = {}
        for word in ('爲', '為'):
            for flag in ([], ['--no-variants']):
                out = run([args.cli, 'search', '--data', data] + flag + ['--', word])
                pages[word, bool(flag)] = len(out.stdout.splitlines())
        print('爲 / 為 pages: %d / %d with variants, %d / %d without' % (
            pages['爲', False], pages['為', False], pages['爲', True], pages['為', True]))
        if pages['爲', False] != pages['為', False] or pages['爲', True] == pages['為', True] or \
                pages['爲', False] < max(pages['爲', True], pages['為', True]):
            fail('variants do not join 爲 and 為: %s' % pages)

    started = time.monotonic()
    texts = Collection(args.texts)
    print('read here: %d texts, %d juan, %d pages, %d characters (%.1f s)' % (
        sum(1 for level, _ in texts.records if level == 3), len(texts.juans), len(texts.pages),
        sum(sum(1 for i in p.items if i is not SEP) for _, _, p in texts.pages), time.monotonic() - started))

    # The catalog: branch › class › text › juan, and each juan as many pages as markers.
    catalog = read_catalog(os.path.join(data, 'quvo.dir'))
    if [(r[0], r[1]) for r in catalog] != texts.records:
        got = [(r[0], r[1]) for r in catalog]
        first = next((i for i, (a, b) in enumerate(zip(got, texts.records)) if a != b), min(len(got), len(texts.records)))
        fail('catalog record %d: %s, expected %s' % (first + 1, got[first:first + 1], texts.records[first:first + 1]))
    entry = 0
    for record, path, pages, markers in texts.juans:
        level, name, doc_id, doc_no, first = catalog[record]
        if doc_no != max(markers, 1) or doc_no != len(pages):
            fail('%s: %d pages, %d page markers' % (path, doc_no, markers))
        if doc_id != entry + 1 or first != 1:
            fail('%s: first entry %d, page %d; expected %d, 1' % (path, doc_id - 1, first, entry))
        entry += len(pages)

    parents = {}  # record number: the numbers of the records above it, from level 1
    stack = {}
    for number, (level, *_rest) in enumerate(catalog, 1):
        stack[level] = number
        parents[number] = [stack[l] for l in range(1, level)]

    # Every stored page: text, juan and label in the title, its text and notes as read here.
    store = read_store(data)
    if len(store) != len(texts.pages):
        fail('%d stored pages, %d read here' % (len(store), len(texts.pages)))
    for e, (html, (j, number, page)) in enumerate(zip(store, texts.pages)):
        title, chars = stored_text(html)
        juan_record = texts.juans[j][0] + 1
        named = catalog[parents[juan_record][2] - 1][1] + ' ' + catalog[juan_record - 1][1]
        if not title.startswith(named) or (
                page.label is not None and not title.endswith(' ' + page.label) and ' %s (' % page.label not in title):
            fail('entry %d: the title "%s" is not "%s" with the label %s' % (e, title, named, page.label))
        # ASCII blanks are padded in the stored page (a position is three bytes): compared without them.
        expected = [item[:2] for item in page.items if item is not SEP and item[0] not in ' \t\n']
        if chars != expected:
            at = next((i for i, (a, b) in enumerate(zip(chars, expected)) if a != b), min(len(chars), len(expected)))
            fail('entry %d (%s page %d): stored %r, read %r' % (
                e, texts.juans[j][1], number, chars[at:at + 8], expected[at:at + 8]))

    # The printed lines of every page, as read here.
    lines = read_printed_lines(data)
    if len(lines) != len(texts.pages):
        fail('%d entries of printed lines, %d pages' % (len(lines), len(texts.pages)))
    kept = 0
    for e, (record, (j, number, page)) in enumerate(zip(lines, texts.pages)):
        expected = page.printed_lines()
        kept += record is not None
        if record != expected:
            fail('entry %d (%s page %d): printed lines %r, read %r' % (e, texts.juans[j][1], number,
                                                                         record, expected))
    print('printed lines: %d of %d pages, %d line ends, %d headlines, %d note splits' % (
        kept, len(lines), sum(len(r[1]) for r in lines if r), sum(len(r[2]) for r in lines if r),
        sum(len(r[3]) for r in lines if r)))

    # Words from the main text and the notes, over printed line ends, from
    # notes that go on over a page, from headlines.
    rand = random.Random(19)
    choices = {'main': [], 'notes': [], 'main over a line end': [], 'note over a line end': [],
               'note going on over a page': [], 'headline': []}
    for p, (_, _, page) in enumerate(texts.pages):
        runs = page.runs()
        for r, (kind, run_text, joined, headline) in enumerate(runs):
            if len(run_text) < 2:
                continue
            choices['main' if kind == 'm' else 'notes'].append((run_text, None))
            for i in range(1, len(run_text)):
                if joined[i]:
                    choices['main over a line end' if kind == 'm' else 'note over a line end'].append((run_text, i))
            if any(headline):
                choices['headline'].append((run_text, None))
        # A note that goes on over a page: the page before, of the same juan, ends in a note.
        if runs and runs[0][0] == 'n' and p > 0 and texts.pages[p - 1][0] == texts.pages[p][0]:
            before = texts.pages[p - 1][2].runs()
            if before and before[-1][0] == 'n':
                choices['note going on over a page'].append((runs[0][1], 0))
                choices['note going on over a page'].append((before[-1][1], len(before[-1][1])))
    words = []
    for what, count in (('main', 20), ('notes', 20), ('main over a line end', 16), ('note over a line end', 16),
                        ('note going on over a page', 16), ('headline', 6)):
        found = 0
        pool = choices[what]
        for _ in range(2000):
            if found == count or not pool:
                break
            run_text, at = rand.choice(pool)
            length = rand.choice((2, 2, 3, 4))
            if at is None:
                start = rand.randrange(0, max(1, len(run_text) - length + 1))
            elif at == 0 or at == len(run_text):
                start = 0 if at == 0 else len(run_text) - length
            else:
                start = at - rand.randrange(1, length)
            word = run_text[max(start, 0):max(start, 0) + length]
            if len(word) == length and is_word(word) and word not in [w for w, _ in words]:
                words.append((word, what))
                found += 1
        print('words %-26s %d (of %d places)' % (what, found, len(pool)))

    main_text, note_text = texts.search_texts('m'), texts.search_texts('n')
    started = time.monotonic()
    searches = 0
    for word, what in words:
        in_main = count_pages(word, main_text)
        in_notes = count_pages(word, note_text)
        whole = dict(in_main)
        for p, n in in_notes.items():
            whole[p] = whole.get(p, 0) + n
        for target, expected in (('main', in_main), ('notes', in_notes), ('whole', whole)):
            out = run([args.cli, 'search', '--data', data, '--no-variants', '--target', target, '--', word])
            searches += 1
            got = {}
            for line in out.stdout.splitlines():
                e, n = line.split('\t')[:2]
                got[int(e)] = int(n)
            if out.returncode != 0 or got != expected:
                diff = sorted(set(got.items()) ^ set(expected.items()))[:4]
                fail('%s "%s" --target %s: %d pages found, %d expected; differing (entry, hits): %s' % (
                    what, word, target, len(got), len(expected), diff))
    print('searches: %d in %.1f s' % (searches, time.monotonic() - started))

    # Result labels of ranges at every level: branch, class, text, juan.
    juan_of_entry = []
    for j, (record, _, pages, _) in enumerate(texts.juans):
        juan_of_entry += [j] * len(pages)
    for word, _ in words[::12]:
        hits = count_pages(word, main_text)
        if not hits:
            continue
        e = min(hits)
        juan_record = texts.juans[juan_of_entry[e]][0] + 1
        for r in parents[juan_record] + [juan_record]:
            out = run([args.cli, 'search', '--data', data, '--no-variants', '--target', 'main', '--range', str(r),
                       '--', word])
            rows = [l.split('\t') for l in out.stdout.splitlines()[:-1]]
            row = next((x for x in rows if int(x[0]) == e), None)
            up = parents[juan_record]
            want = [str(e), str(hits[e]), catalog[up[0] - 1][1], catalog[up[2] - 1][1], catalog[juan_record - 1][1],
                    str(texts.pages[e][1])]
            if row != want:
                fail('"%s" --range %d: row %s, expected %s' % (word, r, row, want))

    checked = run([args.cli, 'check', '--data', data])
    said = (checked.stdout + checked.stderr).strip()
    print(said)
    if checked.returncode != 0 or ': sound (' not in said:
        fail('quvo-cli check: ' + said)
    print('%d failures' % fail.count)
    return 1 if fail.count else 0


def check_script(args):
    fail = Failures()
    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ, QUVO_CLI=args.cli, KANRIPO_LOCAL=os.path.abspath(args.texts))
    cases = [
        ([], 2, 'usage:'),
        (['only-a-dir'], 2, 'usage:'),
        (['--texts'], 2, 'usage:'),
        ([os.path.join(work, 'x'), 'KR1h0002;ls'], 2, 'is not a text ID'),
        ([os.path.join(work, 'x'), 'kr1h0002'], 2, 'is not a text ID'),
        ([os.path.join(work, 'x'), 'KR1h9999'], 1, 'no such text folder'),
    ]
    for argv, code, words in cases:
        out = run([args.script] + argv, env=env)
        if out.returncode != code or words not in out.stderr:
            fail('make-kanripo.sh %s: exit %d, %r' % (' '.join(argv), out.returncode, out.stderr))
    out = run([args.script, '--help'], env=env)
    if out.returncode != 0 or 'usage:' not in out.stdout:
        fail('make-kanripo.sh --help: exit %d' % out.returncode)

    texts = os.path.join(work, 'texts')
    data = os.path.join(work, 'collection')
    out = run([args.script, '--texts', texts, data, 'KR3b0003', 'KR1h0002'], env=env)
    if out.returncode != 0:
        fail('make-kanripo.sh build: exit %d\n%s%s' % (out.returncode, out.stdout, out.stderr))
    # Run again with one more text: the ones there are kept, all are built.
    out = run([args.script, '--texts', texts, data, 'KR1h0002', 'KR4c0002'], env=env)
    if out.returncode != 0 or 'KR1h0002: already in' not in out.stdout:
        fail('make-kanripo.sh again: exit %d\n%s%s' % (out.returncode, out.stdout, out.stderr))
    names = [r[1] for r in read_catalog(os.path.join(data, 'quvo.dir')) if r[0] == 3]
    if names != ['孟子', '孫子', '寒山子詩集']:
        fail('texts in the collection: %s' % names)
    checked = run([args.cli, 'check', '--data', data])
    if checked.returncode != 0:
        fail('quvo-cli check: ' + checked.stdout)
    print('%d failures' % fail.count)
    return 1 if fail.count else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('what', choices=['collection', 'script'])
    parser.add_argument('--cli', required=True)
    parser.add_argument('--texts', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--script')
    args = parser.parse_args()
    if not os.path.isdir(args.texts):
        print('skipped: %s is missing (the Kanseki Repository test texts, ../shared/kanripo)' % args.texts)
        return SKIP
    return check_collection(args) if args.what == 'collection' else check_script(args)


if __name__ == '__main__':
    sys.exit(main())
