/*
 * Checks how a page reference is made, found again, compared and carried through JSON. MakePageRef
 * builds one from a catalog and a record number, page and entry. CPageFinder, built on a catalog,
 * turns it into a current reference, and the bool passed to Find says whether it comes from that
 * same build. The lookup tests share two catalogs with nearly the same texts, so a reference made
 * in the first can be sought in the second, where numbers have shifted. The JSON readers report
 * bad input through the CJsonFields object passed to them.
 */
#include "platform/pageref.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <limits>

#include "platform/jsonfields.h"
#include "statetest.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Each test gets a new fixture object, so both catalogs are loaded afresh.
class PageRefTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadCatalog(first, FirstBuild());
        LoadCatalog(second, SecondBuild());
    }
    CContentsModel first, second;
};

TEST_F(PageRefTest, MakePageRefNamesTheRecordAndItsAncestors) {
    // Arguments after the catalog are record, page and entry. Record 4 is 召南, whose pages start at
    // 5 with entry 3, so entry 4 is page 6. The path runs from the outermost record down to the
    // record itself.
    const PageRefTag ref = MakePageRef(first, 4, 6, 4);
    EXPECT_EQ(ref.entry, 4);
    EXPECT_EQ(ref.record, 4u);
    EXPECT_EQ(ref.page, 6);
    EXPECT_EQ(ref.path, (QStringList{u"詩經"_s, u"國風"_s, u"召南"_s}));
    EXPECT_EQ(ref.Book(), u"國風"_s);
    EXPECT_EQ(ref.Volume(), u"召南"_s);
    EXPECT_EQ(ref.Label(), u"詩經 › 國風 › 召南 p.6"_s);
    // An entry outside every record keeps only its number.
    const PageRefTag loose = MakePageRef(first, 0, 0, 40);
    EXPECT_TRUE(loose.path.isEmpty());
    EXPECT_EQ(loose.Label(), u"#40"_s);
}

TEST_F(PageRefTest, RecordOfEntryIsTheDeepestRecordHoldingIt) {
    EXPECT_EQ(RecordOfEntry(first, 0), 3u);   // 周南, not 詩經 or 國風
    EXPECT_EQ(RecordOfEntry(first, 5), 4u);   // 召南
    EXPECT_EQ(RecordOfEntry(first, 11), 9u);  // 卷一
    EXPECT_EQ(RecordOfEntry(first, 12), 0u);  // past the catalog
    // Adding 1 to this value to compare it with a 1-based docID would wrap to 0, so the largest
    // number gets its own check.
    EXPECT_EQ(RecordOfEntry(first, std::numeric_limits<uint32_t>::max()), 0u);
}

TEST_F(PageRefTest, SameBuildFindsEveryPageWhereItWas) {
    const CPageFinder finder(first);
    for (uint32_t entry = 0; entry < 12; ++entry) {
        const uint32_t record = RecordOfEntry(first, entry);
        const CatalogRecordTag& r = first.Record(record);
        // docID counts entries from 1 and curFileName is the record's first page number. For entry
        // 4 in 召南 (docID 4, first page 5) this gives 4 + 1 - 4 + 5 = page 6. Adding 1 before
        // subtracting keeps the unsigned sum from dipping below zero at entry 0.
        const PageRefTag ref = MakePageRef(first, record, int32_t(entry + 1 - r.docID + r.curFileName), entry);
        const std::optional<PageRefTag> found = finder.Find(ref, true);
        ASSERT_TRUE(found) << entry;
        EXPECT_EQ(*found, ref) << entry;
    }
}

// The references come from the first catalog and are sought in the second with false, so path and
// page must decide, not the stored numbers. 召南 starts at docID 6 there with page 5, so its page 6
// is entry 5 + (6 - 5) = 6.
TEST_F(PageRefTest, AfterARebuildPagesAreFoundByTheirNames) {
    const CPageFinder finder(second);
    struct Case {
        uint32_t record;
        int32_t page;
        uint32_t entry;
        std::optional<uint32_t> newRecord;  // none: the page is gone
        int64_t newEntry;
    };
    const Case cases[] = {
        {3, 2, 1, 3, 1},    // 周南 p.2 did not move
        {4, 6, 4, 5, 6},    // 召南 p.6: record 4 → 5, entry 4 → 6
        {6, 4, 9, 7, 11},   // 鹿鳴 p.4
        {9, 1, 10, 10, 12}, // 卷一 p.1
        {9, 2, 11, {}, 0},  // 卷一 p.2 is gone
        {4, 9, 0, {}, 0},   // 召南 never had p.9
    };
    for (const Case& c : cases) {
        const std::optional<PageRefTag> found = finder.Find(MakePageRef(first, c.record, c.page, c.entry), false);
        // Must stop the test on a mismatch: past the next line both optionals are read without
        // another check.
        ASSERT_EQ(found.has_value(), c.newRecord.has_value()) << c.record << " p." << c.page;
        if (!found) continue;
        EXPECT_EQ(found->record, *c.newRecord);
        EXPECT_EQ(found->entry, c.newEntry);
        EXPECT_EQ(found->page, c.page);
    }
}

TEST_F(PageRefTest, ARenamedVolumeIsNotGuessed) {
    PageRefTag ref = MakePageRef(first, 4, 6, 4);
    // Record, page and entry still fit the catalog and the build is said to be the same, yet the
    // changed name alone must make the lookup fail.
    ref.path.last() = u"召南之二"_s;
    EXPECT_FALSE(CPageFinder(first).Find(ref, true));
}

TEST_F(PageRefTest, OfTwoVolumesWithOnePathTheStoredRecordWins) {
    CContentsModel twins;
    // Records 3 and 4 have the same path 集 › 書 › 卷 and both number their pages from 1, so page 2
    // is entry 1 in one and entry 3 in the other. Only the stored record number can tell them
    // apart.
    LoadCatalog(twins, {{u"集", 1, 1, 4, 1}, {u"書", 2, 1, 4, 1}, {u"卷", 3, 1, 2, 1}, {u"卷", 3, 3, 2, 1}});
    const CPageFinder finder(twins);
    EXPECT_EQ(finder.Find(MakePageRef(twins, 4, 2, 3), false)->entry, 3);
    EXPECT_EQ(finder.Find(MakePageRef(twins, 3, 2, 1), false)->entry, 1);
    // A stored record number that now names another path falls back to the first match.
    PageRefTag moved = MakePageRef(twins, 4, 2, 3);
    moved.record = 1;
    EXPECT_EQ(finder.Find(moved, false)->record, 3u);
}

TEST_F(PageRefTest, APageOutsideEveryRecordIsTrustedOnlyInTheSameBuild) {
    const PageRefTag loose = MakePageRef(first, 0, 0, 40);
    // Entry 40 lies past the catalog's twelve entries, and the reference still comes back
    // unchanged. Without a path there is nothing to search by, so another build yields no result.
    EXPECT_EQ(CPageFinder(first).Find(loose, true), loose);
    EXPECT_FALSE(CPageFinder(first).Find(loose, false));
}

TEST_F(PageRefTest, TheLookupDecidesTheEntry) {
    // The page store's names may skip numbers: the reader's lookup has the last word.
    int calls = 0;
    // The callback takes a record and page and returns the entry, or nothing if the page is
    // absent. It answers 5 where counting from the record's start gives 4, so the check below
    // shows that its answer wins.
    const CPageFinder finder(first, [&](uint32_t record, int32_t page) -> std::optional<uint32_t> {
        ++calls;
        if (record == 4 && page == 6) return 5;
        return std::nullopt;
    });
    EXPECT_EQ(finder.Find(MakePageRef(first, 4, 6, 4), true)->entry, 5);
    EXPECT_FALSE(finder.Find(MakePageRef(first, 4, 5, 3), true));
    // One call for each Find, including the one that came back empty.
    EXPECT_EQ(calls, 2);
}

TEST_F(PageRefTest, RangesAreFoundByTheirLabel) {
    const CPageFinder finder(second);
    // The number is where the range was before and the label is its path joined by backslashes.
    // Record 4 is now 新, so the label has to lead to record 5.
    EXPECT_EQ(finder.FindRange(4, u"詩經\\國風\\召南"_s), 5u);
    EXPECT_EQ(finder.FindRange(1, u"詩經"_s), 1u);
    // A label with a prefix of the window's own (a whole-collection item) still matches.
    EXPECT_EQ(finder.FindRange(6, u"全体\\詩經\\小雅\\鹿鳴"_s), 7u);
    // Range 0 stays 0 although its label matches no path in the catalog.
    EXPECT_EQ(finder.FindRange(0, u"全体"_s), 0u);
    EXPECT_FALSE(finder.FindRange(4, u"詩經\\國風\\邶風"_s));
    // A label must end with a whole path, not with part of a name.
    EXPECT_FALSE(finder.FindRange(1, u"全詩經"_s));
}

TEST(SearchQueryTest, KeywordsCompareWithSpacesNormalized) {
    SearchQueryTag a, b;
    // U+3000 is the ideographic space. Runs of it count as one plain space, and blanks at either
    // end are dropped.
    a.keywords = u"  天下\u3000\u3000國家 "_s;
    b.keywords = u"天下 國家"_s;
    EXPECT_EQ(a.NormalizedKeywords(), u"天下 國家"_s);
    EXPECT_TRUE(a.SameSearch(b));
    b.target = 1;
    EXPECT_FALSE(a.SameSearch(b));
}

TEST(PageVisitTest, SamePageIgnoresTheHitButNotTheMarks) {
    PageVisitTag a;
    a.page.entry = 7;
    PageVisitTag b = a;
    b.hit = 3;
    EXPECT_TRUE(a.SamePage(b));
    b.result = true;
    EXPECT_FALSE(a.SamePage(b));  // the plain page and the page with hits marked are two steps
    a.result = true;
    a.query.keywords = u"天"_s;
    b.query.keywords = u"地"_s;
    EXPECT_FALSE(a.SamePage(b));
    b.query.keywords = u"天"_s;
    b.query.andOr = 1;  // the method marks nothing differently
    EXPECT_TRUE(a.SamePage(b));
}

TEST(PageRefJsonTest, RoundTrip) {
    PageVisitTag visit;
    visit.page = {4, 4, 6, {u"詩經"_s, u"國風"_s, u"召南"_s}};
    visit.result = true;
    visit.query = {u"淑女 君子"_s, 1, 2, false, 3, u"詩經\\國風\\周南"_s};
    visit.hit = 5;
    const QByteArray text = QJsonDocument(PageVisitToJson(visit)).toJson();
    // Starts from an empty object because it serves here just to collect problems; the JSON to
    // read is passed separately.
    CJsonFields fields(QJsonObject{});
    EXPECT_EQ(PageVisitFromJson(QJsonDocument::fromJson(text).object(), fields), visit);
    EXPECT_TRUE(fields.Ok()) << fields.Problem().toStdString();
}

TEST(PageRefJsonTest, BadFieldsAreNamed) {
    struct Case {
        const char* json;
        const char* field;
    };
    // Covers a missing field, wrong types, a negative, a fraction and numbers just out of range:
    // 4294967296 is one more than uint32_t holds, 2147483648 one more than int32_t. In the first
    // case page is wrong too, but the message must still name entry.
    const Case cases[] = {
        {R"({"page":"4"})", "entry"},
        {R"({"entry":"4"})", "entry"},
        {R"({"entry":1e300})", "entry"},
        {R"({"entry":4294967296})", "entry"},
        {R"({"entry":-2})", "entry"},
        {R"({"entry":1.5})", "entry"},
        {R"({"entry":1,"record":10000})", "record"},
        {R"({"entry":1,"page":2147483648})", "page"},
        {R"({"entry":1,"path":"詩經"})", "path"},
        {R"({"entry":1,"path":[1]})", "path"},
    };
    for (const Case& c : cases) {
        CJsonFields fields(QJsonObject{});
        PageRefFromJson(QJsonDocument::fromJson(c.json).object(), fields);
        EXPECT_FALSE(fields.Ok()) << c.json;
        EXPECT_TRUE(fields.Problem().contains(QLatin1String(c.field))) << c.json << " " << fields.Problem().toStdString();
    }
    const char* queries[] = {R"({"method":"xor"})", R"({"target":2})", R"({"variants":"yes"})", R"({"range":-1})",
                             R"({"keywords":["天"]})"};
    for (const char* json : queries) {
        CJsonFields fields(QJsonObject{});
        SearchQueryFromJson(QJsonDocument::fromJson(json).object(), fields);
        EXPECT_FALSE(fields.Ok()) << json;
    }
}

}  // namespace
