/*
 * Finds the places in a page part where two words stand within a given number of index positions
 * of each other, in either order, and returns them as byte ranges; FindStretchMarks does the same
 * for a plain range of positions. ParseNearKeyword turns "word~n~word" into two token lists.
 * FindNearMarks then lists each word's occurrences, has NearMarkedSpans keep those with a
 * neighbour, and maps the spans back to bytes. Up to that mapping the code counts in positions,
 * and its binary searches need them in rising order.
 */
#include "store/nearmarks.h"

#include <algorithm>

#include "text/codeconverter.h"
#include "store/pagepositions.h"

namespace {

// Whether some occurrence in starts (rising, each `length` long) lies after
// the place [at, at + atLength) with at most distance positions between, or
// before it so.
bool HasNeighbour(const std::vector<uint32_t>& starts, uint32_t length, int64_t at, uint32_t atLength,
                  uint32_t distance) {
    // With at 10, atLength 2 and distance 3, a following occurrence may start at 12 to 15. One of
    // length 2 before it may start at 5 to 8. Signed 64-bit values let the lower bound go below 0.
    const int64_t afterFrom = at + atLength;
    auto after = std::lower_bound(starts.begin(), starts.end(), afterFrom,
                                  [](uint32_t s, int64_t v) { return int64_t(s) < v; });
    if (after != starts.end() && int64_t(*after) <= afterFrom + distance) return true;
    const int64_t beforeFrom = at - int64_t(length) - distance;  // its end at most distance before at
    auto before = std::lower_bound(starts.begin(), starts.end(), beforeFrom,
                                   [](uint32_t s, int64_t v) { return int64_t(s) < v; });
    // Testing the smallest start in reach is enough: if that one already runs past at, the later
    // ones do too. Overlapping places are not neighbours.
    return before != starts.end() && int64_t(*before) + length <= at;
}

bool Contains(const std::vector<uint32_t>& forms, uint32_t cp) {
    return std::find(forms.begin(), forms.end(), cp) != forms.end();
}

// One word of a near keyword: tokens up to the end of text.
bool ParseWord(std::string_view text, NearPattern::Word& word) {
    // One entry per position of the word: the characters accepted there, or an empty list for "?".
    // If all its characters have slots, "a[bc]?d" becomes {a}, {b, c}, {} and {d}.
    std::vector<std::vector<uint32_t>> tokens;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '?') {
            tokens.emplace_back();
            ++i;
            continue;
        }
        std::vector<uint32_t> forms;
        if (text[i] == '[') {
            const size_t close = text.find(']', i);
            if (close == std::string_view::npos) return false;
            // The text is cut at the bracket so that decoding cannot run past it, while k stays an
            // index into text.
            for (size_t k = i + 1; k < close;) forms.push_back(DecodeUtf8(text.substr(0, close), k));
            i = close + 1;
        } else {
            forms.push_back(DecodeUtf8(text, i));
        }
        // A character without a slot is not in the index: it drops out of the word.
        std::erase_if(forms, [](uint32_t cp) { return CharToSlot(cp) < 0; });
        // A token left without forms is skipped, not stored, since an empty one would act as a
        // "?".
        if (!forms.empty()) tokens.push_back(std::move(forms));
    }
    while (!tokens.empty() && tokens.back().empty()) tokens.pop_back();
    // With "?" trimmed from both ends, a word begins and ends with a real character. Occurrences
    // needs that for tokens[0], and FindNearMarks for looking up the last position of a span. A
    // word of "?" alone ends up empty and fails.
    auto first = std::find_if(tokens.begin(), tokens.end(), [](const auto& t) { return !t.empty(); });
    tokens.erase(tokens.begin(), first);
    word.tokens = std::move(tokens);
    return !word.tokens.empty();
}

// The first positions of the word's occurrences among chars (positions rising).
void Occurrences(const NearPattern::Word& word, const std::vector<PositionedChar>& chars,
                 const std::vector<uint32_t>& positions, std::vector<uint32_t>& starts) {
    starts.clear();
    for (const PositionedChar& c : chars) {
        if (!Contains(word.tokens[0], c.codePoint)) continue;
        bool all = true;
        for (size_t t = 1; t < word.tokens.size() && all; ++t) {
            // A "?" is not looked up, so its position may belong to a character that chars leaves
            // out.
            if (word.tokens[t].empty()) continue;
            // positions runs parallel to chars, so the index found in one picks the character in
            // the other. The 64-bit sum cannot wrap.
            const uint64_t want = uint64_t(c.position) + t;
            auto it = std::lower_bound(positions.begin(), positions.end(), want,
                                       [](uint32_t p, uint64_t v) { return p < v; });
            all = it != positions.end() && *it == want &&
                  Contains(word.tokens[t], chars[size_t(it - positions.begin())].codePoint);
        }
        if (all) starts.push_back(c.position);
    }
}

}  // namespace

void NearMarkedSpans(const std::vector<uint32_t>& startsA, uint32_t lengthA, const std::vector<uint32_t>& startsB,
                     uint32_t lengthB, uint32_t distance, std::vector<NearSpan>& spans) {
    spans.clear();
    std::vector<NearSpan> marked;
    // When both words are the same, an occurrence is not its own neighbour, and the duplicates
    // from the two loops merge below.
    for (uint32_t a : startsA) {
        if (HasNeighbour(startsB, lengthB, a, lengthA, distance)) marked.push_back({a, lengthA});
    }
    for (uint32_t b : startsB) {
        if (HasNeighbour(startsA, lengthA, b, lengthB, distance)) marked.push_back({b, lengthB});
    }
    std::sort(marked.begin(), marked.end(), [](const NearSpan& x, const NearSpan& y) {
        return x.start != y.start ? x.start < y.start : x.length < y.length;
    });
    for (const NearSpan& span : marked) {
        // Start 5 with length 3 and start 7 with length 2 join into start 5, length 4. A span
        // starting at 8 would only touch the first and stays separate.
        if (!spans.empty() && span.start < spans.back().start + spans.back().length) {
            NearSpan& last = spans.back();
            last.length = std::max(last.start + last.length, span.start + span.length) - last.start;
        } else {
            spans.push_back(span);
        }
    }
}

bool IsNearKeyword(std::string_view keyword) {
    return keyword.find('~') != std::string_view::npos;
}

bool ParseNearKeyword(std::string_view keyword, NearPattern& pattern) {
    const size_t mark = keyword.find('~');
    if (mark == std::string_view::npos) return false;
    const size_t digitsEnd = keyword.find('~', mark + 1);
    // Allows one to three digits, so the distance is 0 to 999. In "ab~12~cd" the marks are at 2
    // and 5, a difference of 3; four digits would make it 5. Distance 0 asks for words that touch.
    if (digitsEnd == std::string_view::npos || digitsEnd == mark + 1 || digitsEnd - mark > 4) return false;
    uint32_t distance = 0;
    for (size_t i = mark + 1; i < digitsEnd; ++i) {
        if (keyword[i] < '0' || keyword[i] > '9') return false;
        distance = distance * 10 + uint32_t(keyword[i] - '0');
    }
    pattern.distance = distance;
    // pattern may be partly filled when this fails, so it is usable only after true.
    return ParseWord(keyword.substr(0, mark), pattern.first) &&
           ParseWord(keyword.substr(digitsEnd + 1), pattern.second);
}

void FindNearMarks(std::string_view partText, const std::vector<NearPattern>& pairs, int target,
                   std::vector<ByteMark>& marks) {
    marks.clear();
    thread_local std::vector<PositionedChar> chars;
    PositionPartChars(partText, chars);
    if (target == 1 || target == 2) {
        const SegmentType kept = target == 1 ? SegmentType::kMain : SegmentType::kAnnotation;
        // Must come before positions is built, so that both lists keep the same indexes. The
        // characters that stay keep their positions, so those removed still count towards the
        // distance.
        std::erase_if(chars, [kept](const PositionedChar& c) { return c.type != kept; });
    }
    std::vector<uint32_t> positions;
    positions.reserve(chars.size());
    for (const PositionedChar& c : chars) positions.push_back(c.position);
    auto charAt = [&](uint32_t position) -> const PositionedChar* {
        auto it = std::lower_bound(positions.begin(), positions.end(), position);
        return it != positions.end() && *it == position ? &chars[size_t(it - positions.begin())] : nullptr;
    };

    std::vector<uint32_t> startsA, startsB;
    std::vector<NearSpan> spans;
    for (const NearPattern& pair : pairs) {
        Occurrences(pair.first, chars, positions, startsA);
        if (startsA.empty()) continue;
        Occurrences(pair.second, chars, positions, startsB);
        NearMarkedSpans(startsA, uint32_t(pair.first.tokens.size()), startsB, uint32_t(pair.second.tokens.size()),
                        pair.distance, spans);
        for (const NearSpan& span : spans) {
            const PositionedChar* first = charAt(span.start);
            const PositionedChar* last = charAt(span.start + span.length - 1);
            // A mark names a single segment, so a span whose ends lie in different segments gives
            // none.
            if (!first || !last || first->segment != last->segment) continue;
            marks.push_back({first->segment, first->offset, last->offset + last->bytes});
        }
    }
    // Each pair adds its marks separately, so they must be put in order before overlaps between
    // pairs can be joined.
    std::sort(marks.begin(), marks.end(), [](const ByteMark& x, const ByteMark& y) {
        return x.segment != y.segment ? x.segment < y.segment : x.begin < y.begin;
    });
    // Compacts in place: kept never passes the mark being read. Bytes 0 to 6 and 3 to 9 of one
    // segment become 0 to 9.
    size_t kept = 0;
    for (const ByteMark& mark : marks) {
        if (kept > 0 && marks[kept - 1].segment == mark.segment && mark.begin < marks[kept - 1].end) {
            marks[kept - 1].end = std::max(marks[kept - 1].end, mark.end);
        } else {
            marks[kept++] = mark;
        }
    }
    marks.resize(kept);
}

// Both ends are inclusive, and each run of characters in one segment gives one mark. For positions
// 20 to 29 with a segment change after 24, the marks cover 20 to 24 and 25 to 29. Bytes between
// two such characters of a segment fall inside the mark, even when they have no position.
void FindStretchMarks(std::string_view partText, uint32_t first, uint32_t last, std::vector<ByteMark>& marks) {
    marks.clear();
    thread_local std::vector<PositionedChar> chars;
    PositionPartChars(partText, chars);
    for (const PositionedChar& c : chars) {
        if (c.position < first || c.position > last) continue;
        if (!marks.empty() && marks.back().segment == c.segment) {
            marks.back().end = c.offset + c.bytes;
        } else {
            marks.push_back({c.segment, c.offset, c.offset + c.bytes});
        }
    }
}
