/*
 * Checks how BuildSearchResults turns the entries and hit counts of a search into labelled rows
 * sorted by page, and how RunFinder picks a run. Catalogs are written as RecordSpec lists, made
 * into bytes by CatalogBytes and loaded by CContentsModel, whose nodes then serve as search
 * ranges. Worked tables come first; after them, random catalogs are compared with PlainResults, a
 * slow reference, and random bytes are loaded and searched without comparing rows. Entries count
 * from 0 but runs count from 1, so entry d belongs to a run that contains d + 1.
 */
#include "catalog/searchresults.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "catalogbytes.h"

namespace {

// Not a real conversion: each unit from 0x80 up becomes one question mark, so different names of
// that kind would compare equal. The names compared in this file are ASCII.
std::string Utf8(const std::u16string& text) {
    std::string out;
    for (char16_t u : text) out += u < 0x80 ? std::string(1, char(u)) : "?";
    return out;
}

// One record as a line, for readable comparisons.
std::string Row(const SearchNodeTag& r) {
    // A missing label leaves its place empty between the slashes: "33 4 C// 0" is entry 33 with 4
    // hits, in category C, with no book or volume and page 0.
    return std::to_string(r.docIndex) + " " + std::to_string(r.hits) + " " + Utf8(r.category) + "/" +
           Utf8(r.book) + "/" + Utf8(r.volume) + " " + std::to_string(r.page);
}

std::vector<std::string> Rows(const std::vector<SearchNodeTag>& results) {
    std::vector<std::string> rows;
    for (const SearchNodeTag& r : results) rows.push_back(Row(r));
    return rows;
}

// Category C covers entries 1..40: book B1 (1..20) with volumes V1 (1..10, from
// page 5) and V2 (11..20, from page 1), book B2 (21..30) with V3 (21..30, from
// page 100); entries 31..40 lie in no book. Record 7 lies outside C.
const std::vector<RecordSpec> kCatalog = {
    {u"C", 1, 1, 40, 5},     {u"B1", 2, 1, 20, 5},    {u"V1", 3, 1, 10, 5}, {u"V2", 3, 11, 10, 1},
    {u"B2", 2, 21, 10, 100}, {u"V3", 3, 21, 10, 100}, {u"D", 1, 41, 10, 1},
};

}  // namespace

TEST(SearchResults, LabelsAndOrder) {
    struct Case {
        const char* what;
        uint32_t range;
        // counts[i] belongs to docs[i], and an entry without a count is dropped. In the last case
        // entry 2 lies in V1 but has no count, so two rows remain and the total is 4 + 5 = 9.
        std::vector<uint32_t> docs, counts;
        std::vector<std::string> rows;
        uint64_t total;
    };
    // In the first case entry 12 has number 13; V2 starts at 11 on page 1, so the page is 1 + 13 -
    // 11 = 3. Entry 33 lies in no volume, keeps page 0 and so sorts first. Entry 45 has number 46,
    // past the 40 entries of C, and is dropped with its 5 hits, which leaves a total of 10.
    const Case cases[] = {
        {"category range",
         1,
         {0, 12, 25, 33, 45},
         {1, 2, 3, 4, 5},
         {"33 4 C// 0", "12 2 C/B1/V2 3", "0 1 C/B1/V1 5", "25 3 C/B2/V3 105"},
         10},
        {"book range", 2, {0, 12, 25}, {1, 2, 3}, {"12 2 C/B1/V2 3", "0 1 C/B1/V1 5"}, 3},
        {"second book", 5, {20, 29}, {1, 1}, {"20 1 C/B2/V3 100", "29 1 C/B2/V3 109"}, 2},
        {"volume range", 3, {0, 9, 10}, {7, 8, 9}, {"0 7 C/B1/V1 5", "9 8 C/B1/V1 14"}, 15},
        {"equal pages by entry",
         1,
         {14, 3, 0, 23},
         {1, 1, 1, 1},
         {"0 1 C/B1/V1 5", "14 1 C/B1/V2 5", "3 1 C/B1/V1 8", "23 1 C/B2/V3 103"},
         4},
        {"pages outside every volume come first",
         1,
         {10, 31, 0, 30},
         {1, 1, 1, 1},
         {"30 1 C// 0", "31 1 C// 0", "10 1 C/B1/V2 1", "0 1 C/B1/V1 5"},
         4},
        {"nothing in range", 7, {0, 12}, {1, 1}, {}, 0},
        {"no hits", 1, {}, {}, {}, 0},
        {"entry 0xFFFFFFFF wraps to 0, outside every run", 1, {0xFFFFFFFFu}, {1}, {}, 0},
        {"counts shorter than entries", 3, {0, 1, 2}, {4, 5}, {"0 4 C/B1/V1 5", "1 5 C/B1/V1 6"}, 9},
    };
    CContentsModel model;
    model.LoadBytes(CatalogBytes(kCatalog));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SearchNodeTag> results(3);  // replaced, not appended to
        // Records are numbered from 1 in catalog order, so range 5 is B2. The node is dereferenced
        // unchecked, so a case must name an existing record.
        uint64_t total = BuildSearchResults(*model.NodeForRecord(c.range), c.docs, c.counts, results);
        EXPECT_EQ(Rows(results), c.rows);
        EXPECT_EQ(total, c.total);
    }
}

TEST(SearchResults, PagesCompareUnsigned) {
    // A volume so long that its later page numbers pass 2^31.
    CContentsModel model;
    model.LoadBytes(CatalogBytes(
        {{u"C", 1, 1, 0x7FFFFFFF, 1}, {u"B", 2, 1, 0x7FFFFFFF, 1}, {u"V", 3, 1, 0x7FFFFFFF, 65535}}));
    std::vector<SearchNodeTag> results;
    // The later page comes first in the input. Its number, 0x7FFFFFF0 + 65535 = 0x8000FFEF, would
    // be negative as a signed value and stay in front of 65538.
    std::vector<uint32_t> docs = {0x7FFFFFF0u, 3}, counts = {1, 1};
    BuildSearchResults(*model.NodeForRecord(1), docs, counts, results);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].page, 65538u);
    EXPECT_EQ(results[1].page, 0x7FFFFFF0u + 65535u);
}

TEST(SearchResults, TotalDoesNotWrap) {
    CContentsModel model;
    model.LoadBytes(CatalogBytes(kCatalog));
    std::vector<SearchNodeTag> results;
    std::vector<uint32_t> docs = {0, 1}, counts = {0xFFFFFFFFu, 0xFFFFFFFFu};
    // Both entries lie in C, and their sum needs 33 bits; a 32-bit total would end as 0xFFFFFFFE.
    EXPECT_EQ(BuildSearchResults(*model.NodeForRecord(1), docs, counts, results), 0x1FFFFFFFEull);
}

TEST(SearchResults, RangesWithoutAncestorsOrBelowVolumes) {
    RecordingReporter quiet;
    CContentsModel model;
    // A book without category, a volume without book, and a level-4 part.
    model.LoadBytes(CatalogBytes({{u"B", 2, 1, 10, 1},
                                  {u"V", 3, 1, 10, 1},
                                  {u"C", 1, 11, 10, 1},
                                  {u"W", 3, 11, 10, 3},
                                  {u"D", 1, 21, 10, 1},
                                  {u"E", 2, 21, 10, 1},
                                  {u"F", 3, 21, 10, 1},
                                  {u"G", 4, 25, 2, 7}}));
    struct Case {
        uint32_t range;
        uint32_t doc;
        std::string row;
    };
    // Labels follow the links of the tree, not overlapping runs. B and V both cover 1..10, yet
    // range B finds no volume and keeps page 0, while range V gets no book. W directly under C's
    // level likewise gets neither category nor book, but its page still counts: entry 12 has
    // number 13, so 3 + 13 - 11 = 5.
    for (Case c : {Case{1, 2, "2 1 /B/ 0"}, Case{2, 2, "2 1 //V 3"}, Case{4, 12, "12 1 //W 5"},
                   Case{8, 25, "25 1 D/F/G 8"}}) {
        SCOPED_TRACE(c.range);
        std::vector<SearchNodeTag> results;
        std::vector<uint32_t> docs = {c.doc}, counts = {1};
        BuildSearchResults(*model.NodeForRecord(c.range), docs, counts, results);
        EXPECT_EQ(Rows(results), std::vector<std::string>{c.row});
    }
}

// Below a three-level category, a branch › class › text › juan tree with one
// juan split further: the volume is the leaf that holds the page, the book its
// parent and the category the level-1 record, whatever the range.
TEST(SearchResults, DeeperTreesLabelByLeafParentAndTop) {
    CContentsModel model;
    model.LoadBytes(CatalogBytes({{u"C", 1, 1, 3, 5},
                                  {u"B", 2, 1, 3, 5},
                                  {u"V1", 3, 1, 2, 5},
                                  {u"V2", 3, 3, 1, 1},
                                  {u"K", 1, 4, 6, 1},
                                  {u"L", 2, 4, 6, 1},
                                  {u"T", 3, 4, 6, 1},
                                  {u"J1", 4, 4, 2, 1},
                                  {u"J2", 4, 6, 4, 1},
                                  {u"P", 5, 8, 2, 1}}));
    // Entry 8 has number 9, which lies in both J2 (6..9) and P (8..9). The deeper record wins, so
    // its page is 1 + 9 - 8 = 2; counted from J2 it would be 4.
    const std::vector<uint32_t> docs = {0, 2, 3, 6, 8}, counts = {1, 1, 1, 1, 1};
    const std::vector<std::string> branch = {"3 1 K/T/J1 1", "6 1 K/T/J2 2", "8 1 K/J2/P 2"};
    struct Case {
        uint32_t range;
        std::vector<std::string> rows;
    };
    // Ranges 5, 6 and 7 cover the same entries and must give identical rows. Range 9 shows that a
    // record with children can still be the volume: entry 6 lies in J2 but not in P, so it is
    // labelled J2 under T.
    for (const Case& c :
         {Case{1, {"2 1 C/B/V2 1", "0 1 C/B/V1 5"}}, Case{5, branch}, Case{6, branch}, Case{7, branch},
          Case{8, {"3 1 K/T/J1 1"}}, Case{9, {"6 1 K/T/J2 2", "8 1 K/J2/P 2"}}, Case{10, {"8 1 K/J2/P 2"}}}) {
        SCOPED_TRACE(c.range);
        std::vector<SearchNodeTag> results;
        BuildSearchResults(*model.NodeForRecord(c.range), docs, counts, results);
        EXPECT_EQ(Rows(results), c.rows);
    }
}

TEST(RunFinder, FirstRunThatContains) {
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> runs;  // docID, docNo
        uint32_t n;
        int first;  // index into runs, -1 for none
    };
    // The expected indexes fit one unsigned rule, docID <= n <= docID + docNo - 1. With 21 and 5
    // the run ends at 25, so 26 is outside. With 0 and 0 the end wraps to 0xFFFFFFFF and
    // everything fits; with -2 and 5 the run goes from 0xFFFFFFFE to 2, which no number satisfies.
    const Case cases[] = {
        {{{1, 10}, {11, 10}, {21, 5}}, 15, 1},
        {{{1, 10}, {11, 10}, {21, 5}}, 26, -1},
        {{{1, 10}, {11, 10}, {21, 5}}, 0, -1},
        {{{1, 10}, {11, 0}, {11, 10}}, 11, 2},  // an empty run contains nothing
        {{{1, 20}, {5, 3}}, 6, 0},              // overlapping: the first wins
        {{{5, 3}, {1, 20}}, 6, 0},
        {{{30, 5}, {1, 5}}, 3, 1},  // not rising
        {{{0, 0}, {1, 5}}, 3, 0},   // docID 0, docNo 0 covers everything
        {{{-2, 5}, {1, 5}}, 2, 1},  // unsigned, the run wraps and holds nothing
    };
    for (const Case& c : cases) {
        // Owns the nodes while list points at them in the same order. Each node has its own
        // allocation, so the pointers survive growth of the vector.
        std::vector<std::unique_ptr<ContentsNodeTag>> nodes;
        std::vector<const ContentsNodeTag*> list;
        for (auto [docID, docNo] : c.runs) {
            nodes.push_back(std::make_unique<ContentsNodeTag>());
            nodes.back()->docID = docID;
            nodes.back()->docNo = docNo;
            list.push_back(nodes.back().get());
        }
        RunFinder finder(list);
        // Compares addresses, so in the overlapping cases the right node is required and not just
        // some run that holds n.
        EXPECT_EQ(finder.First(c.n), c.first < 0 ? nullptr : list[size_t(c.first)]) << c.n;
    }
}

namespace {

// The labelling rule written as plainly as it reads, scanning every list.
std::vector<SearchNodeTag> PlainResults(const ContentsNodeTag& r, const std::vector<uint32_t>& docs,
                                        const std::vector<uint32_t>& counts) {
    // Covers ranges of levels 1 to 3, the levels the random catalogs contain. For a deeper range
    // the category would be taken two levels up, not from the top.
    std::vector<SearchNodeTag> out;
    for (size_t i = 0; i < docs.size(); ++i) {
        uint32_t d = docs[i];
        if (!r.RunContains(d + 1)) continue;
        SearchNodeTag s;
        const ContentsNodeTag* up = r.level == 1   ? &r
                                    : r.level == 2 ? r.parent
                                    : r.parent     ? r.parent->parent
                                                   : nullptr;
        s.category = up ? up->name : u"";
        const ContentsNodeTag* v = nullptr;
        if (r.level == 1) {
            for (auto& child : r.children) {
                if (child->RunContains(d + 1)) {
                    s.book = child->name;
                    break;
                }
            }
            // The volume is sought under every child, not just under the book found above. When
            // runs overlap, as they can on odd rounds, book and volume may come from different
            // branches. In both searches the first match in catalog order wins.
            for (auto& child : r.children) {
                for (auto& grandchild : child->children) {
                    if (!v && grandchild->RunContains(d + 1)) v = grandchild.get();
                }
            }
        } else if (r.level == 2) {
            s.book = r.name;
            for (auto& child : r.children) {
                if (!v && child->RunContains(d + 1)) v = child.get();
            }
        } else {
            if (r.level == 3 && r.parent) s.book = r.parent->name;
            v = &r;
        }
        if (v) {
            s.volume = v->name;
            // The first page of the volume plus the distance from its start, in unsigned
            // arithmetic. Entry 25 in a volume with docID 21 and first page 100 gives 25 + 100 + 1
            // - 21 = 105.
            s.page = d + v->curFileName + 1 - uint32_t(v->docID);
        }
        s.docIndex = d;
        s.hits = counts[i];
        out.push_back(s);
    }
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) {
        return a.page != b.page ? a.page < b.page : a.docIndex < b.docIndex;
    });
    return out;
}

}  // namespace

TEST(SearchResults, MatchesThePlainRuleOnRandomCatalogs) {
    // A fixed seed, so a failing round can be repeated.
    std::mt19937 random(1215);
    for (int round = 0; round < 40; ++round) {
        // Sound catalogs on even rounds (rising, nested runs), anything on odd ones.
        bool sound = round % 2 == 0;
        std::vector<RecordSpec> specs;
        int32_t next = 1;
        for (int c = 0; c < 3; ++c) {
            // Kept as an index because later push_back calls may move the records. The run lengths
            // of category and book start at 0 and are filled in once their volumes are known.
            size_t category = specs.size();
            specs.push_back({u"C" + std::u16string(1, char16_t(u'0' + c)), 1, next, 0, 1});
            for (int b = 0; b < 4; ++b) {
                size_t book = specs.size();
                specs.push_back({u"B" + std::u16string(1, char16_t(u'0' + b)), 2, next, 0, 1});
                for (int v = 0; v < 5; ++v) {
                    int32_t pages = int32_t(random() % 8);
                    // On odd rounds a volume may start anywhere in 0..149, so it can overlap
                    // others or lie outside its book. Zero pages give an empty run, or with docID
                    // 0 one that covers everything.
                    int32_t docID = sound ? next : int32_t(random() % 150);
                    specs.push_back({u"V" + std::u16string(1, char16_t(u'0' + v)), 3, docID, pages,
                                     uint16_t(random() % 70000)});
                    next += pages;
                }
                specs[book].docNo = next - specs[book].docID;
            }
            next += int32_t(random() % 4);  // pages in no book
            // Set after the gap is added, so those pages count for the category although no book
            // holds them.
            specs[category].docNo = next - specs[category].docID;
        }
        CContentsModel model;
        model.LoadBytes(CatalogBytes(specs));
        std::vector<uint32_t> docs, counts;
        // Goes past the last run, whose highest number is next - 1, so that entries outside every
        // range are tried too.
        for (uint32_t d = 0; d < uint32_t(next) + 5; ++d) {
            if (random() % 3 == 0) continue;
            docs.push_back(d);
            counts.push_back(uint32_t(random() % 5 + 1));
        }
        // Just docs is shuffled. The pairing with counts is arbitrary anyway, and both functions
        // get the same two lists.
        std::shuffle(docs.begin(), docs.end(), random);
        // NodeCount is one more than the number of records, so this visits each record once.
        for (uint32_t r = 1; r < model.NodeCount(); ++r) {
            std::vector<SearchNodeTag> fast;
            BuildSearchResults(*model.NodeForRecord(r), docs, counts, fast);
            ASSERT_EQ(Rows(fast), Rows(PlainResults(*model.NodeForRecord(r), docs, counts)))
                << "round " << round << " record " << r;
        }
    }
}

// Whatever the catalog holds, loading it, listing it and searching any of its
// records stays inside its memory (this test earns its keep under the sanitizers).
TEST(SearchResults, ArbitraryCatalogBytes) {
    std::mt19937 random(7);
    RecordingReporter quiet;
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 3000, '\0');
        for (char& b : bytes) b = char(random() % 4 ? random() % 8 : random());  // small levels are common
        CContentsModel model;
        model.LoadBytes(bytes);
        // A record takes 216 bytes, but a last one with at least 214 still counts, and no more
        // than 9999 are read. With 430 bytes there are 2 records and the count is 3; with 429
        // there is 1 and the count is 2.
        EXPECT_EQ(model.NodeCount(),
                  std::min<size_t>(bytes.size() / 216 + (bytes.size() % 216 >= 214), 9999) + 1);
        std::ostringstream listing;
        model.WriteListing(listing);
        // The two highest values put d + 1 at the top of the range and wrap it to 0. Six counts
        // match the six entries, so none is dropped for lack of a count.
        std::vector<uint32_t> docs = {0, 1, 2, 0xFFFFFFFEu, 0xFFFFFFFFu, uint32_t(random())}, counts(6, 1);
        // Starts at 0 and ends one past the last record on purpose; RangeNode may return null, and
        // such numbers are skipped.
        for (uint32_t r = 0; r <= model.NodeCount(); ++r) {
            if (const ContentsNodeTag* node = model.RangeNode(r)) {
                std::vector<SearchNodeTag> results;
                BuildSearchResults(*node, docs, counts, results);
            }
        }
    }
}
