// Damaged copies of the golden collection: every file truncated, flipped,
// emptied and missing, and the damage a bad copy or a bad build can do to the
// links, table D, the list records and the catalog. The reader must report
// what it cannot open, read what is sound, and never show wrong data as right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>

#include "catalog/contentsmodel.h"
#include "text/codeconverter.h"
#include "search/index.h"
#include "tests/corrupt/corruptcollection.h"

namespace {

// Compared whole with the recorded messages, so it must equal the reader's text byte for byte.
const char kCannotOpen[] = "データを開けませんでした。";

// The ending is the same for all three indexes; KindOfFile tells them apart by the start of the
// name.
bool IsIndexHeader(const std::string& file) {
    return file.ends_with("-idx.h");
}
bool IsIndexData(const std::string& file) {
    return file.ends_with("-idx.m");
}
// 0 is the whole index, but also the answer for files that belong to no index, such as quvo.dir.
// Callers therefore ask IsIndexHeader or IsIndexData as well.
int KindOfFile(const std::string& file) {
    return file.starts_with("Index_desc")      ? kIndexDesc
           : file.starts_with("Index_content") ? kIndexContent
                                               : 0;
}

// A shorter query set keeps the sweeps quick; the targeted cases use all.
const std::vector<std::string>& SweepQueries() {
    static const std::vector<std::string> queries = [] {
        std::vector<std::string> all = ConformanceQueries();
        std::vector<std::string> some;
        // Takes queries 0, 6, 12 and so on, a fixed choice that keeps the sweep and its baseline
        // comparable.
        for (size_t i = 0; i < all.size(); i += 6) some.push_back(all[i]);
        some.push_back("，");  // the collection's longest chain
        return some;
    }();
    return queries;
}

// Computed on first use and kept. Damaged runs are looked up here by key and sometimes compared as
// whole maps, so a test must pair this baseline with ConformanceQueries and SweepBaseline with
// SweepQueries.
const Workout& Baseline() {
    static const Workout w = RunWorkout(ConformanceCollection(), ConformanceQueries());
    return w;
}

const Workout& SweepBaseline() {
    static const Workout w = RunWorkout(ConformanceCollection(), SweepQueries());
    return w;
}

// Every "and" result of the damaged collection also stands, with the same
// hit count, in the sound one: lost postings may drop pages, never invent them.
void ExpectAndResultsWithinBaseline(const Workout& damaged, const Workout& sound) {
    // A result is a list of hits separated by spaces. Each hit of the damaged run is searched for
    // in the sound result of the same key; hits that are missing are accepted.
    for (const auto& [key, result] : damaged.results) {
        if (!key.ends_with("/and")) continue;
        const std::string& expected = sound.results.at(key);
        std::istringstream hits(result);
        for (std::string hit; hits >> hit;) {
            // The spaces on both sides make the match whole: without them a hit 5 would be found
            // inside 15 or 57. The sound result must end in a space for its last hit to match.
            EXPECT_NE((" " + expected).find(" " + hit + " "), std::string::npos)
                << key << ": " << hit << " is not in the sound result " << expected;
        }
    }
}

// The slots of an index in rising order whose chain is longest, with its blocks.
struct Chain {
    // Stays -1 when no slot of the index holds postings.
    int slot = -1;
    // In reading order, from the block named in table A to the end of the chain.
    std::vector<uint32_t> blocks;
};

// Walks the postings of each character slot with the reader's own cursor and notes the blocks it
// passes. Variant class slots lie above the range and are left out, so CharOfSlot can turn the
// result back into a character.
Chain LongestChain(const std::filesystem::path& folder, int kind) {
    CIndex index;
    EXPECT_EQ(index.Open(folder, "Index", kind), 1);
    Chain best;
    for (int slot = 0; slot < kFirstVariantSlot; ++slot) {
        PostingCursor cursor;
        // A slot without postings has no cursor to start.
        if (!index.StartCursor(slot, cursor)) continue;
        std::vector<uint32_t> blocks{cursor.block};
        // Called after each move, since both reading a header and skipping an entry can carry the
        // cursor into the next block. Only a change of block is added.
        auto note = [&] {
            if (blocks.back() != cursor.block) blocks.push_back(cursor.block);
        };
        cursor.ReadEntryHeader();
        // The first header is read before the loop and each later one at its end, so the body
        // always stands on an entry whose header has been read. A failed cursor ends the walk.
        while (!cursor.Failed()) {
            note();
            // Taken before the skip, while the cursor still stands on this entry. After the last
            // entry no further header may be read, since nothing of this slot follows.
            const bool last = cursor.entryNo == cursor.lastEntry;
            cursor.SkipEntry();
            note();
            if (last) break;
            cursor.ReadEntryHeader();
        }
        // Only a longer chain replaces the best, so the lowest slot wins a tie.
        if (blocks.size() > best.blocks.size()) best = Chain{slot, blocks};
    }
    return best;
}

// The character whose own slot this is.
std::string CharOfSlot(int slot) {
    struct Range {
        int first, last;
        // Signed, because in the last two ranges the slot number is higher than the code point.
        int32_t offset;  // code point - slot
    };
    // The reverse of CharToSlot. Slot 6731 lies in the first range and gives 6731 + 0x3400 =
    // U+4E4B, which is 之; slot 83905 lies in the last and gives U+FF0C, the full-width comma.
    // Slots between the ranges, such as 27648 to 27903, belong to no character.
    const Range ranges[] = {{0, 27647, 0x3400},      {27904, 28415, 0x8C00},  {32512, 75231, 0x18100},
                            {75232, 75775, 0x1D220}, {75776, 75956, -0xF7BE}, {75957, 84148, -0x48B5}};
    uint32_t cp = 0;
    for (const Range& r : ranges) {
        if (slot >= r.first && slot <= r.last) cp = uint32_t(slot + r.offset);
    }
    // Catches a slot in a gap, where cp is still 0, and any drift between this table and
    // CharToSlot.
    EXPECT_EQ(CharToSlot(cp), slot);
    std::u16string wide;
    // Goes through UTF-16 because the third and fourth ranges lie above U+FFFF and need surrogate
    // pairs.
    AppendUtf16(wide, cp);
    std::string utf8;
    Utf16ToUtf8(wide, utf8, true);
    return utf8;
}

// The results of the queries that do not touch a character are those of the sound collection.
void ExpectUntouchedResults(const Workout& damaged, const Workout& sound, const std::string& character,
                            int kind) {
    // Counts the comparisons, so that a filter which drops everything cannot pass as success.
    size_t compared = 0;
    for (const auto& [key, result] : damaged.results) {
        // A key starts with the digit of its index kind and contains the query, with /-/ for
        // searches without variants. Searches with variants are left out because they can read
        // lists of characters that the key does not show.
        if (key[0] != char('0' + kind) || key.find(character) != std::string::npos ||
            key.find("/-/") == std::string::npos) {
            continue;
        }
        EXPECT_EQ(result, sound.results.at(key)) << key;
        ++compared;
    }
    EXPECT_GT(compared, 10u);
}

class CorruptCollection : public ::testing::Test {
protected:
    // One working copy serves the whole suite. This works only because each test leaves it sound
    // again.
    static void SetUpTestSuite() { s_work = new CWorkingCollection(ConformanceCollection()); }
    static void TearDownTestSuite() {
        delete s_work;
        s_work = nullptr;
    }
    // Runs after a failed assertion too, so a test that stops halfway does not pass its damage on
    // to the next.
    void TearDown() override { s_work->RestoreAll(); }

    CWorkingCollection& Work() { return *s_work; }

    // The outcome every damage of a file allows: which kinds open, which fail with the message.
    void ExpectOpenOutcome(const Workout& w, const std::string& file, bool fileUsable) {
        // The list and the content file are shared by the three indexes, so losing either one
        // closes them all.
        const bool storeBroken = (file == "Index-fl.h" || file == "Index-fl.cnt") && !fileUsable;
        for (int kind : {kIndexWhole, kIndexDesc, kIndexContent}) {
            bool expected = !storeBroken;
            // A broken header or data file closes only the index it belongs to. Damage to quvo.dir
            // or yitizi.txt closes none.
            if (!fileUsable && (IsIndexHeader(file) || IsIndexData(file)) && KindOfFile(file) == kind) {
                expected = false;
            }
            EXPECT_EQ(w.opened[kind], expected ? 1 : 0) << file << " kind " << kind;
        }
        const bool anyFailed = !w.opened[0] || !w.opened[1] || !w.opened[2];
        // The message must appear when an index failed to open and must not appear otherwise.
        EXPECT_EQ(std::count(w.messages.begin(), w.messages.end(), kCannotOpen) > 0, anyFailed);
    }

    static CWorkingCollection* s_work;
};

CWorkingCollection* CorruptCollection::s_work = nullptr;

TEST_F(CorruptCollection, SoundCollectionReadsCompletely) {
    const Workout& w = Baseline();
    // The other tests measure against this run, so it is pinned with exact counts: a baseline that
    // had already lost pages would hide the same loss in a damaged copy.
    EXPECT_EQ(w.opened[0] + w.opened[1] + w.opened[2], 3);
    EXPECT_TRUE(w.catalogLoaded);
    EXPECT_EQ(w.records, 22u);
    EXPECT_EQ(w.entries.size(), 116u);
    // "?" stands for an entry whose page could not be read.
    EXPECT_EQ(std::count(w.entries.begin(), w.entries.end(), "?"), 0);
    EXPECT_TRUE(w.messages.empty());
    EXPECT_GT(w.results.size(), 100u);
}

TEST_F(CorruptCollection, TruncatedFilesOpenOrReportAndKeepWhatIsSound) {
    const Workout& sound = SweepBaseline();
    int cases = 0;
    for (const std::string& file : CWorkingCollection::FileNames()) {
        const std::string& original = Work().Original(file);
        const uint64_t size = original.size();
        // The general cuts leave one byte, half of the file, and all but the last byte.
        std::vector<uint64_t> cuts = {1, size / 2, size - 1};
        if (file == "Index-fl.h") {
            // The cuts fall inside the header, on both sides of its end at 268, in the middle of
            // the first record, after three whole records and 5 bytes into the fourth.
            const uint32_t record = GetU32(original, 4) + 8;
            cuts.insert(cuts.end(),
                        {4, 8, 267, 268, 268 + record / 2, 268 + 3 * record, 268 + 3 * record + 5});
        } else if (file == "quvo.dir") {
            // A catalog record is 216 bytes and its last two are padding, so the cuts fall on both
            // sides of 214 within a record as well as on the record boundary.
            cuts.insert(cuts.end(), {215, 216, 217, 216 * 5 + 100, 216 * 5 + 214});
        } else if (IsIndexHeader(file)) {
            // Around the ends of the tables and the start of the links at 1400000, including a
            // link table of no entries, of one byte, and of one or two links.
            cuts.insert(cuts.end(), {399999, 400000, 1000000, 1399999, 1400000, 1400001, 1400004, 1400008});
        } else if (IsIndexData(file)) {
            // On both sides of a block boundary, near the start and near the end of the file.
            cuts.insert(cuts.end(), {4095, 4096, 4097, size - 4096, size - 4095});
        }
        for (uint64_t cut : cuts) {
            // Drops cuts that a small file makes meaningless: nothing left, or nothing removed.
            if (cut == 0 || cut >= size) continue;
            SCOPED_TRACE(file + " cut at " + std::to_string(cut));
            Work().Write(file, original.substr(0, cut));
            const Workout w = RunWorkout(Work().Folder(), SweepQueries());
            ++cases;
            const bool usable =
                (file != "Index-fl.h" || cut >= 268) && (!IsIndexHeader(file) || cut >= 1400000);
            ExpectOpenOutcome(w, file, usable);
            if (file == "Index-fl.cnt" && w.opened[0]) {
                // Pages that end before the cut read as before; the rest cannot be read.
                size_t same = 0;
                for (size_t e = 0; e < w.entries.size(); ++e) {
                    if (w.entries[e] == sound.entries[e]) {
                        ++same;
                    } else {
                        // A page that reaches past the cut must be given up whole, never shown in
                        // part.
                        EXPECT_EQ(w.entries[e], "?") << "entry " << e;
                    }
                }
                if (cut == Work().Original(file).size() - 1) {
                    // With a single byte gone, at least one page must still read as before.
                    EXPECT_GT(same, 0u);
                }
            }
            if (file == "Index-fl.h" && w.opened[0]) {
                const uint32_t record = GetU32(original, 4) + 8;
                // Only whole records count. With 98-byte records a cut at 567 leaves 299 bytes
                // after the header, which is 3 entries.
                EXPECT_EQ(w.entries.size(), (cut - 268) / record);
                for (size_t e = 0; e < w.entries.size(); ++e) {
                    // The surviving records keep their entry numbers and still find the same
                    // pages.
                    EXPECT_EQ(w.entries[e], sound.entries[e]);
                }
            }
            if (file == "quvo.dir") {
                EXPECT_TRUE(w.catalogLoaded);
                // A record cut short is kept only when nothing but its padding is missing.
                EXPECT_EQ(w.records, cut / 216 + (cut % 216 >= 214 ? 1 : 0));
                if (cut % 216 != 0) {
                    EXPECT_FALSE(w.messages.empty());
                }
            }
            if (IsIndexData(file) || IsIndexHeader(file)) ExpectAndResultsWithinBaseline(w, sound);
            if (file == "quvo.dir") {
                // Searching does not depend on the catalog.
                EXPECT_EQ(w.results, sound.results);
            }
            if (file == "yitizi.txt") {
                // Only the searches with variants may change.
                for (const auto& [key, result] : w.results) {
                    if (key.find("/-/") != std::string::npos) {
                        EXPECT_EQ(result, sound.results.at(key)) << key;
                    }
                }
            }
        }
        Work().Restore(file);
    }
    RecordProperty("cases", cases);
    std::printf("truncated copies tried: %d\n", cases);
    // Guards against a sweep that passes because it tried almost nothing.
    EXPECT_GT(cases, 60);
}

TEST_F(CorruptCollection, FlippedBytesNeverCrashOrHang) {
    const Workout& sound = SweepBaseline();
    int cases = 0;
    // A fixed start value gives the same offsets in each run, so a failure can be repeated.
    uint64_t random = 0x9E3779B97F4A7C15ull;
    for (const std::string& file : CWorkingCollection::FileNames()) {
        const std::string& original = Work().Original(file);
        std::vector<uint64_t> offsets;
        for (int i = 0; i < 10; ++i) {
            // The multiplication is meant to wrap at 64 bits. The lowest bits of such a generator
            // repeat quickly, hence the shift by 17 before the remainder is taken.
            random = random * 6364136223846793005ull + 1442695040888963407ull;
            offsets.push_back((random >> 17) % original.size());
        }
        // Aims at the header's fields and at the end and size fields, which follow the 90-byte
        // name, of the first two records.
        if (file == "Index-fl.h")
            offsets.insert(offsets.end(), {0, 4, 5, 7, 268 + 90, 268 + 94, 268 + 98 + 94});
        // Level, first page, page count and page number of the first record, the level of the
        // second and the page count of the fourth.
        if (file == "quvo.dir") offsets.insert(offsets.end(), {200, 204, 208, 212, 216 + 200, 216 * 3 + 208});
        if (IsIndexHeader(file)) {
            // Table A and D of the slots in use, and the link table.
            for (uint64_t slot = 0; slot < 100000 && offsets.size() < 24; ++slot) {
                // 0xFFFFFFFF marks a slot without postings. Each slot found adds its places in
                // tables A and D, so the 10 random offsets grow to the limit of 24 after seven
                // slots.
                if (GetU32(original, slot * 4) != 0xFFFFFFFFu) {
                    offsets.push_back(slot * 4);
                    offsets.push_back(1000000 + slot * 4);
                    // Spreads the samples: with the loop's own step, the next slot looked at is
                    // 998 further on.
                    slot += 997;
                }
            }
            offsets.insert(offsets.end(), {1400000, 1400004, original.size() - 4});
        }
        for (uint64_t offset : offsets) {
            // One flip inverts the whole byte, the other only its top bit.
            for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x80)}) {
                SCOPED_TRACE(file + " byte " + std::to_string(offset) + " xor " + std::to_string(flip));
                std::string damaged = original;
                damaged[offset] = char(uint8_t(damaged[offset]) ^ flip);
                Work().Write(file, damaged);
                // For many files the run coming back at all is the main test; the conditions below
                // add what can still be promised for particular places.
                const Workout w = RunWorkout(Work().Folder(), SweepQueries());
                ++cases;
                if (IsIndexHeader(file) && offset >= 400000 && offset < 1000000) {
                    EXPECT_EQ(w.results, sound.results) << "tables B and C are not read";
                }
                if (file == "Index-fl.cnt") {
                    // Only the page that holds the byte changes.
                    size_t changed = 0;
                    // A comparison counts as 0 or 1. Pages do not share bytes, so one flipped byte
                    // can spoil one page at most, or none if it lies outside all pages.
                    for (size_t e = 0; e < w.entries.size(); ++e) changed += w.entries[e] != sound.entries[e];
                    EXPECT_LE(changed, 1u);
                }
                // What remains are the content file and the catalog, which a search does not
                // consult. Flips in the list file are left out because they can change the number
                // of entries.
                if (!IsIndexHeader(file) && !IsIndexData(file) && file != "yitizi.txt" &&
                    file != "Index-fl.h") {
                    EXPECT_EQ(w.results, sound.results);
                }
            }
        }
        Work().Restore(file);
    }
    RecordProperty("cases", cases);
    std::printf("flipped copies tried: %d\n", cases);
}

TEST_F(CorruptCollection, EmptyAndMissingFiles) {
    const Workout& sound = SweepBaseline();
    for (bool missing : {false, true}) {
        for (const std::string& file : CWorkingCollection::FileNames()) {
            SCOPED_TRACE(file + (missing ? " missing" : " empty"));
            if (missing) {
                Work().Remove(file);
            } else {
                Work().Write(file, "");
            }
            const Workout w = RunWorkout(Work().Folder(), SweepQueries());
            // An empty data file maps as no blocks: the index opens and finds nothing.
            const bool usable = file == "quvo.dir" || file == "yitizi.txt" ||
                                (file == "Index-fl.cnt" && !missing) || (IsIndexData(file) && !missing);
            // The list file and the index headers have a required minimum length, so an empty one
            // fails just like a missing one.
            ExpectOpenOutcome(w, file, usable);
            if (file == "Index-fl.cnt" && !missing) {
                // Only a page of size 0 that ends at offset 0 can still be read.
                for (size_t e = 0; e < w.entries.size(); ++e) {
                    // An entry that was empty in the sound collection may read as empty or as "?",
                    // since that depends on where it ends. One that had text must be "?".
                    if (!sound.entries[e].empty() || w.entries[e] != "") {
                        EXPECT_EQ(w.entries[e], "?") << e;
                    }
                }
            }
            if (IsIndexData(file) && !missing) {
                for (const auto& [key, result] : w.results) {
                    // Only the index whose data file was emptied loses its results.
                    if (key[0] == char('0' + KindOfFile(file))) {
                        EXPECT_EQ(result, "") << key;
                    }
                }
            }
            if (file == "quvo.dir") {
                // An empty catalog loads with no records and without complaint, while a missing
                // one fails to load and is reported.
                EXPECT_EQ(w.catalogLoaded, !missing);
                EXPECT_EQ(w.records, 0u);
                const bool told =
                    std::count(w.messages.begin(), w.messages.end(), "you delete data file!") > 0;
                EXPECT_EQ(told, missing);
            }
            if (file == "yitizi.txt") {
                // Without the table every search runs as without variants.
                for (const auto& [key, result] : w.results) {
                    std::string plain = key;
                    // Turns a key such as 0/v/... into 0/-/... to find the same search without
                    // variants. For a key without /v/ the replacement lands at its start, and the
                    // result is not used.
                    plain.replace(plain.find("/v/") == std::string::npos ? 0 : plain.find("/v/"), 3, "/-/");
                    if (key.find("/v/") != std::string::npos) {
                        EXPECT_EQ(result, sound.results.at(plain)) << key;
                    }
                }
            }
            Work().Restore(file);
        }
    }
}

// Damage that a bad copy or a faulty build leaves in one chain: the reader
// stops that chain, stays prompt, and every other word reads as before.
TEST_F(CorruptCollection, BrokenChainsStopCleanly) {
    const Workout& sound = Baseline();
    // The longest chain has links in its middle to break, so there are sound blocks both before
    // and after the damage.
    const Chain chain = LongestChain(Work().Folder(), kIndexWhole);
    ASSERT_GE(chain.blocks.size(), 3u) << "the golden collection holds a 4-block chain";
    const std::string character = CharOfSlot(chain.slot);
    const std::string& header = Work().Original("Index-idx.h");
    const uint32_t dataBlocks = uint32_t(Work().Original("Index-idx.m").size() / 4096);
    // The link stored for the second block leads to the third. Breaking it leaves two readable
    // blocks, enough for a careless reader to return a partial list.
    const uint64_t linkOfSecond = 1400000 + uint64_t(chain.blocks[1]) * 4;
    const uint64_t lastEntryAt = 1000000 + uint64_t(chain.slot) * 4;
    // Needed for the case that ends one below the true last entry, where an exact match would
    // never come.
    const uint32_t lastEntry = GetU32(header, lastEntryAt);

    struct Damage {
        const char* name;
        uint64_t offset;
        uint32_t value;
    };
    // The cases cover what could keep a chain going for ever or lead it out of the file: a loop, a
    // block number out of range, and a last entry that is never met.
    const Damage damages[] = {
        {"link loops back to the first block", linkOfSecond, chain.blocks[0]},
        {"link loops to itself", linkOfSecond, chain.blocks[1]},
        {"link points past the data file", linkOfSecond, dataBlocks + 7},
        {"link points far past the data file", linkOfSecond, 0xFFFFFFF0u},
        {"table D never matches (beyond every entry)", lastEntryAt, 0x7FFFFFFFu},
        {"table D never matches (below the last entry)", lastEntryAt, lastEntry - 1},
        {"table D is zero", lastEntryAt, 0},
        {"table A points past the data file", uint64_t(chain.slot) * 4, dataBlocks},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::string damaged = header;
        PutU32(damaged, d.offset, d.value);
        Work().Write("Index-idx.h", damaged);
        const Workout w = RunWorkout(Work().Folder(), ConformanceQueries());
        // Opening does not follow the chains, so the damage must show only in searches.
        EXPECT_EQ(w.opened[0], 1);
        ExpectUntouchedResults(w, sound, character, kIndexWhole);
        ExpectAndResultsWithinBaseline(w, sound);
    }
    // A link table that ends before the chain's second link.
    Work().Write("Index-idx.h", header.substr(0, linkOfSecond));
    const Workout w = RunWorkout(Work().Folder(), ConformanceQueries());
    EXPECT_EQ(w.opened[0], 1);
    ExpectUntouchedResults(w, sound, character, kIndexWhole);
}

TEST_F(CorruptCollection, ListRecordOutsideTheContentFile) {
    const Workout& sound = Baseline();
    const std::string& list = Work().Original("Index-fl.h");
    const uint32_t width = GetU32(list, 4);
    const uint32_t contentSize = uint32_t(Work().Original("Index-fl.cnt").size());
    const uint32_t entry = 5;
    // The end field comes right after the name, and the size field 4 bytes later. With the golden
    // width of 90 this is 268 + 5 * 98 + 90 = 848.
    const uint64_t endAt = 268 + uint64_t(entry) * (width + 8) + width;
    struct Damage {
        const char* name;
        uint32_t end, size;
    };
    const uint32_t size = GetU32(list, endAt + 4);
    // A page starts at end minus size. The pairs 10 and 20, and the file size with one byte more,
    // would start before the file; in unsigned arithmetic such a start wraps to a huge number.
    // With 0xFFFFFFF0 and 0xFFFFFF00 the difference is a harmless-looking 240, so the end has to
    // be checked as well.
    const Damage damages[] = {
        {"end past the file", contentSize + 100, size},
        {"end and size past the file", 0xFFFFFFF0u, 0xFFFFFF00u},
        {"size larger than end", 10, 20},
        {"size larger than the file", contentSize, contentSize + 1},
        {"end just past the file", contentSize + 1, 1},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::string damaged = list;
        PutU32(damaged, endAt, d.end);
        PutU32(damaged, endAt + 4, d.size);
        Work().Write("Index-fl.h", damaged);
        const Workout w = RunWorkout(Work().Folder(), ConformanceQueries());
        EXPECT_EQ(w.opened[0], 1);
        for (size_t e = 0; e < w.entries.size(); ++e) {
            // Exactly one entry is lost; the fields of one record must not affect its neighbours.
            EXPECT_EQ(w.entries[e], e == entry ? "?" : sound.entries[e]) << e;
        }
        // Searches name entries and do not need the place of their pages.
        EXPECT_EQ(w.results, sound.results);
        for (const auto& [key, anchors] : w.renders) {
            // The slash makes the match exact, so entry 5 is not confused with 15.
            if (key.ends_with("/" + std::to_string(entry))) {
                // A page that cannot be read is rendered without anchors.
                EXPECT_EQ(anchors, 0) << key;
            } else {
                EXPECT_EQ(anchors, sound.renders.at(key)) << key;
            }
        }
    }
}

TEST_F(CorruptCollection, NameLengthOutsideTheReadersBuffer) {
    // Widths from 1 to 260 are accepted, so 0 and 261 lie just outside. The two large values are
    // negative when read as signed, and 0xFFFFFFFF + 8 wraps to 7 in 32 bits, which could pass for
    // a small record.
    for (uint32_t width : {0u, 261u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(width);
        std::string damaged = Work().Original("Index-fl.h");
        PutU32(damaged, 4, width);
        Work().Write("Index-fl.h", damaged);
        const Workout w = RunWorkout(Work().Folder(), SweepQueries());
        ExpectOpenOutcome(w, "Index-fl.h", false);
    }
}

TEST_F(CorruptCollection, CatalogLengthNotAMultipleOfTheRecordSize) {
    const std::string& catalog = Work().Original("quvo.dir");
    // 213 and 214 lie on both sides of the limit at which only padding is missing and the piece
    // counts as a record.
    for (size_t extra : {1u, 100u, 213u, 214u, 215u}) {
        SCOPED_TRACE(extra);
        Work().Write("quvo.dir", catalog + std::string(extra, '\x01'));
        // Must exist before Load to catch its message. A new one in each round starts with an
        // empty list.
        RecordingReporter reporter;
        CContentsModel model;
        EXPECT_TRUE(model.Load(Work().Folder() / "quvo.dir"));
        // The whole records read as before; the piece is reported.
        EXPECT_EQ(model.RecordCount(), 22u + (extra >= 214 ? 1 : 0));
        // The piece is reported once, whether or not it is kept as a record.
        EXPECT_EQ(reporter.messages.size(), 1u);
        CContentsModel sound;
        sound.LoadBytes(catalog);
        // Records are numbered from 1.
        for (uint32_t r = 1; r <= 22; ++r) {
            EXPECT_EQ(std::u16string(model.Record(r).Name()), std::u16string(sound.Record(r).Name()));
            EXPECT_EQ(model.Record(r).docID, sound.Record(r).docID);
        }
    }
}

TEST_F(CorruptCollection, CatalogBeyondTheRecordTable) {
    // 10050 copies of a volume record: the table keeps 9999 and says so once.
    const std::string record = Work().Original("quvo.dir").substr(216 * 2, 216);
    std::string catalog;
    for (int i = 0; i < 10050; ++i) catalog += record;
    Work().Write("quvo.dir", catalog);
    RecordingReporter reporter;
    CContentsModel model;
    EXPECT_TRUE(model.Load(Work().Folder() / "quvo.dir"));
    EXPECT_EQ(model.RecordCount(), kMaxRecords);
    // One message for the whole surplus, not one for each of the 51 records dropped.
    EXPECT_EQ(reporter.messages.size(), 1u);
}

TEST_F(CorruptCollection, VariantTableBeyondTheClassSlots) {
    std::string table = Work().Original("yitizi.txt");
    // 12000 lines exceed the 11935 class slots whatever the golden table already holds.
    for (int i = 0; i < 12000; ++i) table += "4E00,5F0C\n";
    Work().Write("yitizi.txt", table);
    RecordingReporter reporter;
    CIndex index;
    ASSERT_EQ(index.Open(Work().Folder(), "Index", kIndexWhole), 1);
    // The table is read by the first search that folds variants, which says so once.
    std::u16string plain = u"之 一";
    EXPECT_TRUE(index.SearchAny(plain, false));
    // A search without variants does not load the table, so there is nothing to report yet.
    EXPECT_TRUE(reporter.messages.empty());
    // Searching with variants stays within the class slots.
    std::u16string query = u"之 一";
    EXPECT_TRUE(index.SearchAny(query, true));
    EXPECT_EQ(reporter.messages.size(), 1u);
    // The surplus groups are dropped and the first ones kept up to the limit.
    EXPECT_EQ(index.VariantGroups().size(), size_t(kMaxVariantGroups));
    std::u16string again = u"之 一";
    EXPECT_TRUE(index.SearchAny(again, true));
    // The table is not read again for the second search, so the message is not repeated.
    EXPECT_EQ(reporter.messages.size(), 1u);
}

}  // namespace

// A search never answers from damaged files as if they were sound: the cheap checks
// before the answer find the damage, the result set stays empty, and the problem
// names the file, its collection and what to do.
TEST(SearchOnDamage, RefusesToAnswerAndSaysWhichFile) {
    struct Case {
        const char* name;
        std::string file;  // damaged
        // Takes the sound bytes and returns the damaged ones.
        std::function<std::string(const std::string&)> damage;
        OpenProblem::Kind kind;
        const char* query;  // a word the damage spoils
    };
    const Case cases[] = {
        {"data file cut to ten blocks", "Index-idx.m", [](const std::string& b) { return b.substr(0, 10 * 4096); },
         OpenProblem::kCutShort, "之"},
        {"data file cut inside its last block", "Index-idx.m",
         [](const std::string& b) { return b.substr(0, b.size() - 4096); }, OpenProblem::kCutShort, "之"},
        {"list file without its last record", "Index-fl.h",
         [](const std::string& b) { return b.substr(0, b.size() - (GetU32(b, 4) + 8)); }, OpenProblem::kCutShort,
         "之"},
        {"content file ending inside its last page", "Index-fl.cnt",
         [](const std::string& b) {
             // The golden collection stores its pages out of order: its last list record
             // ends well before the file does.
             const std::string list = CWorkingCollection(ConformanceCollection()).Original("Index-fl.h");
             const uint32_t width = GetU32(list, 4);
             // Record start of the last entry. With 116 entries of 98 bytes this is 268 + 115 * 98
             // = 11538, and its end field is at 11628.
             const uint64_t last = 268 + uint64_t((list.size() - 268) / (width + 8) - 1) * (width + 8);
             // One byte short of that entry's end, so the last record points just past the file.
             return b.substr(0, GetU32(list, last + width) - 1);
         },
         OpenProblem::kCutShort, "之"},
        {"a chain that leaves the data file", "Index-idx.h",
         [](const std::string& b) {
             std::string h = b;
             // Every link points past the data: "，", whose chain has four blocks, breaks off.
             for (size_t at = 1400000; at + 4 <= h.size(); at += 4) PutU32(h, at, 0x00FFFFFFu);
             return h;
         },
         OpenProblem::kBrokenList, "，"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for each case, so the damages do not add up.
        CWorkingCollection work(ConformanceCollection());
        work.Write(c.file, c.damage(work.Original(c.file)));
        RecordingReporter reporter;
        CIndex index;
        ASSERT_EQ(index.Open(work.Folder(), "Index", kIndexWhole), 1) << "opening stays cheap: it finds nothing";
        std::u16string query = Utf8ToUtf16(c.query);
        // The search returns true although it is refused. Callers have to look at SearchProblem to
        // tell a refusal from an empty result.
        EXPECT_TRUE(index.SearchAll(query, true));
        const OpenProblem& problem = index.SearchProblem();
        EXPECT_EQ(problem.kind, c.kind);
        // A broken chain is reported against the data file, although here the damage was done to
        // the links in the header file.
        const std::string damaged = c.kind == OpenProblem::kBrokenList ? "Index-idx.m" : c.file;
        EXPECT_EQ(problem.file, work.Folder() / damaged);
        EXPECT_TRUE(index.GetResultEntries().empty());
        EXPECT_EQ(index.GetResultCount(), 0);
        const std::string message = SearchProblemMessage(problem);
        EXPECT_NE(message.find(damaged), std::string::npos) << message;
        EXPECT_NE(message.find(work.Folder().filename().string()), std::string::npos) << message;
        EXPECT_NE(message.find("quvo-cli check --data " + work.Folder().string()), std::string::npos) << message;
        // The index only keeps the problem; showing it is left to the caller, which avoids saying
        // it twice.
        EXPECT_TRUE(reporter.messages.empty()) << "the caller says it, once";
        // The next search starts afresh: a damaged collection stays refused.
        std::u16string again = Utf8ToUtf16(c.query);
        // The other kind of search must refuse in the same way.
        EXPECT_TRUE(index.SearchAny(again, false));
        EXPECT_EQ(index.SearchProblem().kind, c.kind);
    }
}

// Runs each query on a sound and a damaged index side by side. A query must either give the same
// answer in both or be refused, and it may be refused only if it contains the character whose
// chain is broken.
TEST(SearchOnDamage, WordsAwayFromABrokenChainStillAnswer) {
    CWorkingCollection work(ConformanceCollection());
    const Chain chain = LongestChain(work.Folder(), kIndexWhole);
    ASSERT_GE(chain.blocks.size(), 3u);
    std::string header = work.Original("Index-idx.h");
    const uint32_t dataBlocks = uint32_t(work.Original("Index-idx.m").size() / 4096);
    // The chain now leaves the data file after its second block.
    PutU32(header, 1400000 + uint64_t(chain.blocks[1]) * 4, dataBlocks + 7);
    work.Write("Index-idx.h", header);
    CIndex sound, damaged;
    ASSERT_EQ(sound.Open(ConformanceCollection(), "Index", kIndexWhole), 1);
    ASSERT_EQ(damaged.Open(work.Folder(), "Index", kIndexWhole), 1);
    const std::string broken = CharOfSlot(chain.slot);
    size_t answered = 0;
    for (const std::string& text : ConformanceQueries()) {
        // Each index gets its own copy of the query, so one search cannot influence the other
        // through the string.
        std::u16string a = Utf8ToUtf16(text), b = Utf8ToUtf16(text);
        // Queries that the sound index does not accept prove nothing here.
        if (!sound.SearchAll(a, false)) continue;
        ASSERT_TRUE(damaged.SearchAll(b, false));
        if (damaged.SearchProblem()) {
            EXPECT_EQ(damaged.SearchProblem().kind, OpenProblem::kBrokenList) << text;
            EXPECT_NE(text.find(broken), std::string::npos) << text << ": only words of the broken list are refused";
            EXPECT_EQ(damaged.SearchProblem().word.find(broken) != std::string::npos, true) << text;
            // A refused query has no results to compare.
            continue;
        }
        EXPECT_EQ(damaged.GetResultEntries(), sound.GetResultEntries()) << text;
        EXPECT_EQ(damaged.GetResultCounts(), sound.GetResultCounts()) << text;
        ++answered;
    }
    // Refusing nearly everything would also satisfy the checks in the loop; this makes sure that
    // most words away from the damage still work.
    EXPECT_GT(answered, 20u);
    // The broken word itself is refused, not answered short.
    std::u16string word = Utf8ToUtf16(broken);
    ASSERT_TRUE(damaged.SearchAll(word, false));
    EXPECT_EQ(damaged.SearchProblem().kind, OpenProblem::kBrokenList);
    // The problem names the word itself, so the user can be told which one has no answer.
    EXPECT_EQ(damaged.SearchProblem().word, broken);
}

TEST(SearchOnDamage, AnIndexThatDidNotOpenSaysWhy) {
    CWorkingCollection work(ConformanceCollection());
    work.Remove("Index-idx.m");
    RecordingReporter reporter;
    CIndex index;
    // The failed Open keeps its reason, and the search below reports it instead of answering with
    // no hits.
    EXPECT_EQ(index.Open(work.Folder(), "Index", kIndexWhole), 0);
    std::u16string query = u"之";
    EXPECT_TRUE(index.SearchAll(query, false));
    EXPECT_EQ(index.SearchProblem().kind, OpenProblem::kMissing);
    EXPECT_EQ(index.SearchProblem().file, work.Folder() / "Index-idx.m");
    // A refused search leaves the caller's query as it was.
    EXPECT_EQ(query, u"之");
}
