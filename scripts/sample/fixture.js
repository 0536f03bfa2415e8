'use strict';
// Writes the source of the test fixture collection (tests/fixtures/source).
// Run once by hand when the fixture changes: node scripts/sample/fixture.js OUT
const fs = require('fs');
const path = require('path');
const { note, paginate, freshFolder, folderName, writeVolume, writeVariants, cleanText } = require('./layout');

const out = process.argv[2];
if (!out) {
  console.error('usage: node fixture.js OUTPUT_FOLDER');
  process.exit(2);
}
const dist = path.join(__dirname, '../../node_modules/chinese-poetry/dist');
const load = (f) => JSON.parse(fs.readFileSync(path.join(dist, f), 'utf8'));
freshFolder(out);
const texts = [];
const volume = (cat, book, vol, pages, options) => {
  writeVolume(path.join(out, cat, book, vol + '.txt'), pages, options);
  texts.push(...pages.flat());
};

// 1 詩經: one poem a page, books by chapter, volumes by section.
const shijing = load('shijing/shijing.json');
const chapters = { 国风: '國風', 小雅: '小雅', 大雅: '大雅', 周颂: '頌', 鲁颂: '頌', 商颂: '頌' };
const books = [...new Set(Object.values(chapters))];
const sections = [...new Set(shijing.map((p) => p.chapter + '/' + p.section))];
const sectionNo = {};
for (const s of sections) {
  const book = chapters[s.split('/')[0]];
  sectionNo[book] = (sectionNo[book] || 0) + 1;
  const poems = shijing.filter((p) => p.chapter + '/' + p.section === s);
  volume(folderName(1, '詩經'), folderName(books.indexOf(book) + 1, book),
    folderName(sectionNo[book], s.split('/')[1]),
    poems.map((p) => [cleanText(p.title), ...p.content.map(cleanText)]));
}

// 2 四書: 論語 one paragraph a page; 大學 and 中庸 packed.
const lunyu = load('lunyu/lunyu.json');
lunyu.forEach((c, k) => volume(folderName(2, '四書'), folderName(1, '論語'), folderName(k + 1, c.chapter),
  c.paragraphs.map((p) => [cleanText(p)])));
for (const [n, file, name] of [[2, 'daxue', '大學'], [3, 'zhongyong', '中庸']]) {
  const j = load(`sishuwujing/${file}.json`);
  volume(folderName(2, '四書'), folderName(n, name), folderName(1, name),
    paginate(j.paragraphs.map((p) => [cleanText(p)]), 1200));
}

// 3 蒙學: 千字文 on twelve pages numbered from 5; 三字經.
const qzw = load('mengxue/qianziwen.json').paragraphs.map(cleanText);
const qzwPages = [];
for (let k = 0; k < 12; ++k) qzwPages.push(qzw.slice(k * 21, (k + 1) * 21));
volume(folderName(3, '蒙學'), folderName(1, '千字文'), folderName(1, '千字文'), qzwPages, { firstPage: 5 });
const szj = load('mengxue/sanzijing-traditional.json').paragraphs.map(cleanText);
volume(folderName(3, '蒙學'), folderName(2, '三字經'), folderName(1, '三字經'),
  paginate(szj.map((l) => [l]), 120));

// 4 唐詩: 唐詩三百首, the author as an annotation after the title.
const tssb = load('mengxue/tangshisanbaishou.json');
tssb.content.slice(0, 3).forEach((type, k) => volume(folderName(4, '唐詩'), folderName(1, '唐詩三百首'),
  folderName(k + 1, type.type), type.content.map((p) =>
    [cleanText(p.chapter) + note(p.author), ...p.paragraphs.map(cleanText)])));

// 5 詞: 花間集, the notes as annotations after each line group.
for (const k of [1, 2]) {
  const juan = load(`wudaishici/huajianji/huajianji-${k}-juan.json`);
  volume(folderName(5, '詞'), folderName(1, '花間集'), folderName(k, '卷' + '一二'[k - 1]),
    juan.map((p) => [cleanText(p.title) + note(p.author), ...p.paragraphs.map(cleanText),
      ...p.notes.filter((x) => x.trim()).map(note)]));
}

// 6 附錄: pages made for the tests (see tests/fixtures/README.md).
volume(folderName(6, '附錄'), folderName(1, '檢索例'), folderName(1, '例頁'), [
  ['明月照高樓，流光正徘徊。', '明月何皎皎，照我羅床幃。', '明月出天山，蒼茫雲海間。'],
  ['𠀋𡨸【𪚥者，四龍也】', '𠀋字在此頁。'],
  ['关关雎鸠，在河之洲。', '關關雎鳩，在河之洲。【简繁二體】'],
  ['子曰：<仁> & 義【注：<禮>】'],
]);
volume(folderName(6, '附錄'), folderName(2, '空白'), folderName(1, '空白頁'), [['首頁'], [], ['末頁']]);

const present = new Set([...texts.join('')]);
const groups = writeVariants(path.join(out, 'variants.txt'), (chars) => chars.some((c) => present.has(c)));
console.log(`fixture source written to ${out} (${groups} variant lines)`);
