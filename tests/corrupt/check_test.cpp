// "quvo-cli check": the builder's output passes, every kind of damage is
// reported with its file and offset.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "search/index.h"
#include "tests/corrupt/corruptcollection.h"
#include "tools/builder/collectionwriter.h"
#include "tools/builder/sourcereader.h"
#include "tools/check/checkcommand.h"
#include "tools/check/collectioncheck.h"

namespace fs = std::filesystem;

namespace {

std::vector<CheckProblem> Check(const fs::path& folder, uint8_t mask = 0x5A) {
    // A fresh report for each call keeps the problems of one damage from mixing with those of the
    // next.
    CheckReport report;
    CheckCollection(folder, mask, report);
    return report.Problems();
}

// One problem a line, in the form the command prints on stdout, so the damage test can compare the
// two as whole strings.
std::string Listing(const std::vector<CheckProblem>& problems) {
    std::string text;
    for (const CheckProblem& p : problems) text += FormatProblem(p) + "\n";
    return text;
}

// Runs the command as quvo-cli would; returns the exit code and stdout.
int RunCheck(std::vector<std::string> args, std::string& out) {
    // The command expects its own name as argv[0]. It goes in before the pointers are taken,
    // because an insert may move the strings.
    args.insert(args.begin(), "check");
    std::vector<char*> argv;
    // The pointers lead into args, which is this function's own copy and outlives the call.
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    // stderr is captured only to keep usage and error text out of the test log. Both captures must
    // be ended below, since gtest allows one capture of a stream at a time.
    testing::internal::CaptureStderr();
    const int code = RunCheckCommand(int(argv.size()), argv.data());
    out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return code;
}

// A collection as the builder writes it, with a posting list that crosses
// blocks, annotations, variants and a three-level catalog.
fs::path BuilderCollection() {
    // Built on the first call and shared by the whole process, so tests must not change this
    // folder; those that damage files work on a CWorkingCollection made from it.
    static const fs::path folder = [] {
        CollectionContent c;
        // After the name come the level, the first page, the number of pages and the first page
        // number. 卷二 is thus level 3 and covers page 3 alone, inside 詩經 with its pages 1 to 3.
        // Several damages below rely on these runs.
        c.records = {{"經部", 1, 1, 4, 1},
                     {"詩經", 2, 1, 3, 1},
                     {"卷一", 3, 1, 2, 1},
                     {"卷二", 3, 3, 1, 3},
                     {"附", 2, 4, 1, 4}};
        std::string many;
        // Every seventh character is 子, so one copy holds 715 of 子 and 4285 of 之. That many
        // positions push the 之 record of a single page over the 4096-byte block limit.
        for (int i = 0; i < 5000; ++i) many += i % 7 ? "之" : "子";
        c.pages = {
            MakePage(1, "關雎", {{SegmentType::kMain, "關關雎鳩"}, {SegmentType::kAnnotation, "興也"}}),
            MakePage(2, "葛覃", {{SegmentType::kMain, many}}),
            MakePage(3, "卷耳", {{SegmentType::kMain, "采采卷耳𠀀"}, {SegmentType::kAnnotation, many}}),
            MakePage(4, "附録", {{SegmentType::kMain, "关关雎鸠"}})};
        // 關 with 关 and 鳩 with 鸠. The class slot and variant table damages below count on there
        // being exactly two groups.
        c.variantGroups = {{0x95DC, 0x5173}, {0x9CE9, 0x9E20}};
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        const fs::path path = fs::path(testing::TempDir()) / ("quvo-check-" + std::to_string(getpid()));
        std::string error;
        WriteOptions options;
        options.atomic = false;
        fs::create_directories(path);
        EXPECT_TRUE(WriteCollection(c, path, options, error)) << error;
        return path;
    }();
    return folder;
}

// File and offset must match exactly, the message only in part, so its wording can change around
// the given words.
bool HasProblem(const std::vector<CheckProblem>& problems, const std::string& file, uint64_t offset,
                const std::string& words) {
    return std::any_of(problems.begin(), problems.end(), [&](const CheckProblem& p) {
        return p.file == file && p.offset == offset && p.message.find(words) != std::string::npos;
    });
}

TEST(CheckCommand, BuilderOutputIsSound) {
    // The checker is tried twice, as a function and through the command. For a sound collection
    // the command must return 0 and print nothing, even without --quiet.
    const std::vector<CheckProblem> problems = Check(BuilderCollection());
    EXPECT_TRUE(problems.empty()) << Listing(problems);
    std::string out;
    EXPECT_EQ(RunCheck({"--data", BuilderCollection().string()}, out), 0);
    EXPECT_EQ(out, "");
}

// What the builder accepts it must store soundly: bytes that are not UTF-8
// would give pages the checker rejects and characters the pages do not hold.
TEST(CheckCommand, BuilderRefusesBytesThatAreNotUtf8) {
    // In turn: a lead byte above F4, a four-byte form beyond U+10FFFF, a byte that UTF-8 never
    // uses, an overlong zero, and the surrogate U+D800.
    for (const char* text :
         {"\xF6\xBF\x80", "\xF5\x80\x80\x80", "\xFF\xBF\xBF", "\xC0\x80", "\xED\xA0\x80"}) {
        SCOPED_TRACE(text);
        std::vector<CollectionPage> pages;
        std::string error;
        // The byte order mark in front declares the text as UTF-8.
        EXPECT_FALSE(ParseVolume(std::string("\xEF\xBB\xBF") + text, "v.txt", "t", pages, error));
    }
}

TEST(CheckCommand, FixtureCollectionIsSound) {
    // The list file stands for the whole fixture: without it the test is skipped rather than
    // failed.
    if (!fs::exists(fs::path(QUVO_FIXTURE_DIR) / "Index-fl.h")) GTEST_SKIP() << "no fixture collection built";
    const std::vector<CheckProblem> problems = Check(QUVO_FIXTURE_DIR);
    EXPECT_TRUE(problems.empty()) << Listing(problems);
}

// The offsets follow from the layout. Golden names are 90 bytes wide, so a list record takes 98,
// and entry 114 starts at 268 + 114 * 98 = 11440. Catalog records are counted from 1: record 12
// starts at 11 * 216 = 2376, and its level field lies 200 bytes further, at 2576.
TEST(CheckCommand, GoldenCollectionShowsOnlyItsDeliberateOddities) {
    // Two pages without a page number and a volume placed before any book of
    // its category are there on purpose; the indexes are sound.
    EXPECT_EQ(Listing(Check(ConformanceCollection())),
              "Index-fl.h:11440: entry 114: the name \"\\童蒙\\附記.txt\\後序\" carries no page number\n"
              "Index-fl.h:11538: entry 115: the name \"afterword.htm\" carries no page number\n"
              "quvo.dir:2576: record 12: a level-3 record with no level-2 record above it\n");
}

// Exit code 2 means the command line was wrong, 1 that the check found problems, 0 that all is
// well or help was asked for. A mask of 1FF does not fit in a byte and is a usage error, while a
// folder that does not exist counts as a problem of the data.
TEST(CheckCommand, UsageAndExitCodes) {
    std::string out;
    EXPECT_EQ(RunCheck({"--bogus"}, out), 2);
    EXPECT_EQ(RunCheck({"--data"}, out), 2);
    EXPECT_EQ(RunCheck({"--mask", "1FF", "--data", BuilderCollection().string()}, out), 2);
    EXPECT_EQ(RunCheck({"--data", (BuilderCollection() / "missing").string()}, out), 1);
    EXPECT_EQ(RunCheck({"--help"}, out), 0);
    // A wrong mask turns every page into bytes that are not UTF-8.
    EXPECT_EQ(RunCheck({"--quiet", "--mask", "A5", "--data", BuilderCollection().string()}, out), 1);
    // Even with --quiet the problems themselves must still reach stdout.
    EXPECT_NE(out.find("Index-fl.cnt:"), std::string::npos) << out;
}

// One damage of a builder-made copy and where the checker must point.
struct Damage {
    const char* name;
    const char* file;
    // Changes the bytes of one file in place. The working collection is passed in because lambdas
    // without captures, which these pointers require, cannot hold values such as the record width.
    void (*apply)(std::string& bytes, const CWorkingCollection& work);
    // Can differ from the damaged file: two slots sharing a block are caused in Index-idx.h but
    // noticed in Index-idx.m.
    const char* expectedFile;
    // UINT64_MAX means that the place is not compared, only the file and the words.
    uint64_t (*expectedOffset)(const CWorkingCollection& work);
    const char* words;
};

// The width of the name field, which all records share, stands at offset 4 of the list file.
uint32_t Width(const CWorkingCollection& w) {
    return GetU32(w.Original("Index-fl.h"), 4);
}
// A 268-byte header, then records of equal length: the name, four bytes for the page's end in the
// content file and four for its size. Entries count from 0.
uint64_t RecordAt(const CWorkingCollection& w, uint32_t entry) {
    return 268 + uint64_t(entry) * (Width(w) + 8);
}

// The slot of the character that fills two blocks: 之.
constexpr int kLongSlot = 0x4E4B - 0x3400;
// Table A opens the header file with four bytes a slot, the number of the slot's first block.
uint32_t FirstBlock(const CWorkingCollection& w) {
    return GetU32(w.Original("Index-idx.h"), kLongSlot * 4);
}
// Blocks count from 0, so this is also the lowest block number that does not exist.
uint32_t DataBlocks(const CWorkingCollection& w) {
    return uint32_t(w.Original("Index-idx.m").size() / 4096);
}

// In Index-idx.h table A starts at 0, table D with each slot's last entry at 1000000 and the link
// table, four bytes a block, at 1400000. The damages pick values just over a limit where they can.
// A run moved to page 4, for example, is still within the store of four pages but outside its
// parent's pages 1 to 3. With two variant groups, slots 88065 and 88066 are taken and 88065 + 2 is
// the first without a group.
const Damage kDamages[] = {
    {"header total disagrees", "Index-fl.h",
     [](std::string& b, const CWorkingCollection&) { PutU32(b, 0, 9); }, "Index-fl.h",
     [](const CWorkingCollection&) -> uint64_t { return 0; }, "counts 9 pages"},
    {"name width outside 1 to 260", "Index-fl.h",
     [](std::string& b, const CWorkingCollection&) { PutU32(b, 4, 300); }, "Index-fl.h",
     [](const CWorkingCollection&) -> uint64_t { return 4; }, "width 300"},
    {"list file cut inside a record", "Index-fl.h",
     [](std::string& b, const CWorkingCollection&) { b.resize(b.size() - 3); }, "Index-fl.h",
     [](const CWorkingCollection& w) -> uint64_t { return RecordAt(w, 3); }, "whole record"},
    {"entry ends past the content file", "Index-fl.h",
     [](std::string& b, const CWorkingCollection& w) {
         // One byte beyond the content file, the smallest end that must be refused.
         PutU32(b, RecordAt(w, 2) + Width(w), uint32_t(w.Original("Index-fl.cnt").size() + 1));
     },
     "Index-fl.h", [](const CWorkingCollection& w) -> uint64_t { return RecordAt(w, 2) + Width(w); },
     "past the end"},
    {"entry size above its end", "Index-fl.h",
     [](std::string& b, const CWorkingCollection& w) {
         // The size field follows the end field. A size above the end would put the page's start
         // before the beginning of the content file.
         PutU32(b, RecordAt(w, 1) + Width(w) + 4, 0xFFFFFFF0u);
     },
     "Index-fl.h", [](const CWorkingCollection& w) -> uint64_t { return RecordAt(w, 1) + Width(w) + 4; },
     "larger than"},
    {"name without page number", "Index-fl.h",
     [](std::string& b, const CWorkingCollection& w) {
         const uint64_t at = RecordAt(w, 3);
         // Overwriting the dots in place keeps the record length, so no other record moves.
         std::replace(b.begin() + at, b.begin() + at + Width(w), '.', '_');
     },
     "Index-fl.h", [](const CWorkingCollection& w) -> uint64_t { return RecordAt(w, 3); }, "no page number"},
    {"page bytes not UTF-8", "Index-fl.cnt", [](std::string& b, const CWorkingCollection&) { b[40] ^= 0xC0; },
     "Index-fl.cnt", [](const CWorkingCollection&) -> uint64_t { return 40; }, "not valid UTF-8"},
    {"catalog not a multiple of 216", "quvo.dir",
     [](std::string& b, const CWorkingCollection&) { b += "xyz"; }, "quvo.dir",
     [](const CWorkingCollection& w) -> uint64_t { return w.Original("quvo.dir").size(); },
     "not a multiple of 216"},
    {"catalog run past the store", "quvo.dir",
     [](std::string& b, const CWorkingCollection&) { PutU32(b, 216 * 3 + 208, 40); }, "quvo.dir",
     [](const CWorkingCollection&) -> uint64_t { return 216 * 3 + 208; }, "past the page store"},
    {"catalog run outside its parent", "quvo.dir",
     [](std::string& b, const CWorkingCollection&) { PutU32(b, 216 * 3 + 204, 4); }, "quvo.dir",
     [](const CWorkingCollection&) -> uint64_t { return 216 * 3 + 204; }, "outside its parent"},
    {"catalog level out of range", "quvo.dir",
     [](std::string& b, const CWorkingCollection&) { PutU32(b, 216 * 2 + 200, 20); }, "quvo.dir",
     [](const CWorkingCollection&) -> uint64_t { return 216 * 2 + 200; }, "level 20 lies outside"},
    {"catalog level without its parent level", "quvo.dir",
     [](std::string& b, const CWorkingCollection&) { PutU32(b, 216 * 2 + 200, 7); }, "quvo.dir",
     [](const CWorkingCollection&) -> uint64_t { return 216 * 2 + 200; }, "a level-7 record with no level-6"},
    {"catalog first page number wrong", "quvo.dir",
     [](std::string& b, const CWorkingCollection&) { b[216 * 3 + 212] = 9; }, "quvo.dir",
     [](const CWorkingCollection&) -> uint64_t { return 216 * 3 + 212; }, "first page number is 9"},
    {"more variant groups than class slots", "yitizi.txt",
     [](std::string& b, const CWorkingCollection&) {
         // Each line is 10 bytes long. Two groups exist already, so 11933 more fill the 11935
         // class slots, and the next line, at 10 * 11933 past the old end, is the first too many.
         for (int i = 0; i < 11935; ++i) b += "4E00,4E01\n";
     },
     "yitizi.txt",
     [](const CWorkingCollection& w) -> uint64_t { return w.Original("yitizi.txt").size() + 10 * 11933; },
     "more than the 11935"},
    {"link loops", "Index-idx.h",
     [](std::string& b, const CWorkingCollection& w) {
         // The block names itself as its successor, the shortest loop there is.
         PutU32(b, 1400000 + 4ull * FirstBlock(w), FirstBlock(w));
     },
     "Index-idx.h", [](const CWorkingCollection& w) -> uint64_t { return 1400000 + 4ull * FirstBlock(w); },
     "loops back"},
    {"link past the data file", "Index-idx.h",
     [](std::string& b, const CWorkingCollection& w) {
         // The block count itself is the first number past the last block.
         PutU32(b, 1400000 + 4ull * FirstBlock(w), DataBlocks(w));
     },
     "Index-idx.h", [](const CWorkingCollection& w) -> uint64_t { return 1400000 + 4ull * FirstBlock(w); },
     "past the end"},
    {"link table too short", "Index-idx.h",
     [](std::string& b, const CWorkingCollection& w) { b.resize(1400000 + 4ull * FirstBlock(w)); },
     "Index-idx.h", [](const CWorkingCollection& w) -> uint64_t { return 1400000 + 4ull * FirstBlock(w); },
     "has no link"},
    {"first block past the data file", "Index-idx.h",
     [](std::string& b, const CWorkingCollection& w) { PutU32(b, kLongSlot * 4, DataBlocks(w) + 1); },
     "Index-idx.h", [](const CWorkingCollection&) -> uint64_t { return kLongSlot * 4; }, "past the end"},
    {"table D below the last entry", "Index-idx.h",
     [](std::string& b, const CWorkingCollection&) { PutU32(b, 1000000 + kLongSlot * 4, 0); }, "Index-idx.h",
     [](const CWorkingCollection&) -> uint64_t { return 1000000 + kLongSlot * 4; }, "passes it"},
    {"postings in a slot no character has", "Index-idx.h",
     [](std::string& b, const CWorkingCollection&) { PutU32(b, 27700 * 4, 0); }, "Index-idx.h",
     [](const CWorkingCollection&) -> uint64_t { return 27700 * 4; }, "no character"},
    {"postings in a class slot without group", "Index-idx.h",
     [](std::string& b, const CWorkingCollection&) { PutU32(b, (88065 + 2) * 4, 0); }, "Index-idx.h",
     [](const CWorkingCollection&) -> uint64_t { return (88065 + 2) * 4; }, "no character or variant group"},
    {"two slots share a block", "Index-idx.h",
     [](std::string& b, const CWorkingCollection& w) { PutU32(b, (0x5B50 - 0x3400) * 4, FirstBlock(w)); },
     "Index-idx.m", [](const CWorkingCollection& w) -> uint64_t { return 4096ull * FirstBlock(w); },
     "both slot"},
    {"data file cut inside a chain", "Index-idx.m",
     [](std::string& b, const CWorkingCollection& w) { b.resize(4096ull * FirstBlock(w) + 100); },
     "Index-idx.m", [](const CWorkingCollection& w) -> uint64_t { return 4096ull * FirstBlock(w) + 100; },
     "runs past the end"},
    {"entry listed twice", "Index-idx.m",
     [](std::string& b, const CWorkingCollection& w) {
         // 之 occurs on entries 1 and 2: the second record's delta becomes 0.
         const uint64_t first = 4096ull * FirstBlock(w);
         // A record starts with a one-byte distance from the previous entry and a two-byte length,
         // low byte first. The second record follows those 3 bytes and the body.
         const uint32_t length = uint8_t(b[first + 1]) | uint8_t(b[first + 2]) << 8;
         uint64_t second = first + 3 + length;
         // The first record fills more than a block; follow the link to where the second starts.
         const std::string& header = w.Original("Index-idx.h");
         uint32_t block = FirstBlock(w);
         // The position is first worked out as if the blocks lay side by side, then carried over
         // link by link. With block 10 and a length of 4300 it is 40960 + 4303 = 45263, which is
         // 207 bytes past the block's end at 45056. If the link says 25, the record starts at
         // 102400 + 207.
         while (second >= 4096ull * block + 4096) {
             second = 4096ull * GetU32(header, 1400000 + 4ull * block) + (second - 4096ull * block - 4096);
             // The block number changes last, because the line above still needs the old one.
             block = GetU32(header, 1400000 + 4ull * block);
         }
         // A distance of 0 repeats the entry number of the record before.
         b[second] = 0;
     },
     "Index-idx.m", [](const CWorkingCollection&) -> uint64_t { return UINT64_MAX; }, "listed twice"},
};

TEST(CheckCommand, EveryDamageIsReportedWithFileAndOffset) {
    CWorkingCollection work(BuilderCollection());
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        // A copy, so each damage starts from the sound bytes and not from the one before.
        std::string bytes = work.Original(d.file);
        d.apply(bytes, work);
        work.Write(d.file, bytes);
        const std::vector<CheckProblem> problems = Check(work.Folder());
        // Offsets are computed from the undamaged originals, even when the damage shortened the
        // file.
        const uint64_t offset = d.expectedOffset(work);
        if (offset == UINT64_MAX) {
            EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [&](const CheckProblem& p) {
                return p.file == d.expectedFile && p.message.find(d.words) != std::string::npos;
            })) << Listing(problems);
        } else {
            EXPECT_TRUE(HasProblem(problems, d.expectedFile, offset, d.words)) << Listing(problems);
        }
        std::string out;
        // The command must print exactly what the direct call found.
        EXPECT_EQ(RunCheck({"--quiet", "--data", work.Folder().string()}, out), 1);
        EXPECT_EQ(out, Listing(problems));
        // Without this the next damage would be checked together with the present one.
        work.Restore(d.file);
    }
    // Shows that the damages were all undone, so none of the reports above was left over from an
    // earlier round.
    EXPECT_TRUE(Check(work.Folder()).empty());
}

TEST(CheckCommand, MissingFilesAreNamed) {
    CWorkingCollection work(BuilderCollection());
    for (const std::string& file : CWorkingCollection::FileNames()) {
        SCOPED_TRACE(file);
        work.Remove(file);
        // A missing file has no position, so offset 0 is expected.
        EXPECT_TRUE(HasProblem(Check(work.Folder()), file, 0, "missing")) << Listing(Check(work.Folder()));
        work.Restore(file);
    }
}

}  // namespace
