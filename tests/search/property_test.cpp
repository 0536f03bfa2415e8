// Term lookup against a brute-force positional matcher on random collections.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <unordered_map>

#include "builtcollection.h"
#include "text/codeconverter.h"
#include "search/index.h"

namespace {

constexpr uint32_t kVariantA = 0x5477;  // 呷, grouped with 甲
constexpr uint32_t kVariantB = 0x7532;

// A term taken apart: the character tokens of every segment that holds one
// ("?" only count as positions), and the term's number of positions.
struct ParsedTerm {
    struct Token {
        uint32_t relpos;
        uint32_t cp;
    };
    std::vector<std::vector<Token>> segments;
    uint32_t length = 0;
};

ParsedTerm Parse(std::u16string_view term) {
    ParsedTerm parsed;
    parsed.segments.emplace_back();
    for (size_t i = 0; i < term.size();) {
        size_t units = 1;
        uint32_t cp = CodePointAt(term, i, units);
        i += units;
        if (cp == u'*') {
            if (!parsed.segments.back().empty()) parsed.segments.emplace_back();
        } else if (cp == u'?' || cp == 0xFF1F) {
            ++parsed.length;
        } else if (CharToSlot(cp) >= 0) {
            parsed.segments.back().push_back({parsed.length++, cp});
        }
    }
    if (parsed.segments.back().empty()) parsed.segments.pop_back();
    return parsed;
}

uint32_t Key(uint32_t cp, bool variants) {
    return variants && (cp == kVariantA || cp == kVariantB) ? kVariantA : cp;
}

// The meaning of a term, computed from the characters and their positions: a
// hit is an occurrence of the first segment from which every later segment
// follows in order, each 0 to 300 positions after the one before ("?" match
// any position).
uint32_t BruteForceHits(const ParsedTerm& term, const std::vector<PositionedChar>& chars, bool variants) {
    if (term.segments.empty()) return 0;
    std::unordered_map<int64_t, uint32_t> at;
    for (const PositionedChar& c : chars) at[c.position] = Key(c.codePoint, variants);
    std::vector<std::set<int64_t>> occurrences;
    for (const auto& segment : term.segments) {
        std::set<int64_t>& found = occurrences.emplace_back();
        for (const PositionedChar& c : chars) {
            int64_t aligned = int64_t(c.position) + (term.length - segment[0].relpos - 1);
            bool all = true;
            for (const ParsedTerm::Token& t : segment) {
                auto it = at.find(aligned - (term.length - t.relpos - 1));
                all = all && it != at.end() && it->second == Key(t.cp, variants);
            }
            if (all) found.insert(aligned);
        }
    }
    std::set<int64_t> reachable = occurrences.back();
    for (size_t s = occurrences.size() - 1; s-- > 0;) {
        std::set<int64_t> before;
        for (int64_t x : occurrences[s]) {
            auto next = reachable.lower_bound(x);
            if (next != reachable.end() && *next - x <= kStarGap) before.insert(x);
        }
        reachable = std::move(before);
    }
    return uint32_t(reachable.size());
}

// The lock-step scan over the cursors of one entry in which every character
// occurs: the aligned positions of all cursors are compared, and the lagging
// cursors move one position per pass (segments of "?" only are skipped).
uint32_t LockStepHits(const ParsedTerm& term, const std::vector<PositionedChar>& chars, bool variants) {
    struct Cursor {
        std::vector<int64_t> aligned;  // every occurrence, rising
        size_t next = 0;
    };
    std::vector<Cursor> cursors;
    std::vector<size_t> segBegin;
    for (const auto& segment : term.segments) {
        segBegin.push_back(cursors.size());
        for (const ParsedTerm::Token& t : segment) {
            Cursor& cursor = cursors.emplace_back();
            for (const PositionedChar& c : chars) {
                if (Key(c.codePoint, variants) == Key(t.cp, variants)) {
                    cursor.aligned.push_back(int64_t(c.position) + (term.length - t.relpos - 1));
                }
            }
            if (cursor.aligned.empty()) return 0;
        }
    }
    segBegin.push_back(cursors.size());
    const size_t nSegments = term.segments.size();
    if (nSegments == 0) return 0;
    auto at = [&](size_t c) { return cursors[c].aligned[cursors[c].next]; };
    auto maxUpTo = [&](size_t lastSegment) {
        int64_t m = INT64_MIN;
        for (size_t c = 0; c < segBegin[lastSegment + 1]; ++c) m = std::max(m, at(c));
        return m;
    };
    uint32_t hits = 0;
    for (;;) {
        int64_t target = maxUpTo(0);
        size_t failSeg = 0;
        bool gap = false, passed = true;
        for (size_t s = 0; s < nSegments && passed; ++s) {
            for (size_t c = segBegin[s]; c < segBegin[s + 1]; ++c) {
                if (at(c) != at(segBegin[s])) {
                    passed = false;
                    failSeg = s;
                    target = maxUpTo(s);
                    break;
                }
            }
        }
        for (size_t s = 0; passed && s + 1 < nSegments; ++s) {
            int64_t x = at(segBegin[s + 1] - 1), y = at(segBegin[s + 1]);
            if (y < x) {
                passed = false;
                failSeg = s;
                target = maxUpTo(s);
            } else if (y - x > kStarGap) {
                passed = false;
                gap = true;
                failSeg = s;
                target = maxUpTo(nSegments - 1);
            }
        }
        if (passed) {
            ++hits;
            ++target;
        }
        for (size_t c = gap || failSeg == 0 ? 0 : segBegin[failSeg]; c < cursors.size(); ++c) {
            if (at(c) >= target) continue;
            if (++cursors[c].next == cursors[c].aligned.size()) return hits;
        }
    }
}

class Random {
public:
    explicit Random(uint32_t seed) : m_engine(seed) {}
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_engine); }
    template <typename T>
    const T& Pick(const std::vector<T>& items) {
        return items[Below(int(items.size()))];
    }

private:
    std::mt19937 m_engine;
};

// Page text: mostly filler, so that the gaps between the rarer characters vary.
std::string RandomText(Random& random) {
    static const std::vector<std::string> kAlphabet = {"甲", "乙", "丙", "𠀀", "呷", "丁", "丁", "丁",
                                                       "丁", "丁", "x",  "x",  "x",  "x",  "x",  "x"};
    std::string text;
    int length = random.Below(3) == 0 ? random.Below(20) : random.Below(700);
    for (int i = 0; i < length; ++i) text += random.Pick(kAlphabet);
    return text;
}

std::u16string RandomTerm(Random& random) {
    static const std::vector<std::u16string> kTokens = {u"甲", u"乙", u"丙", u"丁", u"𠀀",
                                                        u"呷", u"?",  u"?",  u"？", u"x"};
    std::u16string term;
    if (random.Below(6) == 0) term += u"*";
    int nSegments = 1 + random.Below(4);  // up to three "*"
    for (int s = 0; s < nSegments; ++s) {
        if (s > 0) term += random.Below(6) == 0 ? u"**" : u"*";
        int tokens = 1 + random.Below(3);
        for (int t = 0; t < tokens; ++t) term += random.Pick(kTokens);
    }
    if (random.Below(6) == 0) term += u"*";
    return term;
}

TEST(TermLookupProperty, MatchesBruteForceOnRandomCollections) {
    Random random(20261215);
    constexpr int kCollections = 25;
    constexpr int kTermsPerCollection = 16;
    int multiSegmentTermsWithHits = 0;
    int lockStepShortfalls = 0;
    for (int n = 0; n < kCollections; ++n) {
        std::vector<std::vector<PageSegment>> pages(1 + random.Below(8));
        for (auto& segments : pages) {
            int count = 1 + random.Below(3);
            for (int s = 0; s < count; ++s) {
                segments.push_back(
                    {s % 2 ? SegmentType::kAnnotation : SegmentType::kMain, RandomText(random)});
            }
        }
        CollectionContent content = PagesOf(pages, {{kVariantA, kVariantB}});
        TempDir dir;
        std::filesystem::path folder = WriteTo(dir, content);

        // Positions by index kind: whole, annotations ("_desc"), main text ("_content").
        std::vector<std::vector<PositionedChar>> positions[3];
        for (const CollectionPage& page : content.pages) {
            std::vector<PositionedChar> all = PositionChars(RenderStoredPage(page), page.pageNumber);
            positions[kIndexWhole].push_back(all);
            for (SegmentType type : {SegmentType::kAnnotation, SegmentType::kMain}) {
                auto& kept =
                    positions[type == SegmentType::kAnnotation ? kIndexDesc : kIndexContent].emplace_back();
                for (const PositionedChar& c : all) {
                    if (c.type == type) kept.push_back(c);
                }
            }
        }
        CIndex indexes[3];
        for (int kind : {kIndexWhole, kIndexDesc, kIndexContent}) {
            ASSERT_EQ(indexes[kind].Open(folder, "Index", kind), 1);
        }

        for (int t = 0; t < kTermsPerCollection; ++t) {
            std::u16string term = RandomTerm(random);
            ParsedTerm parsed = Parse(term);
            for (int kind : {kIndexWhole, kIndexDesc, kIndexContent}) {
                for (bool variants : {false, true}) {
                    std::map<uint32_t, uint32_t> expected;
                    for (uint32_t e = 0; e < positions[kind].size(); ++e) {
                        uint32_t hits = BruteForceHits(parsed, positions[kind][e], variants);
                        if (hits > 0) expected[e] = hits;
                        // With one or two segments the lock-step scan counts the same; with more
                        // it gives up chains whose middle segment it has stepped past.
                        uint32_t lockStep = LockStepHits(parsed, positions[kind][e], variants);
                        if (parsed.segments.size() <= 2) {
                            ASSERT_EQ(lockStep, hits) << "entry " << e;
                        } else {
                            ASSERT_LE(lockStep, hits) << "entry " << e;
                            lockStepShortfalls += lockStep < hits;
                        }
                    }
                    std::vector<uint32_t> entries, counts;
                    indexes[kind].MatchTerm(term, variants, entries, counts);
                    std::map<uint32_t, uint32_t> actual;
                    for (size_t i = 0; i < entries.size(); ++i) actual[entries[i]] = counts[i];
                    std::string utf8;
                    Utf16ToUtf8(term, utf8, true);
                    ASSERT_EQ(actual, expected) << "collection " << n << ", term " << utf8 << ", kind "
                                                << kind << ", variants " << variants;
                    ASSERT_TRUE(std::is_sorted(entries.begin(), entries.end()));
                    if (!expected.empty() && term.find(u'*', 1) != std::u16string::npos)
                        ++multiSegmentTermsWithHits;
                }
            }
        }
    }
    // The random terms must exercise the gaps, not only find nothing.
    EXPECT_GT(multiSegmentTermsWithHits, 100);
    EXPECT_GT(lockStepShortfalls, 0);
}

// A collection of 300 to 600 pages whose characters differ widely in
// frequency, so that lists are long and lookups jump; with damage, random
// bytes of the posting data or the link table changed. Crowded: 40 to 80
// pages of up to 6000 characters, where 丁 and 戊 are common on every page
// and 己 is commoner still on two pages of three, so that records run over
// one block or more and the longest list lacks pages the others share.
std::filesystem::path LongListCollection(const TempDir& dir, Random& random, bool damage,
                                         bool crowded = false) {
    std::vector<std::vector<PageSegment>> pages(crowded ? 40 + random.Below(40) : 300 + random.Below(300));
    for (size_t page = 0; page < pages.size(); ++page) {
        std::string text;
        int length = crowded ? 300 + random.Below(5700) : 20 + random.Below(200);
        for (int i = 0; i < length; ++i) {
            int r = random.Below(1000);
            if (r < 47) {
                text += r < 3 ? "乙" : r < 12 ? "丙" : r < 40 ? "甲" : r < 45 ? "呷" : "𠀀";
            } else if (!crowded) {
                text += r < 600 ? "丁" : "x";
            } else {
                text += r < 300 ? "丁" : r < 500 ? "戊" : page % 3 != 0 ? "己" : "x";
            }
        }
        pages[page].push_back({SegmentType::kMain, text});
    }
    std::filesystem::path folder = WriteTo(dir, PagesOf(pages, {{kVariantA, kVariantB}}));
    if (damage) {
        std::filesystem::path data = folder / "Index-idx.m", header = folder / "Index-idx.h";
        std::string bytes = ReadFile(data), links = ReadFile(header);
        for (int flips = 1 + random.Below(4); flips > 0; --flips) {
            if (random.Below(4) == 0 && links.size() > 1400000) {
                links[1400000 + random.Below(int(links.size() - 1400000))] = char(random.Below(256));
            } else {
                bytes[random.Below(int(bytes.size()))] = char(random.Below(256));
            }
        }
        WriteFile(data, bytes);
        WriteFile(header, links);
    }
    return folder;
}

// Every term, with variants folded and not, finds the same entries and hits in both indexes.
void ExpectSameLookups(const CIndex& expected, const CIndex& actual, const std::vector<std::u16string>& terms,
                       int collection) {
    for (const std::u16string& term : terms) {
        for (bool variants : {false, true}) {
            std::vector<uint32_t> entries, counts, expectedEntries, expectedCounts;
            expected.MatchTerm(term, variants, expectedEntries, expectedCounts);
            actual.MatchTerm(term, variants, entries, counts);
            std::string utf8;
            Utf16ToUtf8(term, utf8, true);
            ASSERT_EQ(entries, expectedEntries) << "collection " << collection << ", term " << utf8;
            ASSERT_EQ(counts, expectedCounts) << "collection " << collection << ", term " << utf8;
        }
    }
}

// Lookup strategies that must not change a result, each against the plainest
// lookup, on sound and damaged indexes: later lookups jump over records by the
// skip points the earlier ones noted, and terms whose two shortest lists are
// of like length have them merged by runs of records instead of leapfrogged.
TEST(TermLookupProperty, FastPathsChangeNoResult) {
    struct Case {
        const char* what;
        void (*plainest)(CIndex&);
    } cases[] = {
        {"skip points", [](CIndex& index) { index.KeepSkipPoints(false); }},
        {"merging like lists", [](CIndex& index) { index.MergeLikeLists(false); }},
    };
    Random random(1215);
    for (const Case& c : cases) {
        for (int n = 0; n < 16; ++n) {
            TempDir dir;
            std::filesystem::path folder = LongListCollection(dir, random, n % 3 != 0, n >= 12);
            CIndex plain, fast;
            ASSERT_EQ(plain.Open(folder, "Index", kIndexWhole), 1);
            ASSERT_EQ(fast.Open(folder, "Index", kIndexWhole), 1);
            c.plainest(plain);
            std::vector<std::u16string> terms = {
                u"甲乙", u"乙甲",  u"丁乙丁", u"丙丁丙",  u"乙*丙",  u"甲丁",     u"丁丁",  u"乙丙",
                u"甲甲", u"乙𠀀",  u"呷甲",   u"甲?乙",   u"丁?丁",  u"?丙?丙",   u"甲x丙", u"丙？？甲",
                u"丁戊", u"戊?丁", u"丁戊丁", u"戊*丁戊", u"丁戊己", u"己?戊*丁", u"丁己",  u"己?丁"};
            for (int t = 0; t < 30; ++t) terms.push_back(RandomTerm(random));
            SCOPED_TRACE(c.what);
            for (int pass = 0; pass < 2; ++pass)
                ASSERT_NO_FATAL_FAILURE(ExpectSameLookups(plain, fast, terms, n));
        }
    }
}

// An "and" query looks its words up shortest list first, the later ones only
// among the entries found so far where their lists are sound. The result must
// be that of looking every word up in full, in the query's order, and keeping
// the entries all have, hits added up.
TEST(TermLookupProperty, AndQueriesMatchWordByWordLookups) {
    Random random(424242);
    int restricted = 0;
    int refused = 0;
    for (int n = 0; n < 12; ++n) {
        TempDir dir;
        std::filesystem::path folder = LongListCollection(dir, random, n % 2 == 1);
        CIndex index, reference;
        ASSERT_EQ(index.Open(folder, "Index", kIndexWhole), 1);
        ASSERT_EQ(reference.Open(folder, "Index", kIndexWhole), 1);
        for (int q = 0; q < 40; ++q) {
            std::u16string query;
            std::vector<std::u16string> words;
            for (int w = 1 + random.Below(3); w >= 0; --w) {
                std::u16string word = random.Below(3) == 0 ? RandomTerm(random) : u"";
                std::erase(word, u'x');  // a query may not hold characters below U+0100
                if (word.empty() || word == u"*") {
                    word = std::u16string(random.Below(2) ? u"丁" : u"") +
                           random.Pick(std::vector<std::u16string>{u"乙", u"丙", u"甲", u"丁", u"呷"});
                }
                words.push_back(word);
                query += (query.empty() ? u"" : u" ") + words.back();
            }
            for (bool variants : {false, true}) {
                std::map<uint32_t, uint32_t> expected;
                for (size_t w = 0; w < words.size(); ++w) {
                    std::vector<uint32_t> entries, counts;
                    reference.MatchTerm(words[w], variants, entries, counts);
                    std::map<uint32_t, uint32_t> kept;
                    for (size_t i = 0; i < entries.size(); ++i) {
                        if (w == 0) {
                            kept[entries[i]] = counts[i];
                        } else if (auto it = expected.find(entries[i]); it != expected.end()) {
                            kept[entries[i]] = it->second + counts[i];
                        }
                    }
                    expected = std::move(kept);
                }
                std::u16string text = query;
                ASSERT_TRUE(index.SearchAll(text, variants));
                std::string utf8;
                Utf16ToUtf8(query, utf8, true);
                // A search that met a broken list answers nothing; only damage does that.
                if (index.SearchProblem()) {
                    ASSERT_EQ(n % 2, 1) << "a sound collection refused " << utf8;
                    ASSERT_EQ(index.SearchProblem().kind, OpenProblem::kBrokenList) << utf8;
                    ASSERT_TRUE(index.GetResultEntries().empty()) << utf8;
                    ++refused;
                    continue;
                }
                std::vector<uint32_t> expectedEntries, expectedCounts;
                for (auto [entry, hits] : expected) {
                    expectedEntries.push_back(entry);
                    expectedCounts.push_back(hits);
                }
                ASSERT_EQ(index.GetResultEntries(), expectedEntries)
                    << "collection " << n << ", query " << utf8;
                ASSERT_EQ(index.GetResultCounts(), expectedCounts)
                    << "collection " << n << ", query " << utf8;
                restricted += words.size() > 1 && !expected.empty();
            }
        }
    }
    EXPECT_GT(restricted, 50);  // queries whose later words were looked up among candidates
    std::printf("and queries refused on damaged collections: %d\n", refused);
}

// A broken position list stops a whole lookup where it lies, even on a page
// the other words of the query do not have: the later words of an "and"
// query may only be looked up among the candidates where their lists are sound.
TEST(TermLookupProperty, AndQueryLooksUpDamagedListsInFull) {
    std::vector<std::string> texts(400, "丁丙");
    texts[10] = texts[300] = "丁丙乙";
    TempDir dir;
    std::filesystem::path folder = WriteTo(dir, TextPages(texts));
    {  // 丙's single position on entry 100 becomes the lead of a three-byte number
        CIndex index;
        ASSERT_EQ(index.Open(folder, "Index", kIndexWhole), 1);
        PostingCursor cursor;
        ASSERT_TRUE(index.StartCursor(CharToSlot(U'丙'), cursor));
        cursor.ReadEntryHeader();
        while (cursor.entryNo < 100) {
            cursor.SkipEntry();
            cursor.ReadEntryHeader();
        }
        ASSERT_EQ(cursor.entryNo, 100u);
        ASSERT_EQ(cursor.bytesLeft, 1u);
        const size_t at = size_t(cursor.block) * 4096 + cursor.offset;
        index.Close();
        std::string data = ReadFile(folder / "Index-idx.m");
        data[at] = char(0xC1);
        WriteFile(folder / "Index-idx.m", data);
    }
    CIndex index;
    ASSERT_EQ(index.Open(folder, "Index", kIndexWhole), 1);
    std::vector<uint32_t> entries, counts;
    index.MatchTerm(u"丁丙", false, entries, counts);
    ASSERT_EQ(entries.size(), 100u);  // the lookup stops on entry 100
    // Page 300 holds both words but lies past the break: the search says so instead
    // of answering with page 10 alone, whichever word comes first.
    for (std::u16string query : {u"乙 丁丙", u"丁丙 乙"}) {
        ASSERT_TRUE(index.SearchAll(query, false));
        EXPECT_EQ(index.SearchProblem().kind, OpenProblem::kBrokenList);
        EXPECT_EQ(index.SearchProblem().word, "丁丙");
        EXPECT_TRUE(index.GetResultEntries().empty());
    }
    // A word whose lists are sound still answers.
    std::u16string sound = u"乙";
    ASSERT_TRUE(index.SearchAll(sound, false));
    EXPECT_FALSE(index.SearchProblem());
    EXPECT_EQ(index.GetResultEntries(), (std::vector<uint32_t>{10, 300}));
}

}  // namespace
