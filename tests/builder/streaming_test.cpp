// Building from a source volume by volume: the same bytes as the build from
// memory however little memory it may hold, and the limits of the formats
// refused before anything is written.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "tests/builder/testfolder.h"
#include "tools/builder/collectionwriter.h"
#include "tools/builder/orderedvolumes.h"
#include "tools/builder/source.h"
#include "tools/builder/sourcereader.h"

namespace {

namespace fs = std::filesystem;

// A source of several categories of random text: annotations, line and page
// breaks, pages numbered from odd and even first pages, variant characters.
void WriteGeneratedSource(const fs::path& root, unsigned seed) {
    // Chosen for the cases that differ in the output: both forms of two variant pairs, a character
    // of four UTF-8 bytes, punctuation, a Latin letter, and & and <, which HTML has to escape.
    const std::vector<std::string> alphabet = {"之", "乎", "者", "也", "关", "關", "𠀋", "山", "水",
                                               "，", "。", "a",  "后", "後", "雲", "&",  "<"};
    // The standard fixes the sequence of mt19937 for a seed, and plain remainders are used instead
    // of the library's distributions, whose results may differ between implementations. One seed
    // thus gives the same source everywhere.
    std::mt19937 random(seed);
    for (int c = 1; c <= 3; ++c) {
        for (int b = 1; b <= 3; ++b) {
            for (int v = 1; v <= 4; ++v) {
                // About one volume in three sets its first page, to a number from 0 to 8; the
                // others start without the directive.
                std::string text = random() % 3 ? "" : "@first-page " + std::to_string(random() % 9) + "\n";
                for (int page = int(random() % 40) + 1; page > 0; --page) {
                    for (int line = int(random() % 6) + 1; line > 0; --line) {
                        for (int n = int(random() % 60) + 1; n > 0; --n) {
                            if (random() % 25 == 0) {
                                text += "【" + alphabet[random() % alphabet.size()] + "注】";
                            } else {
                                text += alphabet[random() % alphabet.size()];
                            }
                        }
                        text += '\n';
                    }
                    // Breaks go only between pages, so a volume doesn't end in one.
                    if (page > 1) text += "---\n";
                }
                // 3 categories of 3 books of 4 volumes, 36 files in all. WriteText makes the
                // folders on the way.
                WriteText(root / ("0" + std::to_string(c) + " 部" + std::to_string(c)) /
                              ("0" + std::to_string(b) + " 書") / (std::to_string(v) + " 卷.txt"),
                          text);
            }
        }
    }
    WriteText(root / "variants.txt", "关 關\n后 後\n");
}

// The names directly inside a folder, as a set, so that two folders compare equal whatever order
// the system lists them in.
std::set<std::string> Files(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
    return names;
}

// Compares the sets of names first, so a missing or extra file is reported as such, and then the
// bytes of each file. The bytes are compared inside EXPECT_TRUE so that a difference prints the
// file's name and not two binary files.
void ExpectSameCollection(const fs::path& expected, const fs::path& actual, const std::string& what) {
    ASSERT_EQ(Files(expected), Files(actual)) << what;
    EXPECT_EQ(Files(expected).size(), 10u) << what;
    for (const std::string& name : Files(expected))
        EXPECT_TRUE(ReadBytes(expected / name) == ReadBytes(actual / name))
            << what << ": " << name << " differs";
}

TEST(StreamingBuild, SameBytesAsTheBuildFromMemoryUnderAnyMemoryCap) {
    TestFolder dir;
    WriteGeneratedSource(dir / "generated", 7);
    const fs::path sources[] = {fs::path(QUVO_SOURCE_DIR) / "tests" / "fixtures" / "source",
                                dir / "generated"};
    for (const fs::path& root : sources) {
        std::string error;
        // The whole source held in memory is the reference: the collection written from it with
        // default options is what each streamed build has to match.
        CollectionContent content;
        SourceStats stats;
        ASSERT_TRUE(ReadSource(root, content, stats, error)) << error;
        ASSERT_TRUE(WriteCollection(content, dir / "memory", {}, error)) << error;
        std::unique_ptr<CSource> source = OpenSource(root, error);
        ASSERT_TRUE(source) << error;

        // Volumes the first pass kept are not read again: all of them with
        // room to spare, none with the least memory, the first ones with room
        // for about half of what they take.
        uint64_t footprint = 0;
        // Adds up what the pages of all volumes take in memory, the measure against which the cap
        // for the half-kept case is chosen.
        for (size_t v = 0; v < source->VolumeRecords().size(); ++v) {
            VolumePages volume;
            ASSERT_TRUE(source->ReadVolume(v, volume, error)) << error;
            footprint += PagesFootprint(volume.pages);
        }
        // Raised in steps of 4 KiB until the share that PlanMemory sets aside for kept volumes
        // reaches half the footprint. Asking the plan itself keeps this case right if the way
        // memory is divided changes.
        uint64_t halfKept = 0;
        while (PlanMemory(halfKept).retained < footprint / 2) halfKept += 4 << 10;

        enum Kept { kAll, kSome, kNone };
        // Each row is one build: from the source or from the content in memory, under a cap, with
        // what the summary must then report. The rows at 64 KB have to work in many runs and the
        // default in none; for the half-kept row the number of runs is left open.
        struct Case {
            const char* what;
            bool fromSource;
            uint64_t memory;
            int runs;  // 0: none, 1: many, -1: any
            Kept kept;
        } cases[] = {
            {"source, default memory", true, WriteOptions().memoryBytes, 0, kAll},
            {"source, 64 KB", true, 64 << 10, 1, kNone},
            {"content, 64 KB", false, 64 << 10, 1, kNone},
            {"source, room for half the volumes", true, halfKept, -1, kSome},
        };
        for (const Case& c : cases) {
            std::string what = root.filename().string() + ", " + c.what;
            WriteOptions options;
            options.memoryBytes = c.memory;
            BuildSummary summary;
            // The two overloads share the output folder, so each build after the first also
            // replaces a finished collection.
            ASSERT_TRUE(c.fromSource ? WriteCollection(*source, dir / "streamed", options, error, &summary)
                                     : WriteCollection(content, dir / "streamed", options, error, &summary))
                << what << ": " << error;
            if (c.runs == 1) {
                EXPECT_GT(summary.runs, 12u) << what;
            } else if (c.runs == 0) {
                EXPECT_EQ(summary.runs, 0u) << what;
            }
            EXPECT_EQ(summary.pages, content.pages.size()) << what;
            // The content in memory has no volumes to read again, so these figures are checked for
            // the source alone.
            if (c.fromSource) {
                EXPECT_EQ(summary.textBytes, stats.textBytes) << what;
                const size_t volumes = source->VolumeRecords().size();
                if (c.kept == kAll) {
                    EXPECT_EQ(summary.volumesReadAgain, 0u) << what;
                } else if (c.kept == kNone) {
                    EXPECT_EQ(summary.volumesReadAgain, volumes) << what;
                } else {
                    // Some volumes but not all: this shows that kept volumes and volumes read a
                    // second time mix in one build without changing the bytes compared below.
                    EXPECT_GT(summary.volumesReadAgain, 0u) << what;
                    EXPECT_LT(summary.volumesReadAgain, volumes) << what;
                }
            }
            ExpectSameCollection(dir / "memory", dir / "streamed", what);
        }
        // Temporary files would show up here. The generated source is written before the loop and
        // the two outputs are reused, so the list is the same after either source.
        EXPECT_EQ(Files(dir.Path()), (std::set<std::string>{"generated", "memory", "streamed"}));
    }
}

// A source made up in the test: one category and one book of volumes, each
// volume of the pages a function makes.
class CMadeSource : public CSource {
public:
    CMadeSource(size_t volumes, std::function<std::vector<CollectionPage>(size_t)> pages)
        : m_pages(std::move(pages)) {
        // The category and the book take records 0 and 1, so volume v has record v + 2. Positions
        // and counts stay zero here.
        m_records = {{"甲", 1, 0, 0, 0}, {"乙", 2, 0, 0, 0}};
        for (size_t v = 0; v < volumes; ++v) {
            // The index is noted before the record is added; the other way round it would point
            // one past the volume.
            m_volumeRecords.push_back(m_records.size());
            m_records.push_back({"卷" + std::to_string(v + 1), 3, 0, 0, 0});
        }
    }
    // Makes the pages afresh on each call and keeps none, so a large source costs only the volumes
    // its caller holds. It can't fail and leaves the error alone.
    bool ReadVolume(size_t v, VolumePages& out, std::string&) const override {
        out.pages = m_pages(v);
        for (CollectionPage& page : out.pages) {
            // Volume numbers in names start at 1, so index 63 gives v064. A name set by the page
            // function is kept.
            if (page.name.empty()) page.name = MakePageName(1, 1, int(v + 1), page.pageNumber);
            // Counting the first segment is enough, as the pages made here have one segment or
            // none.
            out.textBytes += page.segments.empty() ? 0 : page.segments[0].text.size();
        }
        return true;
    }
    // Lets a case spoil a record after construction, such as giving it a name that is too long.
    std::vector<CatalogEntry>& Records() { return m_records; }

private:
    std::function<std::vector<CollectionPage>(size_t)> m_pages;
};

// Reserves the full length first, since one case repeats a three-byte character over four million
// times, about 12 MB.
std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t k = 0; k < n; ++k) out += s;
    return out;
}

TEST(StreamingBuild, LimitsAreRefusedBeforeAnythingIsWritten) {
    auto plain = [](size_t) {
        return std::vector<CollectionPage>{MakePage(1, "t", {{SegmentType::kMain, "之"}})};
    };
    struct Case {
        const char* what;
        // A function and not a finished source, so each source exists only while its own case
        // runs.
        std::function<std::unique_ptr<CMadeSource>()> make;
        int nameWidth;
        const char* message;
    } cases[] = {
        {"page store past 4 GiB",
         [] {
             // 16 MiB a page, four a volume: the 256th page reaches 4 GiB, one byte too many.
             return std::make_unique<CMadeSource>(70, [](size_t) {
                 // Pages are filled through rawHtml, without segments, so their size is exact and
                 // there is no text to index. 256 pages at four a volume end with page 4 of volume
                 // 64, the one named in the message; the 70 volumes run on past it.
                 std::vector<CollectionPage> pages;
                 for (int32_t number = 1; number <= 4; ++number) {
                     pages.push_back(MakePage(number, "t", {}));
                     pages.back().rawHtml = std::string(size_t(16) << 20, ' ');
                 }
                 return pages;
             });
         },
         100,
         "甲 / 乙 / 卷64, page 4 (\\c01\\b001\\v064\\0004.htm): the page store passes its limit of 4 GiB"},
        {"more than 9999 records", [&] { return std::make_unique<CMadeSource>(9998, plain); }, 100,
         "too many catalog records: 10000 (at most 9999); split the source"},
        {"record name",
         [&] {
             auto source = std::make_unique<CMadeSource>(3, plain);
             // Index 3 is the second volume, after category, book and first volume; the message
             // counts from 1 and calls it record 4. The name is one unit past the limit of 99.
             source->Records()[3].name = std::string(100, 'x');
             return source;
         },
         100, "catalog record 4 \"xxxx"},
        {"page name past the name width", [&] { return std::make_unique<CMadeSource>(3, plain); }, 16,
         "甲 / 乙 / 卷1, page 1 (\\c01\\b001\\v001\\0001.htm): the name does not fit the name field of 16 "
         "bytes"},
        {"page past the positions of the index",
         [] {
             // Only the second volume is too long, so the message has to name the page at fault
             // and not the first one read. 山 is also repeated far more often here than 之 in the
             // last case, yet the length of the page is what gets reported.
             return std::make_unique<CMadeSource>(2, [](size_t v) {
                 return std::vector<CollectionPage>{
                     MakePage(2, "t", {{SegmentType::kMain, Repeat("山", v == 1 ? 4194305 : 1)}})};
             });
         },
         100, "甲 / 乙 / 卷2, page 2 (\\c01\\b001\\v002\\0002.htm): the page is too long for the index"},
        {"character too often on a page",
         [] {
             return std::make_unique<CMadeSource>(1, [](size_t) {
                 return std::vector<CollectionPage>{
                     MakePage(2, "t", {{SegmentType::kMain, Repeat("之", 70000)}})};
             });
         },
         100, "the character 之 (U+4E4B) stands on the page too often for the index"},
    };
    for (const Case& c : cases) {
        TestFolder dir;
        std::unique_ptr<CMadeSource> source = c.make();
        WriteOptions options;
        options.nameLength = c.nameWidth;
        // Collects every phase the writer reports, to prove below that it stopped before the one
        // that writes pages.
        std::set<BuildPhase> phases;
        options.progress = [&](const BuildProgress& p) { phases.insert(p.phase); };
        std::string error;
        EXPECT_FALSE(WriteCollection(*source, dir / "out", options, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        // The folder around the output must be empty too, so a temporary folder left beside it
        // also fails the case.
        EXPECT_TRUE(fs::is_empty(dir.Path())) << c.what;
        EXPECT_EQ(phases.count(BuildPhase::kPages), 0u) << c.what << ": pages were written";
    }
}

}  // namespace
