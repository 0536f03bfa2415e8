// The page model, the highlighter and one render pass on random pages and
// keywords, each compared with a plain, step-by-step form of its rules; then
// the page's visible text and hits, checked for consistency.
//
// Input: target u8, part u8, keyword length u8, keyword bytes, page bytes (the rest).
#include <vector>

#include "text/codeconverter.h"
#include "store/highlight.h"
#include "store/pagemodel.h"
#include "store/pagetext.h"
#include "store/renderer.h"
#include "tests/fuzz/fuzzinput.h"

namespace {

// A text shorter than the prefix yields false, since substr stops at its end. The comparison is
// case-sensitive, so "<td" does not begin with "<TD".
bool Begins(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Phases 1, 3 and 5 lie inside the title, the first cell and the second cell; the even phases lie
// before, between and after them and keep nothing. "<title>t</title><TD>a</TD><TD>b</TD>" gives
// "t", "a" and "b". A tag still open when the page ends is dropped.
void PlainParsePage(std::string_view page, std::string parts[3]) {
    int phase = 0;
    bool inTag = false;
    std::string tag;
    auto keep = [&](std::string_view bytes) {
        if (phase == 1) parts[0] += bytes;
        if (phase == 3) parts[1] += bytes;
        if (phase == 5) parts[2] += bytes;
    };
    for (char c : page) {
        if (!inTag) {
            if (c == '<') {
                tag = "<";
                inTag = true;
            } else {
                keep(std::string_view(&c, 1));
            }
            continue;
        }
        tag += c;
        if (c != '>') continue;
        // A title tag after phase 0 falls through to the last branch and is kept like any other
        // tag, whereas a cell tag in the wrong phase is swallowed.
        if (Begins(tag, "<title") && phase == 0) {
            phase = 1;
        } else if (Begins(tag, "<TD")) {
            if (phase == 2 || phase == 4) ++phase;
        } else if (Begins(tag, "</title>")) {
            // Applies in every phase, so a second closing title tag leads back to before the first
            // cell, and the next cell is appended to parts[1].
            phase = 2;
        } else if (Begins(tag, "</TD>")) {
            if (phase == 3 || phase == 5) ++phase;
        } else {
            keep(tag);
        }
        inTag = false;
    }
}

// The list starts with a main-text segment even if that stays empty, so back() is valid
// throughout. The tags that open and close an annotation are dropped, and other complete tags stay
// in the text.
void PlainSplitSegments(std::string_view text, std::vector<Seg>& segments) {
    int depth = 0;
    bool inTag = false;
    std::string tag;
    segments.push_back(Seg{"", kMainText});
    for (char c : text) {
        if (!inTag) {
            if (c == '<') {
                tag = "<";
                inTag = true;
            } else {
                segments.back().text += c;
            }
            continue;
        }
        tag += c;
        if (c != '>') continue;
        // Annotations do not nest: another opening tag inside one starts a new annotation segment,
        // and the next "</font>" returns to main text.
        if (Begins(tag, kAnnotationOpen)) {
            depth = 1;
            segments.push_back(Seg{"", kAnnotation});
        } else if (depth == 1 && Begins(tag, "</font>")) {
            depth = 0;
            segments.push_back(Seg{"", kMainText});
        } else {
            segments.back().text += tag;
        }
        inTag = false;
    }
}

void PlainParsePattern(std::string_view keyword, std::vector<FilterItem>& items) {
    size_t pos = 0;
    while (pos < keyword.size()) {
        size_t star = keyword.find('*', pos);
        if (star == std::string_view::npos) star = keyword.size();
        if (star > pos) {
            items.push_back(FilterItem{pos == 0 ? FilterItem::Leading : FilterItem::AfterStar, {}, 0});
            const std::string_view piece = keyword.substr(pos, star - pos);
            int32_t n = 1;
            size_t at = 0;
            while (at < piece.size()) {
                size_t q = piece.find('?', at);
                if (q == std::string_view::npos) q = piece.size();
                if (q > at) {
                    items.back().bytes += piece.substr(at, q - at);
                    items.back().gap = n;
                    items.push_back(FilterItem{FilterItem::AfterQuestion, {}, 0});
                    n = 1;
                } else {
                    ++n;
                }
                at = q + 1;
            }
            // Each run of bytes adds an empty item for the next run, so the last one is left over.
            // Removing it also discards trailing question marks, and a piece made only of them
            // leaves no item.
            items.pop_back();
        }
        pos = star + 1;
    }
}

// Pads to four digits and grows beyond: 7 gives "0007", 12345 stays whole. Even the longest
// int32_t fits the buffer, with 27 bytes including the terminator.
std::string Anchor(int32_t n) {
    char text[32];
    std::snprintf(text, sizeof text, "<a name=\"%04d\"></a>", n);
    return text;
}

// Each round tries to match all items in turn from f, while c marks how much text has been
// written. The counter continues across calls, so anchors stay distinct over several segments.
// With "之?子" on "之一子" it rises by 3: one anchor for each item and one for the skipped character.
void PlainHighlight(std::string_view text, std::string_view keyword, std::string& out, int32_t& counter) {
    std::vector<FilterItem> items;
    PlainParsePattern(keyword, items);
    if (items.empty()) {
        out += text;
        return;
    }
    const size_t e = text.size();
    size_t c = 0, f = 0;
    while (c < e) {
        std::vector<size_t> hits;
        for (const FilterItem& item : items) {
            if (item.kind == FilterItem::Leading) {
                const size_t at = text.find(item.bytes, f);
                if (at != std::string_view::npos) {
                    hits.push_back(at);
                    f = at + item.bytes.size();
                } else {
                    // Without the leading bytes no later match is possible, so the round copies
                    // the rest and the loop ends.
                    f = e;
                }
            } else if (item.kind == FilterItem::AfterStar) {
                if (f == e) continue;
                const size_t found = std::min(text.find(item.bytes, f), e);
                const size_t p = std::min(text.find("<p>", f), e);
                const size_t h = std::min(text.find("<h4>", f), e);
                // A star does not reach across "<p>" or "<h4>". The round fails, but f lands just
                // past the tag, so a match can start there: "之*子" on "之<p>之子" marks only the
                // second "之" and the "子".
                if (p < found) {
                    f = p + 3;
                } else if (h < found) {
                    f = h + 4;
                } else if (found < e) {
                    hits.push_back(found);
                    f = found + item.bytes.size();
                } else {
                    f = e;
                }
            } else {
                // A question mark skips three bytes, the length of one common CJK character in
                // UTF-8. The bytes must then follow at exactly i; if they occur only further on, f
                // stays put and the next round searches from there.
                if (f == e || f + 3 * size_t(item.gap) >= e) continue;
                const size_t i = f + 3 * size_t(item.gap);
                const size_t found = text.find(item.bytes, i);
                if (found == i) {
                    hits.push_back(found);
                    f = found + item.bytes.size();
                } else if (found == std::string_view::npos) {
                    f = e;
                }
            }
        }
        // An item adds at most one hit, so equal sizes mean that all were found and hits[k]
        // belongs to items[k].
        if (hits.size() == items.size()) {
            out += text.substr(c, hits[0] - c);
            for (size_t k = 0; k < hits.size(); ++k) {
                out += Anchor(counter++);
                out += kHitOpen;
                out += items[k].bytes;
                out += kHitClose;
                if (k + 1 == hits.size()) break;
                const size_t from = hits[k] + items[k].bytes.size();
                const std::string_view between = text.substr(from, hits[k + 1] - from);
                // Characters skipped by "?" are marked too, with their anchor inside the mark
                // instead of before it. Text crossed by "*" is copied unmarked.
                if (items[k + 1].kind == FilterItem::AfterQuestion) {
                    out += kHitOpen;
                    out += Anchor(counter++);
                    out += between;
                    out += kHitClose;
                } else {
                    out += between;
                }
            }
        } else {
            out += text.substr(c, f - c);
        }
        // After a match f is the end of the last hit, otherwise the point the round reached, so no
        // text is lost or written twice. The first item always moves f forward, which ends the
        // loop.
        c = f;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int target = in.U8() % 3;
    const int part = in.U8() % 3;
    const std::string_view keyword = in.Bytes(in.U8() % 64);
    const std::string_view page = in.Rest();

    std::vector<HTMLNode> nodes;
    ParsePage(page, nodes);
    std::string parts[3];
    PlainParsePage(page, parts);
    FUZZ_CHECK(nodes.size() == 3);
    for (int i = 0; i < 3; ++i) FUZZ_CHECK(nodes[i].text() == parts[i]);

    std::vector<Seg> segments, plain;
    SplitSegments(nodes[part], segments);
    PlainSplitSegments(parts[part], plain);
    FUZZ_CHECK(segments.size() == plain.size());
    std::vector<SegView> views;
    SplitSegmentViews(parts[part], views);
    FUZZ_CHECK(views.size() == plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        FUZZ_CHECK(segments[i].text == plain[i].text && segments[i].type == plain[i].type);
        FUZZ_CHECK(views[i].text == plain[i].text && views[i].type == plain[i].type);
    }

    std::vector<FilterItem> items, plainItems;
    ParsePattern(keyword, items);
    PlainParsePattern(keyword, plainItems);
    FUZZ_CHECK(items.size() == plainItems.size());
    for (size_t i = 0; i < items.size(); ++i) {
        FUZZ_CHECK(!items[i].bytes.empty() && items[i].kind == plainItems[i].kind &&
                   items[i].bytes == plainItems[i].bytes);
        // The gap has a meaning only after a question mark. The plain parser also leaves one on
        // other items, such as 2 on the Leading item of "?之", and PlainHighlight never reads it.
        if (items[i].kind == FilterItem::AfterQuestion) FUZZ_CHECK(items[i].gap == plainItems[i].gap);
    }

    // Each segment alone, then one highlighter over all of them, as the renderer uses it.
    int32_t counter = 0, plainCounter = 0, sharedCounter = 0;
    // Highlights all segments with one object and its own counter; only the final count is
    // compared, not the text.
    Highlighter shared(keyword);
    std::string sharedOut;
    for (const Seg& segment : plain) {
        std::string out, expected;
        HighlightSegment(segment, keyword, out, counter);
        PlainHighlight(segment.text, keyword, expected, plainCounter);
        FUZZ_CHECK(out == expected && counter == plainCounter);
        shared.Apply(segment.text, sharedOut, sharedCounter);
    }
    FUZZ_CHECK(sharedCounter == counter);

    // One render pass rebuilt from the plain parts.
    std::string cell;
    int32_t passCounter = 0;
    for (const Seg& segment : plain) {
        // A target other than main or notes marks both kinds of segment.
        const bool marked = segment.type == kMainText ? target != kTargetNotes : target != kTargetMain;
        if (segment.type == kAnnotation) cell += kAnnotationOpen;
        if (marked)
            PlainHighlight(segment.text, keyword, cell, passCounter);
        else
            cell += segment.text;
        if (segment.type == kAnnotation) cell += kAnnotationClose;
    }
    // Only the chosen part is highlighted; the other two go into the expected page as parsed,
    // between the fixed pieces of markup.
    parts[part] = cell;
    const std::string expected = std::string(kPageHead) + parts[0] + std::string(kPageAfterTitle) + parts[1] +
                                 std::string(kPageBetweenCells) + parts[2] + std::string(kPageTail);
    std::string out;
    int32_t renderCounter = 0;
    RenderPass(page, out, keyword, part, target, renderCounter);
    FUZZ_CHECK(out == expected && renderCounter == passCounter);

    // The page's text and hits: every hit inside the text, in order, with an anchor the page has.
    const int32_t pageNumber = part == 0 ? -1 : part - 1;
    // The page number steers the choice of part by its remainder modulo 2: part 0 becomes page -1
    // with remainder -1, the title; parts 1 and 2 become pages 0 and 1, the first and second cell.
    CPageText text;
    text.Render(std::string(page), pageNumber, RenderKeywords(Utf8ToUtf16(keyword)), target);
    FUZZ_CHECK(text.Chars(0, text.CharCount()) == text.Text());
    const PageHit* previous = nullptr;
    for (const PageHit& hit : text.Hits()) {
        FUZZ_CHECK(hit.begin <= hit.end && hit.end <= text.CharCount());
        FUZZ_CHECK(hit.anchor >= 0 && hit.anchor < text.AnchorCount());
        FUZZ_CHECK(text.AnchorPosition(hit.anchor) == int64_t(hit.begin));
        // Two hits may begin at the same position, but then their anchors must ascend.
        FUZZ_CHECK(!previous || previous->begin < hit.begin ||
                   (previous->begin == hit.begin && previous->anchor < hit.anchor));
        previous = &hit;
    }
    return 0;
}
