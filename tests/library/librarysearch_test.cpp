// A library opened, listed as one tree and searched in parallel, held against
// the same source built as one collection: the library's answer is the sum of
// its parts' answers and the collection's answer, part by part in library
// order, cancellable; a missing or damaged part is named and the others answer.
#include "library/librarysearch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "catalog/contentsmodel.h"
#include "library/library.h"
#include "library/librarytree.h"
#include "text/codeconverter.h"
#include "search/index.h"
#include "tests/library/librarytestdata.h"

namespace {

namespace fs = std::filesystem;

// What a sink was told, in order.
class Recorder : public LibrarySearchSink {
public:
    // The lock keeps the record whole whichever thread the search calls from. EXPECT rather than
    // ASSERT lets the call still be recorded after a failure, so later checks show what arrived.
    void OnPart(uint32_t part, std::span<const LibraryRow> rows) override {
        std::lock_guard lock(m_mutex);
        EXPECT_FALSE(ended) << "a part after the end";
        parts.push_back(part);
        // The span only views rows the caller owns, so they are copied here to be read after the
        // search is over.
        rows_.insert(rows_.end(), rows.begin(), rows.end());
    }
    void OnEnd(const LibrarySearchStatus& s) override {
        std::lock_guard lock(m_mutex);
        EXPECT_FALSE(ended) << "two ends";
        ended = true;
        status = s;
    }
    std::vector<uint32_t> parts;
    std::vector<LibraryRow> rows_;
    bool ended = false;
    LibrarySearchStatus status;

private:
    std::mutex m_mutex;
};

// Runs one search to its end and hands back what the sink was told. The rows are replaced, not
// appended to, so a caller may reuse its vector.
LibrarySearchStatus Search(CLibrary& library, const LibraryQuery& query, const LibraryNode* range,
                           std::vector<LibraryRow>& rows, std::vector<uint32_t>* parts = nullptr,
                           unsigned threads = 0) {
    // Declared before the search so that it is destroyed after it: the search holds a reference to
    // this sink while it runs.
    Recorder recorder;
    CLibrarySearch search(library);
    search.Start(query, range, recorder, threads);
    // Start can return while parts are still being delivered. The recorder's fields are read below
    // without its lock, which is only sound once Wait has returned.
    search.Wait();
    EXPECT_TRUE(recorder.ended);
    rows = recorder.rows_;
    if (parts) *parts = recorder.parts;
    return recorder.status;
}

// A page as both builds name it (the clone, juan and page), with its hits.
struct NamedRow {
    std::string name;
    uint32_t hits;
    friend bool operator==(const NamedRow&, const NamedRow&) = default;
    // Orders by name, then by hits, so that two sorted lists holding the same pages compare equal
    // element by element even where a name occurs twice.
    friend bool operator<(const NamedRow& a, const NamedRow& b) {
        return a.name != b.name ? a.name < b.name : a.hits < b.hits;
    }
};

// Entry numbers differ between the split library and the single collection, so rows from the two
// can only be compared by entry name. The order of the rows is kept.
std::vector<NamedRow> Named(CLibrary& library, const std::vector<LibraryRow>& rows) {
    std::vector<NamedRow> named;
    for (const LibraryRow& row : rows) {
        LibraryIndex index = library.Index(row.part, kIndexWhole);
        std::string name;
        // The && keeps a part whose index cannot be had from being dereferenced; the check then
        // fails and the row stays in the list with an empty name.
        EXPECT_TRUE(index && index->FileList().GetEntryName(row.entry, name));
        named.push_back({name, row.hits});
    }
    return named;
}

std::string Describe(const LibraryQuery& query) {
    std::string text;
    Utf16ToUtf8(query.keywords, text, true);
    return "\"" + text + "\"" + (query.any ? " or" : " and") + " target " + std::to_string(query.target) +
           (query.useVariants ? " variants" : " no variants");
}

// Queries like the conformance set's: one character, words, "?", "*", and/or,
// a character the table folds, and one found nowhere.
const char16_t* const kAllQueries[] = {u"之",    u"子曰", u"說",        u"兲",    u"天 之", u"子?說",
                                       u"子*之", u"?曰",  u"**以**於*", u"而 也", u"學而",  u"龘"};
const char16_t* const kAnyQueries[] = {u"之 乎", u"說 學", u"龘 子曰", u"天* 玄?"};

// Crosses 3 targets with variants on and off and with 12 "and" plus 4 "or" keyword strings: 3 * 2
// * 16 = 96 queries. The initializers run keywords, any, useVariants, target.
std::vector<LibraryQuery> QueryMix() {
    std::vector<LibraryQuery> queries;
    for (int target = 0; target < 3; ++target) {
        for (bool variants : {true, false}) {
            for (const char16_t* words : kAllQueries) queries.push_back({words, false, variants, target});
            for (const char16_t* words : kAnyQueries) queries.push_back({words, true, variants, target});
        }
    }
    return queries;
}

// Opens the split library and the single collection afresh for each test, over test data that is
// shared between tests. Tests must leave that data as it is; those that damage files work on a
// copy.
class LibrarySearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = &SharedLibraryData();
        std::string error;
        ASSERT_TRUE(library.Open(data->library, 0x5A, error)) << error;
        ASSERT_TRUE(collection.Open(data->collection, 0x5A, error)) << error;
        ASSERT_TRUE(library.IsLibrary());
        // Tests below address parts 0, 1 and 2 by number and expect branches cut over parts, so a
        // library with too few parts stops here, before the test body runs.
        ASSERT_GE(library.PartCount(), 4u) << "the library is not split";
    }
    const LibraryTestData* data = nullptr;
    CLibrary library, collection;
};

TEST_F(LibrarySearchTest, ACollectionOpensAsALibraryOfOnePart) {
    EXPECT_FALSE(collection.IsLibrary());
    ASSERT_EQ(collection.PartCount(), 1u);
    EXPECT_EQ(collection.Part(0).folder, "collection");
    EXPECT_EQ(collection.Part(0).path, data->collection);
    EXPECT_EQ(collection.Name(), "collection");
    EXPECT_EQ(collection.FindPart("collection"), 0u);
    EXPECT_NE(collection.Catalog(0), nullptr);
    EXPECT_TRUE(collection.Problem(0).empty());

    EXPECT_EQ(library.Name(), "library");
    EXPECT_EQ(library.Part(0).folder, "KR1-1");
    EXPECT_EQ(library.Part(0).name, "經部 1");
    EXPECT_EQ(library.FindPart("KR1-2"), 1u);
    // A folder no part has gives a false result, which must stay distinct from a find at part 0 as
    // checked for the collection above.
    EXPECT_FALSE(library.FindPart("KR9-9"));

    CLibrary none;
    std::string error;
    EXPECT_FALSE(none.Open(data->root / "nowhere", 0x5A, error));
    // Only the tail of the message is matched, as the root folder before it varies with where the
    // test data lies.
    EXPECT_NE(error.find("nowhere: no such folder"), std::string::npos) << error;
}

TEST_F(LibrarySearchTest, TheLibraryAnswersAsTheCollectionAndAsTheSumOfItsParts) {
    int found = 0;
    for (const LibraryQuery& query : QueryMix()) {
        SCOPED_TRACE(Describe(query));
        std::vector<LibraryRow> rows, single;
        std::vector<uint32_t> parts;
        LibrarySearchStatus status = Search(library, query, nullptr, rows, &parts);
        ASSERT_EQ(status.kind, LibrarySearchStatus::kDone);
        EXPECT_TRUE(status.failedParts.empty());
        ASSERT_EQ(parts.size(), library.PartCount());
        // Parts are searched in parallel but must be delivered as 0, 1, 2 and so on, with one call
        // for each part, even one without rows.
        for (uint32_t p = 0; p < parts.size(); ++p) EXPECT_EQ(parts[p], p) << "library order";

        // The sum of the parts, each searched alone.
        std::vector<LibraryRow> sum;
        for (uint32_t part = 0; part < library.PartCount(); ++part) {
            std::vector<LibraryRow> partRows;
            LibraryCount count;
            ASSERT_TRUE(CLibrarySearch::SearchPart(library, part, query, nullptr, partRows, count));
            EXPECT_EQ(count.pages, partRows.size());
            sum.insert(sum.end(), partRows.begin(), partRows.end());
        }
        // The vectors are compared in order, so this checks the sequence of rows as well as their
        // content: part 0's rows first, then part 1's, each in the order SearchPart gave them.
        EXPECT_EQ(rows, sum);
        uint64_t hits = 0;
        for (const LibraryRow& row : rows) hits += row.hits;
        EXPECT_EQ(status.pages, rows.size());
        EXPECT_EQ(status.hits, hits);
        // The same query in counting mode must deliver no rows and still report the page and hit
        // totals of the full search.
        LibraryQuery counting = query;
        counting.countOnly = true;
        std::vector<LibraryRow> none;
        LibrarySearchStatus counted = Search(library, counting, nullptr, none);
        EXPECT_TRUE(none.empty());
        EXPECT_EQ(counted.pages, status.pages);
        EXPECT_EQ(counted.hits, status.hits);

        // The one collection: the same pages with the same hits; an "and"
        // query lists them in the same order (entries rising, parts in the
        // collection's order), an "or" query in each word's order.
        Search(collection, query, nullptr, single);
        std::vector<NamedRow> a = Named(library, rows), b = Named(collection, single);
        // An "or" query follows each word's order within each part, so the split library can
        // interleave pages differently from the collection. Sorting both sides leaves only pages
        // and hits to compare.
        if (query.any) {
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
        }
        EXPECT_EQ(a, b);
        // Adds 1 for a query with at least one row. The check after the loop wants 81 or more of
        // the 96, so that two empty answers agreeing cannot carry the test.
        found += !rows.empty();
    }
    EXPECT_GT(found, 80) << "the query mix finds too little to compare";
}

TEST_F(LibrarySearchTest, VariantsAndTargetsChangeTheAnswerAsInOneCollection) {
    std::vector<LibraryRow> on, off, notes;
    Search(library, {u"說", false, true, 0}, nullptr, on);
    Search(library, {u"說", false, false, 0}, nullptr, off);
    EXPECT_GT(on.size(), off.size());
    // Our clones hold 注 in their notes only.
    std::vector<LibraryRow> main, whole;
    Search(library, {u"注?之", false, true, 2}, nullptr, notes);
    Search(library, {u"注?之", false, true, 1}, nullptr, main);
    Search(library, {u"注?之", false, true, 0}, nullptr, whole);
    EXPECT_FALSE(notes.empty());
    // The main text may still match, since the query has a wildcard and variants are on, so this
    // asks for fewer rows than the notes give and not for none.
    EXPECT_LT(main.size(), notes.size());
    EXPECT_GE(whole.size(), notes.size());
}

TEST_F(LibrarySearchTest, TheTreeShowsABranchOrClassCutOverPartsOnce) {
    CLibraryTree tree;
    tree.Build(library);
    const LibraryNode& root = tree.Root();
    EXPECT_EQ(root.level, 0);
    // The root carries one span for each part, while a node below it has spans only for the parts
    // it reaches into.
    EXPECT_EQ(root.spans.size(), library.PartCount());
    std::vector<std::u16string> branches;
    for (const auto& child : root.children) branches.push_back(child->name);
    EXPECT_EQ(branches, (std::vector<std::u16string>{u"經部", u"史部", u"子部", u"集部"}));

    const LibraryNode& jing = *root.children.front();
    EXPECT_GE(jing.spans.size(), 2u) << "經部 is cut over parts";
    std::map<std::u16string, int> classes;
    // Counts the children of 經部 by name. A class cut over two parts that was not merged would
    // appear as two siblings and give a count of 2.
    for (const auto& child : jing.children) ++classes[child->name];
    for (const auto& [name, count] : classes)
        EXPECT_EQ(count, 1) << NameUtf8(name) << " shows more than once";

    // Every entry of every part under exactly one leaf; texts hold one part.
    uint64_t leaves = 0;
    // A std::function, because the lambda calls itself through the captured name.
    std::function<void(const LibraryNode&)> walk = [&](const LibraryNode& node) {
        if (node.level == 3) {
            EXPECT_EQ(node.spans.size(), 1u) << NameUtf8(node.name);
        }
        // Leaves are told by having no children, at whatever level they end. An entry lost from
        // the tree makes the sum too small, and one held by two leaves makes it too large.
        if (node.children.empty()) leaves += node.EntryCount();
        for (const auto& child : node.children) walk(*child);
    };
    walk(root);
    uint64_t entries = 0;
    for (uint32_t part = 0; part < library.PartCount(); ++part)
        entries += library.Index(part, kIndexWhole)->FileList().GetEntryCount();
    EXPECT_EQ(leaves, entries);

    // Numbers, paths and entries lead to the same nodes.
    for (uint32_t n = 0; n < tree.NodeCount(); ++n) EXPECT_EQ(tree.Node(n)->number, n);
    EXPECT_EQ(tree.Node(tree.NodeCount()), nullptr);
    const LibraryNode* text = tree.Find("經部/四書類");
    ASSERT_NE(text, nullptr);
    ASSERT_FALSE(text->children.empty());
    const LibraryNode& juan = *text->children.back()->children.back();
    const LibrarySpan& span = juan.spans.front();
    // Looks up the last entry of the span, where an off-by-one would show: with first 10 and count
    // 5 that is entry 14. Addresses are compared, so Locate must return this very node and not its
    // parent.
    EXPECT_EQ(&tree.Locate(span.part, span.first + span.count - 1), &juan);
    EXPECT_EQ(tree.Find("經部 › 四書類"), text);
    EXPECT_EQ(tree.Find("經部/無此類"), nullptr);
    // An empty path means the root, whereas a path with an unknown step gives null.
    EXPECT_EQ(tree.Find(""), &root);

    std::ostringstream listing;
    tree.WriteListing(library, listing);
    // rfind with position 0 can match only at the start, so this tests a prefix. The listing opens
    // with 經部 as node 1, with no line for the root before it.
    EXPECT_EQ(listing.str().rfind("name=經部\tnode=1\tpages=", 0), 0u) << listing.str().substr(0, 200);
}

TEST_F(LibrarySearchTest, ARangeGivesThePagesUnderItsNodeInEveryPart) {
    CLibraryTree tree, single;
    tree.Build(library);
    single.Build(collection);
    for (const char* path : {"經部", "經部/四書類", "子部", "經部/四書類/論語集注"}) {
        SCOPED_TRACE(path);
        const LibraryNode* node = tree.Find(path);
        const LibraryNode* same = single.Find(path);
        if (std::string(path).ends_with("論語集注") && !node) continue;  // a title as the catalog words it
        ASSERT_NE(node, nullptr);
        ASSERT_NE(same, nullptr);
        std::vector<LibraryRow> rows, expected;
        std::vector<uint32_t> parts;
        Search(library, {u"之", false, true, 0}, node, rows, &parts);
        Search(collection, {u"之", false, true, 0}, same, expected);
        // These are "and" queries, so both sides list pages in the same order and are compared
        // without sorting.
        EXPECT_EQ(Named(library, rows), Named(collection, expected));
        // Only the parts the node has spans in are reported, in the order of those spans; the
        // other parts get no OnPart call.
        ASSERT_EQ(parts.size(), node->spans.size());
        for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i], node->spans[i].part);
        for (const LibraryRow& row : rows) EXPECT_TRUE(node->SpanOf(row.part)->Contains(row.entry));
    }
}

// A sink that holds the first part until told to go on.
class Holding : public Recorder {
public:
    // Records the part first, then blocks the delivering thread. Recorder's lock is already free
    // again by then, and this class waits on a mutex of its own. Once released stays true, later
    // parts pass straight through.
    void OnPart(uint32_t part, std::span<const LibraryRow> rows) override {
        Recorder::OnPart(part, rows);
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    }
    void WaitEntered() {
        std::unique_lock lock(mutex);
        // The predicate covers a part that arrived before this call: entered is then already true
        // and the wait returns at once.
        changed.wait(lock, [&] { return entered; });
    }
    void Release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, released = false;
};

TEST_F(LibrarySearchTest, ACancelledSearchDeliversNoMorePartsAndEndsOnce) {
    Holding holding;
    CLibrarySearch search(library);
    ASSERT_TRUE(search.Start({u"之", false, true, 0}, nullptr, holding, 2));
    holding.WaitEntered();  // the first part is being delivered
    EXPECT_TRUE(search.Running());
    // Cancel must come before Release. While the sink holds part 0 no further part can be
    // delivered, so the cancel is in place before the search can go on to part 1.
    search.Cancel();
    holding.Release();
    search.Wait();
    EXPECT_FALSE(search.Running());
    EXPECT_TRUE(holding.ended);
    EXPECT_EQ(holding.status.kind, LibrarySearchStatus::kCancelled);
    EXPECT_EQ(holding.parts, std::vector<uint32_t>{0});
    // The count covers the one part that was delivered, in step with the list of parts above.
    EXPECT_EQ(holding.status.partsSearched, 1u);
}

TEST_F(LibrarySearchTest, ANewSearchCancelsTheRunningOne) {
    Holding first;
    Recorder second;
    CLibrarySearch search(library);
    search.Start({u"之", false, true, 0}, nullptr, first, 1);
    first.WaitEntered();
    // The second Start blocks this thread until the first search has stopped, and that search is
    // held in its sink, so the release has to come from another thread. The pause gives Start time
    // to cancel first; released earlier, the first search could deliver more parts.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        first.Release();
    });
    search.Start({u"子曰", false, true, 0}, nullptr, second);  // waits for the first to stop
    release.join();
    search.Wait();
    EXPECT_EQ(first.status.kind, LibrarySearchStatus::kCancelled);
    EXPECT_EQ(first.parts.size(), 1u);
    EXPECT_EQ(second.status.kind, LibrarySearchStatus::kDone);
    EXPECT_EQ(second.parts.size(), library.PartCount());
}

TEST_F(LibrarySearchTest, ARejectedQueryEndsAtOnceWithItsProblem) {
    Recorder recorder;
    CLibrarySearch search(library);
    // A rejected query starts nothing: Start returns false and has already called OnEnd, so the
    // checks follow without a Wait.
    EXPECT_FALSE(search.Start({u"abc", false, true, 0}, nullptr, recorder));
    EXPECT_TRUE(recorder.ended);
    EXPECT_EQ(recorder.status.kind, LibrarySearchStatus::kRejected);
    EXPECT_EQ(recorder.status.query.kind, QueryProblem::kBadCharacter);
    EXPECT_TRUE(recorder.parts.empty());
}

// Gives each test its own copy of the library to damage, while the fixture's library stays open on
// the sound original for comparison.
class DamagedLibraryTest : public LibrarySearchTest {
protected:
    void SetUp() override {
        LibrarySearchTest::SetUp();
        // The process id keeps test processes running side by side out of each other's folder. The
        // remove_all after it clears what an earlier run with the same id may have left, and does
        // nothing if the folder is absent.
        copy = fs::temp_directory_path() / ("quvo-damaged-library-" + std::to_string(getpid()));
        fs::remove_all(copy);
        CopyTree(data->library, copy);
    }
    void TearDown() override { fs::remove_all(copy); }

    // Searches the copy after damage, and the sound library; the parts other
    // than the damaged one answer as before.
    void ExpectOthersAnswer(CLibrary& damaged, uint32_t broken) {
        std::vector<LibraryRow> rows, sound;
        LibrarySearchStatus status = Search(damaged, {u"之", false, true, 0}, nullptr, rows);
        Search(library, {u"之", false, true, 0}, nullptr, sound);
        EXPECT_EQ(status.kind, LibrarySearchStatus::kDone);
        EXPECT_EQ(status.failedParts, std::vector<uint32_t>{broken});
        // The broken part counts as searched too, so this equals the full number of parts, and the
        // failure shows only in failedParts. The search as a whole still ends as kDone.
        EXPECT_EQ(status.partsSearched, damaged.PartCount());
        // A broken part keeps its place in the numbering. With part 1 broken, the rows of parts 0,
        // 2 and 3 carry the same part numbers in both libraries, so dropping part 1's rows is all
        // that is needed.
        std::erase_if(sound, [&](const LibraryRow& row) { return row.part == broken; });
        EXPECT_EQ(rows, sound);
        for (uint32_t part = 0; part < damaged.PartCount(); ++part) {
            if (part != broken) {
                EXPECT_EQ(damaged.Problem(part), "") << part;
            }
        }
    }
    fs::path copy;
};

TEST_F(DamagedLibraryTest, AMissingPartIsNamedAndTheOthersAnswer) {
    const uint32_t broken = 1;
    fs::remove_all(copy / library.Part(broken).folder);
    CLibrary damaged;
    std::string error;
    ASSERT_TRUE(damaged.Open(copy, 0x5A, error)) << error;
    // A missing folder is already reported once Open returns, before any search has touched the
    // part, and Open itself still succeeds.
    EXPECT_EQ(damaged.Problem(broken),
              "「經部 2」（KR1-2）のフォルダ " + (copy / "KR1-2").string() + " がありません。");
    ExpectOthersAnswer(damaged, broken);
    EXPECT_EQ(damaged.Catalog(broken), nullptr);
    EXPECT_EQ(damaged.PartOpenProblem(broken).kind, OpenProblem::kMissing);
    CLibraryTree tree;
    tree.Build(damaged);  // the other parts' branches stand
    // All four branches remain because 經部 also has entries in part 0, so losing part 1 does not
    // remove it.
    EXPECT_EQ(tree.Root().children.size(), 4u);
}

TEST_F(DamagedLibraryTest, ADamagedIndexIsNamedWithItsPartAndTheOthersAnswer) {
    const uint32_t broken = 2;
    const fs::path data = copy / library.Part(broken).folder / "Index-idx.m";
    // Cut to half its size, the file is still there to be found, so this tests damaged content and
    // not absence. The cut is made before Open so that the library meets it from the start.
    fs::resize_file(data, fs::file_size(data) / 2);
    CLibrary damaged;
    std::string error;
    ASSERT_TRUE(damaged.Open(copy, 0x5A, error)) << error;
    ExpectOthersAnswer(damaged, broken);
    // Read after the searches above have run over the damaged part.
    const std::string problem = damaged.Problem(broken);
    // Only the opening that names the part and its folder is fixed here; the file name is looked
    // for anywhere in the message below.
    EXPECT_EQ(
        problem.rfind("「" + library.Part(broken).name + "」（" + library.Part(broken).folder + "）の", 0),
        0u)
        << problem;
    EXPECT_NE(problem.find("Index-idx.m"), std::string::npos) << problem;
}

TEST_F(DamagedLibraryTest, AMissingIndexFileIsNamedWithItsPart) {
    const uint32_t broken = 0;
    fs::remove(copy / library.Part(broken).folder / "Index-idx.h");
    CLibrary damaged;
    std::string error;
    ASSERT_TRUE(damaged.Open(copy, 0x5A, error)) << error;
    ExpectOthersAnswer(damaged, broken);
    EXPECT_EQ(damaged.Problem(broken), "「經部 1」（KR1-1）のファイル Index-idx.h がありません。");
}

TEST_F(DamagedLibraryTest, AManifestThatCannotBeReadIsNamed) {
    // The temporary stream truncates the manifest, writes, and closes at the end of this
    // statement, so Open reads the new content.
    std::ofstream(copy / "quvo-library.json") << "{ not json";
    CLibrary damaged;
    std::string error;
    // Unlike a damaged part, which leaves the library open, an unreadable manifest makes Open fail
    // as a whole, with the reason in error.
    EXPECT_FALSE(damaged.Open(copy, 0x5A, error));
    EXPECT_NE(error.find("quvo-library.json"), std::string::npos) << error;
}

}  // namespace
