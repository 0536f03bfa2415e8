// quvo-cli end to end on the fixture collection the builder makes. The
// checks hold for any sound collection: they take their keywords from the
// collection's own pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "clirunner.h"

namespace {

const std::string kData = QUVO_FIXTURE_DIR;

std::vector<std::string> WithData(std::vector<std::string> args) {
    // The options go right after the subcommand, so args must hold at least that.
    args.insert(args.begin() + 1, {"--data", kData});
    return args;
}

struct CatalogLine {
    uint32_t record;
    int level;
    long long docID, docNo;
};

std::vector<CatalogLine> ReadCatalog() {
    CliResult r = RunCli(WithData({"catalog"}));
    EXPECT_EQ(r.rc, 0) << r.err;
    const std::regex line(R"((\t*)name=[^\t]*\tdocID=(-?\d+)\tdocNo=(-?\d+)\tcurFileName=\d+)");
    std::vector<CatalogLine> records;
    for (const std::string& text : Lines(r.out)) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(text, m, line)) << text;
        // The record number is the position of the line, which relies on one line per record in
        // catalog order. The leading tabs give the depth: two tabs mean level 3.
        records.push_back(
            {uint32_t(records.size() + 1), int(m[1].length()) + 1, std::stoll(m[2]), std::stoll(m[3])});
    }
    return records;
}

// The three-byte UTF-8 ideographs of a page, in order, without repeats.
std::vector<std::string> Ideographs(const std::string& page) {
    std::vector<std::string> found;
    for (size_t i = 0; i + 2 < page.size(); ++i) {
        unsigned char lead = static_cast<unsigned char>(page[i]);
        // Lead bytes E4 to E9 span U+4000 to U+9FFF. Other bytes are passed over one at a time.
        if (lead < 0xE4 || lead > 0xE9) continue;
        std::string c = page.substr(i, 3);
        if (std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
        // Together with the loop's own step this moves past all three bytes, for repeated
        // characters as well.
        i += 2;
    }
    return found;
}

class FixtureCli : public ::testing::Test {
protected:
    // Without a built collection the tests are skipped instead of failing.
    void SetUp() override {
        if (!std::filesystem::exists(kData + "/quvo.dir"))
            GTEST_SKIP() << "no fixture collection at " << kData;
    }
};

}  // namespace

TEST_F(FixtureCli, EveryVolumeShowsItsFirstPage) {
    std::vector<CatalogLine> catalog = ReadCatalog();
    ASSERT_FALSE(catalog.empty());
    size_t volumes = 0;
    for (const CatalogLine& record : catalog) {
        if (record.level != 3) continue;
        ++volumes;
        CliResult page = RunCli(WithData({"page", "--record", std::to_string(record.record)}));
        // docID counts from 1 and --entry from 0, so a volume with docID 11 starts at entry 10.
        // Without --page, the page command has to print that same entry.
        CliResult entry = RunCli(WithData({"entry", "--entry", std::to_string(record.docID - 1)}));
        ASSERT_EQ(page.rc, 0) << "record " << record.record << ": " << page.err;
        EXPECT_EQ(page.out, entry.out) << "record " << record.record;
        // A page far before the volume must give exit code 4, a message on stderr and nothing on
        // stdout.
        CliResult beyond =
            RunCli(WithData({"page", "--record", std::to_string(record.record), "--page", "-99999"}));
        EXPECT_EQ(beyond.rc, 4);
        EXPECT_EQ(beyond.out, "");
        EXPECT_NE(beyond.err, "");
    }
    // Without a level-3 record the loop would have checked nothing and still passed.
    EXPECT_GT(volumes, 0u);
}

TEST_F(FixtureCli, SearchFindsAWordOfAPage) {
    std::vector<CatalogLine> catalog = ReadCatalog();
    ASSERT_FALSE(catalog.empty());
    const CatalogLine& first = catalog.front();
    std::string entry = std::to_string(first.docID - 1);
    CliResult page = RunCli(WithData({"entry", "--entry", entry}));
    ASSERT_EQ(page.rc, 0);

    std::string keyword;
    // Each candidate costs a run of the program, so the loop stops at the first one whose results
    // list this entry. That word then serves all later checks.
    for (const std::string& c : Ideographs(page.out)) {
        CliResult r = RunCli(WithData({"search", "--no-variants", "--", c}));
        ASSERT_EQ(r.rc, 0) << r.err;
        // The added line break lets the first row match too, and the break and tab around the
        // number keep entry 1 from matching 11.
        if (("\n" + r.out).find("\n" + entry + "\t") != std::string::npos) {
            keyword = c;
            break;
        }
    }
    ASSERT_NE(keyword, "") << "no ideograph of entry " << entry << " is found by a search";

    CliResult ranged = RunCli(WithData({"search", "--no-variants", "--range", "1", "--", keyword}));
    ASSERT_EQ(ranged.rc, 0);
    std::vector<std::string> lines = Lines(ranged.out);
    // At least one row and the summary, which a search with --range prints as its last line.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back().rfind("全部で ", 0), 0u) << lines.back();
    EXPECT_EQ(Fields(lines.front()).size(), 6u);

    CliResult json = RunCli(WithData({"search", "--no-variants", "--json", "--range", "1", "--", keyword}));
    // JSON has one object per row and no summary, hence one line fewer.
    EXPECT_EQ(Lines(json.out).size(), lines.size() - 1);

    CliResult kwic = RunCli(WithData({"search", "--no-variants", "--kwic", "--", keyword}));
    EXPECT_EQ(kwic.rc, 0);
    EXPECT_NE(kwic.out.find("(entry " + entry + ","), std::string::npos);
    CliResult wide =
        RunCli(WithData({"search", "--no-variants", "--kwic", "--context", "5000", "--", keyword}));
    EXPECT_NE(wide.out.find("(entry " + entry + ","), std::string::npos);
    EXPECT_EQ(wide.out.find("white-space"), std::string::npos);  // the page's style is no text

    CliResult render = RunCli(WithData({"render", "--no-variants", "--entry", entry, "--", keyword}));
    EXPECT_EQ(render.rc, 0);
    EXPECT_EQ(render.out.rfind("<html><head>", 0), 0u);
    // The page goes to stdout and the anchors line to stderr, so the HTML stays free of it.
    EXPECT_NE(render.err.find("anchors: "), std::string::npos);
}
