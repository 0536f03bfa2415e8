// Parallel passages on a collection of filler pages with planted parallels:
// copies with variants swapped, characters dropped and added, a note and
// punctuation put in are found at the top; unrelated passages are not listed.
#include <gtest/gtest.h>

#include <random>

#include "text/codeconverter.h"
#include "search/index.h"
#include "similar/similarpassages.h"
#include "store/nearmarks.h"
#include "tests/search/builtcollection.h"

namespace {

// Common characters of classical texts, the commonest first; filler draws
// them with a skew, as real texts use them.
const std::u16string kPool =
    u"之不也而其以人子曰為於者有所天下無此一大君王與可乎道國民言是則如矣吾知上中心使何事焉"
    u"行得生之見自今時三長臣日用必公聞爲二治名能善道德仁義禮樂物成身死月明山水風雲春秋花草"
    u"木石金玉書詩文章家門外內前後東西南北來去歸思故鄉客夜朝暮年歲兵戰車馬城地方正直";
// Variant pairs of the collection (the second written where the passage has the first).
const std::vector<std::pair<char16_t, char16_t>> kVariants = {{u'為', u'爲'}, {u'國', u'国'}, {u'與', u'与'},
                                                               {u'無', u'无'}, {u'樂', u'乐'}};

std::string Utf8(std::u16string_view text) {
    std::string out;
    Utf16ToUtf8(text, out, true);
    return out;
}

class PlantedParallels : public ::testing::Test {
protected:
    static constexpr size_t kFillerPages = 120;

    void SetUp() override {
        std::mt19937 random(7);
        auto filler = [&](size_t n) {
            std::u16string text;
            std::uniform_real_distribution<double> u(0, 1);
            for (size_t i = 0; i < n; ++i) {
                text += kPool[size_t(double(kPool.size()) * u(random) * u(random))];
                if (i % 7 == 6) text += u'，';
            }
            return text;
        };
        passage = u"學而時習之不亦說乎有朋自遠方來不亦樂乎人不知而不慍不亦君子乎為國以禮與民無爭";
        std::vector<std::vector<PageSegment>> pages;
        for (size_t p = 0; p < kFillerPages; ++p) pages.push_back({{SegmentType::kMain, Utf8(filler(300))}});

        // An exact copy, inside filler.
        exact = AddPage(pages, {{SegmentType::kMain, Utf8(filler(120) + passage + filler(100))}});
        // Variants swapped, two characters dropped, two added, punctuation.
        std::u16string changed = passage;
        for (auto [from, to] : kVariants) std::replace(changed.begin(), changed.end(), from, to);
        changed.erase(10, 1);             // 有
        changed.erase(20, 1);
        changed.insert(30, u"甚");
        changed.insert(5, u"，");
        changed.insert(15, u"也");
        varied = AddPage(pages, {{SegmentType::kMain, Utf8(filler(80) + changed + filler(90))}});
        // A note in the middle.
        noted = AddPage(pages, {{SegmentType::kMain, Utf8(filler(60) + passage.substr(0, 18))},
                                {SegmentType::kAnnotation, "朋同門也遠方來者衆"},
                                {SegmentType::kMain, Utf8(passage.substr(18) + filler(60))}});
        // Unrelated passages of the same length.
        unrelated = AddPage(pages, {{SegmentType::kMain, Utf8(filler(40) + filler(passage.size()) + filler(40))}});

        CollectionContent content = PagesOf(pages);
        for (auto [a, b] : kVariants) content.variantGroups.push_back({a, b});
        ASSERT_EQ(index.Open(WriteTo(dir, content), "Index", kIndexWhole), 1);
    }

    static uint32_t AddPage(std::vector<std::vector<PageSegment>>& pages, std::vector<PageSegment> page) {
        pages.push_back(std::move(page));
        return uint32_t(pages.size() - 1);
    }

    TempDir dir;
    CIndex index;
    std::u16string passage;
    uint32_t exact = 0, varied = 0, noted = 0, unrelated = 0;
};

TEST_F(PlantedParallels, FoundAtTheTopAndNothingElse) {
    CSimilarSearch search(index);
    const SimilarResult result = search.Find(passage, {});
    ASSERT_EQ(result.matches.size(), 3u) << "the filler or the unrelated page came in";
    EXPECT_EQ(result.matches[0].entry, exact);
    EXPECT_EQ(result.matches[0].percent, 100);
    std::vector<uint32_t> rest = {result.matches[1].entry, result.matches[2].entry};
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<uint32_t>{varied, noted}));
    for (const SimilarMatch& match : result.matches) {
        EXPECT_GE(match.percent, 80) << match.entry;
        EXPECT_LE(match.firstPosition, match.lastPosition);
    }
    // The variants are told apart from other characters.
    const SimilarMatch& v = result.matches[1].entry == varied ? result.matches[1] : result.matches[2];
    int variants = 0, notes = 0;
    for (const AlignedColumn& c : v.columns) variants += c.kind == AlignKind::kVariant;
    EXPECT_EQ(variants, 5);
    const SimilarMatch& n = result.matches[1].entry == noted ? result.matches[1] : result.matches[2];
    for (const AlignedColumn& c : n.columns) notes += c.kind == AlignKind::kNote;
    EXPECT_EQ(notes, 9);
}

TEST_F(PlantedParallels, WithoutVariantsTheVariedCopyScoresLess) {
    CSimilarSearch search(index);
    SimilarOptions options;
    const SimilarResult with = search.Find(passage, options);
    options.useVariants = false;
    const SimilarResult without = search.Find(passage, options);
    auto scoreOf = [&](const SimilarResult& r) {
        for (const SimilarMatch& m : r.matches)
            if (m.entry == varied) return m.score;
        return 0;
    };
    EXPECT_GT(scoreOf(with), scoreOf(without));
}

TEST_F(PlantedParallels, UnrelatedPassagesFindNothing) {
    CSimilarSearch search(index);
    // The unrelated page's own text as the passage finds only itself, which is left out.
    SimilarOptions options;
    options.skipEntry = unrelated;
    const SimilarResult result = search.Find(search.PageText(unrelated), options);
    for (const SimilarMatch& match : result.matches) EXPECT_NE(match.entry, unrelated);
    // Fresh passages of the pool's characters, of the same length: nothing.
    std::mt19937 random(11);
    for (int round = 0; round < 10; ++round) {
        std::u16string text;
        for (size_t i = 0; i < passage.size(); ++i) text += kPool[random() % kPool.size()];
        EXPECT_TRUE(search.Find(text, {}).matches.empty()) << Utf8(text);
    }
}

TEST_F(PlantedParallels, AWholePageFindsItsParallelsWhereverTheyStand) {
    // The exact copy's page: filler, the passage, filler; its parallels share the middle.
    CSimilarSearch search(index);
    SimilarOptions options;
    options.skipEntry = exact;
    const SimilarResult result = search.Find(search.PageText(exact), options);
    ASSERT_GE(result.matches.size(), 2u);
    std::vector<uint32_t> top = {result.matches[0].entry, result.matches[1].entry};
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<uint32_t>{varied, noted}));
}

TEST_F(PlantedParallels, RangeAndShortPassages) {
    CSimilarSearch search(index);
    SimilarOptions options;
    options.firstEntry = varied;
    options.lastEntry = noted;
    const SimilarResult result = search.Find(passage, options);
    ASSERT_EQ(result.matches.size(), 2u);
    EXPECT_TRUE(search.Find(u"學而，時習之", {}).tooShort);
    EXPECT_EQ(search.Find(u"學而，時習之", {}).passageChars, 5u);
}

TEST_F(PlantedParallels, TheStretchIsMarkedOnThePage) {
    CSimilarSearch search(index);
    const SimilarResult result = search.Find(passage, {});
    ASSERT_FALSE(result.matches.empty());
    for (const SimilarMatch& match : result.matches) {
        std::string html;
        const int anchors = RenderSimilarPage(index.FileList(), match, html);
        // The noted page's stretch runs through its note: one mark on either side of it, one in it.
        EXPECT_EQ(anchors, match.entry == noted ? 3 : 1) << html;
        EXPECT_NE(html.find("<a name=\"0000\"></a><b style='color:red;background:#D9D9D9;' class=near>"),
                  std::string::npos);
    }
}

}  // namespace
