// The collection writers, byte for byte.
#include <gtest/gtest.h>

#include <random>

#include "store/pagemodel.h"
#include "store/renderer.h"
#include "tests/builder/postingdecoder.h"
#include "tests/builder/testfolder.h"
#include "tools/builder/collectionwriter.h"
#include "tools/builder/indexwriter.h"

namespace {

// Gives two upper-case digits and a blank per byte, then drops the last blank; empty input gives
// an empty string. The loop variable is an unsigned char because plain char may be signed: 0x8A
// would then widen to FFFFFF8A and be cut short by the four-byte buffer.
std::string Hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// Reads four bytes, lowest first. Each char passes through uint8_t before it is widened, since a
// negative char would spread its sign bits over the higher bytes. The caller must make sure that
// at + 3 still lies inside the string.
uint32_t U32At(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// An annotation is stored between this tag and a closing font tag. The raw-document test puts the
// same tag into its own markup to have 四 recognised as annotation text.
const std::string kNoteOpen = "<font size=-1 color=\"#993366\">";

// The top bits of the first byte tell the length: 0 for one byte (7 value bits), 10 for two (14
// bits), 11 for three (22 bits), high bits first. The cases are the two ends of each range: 16383
// is 3F FF with 80 set in front, giving BF FF, and 16384 no longer fits and becomes C0 40 00.
TEST(NumberEncoding, OneToThreeBytes) {
    struct Case {
        uint32_t value;
        const char* hex;
    } cases[] = {{0, "00"},        {127, "7F"},         {128, "80 80"},
                 {16383, "BF FF"}, {16384, "C0 40 00"}, {4194303, "FF FF FF"}};
    for (const Case& c : cases) {
        char out[3];
        EXPECT_EQ(Hex(std::string(out, PutNumber(c.value, out))), c.hex) << c.value;
    }
}

TEST(IndexWriter, WritesTheDocumentedExample) {
    TestFolder dir;
    CIndexWriter writer;
    std::string error;
    // U+4E00 has slot 0x1A00 (6656). A key carries the slot in its upper 32 bits and the position
    // in its lower 32, so ascending keys run by slot first and by position within it.
    const uint64_t slot = 0x4E00 - 0x3400;
    ASSERT_TRUE(writer.AddEntry(3, {slot << 32 | 5, slot << 32 | 9}, error));
    ASSERT_TRUE(writer.AddEntry(130, {slot << 32 | 200}, error));
    ASSERT_TRUE(writer.Write(dir / "Index", error)) << error;
    std::string header = ReadBytes(dir / "Index-idx.h"), data = ReadBytes(dir / "Index-idx.m");
    // The first table holds four bytes per slot from offset 0 up to 400000, which makes 100000
    // slots; the table read below at 1000000 is laid out the same way and holds the last entry of
    // each slot.
    ASSERT_EQ(header.size(), 1400000u + 4);
    // Ten bytes of postings still take a full block of 4096.
    ASSERT_EQ(data.size(), 4096u);
    // Zero is a real value here, the start of the data file, which is why an empty slot has to be
    // marked with all ones instead.
    EXPECT_EQ(U32At(header, slot * 4), 0u);
    EXPECT_EQ(U32At(header, 1000000 + slot * 4), 130u);
    EXPECT_EQ(U32At(header, 0), 0xFFFFFFFFu);  // slot 0 has no postings
    // Entry 3, then the byte length 2 as a 16-bit number with the low byte first, then position 5
    // and the step 4 to position 9. Entry 130 follows as the step 127 (7F), again with length 2:
    // the length counts bytes, not positions, and the single position 200 needs two, 80 C8.
    EXPECT_EQ(Hex(data.substr(0, 10)), "03 02 00 05 04 7F 02 00 80 C8");
    EXPECT_EQ(header.substr(400000, 600000), std::string(600000, '\0'));  // tables B and C
}

TEST(IndexWriter, ChainsCrossBlockBoundaries) {
    TestFolder dir;
    CIndexWriter writer;
    std::string error;
    // Slot 5: 3000 entries of two far positions each; the stream crosses
    // many blocks, with lengths and numbers split between blocks.
    std::map<uint32_t, std::vector<uint32_t>> expected;
    // A record takes one byte for the entry step, two for the length, one to three for e * 7 and
    // three for the step of 20000, so 3000 of them come to roughly 24 KB, or more than four
    // blocks. Slot 2 gets a short record per entry as well, so two chains share the file.
    for (uint32_t e = 0; e < 3000; ++e) {
        std::vector<uint64_t> keys = {uint64_t(2) << 32 | 1, uint64_t(5) << 32 | (e * 7),
                                      uint64_t(5) << 32 | (e * 7 + 20000)};
        // Keyed by e, while the writer is given entry number e * 3; the comparison below converts
        // between the two.
        expected[e] = {e * 7, e * 7 + 20000};
        ASSERT_TRUE(writer.AddEntry(e * 3, keys, error));
    }
    ASSERT_TRUE(writer.Write(dir / "Index", error));
    PostingDecoder decoder(dir / "Index");
    auto postings = decoder.Postings(5);
    // The count has to be checked before the loop, because operator[] on the map adds an empty
    // list for a missing entry and would change the size.
    ASSERT_EQ(postings.size(), 3000u);
    for (auto& [e, positions] : expected) EXPECT_EQ(postings[e * 3], positions) << e;
    EXPECT_EQ(decoder.LastEntry(5), 2999u * 3);
    EXPECT_EQ(decoder.Postings(2).size(), 3000u);
    EXPECT_GT(decoder.BlockCount(), 4u);
    // The data file is made of whole blocks, with nothing before or after them.
    EXPECT_EQ(decoder.BlockCount() * 4096, decoder.Data().size());
}

// Runs spilled at any point, sorted through any buffer, merge into the same
// bytes, whether memory comes in small chunks or in chunks cut from huge pages,
// and with records larger than a chunk among them.
TEST(IndexWriter, SpilledRunsMergeIntoTheSameFiles) {
    TestFolder dir;
    // A fixed seed gives the same entries in each run, so a failure can be repeated.
    std::mt19937 random(11);
    std::vector<std::vector<uint64_t>> entries(400);
    for (size_t e = 0; e < entries.size(); ++e) {
        // The slots are listed in ascending order and positions only grow, so the keys of an entry
        // come out sorted. Slots 255 and 256 lie on either side of a byte boundary in the key,
        // where a sort that mixes up its bytes would show.
        for (uint64_t slot : {uint64_t(3), uint64_t(255), uint64_t(256), uint64_t(88065 + random() % 3)}) {
            uint32_t position = random() % 50;
            // In slot 3 each fiftieth entry gets 700 positions, the others 1 to 40. The largest
            // position possible is 49 + 700 * 300 = 210049, well inside the three-byte range that
            // ends at 4194303.
            for (int n = slot == 3 && e % 50 == 0 ? 700 : 1 + int(random() % 40); n > 0; --n)
                entries[e].push_back(slot << 32 | (position += 1 + random() % 300));
        }
    }
    std::string expected[2];
    struct Case {
        size_t spillEvery;
        uint64_t sortBytes;
        size_t runs;
        size_t chunkBytes;
    } cases[] = {{0, 64 << 20, 0, 1024},  {1, 64 << 20, 400, 1024},   {7, 100, 57, 1024},
                 {150, 1, 2, 1024},       {7, 100, 57, 32 << 10},     {0, 64 << 20, 0, 32 << 10}};
    // The first case spills nothing and fills expected, which the spilling cases after it are
    // compared with, so it has to stay first.
    for (const Case& c : cases) {
        CIndexWriter writer(c.chunkBytes);
        std::string error;
        for (size_t e = 0; e < entries.size(); ++e) {
            ASSERT_TRUE(writer.AddEntry(uint32_t(e * 5), entries[e], error)) << error;
            // Spills after the last entry of each full group. With 7 that happens after e = 6, 13
            // and so on up to 398: 400 / 7 gives 57 runs, and entry 399 is still in memory when
            // Write merges. With 150 there are two runs and 100 entries left over; with 1 nothing
            // is left over.
            if (c.spillEvery && e % c.spillEvery == c.spillEvery - 1) {
                ASSERT_TRUE(writer.Spill(dir / "runs", c.sortBytes, error)) << error;
            }
        }
        EXPECT_EQ(writer.RunCount(), c.runs);
        ASSERT_TRUE(writer.Write(dir / "Index", error, c.sortBytes)) << error;
        std::string files[2] = {ReadBytes(dir / "Index-idx.h"), ReadBytes(dir / "Index-idx.m")};
        if (!c.spillEvery) {
            expected[0] = files[0], expected[1] = files[1];
            EXPECT_EQ(PostingDecoder(dir / "Index").Postings(255).size(), entries.size());
        }
        const std::string what =
            "spill every " + std::to_string(c.spillEvery) + ", chunks of " + std::to_string(c.chunkBytes);
        // Compared inside EXPECT_TRUE so that a failure prints the case and not the contents of a
        // header of 1.4 million bytes.
        EXPECT_TRUE(files[0] == expected[0] && files[1] == expected[1]) << what;
        // Write removes the folder of the runs once they are merged, so the next case spills into
        // a fresh one.
        EXPECT_FALSE(std::filesystem::exists(dir / "runs")) << what;
    }
}

TEST(IndexWriter, RefusesAPositionListLongerThanItsLengthField) {
    CIndexWriter writer;
    std::vector<uint64_t> keys;
    // Position 0 and then 69999 steps of 1 take one byte each, so the list is 70000 bytes long,
    // while the 16-bit length field ends at 65535. The refusal already comes from AddEntry, before
    // anything is written.
    for (uint32_t p = 0; p < 70000; ++p) keys.push_back(uint64_t(1) << 32 | p);
    std::string error;
    EXPECT_FALSE(writer.AddEntry(0, keys, error));
    EXPECT_NE(error.find("too often"), std::string::npos) << error;
}

// The text cell is the wide one on either side: the other cell's style makes it so.
TEST(StoredPage, TextGoesIntoTheCellOfItsParityAndThatCellIsTheWideOne) {
    // Page 12 is even, so its text goes into the first cell. The line end in the title is stored
    // as a blank.
    CollectionPage page =
        MakePage(12, "A&B\n", {{SegmentType::kMain, "甲<乙>\n丙"}, {SegmentType::kAnnotation, "注"}});
    std::vector<HTMLNode> even;
    ParsePage(RenderStoredPage(page), even);
    EXPECT_EQ(even[kTitleNode].text(), "A&amp;B ");
    // What lies between two characters is padded to a multiple of three bytes. The escaped
    // less-than sign has four bytes and gets a comment of eight, making 12; the escaped
    // greater-than sign and the line end with its blanks make 4 + 5 = 9.
    EXPECT_EQ(even[kFirstCellNode].text(), "甲&lt;<!-- -->乙&gt; \n   丙" + kNoteOpen + "注</font>");
    EXPECT_EQ(even[kSecondCellNode].text(),
              "<style>td{white-space:pre-line;width:450px}td+td{width:80px}</style>");
    // Only the parity changes. The template's second cell is already the wide one, so the style
    // for an odd page sets no widths, while the one for an even page has to swap them.
    page.pageNumber = 13;
    const std::string odd = RenderStoredPage(page);
    std::vector<HTMLNode> nodes;
    ParsePage(odd, nodes);
    EXPECT_EQ(nodes[kFirstCellNode].text(), "<style>td+td{white-space:pre-line}</style>");
    // The text is marked up the same way in either cell.
    EXPECT_EQ(nodes[kSecondCellNode].text(), even[kFirstCellNode].text());
    // The frame is the renderer's template, cell widths included: 80 then 450.
    EXPECT_EQ(odd, std::string(kPageHead) + "A&amp;B " + std::string(kPageAfterTitle) + nodes[1].text() +
                       std::string(kPageBetweenCells) + nodes[2].text() + std::string(kPageTail));
    EXPECT_NE(kPageAfterTitle.find("<TD height=477 width=80 "), std::string::npos);
    EXPECT_NE(kPageBetweenCells.find("<TD height=477 width=450 "), std::string::npos);
}

// Renders the segments as page 2 and returns the position of each character found, in text order.
// Both calls must use the same page number, since its parity decides which cell is written and
// which is read. If types is given, one letter per character is appended to it.
std::vector<uint32_t> PositionsOf(const std::vector<PageSegment>& segments, std::string* types = nullptr) {
    CollectionPage page = MakePage(2, "題", segments);
    std::vector<uint32_t> positions;
    for (const PositionedChar& c : PositionChars(RenderStoredPage(page), 2)) {
        positions.push_back(c.position);
        if (types) *types += c.type == SegmentType::kMain ? 'm' : 'a';
    }
    return positions;
}

TEST(StoredPage, SegmentBoundariesTakeTheBarrierGap) {
    // The line end takes three bytes and so one position, which moves 丙 from 2 to 3. Each new
    // segment then adds the barrier on top of the usual step: 丁 stands at 3 + 1 + kBarrierGap, and
    // 己, behind a second barrier, at 6 + 2 * kBarrierGap.
    std::string types;
    // 甲乙 " \n " 丙 | 丁戊 | 己
    EXPECT_EQ(PositionsOf({{SegmentType::kMain, "甲乙\n丙"},
                           {SegmentType::kAnnotation, "丁戊"},
                           {SegmentType::kMain, "己"}},
                          &types),
              (std::vector<uint32_t>{0, 1, 3, 4 + kBarrierGap, 5 + kBarrierGap, 6 + 2 * kBarrierGap}));
    EXPECT_EQ(types, "mmmaam");
    // Two annotations in a row are two segments.
    EXPECT_EQ(PositionsOf({{SegmentType::kAnnotation, "甲"}, {SegmentType::kAnnotation, "乙"}}),
              (std::vector<uint32_t>{0, 1 + kBarrierGap}));
}

// Between two characters of a segment the writer's bytes are a whole number of
// "?" (three bytes each): the gap is that number, so that "?" and "*" over it
// are marked in the page view as they are found.
TEST(StoredPage, TheBytesBetweenCharactersOfASegmentTakeAPositionPerThreeBytes) {
    // A run that contains blanks or a line end is padded with blanks. Others get an empty comment
    // of seven bytes or one of eight with a blank inside, whichever reaches a multiple of three:
    // "(" is 1 + 8 = 9 bytes and a gap of 3, "ab" is 2 + 7 = 9, an escaped ampersand 5 + 7 = 12.
    struct Case {
        const char* text;
        const char* between;  // as stored
        uint32_t gap;
    } cases[] = {
        {"甲乙", "", 0},
        {"甲\n乙", " \n ", 1},  // a line end
        {"甲\n\n乙", " \n  \n ", 2},
        {"甲 乙", "   ", 1},  // padded after the blank: shown as one space
        {"甲\t乙", "\t  ", 1},
        {"甲  乙", "   ", 1},
        {"甲(乙", "(<!-- -->", 3},  // padded with a comment
        {"甲ab乙", "ab<!---->", 3},
        {"甲&乙", "&amp;<!---->", 4},
        {"甲 (乙", "  (", 1},
        {"甲·乙", "·<!---->", 3},   // two bytes
        {"甲😀乙", "😀<!-- -->", 4},  // a supplementary character without a slot
        {"甲\r乙", "", 0},          // carriage returns are dropped
        {"甲\x01&KR1;\x02乙", "<span title=\"&amp;KR1;\">〓</span><!-- -->", 0},
    };
    for (const Case& c : cases) {
        CollectionPage page = MakePage(2, "題", {{SegmentType::kMain, c.text}});
        const std::string stored = RenderStoredPage(page);
        std::vector<HTMLNode> nodes;
        ParsePage(stored, nodes);
        EXPECT_EQ(nodes[kFirstCellNode].text(), "甲" + std::string(c.between) + "乙") << c.text;
        std::vector<PositionedChar> chars = PositionChars(stored, 2);
        ASSERT_GE(chars.size(), 2u) << c.text;
        // A reference between the bytes 01 and 02 is stored as a span around 〓, which
        // PositionChars reports as a character of its own. This case therefore has three
        // characters and is checked apart from the table's gap.
        if (std::string(c.text).find('\x01') != std::string::npos) {
            ASSERT_EQ(chars.size(), 3u);
            EXPECT_EQ(chars[1].codePoint, 0x3013u);  // 〓, which is not indexed
            // The opening span with its escaped title is 13 + 9 + 2 = 24 bytes, so 8 positions lie
            // between 甲 at 0 and 〓 at 9.
            EXPECT_EQ(chars[1].position, 1 + 24u / 3);
            // The closing span has 7 bytes and its padding comment 8, so 乙 comes at 9 + 1 + 5 =
            // 15.
            EXPECT_EQ(chars[2].position, chars[1].position + 1 + 15u / 3);
            continue;
        }
        ASSERT_EQ(chars.size(), 2u) << c.text;
        EXPECT_EQ(chars[1].position - chars[0].position, c.gap + 1) << c.text;
        // Ties the two columns of the table together: a new case whose bytes are not three times
        // its gap fails here.
        EXPECT_EQ(std::string(c.between).size(), 3 * c.gap) << c.text;
    }
}

// A stray opening byte (texts of other sources hold them) is dropped and takes no text with it.
TEST(StoredPage, AStrayGaijiByteIsDroppedAlone) {
    // An opening byte counts only if a closing byte comes before the next opening one. The one
    // after 甲 meets another opening byte first, and the one in the title meets nothing, so both
    // vanish while 乙 and the line end stay. The last reference gets no padding, as no character
    // follows it.
    CollectionPage page =
        MakePage(2, "題\x01", {{SegmentType::kMain, "甲\x01乙\n丙\x01KR1\x02丁\x01戊\x02"}});
    std::vector<HTMLNode> nodes;
    ParsePage(RenderStoredPage(page), nodes);
    EXPECT_EQ(nodes[kTitleNode].text(), "題");
    EXPECT_EQ(nodes[kFirstCellNode].text(),
              "甲乙 \n 丙<span title=\"KR1\">〓</span><!-- -->丁<span title=\"戊\">〓</span>");
}

// 𠀋 takes four bytes in UTF-8 but has a slot, so it counts as a character with one position. The
// emoji in the table above has none and is treated as bytes to be padded, which costs four.
TEST(StoredPage, IndexedSupplementaryCharactersHoldOnePosition) {
    // Plain words over them are found as before; a "?" cannot stand for them in the page view.
    EXPECT_EQ(PositionsOf({{SegmentType::kMain, "甲𠀋乙"}}), (std::vector<uint32_t>{0, 1, 2}));
    // Every character of three bytes holds one, indexed or not, so that "?" can stand for it.
    EXPECT_EQ(PositionsOf({{SegmentType::kMain, "甲，〓乙"}}), (std::vector<uint32_t>{0, 1, 2, 3}));
}

// Bytes the writer does not make, in a document stored as it is: where they
// cannot be a whole number of "?" or hold a "*" barrier, the gap is the barrier.
TEST(StoredPage, OtherRunsOfStoredDocumentsTakeTheBarrierGap) {
    // Two rules meet here: a length that does not divide by three gives the barrier, and so does a
    // tag such as p, whatever the length. The anchor followed by p has 12 + 3 = 15 bytes, which
    // would make a gap of 5, yet takes the barrier; the b tag has three bytes and takes 1.
    struct Case {
        const char* cell;
        uint32_t gap;
    } cases[] = {
        {"甲<b>乙", 1},
        {"甲<br>乙", kBarrierGap},
        {"甲<p>乙", kBarrierGap},
        {"甲<h4>乙", kBarrierGap},
        {"甲<i>x</i>乙", kBarrierGap},
        {"甲<i>xy</i>乙", 3},
        {"甲<a name=\"p\"><p>乙", kBarrierGap},
        {"甲\xFF乙", kBarrierGap},
        {"甲\xFF\xFE\xFD乙", 1},
    };
    for (const Case& c : cases) {
        // Page number 0 is even, so the first cell is the one that is read.
        std::string raw = "<title>t</title><TD>" + std::string(c.cell) + "</TD><TD></TD>";
        std::vector<PositionedChar> chars = PositionChars(raw, 0);
        ASSERT_EQ(chars.size(), 2u) << c.cell;
        EXPECT_EQ(chars[1].position - chars[0].position, c.gap + 1) << c.cell;
    }
}

TEST(StoredPage, RawDocumentsAreIndexedFromTheirHighlightedPart) {
    std::string raw = "<title>天</title><TD>一二</TD><TD>三" + kNoteOpen + "四</font></TD>";
    // An odd page is read from its second cell, so 一 and 二 are left out.
    auto odd = PositionChars(raw, 7);
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_EQ(odd[0].codePoint, U'三');
    EXPECT_EQ(odd[1].type, SegmentType::kAnnotation);
    // In C++ the remainder of -3 by 2 is -1, not 1, so a negative odd page is a third case beside
    // even and odd.
    auto negative = PositionChars(raw, -3);  // a negative odd page marks the title
    ASSERT_EQ(negative.size(), 1u);
    EXPECT_EQ(negative[0].codePoint, U'天');
    EXPECT_TRUE(PositionChars("<TD>一</TD>", 0).empty());  // no title: nothing is taken
}

CollectionContent SmallCollection() {
    CollectionContent c;
    // After the name come the level, the first entry counted from 1, the number of entries and the
    // number of the first page. 周南 thus covers entries 1 and 2, and 召南𠀋 entry 3 alone. The writer
    // checks these against the pages, so a change to one needs the matching change to the other.
    c.records = {{"詩經", 1, 1, 3, 1}, {"國風", 2, 1, 3, 1}, {"周南", 3, 1, 2, 1}, {"召南𠀋", 3, 3, 1, 1}};
    c.pages = {MakePage(1, "關雎", {{SegmentType::kMain, "關關雎鳩"}, {SegmentType::kAnnotation, "興也"}}),
               MakePage(2, "葛覃", {{SegmentType::kMain, "葛之覃兮关"}}),
               MakePage(1, "鵲巢", {{SegmentType::kMain, "維鵲有巢"}})};
    // Only this page has a name of its own; the others are named by the writer from their entry
    // and page number.
    c.pages[0].name = "\\c01\\b001\\v001\\0001.htm";
    // Group n belongs to class slot 88065 + n. The empty group in the middle shows that the
    // numbering does not close up over it.
    c.variantGroups = {{0x95DC, 0x5173}, {}, {0x20000}};
    return c;
}

TEST(CollectionWriter, WritesPageStoreCatalogAndVariantTable) {
    TestFolder dir;
    std::string error;
    WriteOptions options;
    options.mask = 0x33;
    options.nameLength = 90;
    ASSERT_TRUE(WriteCollection(SmallCollection(), dir / "c", options, error)) << error;
    std::string list = ReadBytes(dir / "c" / "Index-fl.h"), content = ReadBytes(dir / "c" / "Index-fl.cnt");
    // A header of 268 bytes, then per page a name field of nameLength bytes (90 here) and two
    // 32-bit numbers, 98 in all.
    ASSERT_EQ(list.size(), 268u + 3 * 98);
    EXPECT_EQ(U32At(list, 0), 3u);
    EXPECT_EQ(U32At(list, 4), 90u);
    EXPECT_EQ(list.substr(268, 24), std::string("\\c01\\b001\\v001\\0001.htm") + '\0');
    EXPECT_EQ(list.substr(268 + 98, 13), std::string("\\e1\\2.htm") + std::string(4, '\0'));
    // The record stores where the page ends and how long it is, so its start is the difference of
    // the two.
    uint32_t end1 = U32At(list, 268 + 98 + 90), size1 = U32At(list, 268 + 98 + 94);
    std::string page1 = content.substr(end1 - size1, size1);
    // The mask is applied to each stored byte by exclusive or, and applying it a second time
    // restores the page.
    for (char& ch : page1) ch = char(ch ^ 0x33);
    EXPECT_EQ(page1, RenderStoredPage(SmallCollection().pages[1]));
    // The end of the last page is the end of the file, so nothing follows it.
    EXPECT_EQ(U32At(list, 268 + 2 * 98 + 90), content.size());

    std::string catalog = ReadBytes(dir / "c" / "quvo.dir");
    // A catalog record has 200 bytes of name (100 UTF-16 units), three 32-bit numbers at 200, 204
    // and 208, and a 16-bit page number at 212 with two zero bytes behind it.
    ASSERT_EQ(catalog.size(), 4 * 216u);
    EXPECT_EQ(Hex(catalog.substr(0, 6)), "69 8A 93 7D 00 00");              // 詩經 in UTF-16LE, terminated
    EXPECT_EQ(Hex(catalog.substr(3 * 216, 8)), "EC 53 57 53 40 D8 0B DC");  // 召南 + surrogate pair
    EXPECT_EQ(U32At(catalog, 216 * 3 + 200), 3u);
    EXPECT_EQ(U32At(catalog, 216 * 3 + 204), 3u);
    EXPECT_EQ(U32At(catalog, 216 * 3 + 208), 1u);
    EXPECT_EQ(Hex(catalog.substr(216 * 3 + 212, 4)), "01 00 00 00");
    // One line per group. The empty one is kept as a lone comma, so that the lines after it still
    // match their class slots.
    EXPECT_EQ(ReadBytes(dir / "c" / "yitizi.txt"), "95DC,5173\n,\n20000\n");
}

TEST(CollectionWriter, VariantClassSlotsHoldTheMergedPostingsOfTheirMembers) {
    TestFolder dir;
    std::string error;
    ASSERT_TRUE(WriteCollection(SmallCollection(), dir / "c", {}, error)) << error;
    PostingDecoder whole(dir / "c" / "Index");
    auto cls = whole.Postings(88065);
    ASSERT_EQ(cls.size(), 2u);
    EXPECT_EQ(cls[0], (std::vector<uint32_t>{0, 1}));  // 關關
    EXPECT_EQ(cls[1], (std::vector<uint32_t>{4}));     // 关
    // The slot of 關 itself holds entry 0 alone. 关 in entry 1 joins it only in the class slot.
    EXPECT_EQ(whole.Postings(0x95DC - 0x3400).size(), 1u);
    EXPECT_EQ(whole.Postings(88066).size(), 0u);  // the empty group
    // 興也 is an annotation: in the whole and the "_desc" index, not in "_content".
    const int xing = 0x8208 - 0x3400;
    // Four characters precede 興 in the main text, then comes the barrier. The index of annotations
    // below gives the same position: leaving out the main text does not renumber what remains.
    EXPECT_EQ(whole.Postings(xing)[0], (std::vector<uint32_t>{4 + kBarrierGap}));
    EXPECT_EQ(PostingDecoder(dir / "c" / "Index_desc").Postings(xing)[0],
              (std::vector<uint32_t>{4 + kBarrierGap}));
    EXPECT_TRUE(PostingDecoder(dir / "c" / "Index_content").Postings(xing).empty());
    EXPECT_TRUE(PostingDecoder(dir / "c" / "Index_desc").Postings(88065).empty());
}

TEST(CollectionWriter, RefusesContentThatDoesNotFit) {
    // Each change breaks one rule in an otherwise valid collection. For the groups the limit
    // follows from the tables: class slots start at 88065 and the last slot is 99999, which leaves
    // room for 11935, one fewer than asked for.
    struct Case {
        const char* what;
        std::function<void(CollectionContent&)> change;
        const char* message;
    } cases[] = {
        {"long name", [](auto& c) { c.records[1].name = std::string(100, 'x'); },
         "longer than 99 UTF-16 units"},
        {"name of 50 supplementary characters",
         [](auto& c) {
             // Each of these characters is a surrogate pair, so 50 of them are 100 units, one too
             // many beside the terminating zero. A check that counted characters would let the
             // name pass.
             c.records[1].name.clear();
             for (int i = 0; i < 50; ++i) c.records[1].name += "𠀋";
         },
         "longer than 99 UTF-16 units"},
        {"bad UTF-8", [](auto& c) { c.records[0].name = "\xFF"; }, "not valid UTF-8"},
        {"NUL in a name", [](auto& c) { c.records[0].name = std::string("a\0b", 3); }, "not valid UTF-8"},
        {"too many records", [](auto& c) { c.records.resize(10000, c.records[0]); },
         "too many catalog records"},
        {"orphan volume", [](auto& c) { c.records.erase(c.records.begin() + 1); }, "no record of level 2"},
        {"run outside store", [](auto& c) { c.records[3].docNo = 2; }, "outside the page store"},
        {"first page mismatch", [](auto& c) { c.records[3].curFileName = 4; }, "carries the number 1, not 4"},
        {"too many groups", [](auto& c) { c.variantGroups.resize(11936, {0x4E00}); },
         "too many variant groups"},
        {"non-ASCII page name", [](auto& c) { c.pages[1].name = "\\頁\\2.htm"; }, "ASCII"},
        {"name without number", [](auto& c) { c.pages[1].name = "\\x\\page.htm"; },
         "does not carry the page number 2"},
        {"name too long", [](auto& c) { c.pages[1].name = "\\" + std::string(100, 'a') + "\\2.htm"; },
         "does not fit"},
    };
    for (const Case& c : cases) {
        TestFolder dir;
        // Built anew for each case, so that the changes do not add up.
        CollectionContent content = SmallCollection();
        c.change(content);
        std::string error;
        EXPECT_FALSE(WriteCollection(content, dir / "c", {}, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        // A refused collection does not leave even an empty target folder behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "c")) << c.what;
    }
}

TEST(CollectionWriter, ReplacesOnlyACollectionAndLeavesNoTemporaryFolder) {
    TestFolder dir;
    std::string error;
    ASSERT_TRUE(WriteCollection(SmallCollection(), dir / "c", {}, error));
    CollectionContent other = SmallCollection();
    other.pages[2].segments[0].text = "維鳩居之";
    // Writing over an existing collection succeeds, and the one folder counted next shows that the
    // replacement left nothing beside it.
    ASSERT_TRUE(WriteCollection(other, dir / "c", {}, error)) << error;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    WriteText(dir / "notes" / "mine.txt", "keep me");
    EXPECT_FALSE(WriteCollection(other, dir / "notes", {}, error));
    EXPECT_NE(error.find("holds other files"), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(dir / "notes" / "mine.txt"), "keep me");
}

TEST(CollectionWriter, SameContentGivesTheSameBytes) {
    TestFolder dir;
    std::string error;
    ASSERT_TRUE(WriteCollection(SmallCollection(), dir / "a", {}, error));
    ASSERT_TRUE(WriteCollection(SmallCollection(), dir / "b", {}, error));
    // A time stamp, an unset padding byte or an order taken from a hash table would show up here
    // as a difference.
    for (const auto& item : std::filesystem::directory_iterator(dir / "a"))
        EXPECT_EQ(ReadBytes(item.path()), ReadBytes(dir / "b" / item.path().filename())) << item.path();
}

// Random collections: every literal term found through the decoded postings
// exactly where and as often as a plain scan of the segment texts finds it.
TEST(CollectionWriter, PostingsAgreeWithABruteForceScan) {
    // The first seven characters have slots, and the search terms are drawn from them alone. The
    // last three have none but still take up positions, so they must keep their neighbours from
    // matching as a phrase.
    const std::u32string alphabet = U"之乎者也关關𠀋，。a";
    std::mt19937 random(5);
    for (int round = 0; round < 6; ++round) {
        TestFolder dir;
        CollectionContent content;
        std::vector<std::vector<std::pair<SegmentType, std::u32string>>> texts;
        int pages = 1 + int(random() % 40);
        for (int e = 0; e < pages; ++e) {
            CollectionPage page = MakePage(int32_t(random() % 9) - 2, "t", {});
            texts.emplace_back();
            // Makes one to five segments, alternating between annotation and main text and ending
            // with main text at s = 0. A text may be empty, which is how two segments of one type
            // can become neighbours.
            for (int s = int(random() % 5); s >= 0; --s) {
                std::u32string text;
                for (int n = int(random() % 30); n > 0; --n) text += alphabet[random() % alphabet.size()];
                SegmentType type = s % 2 ? SegmentType::kAnnotation : SegmentType::kMain;
                std::string utf8;
                // Encodes UTF-8 by hand, so that the expected side does not lean on the converter
                // in use elsewhere. 之, U+4E4B, becomes E4 B9 8B.
                for (char32_t ch : text) {
                    if (ch < 0x80)
                        utf8 += char(ch);
                    else if (ch < 0x10000)
                        utf8 += {char(0xE0 | ch >> 12), char(0x80 | (ch >> 6 & 63)), char(0x80 | (ch & 63))};
                    else
                        utf8 += {char(0xF0 | ch >> 18), char(0x80 | (ch >> 12 & 63)),
                                 char(0x80 | (ch >> 6 & 63)), char(0x80 | (ch & 63))};
                }
                page.segments.push_back({type, utf8});
                // The writer drops empty segments and joins neighbours of one type.
                if (text.empty()) continue;
                // Joined texts are scanned as one because no barrier lies between them, so a term
                // may run across the seam.
                if (!texts.back().empty() && texts.back().back().first == type)
                    texts.back().back().second += text;
                else
                    texts.back().push_back({type, text});
            }
            // Negative odd numbers put the text into a cell that is not indexed.
            if (page.pageNumber % 2 == -1) texts.back().clear();
            content.pages.push_back(page);
        }
        content.variantGroups = {{U'关', U'關'}};
        std::string error;
        ASSERT_TRUE(WriteCollection(content, dir / "c", {}, error)) << error;
        const char* bases[] = {"Index", "Index_desc", "Index_content"};
        for (int kind = 0; kind < 3; ++kind) {
            PostingDecoder decoder(dir / "c" / bases[kind]);
            for (int trial = 0; trial < 20; ++trial) {
                std::u32string term;
                for (int n = 1 + int(random() % 3); n > 0; --n)
                    term += alphabet[random() % 7];  // indexed only
                // Characters up to U+FFFF are counted from 0x3400 and those of plane 2 from
                // 0x18100, which puts 𠀋 (0x2000B) at 0x7F0B, above the range of the others.
                auto slotOf = [](char32_t ch) { return ch == U'𠀋' ? int(ch - 0x18100) : int(ch - 0x3400); };
                std::map<uint32_t, uint32_t> viaIndex, viaScan;
                std::vector<std::map<uint32_t, std::vector<uint32_t>>> lists;
                for (char32_t ch : term) lists.push_back(decoder.Postings(slotOf(ch)));
                for (auto& [entry, positions] : lists[0]) {
                    for (uint32_t p : positions) {
                        // A term matches at p if its character k stands at p + k in the same
                        // entry. Punctuation, the padded letter and the segment barriers all widen
                        // the step, so none of them can be matched across.
                        bool all = true;
                        for (size_t k = 1; k < term.size() && all; ++k) {
                            auto it = lists[k].find(entry);
                            all = it != lists[k].end() &&
                                  std::find(it->second.begin(), it->second.end(), p + k) != it->second.end();
                        }
                        if (all) ++viaIndex[entry];
                    }
                }
                for (size_t e = 0; e < texts.size(); ++e) {
                    for (auto& [type, text] : texts[e]) {
                        if ((kind == 1 && type != SegmentType::kAnnotation) ||
                            (kind == 2 && type != SegmentType::kMain))
                            continue;
                        // Goes on one character after each match, so overlapping ones count: 之之 is
                        // found twice in 之之之, as it is through the positions.
                        for (size_t at = text.find(term); at != std::u32string::npos;
                             at = text.find(term, at + 1))
                            ++viaScan[uint32_t(e)];
                    }
                }
                // Both maps gain an entry only with a hit, so they can be compared whole, pages
                // without hits included.
                EXPECT_EQ(viaIndex, viaScan)
                    << "round " << round << " kind " << kind << " term size " << term.size();
            }
            // Starts from the postings of 关, adds those of 關 and sorts each entry again, as the
            // two characters may alternate on a page. The class slot must equal this in each of
            // the three indexes.
            auto merged = decoder.Postings(U'关' - 0x3400);
            for (auto& [entry, positions] : decoder.Postings(U'關' - 0x3400)) {
                merged[entry].insert(merged[entry].end(), positions.begin(), positions.end());
                std::sort(merged[entry].begin(), merged[entry].end());
            }
            EXPECT_EQ(decoder.Postings(88065), merged) << "round " << round << " kind " << kind;
        }
    }
}

}  // namespace
