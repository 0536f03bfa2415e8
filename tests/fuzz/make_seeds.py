#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the golden collection.

usage: make_seeds.py COLLECTION CASES_TSV OUT_DIR
COLLECTION is the unpacked golden collection (run.sh --unpack), CASES_TSV its
cases.tsv. Each target gets OUT_DIR/<target>/seed-N files in its input format
(see the comment at the top of tests/fuzz/fuzz_<target>.cpp).
"""
import os
import struct
import sys

MASK = 0x5A


def u16(v): return struct.pack('<H', v & 0xFFFF)
def u32(v): return struct.pack('<I', v & 0xFFFFFFFF)


def utf16(text): return text.encode('utf-16-le')


def write(out, target, seeds):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    for n, seed in enumerate(seeds):
        with open(os.path.join(folder, 'seed-%03d' % n), 'wb') as f:
            f.write(seed)


def queries(cases):
    found = []
    for line in open(cases, encoding='utf-8'):
        fields = line.rstrip('\n').split('\t')
        if len(fields) > 2 and fields[1] == 'search' and '--' in fields:
            found.append(' '.join(fields[fields.index('--') + 1:]))
    return found


def store_entries(folder):
    lst = open(os.path.join(folder, 'Index-fl.h'), 'rb').read()
    cnt = open(os.path.join(folder, 'Index-fl.cnt'), 'rb').read()
    width = struct.unpack_from('<i', lst, 4)[0]
    entries = []
    for at in range(268, len(lst) - width - 7, width + 8):
        name = lst[at:at + width]
        end, size = struct.unpack_from('<II', lst, at + width)
        entries.append((name, bytes(b ^ MASK for b in cnt[end - size:end])))
    return lst[:268], width, entries


def filelist_seeds(folder, words):
    header, width, entries = store_entries(folder)
    seeds = []
    for first in range(0, len(entries), 6):
        chosen = [e for e in entries[first:first + 6] if len(e[1]) < 700][:3]
        lst, cnt = bytearray(header), bytearray()
        for name, page in chosen:
            cnt += bytes(b ^ MASK for b in page)
            lst += name + u32(len(cnt)) + u32(len(page))
        kw = words[first % len(words)]
        seeds.append(bytes([MASK, first % 3]) + u32(first + 1) + bytes([len(kw)]) + utf16(kw) +
                     u32(len(lst)) + bytes(lst) + bytes(cnt))
    return seeds


def render_seeds(folder, words):
    _, _, entries = store_entries(folder)
    seeds = []
    for n, (name, page) in enumerate(entries):
        kw = words[n % len(words)].split(' ')[0].encode('utf-8')[:63]
        seeds.append(bytes([n % 3, n % 3, len(kw)]) + kw + page[:3000])
    return seeds


def catalog_seeds(folder):
    cat = open(os.path.join(folder, 'quvo.dir'), 'rb').read()
    hits = bytes([4]) + b''.join(u16(e) + bytes([e % 5 + 1]) for e in (0, 3, 40, 100))
    return [hits + cat[:216 * k] for k in (1, 3, 8)] + [bytes([0]) + cat[:216 * 18], hits + cat[:216 * 18 + 100]]


def variant_seeds(folder, words):
    table = open(os.path.join(folder, 'yitizi.txt'), 'rb').read()
    seeds = []
    for w in words[:12]:
        w = w[:40]
        seeds.append(bytes([len(utf16(w)) // 2]) + utf16(w) + table)
    return seeds


# The alphabet of fuzz_index (kTokens), by position.
INDEX_TOKENS = ['之', '子', '一', '二', '三', '關', '关', '鳩', '\U00020000', 'あ', '\uF900', '\uE000', '*', '?',
                '？', ' ', '\u3000', '＊', 'a', None, 'ー']


def number(v):
    if v < 0x80: return bytes([v])
    if v < 0x4000: return bytes([0x80 | v >> 8, v & 0xFF])
    return bytes([0xC0 | v >> 16, v >> 8 & 0xFF, v & 0xFF])


def postings(records):
    out, last = bytearray(), 0
    for n, (entry, positions) in enumerate(records):
        body, prev = bytearray(), 0
        for p in positions:
            body += number(p - prev)
            prev = p
        out += number(entry - (last if n else 0)) + u16(len(body)) + body
        last = entry
    return bytes(out)


def index_seed(kind, flags, slots, queries_):
    """slots: list of (token index, records); every stream starts a block of its own."""
    table, links, blocks = bytearray(), [], []
    for token, records in slots:
        stream = postings(records)
        first = len(blocks)
        pieces = [stream[i:i + 4096] for i in range(0, len(stream), 4096)]
        for k, piece in enumerate(pieces):
            blocks.append(piece)
        table += bytes([token]) + u32(first) + u32(records[-1][0])
        links.extend(range(first + 1, first + len(pieces)))
        links.append(0)
    link_bytes = bytes([len(links)]) + b''.join(u32(v) for v in links)
    block_bytes = bytes([len(blocks)]) + b''.join(u16(len(b)) + b + bytes([0]) for b in blocks)
    q = b'\xff'.join(bytes(INDEX_TOKENS.index(c) for c in text) for text in queries_)
    vt = b'95DC,5173\n9CE9,9E20\n'
    return bytes([kind, flags, len(slots)]) + bytes(table) + link_bytes + block_bytes + bytes([len(vt)]) + vt + q


def index_seeds():
    a = [(1, [3, 5, 9]), (4, [1, 2]), (7, [10, 11, 12])]
    b = [(1, [4, 6]), (4, [3]), (7, [13])]
    long = [(e, list(range(1, 1500, 1))) for e in range(3)]
    return [
        index_seed(0, 0, [(0, a), (1, b)], ['之子', '之 子', '之*子', '?之', '子?']),
        index_seed(1, 2, [(0, a), (1, b), (2, a)], ['之*一', '一 子', '之?一*子']),
        index_seed(2, 1, [(5, a), (6, b), (12, a)], ['關关', '关*關', '關']),
        index_seed(0, 4, [(0, long), (1, b)], ['之', '之子', '之*子*之']),
        index_seed(0, 1, [(8, a), (9, b), (10, a), (11, b)], ['\U00020000あ', '\uF900*\uE000', 'あ？\uE000']),
    ]


def query_alphabet(cases):
    seen = set()
    for line in open(cases, encoding='utf-8'):
        for c in line.rstrip('\n'):
            if ord(c) >= 0x100:
                seen.add(c)
    # sorted as UTF-16 strings, as the fuzz target sorts them
    return sorted(seen, key=lambda c: c.encode('utf-16-be')) + ['*', '?', '？', '＊', ' ', ' ', '\u3000', 'a', '\t']


def query_seeds(cases, words):
    alphabet = query_alphabet(cases)
    seeds = []
    for n, w in enumerate(words):
        seed = bytearray([n % 12])
        for c in w:
            k = alphabet.index(c) if c in alphabet else 0xF0
            if k < 0xF0:
                seed.append(k)
            else:  # raw UTF-16 units
                for unit in struct.iter_unpack('<H', utf16(c)):
                    seed += b'\xf0' + u16(unit[0])
        seeds.append(bytes(seed))
    return seeds


def source_seeds():
    texts = [
        '@title 關雎\n關關雎鳩，在河之洲。【興也。】\n---\n窈窕淑女，君子好逑。\n',
        '@first-page 12\n# a comment\n采采卷耳【卷耳，苓耳也。】不盈頃筐。\n\n---\n@title 二\n嗟我懷人\n',
        '\ufeff第一頁\n----\n第二頁【注【內】】\n------\n',
    ]
    seeds = [b'\x00' + t.encode('utf-8') for t in texts]
    seeds += [b'\x01' + t.encode('utf-8') for t in ['關関关\n鳩鸠\n', '# groups\n㐀𠀀\n\n之\n']]
    juans = [
        '#+TITLE: 孟子\n<pb:KR1h0002_SBCK_001-1a>¶\n孟子見梁惠王(孟子適梁/魏惠王)¶\n(禮請)王曰叟&KR0008;¶\n',
        '<pb:a_tls_1-1a>¶\n** 《乾第一》\n\n䷀乾(下\n<pb:a_tls_1-2a>乾)上[孑*(焉-正+?)]<x>)\n',
    ]
    seeds += [b'\x02' + t.encode('utf-8') for t in juans]
    return seeds


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    folder, cases, out = sys.argv[1:]
    words = queries(cases)
    write(out, 'fuzz_filelist', filelist_seeds(folder, words))
    write(out, 'fuzz_render', render_seeds(folder, words))
    write(out, 'fuzz_catalog', catalog_seeds(folder))
    write(out, 'fuzz_variants', variant_seeds(folder, words))
    write(out, 'fuzz_index', index_seeds())
    write(out, 'fuzz_query', query_seeds(cases, words))
    write(out, 'fuzz_source', source_seeds())


if __name__ == '__main__':
    main()
