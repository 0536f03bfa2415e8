// quvo-cli end to end on the conformance collection.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>

#include "clirunner.h"

namespace {

// The folder path comes from a macro set when the test is built. The numbers expected below belong
// to this collection: 22 catalog records, entry 6 as the first page of record 4, and so on.
// Changing the data means changing them too.
const std::string kData = QUVO_CLI_CONFORMANCE_DATA;
// This folder must not exist. Rows that use it expect the opening of the collection to fail with
// exit 1, or expect another check to be reached first.
const std::string kMissing = kData + "/no-such-folder";
const std::string kNotOpened = "データを開けませんでした。";

// Inserts the option right behind the command, so {"search", "--", "仁"} becomes {"search",
// "--data", DIR, "--", "仁"}. It has to come before "--", since what follows that is taken as
// keywords. args must hold at least the command, because begin() + 1 does not exist for an empty
// vector. The vector is taken by value, so the caller's list stays as it was.
std::vector<std::string> WithData(std::vector<std::string> args, const std::string& data = kData) {
    args.insert(args.begin() + 1, {"--data", data});
    return args;
}

// An empty part is found at position 0, so the answer is then true for every text. That is how an
// empty outHas accepts any output, and why an empty stderr has to be tested by comparison instead.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// Each case: what the user types, the exit code, and what must (or must not)
// be on stdout and stderr.
TEST(QuvoCli, Cases) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // without --data; added unless the case has its own
        // In the table, 1 stands for a collection that cannot be opened, 2 for a wrong command
        // line, 3 for a refused query and 4 for a page or entry that is not there.
        int rc;
        std::string outHas;  // "" = stdout must be empty (when rc != 0) or anything (rc 0)
        // The demand for an empty stderr holds for rows with rc 0. With another rc an empty string
        // would match any message, so every failing row names a part of its message.
        std::string errHas;  // "" = stderr must be empty
        // Set where the row names its own folder, puts options before the command, or expects a
        // result that needs no folder. WithData would otherwise add a second --data or put it in
        // the wrong place.
        bool ownData = false;
    };
    // 301 characters of three bytes each make a word of 903 bytes, which the "word too long" row
    // expects to be refused with exit 3.
    std::string longCjk;
    for (int i = 0; i < 301; ++i) longCjk += "仁";
    // Numbers are tested on both sides of the 32-bit limit. 4294967296 is 2^32 and no longer fits,
    // so it is a command line error with exit 2. 4000000000 still fits and is looked up, so it
    // ends as a missing entry with exit 4. Range 23 is one past the 22 catalog records and also
    // gives exit 2.
    const Case cases[] = {
        {"help", {"--help"}, 0, "Usage: quvo-cli COMMAND", "", true},
        {"help has an example", {"-h"}, 0, "Example:\n  quvo-cli search", "", true},
        {"search help", {"search", "--help"}, 0, "Example:\n  quvo-cli search", ""},
        {"search help bounds \"*\"",
         {"search", "--help"},
         0,
         "\"*\" for a run of at most 300 characters",
         ""},
        {"render help", {"render", "--help"}, 0, "Example:\n  quvo-cli render", ""},
        {"page help", {"page", "--help"}, 0, "Example:\n  quvo-cli page", ""},
        {"entry help", {"entry", "--help"}, 0, "Example:\n  quvo-cli entry", ""},
        {"catalog help", {"catalog", "--help"}, 0, "Example:\n  quvo-cli catalog", ""},
        {"no command", {}, 2, "", "Usage: quvo-cli COMMAND", true},
        {"unknown command", {"find", "仁"}, 2, "", "unknown command \"find\"", true},
        {"unknown option",
         {"search", "--fuzzy", "--", "仁"},
         2,
         "",
         "unknown option --fuzzy\n\nUsage: quvo-cli search"},
        {"option without value", {"search", "--target"}, 2, "", "--target needs a value"},
        {"bad target", {"search", "--target", "all", "--", "仁"}, 2, "", "whole, main or notes"},
        {"no keywords", {"search"}, 2, "", "no keywords"},
        {"range 0", {"search", "--range", "0", "--", "仁"}, 2, "", "from 1"},
        {"range not a number", {"search", "--range", "1x", "--", "仁"}, 2, "", "from 1"},
        {"range past the catalog", {"search", "--range", "23", "--", "仁"}, 2, "", "no catalog record 23"},
        {"range past 32 bits",
         {"search", "--range", "4294967296", "--", "仁"},
         2,
         "",
         "--range 4294967296 is out of range"},
        {"entry past 32 bits",
         {"entry", "--entry", "99999999999"},
         2,
         "",
         "--entry 99999999999 is out of range"},
        {"render without keywords", {"render", "--entry", "45"}, 2, "", "no keywords"},
        {"options before the command",
         {"--data", kData, "search", "--", "仁"},
         0,
         "1\t2\n2\t1\n3\t3\n",
         "",
         true},
        {"both options before the command",
         {"--mask=5A", "--data", kData, "entry", "--entry", "3"},
         0,
         "<html",
         "",
         true},
        {"an option after the command wins",
         {"--data", kMissing, "search", "--data", kData, "--", "仁"},
         0,
         "1\t2",
         "",
         true},
        {"unknown option before the command",
         {"--fuzzy", "search", "--", "仁"},
         2,
         "",
         "unknown option --fuzzy",
         true},
        {"option before the command without value", {"--data"}, 2, "", "--data needs a value", true},
        {"options but no command", {"--data", kData}, 2, "", "Usage: quvo-cli COMMAND", true},
        {"--data before build",
         {"--data", kData, "build", kData, kData + "/built"},
         2,
         "",
         "build takes no --data: it reads SOURCE and writes OUTPUT",
         true},
        {"kwic and json", {"search", "--kwic", "--json", "--", "仁"}, 2, "", "exclude each other"},
        {"bad mask", {"entry", "--mask", "5AB", "--entry", "0"}, 2, "", "--mask"},
        {"entry without number", {"entry"}, 2, "", "--entry is required"},
        {"page with stray argument", {"page", "--record", "1", "2"}, 2, "", "unexpected argument"},
        {"check, unknown option", {"check", "--fuzzy"}, 2, "", "unknown argument \"--fuzzy\"", true},
        {"search, missing folder", {"search", "--data", kMissing, "--", "仁"}, 1, "", kNotOpened, true},
        {"render, missing folder",
         {"render", "--data", kMissing, "--entry", "0", "--", "仁"},
         1,
         "",
         kNotOpened,
         true},
        {"page, missing folder", {"page", "--data", kMissing, "--record", "1"}, 1, "", kNotOpened, true},
        {"entry, missing folder", {"entry", "--data", kMissing, "--entry", "0"}, 1, "", kNotOpened, true},
        {"catalog, missing folder", {"catalog", "--data", kMissing}, 1, "", kNotOpened, true},
        {"catalog, no quvo.dir", {"catalog", "--data", kData + "/.."}, 1, "", "you delete data file!", true},
        {"Latin letter", {"search", "--", "孔子q"}, 3, "", "「q」(U+0071)"},
        {"digit", {"search", "--", "君", "9"}, 3, "", "「9」(U+0039)"},
        {"punctuation", {"search", "--or", "--", "是,分"}, 3, "", "U+002C"},
        {"below U+0100", {"search", "--", "·津兮"}, 3, "", "U+00B7"},
        {"tab", {"search", "--", "君\t子"}, 3, "", "U+0009"},
        {"spaces only", {"search", "--", " ", "　"}, 3, "", "検索する語"},
        {"word too long", {"search", "--", longCjk}, 3, "", "長すぎます"},
        {"not UTF-8", {"search", "--", "\xff\xfe"}, 3, "", "not UTF-8"},
        {"page no entry of the record carries",
         {"page", "--record", "3", "--page", "41"},
         4,
         "",
         "no page 41"},
        {"page past the record's run", {"page", "--record", "15", "--page", "999"}, 4, "", "no page 999"},
        {"entry past the store", {"entry", "--entry", "116"}, 4, "", "no entry 116"},
        {"render past the store",
         {"render", "--entry", "4000000000", "--", "仁"},
         4,
         "",
         "no entry 4000000000"},
        {"search", {"search", "--", "仁"}, 0, "1\t2\n2\t1\n3\t3\n", ""},
        {"search with range",
         {"search", "--range", "19", "--", "斯"},
         0,
         "全部で 6 頁で、9 箇所でした。\n",
         ""},
        {"nothing found in range",
         {"search", "--range", "18", "--", "必從吾"},
         0,
         "全部で 0 頁で、0 箇所でした。\n",
         ""},
        {"render", {"render", "--entry", "2", "--", "得"}, 0, "<a name=\"0000\"></a>", "anchors: "},
        {"catalog", {"catalog"}, 0, "name=儒家\tdocID=1\tdocNo=62\tcurFileName=2\n\tname=論語選", ""},
        {"keywords without --", {"search", "--range", "19", "斯"}, 0, "全部で 6 頁で、9 箇所でした。\n", ""},
    };
    for (const Case& c : cases) {
        // Adds the row's name to each failure message in this pass. The checks are EXPECT, not
        // ASSERT, so one failing row does not keep the later ones from running.
        SCOPED_TRACE(c.what);
        // The test for empty args keeps an empty list away from WithData, which needs a command to
        // insert behind.
        CliResult r = RunCli(c.ownData || c.args.empty() ? c.args : WithData(c.args));
        EXPECT_EQ(r.rc, c.rc) << r.err;
        if (c.rc != 0) {
            // outHas is not looked at in this branch: whatever the row says, a failing command
            // must not have printed part of a result.
            EXPECT_EQ(r.out, "") << "nothing on stdout after a failure";
            EXPECT_TRUE(Contains(r.err, c.errHas)) << r.err;
        } else {
            // The message is cut to 400 bytes because a failing render or help row could otherwise
            // print a whole page.
            EXPECT_TRUE(Contains(r.out, c.outHas)) << r.out.substr(0, 400);
            // A successful run must be silent on stderr unless the row expects something there.
            // The render row does, with its count of anchors.
            if (c.errHas.empty())
                EXPECT_EQ(r.err, "");
            else
                EXPECT_TRUE(Contains(r.err, c.errHas)) << r.err;
        }
    }
}

// Runs one query twice, raw and with --range 1, and checks the labelled rows against the raw ones.
// Raw lines hold entry and hits; ranged rows hold six fields, with the entry first, the hits
// second, the category third and the page last, and a summary line closes them.
TEST(QuvoCli, RangeRowsAreThePagesOfTheRawResultInPageOrder) {
    CliResult raw = RunCli(WithData({"search", "--", "古字"}));
    CliResult ranged = RunCli(WithData({"search", "--range", "1", "--", "古字"}));
    ASSERT_EQ(raw.rc, 0);
    ASSERT_EQ(ranged.rc, 0);
    // Both numbers stay text, so the comparison below also catches a difference in how they are
    // written.
    std::map<std::string, std::string> hitsOfEntry;
    for (const std::string& line : Lines(raw.out)) {
        std::vector<std::string> f = Fields(line);
        ASSERT_EQ(f.size(), 2u) << line;
        hitsOfEntry[f[0]] = f[1];
    }
    std::vector<std::string> rows = Lines(ranged.out);
    // back() and pop_back() need at least one line, so the test stops here when there is none.
    ASSERT_FALSE(rows.empty());
    std::string summary = rows.back();
    // With the summary taken off, rows holds only pages, and its size is the page count that the
    // summary must state.
    rows.pop_back();
    // Starting at -1 lets the first row pass the order check even if its page or entry is 0.
    long long total = 0, lastPage = -1, lastEntry = -1;
    for (const std::string& row : rows) {
        std::vector<std::string> f = Fields(row);
        ASSERT_EQ(f.size(), 6u) << row;
        // An entry that the raw result lacks gets an empty string from operator[], which differs
        // from the row's count, so a surplus row fails here as well.
        EXPECT_EQ(hitsOfEntry[f[0]], f[1]) << row;
        EXPECT_EQ(f[2], "儒家");
        long long page = std::stoll(f[5]), entry = std::stoll(f[0]);
        // Rows go by page, then by entry within a page, and strictly upward. Entry 9 on page 2 may
        // be followed by entry 1 on page 3, but entry 9 on page 2 may not come twice.
        EXPECT_TRUE(page > lastPage || (page == lastPage && entry > lastEntry)) << row;
        lastPage = page;
        lastEntry = entry;
        total += std::stoll(f[1]);
    }
    // Rebuilds the whole summary from the rows: their number is the page count, and the sum of
    // their second fields is the count of places.
    EXPECT_EQ(summary,
              "全部で " + std::to_string(rows.size()) + " 頁で、" + std::to_string(total) + " 箇所でした。");
}

// A plain space, the ideographic space U+3000 and separate arguments must split the keywords
// alike, so all three runs have to print the same bytes.
TEST(QuvoCli, IdeographicSpaceSeparatesWords) {
    CliResult spaced = RunCli(WithData({"search", "--or", "--", "古字 固"}));
    CliResult ideographic = RunCli(WithData({"search", "--or", "--", "古字　固"}));
    CliResult twoArgs = RunCli(WithData({"search", "--or", "--", "古字", "固"}));
    EXPECT_EQ(spaced.rc, 0);
    // Without this, three empty outputs would compare equal and the test would pass with nothing
    // found.
    EXPECT_FALSE(spaced.out.empty());
    EXPECT_EQ(ideographic.out, spaced.out);
    EXPECT_EQ(twoArgs.out, spaced.out);
}

TEST(QuvoCli, JsonHasOneObjectPerLine) {
    // regex_match has to cover the whole line, so an extra key, another key order or a quoted
    // number fails.
    const std::regex plain(R"(\{"entry":\d+,"hits":\d+\})");
    // With --range each object also carries the four labels. The page stays a bare number, while
    // the names are strings without an inner quote.
    const std::regex labelled(
        R"(\{"entry":\d+,"hits":\d+,"category":"[^"]*","book":"[^"]*","volume":"[^"]*","page":\d+\})");
    CliResult raw = RunCli(WithData({"search", "--", "仁"}));
    CliResult json = RunCli(WithData({"search", "--json", "--", "仁"}));
    ASSERT_EQ(json.rc, 0);
    std::vector<std::string> lines = Lines(json.out);
    // One object stands for each raw line. The sizes must agree before the lines are looked at one
    // by one.
    ASSERT_EQ(lines.size(), Lines(raw.out).size());
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, plain)) << line;
    // The same hit as the raw line "1\t2": entry 1 with 2 hits.
    EXPECT_EQ(lines[0], "{\"entry\":1,\"hits\":2}");

    CliResult ranged = RunCli(WithData({"search", "--json", "--range", "19", "--", "斯"}));
    ASSERT_EQ(ranged.rc, 0);
    lines = Lines(ranged.out);
    // Six is the page count that the summary gives for the same search without --json. The ASSERT
    // also makes sure that lines[2] below exists.
    ASSERT_EQ(lines.size(), 6u);  // no summary line in JSON
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, labelled)) << line;
    EXPECT_EQ(lines[2],
              "{\"entry\":104,\"hits\":1,\"category\":\"童蒙\",\"book\":\"三字経選\",\"volume\":\"中\","
              "\"page\":2}");
}

TEST(QuvoCli, KwicShowsEachPageAndMarksTheKeyword) {
    CliResult raw = RunCli(WithData({"search", "--", "古字"}));
    CliResult kwic = RunCli(WithData({"search", "--kwic", "--", "古字"}));
    ASSERT_EQ(kwic.rc, 0);
    EXPECT_EQ(kwic.err, "");
    // RunCli sends stdout to a regular file, not to a terminal, so no escape sequence may appear
    // in it.
    EXPECT_FALSE(Contains(kwic.out, "\x1b[")) << "no colour into a file";
    for (const std::string& line : Lines(raw.out)) {
        std::string entry = Fields(line)[0];
        // The comma after the number matters: without it, entry 1 would also be found in "(entry
        // 10".
        EXPECT_TRUE(Contains(kwic.out, "(entry " + entry + ",")) << entry;
    }
    size_t contextLines = 0;
    for (const std::string& line : Lines(kwic.out)) {
        // rfind with position 0 only looks at the start of the line. Lines with two leading spaces
        // show a hit in its context; the others are page headings and are skipped.
        if (line.rfind("  ", 0) != 0) continue;
        ++contextLines;
        EXPECT_TRUE(Contains(line, "【古字】")) << line;
    }
    // Makes sure the loop has tested something, since it would also pass if no line were indented.
    EXPECT_GT(contextLines, 0u);
    EXPECT_TRUE(Contains(kwic.out, "儒家 / 論語選 / 八佾下 / p.2  (entry 0, 2 hits)\n"));

    // A context of 2 gives two characters on each side of the keyword: 𡈽 and the comma before it,
    // the comma and 是 after it. 𡈽 lies beyond U+FFFF and takes four bytes in UTF-8, so the
    // expected line also shows that characters are counted, not bytes.
    CliResult ranged = RunCli(WithData({"search", "--kwic", "--range", "3", "--context", "2", "--", "古字"}));
    ASSERT_EQ(ranged.rc, 0);
    std::vector<std::string> lines = Lines(ranged.out);
    // Both the heading and its first context line are read by index below.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "儒家 / 論語選 / 八佾下 / p.2  (entry 0, 2 hits)");
    EXPECT_EQ(lines[1], "  …𡈽，【古字】，是…");
}

TEST(QuvoCli, PageIsTheStoredEntry) {
    // Record 4 starts at entry 6 (docID 7) with its first page.
    CliResult page = RunCli(WithData({"page", "--record", "4"}));
    CliResult entry = RunCli(WithData({"entry", "--entry", "6"}));
    ASSERT_EQ(page.rc, 0);
    ASSERT_EQ(entry.rc, 0);
    // Two empty outputs would be equal too, so the page must hold something for the comparison to
    // mean anything.
    EXPECT_FALSE(page.out.empty());
    EXPECT_EQ(page.out, entry.out);
    EXPECT_EQ(page.err, "");
}

TEST(QuvoCli, DataAndMaskFromTheEnvironment) {
    // RunCli removes QUVO_DATA and QUVO_MASK from the inherited environment, so this run depends
    // on its --data option alone and can serve as the yardstick.
    CliResult withOption = RunCli(WithData({"entry", "--entry", "3"}));
    CliResult fromEnv = RunCli({"entry", "--entry", "3"}, {"QUVO_DATA=" + kData});
    EXPECT_EQ(fromEnv.rc, 0);
    EXPECT_EQ(fromEnv.out, withOption.out);

    // Another mask unscrambles to other bytes: each differs by 0x5A ^ 0x00.
    CliResult unmasked = RunCli({"entry", "--entry", "3"}, {"QUVO_DATA=" + kData, "QUVO_MASK=00"});
    // The option is given as 0x00 and the variable as 77. Only if the option wins, and its 0x
    // prefix is understood, can the output equal that of QUVO_MASK=00.
    CliResult optionWins = RunCli(WithData({"entry", "--mask", "0x00", "--entry", "3"}), {"QUVO_MASK=77"});
    // Equal sizes are needed before the loop, which reads both outputs with one index.
    ASSERT_EQ(unmasked.out.size(), withOption.out.size());
    // For example, "<" is 0x3C in the page; with mask 00 it comes out as 0x66, and 0x66 ^ 0x5A
    // gives 0x3C again.
    for (size_t i = 0; i < unmasked.out.size(); ++i)
        ASSERT_EQ(char(unmasked.out[i] ^ 0x5A), withOption.out[i]);
    EXPECT_EQ(optionWins.out, unmasked.out);
    // xyz is not a hexadecimal byte. A bad value in the variable gives exit 2, as a bad --mask
    // does.
    EXPECT_EQ(RunCli({"entry", "--entry", "3"}, {"QUVO_DATA=" + kData, "QUVO_MASK=xyz"}).rc, 2);
}

TEST(QuvoCli, RenderReportsItsAnchors) {
    CliResult r = RunCli(WithData({"render", "--entry", "45", "--", "足", "然肯", "逞幹戈"}));
    ASSERT_EQ(r.rc, 0);
    std::smatch m;
    // The match keeps iterators into r.err, so r.err must stay unchanged until m[1] has been read
    // below.
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("anchors: (\\d+)\n")));
    size_t anchors = 0;
    // Counts the opening tags in the page itself; each search starts one byte behind the last
    // find, so no tag is counted twice.
    for (size_t at = r.out.find("<a name=\""); at != std::string::npos; at = r.out.find("<a name=\"", at + 1))
        ++anchors;
    EXPECT_EQ(std::to_string(anchors), m[1].str());
    // A page without anchors that reports 0 would pass the comparison above, so at least one is
    // required.
    EXPECT_GT(anchors, 0u);
}

// render marks only what search would find: every query search refuses,
// render refuses with the same exit status and message and prints no page.
TEST(QuvoCli, RenderRefusesWhatSearchRefuses) {
    struct Case {
        const char* what;
        // The words are passed behind "--". An empty list leaves out the "--" too, which gives the
        // command no keywords at all.
        std::vector<std::string> words;
        int rc;
        std::string message;
    };
    // The message names the first character that is refused: "br" is reported for its b, U+0062,
    // and "孔子q" for its q, since the two characters before it are accepted.
    const Case cases[] = {
        {"Latin letter", {"孔子q"}, 3, "「q」(U+0071)"},
        {"markup word", {"br"}, 3, "「b」(U+0062)"},
        {"digit", {"君", "9"}, 3, "「9」(U+0039)"},
        {"ASCII punctuation", {"是,分"}, 3, "U+002C"},
        {"below U+0100", {"·津兮"}, 3, "U+00B7"},
        {"separators only", {" ", "　"}, 3, "検索する語を入力してください。"},
        {"lone ideographic space", {"　"}, 3, "検索する語を入力してください。"},
        {"no keywords", {}, 2, "no keywords"},
    };
    // What follows "quvo-cli COMMAND: " or "quvo-cli: ", the part both commands share.
    auto message = [](std::string err) {
        // "quvo-cli search: no keywords" and "quvo-cli render: no keywords" both become "no
        // keywords", so the two commands can be compared.
        err = std::regex_replace(err, std::regex("^quvo-cli( search| render)?: "), "");
        // Only the first line is kept, because a usage text that may follow names the command and
        // would differ. Without a line break, find gives npos and substr keeps everything.
        return err.substr(0, err.find('\n'));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> search = WithData({"search"});
        std::vector<std::string> render = WithData({"render", "--entry", "45"});
        if (!c.words.empty()) {
            search.push_back("--");
            render.push_back("--");
        }
        search.insert(search.end(), c.words.begin(), c.words.end());
        render.insert(render.end(), c.words.begin(), c.words.end());
        CliResult searched = RunCli(search);
        CliResult rendered = RunCli(render);
        EXPECT_EQ(searched.rc, c.rc);
        EXPECT_EQ(rendered.rc, c.rc);
        EXPECT_EQ(rendered.out, "") << "no page for a refused query";
        EXPECT_TRUE(Contains(rendered.err, c.message)) << rendered.err;
        // Compares the two commands with each other, not only with the table, so a change of
        // wording in just one of them fails here.
        EXPECT_EQ(message(rendered.err), message(searched.err));
        EXPECT_FALSE(std::regex_search(rendered.err, std::regex("anchors: [0-9]")));
    }
    // A refused query is refused before the collection is opened, as search does.
    CliResult missing = RunCli({"render", "--data", kMissing, "--entry", "0", "--", "br"});
    // Exit 3 and not 1 shows the order: had the folder been opened first, its absence would have
    // been reported.
    EXPECT_EQ(missing.rc, 3);
    EXPECT_TRUE(Contains(missing.err, "U+0062")) << missing.err;
}

TEST(QuvoCli, CatalogListsEveryRecord) {
    CliResult r = RunCli(WithData({"catalog"}));
    ASSERT_EQ(r.rc, 0);
    // Up to two leading tabs show the depth of a record in the tree: the category 儒家 has none and
    // its book 論語選 has one. docID and docNo may be negative, curFileName may not.
    const std::regex line(R"(\t{0,2}name=[^\t]*\tdocID=-?\d+\tdocNo=-?\d+\tcurFileName=\d+)");
    std::vector<std::string> lines = Lines(r.out);
    // This count is why --range 23 is refused as having no catalog record.
    EXPECT_EQ(lines.size(), 22u);
    for (const std::string& l : lines) EXPECT_TRUE(std::regex_match(l, line)) << l;
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_FALSE(Contains(r.out, "\r"));
}

// A failure to open the collection keeps the reader's message and adds one
// line naming the folder, the file and what to do.
TEST(QuvoCli, SaysWhyTheCollectionCannotBeOpened) {
    namespace fs = std::filesystem;
    // The process id keeps test programs that run at the same time out of each other's folders.
    const fs::path scratch = fs::temp_directory_path() / ("quvo-cli-open-" + std::to_string(getpid()));
    // Clears what an earlier process with the same id may have left, since the copy below fails on
    // files that already exist.
    fs::remove_all(scratch);
    const fs::path empty = scratch / "empty", source = scratch / "source", copy = scratch / "copy";
    fs::create_directories(empty);
    fs::create_directories(source / "01 儒家" / "01 論語");
    // The stream is a temporary that is closed at the end of this statement, so the text is on
    // disk before any command runs.
    std::ofstream(source / "01 儒家" / "01 論語" / "01 學而.txt") << "學而時習之\n";
    fs::copy(kData, copy);
    const fs::path program = fs::path(QUVO_CLI_PATH).parent_path();
    // The row with neither --data nor QUVO_DATA falls back to this folder and expects to find no
    // collection there.
    ASSERT_FALSE(fs::exists(program / "Index-idx.h")) << "the program's folder must hold no collection";

    struct Case {
        const char* what;
        std::vector<std::string> args;
        // Left empty by rows that need no damage; an empty std::function tests as false and is not
        // called.
        std::function<void()> damage;  // done to the copy before, undone after
        // Compared with the whole first line of stderr, while explained only has to occur in the
        // second.
        std::string reader;            // the reader's own line
        std::string explained;         // the line that says more
        std::vector<std::string> env = {};
    };
    const std::string copyDir = copy.string(), cut = copyDir + "/Index-idx.h";
    // Returns a closure and does nothing yet: the file is cut when the loop reaches the row. It
    // captures by value because the parameters are gone by then.
    auto truncate = [](const fs::path& file, uintmax_t size) { return [=] { fs::resize_file(file, size); }; };
    auto remove = [](const fs::path& file) { return [=] { fs::remove(file); }; };
    const Case cases[] = {
        {"missing --data folder",
         {"search", "--data", kMissing, "--", "仁"},
         {},
         kNotOpened,
         "--data " + kMissing + ": no such folder"},
        {"missing QUVO_DATA folder",
         {"catalog"},
         {},
         kNotOpened,
         "QUVO_DATA is " + kMissing + ": no such folder",
         {"QUVO_DATA=" + kMissing}},
        {"neither --data nor QUVO_DATA",
         {"search", "--", "仁"},
         {},
         kNotOpened,
         "no --data given and QUVO_DATA is not set: using the program's folder " + program.string() +
             ": it holds no collection"},
        {"not a folder",
         {"entry", "--data", copyDir + "/quvo.dir", "--entry", "0"},
         {},
         kNotOpened,
         copyDir + "/quvo.dir is not a folder"},
        {"empty folder",
         {"search", "--data", empty.string(), "--", "仁"},
         {},
         kNotOpened,
         empty.string() + " is empty"},
        {"builder source",
         {"page", "--data", source.string(), "--record", "1"},
         {},
         "you delete data file!",
         source.string() + " looks like a builder source, not a collection; build it with quvo-cli build " +
             source.string() + " OUTPUT"},
        {"cut index header",
         {"search", "--data", copyDir, "--", "仁"},
         truncate(cut, 1000),
         kNotOpened,
         cut + " is cut short: 1000 bytes, less than its 1400000-byte header; run quvo-cli check --data " +
             copyDir},
        {"cut index of another target",
         {"search", "--data", copyDir, "--target", "notes", "--", "仁"},
         truncate(copy / "Index_desc-idx.h", 0),
         kNotOpened,
         copyDir + "/Index_desc-idx.h is cut short: 0 bytes"},
        {"missing posting data",
         {"search", "--data", copyDir, "--", "仁"},
         remove(copy / "Index-idx.m"),
         kNotOpened,
         copyDir + "/Index-idx.m is missing; run quvo-cli check --data " + copyDir},
        {"cut page store",
         {"entry", "--data", copyDir, "--entry", "0"},
         truncate(copy / "Index-fl.h", 100),
         kNotOpened,
         copyDir + "/Index-fl.h is cut short: 100 bytes, less than its 268-byte header"},
        {"page store with a damaged header",
         {"render", "--data", copyDir, "--entry", "0", "--", "仁"},
         [&] {
             // Opening with in and out together keeps the file's content; out alone would empty
             // it. The stream closes when the lambda ends, so the change is written before the
             // command starts.
             std::fstream list(copy / "Index-fl.h", std::ios::in | std::ios::out | std::ios::binary);
             list.seekp(4);
             // The length is given explicitly because the bytes are zeros, at which a plain C
             // string would end. Together they overwrite bytes 4 to 7 of the header.
             list.write("\0\0\0\0", 4);
         },
         kNotOpened,
         copyDir + "/Index-fl.h is damaged: its name field width is 0"},
        {"missing catalog",
         {"catalog", "--data", copyDir},
         remove(copy / "quvo.dir"),
         "you delete data file!",
         copyDir + "/quvo.dir is missing; run quvo-cli check --data " + copyDir},
        {"missing catalog, searching a range",
         {"search", "--data", copyDir, "--range", "1", "--", "仁"},
         remove(copy / "quvo.dir"),
         "you delete data file!",
         copyDir + "/quvo.dir is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.damage) c.damage();
        CliResult r = RunCli(c.args, c.env);
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.out, "");
        std::vector<std::string> lines = Lines(r.err);
        // Exactly two lines are wanted, the reader's own and the explanation. The ASSERT also
        // guards the reads of lines[0] and lines[1].
        ASSERT_EQ(lines.size(), 2u) << r.err;
        EXPECT_EQ(lines[0], c.reader);
        EXPECT_EQ(lines[1].rfind("quvo-cli: ", 0), 0u) << lines[1];
        EXPECT_TRUE(Contains(lines[1], c.explained)) << lines[1];
        // Brings back a whole collection, so that damage from one row cannot cause the failure
        // expected in the next. The folder goes first because fs::copy does not overwrite existing
        // files.
        fs::remove_all(copy);
        fs::copy(kData, copy);
    }
    fs::remove_all(scratch);
}

// A damaged index gives no answer rather than a short one: exit 1, no output, and the
// reader's message with the line that names the file and what to do.
TEST(QuvoCli, SearchOnADamagedIndexExitsOneAndSaysWhichFile) {
    namespace fs = std::filesystem;
    const fs::path copy = fs::temp_directory_path() / ("quvo-cli-damaged-" + std::to_string(getpid()));
    fs::remove_all(copy);
    fs::copy(kData, copy);
    // 3 * 4096 is 12288, the size that the message below has to name.
    fs::resize_file(copy / "Index-idx.m", 3 * 4096);
    const std::string dir = copy.string();
    // Takes the three ways to print a result: raw lines, a range with labels, and context lines
    // for two words joined by --or. Each must fail as a whole.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"search", "--data", dir, "--", "之"},
          std::vector<std::string>{"search", "--data", dir, "--range", "1", "--", "之"},
          std::vector<std::string>{"search", "--data", dir, "--kwic", "--or", "--", "之", "子"}}) {
        CliResult r = RunCli(args);
        EXPECT_EQ(r.rc, 1) << r.err;
        // Hits found before the cut must not show up either, so nothing may be printed until the
        // index has been read without error.
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Contains(r.err, "コレクション「" + copy.filename().string() + "」のファイル Index-idx.m が途中で切れています"))
            << r.err;
        EXPECT_TRUE(Contains(r.err, "件数は出しません")) << r.err;
        EXPECT_TRUE(Contains(r.err, "quvo-cli: no answer: " + dir + "/Index-idx.m is cut short: 12288 bytes")) << r.err;
        EXPECT_TRUE(Contains(r.err, "run quvo-cli check --data " + dir)) << r.err;
    }
    // Another target's index is sound and answers; so does a page.
    EXPECT_EQ(RunCli({"search", "--data", dir, "--target", "main", "--", "之"}).rc, 0);
    EXPECT_EQ(RunCli({"page", "--data", dir, "--record", "1"}).rc, 0);
    fs::remove_all(copy);
}

// Installed as the packages lay it out (<prefix>/bin/quvo-cli beside
// <prefix>/share/quvo), quvo-cli reads the installed sample collection when no
// folder is named, as the reader does, and says so when it is not there.
TEST(QuvoCli, InstalledProgramReadsTheInstalledSample) {
    namespace fs = std::filesystem;
    const fs::path prefix = fs::temp_directory_path() / ("quvo-cli-installed-" + std::to_string(getpid()));
    fs::remove_all(prefix);
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "quvo");
    const std::string cli = (prefix / "bin" / "quvo-cli").string();
    // copy_file carries the permissions over with the content, so the copy can be executed.
    fs::copy_file(QUVO_CLI_PATH, cli);
    // Only the path is formed here. The folder must still be absent for the first run, which
    // expects exit 1, and is filled afterwards.
    const std::string sample = (prefix / "share" / "quvo" / "sample").string();

    CliResult none = RunCli({"search", "--", "仁"}, {}, CliOutput::kFile, cli);
    EXPECT_EQ(none.rc, 1);
    EXPECT_EQ(none.out, "");
    // Compares all of stderr, so any additional line or changed word fails.
    EXPECT_EQ(none.err, kNotOpened + "\nquvo-cli: no --data given and QUVO_DATA is not set: using the installed " +
                            "sample collection " + sample +
                            ": no such folder (the quvo-sample package is not installed); give the " +
                            "collection's folder with --data DIR\n");

    // fs::copy creates the sample folder itself but not its parents, which is why share/quvo was
    // made above.
    fs::copy(kData, sample);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"search", "--range", "19", "--", "斯"}, {"entry", "--entry", "3"}, {"catalog"}}) {
        SCOPED_TRACE(args.front());
        CliResult installed = RunCli(args, {}, CliOutput::kFile, cli);
        // Reads the original data through --data with the usual program. Equal output shows that
        // the installed copy found the sample without being told.
        CliResult named = RunCli(WithData(args));
        EXPECT_EQ(installed.rc, 0) << installed.err;
        EXPECT_EQ(installed.out, named.out);
    }
    // check reads the same folder (this collection's oddities are on purpose).
    CliResult checked = RunCli({"check"}, {}, CliOutput::kFile, cli);
    CliResult checkedNamed = RunCli(WithData({"check"}));
    // The status is compared and not expected to be 0, because check may well complain about this
    // collection.
    EXPECT_EQ(checked.rc, checkedNamed.rc);
    EXPECT_EQ(checked.out, checkedNamed.out);
    // The sample is a copy with the same content, so equal output does not tell which folder was
    // read; the path at the start of stderr does.
    EXPECT_EQ(checked.err.rfind(sample + ": ", 0), 0u) << checked.err;
    // QUVO_DATA still wins over the installed sample.
    EXPECT_EQ(RunCli({"catalog"}, {"QUVO_DATA=" + kMissing}, CliOutput::kFile, cli).rc, 1);
    fs::remove_all(prefix);
}

// "quvo-cli ... | head" stops reading early: the command ends quietly, with
// status 0, so that a script with "set -o pipefail" goes on.
TEST(QuvoCli, ReaderThatStopsEarlyIsNoFailure) {
    const std::vector<std::string> commands[] = {
        {"search", "--", "仁"},                                // a few lines, written at exit
        {"search", "--kwic", "--context", "200", "--", "之"},  // many, written as they come
        {"entry", "--entry", "2"},
        {"catalog"},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args.front() + " " + args.back());
        CliResult r = RunCli(WithData(args), {}, CliOutput::kClosedPipe);
        // A command killed by SIGPIPE would show up here as 141, which is 128 + 13.
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.err, "");
    }
}
