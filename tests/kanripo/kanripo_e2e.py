#!/usr/bin/env python3
"""The real reader under Xvfb on the Kanseki Repository collection: a juan
chosen in the tree (經部 › 四書類 › 孟子 › 卷1) shows its first page, main text
with 趙岐's notes in small type; the screenshot is kept.

    xvfb-run -a -s "-screen 0 1280x800x24" kanripo_e2e.py --quvo bin/quvo \
        --cli bin/quvo-cli --data COLLECTION --artifacts DIR

Exit 77 (skipped) when the collection was not built (the texts are missing).
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e-panel'))
from e2e_panel import fresh_run_folder, parse_args, run_in_reader  # noqa: E402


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
        r.quit()

    run_in_reader(args, 'kanripo', folder, scenario)
    return 0


if __name__ == '__main__':
    sys.exit(main())
