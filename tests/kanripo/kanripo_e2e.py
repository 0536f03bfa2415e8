#!/usr/bin/env python3
"""The real reader under Xvfb on the Kanseki Repository collection, built by hand
(no variants.txt): a juan chosen in the tree (經部 › 四書類 › 孟子 › 卷1) shows its
first page, main text with 趙岐's notes in small type; 爲 finds the pages of 為 too
(quvo's own variant table), and the concordance names pages as printed ("卷1 1a");
the screenshots are kept.

    xvfb-run -a -s "-screen 0 1280x800x24" kanripo_e2e.py --quvo bin/quvo \
        --cli bin/quvo-cli --data COLLECTION --artifacts DIR

Exit 77 (skipped) when the collection was not built (the texts are missing).
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e-panel'))
from e2e_panel import (fresh_run_folder, keyword_field, parse_args, run_in_reader,  # noqa: E402
                       search_tab, traced)


def pages_found(cli, data, word, *options):
    out = subprocess.run([cli, 'search', '--data', data, *options, '--', word], check=True,
                         capture_output=True, text=True).stdout
    return len(out.splitlines())


def record_of(cli, data, path):
    """The record number of the catalog record reached by the names in path, level by level."""
    lines = subprocess.run([cli, 'catalog', '--data', data], check=True, capture_output=True,
                           text=True).stdout.splitlines()
    level, found = 0, None
    for number, line in enumerate(lines, 1):
        name = line.lstrip('\t').split('\t', 1)[0][len('name='):]
        if level < len(path) and name == path[level]:
            level, found = level + 1, number
    if level != len(path):
        raise AssertionError('no record ' + ' › '.join(path))
    return found


def main():
    args = parse_args()
    if not os.path.exists(os.path.join(args.data, 'quvo.dir')):
        print('skipped: no Kanseki Repository collection in %s (are the texts of ../shared/kanripo there?)'
              % args.data)
        return 77
    folder = fresh_run_folder(args.artifacts, 'kanripo')

    juan = record_of(args.cli, args.data, ['經部', '四書類', '孟子', '卷1'])
    first_page = subprocess.run([args.cli, 'page', '--data', args.data, '--record', str(juan)], check=True,
                                capture_output=True).stdout
    assert b'<title>\xe5\xad\x9f\xe5\xad\x90 \xe5\x8d\xb71 1a (SBCK)</title>' in first_page  # 孟子 卷1 1a
    assert first_page.count(b'<font size=-1 color="#993366">') >= 3, 'the page has notes'

    def scenario(args, r):
        # The collection › 經部 › (易類 書類 春秋類 孝經類) 四書類 › 孟子 › (卷0) 卷1, by keyboard
        # from the collection's item.
        r.click(60, r.top + 38)
        r.key('Down', 'Right', 'Down', 'Down', 'Down', 'Down', 'Down', 'Right', 'Down', 'Right', 'Down', 'Down')
        r.wait_for('孟子 卷1 1a', lambda: r.read_temp('windows.html') == first_page, timeout=20)
        r.shot('mengzi-juan1')

        # The collection was built by hand, without a variants.txt: quvo's own table makes
        # 爲 and 為 one character, in the reader as in quvo-cli.
        with_variants = pages_found(args.cli, args.data, '爲')
        without = pages_found(args.cli, args.data, '爲', '--no-variants')
        assert with_variants == pages_found(args.cli, args.data, '為') > without, (with_variants, without)
        # 逺 is no OpenCC variant; quvo's own list pairs it with 遠.
        assert pages_found(args.cli, args.data, '不逺千里') == pages_found(args.cli, args.data, '不遠千里') > 0
        search_tab(r)
        # The juan chosen in the tree is the range: back to the whole collection.
        r.wait_for('the range button', lambda: any(e.startswith('range-whole') for e in r.events('layout')))
        r.click(*traced(r, 'range-whole'))
        for word in ('爲', '不逺千里'):
            r.click(*keyword_field(r))
            r.key('ctrl+a', 'BackSpace')
            searched = len(r.events('list-filled'))
            r.type_into_field(word)
            r.xdo('key', 'Return')
            r.wait_for('the search for ' + word, lambda: len(r.events('list-filled')) > searched, timeout=20)
            if word == '爲':
                found = int(r.events('list-filled')[-1])
                assert found == with_variants, '爲: %d pages listed, %d with variants' % (found, with_variants)
        r.wait_for("the concordance's layout", lambda: any(e.startswith('kwic-row0') for e in r.events('layout')))
        time.sleep(1.0)
        r.shot('concordance-labels')  # 孟子 卷1 1a: the page as printed
        r.quit()

    run_in_reader(args, 'kanripo', folder, scenario)
    return 0


if __name__ == '__main__':
    sys.exit(main())
