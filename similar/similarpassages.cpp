/*
 * Finds pages that share a stretch of text with a passage, narrowing the collection in steps of
 * rising cost. Pairs of neighbouring characters are looked up in the index, and pages holding
 * enough of them become candidates. Each candidate is scored only around the passage's pairs, and
 * the best of those above a cut-off are aligned in full. Passage and page go through the same
 * character filter and keys, without which their units could not be compared. A search reuses the
 * object's page, window and aligner buffers, so one object must not run two searches at once.
 */
#include "similar/similarpassages.h"

#include <algorithm>
#include <set>

#include "text/codeconverter.h"
#include "search/index.h"
#include "store/filelist.h"
#include "store/pagepositions.h"
#include "store/renderer.h"

namespace {

// Pairs looked up at most: the rarest of each stretch of a long passage, since
// they tell most and cost least.
constexpr size_t kMaxSeeds = 160;
// A long passage's candidates share at least this many of its pairs, a short one's two.
constexpr uint16_t kSeedsOfLongPassage = 3;
// Counted in units left after filtering, not in characters of the raw text.
constexpr size_t kLongPassage = 20;

struct Candidate {
    uint32_t entry;
    int32_t score;
};

}  // namespace

// Leaves out characters without an index slot, full-width, vertical and small forms, and the
// replacement character U+FFFD. As both sides drop them, such punctuation costs no gap in an
// alignment.
bool IsPassageChar(uint32_t cp) {
    if (CharToSlot(cp) < 0) return false;
    const bool fullWidthForms = cp >= 0xFF00 && cp <= 0xFFEF;
    const bool verticalAndSmallForms = cp >= 0xFE10 && cp <= 0xFE6F;
    return !fullWidthForms && !verticalAndSmallForms && cp != 0xFFFD;
}

// Asks for about half the passage to match, within limits: 5 characters give 3, raised to 4, so a
// score of 8; 15 give 8, so 16; 40 give 20, lowered to 12, so 24.
int32_t SimilarCutoff(size_t passageChars) {
    const size_t half = (passageChars + 1) / 2;
    return kAlignSame * int32_t(std::clamp<size_t>(half, 4, 12));
}

int32_t CSimilarSearch::KeyOf(uint32_t cp, bool useVariants) const {
    int32_t slot = CharToSlot(cp);
    if (!useVariants || slot < 0) return slot;
    // The cache is filled on demand, with -1 for a slot not folded yet.
    if (m_folded.empty()) m_folded.assign(kSlotCount, -1);
    int32_t& folded = m_folded[size_t(slot)];
    if (folded < 0) {
        // Starting from its own slot, a character for which FoldVariant sets nothing compares only
        // with itself.
        folded = slot;
        m_index.FoldVariant(cp, folded);
    }
    return folded;
}

namespace {

uint64_t PairKey(const AlignUnit& a, const AlignUnit& b) {
    // The first key takes the high 32 bits and the second the low ones, so order counts: AB and BA
    // differ. Going through uint32_t keeps a negative second key from spreading its sign into the
    // first.
    return uint64_t(uint32_t(a.key)) << 32 | uint32_t(b.key);
}

}  // namespace

// The pairs must be sorted for the binary search. A page with fewer than two units, or with none
// of the pairs, scores 0.
int32_t CSimilarSearch::SeededScore(const std::vector<AlignUnit>& passage, const std::vector<AlignUnit>& page,
                                    const std::vector<uint64_t>& pairs) {
    // A stretch that reaches the cut-off holds pairs of the passage; the
    // alignment need only look within a passage's length of them.
    const size_t reach = passage.size();
    int32_t best = 0;
    size_t windowBegin = 0, windowEnd = 0;  // the window being gathered
    bool open = false;
    auto flush = [&] {
        m_window.assign(page.begin() + ptrdiff_t(windowBegin), page.begin() + ptrdiff_t(windowEnd));
        best = std::max(best, m_aligner.BestScore(passage, m_window));
    };
    for (size_t j = 0; j + 1 < page.size(); ++j) {
        if (!std::binary_search(pairs.begin(), pairs.end(), PairKey(page[j], page[j + 1]))) continue;
        const size_t begin = j > reach ? j - reach : 0;
        const size_t end = std::min(page.size(), j + 2 + reach);
        // Windows that overlap or touch are merged, so no stretch is cut between them or scored
        // twice. With a passage of 10, a pair at 50 opens 40 to 62, one at 70 extends it to 82,
        // and one at 100 starts a new window at 90.
        if (open && begin <= windowEnd) {
            windowEnd = std::max(windowEnd, end);
            continue;
        }
        if (open) flush();
        windowBegin = begin;
        windowEnd = end;
        open = true;
    }
    if (open) flush();
    return best;
}

std::vector<AlignUnit> CSimilarSearch::TextUnits(std::u16string_view text, bool useVariants) const {
    std::vector<AlignUnit> units;
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        const uint32_t cp = CodePointAt(text, i, length);
        // A character outside the basic plane takes two UTF-16 units, so the step comes from
        // CodePointAt.
        i += length;
        if (IsPassageChar(cp)) units.push_back({cp, KeyOf(cp, useVariants), false, 0});
    }
    return units;
}

// Units are emptied first, so an unreadable page scores 0 and falls below every cut-off. A name
// that yields no page number counts as page 0; RenderSimilarPage follows the same rule, and the
// two must stay alike for the positions to agree.
void CSimilarSearch::PageUnits(uint32_t entry, bool useVariants, std::vector<AlignUnit>& units) {
    units.clear();
    if (!m_index.ReadEntry(entry, m_page)) return;
    int32_t number = 0;
    if (!m_index.FileList().GetEntryName(entry, m_name) || !CFileList::PageNumberOfName(m_name, number)) number = 0;
    thread_local std::vector<PositionedChar> chars;
    PositionChars(m_page, number, chars);
    for (const PositionedChar& c : chars) {
        if (!IsPassageChar(c.codePoint)) continue;
        units.push_back({c.codePoint, KeyOf(c.codePoint, useVariants), c.type == SegmentType::kAnnotation, c.position});
    }
}

std::u16string CSimilarSearch::PageText(uint32_t entry) {
    std::vector<AlignUnit> units;
    PageUnits(entry, false, units);
    std::u16string text;
    for (const AlignUnit& unit : units) AppendUtf16(text, unit.cp);
    return text;
}

SimilarResult CSimilarSearch::Find(std::u16string_view passage, const SimilarOptions& options) {
    SimilarResult result;
    const std::vector<AlignUnit> units = TextUnits(passage, options.useVariants);
    result.passageChars = units.size();
    if (units.size() < kMinPassageChars) {
        result.tooShort = true;
        return result;
    }
    result.cutoff = SimilarCutoff(units.size());

    // Seeds: the passage's distinct pairs of neighbouring characters that the
    // collection holds. A long passage is cut into kMaxSeeds even stretches and
    // gives the rarest pair of each, so that a parallel anywhere in it has seeds.
    std::vector<std::pair<uint64_t, std::u16string>> pairs;  // cost, pair
    std::set<std::pair<int32_t, int32_t>> seen;
    for (size_t i = 0; i + 1 < units.size(); ++i) {
        // Pairs are told apart by key, so with variants on, two spellings of one pair are looked
        // up once.
        if (!seen.insert({units[i].key, units[i + 1].key}).second) continue;
        std::u16string pair;
        AppendUtf16(pair, units[i].cp);
        AppendUtf16(pair, units[i + 1].cp);
        const uint64_t cost = m_index.TermCost(pair, options.useVariants);
        // A cost of 0 drops the pair, as it can lead to no page.
        if (cost > 0) pairs.emplace_back(cost, std::move(pair));
    }
    std::vector<std::pair<uint64_t, std::u16string>> seeds;
    // Rounded up so that the seeds stay within the limit: 100 pairs give stretches of 1 and all
    // 100 seeds, 400 give stretches of 3 and 134 seeds. Without pairs the stretch is 0, but the
    // loop then does not run.
    const size_t stretch = (pairs.size() + kMaxSeeds - 1) / kMaxSeeds;
    for (size_t begin = 0; begin < pairs.size(); begin += stretch) {
        const auto end = pairs.begin() + std::min(pairs.size(), begin + stretch);
        seeds.push_back(std::move(*std::min_element(pairs.begin() + begin, end, [](const auto& a, const auto& b) {
            return a.first < b.first;
        })));
    }

    const uint32_t total = uint32_t(std::max(m_index.GetTotal(), 0));
    std::vector<uint16_t> shared(total, 0);
    std::vector<uint32_t> entries, counts;
    for (const auto& [cost, pair] : seeds) {
        if (options.cancel && options.cancel->load()) break;
        m_index.MatchTerm(pair, options.useVariants, entries, counts);
        for (uint32_t entry : entries) {
            if (entry < total) ++shared[entry];
        }
    }
    // The demand is lowered to the number of seeds, so a passage with a single known pair can
    // still find pages. The floor of 1 keeps a passage without seeds from making every page a
    // candidate.
    const uint16_t needed =
        std::min<uint16_t>(units.size() < kLongPassage ? 2 : kSeedsOfLongPassage, uint16_t(std::max<size_t>(seeds.size(), 1)));
    std::vector<uint32_t> candidates;
    const uint32_t last = std::min<uint32_t>(options.lastEntry, total == 0 ? 0 : total - 1);
    for (uint32_t entry = options.firstEntry; entry <= last && entry < total; ++entry) {
        if (shared[entry] >= needed && int64_t(entry) != options.skipEntry) candidates.push_back(entry);
    }
    if (candidates.size() > options.maxCandidates) {
        // Keeps the pages sharing the most seeds, the earlier entry winning a tie. Sorting by
        // entry again afterwards lets equal scores be listed in the collection's order later.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](uint32_t a, uint32_t b) { return shared[a] > shared[b]; });
        candidates.resize(options.maxCandidates);
        std::sort(candidates.begin(), candidates.end());
    }
    result.candidates = candidates.size();

    // Every candidate's best score first; the alignment itself only for those listed.
    std::vector<uint64_t> pairKeys;
    // All the passage's pairs are used here, not just the seeds, so a window also opens around
    // pairs that were passed over for a rarer one.
    for (size_t i = 0; i + 1 < units.size(); ++i) pairKeys.push_back(PairKey(units[i], units[i + 1]));
    std::sort(pairKeys.begin(), pairKeys.end());
    std::vector<AlignUnit> page;
    std::vector<Candidate> kept;
    for (uint32_t entry : candidates) {
        if (options.cancel && options.cancel->load()) {
            // Pages already kept are still aligned and returned, so a cancelled search may hold
            // partial results.
            result.cancelled = true;
            break;
        }
        PageUnits(entry, options.useVariants, page);
        const int32_t score = SeededScore(units, page, pairKeys);
        if (score >= result.cutoff) kept.push_back({entry, score});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    if (kept.size() > options.maxResults) kept.resize(options.maxResults);
    // The score of an exact copy, 2 for each unit. A passage of 20 has 40, so an alignment scoring
    // 30 is shown as 75 percent.
    const int32_t full = kAlignSame * int32_t(units.size());
    for (const Candidate& candidate : kept) {
        // The page is read again because only its entry and score were kept. If that fails now,
        // the alignment has no columns and the page is skipped before its positions are looked up.
        PageUnits(candidate.entry, options.useVariants, page);
        Alignment alignment = m_aligner.Align(units, page);
        if (alignment.columns.empty()) continue;
        SimilarMatch match;
        match.entry = candidate.entry;
        match.score = alignment.score;
        match.percent = std::min(100, int32_t(int64_t(100) * alignment.score / full));
        match.firstPosition = page[alignment.pageFirst].position;
        match.lastPosition = page[alignment.pageLast].position;
        match.columns = std::move(alignment.columns);
        result.matches.push_back(std::move(match));
    }
    // The whole page may align a little better than the places around its pairs.
    std::stable_sort(result.matches.begin(), result.matches.end(),
                     [](const SimilarMatch& a, const SimilarMatch& b) { return a.score > b.score; });
    return result;
}

// Returns -1 if the page cannot be read, otherwise what RenderStretch returns for the matched
// positions.
int RenderSimilarPage(CFileList& store, const SimilarMatch& match, std::string& html) {
    std::string page, name;
    if (!store.ReadEntry(match.entry, page)) return -1;
    int32_t number = 0;
    if (!store.GetEntryName(match.entry, name) || !CFileList::PageNumberOfName(name, number)) number = 0;
    return RenderStretch(page, number, match.firstPosition, match.lastPosition, html);
}
