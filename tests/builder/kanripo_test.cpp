// Kanseki Repository texts: mandoku juan files, clone folders, and the source
// that puts them beside our own folder layout.
#include <gtest/gtest.h>

#include "catalog/contentsmodel.h"
#include "catalog/searchresults.h"
#include "text/codeconverter.h"
#include "search/index.h"
#include "tests/builder/testfolder.h"
#include "tools/builder/buildcommand.h"
#include "tools/builder/kanripocatalog.h"
#include "tools/builder/kanriposource.h"
#include "tools/builder/sourcereader.h"

namespace {

namespace fs = std::filesystem;

// Text ID, juan and title prefix handed to most of the parses below. Page names and titles in the
// expectations come from these, not from the parsed text, so a page marked <pb:X_Y_1-1a> is still
// titled 孟子 卷1.
const JuanNames kNames{"KR1h0002", "001", "孟子 卷1"};

// A page as one line: number, title, then m[main] and a[note] segments; a
// placeholder's code shows as {CODE}.
std::string Describe(const CollectionPage& page) {
    std::string out = std::to_string(page.pageNumber) + " " + page.title + ":";
    for (const PageSegment& s : page.segments) {
        std::string text;
        // Going byte by byte is sound in UTF-8, because the bytes of a multi-byte character are
        // all 0x80 or above and cannot be mistaken for the \x01 and \x02 that enclose a
        // placeholder's code.
        for (char c : s.text)
            text += c == '\x01' ? std::string("{") : c == '\x02' ? std::string("}") : std::string(1, c);
        // Two segments of one type in a row would show as two brackets, so the expected strings
        // also fix where the parser joins and splits segments.
        out += (s.type == SegmentType::kMain ? " m[" : " a[") + text + "]";
    }
    return out;
}

struct Parsed {
    std::vector<std::string> pages;
    std::vector<std::string> warnings;
};

// Parses with kNames and hands the warnings back unchecked, for tests that expect some. Pages() is
// the stricter form.
Parsed Parse(const std::string& text) {
    std::vector<CollectionPage> pages;
    Parsed parsed;
    std::string error;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one. After a failure the caller still gets whatever pages
    // were filled in.
    EXPECT_TRUE(ParseJuan(text, "j.txt", kNames, pages, parsed.warnings, error)) << error;
    for (const CollectionPage& page : pages) parsed.pages.push_back(Describe(page));
    return parsed;
}

// Besides returning the pages it requires that parsing gave no warning, so each text passed
// through here is also checked to be accepted markup.
std::vector<std::string> Pages(const std::string& text) {
    Parsed parsed = Parse(text);
    EXPECT_EQ(parsed.warnings, std::vector<std::string>{}) << text;
    return parsed.pages;
}

}  // namespace

TEST(JuanText, PageMarkersStartPagesWithTheirLabelsInTheTitle) {
    // None of these header lines may turn up in a page, and the #+TITLE does not supply the page
    // title either.
    const std::string header = "# -*- mode: mandoku-view; -*-\n#+TITLE: 孟子\n#+PROPERTY: JUAN 1\n";
    EXPECT_EQ(Pages(header + "<pb:KR1h0002_SBCK_001-1a>¶\n孟子¶\n<pb:KR1h0002_SBCK_001-1b>¶\n見王¶\n"),
              (std::vector<std::string>{"1 孟子 卷1 1a (SBCK): m[孟子]", "2 孟子 卷1 1b (SBCK): m[見王]"}));
    // A marker in the middle of a line; text before the first marker joins the first page.
    EXPECT_EQ(
        Pages("序¶\n<pb:KR2a0001_tls_100-1a>¶\n甲乙。<pb:KR2a0001_tls_100-2a>丙丁，¶\n"),
        (std::vector<std::string>{"1 孟子 卷1 1a (tls): m[序甲乙。]", "2 孟子 卷1 2a (tls): m[丙丁，]"}));
    // Empty pages count; a label without the usual shape is shown whole.
    EXPECT_EQ(Pages("<pb:X_Y_1-1a>¶\n<pb:X_Y_1-1b>¶\n甲\n<pb:odd>乙"),
              (std::vector<std::string>{"1 孟子 卷1 1a (Y):", "2 孟子 卷1 1b (Y): m[甲]",
                                        "3 孟子 卷1 odd: m[乙]"}));
    // Without any marker the juan is one page without a label.
    EXPECT_EQ(Pages("#+TITLE: 孟子\n甲\n"), (std::vector<std::string>{"1 孟子 卷1: m[甲]"}));
}

TEST(JuanText, PagesAreNamedByTextJuanAndNumber) {
    std::vector<CollectionPage> pages;
    std::vector<std::string> warnings;
    std::string error;
    // Markers need no line of their own: the two here follow each other within one line.
    // ASSERT_TRUE stops the test before the pages are indexed.
    ASSERT_TRUE(ParseJuan("<pb:a-1a>甲<pb:a-1b>乙", "j.txt", kNames, pages, warnings, error)) << error;
    ASSERT_EQ(pages.size(), 2u);
    // The file number is the page's position in the juan, counted from 1 and padded to four
    // digits. The marker's label (1a, 1b) plays no part in it.
    EXPECT_EQ(pages[0].name, "\\KR1h0002\\001\\0001.htm");
    EXPECT_EQ(pages[1].name, "\\KR1h0002\\001\\0002.htm");
    EXPECT_EQ(pages[1].pageNumber, 2);
}

TEST(JuanText, LinesJoinAndBlankLinesEndParagraphs) {
    struct Case {
        const char* text;
        const char* page;
    } cases[] = {
        {"甲乙¶\n丙丁¶\n", "m[甲乙丙丁]"},  // a word over a printed line end stays whole
        {"甲乙\n丙丁\n", "m[甲乙丙丁]"},    // so does one over an editorial wrap
        {"舉風后、¶力牧、¶常先", "m[舉風后、力牧、常先]"},
        {"甲¶\n\n乙¶\n¶\n　¶\n  \n丙", "m[甲\n乙\n丙]"},     // blank lines, however many, make one break
        {"\n\n甲\n\n", "m[甲]"},                             // none at the start or end of a page
        {"甲¶\n# src: a comment\n乙", "m[甲乙]"},            // comment lines are not there
        {"　　甲　乙¶\n", "m[　　甲　乙]"},                  // full-width spaces stay
        {"甲\n** 《乾第一》\n乙", "m[甲\n《乾第一》\n乙]"},  // a headline is a paragraph of its own
        {"*** 2.1　《三代世表》　　\n\n　　¶\n甲", "m[2.1　《三代世表》\n甲]"},
    };
    for (const Case& c : cases) {
        // The marker in front gives every case one labelled page: a_B_1-1a becomes "1a (B)". It
        // also puts a case's leading blank lines at the start of a page, where they must not make
        // a break.
        EXPECT_EQ(Pages(std::string("<pb:a_B_1-1a>¶\n") + c.text),
                  std::vector<std::string>{std::string("1 孟子 卷1 1a (B): ") + c.page})
            << c.text;
    }
}

TEST(JuanText, NotesAreAnnotationsThatRunOverLinesParagraphsAndPages) {
    struct Case {
        const char* text;
        // One string for each page, so a case with two entries also checks how a note is divided
        // at a page marker.
        std::vector<std::string> pages;
    } cases[] = {
        {"王(魏惠/王也)曰", {"1 T: m[王] a[魏惠王也] m[曰]"}},  // "/" splits the small columns only
        {"王(魏惠¶\n王也)曰", {"1 T: m[王] a[魏惠王也] m[曰]"}},
        // Notes that touch once the lines are joined are one note.
        {"曰(辭也叟/長老之稱)¶\n(也猶父也)孟子", {"1 T: m[曰] a[辭也叟長老之稱也猶父也] m[孟子]"}},
        // A blank line inside a note breaks the note; between two notes it parts them.
        {"甲(注一\n\n注二)乙", {"1 T: m[甲] a[注一\n注二] m[乙]"}},
        {"甲(注一)\n\n(注二)乙", {"1 T: m[甲] a[注一] m[\n] a[注二] m[乙]"}},
        // A note goes on over a page marker: closed at the page end, opened again.
        {"<pb:x-1a>甲(注一¶\n<pb:x-1b>¶\n注二)乙", {"1 T: m[甲] a[注一]", "2 T: a[注二] m[乙]"}},
        {"(/)甲(注)", {"1 T: m[甲] a[注]"}},
        // A headline inside a note is main text; the note goes on after it.
        {"(注一\n* 題\n注二)", {"1 T: a[注一] m[\n題\n] a[注二]"}},
        // Described characters are text, parentheses and all.
        {"甲(字次[孑*(焉-正+?)]孔/子)乙[車*犬]", {"1 T: m[甲] a[字次[孑*(焉-正+?)]孔子] m[乙[車*犬]]"}},
        // Outside a note "/" and a lone "[" or "<" are text.
        {"甲/乙[丙<丁", {"1 T: m[甲/乙[丙<丁]"}},
        // Characters outside Unicode keep their code.
        {"甲&KR0008;乙(注&KR1007;)&amp", {"1 T: m[甲{KR0008}乙] a[注{KR1007}] m[&amp]"}},
    };
    for (const Case& c : cases) {
        std::vector<CollectionPage> pages;
        std::vector<std::string> warnings;
        std::string error;
        ASSERT_TRUE(ParseJuan(c.text, "j.txt", {"KR1a0001", "001", "T"}, pages, warnings, error)) << error;
        std::vector<std::string> described;
        for (CollectionPage& page : pages) {
            // Overwrites the title so that the label from a marker such as <pb:x-1a> drops out and
            // cases with and without markers can be written alike. The page number is still
            // compared.
            page.title = "T";
            described.push_back(Describe(page));
        }
        EXPECT_EQ(described, c.pages) << c.text;
        // Lone "[" and "<", an unfinished "&amp" and codes outside Unicode are all accepted
        // silently, unlike the markup in UnknownMarkupWarnsWithFileAndLine.
        EXPECT_EQ(warnings, std::vector<std::string>{}) << c.text;
    }
}

TEST(JuanText, PrintedLinesHeadlinesAndNoteSplitsAreKeptByCharacter) {
    std::vector<CollectionPage> pages;
    std::vector<std::string> warnings;
    std::string error;
    // Character offsets on the first page, from 0: 孟子見梁 0-3, 惠王 4-5, 梁惠王者魏 6-10, 惠王也 11-13, 王曰叟
    // 14-16, 不逺 17-18, 題 19, 甲乙丙 20-22. The checks below use these numbers.
    ASSERT_TRUE(ParseJuan("<pb:X_S_1-1a>¶\n孟子見梁¶\n惠王(梁惠王者魏/惠王也)王曰叟¶\n不逺¶\n\n*** 題¶\n甲(乙/丙)¶\n"
                          "<pb:X_S_1-1b>¶\n丁¶\n",
                          "j.txt", kNames, pages, warnings, error))
        << error;
    ASSERT_EQ(pages.size(), 2u);
    const PrintedLinesTag& lines = pages[0].lines;
    // Only text is counted, main and note alike: 4+2+5+3+3+2+1+3 = 23. The ¶ signs, parentheses,
    // "/", headline stars and the breaks between paragraphs add nothing, so an offset must not be
    // taken as an index into the segment text, which does hold paragraph breaks.
    EXPECT_EQ(lines.chars, 23u);
    // A line that ends a paragraph or the page needs no break of its own.
    EXPECT_EQ(lines.breaks, (std::vector<uint32_t>{4, 17}));
    // Start and end with the end excluded: the one character 題 at 19 gives {19, 20}.
    EXPECT_EQ(lines.headlines, (std::vector<std::pair<uint32_t, uint32_t>>{{19, 20}}));
    // Each split is the offset of the first character after the "/": 惠 at 11 in the first note, 丙
    // at 22 in the second.
    EXPECT_EQ(lines.noteSplits, (std::vector<uint32_t>{11, 22}));
    EXPECT_EQ(pages[1].lines.chars, 1u);
    // A page of a single printed line, with no headline or split note, has nothing to record
    // beyond its character count.
    EXPECT_FALSE(pages[1].lines.HasLayout());
    // The stored page's text cell counts as many characters as the parser did.
    EXPECT_EQ(TextCellChars(RenderStoredPage(pages[0]), pages[0].pageNumber), lines.chars);
}

TEST(JuanText, UnknownMarkupWarnsWithFileAndLine) {
    struct Case {
        const char* text;
        const char* page;
        // The line number is where the trouble starts. For an unclosed note that is the line of
        // its "(", 2 in the case below, not the end of the juan where it is noticed.
        std::vector<std::string> warnings;
    } cases[] = {
        {"甲\n乙<md:x>丙", "m[甲乙丙]", {"j.txt:2: unknown markup <md:x> dropped"}},
        {"甲)乙", "m[甲乙]", {"j.txt:1: \")\" without an opening \"(\" dropped"}},
        {"(甲(乙)丙)丁", "a[甲(乙)丙] m[丁]", {"j.txt:1: \"(\" inside a note kept as text"}},
        {"甲\n(乙\n丙",
         "m[甲] a[乙丙]",
         {"j.txt:2: the note opened here is not closed before the end of the juan"}},
        {"甲\x01乙\x02丙", "m[甲乙丙]", {"j.txt:1: control characters dropped"}},
        {"* 題(注\n甲",
         "m[題] a[注] m[\n甲]",
         {"j.txt:1: a note in a headline is not closed there; it ends with the line"}},
        {"<pb:>甲", "m[甲]", {"j.txt:1: a page marker without a label"}},
    };
    for (const Case& c : cases) {
        // Parse() also expects success, so each of these is a fault the parser recovers from: the
        // juan is still read and the rest of its text kept.
        Parsed parsed = Parse(c.text);
        // Must be an ASSERT, because the next check reads pages[0].
        ASSERT_EQ(parsed.pages.size(), 1u) << c.text;
        // No label follows the title: the texts have no marker, or in the last case one with an
        // empty label, which counts as none.
        EXPECT_EQ(parsed.pages[0], std::string("1 孟子 卷1: ") + c.page) << c.text;
        EXPECT_EQ(parsed.warnings, c.warnings) << c.text;
    }
}

TEST(JuanText, TextThatCannotBeReadIsAnError) {
    std::vector<CollectionPage> pages;
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_FALSE(ParseJuan("甲\n乙\xFF\n", "j.txt", kNames, pages, warnings, error));
    // The byte is counted from 0 over the whole text and not within the line: 甲 takes bytes 0-2,
    // the line feed 3, 乙 4-6, so \xFF is byte 7. The line is counted from 1.
    EXPECT_EQ(error, "j.txt:2: invalid UTF-8 (byte 7)");
    std::string many;
    // One marker more than the limit. Empty pages count, so no text is needed to reach it.
    for (int i = 0; i < 65536; ++i) many += "<pb:a-1>";
    EXPECT_FALSE(ParseJuan(many, "j.txt", kNames, pages, warnings, error));
    EXPECT_EQ(error, "j.txt: 65536 pages, more than the 65535 a juan can number");
}

TEST(JuanText, HeaderGivesTitleAndFirstHeadings) {
    struct Case {
        const char* text;
        const char* title;
        const char* heading;
        // A lone page marker is enough for true, since an empty page counts as a page. Comments, a
        // title and a bare ¶ give false, and ReadSource then skips the juan with a warning.
        bool hasText;
    } cases[] = {
        {"#+TITLE: 孟子\n#+PROPERTY: JUAN 1\n<pb:a-1a>¶\n孟子卷第一¶\n", "孟子", "", true},
        {"#+TITLE: 周易\n<pb:a-1a>¶\n** 《乾第一》\n\n䷀乾下乾上\n* 後\n", "周易", "《乾第一》", true},
        // The last of a first run of headings names the juan; later ones do not.
        {"#+TITLE: 史記\n<pb:a-1a>¶\n** 2 表\n*** 2.1　《三代世表》　　　　\n\n　　¶\n甲\n** 3\n", "史記",
         "2.1　《三代世表》", true},
        {"#+TITLE: 史記\n** 1 紀\n\n1.1《五帝本紀》\n\n** 1.2\n", "史記", "1 紀", true},
        {"#+TITLE:  書&KR0008;名 \n*  &KR1; <pb:x>題¶\n", "書〓名", "〓 題", true},
        {"# only\n#+TITLE: 空\n\n¶\n", "空", "", false},
        {"<pb:a-1a>¶\n", "", "", true},
    };
    for (const Case& c : cases) {
        // Works on the raw text without ParseJuan. A character outside Unicode comes out as a
        // plain 〓 here, while a parsed page keeps its code.
        JuanHeader header = ScanJuanHeader(c.text);
        EXPECT_EQ(header.title, c.title) << c.text;
        EXPECT_EQ(header.heading, c.heading) << c.text;
        EXPECT_EQ(header.hasText, c.hasText) << c.text;
    }
}

TEST(JuanText, FileNamesAndCatalogNames) {
    std::string id, juan;
    // The ID may end in a letter and the juan may have more than three digits, as the second name
    // shows. Both parts come back as written, leading zeros included.
    EXPECT_TRUE(SplitJuanFileName("KR1h0002_001.txt", id, juan));
    EXPECT_EQ(id + " " + juan, "KR1h0002 001");
    EXPECT_TRUE(SplitJuanFileName("KR6q0001a_1000.txt", id, juan));
    EXPECT_EQ(id + " " + juan, "KR6q0001a 1000");
    // Each name breaks one part of the pattern: the extension, a missing or empty juan, a letter
    // where a digit belongs or the reverse, the wrong case, or a stray hyphen.
    for (const char* name :
         {"Readme.org", "KR1h0002_001.org", "KR1h0002.txt", "KR1h0002_.txt", "KRxh0002_001.txt",
          "KR1H0002_001.txt", "kr1h0002_001.txt", "KR1h_001.txt", "KR1h0002_0a1.txt", "KR1h-0002_001.txt"})
        EXPECT_FALSE(SplitJuanFileName(name, id, juan)) << name;
    EXPECT_EQ(KanripoBranchName("KR1"), "經部");
    EXPECT_EQ(KanripoBranchName("KR6"), "佛部");
    // An unknown code gives an empty name and no error. ReadSource then names the branch or class
    // by its code and warns, as the KR9z0001 clone shows.
    EXPECT_EQ(KanripoBranchName("KR7"), "");
    EXPECT_EQ(KanripoClassName("KR1h"), "四書類");
    EXPECT_EQ(KanripoClassName("KR4b"), "別集類-漢六朝");
    EXPECT_EQ(KanripoClassName("KR6v"), "新編部類");
    EXPECT_EQ(KanripoClassName("KR1z"), "");
}

namespace {

// One line for each catalog record: level, name, first page + number of pages. Pages count from 1
// through the whole collection, so "4 卷1 3+2" is a juan holding pages 3 and 4.
std::vector<std::string> RecordLines(const CollectionContent& content) {
    std::vector<std::string> lines;
    for (const CatalogEntry& r : content.records)
        lines.push_back(std::to_string(r.level) + " " + r.name + " " + std::to_string(r.docID) + "+" +
                        std::to_string(r.docNo));
    return lines;
}

// Five pages in all: one in KR1a0001, three in KR1h0002 (juan 000 has one, 001 two) and one in
// KR9z0001. Beside them lie files that must add no record; changing any of this shifts the page
// numbers expected in the tests below.
void WriteClones(const fs::path& src) {
    WriteText(
        src / "KR1h0002" / "KR1h0002_001.txt",
        "#+TITLE: 孟子\n<pb:KR1h0002_SBCK_001-1a>¶\n孟子見梁惠王¶\n<pb:KR1h0002_SBCK_001-1b>¶\n王曰¶\n");
    WriteText(src / "KR1h0002" / "KR1h0002_000.txt", "#+TITLE: 孟子\n<pb:KR1h0002_SBCK_000-1a>¶\n題辭¶\n");
    WriteText(src / "KR1h0002" / "Readme.org", "#+TITLE: 孟子 / SBCK\n");
    WriteText(src / "KR1h0002" / "notes.txt", "not a juan");
    WriteText(src / "KR1a0001" / "KR1a0001_001.txt",
              "#+TITLE: 周易\n<pb:KR1a0001_tls_001-1a>¶\n** 《乾第一》\n\n乾\n");
    // Neither marker nor text, so it becomes no juan and 周易 keeps a single one.
    WriteText(src / "KR1a0001" / "KR1a0001_002.txt", "#+TITLE: 周易\n# nothing here\n\n");
    WriteText(src / "KR1a0001" / ".git" / "HEAD", "ref");
    // No title, and a branch and class outside the catalog: one file that gives three separate
    // warnings.
    WriteText(src / "KR9z0001" / "KR9z0001_010.txt", "<pb:x-1a>甲");
}

}  // namespace

TEST(KanripoSource, BranchClassTextAndJuanInCodeOrder) {
    TestFolder dir;
    WriteClones(dir / "src");
    WriteText(dir / "src" / "variants.txt", "甲 乙\n");
    CollectionContent content;
    SourceStats stats;
    std::string error;
    ASSERT_TRUE(ReadSource(dir / "src", content, stats, error)) << error;
    // A juan is named by its heading if it has one, else by 卷 and its number without leading
    // zeros: 001 gives 卷1 and 010 gives 卷10. A branch covers the pages of everything below it, so
    // 經部 is 1+4 from one page of 周易 and three of 孟子.
    EXPECT_EQ(RecordLines(content),
              (std::vector<std::string>{"1 經部 1+4", "2 易類 1+1", "3 周易 1+1", "4 《乾第一》 1+1",
                                        "2 四書類 2+3", "3 孟子 2+3", "4 卷0 2+1", "4 卷1 3+2", "1 KR9 5+1",
                                        "2 KR9z 5+1", "3 KR9z0001 5+1", "4 卷10 5+1"}));
    ASSERT_EQ(content.pages.size(), 5u);
    // Index 3 is the fourth page: 周易 has index 0, 卷0 of 孟子 index 1, and 卷1 indexes 2 and 3. The
    // file number 0002 starts anew in each juan.
    EXPECT_EQ(content.pages[3].title, "孟子 卷1 1b (SBCK)");
    EXPECT_EQ(content.pages[3].name, "\\KR1h0002\\001\\0002.htm");
    EXPECT_EQ(content.variantGroups, (std::vector<std::vector<uint32_t>>{{0x7532, 0x4E59}}));
    const std::string src = (dir / "src").string();
    // The whole list is compared, so it also proves that Readme.org and the .git folder are passed
    // over without a warning while notes.txt is reported.
    EXPECT_EQ(stats.warnings,
              (std::vector<std::string>{
                  src + "/KR1h0002/notes.txt: not a juan file (KRxxxxxx_NNN.txt), skipped",
                  src + "/KR1a0001/KR1a0001_002.txt: no page marker and no text, skipped",
                  src + "/KR9z0001/KR9z0001_010.txt: no #+TITLE line; the text is named KR9z0001",
                  src + "/KR9z0001/KR9z0001_010.txt: branch KR9 is not in the catalog; named by its code",
                  src + "/KR9z0001/KR9z0001_010.txt: class KR9z is not in the catalog; named by its code"}));
}

TEST(KanripoSource, ClonesBesideOurFoldersComeAfterThem) {
    TestFolder dir;
    WriteClones(dir / "src");
    WriteText(dir / "src" / "01 詩經" / "國風" / "周南.txt", "關關雎鳩");
    WriteText(dir / "src" / "variants.txt", "甲 乙\n");
    CollectionContent content;
    SourceStats stats;
    std::string error;
    ASSERT_TRUE(ReadSource(dir / "src", content, stats, error)) << error;
    std::vector<std::string> lines = RecordLines(content);
    // Three records of our own layout and the twelve of the clones. ASSERT, as the slice below
    // needs at least five lines.
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(
        std::vector<std::string>(lines.begin(), lines.begin() + 5),
        (std::vector<std::string>{"1 詩經 1+1", "2 國風 1+1", "3 周南 1+1", "1 經部 2+4", "2 易類 2+1"}));
    // Each kind of source keeps its own way of naming pages: numbered category, book and volume
    // for our folders, text ID and juan for clones.
    EXPECT_EQ(content.pages[0].name, "\\c01\\b001\\v001\\0001.htm");
    EXPECT_EQ(content.pages[1].title, "周易 《乾第一》 1a (tls)");
    EXPECT_EQ(content.variantGroups.size(), 1u);
    // A juan counts as a volume: 周南, one juan of 周易, two of 孟子 and one of KR9z0001. The skipped
    // juan is not counted.
    EXPECT_EQ(stats.volumes, 5u);
}

TEST(KanripoSource, AFolderThatIsOneCloneIsItsOwnSource) {
    TestFolder dir;
    WriteClones(dir / "src");
    CollectionContent content;
    SourceStats stats;
    std::string error;
    // The source is the clone folder itself, not its parent. Branch and class still appear because
    // they follow from the text ID, and pages count from 1 again.
    ASSERT_TRUE(ReadSource(dir / "src" / "KR1h0002", content, stats, error)) << error;
    EXPECT_EQ(RecordLines(content), (std::vector<std::string>{"1 經部 1+3", "2 四書類 1+3", "3 孟子 1+3",
                                                              "4 卷0 1+1", "4 卷1 2+2"}));
}

TEST(KanripoSource, BadClonesAreNamed) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        // Only a part of the error, since the full text holds the path of the test's own folder.
        const char* message;
    } cases[] = {
        {"one text twice",
         [](const fs::path& s) {
             // The two files are different juan, so it is the shared ID in two folders that is
             // refused, not a repeated file.
             WriteText(s / "a" / "KR1h0002_001.txt", "甲");
             WriteText(s / "b" / "KR1h0002_002.txt", "乙");
         },
         "/b/KR1h0002_002.txt: the text KR1h0002 is also in "},
        {"bad juan text",
         [](const fs::path& s) { WriteText(s / "KR1h0002" / "KR1h0002_001.txt", "甲\n\xFF"); },
         "KR1h0002_001.txt:2: invalid UTF-8"},
        {"no text at all", [](const fs::path& s) { WriteText(s / "KR1h0002" / "KR1h0002_001.txt", "# x\n"); },
         "no juan file with text"},
        {"bad category beside",
         [](const fs::path& s) {
             // A valid clone comes first, so that the error can only come from the file put
             // straight into a category. The variants case below is built the same way.
             WriteText(s / "KR1h0002" / "KR1h0002_001.txt", "甲");
             WriteText(s / "甲" / "卷.txt", "甲");
         },
         "a volume must lie in a book folder"},
        {"clone inside a category",
         [](const fs::path& s) { WriteText(s / "經部" / "KR1h0002" / "KR1h0002_001.txt", "甲"); },
         "/經部/KR1h0002: a Kanseki Repository clone inside a category"},
        {"bad variants",
         [](const fs::path& s) {
             WriteText(s / "KR1h0002" / "KR1h0002_001.txt", "甲");
             WriteText(s / "variants.txt", "甲 U+1\n");
         },
         "variants.txt:1: U+ needs four to six hex digits"},
    };
    for (const Case& c : cases) {
        TestFolder dir;
        fs::create_directories(dir / "src");
        c.make(dir / "src");
        CollectionContent content;
        SourceStats stats;
        std::string error;
        EXPECT_FALSE(ReadSource(dir / "src", content, stats, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

namespace {

// Runs the builder as a command line would. args is taken by value because the command wants
// writable char*; the pointers are good only until this function returns. argv has no closing null
// pointer, so its size is what marks the end.
int Build(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return RunBuildCommand(int(argv.size()), argv.data());
}

// Entry and hit count of every page where the word is found.
std::vector<std::pair<uint32_t, uint32_t>> Search(const fs::path& data, int kind,
                                                  const std::u16string& word) {
    CIndex index;
    EXPECT_EQ(index.Open(data, "Index", kind), 1);
    std::u16string query = word;
    EXPECT_TRUE(index.SearchAll(query, false));
    std::vector<std::pair<uint32_t, uint32_t>> hits;
    // Entries and counts are parallel lists: item i of one belongs to item i of the other. Entries
    // are pages counted from 0, unlike the page numbers from 1 in the catalog.
    for (size_t i = 0; i < index.GetResultEntries().size(); ++i)
        hits.push_back({index.GetResultEntries()[i], index.GetResultCounts()[i]});
    return hits;
}

}  // namespace

// Built and read back: words over line ends and notes over pages are found
// where they stand, and the reader labels the results by text and juan.
TEST(KanripoSource, BuiltCollectionFindsWordsOverLineEndsAndPages) {
    TestFolder dir;
    WriteText(dir / "src" / "KR1h0002" / "KR1h0002_001.txt",
              "#+TITLE: 孟子\n<pb:KR1h0002_SBCK_001-1a>¶\n孟子見梁¶\n惠王(梁惠王者魏/惠王也)王曰叟¶\n"
              "不逺(叟長老¶\n<pb:KR1h0002_SBCK_001-1b>¶\n之稱)&KR0008;千里¶\n");
    const fs::path data = dir / "data";
    // Capturing must be ended by GetCapturedStderr, which here also checks that the build reported
    // nothing.
    testing::internal::CaptureStderr();
    ASSERT_EQ(Build({"build", "--quiet", (dir / "src").string(), data.string()}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    using Hits = std::vector<std::pair<uint32_t, uint32_t>>;
    // Twice on the first page: once in the main text over the line end (梁¶惠王) and once inside the
    // note. The next check searches the main text alone and finds only the first.
    EXPECT_EQ(Search(data, kIndexWhole, u"梁惠王"), (Hits{{0, 2}}));
    EXPECT_EQ(Search(data, kIndexContent, u"梁惠王"), (Hits{{0, 1}}));
    // The word lies over the "/" between the two small columns of the note, which must not part
    // it.
    EXPECT_EQ(Search(data, kIndexDesc, u"魏惠王"), (Hits{{0, 1}}));
    EXPECT_EQ(Search(data, kIndexDesc, u"長老"), (Hits{{0, 1}}));
    // The second half of the note that runs over the page marker; it is found on entry 1, where it
    // was opened again.
    EXPECT_EQ(Search(data, kIndexDesc, u"之稱"), (Hits{{1, 1}}));
    EXPECT_EQ(Search(data, kIndexWhole, u"老之"), (Hits{}));  // the note is cut by the page
    EXPECT_EQ(Search(data, kIndexContent, u"叟不逺"), (Hits{{0, 1}}));
    EXPECT_EQ(Search(data, kIndexContent, u"千里"), (Hits{{1, 1}}));

    CIndex index;
    ASSERT_EQ(index.Open(data, "Index", kIndexWhole), 1);
    std::string page;
    ASSERT_TRUE(index.ReadEntry(1, page));
    EXPECT_NE(page.find("<title>孟子 卷1 1b (SBCK)</title>"), std::string::npos) << page;
    // On the stored page a character outside Unicode shows as 〓 with its code kept in the title
    // attribute.
    EXPECT_NE(page.find("<span title=\"KR0008\">〓</span><!-- -->千里"), std::string::npos) << page;

    // The printed lines beside the store, counted as the stored text cell is.
    CPrintedLinesFile lines;
    ASSERT_TRUE(lines.Open(data));
    EXPECT_EQ(lines.Entries(), 2u);
    PrintedLinesTag first;
    ASSERT_TRUE(lines.Read(0, first));
    // The same offsets as in the parser test: 惠 at 4 and 不 at 17. The line ending in 叟長老 also ends
    // the page and so adds no break.
    EXPECT_EQ(first.breaks, (std::vector<uint32_t>{4, 17}));
    EXPECT_EQ(first.noteSplits, (std::vector<uint32_t>{11}));
    std::string stored;
    ASSERT_TRUE(index.ReadEntry(0, stored));
    // Entry 0 is page number 1. The two counts must agree, or the offsets read above would point
    // at the wrong characters of the stored page.
    EXPECT_EQ(TextCellChars(stored, 1), first.chars);

    CContentsModel model;
    ASSERT_TRUE(model.Load(data / "quvo.dir"));
    std::vector<SearchNodeTag> results;
    // Document 1, counted from 0, is the second page, here with one hit.
    std::vector<uint32_t> docs = {1}, counts = {1};
    // Records 1 to 4 are branch, class, text and juan. Starting from any of them must label the
    // page the same way, and the size check shows that results is replaced on each call and not
    // added to.
    for (uint32_t record = 1; record <= 4; ++record) {
        BuildSearchResults(*model.NodeForRecord(record), docs, counts, results);
        ASSERT_EQ(results.size(), 1u) << record;
        // The category is the branch; the class 四書類 between it and the text does not take its
        // place.
        EXPECT_EQ(results[0].category, u"經部");
        EXPECT_EQ(results[0].book, u"孟子");
        EXPECT_EQ(results[0].volume, u"卷1");
        EXPECT_EQ(results[0].page, 2u);
    }
}
