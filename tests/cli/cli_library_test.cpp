// quvo-cli on a library (the library tests' data: a small source built as a
// library of several parts and as one collection): every command takes the
// library as --data, search names each page's part, --range takes a node of
// the merged tree, render and entry take --part, catalog lists the tree and
// check names the part of each problem.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <regex>

#include "clirunner.h"

namespace {

namespace fs = std::filesystem;

// Holds the same source in two forms, which lets most tests use the single collection as the
// expected answer for the library.
const fs::path kRoot = QUVO_LIBRARY_TESTDATA;
const std::string kLibrary = (kRoot / "library").string();
const std::string kCollection = (kRoot / "collection").string();

std::vector<std::string> On(const std::string& data, std::vector<std::string> args) {
    // The subcommand must be the first argument, since --data is inserted right after it.
    args.insert(args.begin() + 1, {"--data", data});
    return args;
}

// The parts in library order, as the manifest names them.
std::vector<std::string> PartFolders() {
    std::vector<std::string> folders;
    std::ifstream in(kRoot / "library" / "quvo-library.json");
    // The raw string needs its own delimiter because the pattern contains a parenthesis followed
    // by a quote, which would end a plain one. One match is taken per line, so each folder must
    // stand on its own line of the manifest. An unreadable manifest gives an empty list.
    const std::regex folder(R"re("folder": "([^"]+)")re");
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, folder)) folders.push_back(m[1]);
    }
    return folders;
}

uint64_t SumOfField(const std::string& out, size_t field) {
    uint64_t sum = 0;
    // Expects rows only: a summary line would make at() or stoull throw.
    for (const std::string& line : Lines(out)) sum += std::stoull(Fields(line).at(field));
    return sum;
}

TEST(CliLibrary, SearchNamesThePartOfEveryPageInLibraryOrder) {
    const std::vector<std::string> parts = PartFolders();
    ASSERT_GE(parts.size(), 4u);
    // Position of each part in the manifest, used below to check the order of the rows.
    std::map<std::string, size_t> place;
    for (size_t i = 0; i < parts.size(); ++i) place[parts[i]] = i;
    for (std::vector<std::string> query : {std::vector<std::string>{"--", "之"},
                                           {"--or", "--", "之", "乎"},
                                           {"--target", "notes", "--no-variants", "--", "子*之"},
                                           {"--", "學而"}}) {
        query.insert(query.begin(), "search");
        CliResult library = RunCli(On(kLibrary, query)), one = RunCli(On(kCollection, query));
        ASSERT_EQ(library.rc, 0) << library.err;
        ASSERT_EQ(one.rc, 0) << one.err;
        const std::vector<std::string> lines = Lines(library.out);
        // Equal page and hit counts show that cutting the source into parts neither loses nor
        // repeats a result. The hits are field 2 in a library and field 1 in a collection, because
        // the part's name comes first in a library row.
        ASSERT_EQ(lines.size(), Lines(one.out).size()) << query.back();
        EXPECT_EQ(SumOfField(library.out, 2), SumOfField(one.out, 1)) << "hits of " << query.back();
        size_t last = 0;
        for (const std::string& line : lines) {
            const std::vector<std::string> fields = Fields(line);
            ASSERT_EQ(fields.size(), 3u) << line;
            // Must come before the lookups below, since operator[] would add an unknown folder
            // with position 0 and hide the error.
            ASSERT_TRUE(place.count(fields[0])) << line;
            // Positions may repeat but not fall, so the rows of one part stand together and the
            // parts follow the manifest.
            EXPECT_GE(place[fields[0]], last) << "parts out of order: " << line;
            last = place[fields[0]];
        }
    }
}

TEST(CliLibrary, CountGivesTheCollectionsTotals) {
    for (const char* word : {"之", "學而", "龘"}) {
        CliResult library = RunCli(On(kLibrary, {"search", "--count", "--", word}));
        CliResult one = RunCli(On(kCollection, {"search", "--count", "--", word}));
        ASSERT_EQ(library.rc, 0) << library.err;
        // Totals name no part, so library and collection must print exactly the same text, in both
        // formats.
        EXPECT_EQ(library.out, one.out);
        EXPECT_EQ(library.out.rfind("全部で ", 0), 0u) << library.out;
        CliResult json = RunCli(On(kLibrary, {"search", "--count", "--json", "--", word}));
        EXPECT_EQ(json.out, RunCli(On(kCollection, {"search", "--count", "--json", "--", word})).out);
        EXPECT_EQ(json.out.rfind("{\"pages\":", 0), 0u) << json.out;
    }
}

TEST(CliLibrary, JsonHasThePartTheEntryAndTheHits) {
    CliResult table = RunCli(On(kLibrary, {"search", "--", "學而"}));
    CliResult json = RunCli(On(kLibrary, {"search", "--json", "--", "學而"}));
    ASSERT_EQ(json.rc, 0) << json.err;
    const std::vector<std::string> rows = Lines(table.out), objects = Lines(json.out);
    ASSERT_EQ(rows.size(), objects.size());
    ASSERT_FALSE(rows.empty());
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string> f = Fields(rows[i]);
        // Row i and object i must describe the same page, so both formats share one order. Entry
        // and hits are written as bare numbers, the part as a string.
        EXPECT_EQ(objects[i], "{\"part\":\"" + f[0] + "\",\"entry\":" + f[1] + ",\"hits\":" + f[2] + "}");
    }
}

TEST(CliLibrary, RangeTakesANodeOfTheMergedTreeByNumberOrPath) {
    CliResult catalog = RunCli(On(kLibrary, {"catalog"}));
    ASSERT_EQ(catalog.rc, 0) << catalog.err;
    // The tabs give the depth. The entries column has no spaces and lists its pieces separated by
    // commas, so a comma marks a node spread over several parts.
    const std::regex line(R"((\t*)name=([^\t]*)\tnode=(\d+)\tpages=(\d+)\tentries=(\S+))");
    std::string path, number;
    uint32_t expected = 1;
    for (const std::string& text : Lines(catalog.out)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        // Nodes are numbered from 1 in the order they are printed, without gaps.
        EXPECT_EQ(std::stoul(m[3]), expected++);
        // The first class cut over two parts.
        if (number.empty() && m[1].length() == 1 && m[5].str().find(',') != std::string::npos) {
            number = m[3];
            // A path joins the names from the top node down with slashes. One leading tab means
            // the class lies directly under a top node, here 經部, which the category column
            // confirms below.
            path = "經部/" + m[2].str();
        }
    }
    ASSERT_FALSE(number.empty()) << "no class is cut over parts:\n" << catalog.out;
    CliResult byNumber = RunCli(On(kLibrary, {"search", "--range", number, "--", "之"}));
    CliResult byPath = RunCli(On(kLibrary, {"search", "--range", path, "--", "之"}));
    ASSERT_EQ(byNumber.rc, 0) << byNumber.err;
    // Number and path are two ways to name one node, so the output must not differ.
    EXPECT_EQ(byNumber.out, byPath.out);
    std::vector<std::string> rows = Lines(byNumber.out);
    ASSERT_GE(rows.size(), 2u);
    const std::string summary = rows.back();
    // The summary lacks the seven fields of a row, so it is taken off before the rows are read.
    rows.pop_back();
    std::set<std::string> parts;
    uint64_t hits = 0;
    for (const std::string& row : rows) {
        const std::vector<std::string> f = Fields(row);
        ASSERT_EQ(f.size(), 7u) << row;  // part, entry, hits, category, book, volume, page
        EXPECT_EQ(f[3], "經部");
        parts.insert(f[0]);
        hits += std::stoull(f[2]);
    }
    // The chosen class is cut over parts, and hits from just one of them would mean that the range
    // was not carried into the other.
    EXPECT_EQ(parts.size(), 2u);
    // The summary has to agree with the rows printed: three rows with 1, 2 and 4 hits would give 3
    // 頁 and 7 箇所.
    EXPECT_EQ(summary,
              "全部で " + std::to_string(rows.size()) + " 頁で、" + std::to_string(hits) + " 箇所でした。");

    // A number past the end and an unknown path both give exit code 2, each with its own message.
    CliResult none = RunCli(On(kLibrary, {"search", "--range", "99999", "--", "之"}));
    EXPECT_EQ(none.rc, 2);
    EXPECT_NE(none.err.find("the library's tree has nodes 1 to"), std::string::npos) << none.err;
    none = RunCli(On(kLibrary, {"search", "--range", "經部/無此類", "--", "之"}));
    EXPECT_EQ(none.rc, 2);
    EXPECT_NE(none.err.find("no such node"), std::string::npos) << none.err;
}

TEST(CliLibrary, KwicNamesThePart) {
    CliResult r = RunCli(On(kLibrary, {"search", "--kwic", "--", "學而時"}));
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::regex label(R"((KR\d-\d+): \S.* \(entry \d+, \d+ hits?\))");
    int labels = 0;
    for (const std::string& line : Lines(r.out)) {
        // Two leading spaces mark a line of context, which must show the match in brackets. The
        // other lines are labels that begin with the part's name.
        if (line.starts_with("  ")) {
            EXPECT_NE(line.find("【學而時】"), std::string::npos) << line;
        } else {
            EXPECT_TRUE(std::regex_match(line, label)) << line;
            ++labels;
        }
    }
    // Empty output would pass the loop without a single check.
    EXPECT_GT(labels, 0);
}

TEST(CliLibrary, RenderEntryAndPageTakeThePart) {
    // The second part, so that a command which ignored --part and opened the first would not pass
    // unnoticed unless both held the same text.
    const std::string part = PartFolders().at(1);
    const std::string folder = (kRoot / "library" / part).string();
    CliResult viaPart = RunCli(On(kLibrary, {"entry", "--part", part, "--entry", "3"}));
    // Each part's folder can be opened as a collection by itself, and entry and record numbers
    // count within the part. The direct call therefore gives the expected output.
    CliResult direct = RunCli(On(folder, {"entry", "--entry", "3"}));
    ASSERT_EQ(viaPart.rc, 0) << viaPart.err;
    EXPECT_EQ(viaPart.out, direct.out);
    viaPart = RunCli(On(kLibrary, {"render", "--part", part, "--entry", "3", "--", "之"}));
    direct = RunCli(On(folder, {"render", "--entry", "3", "--", "之"}));
    ASSERT_EQ(viaPart.rc, 0) << viaPart.err;
    EXPECT_EQ(viaPart.out, direct.out);
    // render also writes to stderr, so that text must match as well.
    EXPECT_EQ(viaPart.err, direct.err);
    viaPart = RunCli(On(kLibrary, {"page", "--part", part, "--record", "3"}));
    direct = RunCli(On(folder, {"page", "--record", "3"}));
    ASSERT_EQ(viaPart.rc, 0) << viaPart.err;
    EXPECT_EQ(viaPart.out, direct.out);

    // The next three calls use --part wrongly: left out for a library, unknown to it, and given
    // for a single collection. Each must end with exit code 2 and a message that tells which it
    // was.
    CliResult missing = RunCli(On(kLibrary, {"entry", "--entry", "3"}));
    EXPECT_EQ(missing.rc, 2);
    EXPECT_NE(missing.err.find("is a library: give the part with --part NAME (" + PartFolders().front()),
              std::string::npos)
        << missing.err;
    CliResult unknown = RunCli(On(kLibrary, {"render", "--part", "KR9-9", "--entry", "0", "--", "之"}));
    EXPECT_EQ(unknown.rc, 2);
    EXPECT_NE(unknown.err.find("the library has no part \"KR9-9\""), std::string::npos) << unknown.err;
    CliResult collection = RunCli(On(kCollection, {"entry", "--part", part, "--entry", "0"}));
    EXPECT_EQ(collection.rc, 2);
    EXPECT_NE(collection.err.find("is one collection"), std::string::npos) << collection.err;
}

// A copy of the library, removed afterwards.
class DamagedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what an interrupted run may have left under the same name; fs::copy reports an
        // error when a target file already exists.
        fs::remove_all(copy);
        fs::copy(kRoot / "library", copy, fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(copy); }
    // The process number keeps test programs that run at the same time apart. Tests within one
    // process share the path, which works because each removes its copy before the next one
    // starts.
    const fs::path copy = fs::temp_directory_path() / ("quvo-cli-library-" + std::to_string(getpid()));
};

TEST_F(DamagedLibrary, CheckNamesThePartOfEachProblem) {
    // The untouched copy must pass first, so that the problems found later come from the damage
    // done here.
    CliResult sound = RunCli(On(copy.string(), {"check"}));
    EXPECT_EQ(sound.rc, 0) << sound.out << sound.err;
    EXPECT_NE(sound.err.find("sound library ("), std::string::npos) << sound.err;

    const std::vector<std::string> parts = PartFolders();
    // Two kinds of damage in two parts: one folder is gone, and another part has an index file cut
    // to half its size.
    fs::remove_all(copy / parts[1]);
    const fs::path data = copy / parts[2] / "Index-idx.m";
    fs::resize_file(data, fs::file_size(data) / 2);
    CliResult r = RunCli(On(copy.string(), {"check"}));
    EXPECT_EQ(r.rc, 1);
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind(parts[1] + ":0: the part's folder is missing", 0), 0u) << r.out;
    // Every further line must concern the cut index, so a complaint about an undamaged part fails
    // here. The prefix stops before the extension, which allows for other files of that name.
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind(parts[2] + "/Index-idx.", 0), 0u) << lines[i];
    EXPECT_NE(r.err.find("in the parts " + parts[1]), std::string::npos) << r.err;
}

TEST_F(DamagedLibrary, SearchNamesAMissingPartAndPrintsTheOthers) {
    const std::vector<std::string> parts = PartFolders();
    // Taken before the damage, as the source of the expected output.
    CliResult before = RunCli(On(copy.string(), {"search", "--", "之"}));
    fs::remove_all(copy / parts[1]);
    CliResult r = RunCli(On(copy.string(), {"search", "--", "之"}));
    EXPECT_EQ(r.rc, 1);
    std::string expected;
    for (const std::string& line : Lines(before.out)) {
        // The tab ends the name, so that a part whose name merely begins the same way is not left
        // out too.
        if (!line.starts_with(parts[1] + "\t")) expected += line + "\n";
    }
    // Exit code 1 reports the missing part, yet the rows of the other parts must come out
    // unchanged and in the same order.
    EXPECT_EQ(r.out, expected);
    EXPECT_NE(r.err.find("part " + parts[1] + " (經部 2) was not searched: its folder"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("「經部 2」（" + parts[1] + "）のフォルダ"), std::string::npos) << r.err;
}

TEST_F(DamagedLibrary, CatalogLeavesOutAPartItCannotRead) {
    const std::vector<std::string> parts = PartFolders();
    // The folder stays in place; losing this one file is enough to make the part unreadable.
    fs::remove(copy / parts.back() / "quvo.dir");
    CliResult r = RunCli(On(copy.string(), {"catalog"}));
    EXPECT_EQ(r.rc, 1);
    // The part must not appear in any entries column, while the tree of the remaining parts is
    // still printed from node 1.
    EXPECT_EQ(r.out.find(parts.back() + ":"), std::string::npos);
    EXPECT_NE(r.out.find("name=經部\tnode=1\t"), std::string::npos);
    EXPECT_NE(r.err.find("part " + parts.back()), std::string::npos) << r.err;
}

}  // namespace
