'use strict';
// Helpers that write a builder source folder: category/book/volume.txt texts
// with "---" page breaks and 【…】 annotations, and variants.txt.
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const os = require('os');

// A text line as the builder reads it: brackets of our own annotation marker
// are replaced, and a line that would read as a directive, comment or page
// break is shifted by an ideographic space.
function cleanText(text) {
  let line = String(text).replace(/[\r\n]+/g, ' ').replace(/【/g, '〖').replace(/】/g, '〗').trim();
  if (/^[#@]/.test(line) || /^-{3,}\s*$/.test(line)) line = '\u3000' + line;
  return line;
}

function note(text) {
  const t = cleanText(text);
  return t ? '【' + t + '】' : '';
}

// Packs items (arrays of lines) onto pages of about maxChars characters; an
// item longer than a page is split between its lines.
function paginate(items, maxChars) {
  const pages = [];
  let page = [];
  let size = 0;
  const flush = () => {
    if (page.length) pages.push(page);
    page = [];
    size = 0;
  };
  for (const item of items) {
    const itemSize = item.reduce((n, l) => n + [...l].length, 0);
    if (size > 0 && size + itemSize > maxChars) flush();
    for (const line of item) {
      const n = [...line].length;
      if (size > 0 && size + n > maxChars && itemSize > maxChars) flush();
      page.push(line);
      size += n;
    }
    page.push('');
  }
  flush();
  return pages.map((p) => {
    while (p.length && p[p.length - 1] === '') p.pop();
    return p;
  });
}

// Empties the output folder, refusing one that does not look like a source
// folder written by these scripts.
function freshFolder(out) {
  if (fs.existsSync(out) && fs.readdirSync(out).length > 0 && !fs.existsSync(path.join(out, 'variants.txt'))) {
    console.error(`${out} is not empty and holds no variants.txt; not replaced`);
    process.exit(1);
  }
  fs.rmSync(out, { recursive: true, force: true });
}

function folderName(n, name) {
  return String(n).padStart(2, '0') + ' ' + name;
}

// Writes one volume file; pages are arrays of lines.
function writeVolume(file, pages, options = {}) {
  const out = [];
  if (options.firstPage !== undefined) out.push('@first-page ' + options.firstPage);
  if (options.title) out.push('@title ' + options.title);
  pages.forEach((lines, k) => {
    if (k > 0) out.push('---');
    out.push(...lines);
  });
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, out.join('\n') + '\n');
}

// Pairs of equivalent characters from the OpenCC character dictionaries, one
// line per dictionary entry (the builder merges lines that share a character).
function openccPairs() {
  const dicts = ['STCharacters', 'TSCharacters', 'JPVariants', 'TWVariants', 'HKVariants'];
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quvo-opencc-'));
  const lines = [];
  try {
    for (const d of dicts) {
      const out = path.join(tmp, d + '.txt');
      execFileSync('opencc_dict', ['-i', `/usr/share/opencc/${d}.ocd2`, '-o', out, '-f', 'ocd2', '-t', 'text']);
      for (const line of fs.readFileSync(out, 'utf8').split('\n')) {
        const chars = [...line.replace(/[\s]+/g, '')];
        if (chars.length > 1) lines.push(chars);
      }
    }
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  return lines;
}

// variants.txt from the pairs; keep(chars) chooses the lines to write. The groups of
// extraFile (our own list, same format, # comments) follow when it is given.
function writeVariants(file, keep = () => true, extraFile = null) {
  const lines = openccPairs().filter(keep).map((chars) => chars.join(' '));
  let source = 'the OpenCC dictionaries';
  if (extraFile) {
    lines.push(...fs.readFileSync(extraFile, 'utf8').split('\n')
      .filter((line) => line.trim() !== '' && !line.startsWith('#')));
    source += ' and quvo\'s list of classical variants';
  }
  fs.writeFileSync(file, `# Equivalent characters, one group a line (from ${source})\n` +
    lines.join('\n') + '\n');
  return lines.length;
}

module.exports = { cleanText, note, paginate, freshFolder, folderName, writeVolume, writeVariants };
