// Opening and closing the index files, and term lookup over hand-made posting lists.
#include "search/index.h"

#include <gtest/gtest.h>

#include "searchfixture.h"

namespace {

// In the failure cases below the reporter gets this one message whatever went wrong; the cause has
// to be read from GetOpenProblem.
const std::string kOpenFailed = "データを開けませんでした。";
constexpr uint32_t kRen = 0x4EC1;  // 仁
constexpr uint32_t kYi = 0x7FA9;   // 義

// MatchTerm fills two parallel lists; this keeps the entry numbers, for tests where the hit counts
// do not matter.
std::vector<uint32_t> Entries(const CIndex& index, std::u16string_view term, bool variants = false) {
    std::vector<uint32_t> entries, counts;
    index.MatchTerm(term, variants, entries, counts);
    return entries;
}

std::vector<std::pair<uint32_t, uint32_t>> Hits(const CIndex& index, std::u16string_view term,
                                                bool variants = false) {
    std::vector<uint32_t> entries, counts;
    index.MatchTerm(term, variants, entries, counts);
    std::vector<std::pair<uint32_t, uint32_t>> hits;
    // counts[i] belongs to entries[i], so both lists must come back with the same length.
    for (size_t i = 0; i < entries.size(); ++i) hits.emplace_back(entries[i], counts[i]);
    return hits;
}

// 仁 in entry 3 at positions 5 and 9, in entry 130 at position 200.
RawIndex ExampleIndex() {
    RawIndex raw;
    raw.PutBlock(0, Bytes({0x03, 0x02, 0x00, 0x05, 0x04, 0x7F, 0x02, 0x00, 0x80, 0xC8}));
    raw.firstBlock[CharToSlot(kRen)] = 0;
    // The lookup stops at this entry, so the number must be the highest entry in the list.
    // CorruptListsEndQuietly sets it to 100 and then gets entry 3 alone, since 130 lies beyond it.
    raw.lastEntry[CharToSlot(kRen)] = 130;
    // links[n] names the block that follows block n in a chain. Here block 0 leads to itself, so
    // the whole list has to fit into this one block.
    raw.links = {0};
    return raw;
}

TEST(IndexOpen, HeaderSizeGivesTheLinkCount) {
    // The link count is the header size past the fixed 1400000 bytes, divided by 4 and rounded
    // down. The case {5, 2, 5} writes 1400022 bytes: 22 / 4 gives 5, and the two odd bytes do not
    // make a sixth link.
    struct Case {
        size_t links, trailing;
        uint32_t expected;
    } cases[] = {{0, 0, 0}, {0, 3, 0}, {1, 0, 1}, {5, 2, 5}};
    for (const Case& c : cases) {
        TempDir dir;
        RawIndex raw = ExampleIndex();
        raw.links.assign(c.links, 0);
        raw.trailingBytes = c.trailing;
        raw.Write(dir.path(), "Index");
        WriteEmptyStore(dir.path());
        CIndex index;
        RecordingReporter recorder;
        ASSERT_EQ(index.Open(dir.path(), "Index", kIndexWhole), 1) << 1400000 + 4 * c.links + c.trailing;
        EXPECT_EQ(index.BlockCount(), c.expected);
        EXPECT_TRUE(recorder.messages.empty());
        // The lookup must work in the cases without links as well: the list lies whole in block 0,
        // so no link is needed to read it.
        EXPECT_EQ(Hits(index, u"仁"), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 2}, {130, 1}}));
    }
}

// Each case starts from a good set of files and damages a single one, so the expected problem can
// come from that file alone.
TEST(IndexOpen, FailuresReportAndLeaveTheIndexClosed) {
    // Each failure also names the file and why, for callers that say more than the message.
    struct Case {
        const char* what;
        void (*damage)(const std::filesystem::path&);
        OpenProblem::Kind problem;
        const char* file;
        uint64_t size = 0;  // kTooShort
    } cases[] = {
        {"header missing", [](const std::filesystem::path& d) { std::filesystem::remove(d / "Index-idx.h"); },
         OpenProblem::kMissing, "Index-idx.h"},
        {"header empty", [](const std::filesystem::path& d) { WriteFile(d / "Index-idx.h", ""); },
         OpenProblem::kTooShort, "Index-idx.h", 0},
        {"header short",
         [](const std::filesystem::path& d) { std::filesystem::resize_file(d / "Index-idx.h", 1399999); },
         OpenProblem::kTooShort, "Index-idx.h", 1399999},
        {"data missing", [](const std::filesystem::path& d) { std::filesystem::remove(d / "Index-idx.m"); },
         OpenProblem::kMissing, "Index-idx.m"},
        {"store missing", [](const std::filesystem::path& d) { std::filesystem::remove(d / "Index-fl.cnt"); },
         OpenProblem::kMissing, "Index-fl.cnt"},
        {"store list short",
         [](const std::filesystem::path& d) { std::filesystem::resize_file(d / "Index-fl.h", 267); },
         OpenProblem::kTooShort, "Index-fl.h", 267},
        {"header is a folder",
         [](const std::filesystem::path& d) {
             // The file has to go first, because create_directory cannot put a folder where a file
             // of the same name stands.
             std::filesystem::remove(d / "Index-idx.h");
             std::filesystem::create_directory(d / "Index-idx.h");
         },
         OpenProblem::kUnreadable, "Index-idx.h"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ExampleIndex().Write(dir.path(), "Index");
        WriteEmptyStore(dir.path());
        c.damage(dir.path());
        CIndex index;
        RecordingReporter recorder;
        EXPECT_EQ(index.Open(dir.path(), "Index", kIndexWhole), 0) << c.what;
        EXPECT_EQ(recorder.messages, std::vector<std::string>{kOpenFailed}) << c.what;
        EXPECT_EQ(index.GetOpenProblem().kind, c.problem) << c.what;
        EXPECT_EQ(index.GetOpenProblem().file, dir.path() / c.file) << c.what;
        // The size is what the file really holds, for example 1399999 for a header one byte short
        // of its fixed part. The other kinds of problem have no expected size, so it is not
        // compared for them.
        if (c.problem == OpenProblem::kTooShort) {
            EXPECT_EQ(index.GetOpenProblem().size, c.size) << c.what;
        }
        EXPECT_FALSE(index.IsOpen()) << c.what;
        // The page store must end up closed too, even when an index file failed and the store's
        // own files are good.
        EXPECT_FALSE(index.FileList().IsOpen()) << c.what;
        EXPECT_TRUE(Entries(index, u"仁").empty()) << c.what;
        std::u16string query = u"仁";
        // On a closed index a search still returns true and finds nothing, so the return value
        // must not be taken to mean that pages were found.
        EXPECT_TRUE(index.SearchAll(query, false));
        EXPECT_EQ(index.GetResultCount(), 0);
    }
}

TEST(IndexOpen, KindsChooseTheirFiles) {
    struct Case {
        int kind;
        const char* base;
    } cases[] = {{kIndexWhole, "Index"}, {kIndexDesc, "Index_desc"}, {kIndexContent, "Index_content"}};
    for (const Case& c : cases) {
        TempDir dir;
        ExampleIndex().Write(dir.path(), c.base);
        WriteEmptyStore(dir.path());
        // Only one kind has its index files in the folder, and every Open asks for "Index". The
        // kind decides whether "_desc" or "_content" is added to that name, so one open of the
        // three succeeds in each round.
        for (int kind : {kIndexWhole, kIndexDesc, kIndexContent}) {
            CIndex index;
            RecordingReporter recorder;
            EXPECT_EQ(index.Open(dir.path(), "Index", kind), kind == c.kind ? 1 : 0) << c.base << " " << kind;
        }
    }
}

TEST(IndexOpen, EmptyDataFileOpensWithoutPostings) {
    TempDir dir;
    RawIndex raw = ExampleIndex();
    // The header still gives 仁 a first block and a last entry, but there are no bytes behind them.
    // Open accepts this, and the lookup has to cope with a block that is not there.
    raw.data.clear();
    raw.Write(dir.path(), "Index");
    WriteEmptyStore(dir.path());
    CIndex index;
    ASSERT_EQ(index.Open(dir.path(), "Index", kIndexWhole), 1);
    EXPECT_TRUE(Entries(index, u"仁").empty());
}

TEST(IndexOpen, OpenEmptiesTheResultSetAndCloseKeepsIt) {
    TempDir dir;
    ExampleIndex().Write(dir.path(), "Index");
    WriteEmptyStore(dir.path());
    // One line makes one variant group. It is counted after Close and again after the second Open,
    // where it must not have been added a second time.
    WriteFile(dir.path() / "yitizi.txt", "4EC1,4EBA\n");
    CIndex index;
    ASSERT_EQ(index.Open(dir.path(), "Index", kIndexWhole), 1);
    std::u16string query = u"仁";
    ASSERT_TRUE(index.SearchAll(query, false));
    EXPECT_EQ(index.GetResultEntries(), (std::vector<uint32_t>{3, 130}));
    index.Close();
    // A second Close in a row must do no harm, neither to the closed state nor to the kept
    // results.
    index.Close();
    EXPECT_FALSE(index.IsOpen());
    EXPECT_EQ(index.GetResultEntries(), (std::vector<uint32_t>{3, 130}));
    EXPECT_EQ(index.GetResultCounts(), (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(index.VariantGroups().size(), 1u);
    // The results of the earlier search survive Close but not a new Open, since their entry
    // numbers need not fit the files opened next.
    ASSERT_EQ(index.Open(dir.path(), "Index", kIndexWhole), 1);
    EXPECT_EQ(index.GetResultCount(), 0);
    EXPECT_TRUE(index.GetResultEntries().empty());
    EXPECT_EQ(index.VariantGroups().size(), 1u);
}

TEST(TermLookup, WildcardsOverTheExampleList) {
    TempDir dir;
    ExampleIndex().Write(dir.path(), "Index");
    WriteEmptyStore(dir.path());
    CIndex index;
    ASSERT_EQ(index.Open(dir.path(), "Index", kIndexWhole), 1);
    using H = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(Hits(index, u"仁"), (H{{3, 2}, {130, 1}}));
    // Positions 5 and 9 make one match together, so the count is 1 although entry 3 holds 仁 twice.
    // Entry 130 has a single 仁 and drops out.
    EXPECT_EQ(Hits(index, u"仁*仁"), (H{{3, 1}}));    // 5 then 9
    EXPECT_EQ(Hits(index, u"仁???仁"), (H{{3, 1}}));  // exactly three between
    EXPECT_EQ(Hits(index, u"仁??仁"), (H{}));
    EXPECT_EQ(Hits(index, u"仁仁"), (H{}));
    EXPECT_EQ(Hits(index, u"?仁?"), (H{{3, 2}, {130, 1}}));
    EXPECT_EQ(Hits(index, u"仁a"), (H{{3, 2}, {130, 1}}));  // no slot: dropped
    EXPECT_EQ(Hits(index, u"仁義"), (H{}));                 // 義 has no postings
    // Without a character to look up there is no list to start from, so wildcards alone and the
    // empty term find no entry instead of every entry.
    EXPECT_EQ(Hits(index, u"**"), (H{}));
    EXPECT_EQ(Hits(index, u""), (H{}));
    EXPECT_EQ(Hits(index, u"?"), (H{}));
}

TEST(TermLookup, CorruptListsEndQuietly) {
    struct Case {
        const char* what;
        void (*damage)(RawIndex&);
        // What can still be read before the damage. Cutting the data to 8 bytes, for example,
        // breaks the 10-byte list inside the record of entry 130, so 3 is kept and 130 is dropped.
        std::vector<uint32_t> entries;
    } cases[] = {
        {"first block past the data file", [](RawIndex& r) { r.firstBlock[CharToSlot(kRen)] = 9; }, {}},
        {"first block far outside", [](RawIndex& r) { r.firstBlock[CharToSlot(kRen)] = 0xFFFFFFF0u; }, {}},
        {"last entry smaller than the list", [](RawIndex& r) { r.lastEntry[CharToSlot(kRen)] = 100; }, {3}},
        {"last entry larger than the list",  // the list runs on into filler and links
         [](RawIndex& r) { r.lastEntry[CharToSlot(kRen)] = 0xFFFFFFFFu; },
         {3, 130}},
        {"data cut inside the list", [](RawIndex& r) { r.data.resize(8); }, {3}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RawIndex raw = ExampleIndex();
        c.damage(raw);
        raw.Write(dir.path(), "Index");
        WriteEmptyStore(dir.path());
        CIndex index;
        // Open has to succeed on all of these files: the damage shows only when the list is read,
        // so the lookup itself must notice it and stop.
        ASSERT_EQ(index.Open(dir.path(), "Index", kIndexWhole), 1) << c.what;
        EXPECT_EQ(Entries(index, u"仁"), c.entries) << c.what;
    }
}

TEST(TermLookup, CyclicChainEnds) {
    // 義 has one record whose position list claims more bytes than the chain holds.
    TempDir dir;
    RawIndex raw;
    raw.PutBlock(0, Bytes({0x00, 0xFF, 0xFF}));
    raw.PutBlock(1, "");
    // Block 0 leads to block 1 and block 1 back to block 0. Following links until the wanted bytes
    // are read would never end here.
    raw.links = {1, 0};
    raw.firstBlock[CharToSlot(kYi)] = 0;
    raw.lastEntry[CharToSlot(kYi)] = 5;
    raw.Write(dir.path(), "Index");
    WriteEmptyStore(dir.path());
    CIndex index;
    ASSERT_EQ(index.Open(dir.path(), "Index", kIndexWhole), 1);
    // Both terms hold 義 twice and so need its positions, which forces the lookup into the position
    // list that is too long.
    EXPECT_TRUE(Entries(index, u"義義").empty());
    EXPECT_TRUE(Entries(index, u"義*義").empty());
}

TEST(TermLookup, LinkBackIntoTheChainInventsNoEntries) {
    // Blocks 0 and 1 each hold one whole record (entries 1 and 2); the link of
    // block 1 leads back to block 0, whose record would read as entry 3.
    TempDir dir;
    RawIndex raw;
    // 3 bytes and 4093 position bytes make 4096, so the next record can come only through the
    // link. The 4093 positions are also the hit count expected below.
    std::string record = Bytes({0x01, 0xFD, 0x0F}) + std::string(4093, '\x01');
    raw.PutBlock(0, record);
    raw.PutBlock(1, record);
    raw.PutBlock(2, "");
    raw.links = {1, 0, 2};
    raw.firstBlock[CharToSlot(kRen)] = 0;
    // Far above entry 2, so the last entry cannot end the lookup. It has to stop because the chain
    // returns to a block already read.
    raw.lastEntry[CharToSlot(kRen)] = 1000;
    raw.Write(dir.path(), "Index");
    WriteEmptyStore(dir.path());
    CIndex index;
    ASSERT_EQ(index.Open(dir.path(), "Index", kIndexWhole), 1);
    EXPECT_EQ(Hits(index, u"仁"), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 4093}, {2, 4093}}));
    // The same lookup again must give the same answer, whatever the first one may have left behind
    // in the index.
    EXPECT_EQ(Hits(index, u"仁"), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 4093}, {2, 4093}}));
}

TEST(TermLookup, PositionsPastAHitAreReadOnlyAsFarAsNeeded) {
    // 仁義 in entries 1 and 2. In entry 1, 義's record ends in a number that
    // runs past it, after the hit: the lookup is done with the record once
    // 仁 has no more positions, so the broken number is never read.
    TempDir dir;
    RawIndex raw;
    raw.PutBlock(0, Bytes({0x01, 0x01, 0x00, 0x04, 0x01, 0x01, 0x00, 0x04}));
    raw.PutBlock(1, Bytes({0x01, 0x02, 0x00, 0x05, 0x80, 0x01, 0x01, 0x00, 0x05}));
    // Each block leads to itself: 仁 has its list in block 0 and 義 in block 1, with no chain
    // between them.
    raw.links = {0, 1};
    raw.firstBlock[CharToSlot(kRen)] = 0;
    raw.lastEntry[CharToSlot(kRen)] = 2;
    raw.firstBlock[CharToSlot(kYi)] = 1;
    raw.lastEntry[CharToSlot(kYi)] = 2;
    raw.Write(dir.path(), "Index");
    WriteEmptyStore(dir.path());
    // The result must not depend on the MergeLikeLists setting, so the same files are read with it
    // on and off.
    for (bool merge : {true, false}) {
        CIndex index;
        ASSERT_EQ(index.Open(dir.path(), "Index", kIndexWhole), 1);
        index.MergeLikeLists(merge);
        // Entry 2 follows the broken record in the list of 義, so it is found only if the lookup
        // can get past that record without reading its last number.
        EXPECT_EQ(Hits(index, u"仁義"), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {2, 1}}))
            << merge;
    }
}

TEST(TermLookup, WordsLongerThanTheTermBufferAreRefused) {
    TempDir dir;
    ExampleIndex().Write(dir.path(), "Index");
    WriteEmptyStore(dir.path());
    CIndex index;
    ASSERT_EQ(index.Open(dir.path(), "Index", kIndexWhole), 1);
    // One character and 299 stars make 300, the longest term that is accepted. The stars ask for
    // nothing more, so the result is that of 仁 alone; one more star makes 301 and the lookup
    // returns nothing.
    std::u16string longest = u"仁" + std::u16string(299, u'*');
    EXPECT_EQ(Entries(index, longest), (std::vector<uint32_t>{3, 130}));
    EXPECT_TRUE(Entries(index, longest + u"*").empty());
}

}  // namespace
