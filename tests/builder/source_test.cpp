// The source layout: volume texts, the variant table, the folder tree, and
// the build command on top of them.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/builder/testfolder.h"
#include "tools/builder/buildcommand.h"
#include "tools/builder/sourcereader.h"

namespace {

namespace fs = std::filesystem;

// Flattens a page into one comparable string: number, title, then each segment in order as m[...]
// for main text or a[...] for anything else, such as "1 卷一: a[注] m[甲]". A page without segments
// ends at the colon, so an empty page still shows up in the comparison.
std::string Describe(const CollectionPage& page) {
    std::string out = std::to_string(page.pageNumber) + " " + page.title + ":";
    for (const PageSegment& s : page.segments)
        out += (s.type == SegmentType::kMain ? " m[" : " a[") + s.text + "]";
    return out;
}

// Parses a volume whose fallback title is 卷一, so an expected title other than that must come from
// an @title line. The check is EXPECT_TRUE because ASSERT macros need a void function; after a
// failed parse the caller still compares whatever pages came back.
std::vector<std::string> Pages(const std::string& text) {
    std::vector<CollectionPage> pages;
    std::string error;
    EXPECT_TRUE(ParseVolume(text, "v.txt", "卷一", pages, error)) << error;
    std::vector<std::string> out;
    for (const CollectionPage& page : pages) out.push_back(Describe(page));
    return out;
}

TEST(VolumeText, PagesAnnotationsAndDirectives) {
    // Line feeds inside a page or an annotation are kept, while the one just before a break or at
    // the end of the text is dropped. An annotation spanning two lines stays one segment.
    EXPECT_EQ(Pages("甲乙\n丙【注一\n注二】丁\n---\n戊\n"),
              (std::vector<std::string>{"1 卷一: m[甲乙\n丙] a[注一\n注二] m[丁]", "2 卷一: m[戊]"}));
    // A byte order mark, CRLF ends, comments and blank lines leave no trace in the text, and a
    // longer row of dashes breaks a page too. The page between two breaks is empty but still uses
    // up number 6. The last break has only blank lines after it and so opens no page 8. The title
    // carries over to the later pages.
    EXPECT_EQ(Pages("\xEF\xBB\xBF@first-page 5\r\n# a comment\r\n@title "
                    "關雎\r\n\r\n甲\r\n\r\n-----\r\n\r\n---\r\n乙\r\n---\r\n\r\n"),
              (std::vector<std::string>{"5 關雎: m[甲]", "6 關雎:", "7 關雎: m[乙]"}));
    // A @title after a break changes the title from that page on; page 1 keeps the fallback.
    // Unlike @first-page, it may follow text.
    EXPECT_EQ(Pages("【注】甲\n---\n@title 新\n乙"),
              (std::vector<std::string>{"1 卷一: a[注] m[甲]", "2 新: m[乙]"}));
    // Zero is a valid first page, so it can't double as a mark for "not set".
    EXPECT_EQ(Pages("@first-page 0\n甲"), (std::vector<std::string>{"0 卷一: m[甲]"}));
}

TEST(VolumeText, BadTextNamesFileAndLine) {
    struct Case {
        // A std::string and not a char pointer, because one row holds a NUL inside its text. That
        // row passes its length: 3 + 1 + 3 + 1 + 3 = 11 bytes.
        std::string text;
        const char* message;
    } cases[] = {
        {"甲\n乙\n\xE4\xB8\n", "v.txt:3: invalid UTF-8"},
        {"甲\n\xC0\xAF\n", "v.txt:2: invalid UTF-8"},
        {"", "v.txt: empty volume"},
        {"# only a comment\n---\n\n", "v.txt: empty volume"},
        {"甲\n乙【注\n---\n丙】", "v.txt:2: the annotation opened here is not closed on its page"},
        {"甲】", "v.txt:1: 】 without an opening 【"},
        {"【甲\n【乙】】", "v.txt:2: 【 inside an annotation (opened at line 1)"},
        {"甲\n@first-page 3\n", "v.txt:2: @first-page must come before the text"},
        {"@first-page 65536\n甲", "v.txt:1: @first-page needs a number from 0 to 65535"},
        {"@first-page -1\n甲", "v.txt:1: @first-page needs a number"},
        {"@page 3\n甲", "v.txt:1: unknown directive @page"},
        {std::string("甲\n乙\0丙", 11), "v.txt:2: the control character U+0000 (NUL) is not allowed"},
        {"甲\r乙\x01", "v.txt:2: the control character U+0001 is not allowed"},
        {"甲\r\n\x1B[0m", "v.txt:2: the control character U+001B is not allowed"},
        {"甲\x7F", "v.txt:1: the control character U+007F is not allowed"},
        {"@title 關\t雎\n甲", "v.txt:1: @title: the name holds the control character U+0009"},
        {"@title 關\xE2\x80\xA8雎\n甲", "v.txt:1: @title: the name holds the control character U+2028"},
        {"甲\r\r\xFF", "v.txt:3: invalid UTF-8"},
    };
    for (const Case& c : cases) {
        std::vector<CollectionPage> pages;
        std::string error;
        EXPECT_FALSE(ParseVolume(c.text, "v.txt", "卷", pages, error)) << c.text;
        // Only the start is compared, so a row may leave out the tail of a message, as the
        // @first-page -1 row does.
        EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message) << error;
    }
}

TEST(VolumeText, BareCarriageReturnsEndLines) {
    // A bare CR, a CRLF and a bare LF all become one line feed in the page text, and a break line
    // is recognized after any of them.
    EXPECT_EQ(Pages("甲\r乙\r---\r丙\r\n丁\n戊"),
              (std::vector<std::string>{"1 卷一: m[甲\n乙]", "2 卷一: m[丙\n丁\n戊]"}));
    // A directive ends at a bare carriage return as well; otherwise 甲 would become part of the
    // title.
    EXPECT_EQ(Pages("@title 關雎\r甲"), (std::vector<std::string>{"1 關雎: m[甲]"}));
}

// Pages without text are kept, each with a warning naming the break that ends it;
// every page knows where it starts, for later messages.
TEST(VolumeText, PagesWithoutTextAreWarnedAbout) {
    struct Case {
        const char* text;
        std::vector<std::string> warnings;
        std::vector<std::string> origins;
    } cases[] = {
        {"甲\n---\n乙", {}, {"v.txt:1", "v.txt:3"}},
        {"---\n甲", {"v.txt:1: page 1 has no text"}, {"v.txt:1", "v.txt:2"}},
        {"@first-page 4\n\n  \n---\n甲", {"v.txt:4: page 4 has no text"}, {"v.txt:4", "v.txt:5"}},
        {"甲\n---\n---\n----\n乙\n---\n\n",
         {"v.txt:3: page 2 has no text", "v.txt:4: page 3 has no text"},
         {"v.txt:1", "v.txt:3", "v.txt:4", "v.txt:5"}},
        {"甲\r---\r---\r乙", {"v.txt:3: page 2 has no text"}, {"v.txt:1", "v.txt:3", "v.txt:4"}},
    };
    for (const Case& c : cases) {
        std::vector<CollectionPage> pages;
        std::vector<std::string> warnings;
        std::string error;
        ASSERT_TRUE(ParseVolume(c.text, "v.txt", "卷", pages, error, &warnings)) << c.text << ": " << error;
        // Must stop the test on a mismatch, since the loop below indexes the expected warnings by
        // the number of actual ones.
        ASSERT_EQ(warnings.size(), c.warnings.size()) << c.text;
        for (size_t k = 0; k < warnings.size(); ++k)
            EXPECT_EQ(warnings[k].substr(0, c.warnings[k].size()), c.warnings[k]) << warnings[k];
        // Origins are compared whole, unlike the warnings, so a page too many or too few fails
        // here too.
        std::vector<std::string> origins;
        for (const CollectionPage& page : pages) origins.push_back(page.origin);
        EXPECT_EQ(origins, c.origins) << c.text;
    }
}

// Blanks, commas and the ideographic space U+3000 all separate characters, and a character may be
// written as itself or as U+ and hex digits.
TEST(VariantText, LinesSharingACharacterMakeOneGroup) {
    std::vector<std::vector<uint32_t>> groups;
    std::string error;
    ASSERT_TRUE(
        ParseVariants("# comment\n关 關\n后,後\n関\u3000關\n𠀋 U+20000\n孤\n", "variants.txt", groups, error))
        << error;
    // The third line shares 關 with the first, so 関 (U+95A2) is appended to that group and opens
    // none of its own. Groups and their members keep the order of first appearance. 孤 stands alone
    // on its line and makes no group.
    EXPECT_EQ(groups, (std::vector<std::vector<uint32_t>>{
                          {0x5173, 0x95DC, 0x95A2}, {0x540E, 0x5F8C}, {0x2000B, 0x20000}}));
    EXPECT_FALSE(ParseVariants("甲 U+12\n", "variants.txt", groups, error));
    EXPECT_EQ(error, "variants.txt:1: U+ needs four to six hex digits");
    // The byte in the message counts from zero within the line: 甲 takes bytes 0 to 2, so the bad
    // one is byte 3.
    EXPECT_FALSE(ParseVariants("甲\xFF\n", "variants.txt", groups, error));
    EXPECT_EQ(error, "variants.txt:1: invalid UTF-8 (byte 3)");
}

TEST(VariantText, MoreGroupsThanSlotsAreRefused) {
    std::string text;
    // std::to_string writes decimal digits, which the parser reads as hex: the first line is
    // U+65536 U+65537, the last U+89406 U+89407. Different digits stay different characters, all
    // five digits long and below U+10FFFF, so no two lines share a character and nothing merges.
    for (uint32_t g = 0; g < 11936; ++g)
        text += "U+" + std::to_string(0x10000 + 2 * g) + " U+" + std::to_string(0x10001 + 2 * g) + "\n";
    std::vector<std::vector<uint32_t>> groups;
    std::string error;
    // One group more than fits. The limit applies after merging, so lines that share characters
    // count once.
    EXPECT_FALSE(ParseVariants(text, "variants.txt", groups, error));
    EXPECT_EQ(error, "variants.txt: 11936 variant groups after merging, at most 11935 fit the index");
}

// The files are written out of order on purpose. Leading numbers sort by value, so 2 comes before
// 10, and are cut from the names together with the blank or underscore after them. Files such as
// notes.md and LICENSE are passed over without an error.
TEST(SourceFolder, TreeOrderNamesAndRuns) {
    TestFolder dir;
    WriteText(dir / "src" / "10 乙部" / "書" / "卷.txt", "丁");
    WriteText(dir / "src" / "2 甲部" / "01 書一" / "2 卷二.txt", "@first-page 7\n丙\n---\n丙");
    WriteText(dir / "src" / "2 甲部" / "01 書一" / "1_卷一.txt", "甲\n---\n乙");
    WriteText(dir / "src" / "2 甲部" / "01 書一" / "notes.md", "not a volume");
    WriteText(dir / "src" / "2 甲部" / "02 書二" / "卷.txt", "戊");
    WriteText(dir / "src" / "variants.txt", "甲 乙\n");
    WriteText(dir / "src" / "LICENSE", "free");
    CollectionContent content;
    SourceStats stats;
    std::string error;
    ASSERT_TRUE(ReadSource(dir / "src", content, stats, error)) << error;
    std::vector<std::string> records;
    // Each record becomes "level name first+count pN": its first page counted from 1 over the
    // whole collection, how many pages it spans, and the number of its first page.
    for (const CatalogEntry& r : content.records)
        records.push_back(std::to_string(r.level) + " " + r.name + " " + std::to_string(r.docID) + "+" +
                          std::to_string(r.docNo) + " p" + std::to_string(r.curFileName));
    // A folder record spans the pages of all below it: 書一 has 2 + 2 = 4 pages from page 1, 書二 one
    // page from page 5, so 甲部 is 1+5 and 乙部 starts at 6. Only 卷二 shows p7, from its @first-page;
    // its book still shows p1, from 卷一.
    EXPECT_EQ(records, (std::vector<std::string>{"1 甲部 1+5 p1", "2 書一 1+4 p1", "3 卷一 1+2 p1",
                                                 "3 卷二 3+2 p7", "2 書二 5+1 p1", "3 卷 5+1 p1",
                                                 "1 乙部 6+1 p1", "2 書 6+1 p1", "3 卷 6+1 p1"}));
    std::vector<std::string> names;
    for (const CollectionPage& page : content.pages) names.push_back(page.name);
    // Categories, books and volumes are numbered by position and not by the digits in their folder
    // names: 10 乙部 becomes c02. Books start again at 1 in each category and volumes in each book,
    // while the file number is the page number, hence 0007 and 0008.
    EXPECT_EQ(names,
              (std::vector<std::string>{"\\c01\\b001\\v001\\0001.htm", "\\c01\\b001\\v001\\0002.htm",
                                        "\\c01\\b001\\v002\\0007.htm", "\\c01\\b001\\v002\\0008.htm",
                                        "\\c01\\b002\\v001\\0001.htm", "\\c02\\b001\\v001\\0001.htm"}));
    // Without a @title the page takes the volume's file name, less its leading number and
    // extension.
    EXPECT_EQ(content.pages[2].title, "卷二");
    EXPECT_EQ(content.variantGroups, (std::vector<std::vector<uint32_t>>{{0x7532, 0x4E59}}));
    EXPECT_EQ(stats.volumes, 4u);
}

// A source without variants.txt takes quvo's own table and says so; one with its own
// keeps it; without a default table the source has no groups, and that is said too.
TEST(SourceFolder, WithoutVariantsTheDefaultTableAndANote) {
    TestFolder dir;
    WriteText(dir / "own" / "甲" / "書" / "卷.txt", "甲乙");
    WriteText(dir / "own" / "variants.txt", "丙 丁\n");
    WriteText(dir / "none" / "甲" / "書" / "卷.txt", "甲乙");
    WriteText(dir / "default.txt", "# quvo's table\n甲 乙\n");
    // The rows cover each way to a table: the source's own, the default, a default path with no
    // file behind it, and no default at all. The last two still open the source, with empty groups
    // and a note.
    struct Case {
        const char* what;
        const char* source;
        fs::path table;
        std::vector<std::vector<uint32_t>> groups;
        const char* note;  // what the note holds; "" for none
    } cases[] = {
        {"own table", "own", dir / "default.txt", {{0x4E19, 0x4E01}}, ""},
        {"default table", "none", dir / "default.txt", {{0x7532, 0x4E59}}, "variant groups from quvo's table"},
        {"default table missing", "none", dir / "missing.txt", {}, "missing.txt is missing"},
        {"no default table", "none", {}, {}, "the collection has no variant groups"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The default table is a setting outside the source object, so it has to be in place
        // before OpenSource is called.
        SetDefaultVariantTable(c.table);
        std::string error;
        std::unique_ptr<CSource> source = OpenSource(dir / c.source, error);
        ASSERT_TRUE(source) << error;
        EXPECT_EQ(source->VariantGroups(), c.groups);
        // For the row without a note this search passes trivially, as an empty string is found at
        // position 0; the next check is the one that demands an empty note.
        EXPECT_NE(source->VariantsNote().find(c.note), std::string::npos) << source->VariantsNote();
        EXPECT_EQ(source->VariantsNote().empty(), std::string(c.note).empty());
        // When the default table is used, its path must be in the note, so that a reader can tell
        // which file the groups came from.
        if (!c.table.empty() && std::string(c.note).find("quvo's table") != std::string::npos)
            EXPECT_NE(source->VariantsNote().find(c.table.string()), std::string::npos);
    }
    // Clears the setting so that tests running later in this process don't pick up a path in the
    // removed folder.
    SetDefaultVariantTable({});
}

TEST(SourceFolder, BadTreesAreNamed) {
    // Each row builds one broken tree and names a part of the message to expect. Control
    // characters are refused in category, book and volume names as well as in volume texts.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* message;
    } cases[] = {
        {"no categories", [](const fs::path& s) { WriteText(s / "variants.txt", ""); },
         "no category folders"},
        {"volume in a category", [](const fs::path& s) { WriteText(s / "甲" / "卷.txt", "甲"); },
         "a volume must lie in a book folder"},
        {"folder in a book", [](const fs::path& s) { fs::create_directories(s / "甲" / "書" / "卷"); },
         "a book folder holds volume files only"},
        {"empty category", [](const fs::path& s) { fs::create_directories(s / "甲"); }, "empty category"},
        {"empty book", [](const fs::path& s) { fs::create_directories(s / "甲" / "書"); }, "empty book"},
        {"empty volume", [](const fs::path& s) { WriteText(s / "甲" / "書" / "卷.txt", "\n\n"); },
         "empty volume"},
        {"long name",
         [](const fs::path& s) {
             std::string name;
             // 𠀋 lies outside the basic plane and takes two UTF-16 units, so 50 of them make 100,
             // one past the limit. In UTF-8 they are 200 bytes, which still fits the usual
             // 255-byte limit of a file name.
             for (int i = 0; i < 50; ++i) name += "𠀋";  // 100 UTF-16 units
             WriteText(s / "甲" / name / "卷.txt", "甲");
         },
         "is longer than 99 UTF-16 units"},
        {"bad volume text", [](const fs::path& s) { WriteText(s / "甲" / "書" / "卷.txt", "甲\n\xFF"); },
         "卷.txt:2: invalid UTF-8"},
        {"TAB in a category", [](const fs::path& s) { WriteText(s / "甲\t乙" / "書" / "卷.txt", "甲"); },
         "甲\t乙: the name holds the control character U+0009"},
        {"line feed in a book", [](const fs::path& s) { WriteText(s / "甲" / "書\n" / "卷.txt", "甲"); },
         "書\n: the name holds the control character U+000A"},
        {"carriage return in a volume",
         [](const fs::path& s) { WriteText(s / "甲" / "書" / "卷\r.txt", "甲"); },
         "卷\r.txt: the name holds the control character U+000D"},
        {"line separator in a volume",
         [](const fs::path& s) { WriteText(s / "甲" / "書" / "卷\u2028二.txt", "甲"); },
         "the name holds the control character U+2028"},
        {"escape in a volume", [](const fs::path& s) { WriteText(s / "甲" / "書" / "\x1B卷.txt", "甲"); },
         "the name holds the control character U+001B"},
        {"NUL in a volume text",
         [](const fs::path& s) { WriteText(s / "甲" / "書" / "卷.txt", std::string("甲\n\n\0", 6)); },
         "卷.txt:3: the control character U+0000 (NUL) is not allowed"},
        {"bad variants",
         [](const fs::path& s) {
             // A good volume, so that variants.txt is the only thing wrong with this tree.
             WriteText(s / "甲" / "書" / "卷.txt", "甲");
             WriteText(s / "variants.txt", "\n\n甲】\xFE");
         },
         "variants.txt:3: invalid UTF-8"},
    };
    for (const Case& c : cases) {
        // Made anew for each row: the folder's path depends only on the process and the test, so
        // the previous one has to be gone before the next row builds its tree.
        TestFolder dir;
        fs::create_directories(dir / "src");
        c.make(dir / "src");
        CollectionContent content;
        SourceStats stats;
        std::string error;
        EXPECT_FALSE(ReadSource(dir / "src", content, stats, error)) << c.what;
        // Searched for anywhere in the message, because paths in the temporary folder can come
        // before it.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST(SourceFolder, MoreThan9999RecordsAreRefused) {
    TestFolder dir;
    // 9998 volumes, one category and one book make 10000 records, one too many.
    for (int v = 0; v < 9998; ++v) WriteText(dir / "src" / "甲" / "書" / (std::to_string(v) + ".txt"), "甲");
    CollectionContent content;
    SourceStats stats;
    std::string error;
    EXPECT_FALSE(ReadSource(dir / "src", content, stats, error));
    EXPECT_NE(error.find("more than 9999 catalog records"), std::string::npos) << error;
    // Taking one volume away leaves exactly 9999 records. The same content object is used again,
    // so the count below also shows that the refused read left no records behind.
    fs::remove(dir / "src" / "甲" / "書" / "0.txt");
    EXPECT_TRUE(ReadSource(dir / "src", content, stats, error)) << error;
    EXPECT_EQ(content.records.size(), 9999u);
}

// Runs the build command in this process and returns its exit code: 0 for success, 1 for a failed
// build, 2 for wrong arguments. The arguments are taken by value because argv needs writable
// strings, and they live until the command returns. No null pointer closes the list, so argc alone
// gives its length.
int Build(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return RunBuildCommand(int(argv.size()), argv.data());
}

TEST(BuildCommand, BuildsDeterministicallyAndFailsCleanly) {
    TestFolder dir;
    WriteText(dir / "src" / "甲" / "書" / "卷.txt", "甲乙【丙】\n---\n丁");
    const std::string src = (dir / "src").string();
    EXPECT_EQ(Build({"build", "--quiet", src, (dir / "a").string()}), 0);
    EXPECT_EQ(Build({"build", "--quiet", src, (dir / "b").string()}), 0);
    // Two builds of one source must agree byte for byte, so nothing like a time or the output path
    // may get into the files.
    for (const auto& item : fs::directory_iterator(dir / "a"))
        EXPECT_EQ(ReadBytes(item.path()), ReadBytes(dir / "b" / item.path().filename())) << item.path();
    // One record of 216 bytes each for the category, the book and the volume.
    EXPECT_EQ(fs::file_size(dir / "a" / "quvo.dir"), 3 * 216u);

    // Mask 0 stores the bytes unchanged, which gives a plain copy to hold against the default
    // build.
    EXPECT_EQ(Build({"build", "--quiet", "--mask", "0", src, (dir / "c").string()}), 0);
    std::string scrambled = ReadBytes(dir / "a" / "Index-fl.cnt"),
                plain = ReadBytes(dir / "c" / "Index-fl.cnt");
    ASSERT_EQ(scrambled.size(), plain.size());
    // By default each byte is combined with 0x5A by XOR: '<' is 0x3C and is stored as 0x66, and
    // 0x66 ^ 0x5A gives 0x3C again. The cast brings the int result back to char for the
    // comparison.
    EXPECT_EQ(char(scrambled[0] ^ 0x5A), plain[0]);
    EXPECT_EQ(plain.substr(0, 6), "<html>");

    // A mask larger than one byte and a missing output folder are both wrong arguments, so they
    // return 2 and not 1.
    EXPECT_EQ(Build({"build", "--mask", "1FF", src, (dir / "d").string()}), 2);
    EXPECT_EQ(Build({"build", src}), 2);
    // The unclosed annotation spoils the source for the next two builds: one into a new folder,
    // one over the finished collection in a.
    WriteText(dir / "src" / "甲" / "書" / "壞.txt", "【");
    EXPECT_EQ(Build({"build", "--quiet", src, (dir / "e").string()}), 1);
    EXPECT_EQ(Build({"build", "--quiet", src, (dir / "a").string()}), 1);
    EXPECT_FALSE(fs::exists(dir / "e"));
    EXPECT_EQ(ReadBytes(dir / "a" / "Index-fl.cnt"), scrambled);          // the old collection stays
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 4);  // src, a, b, c: no leftovers
}

// Every file below a folder, as paths relative to it.
std::vector<std::string> FilesBelow(const fs::path& folder) {
    // Folders are listed as well as files. The iterator doesn't follow links to folders, and
    // fs::relative resolves them, so a link appears once under the path of its target. Sorting is
    // needed because the order of a directory walk is unspecified.
    std::vector<std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        files.push_back(fs::relative(item.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(BuildCommand, RefusesFoldersThatHoldEachOtherBeforeWritingAnything) {
    TestFolder dir;
    WriteText(dir / "src" / "甲" / "書" / "卷.txt", "甲");
    // Through this link an output path can lie inside the source without the source's path
    // appearing in it, so comparing the texts of the two paths isn't enough.
    fs::create_directory_symlink(dir / "src" / "甲", dir / "link");
    const std::string src = (dir / "src").string();
    // Taken before the first build; each refused build must leave the tree exactly like this.
    const std::vector<std::string> before = FilesBelow(dir.Path());
    // The first six outputs reach the source or a place below it: directly, with a trailing slash,
    // through folders not made yet, through the link and through "..". The last is the reverse:
    // replacing the parent folder would take the source with it.
    struct Case {
        std::string output;
        const char* message;
    } cases[] = {
        {src + "/out", "cannot be written inside the source folder"},
        {src, "cannot be written inside the source folder"},
        {src + "/", "cannot be written inside the source folder"},
        {src + "/甲/書/新", "cannot be written inside the source folder"},
        {(dir / "link" / "out").string(), "cannot be written inside the source folder"},
        {(dir / "src" / ".." / "src" / "x").string(), "cannot be written inside the source folder"},
        {dir.Path().string(), "would replace the folder that holds the source"},
    };
    for (const Case& c : cases) {
        // Capturing has to start before the build and end before the next round, since gtest
        // allows one capture of stderr at a time. The message must appear in spite of --quiet.
        testing::internal::CaptureStderr();
        EXPECT_EQ(Build({"build", "--quiet", src, c.output}), 1) << c.output;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.output << ": " << err;
        EXPECT_EQ(FilesBelow(dir.Path()), before) << c.output;
    }
    EXPECT_EQ(Build({"build", "--quiet", src, (dir / "srcs").string()}), 0);  // a name that only starts alike
}

TEST(BuildCommand, WarnsAboutPagesWithoutTextAndBuildsThem) {
    TestFolder dir;
    WriteText(dir / "src" / "甲" / "書" / "卷.txt", "甲\n---\n---\n乙");
    testing::internal::CaptureStderr();
    // An empty page doesn't fail the build, and --quiet doesn't silence its warning.
    EXPECT_EQ(Build({"build", "--quiet", (dir / "src").string(), (dir / "c").string()}), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find("warning: " + (dir / "src" / "甲" / "書" / "卷.txt").string() + ":3: page 2 has no text"),
        std::string::npos)
        << err;
    EXPECT_EQ(fs::file_size(dir / "c" / "quvo.dir"), 3 * 216u);
    // A header of 268 bytes and 108 for each page, 592 in all; without the empty page it would be
    // 484.
    EXPECT_EQ(fs::file_size(dir / "c" / "Index-fl.h"), 268u + 3 * 108);  // three pages
}

// One character's positions on a page fit 65535 bytes: one byte each here.
TEST(BuildCommand, RefusesACharacterTooOftenOnOnePageNamingWhereWhatAndTheLimit) {
    TestFolder dir;
    std::string text = "甲\n---\n乙\n";
    for (int k = 0; k < 70000; ++k) text += "之";
    WriteText(dir / "src" / "甲" / "書" / "卷.txt", text);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Build({"build", "--quiet", (dir / "src").string(), (dir / "c").string()}), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    // Where (file and line, then the catalog's names and the page), what and the limit.
    EXPECT_NE(err.find((dir / "src" / "甲" / "書" / "卷.txt").string() + ":3: 甲 / 書 / 卷, page 2"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("之 (U+4E4B) stands on the page too often"), std::string::npos) << err;
    EXPECT_NE(err.find("65535"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "c"));
}

}  // namespace
