// The golden collection's page and render cases (those without variant forms),
// reproduced through the page store and the renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "text/codeconverter.h"
#include "store/filelist.h"
#include "store/renderer.h"
#include "storefixture.h"

namespace {

const std::filesystem::path kConformance = QUVO_CONFORMANCE_DIR;

// One line of cases.tsv: an id, a command and the arguments, separated by tabs.
struct Case {
    std::string id;
    std::string command;
    std::vector<std::string> args;
};

// Lines with fewer than two fields, blank ones among them, are skipped. A missing file gives an
// empty list and no error here; the counts at the end of the tests catch that.
std::vector<Case> ReadCases() {
    std::vector<Case> cases;
    std::ifstream in(kConformance / "cases.tsv");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream row(line);
        std::string field;
        while (std::getline(row, field, '\t')) fields.push_back(field);
        if (fields.size() < 2) continue;
        cases.push_back({fields[0], fields[1], {fields.begin() + 2, fields.end()}});
    }
    return cases;
}

// Returns the argument after the name, or an empty string if the name is absent or stands last.
// The search ends at "--", since what follows are search words. Comparing i + 1 with the size
// avoids size() - 1, which would wrap when there are no arguments.
std::string Option(const Case& c, std::string_view name) {
    for (size_t i = 0; i + 1 < c.args.size() && c.args[i] != "--"; ++i) {
        if (c.args[i] == name) return c.args[i + 1];
    }
    return {};
}

bool HasFlag(const Case& c, std::string_view name) {
    for (const std::string& arg : c.args) {
        // A search word spelled like a flag must not count as one.
        if (arg == "--") return false;
        if (arg == name) return true;
    }
    return false;
}

std::string Expected(const Case& c, const char* extension) {
    return ReadFile(kConformance / "expected" / (c.id + extension));
}

class StoreConformance : public ::testing::Test {
protected:
    // Runs once before the tests of the class, so the collection is unpacked a single time and
    // shared. No run.sh leaves s_data null, which SetUp takes as a reason to skip; a script that
    // fails is remembered in s_unpacked and makes each test fail instead.
    static void SetUpTestSuite() {
        if (!std::filesystem::exists(kConformance / "run.sh")) return;
        s_data = new TempDir();
        const std::string command = "bash '" + (kConformance / "run.sh").string() + "' --unpack '" +
                                    (s_data->path() / "collection").string() + "'";
        s_unpacked = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete s_data;
        s_data = nullptr;
    }

    void SetUp() override {
        // Must come first: Folder() reads through s_data, which is null when there is no
        // collection.
        if (!s_data) GTEST_SKIP() << "no conformance collection at " << kConformance;
        ASSERT_TRUE(s_unpacked) << "the conformance collection could not be unpacked";
        ASSERT_TRUE(store.Open(Folder(), "Index"));
    }

    static std::filesystem::path Folder() { return s_data->path() / "collection"; }

    static TempDir* s_data;
    static bool s_unpacked;
    CFileList store;  // the collection's scrambling byte is the default
};

TempDir* StoreConformance::s_data = nullptr;
bool StoreConformance::s_unpacked = false;

// Read straight from the catalog's bytes: docID is the record's first entry counted from 1, docNo
// the number of its entries, curFileName its first page number.
struct CatalogRecord {
    uint32_t docID = 0;
    uint32_t docNo = 0;
    uint16_t curFileName = 0;
};

bool ReadCatalogRecord(const std::filesystem::path& folder, int number, CatalogRecord& record) {
    const std::string catalog = ReadFile(folder / "quvo.dir");
    // Records are 216 bytes long and numbered from 1, so record 3 starts at byte 432 and needs a
    // catalog of at least 648. For a number below 1 this product wraps, which does no harm because
    // the next line rejects the number before the offset is used.
    const size_t offset = size_t(number - 1) * 216;
    if (number < 1 || offset + 216 > catalog.size()) return false;
    const auto u32 = [&](size_t at) {
        uint32_t v = 0;
        // Lowest byte first in the file, so the loop starts at the highest: 05 00 00 00 gives 5.
        // The cast to uint8_t keeps bytes from 80 up from being sign-extended.
        for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(catalog[offset + at + i]);
        return v;
    };
    record.docID = u32(204);
    record.docNo = u32(208);
    record.curFileName = uint16_t(uint8_t(catalog[offset + 212]) | uint8_t(catalog[offset + 213]) << 8);
    return true;
}

TEST_F(StoreConformance, PageCases) {
    int checked = 0;
    for (const Case& c : ReadCases()) {
        if (c.command != "page") continue;
        SCOPED_TRACE(c.id);
        CatalogRecord record;
        ASSERT_TRUE(ReadCatalogRecord(Folder(), std::stoi(Option(c, "--record")), record));
        const std::string pageOption = Option(c, "--page");
        // Without a --page option the record's first page is meant.
        const int32_t page = pageOption.empty() ? record.curFileName : std::stoi(pageOption);
        const uint32_t first = record.docID - 1;
        int32_t entry = -1;
        // The store may find the page number in a later record, so the entry must also lie within
        // this one. With docID 4 and docNo 3, first is 3 and entries 3 to 5 are accepted.
        const bool found =
            store.FindEntryByPage(first, page, entry) && uint32_t(entry) < first + record.docNo;
        std::string bytes;
        if (found) {
            ASSERT_TRUE(store.ReadEntry(uint32_t(entry), bytes));
        }
        // A page that is not found expects exit code 4 and, since bytes stays empty, no output.
        EXPECT_EQ(found ? "0\n" : "4\n", Expected(c, ".rc"));
        EXPECT_EQ(bytes, Expected(c, ".out"));
        ++checked;
    }
    // Guards against a test that passes because the case list was empty or no longer matched.
    EXPECT_EQ(checked, 10);
}

TEST_F(StoreConformance, RenderCasesWithoutVariants) {
    const std::map<std::string, int> targets = {
        {"whole", kTargetWhole}, {"main", kTargetMain}, {"notes", kTargetNotes}};
    int checked = 0;
    for (const Case& c : ReadCases()) {
        if (c.command != "render" || !HasFlag(c, "--no-variants")) continue;
        // Words that a search refuses are refused above the page store; it renders what it is given.
        if (Expected(c, ".rc") != "0\n") continue;
        SCOPED_TRACE(c.id);
        std::string words;
        const auto dashes = std::find(c.args.begin(), c.args.end(), "--");
        // Without "--" the iterator already stands at the end and must not be moved past it. The
        // words after it are joined with single spaces.
        for (auto it = dashes == c.args.end() ? dashes : dashes + 1; it != c.args.end(); ++it) {
            words += (words.empty() ? "" : " ") + *it;
        }
        std::string html;
        // RenderPage fills html and returns the number of anchors, which is compared with a file
        // of its own. An unknown target name makes at() throw, which fails the test.
        const int32_t anchors = store.RenderPage(uint32_t(std::stoul(Option(c, "--entry"))), html,
                                                 Utf8ToUtf16(words), targets.at(Option(c, "--target")));
        EXPECT_EQ(html, Expected(c, ".out"));
        EXPECT_EQ(std::to_string(anchors) + "\n", Expected(c, ".anchors"));
        ++checked;
    }
    EXPECT_GE(checked, 10);
}

}  // namespace
