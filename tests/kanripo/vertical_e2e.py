#!/usr/bin/env python3
"""The real reader under Xvfb reading the Kanseki Repository collection as printed:
孟子 卷1 1a opens in vertical columns (a collection that keeps its printed lines
opens vertical), 趙岐's notes set between them as 割注 and the printed line ends
kept; at double size a word of the notes is searched and F3 / Alt+F3 bring each hit
into view; the page is printed to PDF through the print dialog (one sheet, the text
extractable with pdftotext). Screenshots and the PDF's first page are kept.

    xvfb-run -a -s "-screen 0 1280x800x24" vertical_e2e.py --quvo bin/quvo \\
        --cli bin/quvo-cli --data COLLECTION --artifacts DIR

Exit 77 (skipped) when the collection was not built (the texts are missing).
"""
import json
import os
import re
import shutil
import subprocess
import sys
import time
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e-panel'))
from e2e_panel import (first_result_row, fresh_run_folder, is_hit_grey, is_hit_red,  # noqa: E402
                       keyword_field, parse_args, run_in_reader, search_tab)
from kanripo_e2e import record_of  # noqa: E402

WORD = '魏惠王'  # three times on 1a, each in a note


def is_note_colour(p):
    """The notes' #993366, antialiased."""
    return p[0] > 110 and p[2] > 60 and p[1] < 90 and p[0] - p[1] > 50


def is_ink(p):
    return max(p) < 90


def last_look(r):
    looks = r.events('page-look')
    return json.loads(looks[-1]) if looks and looks[-1] not in ('', 'null') else None


def hit_views(r):
    """(anchor, in view, scroll position) of each hit the view was sent to."""
    out = []
    for e in r.events('hit-view'):
        parts = e.split()
        if len(parts) == 4:
            out.append((parts[0], parts[1] == '1', int(parts[3])))
    return out


def wait_hit(r, anchor):
    r.wait_for('hit %s in view' % anchor,
               lambda: any(a == anchor and inside for a, inside, _ in hit_views(r)[-2:]), timeout=15)
    return [v for v in hit_views(r) if v[0] == anchor][-1]


def main():
    args = parse_args()
    if not os.path.exists(os.path.join(args.data, 'quvo.dir')):
        print('skipped: no Kanseki Repository collection in %s (are the texts of ../shared/kanripo there?)'
              % args.data)
        return 77
    if not os.path.exists(os.path.join(args.data, 'quvo-lines.dat')):
        raise AssertionError('the collection keeps no printed lines (quvo-lines.dat)')
    for tool in ('pdftotext', 'pdfinfo', 'pdftoppm'):
        if not shutil.which(tool):
            print('skipped: %s missing (poppler-utils)' % tool)
            return 77
    folder = fresh_run_folder(args.artifacts, 'vertical')
    juan = record_of(args.cli, args.data, ['經部', '四書類', '孟子', '卷1'])
    first_page = subprocess.run([args.cli, 'page', '--data', args.data, '--record', str(juan)], check=True,
                                capture_output=True).stdout
    pdf = os.path.join(os.path.abspath(args.artifacts), 'vertical-print.pdf')
    if os.path.exists(pdf):
        os.remove(pdf)

    def scenario(args, r):
        # 經部 › 四書類 › 孟子 › 卷1 from the tree, as kanripo_e2e.py opens it.
        r.click(60, r.top + 38)
        r.key('Down', 'Right', 'Down', 'Down', 'Down', 'Down', 'Down', 'Right', 'Down', 'Right', 'Down', 'Down')
        r.wait_for('孟子 卷1 1a', lambda: r.read_temp('windows.html') == first_page, timeout=20)
        r.wait_for('its layout', lambda: (last_look(r) or {}).get('vertical'), timeout=20)
        look = last_look(r)
        assert look['matched'] and look['notes'] >= 3 and look['pieces'] >= look['notes'], look
        assert look['breaks'] >= 6, 'the printed line ends: %s' % look
        time.sleep(1.0)
        img = r.shot('mengzi-1a-vertical')
        # Columns from the right edge of the view, the notes in their colour between them.
        right = (img.width - 140, r.top + 10, img.width - 20, r.top + 400)
        assert img.count(right, is_ink) > 200, 'no column at the right of the view'
        assert img.count((400, r.top + 10, img.width - 20, r.top + 450), is_note_colour) > 300, 'no notes'
        # The stored page is shown as it is: the columns are the view's own.
        assert r.read_temp('windows.html') == first_page

        # Double size: the page runs on to the left of the view.
        r.key('ctrl+plus', 'ctrl+plus', 'ctrl+plus', 'ctrl+plus', 'ctrl+plus')
        time.sleep(1.5)
        r.shot('mengzi-1a-200')

        search_tab(r)
        r.wait_for('the range button', lambda: any(e.startswith('range-whole') for e in r.events('layout')))
        r.click(*keyword_field(r))
        r.key('ctrl+a', 'BackSpace')
        r.type_into_field(WORD)
        r.xdo('key', 'Return')
        r.wait_for('the search', lambda: r.events('list-filled'), timeout=20)
        r.click(*first_result_row(r))
        r.wait_for('the result page', lambda: r.temp_file('windows1.html'), timeout=20)
        html = r.read_temp('windows1.html')
        assert html.count(b'<a name="') == 3, 'three hits on 1a'
        seen = [wait_hit(r, '0000')]
        r.shot_until('hit-0000', lambda img: img.count((350, r.top + 5, img.width - 20, img.height - 200),
                                                        is_hit_red) > 20, 'hit 0000 not shown')
        for step, anchor in (('F3', '0001'), ('F3', '0002'), ('alt+F3', '0001')):
            r.key(step)
            seen.append(wait_hit(r, anchor))
            r.shot('hit-%s' % anchor)
        print('hits:', seen)
        assert len({s for _, _, s in seen}) > 1, 'the view never moved to a hit: %s' % seen

        # Printed through the print dialog, into a PDF file.
        r.key('ctrl+0')
        r.key('ctrl+p')
        r.wait_window('^印刷$', timeout=30)
        time.sleep(0.5)
        r.key('alt+f', 'ctrl+a')
        r.xdo('type', '--delay', '20', pdf)
        time.sleep(0.3)
        r.shot('print-dialog')
        r.key('Return')
        r.wait_window('^印刷$', shown=False)
        r.wait_for('the PDF', lambda: os.path.exists(pdf) and os.path.getsize(pdf) > 1000, timeout=30)
        time.sleep(1.0)
        r.shot('after-print')
        assert last_look(r)['vertical']
        r.quit()

    run_in_reader(args, 'vertical', folder, scenario)

    info = subprocess.run(['pdfinfo', pdf], check=True, capture_output=True, text=True).stdout
    pages = int(re.search(r'^Pages:\s+(\d+)', info, re.M).group(1))
    assert pages == 1, 'the page printed on %d sheets' % pages
    text = subprocess.run(['pdftotext', '-raw', pdf, '-'], check=True, capture_output=True, text=True).stdout
    flat = unicodedata.normalize('NFKC', re.sub(r'\s', '', text))
    with open(os.path.join(args.artifacts, 'vertical-print.txt'), 'w', encoding='utf-8') as f:
        f.write(text)
    for words in ('孟子見梁惠王', '梁惠王者魏惠王也'):
        found = words in flat or words[::-1] in flat
        assert found, '%s not in the text of the PDF: %s' % (words, flat[:200])
    subprocess.run(['pdftoppm', '-png', '-r', '60', '-f', '1', '-l', '1', '-singlefile', pdf,
                    os.path.join(args.artifacts, 'vertical-print-page1')], check=True)
    print('printed: 1 sheet, %d characters of text' % len(flat))
    return 0


if __name__ == '__main__':
    sys.exit(main())
