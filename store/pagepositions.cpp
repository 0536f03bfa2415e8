/*
 * Gives each character that can be searched its index position. PositionChars picks the part by
 * page number and passes its text to PositionPartChars, which walks the segments and adds a gap
 * for the bytes between two such characters.
 */
#include "store/pagepositions.h"

#include "text/codeconverter.h"
#include "store/pagemodel.h"

namespace {

// The positions taken by the bytes between two characters of one segment.
uint32_t RunGap(std::string_view run) {
    // Two tags "<b>" in a row are six bytes and take two positions; "<br>" is four bytes and makes
    // a barrier.
    if (run.size() % 3 != 0 || run.find("<p>") != std::string_view::npos ||
        run.find("<h4>") != std::string_view::npos)
        return kBarrierGap;
    return uint32_t(run.size() / 3);
}

}  // namespace

int PartForPage(int32_t pageNumber) {
    switch (pageNumber % 2) {  // C remainder: -1 marks the title
        case 0:
            return kFirstCellNode;
        case 1:
            return kSecondCellNode;
        default:
            return kTitleNode;
    }
}

std::vector<PositionedChar> PositionChars(const std::string& storedPage, int32_t pageNumber) {
    std::vector<PositionedChar> chars;
    PositionChars(storedPage, pageNumber, chars);
    return chars;
}

void PositionChars(const std::string& storedPage, int32_t pageNumber, std::vector<PositionedChar>& chars) {
    // Kept between calls to save allocations. ParsePage appends, so old nodes must go first or the
    // index below would reach an earlier page's parts.
    thread_local std::vector<HTMLNode> nodes;
    nodes.clear();
    ParsePage(storedPage, nodes);
    PositionPartChars(nodes[PartForPage(pageNumber)].text(), chars);
}

void PositionPartChars(std::string_view partText, std::vector<PositionedChar>& chars) {
    thread_local std::vector<SegView> segments;
    segments.clear();
    SplitSegmentViews(partText, segments);

    chars.clear();
    uint32_t next = 0;  // the position of a character right after the last one
    for (size_t s = 0; s < segments.size(); ++s) {
        const std::string_view text = segments[s].text;
        const SegmentType type = segments[s].type == kAnnotation ? SegmentType::kAnnotation : SegmentType::kMain;
        bool inSegment = false;  // a character of this segment came before
        size_t runStart = 0;
        for (size_t i = 0; i < text.size();) {
            if (text[i] == '<') {  // a tag inside a segment is always closed
                size_t close = text.find('>', i);
                if (close == std::string_view::npos) break;
                i = close + 1;
                continue;
            }
            const size_t at = i;
            const uint32_t cp = DecodeUtf8(text, i);
            // A character without a position leaves runStart alone, so its bytes count towards the
            // next gap.
            if (!HoldsPosition(cp, i - at)) continue;
            // The first character found gets position 0, whatever stands before it. After it next
            // is 1: with "<b>" between, the second gets 1 + 1 = 2; across a segment boundary it
            // gets 1 + 600 = 601.
            if (!chars.empty())
                next += inSegment ? RunGap(text.substr(runStart, at - runStart)) : kBarrierGap;
            chars.push_back({cp, next++, type, uint32_t(s), uint32_t(at), uint32_t(i - at)});
            inSegment = true;
            runStart = i;
        }
    }
}
