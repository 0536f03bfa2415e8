// The reader's own layout of the page shown, run in a script world of the reader's
// (the page's own scripts stay off) once the document is parsed. window.__quvoLook
// holds the settings and the page's printed lines (shell/pagelook.cpp):
//   {vertical, lines, page: {chars, breaks, heads: [[first, end]...], splits} | null}
// The page file is not changed: the text cell gets the printed line ends and the
// headlines after the hits were marked, and in vertical mode the notes are set as
// two small columns between the lines (割注), cut where a column ends.
(function () {
  'use strict';
  var look = window.__quvoLook;
  if (!look || window.__quvoLaidOut || location.protocol !== 'file:') return;
  window.__quvoLaidOut = true;
  var root = document.documentElement;
  if (!document.getElementById('quvo-look')) {  // made before the document had its element
    var style = document.createElement('style');
    style.id = 'quvo-look';
    style.textContent = look.css;
    (document.head || root).appendChild(style);
    root.classList.add(look.vertical ? 'qv-v' : 'qv-h');
  }
  var report = {cell: false, matched: false, vertical: !!look.vertical, notes: 0, pieces: 0, breaks: 0, heads: 0};
  window.__quvoReport = report;
  // The viewport's box and scrolling: the body's in quirks mode (stored pages have no doctype).
  var viewport = document.scrollingElement || root;
  var cell = null;       // the text cell
  var original = null;   // its content before the notes were set, for laying out again
  var printing = false;

  // ---- Counting characters as the builder does -------------------------------------

  function isSpace(code) {
    return code === 9 || code === 10 || code === 12 || code === 13 || code === 32;
  }
  function isLowSurrogate(code) {
    return code >= 0xDC00 && code <= 0xDFFF;
  }
  function counts(code) {
    return !isSpace(code) && !isLowSurrogate(code);
  }
  function textNodes(node) {
    var out = [];
    var walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
    for (var t = walker.nextNode(); t; t = walker.nextNode()) out.push(t);
    return out;
  }
  function countChars(node) {
    var n = 0;
    textNodes(node).forEach(function (t) {
      for (var i = 0; i < t.data.length; i++) if (counts(t.data.charCodeAt(i))) n++;
    });
    return n;
  }

  // ---- Markers at character places ------------------------------------------------

  // Where a marker before a character goes: out of the hit markup that the character
  // opens, and before the hit's anchor, so that the hit moves on with its character.
  function hoisted(node, boundary) {
    var at = node;
    while (at.parentNode && at.parentNode !== boundary && !at.previousSibling &&
           at.parentNode.tagName === 'B') at = at.parentNode;
    while (at.previousSibling && at.previousSibling.nodeType === 1 && at.previousSibling.tagName === 'A' &&
           !at.previousSibling.firstChild) at = at.previousSibling;
    return at;
  }

  // Puts marks[k].node before the counted character marks[k].place of container;
  // marks rising by place, those at or past the end go to its end.
  function placeMarks(container, marks) {
    var j = 0, count = 0, nodes = textNodes(container);
    for (var n = 0; n < nodes.length && j < marks.length; n++) {
      var t = nodes[n], i = 0;
      while (i < t.data.length && j < marks.length) {
        var code = t.data.charCodeAt(i);
        if (!counts(code)) { i++; continue; }
        if (count === marks[j].place) {
          var rest = i > 0 ? t.splitText(i) : t;
          var before = hoisted(rest, container);
          before.parentNode.insertBefore(marks[j].node, before);
          t = rest;
          i = 0;
          j++;
          continue;
        }
        count++;
        i++;
      }
    }
    for (; j < marks.length; j++) container.appendChild(marks[j].node);
  }

  function span(className) {
    var s = document.createElement('span');
    s.className = className;
    return s;
  }

  // Headlines, printed line ends and note splits of the page, as elements of the cell.
  function applyPrintedLines(page) {
    var marks = [];
    var heads = [];
    (page.heads || []).forEach(function (h) {
      var open = span('qv-hs'), close = span('qv-he');
      heads.push([open, close]);
      marks.push({place: h[0], order: 2, node: open}, {place: h[1], order: 0, node: close});
    });
    if (look.lines) (page.breaks || []).forEach(function (p) { marks.push({place: p, order: 1, node: span('qv-lb')}); });
    if (look.vertical) (page.splits || []).forEach(function (p) { marks.push({place: p, order: 3, node: span('qv-split')}); });
    marks.sort(function (a, b) { return a.place - b.place || a.order - b.order; });
    placeMarks(cell, marks);
    report.breaks = look.lines ? (page.breaks || []).length : 0;
    if (look.lines) hangContinuations();
    heads.forEach(function (h) {
      var range = document.createRange();
      range.setStartAfter(h[0]);
      range.setEndBefore(h[1]);
      var head = span('qv-head');
      head.appendChild(range.extractContents());
      h[0].parentNode.insertBefore(head, h[0].nextSibling);
      h[0].remove();
      h[1].remove();
      report.heads++;
    });
  }

  // With the printed lines shown, a column (or line) that only continues a printed
  // line too long for the view begins one character further in: every line hangs,
  // and each printed line's start (after a line end of the source or a paragraph's
  // end) is pulled back.
  function hangContinuations() {
    cell.classList.add('qv-hang');
    textNodes(cell).forEach(function (t) {
      var re = /[\t\f\r ]*\n[\t\n\f\r ]*/g, m, pieces = [];
      while ((m = re.exec(t.data))) pieces.push(m.index + m[0].length);
      for (var k = pieces.length - 1; k >= 0; k--) {
        var after = pieces[k] < t.data.length ? t.splitText(pieces[k]) : null;
        t.parentNode.insertBefore(span('qv-ls'), after || t.nextSibling);
      }
    });
  }

  // ---- Notes between the columns (割注) --------------------------------------------

  function isSeparator(node) {
    if (node.nodeType === 1) return node.classList.contains('qv-lb');
    return node.nodeType === 3 && /^[\t\f\r ]*\n[\t\n\f\r ]*$/.test(node.data);
  }

  // A note's line ends (text of its own, so that they can stand between the pieces).
  function separatorsOf(note) {
    textNodes(note).forEach(function (t) {
      var m = /[\t\f\r ]*\n[\t\n\f\r ]*/.exec(t.data);
      while (m) {
        var rest = m.index > 0 ? t.splitText(m.index) : t;
        var after = rest.data.length > m[0].length ? rest.splitText(m[0].length) : null;
        if (!after) break;
        t = after;
        m = /[\t\f\r ]*\n[\t\n\f\r ]*/.exec(t.data);
      }
    });
    var out = [];
    var walker = document.createTreeWalker(note, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
    for (var n = walker.nextNode(); n; n = walker.nextNode()) if (isSeparator(n)) out.push(n);
    return out;
  }

  // The range from the start of container to just after its n-th counted character.
  function leadingRange(container, n) {
    var range = document.createRange();
    range.setStart(container, 0);
    var count = 0, nodes = textNodes(container);
    for (var k = 0; k < nodes.length; k++) {
      var t = nodes[k];
      for (var i = 0; i < t.data.length; i++) {
        if (!counts(t.data.charCodeAt(i))) continue;
        if (++count === n) {
          var end = i + 1;
          if (end < t.data.length && isLowSurrogate(t.data.charCodeAt(end))) end++;
          range.setEnd(t, end);
          return range;
        }
      }
    }
    range.setEnd(container, container.childNodes.length);
    return range;
  }

  // The characters before the first printed split of a chunk; -1 without one.
  function splitPlace(chunk) {
    var split = chunk.querySelector('.qv-split');
    if (!split) return -1;
    var range = document.createRange();
    range.setStart(chunk, 0);
    range.setEndBefore(split);
    return countChars(range.cloneContents());
  }

  // Where the next character of the parent would stand along the column.
  function pen(parent) {
    var probe = document.createElement('span');
    parent.appendChild(probe);
    var top = probe.getBoundingClientRect().top;
    parent.removeChild(probe);
    return top;
  }

  function columnBox(c) {
    var r = c.getBoundingClientRect(), s = getComputedStyle(c);
    return {
      top: r.top + parseFloat(s.paddingTop) + parseFloat(s.borderTopWidth),
      bottom: r.bottom - parseFloat(s.paddingBottom) - parseFloat(s.borderBottomWidth)
    };
  }

  // A piece of a note: its two small columns, the first of `right` characters, the
  // second after a break that is no character of the text (a copy leaves it out).
  function piece(content, right) {
    var p = span('qv-wari');
    var total = countChars(content);
    if (right > 0 && right < total) {
      var first = leadingRange(content, right).extractContents();
      p.appendChild(first);
      p.appendChild(span('qv-cb'));
    }
    p.appendChild(content);
    return p;
  }

  // How far one small character reaches along the column, as the browser sets it.
  function smallAdvance() {
    var note = document.createElement('font');
    note.setAttribute('size', '-1');
    var probe = span('qv-wari');
    probe.textContent = '\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00';
    note.appendChild(probe);
    cell.appendChild(note);
    var advance = probe.getBoundingClientRect().height / 10;
    cell.removeChild(note);
    return advance > 0 ? advance : parseFloat(getComputedStyle(cell).fontSize) / 2;
  }

  function placeChunk(note, chunk, box, small) {
    var n = countChars(chunk);
    if (n === 0) {
      note.appendChild(chunk);
      return;
    }
    var split = splitPlace(chunk);
    var column = Math.max(1, Math.floor((box.bottom - box.top) / small + 0.01));
    while (n > 0) {
      var room = Math.floor((box.bottom - pen(note)) / small + 0.01);
      if (room < 1) room = column;  // the piece begins the next column
      var take, right;
      if (n <= 2 * room) {
        take = n;
        // As printed when the split fits, else two columns of even length.
        right = split > 0 && split < n && split <= room && n - split <= split ? split : Math.ceil(n / 2);
      } else {
        take = 2 * room;
        right = room;
      }
      var content = take === n ? chunk : leadingRange(chunk, take).extractContents();
      note.appendChild(piece(content, right));
      report.pieces++;
      n -= take;
      split = split > take ? split - take : -1;
    }
  }

  function layoutNote(note, box, small) {
    report.notes++;
    var separators = separatorsOf(note);
    var chunks = [];
    var previous = null;
    separators.concat([null]).forEach(function (separator) {
      var range = document.createRange();
      if (previous) range.setStartAfter(previous); else range.setStart(note, 0);
      if (separator) range.setEndBefore(separator); else range.setEnd(note, note.childNodes.length);
      chunks.push(range.extractContents());
      previous = separator;
    });
    separators.forEach(function (s) { s.remove(); });
    while (note.firstChild) note.removeChild(note.firstChild);  // the shells the cuts left
    chunks.forEach(function (chunk, k) {
      if (k > 0) note.appendChild(separators[k - 1]);
      placeChunk(note, chunk, box, small);
    });
  }

  function layoutNotes() {
    var box = columnBox(cell);
    var small = smallAdvance();
    report.notes = 0;
    report.pieces = 0;
    var notes = cell.querySelectorAll('font[size="-1"]');
    for (var k = 0; k < notes.length; k++) layoutNote(notes[k], box, small);
  }

  function restoreOriginal() {
    if (!original) return;
    while (cell.firstChild) cell.removeChild(cell.firstChild);
    var copy = original.cloneNode(true);
    while (copy.firstChild) cell.appendChild(copy.firstChild);
  }

  // ---- Screen and paper ------------------------------------------------------------

  function screenLayout() {
    var style = getComputedStyle(cell);
    var padding = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
    for (var pass = 0; pass < 2; pass++) {
      var height = viewport.clientHeight;
      cell.style.height = Math.max(60, height - padding - 2) + 'px';
      if (pass > 0) restoreOriginal();
      layoutNotes();
      // A scroll bar that came with the columns takes height: once more above it.
      if (viewport.clientHeight === height) break;
    }
  }

  function hitTarget() {
    var name = decodeURIComponent(location.hash.slice(1));
    if (!name) return null;
    var a = document.getElementsByName(name)[0];
    if (!a) return null;
    var next = a.nextElementSibling;
    return next && next.tagName === 'B' && a.nextSibling === next ? next : a;
  }

  // Brings the hit to the middle of the view across the columns (measured: the
  // browser's own scrolling into view misplaces it in vertical columns).
  function showHit() {
    var target = hitTarget();
    if (!target) return;
    var r = target.getBoundingClientRect();
    viewport.scrollLeft += (r.left + r.right) / 2 - viewport.clientWidth / 2;
  }
  // The browser moves to the anchor itself in the frame after a page loads or its
  // anchor changes: the hit is brought to the middle again after that frame.
  function showHitAfterFrame() {
    showHit();
    requestAnimationFrame(function () { requestAnimationFrame(showHit); });
    setTimeout(showHit, 150);
  }

  // Fits the columns onto a sheet of width x height CSS pixels: the largest type
  // with which every column stands on it. False in horizontal mode (printed as shown).
  window.__quvoPrint = function (width, height) {
    if (!look.vertical || !cell) return false;
    printing = true;
    window.__quvoScrollX = window.scrollX;
    root.classList.add('qv-print');
    cell.style.width = width + 'px';
    cell.style.height = height + 'px';
    var fits = function (size) {
      restoreOriginal();
      cell.style.fontSize = size + 'px';
      layoutNotes();
      var range = document.createRange();
      range.selectNodeContents(cell);
      return range.getBoundingClientRect().left >= cell.getBoundingClientRect().left - 0.5;
    };
    // Whole pixels: the characters' advances are whole pixels too.
    var low = 6, high = 72;
    while (high - low > 1) {
      var size = Math.floor((low + high) / 2);
      if (fits(size)) low = size; else high = size;
    }
    fits(low);
    return true;
  };

  window.__quvoScreen = function () {
    if (!printing) return;
    printing = false;
    root.classList.remove('qv-print');
    cell.style.width = '';
    cell.style.fontSize = '';
    restoreOriginal();
    screenLayout();
    window.scrollTo(window.__quvoScrollX || 0, 0);
  };

  // A step along the reading direction: +1 on (to the left), -1 back. True when the
  // page moved, false at its end.
  window.__quvoStep = function (direction) {
    var before = viewport.scrollLeft;
    viewport.scrollLeft = before - direction * Math.max(40, viewport.clientWidth * 0.85);
    return Math.abs(viewport.scrollLeft - before) > 0.5;
  };
  window.__quvoEdge = function (end) {
    viewport.scrollLeft = end ? -viewport.scrollWidth : 0;
  };

  // ---- The page ----------------------------------------------------------------------

  function textCell() {
    var table = document.querySelector('table');
    if (!table || !table.rows.length) return null;
    var cells = Array.prototype.slice.call(table.rows[0].cells);
    var sizes = cells.map(countChars);
    var chosen = -1;
    if (look.page) chosen = sizes.indexOf(look.page.chars);
    report.matched = chosen >= 0;
    if (chosen < 0) {
      for (var k = 0; k < cells.length; k++) if (sizes[k] > 0 && (chosen < 0 || sizes[k] >= sizes[chosen])) chosen = k;
    }
    if (chosen < 0) return null;
    cells.forEach(function (c, k) {
      if (k !== chosen && sizes[k] === 0) c.classList.add('qv-aside');
    });
    return cells[chosen];
  }

  try {
    cell = textCell();
    if (cell) {
      report.cell = true;
      cell.classList.add('qv-text');
      if (look.page && report.matched) applyPrintedLines(look.page);
      if (look.vertical) {
        original = cell.cloneNode(true);
        screenLayout();
        var lastHeight = window.innerHeight, timer = 0;
        window.addEventListener('resize', function () {
          if (printing || window.innerHeight === lastHeight) return;
          lastHeight = window.innerHeight;
          clearTimeout(timer);
          timer = setTimeout(function () {
            restoreOriginal();
            screenLayout();
            showHit();
          }, 150);
        });
        window.addEventListener('hashchange', showHitAfterFrame);
        window.addEventListener('load', showHitAfterFrame);
      }
    }
  } finally {
    root.classList.remove('qv-pending');
  }
  if (look.vertical && cell) showHit();
})();
