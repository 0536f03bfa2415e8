// The printed lines kept beside the page store: counting characters as a browser
// holds the text cell, the records and the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "store/printedlines.h"

namespace {

namespace fs = std::filesystem;

// Gives a test an empty folder and removes it afterwards. It must be created inside a running
// test, because the path uses the current test's name.
class LinesFolder {
public:
    LinesFolder() {
        // Process id and test name together keep tests apart when they run in parallel processes.
        m_path = fs::temp_directory_path() / ("quvo-lines-" + std::to_string(getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run that ended abruptly may have left a folder with the same process id and
        // name.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~LinesFolder() { fs::remove_all(m_path); }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Places are passed through unsorted and unchecked, so tests can also build lines that break the
// rules.
PrintedLinesTag Lines(uint32_t chars, std::vector<uint32_t> breaks,
                      std::vector<std::pair<uint32_t, uint32_t>> heads = {}, std::vector<uint32_t> splits = {}) {
    PrintedLinesTag lines;
    lines.chars = chars;
    lines.breaks = std::move(breaks);
    lines.headlines = std::move(heads);
    lines.noteSplits = std::move(splits);
    return lines;
}

}  // namespace

TEST(PrintedLines, CellCharactersAreWhatABrowserHoldsWithoutWhiteSpace) {
    // ASCII white space is not counted, since a browser may collapse it, while U+3000 is an
    // ordinary character here. Entities count as what they stand for: A, &, B, <, >, the quote and
    // U+4E00 make 7. An unfinished tag at the end adds nothing.
    const std::pair<const char*, uint32_t> cases[] = {
        {"孟子見梁惠王", 6},
        {"孟子 \n 見<!-- -->梁<!---->惠王", 6},                            // line ends, padding
        {"甲<font size=-1 color=\"#993366\">乙丙</font>丁", 4},            // a note
        {"<a name=\"0000\"></a><b style='color:red;'>惠王</b>", 2},       // a marked hit
        {"A&amp;B&lt;&gt;&quot; &#x4E00;", 7},                            // entities are one each
        {"<span title=\"KR0008\">〓</span>千", 2},                         // a placeholder
        {"\xF0\xA0\x80\x80甲", 2},                                         // beyond the BMP: one
        {"甲<font size=-", 1},                                              // a tag cut short
        {"\t\r\n\f 　", 1},                                                 // U+3000 counts
    };
    for (const auto& [html, count] : cases) EXPECT_EQ(CountCellChars(html), count) << html;
}

TEST(PrintedLines, PlainTextCountsAsItsCellWillHoldIt) {
    // The line end and the space are skipped, leaving four characters.
    EXPECT_EQ(CountPlainChars("孟子\n見 梁"), 4u);
    // The bytes 1 and 2 enclose a placeholder name, which counts as one, plus two for 千里.
    EXPECT_EQ(CountPlainChars("\x01KR0008\x02千里"), 3u);  // the placeholder is one
    // Plain text is not parsed as markup, so & and < count as themselves.
    EXPECT_EQ(CountPlainChars("A&B<"), 4u);
    EXPECT_EQ(CountPlainChars("\x01open"), 4u);  // a placeholder never closed is dropped alone
}

TEST(PrintedLines, NormalisingKeepsPlacesInsideTheText) {
    // Breaks at 0 and 10 fall on the edges of the text and 12 lies past it, so 3 and 9 remain,
    // sorted and without the repeat. Headline 6-8 overlaps 5-7 and is dropped, while 9-14 is cut
    // to 9-10. Of the splits, one 4 stays.
    PrintedLinesTag lines = Lines(10, {9, 0, 3, 3, 10, 12}, {{5, 7}, {6, 8}, {1, 3}, {9, 14}}, {4, 4, 11});
    NormalisePrintedLines(lines);
    EXPECT_EQ(lines, Lines(10, {3, 9}, {{1, 3}, {5, 7}, {9, 10}}, {4}));
}

TEST(PrintedLines, RecordsReadBackAndDamageIsRefused) {
    const PrintedLinesTag lines = Lines(400, {17, 35, 300}, {{0, 9}, {120, 131}}, {12, 290});
    std::string record;
    EncodePrintedLines(lines, record);
    PrintedLinesTag read;
    ASSERT_TRUE(DecodePrintedLines(record, read));
    EXPECT_EQ(read, lines);
    // Every shorter prefix has to fail, the empty one included, and a failed read must leave the
    // target reset and not half filled.
    for (size_t cut = 0; cut < record.size(); ++cut) {
        EXPECT_FALSE(DecodePrintedLines(std::string_view(record).substr(0, cut), read)) << cut;
        EXPECT_EQ(read, PrintedLinesTag{});
    }
    // Bytes left over after a complete record are refused as well.
    EXPECT_FALSE(DecodePrintedLines(record + "x", read));
    // A place past the text.
    std::string beyond;
    // The encoder writes a break at 9 in a text of 5 characters without complaint. The range check
    // belongs to decoding.
    EncodePrintedLines(Lines(5, {9}), beyond);
    EXPECT_FALSE(DecodePrintedLines(beyond, read));
}

TEST(PrintedLines, TheFileGivesEachEntryItsLines) {
    LinesFolder folder;
    CPrintedLinesWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(folder.Path() / kPrintedLinesFile, error)) << error;
    const PrintedLinesTag first = Lines(30, {10, 20}, {{0, 4}}, {12});
    const PrintedLinesTag third = Lines(8, {4});
    ASSERT_TRUE(writer.Add(first, error));
    // The empty entry still takes number 1. Without it the third page's lines would be read for
    // the second page.
    ASSERT_TRUE(writer.Add({}, error));  // a page without lines
    ASSERT_TRUE(writer.Add(third, error));
    ASSERT_TRUE(writer.Finish(error)) << error;

    CPrintedLinesFile file;
    ASSERT_TRUE(file.Open(folder.Path()));
    EXPECT_EQ(file.Entries(), 3u);
    PrintedLinesTag read;
    ASSERT_TRUE(file.Read(0, read));
    EXPECT_EQ(read, first);
    // Reading an entry without lines succeeds and gives an empty layout. Failure is kept for
    // numbers past the end, such as 3.
    ASSERT_TRUE(file.Read(1, read));
    EXPECT_FALSE(read.HasLayout());
    ASSERT_TRUE(file.Read(2, read));
    EXPECT_EQ(read, third);
    EXPECT_FALSE(file.Read(3, read));
}

TEST(PrintedLines, NoFileWithoutLinesAndNoneFromADamagedOne) {
    LinesFolder folder;
    CPrintedLinesWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(folder.Path() / kPrintedLinesFile, error));
    // When no added page has lines, Finish leaves no file behind, and opening the folder then
    // fails.
    ASSERT_TRUE(writer.Add({}, error));
    ASSERT_TRUE(writer.Finish(error));
    EXPECT_FALSE(fs::exists(folder.Path() / kPrintedLinesFile));
    CPrintedLinesFile file;
    EXPECT_FALSE(file.Open(folder.Path()));

    // The same writer can be opened again after Finish.
    ASSERT_TRUE(writer.Open(folder.Path() / kPrintedLinesFile, error));
    ASSERT_TRUE(writer.Add(Lines(30, {10, 20}), error));
    ASSERT_TRUE(writer.Finish(error));
    const fs::path path = folder.Path() / kPrintedLinesFile;
    const auto size = fs::file_size(path);
    fs::resize_file(path, size - 3);  // the trailer cut
    EXPECT_FALSE(file.Open(folder.Path()));
    // The temporary stream closes at the end of this statement, so the new contents are written
    // out before Open reads them.
    std::ofstream(path, std::ios::binary) << "quvo lines 1\n\0\0\0garbage";
    EXPECT_FALSE(file.Open(folder.Path()));
}
