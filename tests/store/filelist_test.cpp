/*
 * Checks a reader for a page store made of two files: a list of fixed-size records and a content
 * file whose bytes are XORed with a mask. A StoreBuilder lays out both files in a TempDir, Open
 * reads the list header, and later calls pick a record by index or, in FindEntryByPage, walk
 * forward comparing the page numbers in the names. The last tests damage the list or its records
 * to show which faults make Open fail and which spoil a single entry. ExpectClosedBehaviour is
 * shared by tests that must end with a closed store.
 */
#include "store/filelist.h"

#include <gtest/gtest.h>

#include "storefixture.h"

namespace {

// Every reading operation fails and leaves its outputs alone.
void ExpectClosedBehaviour(CFileList& store) {
    // The outputs start with recognisable values, so a call that returns false but has cleared or
    // partly filled one of them shows up below.
    uint32_t size = 777;
    std::string bytes = "untouched";
    uint8_t buffer[4] = {1, 2, 3, 4};
    int32_t entry = 555;
    std::string name = "keep";
    std::string html = "html";
    EXPECT_FALSE(store.IsOpen());
    EXPECT_EQ(store.GetEntryCount(), 0u);
    EXPECT_FALSE(store.GetEntrySize(0, size));
    EXPECT_FALSE(store.ReadEntry(0, bytes));
    EXPECT_FALSE(store.ReadEntry(0, buffer));
    EXPECT_FALSE(store.GetEntryName(0, name));
    // A failed search on an open store does write entry, so 555 surviving here sets the closed
    // state apart from a page that was not found.
    EXPECT_FALSE(store.FindEntryByPage(0, 1, entry));
    EXPECT_EQ(store.RenderPage(0, html, u"A", 0), 0);
    EXPECT_EQ(size, 777u);
    EXPECT_EQ(bytes, "untouched");
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(entry, 555);
    EXPECT_EQ(name, "keep");
    EXPECT_EQ(html, "html");
}

TEST(StoreFileList, FreshStoreIsClosed) {
    CFileList store;
    EXPECT_EQ(store.GetTotal(), 0);
    EXPECT_EQ(store.GetNameLength(), 100);
    EXPECT_EQ(store.GetMask(), 0x5A);
    ExpectClosedBehaviour(store);
}

// Opens a store of four entries whose names carry the page numbers 12, 13, 14 and 12 again. Entry
// 1 is empty, entry 2 holds a NUL and a 0xFF byte, and entry 3 is stored out of order. Members are
// destroyed in reverse order, so the store is gone before the directory object it reads from.
class StoreFileListOpen : public ::testing::Test {
protected:
    void SetUp() override {
        builder.total = 42;  // the header count is kept, never used to bound access
        builder.Add("D:\\book\\vol1\\0012.htm", "<html>twelve</html>")
            .Add("D:\\book\\vol1\\0013.htm", "")
            .Add("D:\\book\\vol1\\0014.htm", std::string("\xE4\xB8\x80\x00\xFF"
                                                         "end",
                                                         8));
        // Entry 3 lies before entry 0 in the content file.
        const std::string early = "early";
        // These bytes go into the content directly and so must be masked by hand. XOR is its own
        // inverse, so the store gets "early" back by applying the same mask.
        std::string scrambled;
        for (char c : early) scrambled.push_back(char(uint8_t(c) ^ builder.mask));
        builder.content.insert(0, scrambled);
        // A record holds the offset just past its bytes, so putting five bytes in front moves the
        // existing ends by five and leaves the sizes as they are. Entry 3 then has end 5 and size
        // 5, which makes it start at 5 - 5 = 0.
        for (auto& r : builder.records) r.end += uint32_t(early.size());
        builder.records.push_back(
            {"D:\\book\\vol2\\0012.htm", uint32_t(early.size()), uint32_t(early.size())});
        builder.Write(dir.path());
        // A fatal failure in SetUp makes gtest skip the test body, so the tests below can count on
        // an open store.
        ASSERT_TRUE(store.Open(dir.path(), "Index"));
    }

    TempDir dir;
    StoreBuilder builder;
    CFileList store;
};

TEST_F(StoreFileListOpen, ReadsHeaderAndEntries) {
    EXPECT_TRUE(store.IsOpen());
    EXPECT_EQ(store.GetTotal(), 42);
    EXPECT_EQ(store.GetNameLength(), 100);
    EXPECT_EQ(store.GetEntryCount(), 4u);

    // The length 8 (3 + 1 + 1 + 3 bytes) keeps the embedded NUL from ending the string. The
    // literal is split because the "e" of "end" would otherwise be read as another hex digit after
    // \xFF.
    const std::string expected[] = {"<html>twelve</html>", "",
                                    std::string("\xE4\xB8\x80\x00\xFF"
                                                "end",
                                                8),
                                    "early"};
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t size = 0;
        ASSERT_TRUE(store.GetEntrySize(i, size)) << i;
        EXPECT_EQ(size, expected[i].size());
        std::string bytes = "old";
        ASSERT_TRUE(store.ReadEntry(i, bytes)) << i;
        EXPECT_EQ(bytes, expected[i]);
        // This overload is given no buffer length, so the caller has to size the buffer from
        // GetEntrySize. The spare bytes catch an overrun; for the empty entry 1 even the first
        // byte must stay 0xEE.
        std::vector<uint8_t> buffer(size + 2, 0xEE);
        ASSERT_TRUE(store.ReadEntry(i, buffer.data()));
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + size), expected[i]);
        EXPECT_EQ(buffer[size], 0xEE);  // exactly size bytes written
    }
    std::string name;
    ASSERT_TRUE(store.GetEntryName(0, name));
    EXPECT_EQ(name, "D:\\book\\vol1\\0012.htm");  // backslashes are data
}

TEST_F(StoreFileListOpen, RecordsFollowTheHeaderWithoutGaps) {
    // With L = 100, entry 3's record starts at 268 + 3 * 108 = 592.
    const std::string list = builder.ListBytes();
    EXPECT_EQ(list.compare(592, 21, "D:\\book\\vol2\\0012.htm"), 0);
    // Nothing follows the last record: 268 + 432 = 700 bytes. The entry count has to come from
    // this size, since the header says 42 while the store reports 4.
    EXPECT_EQ(list.size(), 268u + 4 * 108);
}

TEST_F(StoreFileListOpen, CloseAndReopen) {
    store.Close();
    ExpectClosedBehaviour(store);
    ASSERT_TRUE(store.Open(dir.path(), "Index"));
    std::string bytes;
    EXPECT_TRUE(store.ReadEntry(3, bytes));
    EXPECT_EQ(bytes, "early");
}

TEST_F(StoreFileListOpen, OpenOnAnOpenStoreSwitchesStores) {
    TempDir other;
    StoreBuilder second;
    // A name length of 20 makes the records 28 bytes and this list 296 bytes long. With the
    // 108-byte stride of the store opened before, (296 - 268) / 108 would give no entries instead
    // of one, so Open must replace the old layout.
    second.nameLength = 20;
    second.Add("x\\0001.htm", "second store").Write(other.path(), "Other");
    ASSERT_TRUE(store.Open(other.path(), "Other"));
    EXPECT_EQ(store.GetEntryCount(), 1u);
    std::string bytes;
    EXPECT_TRUE(store.ReadEntry(0, bytes));
    EXPECT_EQ(bytes, "second store");
    // A failed Open leaves the store closed.
    EXPECT_FALSE(store.Open(other.path(), "Missing"));
    ExpectClosedBehaviour(store);
}

TEST_F(StoreFileListOpen, MaskIsASetting) {
    // Changing the mask on an open store affects the next read, so decoding happens while reading
    // and not in Open. Mask 0 leaves the stored bytes as they are.
    store.SetMask(0);
    std::string bytes;
    ASSERT_TRUE(store.ReadEntry(3, bytes));
    EXPECT_EQ(bytes, "\x3F\x3B\x28\x36\x23");  // "early" ^ 0x5A

    TempDir other;
    StoreBuilder masked;
    masked.mask = 0xA7;
    masked.Add("x\\1.htm", "page").Write(other.path());
    CFileList custom;
    // Here the mask is set before Open, which must keep it and not return to the default 0x5A.
    custom.SetMask(0xA7);
    ASSERT_TRUE(custom.Open(other.path(), "Index"));
    ASSERT_TRUE(custom.ReadEntry(0, bytes));
    EXPECT_EQ(bytes, "page");
}

TEST_F(StoreFileListOpen, EntriesOutsideTheListFail) {
    uint32_t size = 9;
    std::string bytes = "keep";
    int32_t entry = 7;
    std::string name = "keep";
    EXPECT_FALSE(store.GetEntrySize(4, size));
    EXPECT_FALSE(store.ReadEntry(4, bytes));
    EXPECT_FALSE(store.GetEntryName(4, name));
    // In 32-bit arithmetic 268 + 0xFFFFFFFF * 108 wraps round to 160, an offset inside the file,
    // so the index has to be checked before an offset is built from it.
    EXPECT_FALSE(store.ReadEntry(0xFFFFFFFFu, bytes));
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(bytes, "keep");
    EXPECT_EQ(name, "keep");
    EXPECT_FALSE(store.FindEntryByPage(4, 12, entry));
    EXPECT_EQ(entry, 3);  // one less than the start entry
    EXPECT_FALSE(store.FindEntryByPage(9, 12, entry));
    EXPECT_EQ(entry, 8);
}

// One search: where it starts, the page wanted, and the result. On failure entry is the last index
// of the store, or start - 1 when the start already lies past the end.
struct FindCase {
    uint32_t start;
    int32_t page;
    bool found;
    int32_t entry;
};

TEST_F(StoreFileListOpen, FindEntryByPage) {
    const FindCase cases[] = {
        {0, 12, true, 0},                      // the start entry itself
        {1, 12, true, 3},                      // the next volume repeats the number
        {0, 13, true, 1},  {2, 13, false, 3},  // runs to the end of the store
        {0, 99, false, 3}, {3, 12, true, 3},
    };
    for (const FindCase& c : cases) {
        int32_t entry = -99;
        EXPECT_EQ(store.FindEntryByPage(c.start, c.page, entry), c.found) << c.start << " " << c.page;
        EXPECT_EQ(entry, c.entry) << c.start << " " << c.page;
    }
}

// A name and the number expected from the text between its last backslash and the last dot after
// it. When hasNumber is false, page must keep the value it had before the call.
struct NameCase {
    std::string name;
    bool hasNumber;
    int32_t page;
};

// The text is read as optional white space, an optional sign and then digits up to the first other
// character. "12a" gives 12, while "p12" and "- 1" have no digits where they are needed and give
// 0, which still counts as a number.
TEST(StoreFileList, PageNumberOfName) {
    const NameCase cases[] = {
        {"a\\b\\0012.htm", true, 12},
        {"a\\b\\12.htm", true, 12},
        {"a\\b\\+12.htm", true, 12},
        {"a\\b\\ 12.htm", true, 12},
        {"a\\b\\\t-3.htm", true, -3},
        {"a\\b\\p12.htm", true, 0},
        {"a\\b\\.htm", true, 0},
        {"a\\b\\12a.htm", true, 12},
        {"a\\b\\1.2.htm", true, 1},  // the last dot ends the number's text
        {"a\\b\\65537.htm", true, 65537},
        {"a\\b\\99999999999.htm", true, INT32_MAX},  // clamped, never overflowing
        {"a\\b\\-99999999999.htm", true, INT32_MIN},
        {"a\\b\\- 1.htm", true, 0},
        {std::string("a\\12.htm\0\\99.htm", 16), true, 12},  // the name ends at its NUL
        {"0012.htm", false, 0},                              // no backslash
        {"a\\b\\0012", false, 0},                            // no dot after the last backslash
        {"a.b\\0012", false, 0},
        {"", false, 0},
    };
    for (const NameCase& c : cases) {
        int32_t page = -777;
        EXPECT_EQ(CFileList::PageNumberOfName(c.name, page), c.hasNumber) << c.name;
        EXPECT_EQ(page, c.hasNumber ? c.page : -777) << c.name;
    }
}

// Entry 0 has no backslash and entry 1 has no dot, so the search must pass over both, although
// their names contain 0012, and stop at entry 2.
TEST(StoreFileList, NamesWithoutANumberAreNeverFound) {
    TempDir dir;
    StoreBuilder builder;
    builder.nameLength = 12;
    builder.Add("0012.htm", "a").Add("x\\0012", "b").Add("x\\0012.htm", "c");
    builder.Write(dir.path());
    CFileList store;
    ASSERT_TRUE(store.Open(dir.path(), "Index"));
    int32_t entry = 0;
    EXPECT_TRUE(store.FindEntryByPage(0, 12, entry));
    EXPECT_EQ(entry, 2);
}

// With no NUL in the field, the name length is the only thing that ends the name. Reading on to a
// NUL would run into the other fields of the record.
TEST(StoreFileList, NameFillingTheWholeField) {
    TempDir dir;
    StoreBuilder builder;
    builder.nameLength = 10;
    builder.Add("ab\\0007.xy", "seven");  // exactly 10 bytes, no NUL
    builder.Write(dir.path());
    CFileList store;
    ASSERT_TRUE(store.Open(dir.path(), "Index"));
    std::string name;
    ASSERT_TRUE(store.GetEntryName(0, name));
    EXPECT_EQ(name, "ab\\0007.xy");
    int32_t entry = -1;
    EXPECT_TRUE(store.FindEntryByPage(0, 7, entry));
    EXPECT_EQ(entry, 0);
}

// Page i is stored at entry i, so the page number is also the expected index. A record skipped or
// read twice in a long search would shift the result.
TEST(StoreFileList, ManyEntriesAcrossReadBatches) {
    TempDir dir;
    StoreBuilder builder;
    builder.nameLength = 260;
    for (int i = 0; i < 1000; ++i) builder.Add("v\\" + std::to_string(i) + ".htm", std::to_string(i));
    builder.Write(dir.path());
    CFileList store;
    ASSERT_TRUE(store.Open(dir.path(), "Index"));
    EXPECT_EQ(store.GetEntryCount(), 1000u);
    for (int page : {0, 1, 247, 248, 249, 500, 999}) {
        int32_t entry = -1;
        EXPECT_TRUE(store.FindEntryByPage(0, page, entry));
        EXPECT_EQ(entry, page);
        std::string bytes;
        EXPECT_TRUE(store.ReadEntry(uint32_t(entry), bytes));
        EXPECT_EQ(bytes, std::to_string(page));
    }
    // The search only goes forward: page 5 exists, but it lies before the start entry 10, so the
    // walk ends at index 999 without a match.
    int32_t entry = -1;
    EXPECT_FALSE(store.FindEntryByPage(10, 5, entry));
    EXPECT_EQ(entry, 999);
}

// Broken stores: Open fails cleanly, or the damaged entries do.
struct BadListCase {
    const char* label;
    std::string list;
};

TEST(StoreFileListBadInput, OpenRejectsBrokenListFiles) {
    StoreBuilder good;
    good.Add("x\\1.htm", "page");
    const std::string list = good.ListBytes();
    // The name length is a four-byte field at offset 4 of the header. Each call patches its own
    // copy of the good list, so the cases differ from it in this field alone.
    auto withNameLength = [&](int32_t length) {
        std::string bytes = list;
        std::string field;
        AppendU32(field, uint32_t(length));
        bytes.replace(4, 4, field);
        return bytes;
    };
    const BadListCase cases[] = {
        {"empty", ""},
        {"shorter_than_header", list.substr(0, 267)},
        {"name_length_zero", withNameLength(0)},
        {"name_length_negative", withNameLength(-8)},
        {"name_length_261", withNameLength(261)},
        {"name_length_huge", withNameLength(0x7FFFFFFF)},
    };
    for (const BadListCase& c : cases) {
        TempDir dir;
        // The good store is written first, so the content file is valid and the replaced list is
        // the only reason for Open to fail.
        good.Write(dir.path());
        WriteFile(dir.path() / "Index-fl.h", c.list);
        CFileList store;
        EXPECT_FALSE(store.Open(dir.path(), "Index")) << c.label;
        ExpectClosedBehaviour(store);
    }
}

TEST(StoreFileListBadInput, HeaderOnlyAndLongestNames) {
    TempDir dir;
    StoreBuilder builder;
    builder.nameLength = 260;
    builder.Write(dir.path());
    CFileList store;
    ASSERT_TRUE(store.Open(dir.path(), "Index"));  // exactly the header: no entries
    EXPECT_EQ(store.GetEntryCount(), 0u);
    EXPECT_EQ(store.GetNameLength(), 260);
    // With no entries the failed search gives 0 - 1 = -1, which is why the output is signed
    // although the start index is not.
    int32_t entry = 5;
    EXPECT_FALSE(store.FindEntryByPage(0, 0, entry));
    EXPECT_EQ(entry, -1);
}

TEST(StoreFileListBadInput, MissingFiles) {
    TempDir dir;
    StoreBuilder builder;
    builder.Add("x\\1.htm", "page").Write(dir.path());
    CFileList store;
    EXPECT_FALSE(store.Open(dir.path() / "nowhere", "Index"));
    // The list is still intact here; Open needs the content file as well and must not leave the
    // store half open without it.
    std::filesystem::remove(dir.path() / "Index-fl.cnt");
    EXPECT_FALSE(store.Open(dir.path(), "Index"));
    ExpectClosedBehaviour(store);
}

TEST(StoreFileListBadInput, DamagedRecordsFailAlone) {
    TempDir dir;
    StoreBuilder builder;
    builder.Add("x\\0001.htm", "good").Add("x\\0002.htm", "also good");
    builder.records.push_back({"x\\0003.htm", uint32_t(builder.content.size()) + 1, 2});  // past the end
    builder.records.push_back({"x\\0004.htm", 3, 4});                                     // size > end
    builder.records.push_back({"x\\0005.htm", 0xFFFFFFFFu, 0xFFFFFFFFu});
    // The 50 extra bytes make the list 268 + 5 * 108 + 50 = 858 bytes long, and (858 - 268) / 108
    // rounds down to 5. Write puts the plain list on disk, so the longer one has to be written
    // after it.
    std::string list = builder.ListBytes();
    list += std::string(50, 'z');  // a partial record at the end is no entry
    builder.Write(dir.path());
    WriteFile(dir.path() / "Index-fl.h", list);

    CFileList store;
    ASSERT_TRUE(store.Open(dir.path(), "Index"));
    EXPECT_EQ(store.GetEntryCount(), 5u);
    // Entry 2 ends at 14 in 13 bytes of content, and entry 3 would start at 3 - 4 = -1. Entry 4
    // has equal end and size, so only a check against the content's length can reject it. Index 5
    // is the partial record.
    for (uint32_t bad : {2u, 3u, 4u, 5u}) {
        uint32_t size = 1234;
        std::string bytes = "keep";
        EXPECT_FALSE(store.GetEntrySize(bad, size)) << bad;
        EXPECT_FALSE(store.ReadEntry(bad, bytes)) << bad;
        EXPECT_EQ(size, 1234u);
        EXPECT_EQ(bytes, "keep");
        std::string html = "keep";
        EXPECT_EQ(store.RenderPage(bad, html, u"g", 0), 0);
        EXPECT_EQ(html, "keep");
    }
    std::string bytes;
    EXPECT_TRUE(store.ReadEntry(1, bytes));
    EXPECT_EQ(bytes, "also good");
    int32_t entry = 0;
    EXPECT_TRUE(store.FindEntryByPage(0, 5, entry));  // the record itself is readable
    EXPECT_EQ(entry, 4);
    EXPECT_FALSE(store.FindEntryByPage(0, 6, entry));
    EXPECT_EQ(entry, 4);
}

}  // namespace
