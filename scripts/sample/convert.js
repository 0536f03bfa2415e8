'use strict';
// Arranges the texts of the npm package chinese-poetry as a classical
// collection in the builder's source layout: node convert.js OUTPUT_FOLDER
const fs = require('fs');
const path = require('path');
const { note, paginate, freshFolder, folderName, writeVolume, writeVariants, cleanText } = require('./layout');

const out = process.argv[2];
if (!out) {
  console.error('usage: node convert.js OUTPUT_FOLDER');
  process.exit(2);
}
const dist = path.join(path.dirname(require.resolve('chinese-poetry/package.json')), 'dist');
const load = (f) => JSON.parse(fs.readFileSync(path.join(dist, f), 'utf8'));
const numbered = (folder, re) => fs.readdirSync(path.join(dist, folder)).filter((f) => re.test(f))
  .sort((a, b) => Number(a.match(re)[1]) - Number(b.match(re)[1]));
const PAGE = 320;  // characters on a page, about a printed page of a classical edition
const chineseNumber = (n) => {
  const d = '〇一二三四五六七八九';
  if (n < 10) return d[n];
  if (n < 20) return '十' + (n % 10 ? d[n % 10] : '');
  if (n < 100) return d[Math.floor(n / 10)] + '十' + (n % 10 ? d[n % 10] : '');
  return String(n).split('').map((c) => d[c]).join('');
};

freshFolder(out);
let volumes = 0;
let category = 0;
let book = 0;
let categoryName = '';
let bookName = '';
const startCategory = (name) => { categoryName = folderName(++category, name); book = 0; };
const startBook = (name) => { bookName = folderName(++book, name); volumes = 0; };
const volume = (name, items, options = {}) => {
  const pages = paginate(items, options.page || PAGE);
  writeVolume(path.join(out, categoryName, bookName, folderName(++volumes, name) + '.txt'), pages, options);
};
const list = (x) => (Array.isArray(x) ? x : x ? [x] : []);
// A poem: its title with the author in small type, its lines, its notes.
const poem = (title, author, lines, notes = []) => [
  cleanText(title || '無題') + (author ? note(author) : ''),
  ...list(lines).map(cleanText).filter(Boolean),
  ...list(notes).filter((n) => typeof n === 'string' && n.trim()).map(note),
];

// 詩經
startCategory('詩經');
const shijing = load('shijing/shijing.json');
const chapterBook = { 国风: '國風', 小雅: '小雅', 大雅: '大雅', 周颂: '頌', 鲁颂: '頌', 商颂: '頌' };
for (const b of ['國風', '小雅', '大雅', '頌']) {
  startBook(b);
  const sections = [...new Set(shijing.filter((p) => chapterBook[p.chapter] === b).map((p) => p.section))];
  for (const s of sections) {
    volume(s, shijing.filter((p) => p.section === s).map((p) => poem(p.title, '', p.content)));
  }
}

// 楚辭
startCategory('楚辭');
startBook('楚辭');
const chuci = load('chuci/chuci.json');
for (const s of [...new Set(chuci.map((p) => p.section))]) {
  volume(s, chuci.filter((p) => p.section === s).map((p) => poem(p.title, p.author, p.content)));
}

// 四書
startCategory('四書');
startBook('論語');
for (const c of load('lunyu/lunyu.json')) volume(c.chapter, c.paragraphs.map((p) => [cleanText(p)]));
for (const [file, name] of [['daxue', '大學'], ['zhongyong', '中庸']]) {
  startBook(name);
  volume(name, load(`sishuwujing/${file}.json`).paragraphs.map((p) => [cleanText(p)]));
}
startBook('孟子');
for (const c of load('sishuwujing/mengzi.json')) volume(c.chapter, c.paragraphs.map((p) => [cleanText(p)]));

// 蒙學
startCategory('蒙學');
for (const [file, name] of [['sanzijing-traditional', '三字經'], ['baijiaxing', '百家姓'],
  ['qianziwen', '千字文'], ['zhuzijiaxun', '朱子家訓']]) {
  const j = load(`mengxue/${file}.json`);
  startBook(name);
  volume(name, [[note(j.author || '')].filter(Boolean), ...j.paragraphs.map((p) => [cleanText(p)])]);
}
startBook('弟子規');
for (const c of load('mengxue/dizigui.json').content) volume(c.chapter, c.paragraphs.map((p) => [cleanText(p)]));
startBook('千家詩');
for (const t of load('mengxue/qianjiashi.json').content) {
  volume(t.type, t.content.map((p) => poem(p.chapter, p.author, p.paragraphs)));
}
startBook('幼學瓊林');
for (const t of load('mengxue/youxueqionglin.json').content) {
  volume(t.title, t.content.map((c) => [cleanText(c.chapter), ...c.paragraphs.map(cleanText)]));
}
startBook('聲律啓蒙');
for (const t of load('mengxue/shenglvqimeng.json').content) {
  volume(t.title, t.content.map((c) => [cleanText(c.chapter), ...c.paragraphs.map(cleanText)]));
}
startBook('增廣賢文');
for (const c of load('mengxue/zengguangxianwen.json').content) volume(c.chapter, c.paragraphs.map((p) => [cleanText(p)]));
startBook('文字蒙求');
for (const c of load('mengxue/wenzimengqiu.json').content) volume(c.title, c.paragraphs.map((p) => [cleanText(p)]));
startBook('古文觀止');
for (const t of load('mengxue/guwenguanzhi.json').content) {
  volume(t.title, t.content.map((c) => [cleanText(c.chapter) + note([c.source, c.author].filter(Boolean).join(' ')),
    ...c.paragraphs.map(cleanText)]));
}

// 唐詩
startCategory('唐詩');
startBook('御定全唐詩');
for (const f of numbered('yudingquantangshi/json', /^(\d+)\.json$/)) {
  const poems = load(`yudingquantangshi/json/${f}`);
  let author = '';
  volume(poems[0] && poems[0].volume ? poems[0].volume : '卷' + chineseNumber(Number(f.slice(0, 3))),
    poems.map((p) => {
      const bio = p.author !== author && p.biography ? [note(p.biography)] : [];
      author = p.author;
      return [...bio, ...poem(p.title, p.author, p.paragraphs, p.notes || [])];
    }));
}
startBook('全唐詩');
for (const f of numbered('quantangshi', /^poet\.tang\.(\d+)\.json$/)) {
  const n = Number(f.match(/(\d+)/)[1]);
  volume(`第${n + 1}至${n + 1000}首`, load(`quantangshi/${f}`).map((p) => poem(p.title, p.author, p.paragraphs)));
}
startBook('唐詩三百首');
for (const t of load('mengxue/tangshisanbaishou.json').content) {
  volume(t.type, t.content.map((p) => poem(p.chapter + (p.subchapter ? ' ' + p.subchapter : ''), p.author,
    p.paragraphs)));
}
startBook('水墨唐詩');
volume('水墨唐詩', load('shuimotangshi/shuimotangshi.json').map((p) => poem(p.title, p.author, p.paragraphs,
  [p.prologue])));

// 五代詞
startCategory('五代詞');
startBook('花間集');
for (const f of numbered('wudaishici/huajianji', /^huajianji-(\d+|x)-/).concat()) {
  const k = f.match(/-(\d+|x)-/)[1];
  const name = k === '0' ? '敘' : k === 'x' ? '卷十' : '卷' + chineseNumber(Number(k));
  volume(name, load(`wudaishici/huajianji/${f}`).map((p) => poem(p.title || p.rhythmic, p.author, p.paragraphs,
    p.notes)));
}
startBook('南唐二主詞');
volume('南唐二主詞', load('wudaishici/nantang/poetrys.json').map((p) => poem(p.title || p.rhythmic, p.author,
  p.paragraphs, p.notes)));

// 宋詩
startCategory('宋詩');
startBook('全宋詩');
for (const f of numbered('quantangshi', /^poet\.song\.(\d+)\.json$/)) {
  const n = Number(f.match(/(\d+)/)[1]);
  volume(`第${n + 1}至${n + 1000}首`, load(`quantangshi/${f}`).map((p) => poem(p.title, p.author, p.paragraphs)));
}

// 宋詞
startCategory('宋詞');
startBook('全宋詞');
for (const f of numbered('songci', /^ci\.song\.(\d+)\.json$/)) {
  const n = Number(f.match(/(\d+)/)[1]);
  volume(`第${n + 1}至${n + 1000}首`, load(`songci/${f}`).map((p) => poem(p.rhythmic, p.author, p.paragraphs)));
}

// 元曲
startCategory('元曲');
startBook('元曲');
const yuanqu = load('yuanqu/yuanqu.json');
for (let k = 0; k < yuanqu.length; k += 500) {
  volume(`第${k + 1}至${Math.min(k + 500, yuanqu.length)}首`,
    yuanqu.slice(k, k + 500).map((p) => poem(p.title, p.author, p.paragraphs)));
}

// 歷代雜著
startCategory('歷代雜著');
startBook('曹操詩集');
volume('曹操詩集', load('caocaoshiji/caocao.json').map((p) => poem(p.title, '', p.paragraphs)));
startBook('納蘭詞');
volume('納蘭詞', load('nalanxingde/纳兰性德诗集.json').map((p) => poem(p.title, p.author, p.para)));
startBook('幽夢影');
volume('幽夢影', load('youmengying/youmengying.json').map((p) => [cleanText(p.content), ...list(p.comment).map(note)]));

const lines = writeVariants(path.join(out, 'variants.txt'));
console.log(`sample source written to ${out}: ${category} categories, ${lines} variant lines`);
