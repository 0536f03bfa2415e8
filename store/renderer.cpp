/*
 * Rebuilds a stored page as an HTML document in which the hits of the keywords carry anchors and
 * markup. RenderPage fetches the entry and its page number and hands both to RenderStoredPage,
 * which runs one pass after another. A pass parses the page into nodes, splits the chosen cell
 * into main text and annotations, writes a marked copy of that cell and puts it back between the
 * template's strings. One counter runs through the passes, so anchor numbers go on from one to the
 * next.
 */
#include "store/renderer.h"

#include <functional>
#include <unordered_set>
#include <vector>

#include "text/codeconverter.h"
#include "store/filelist.h"
#include "store/highlight.h"
#include "store/nearmarks.h"
#include "store/pagepositions.h"

namespace {

constexpr size_t kCellReserve = 10000;

bool IsKeywordSeparator(char16_t c) {
    return c == u' ' || c == u'\u3000';
}

// The document of the three nodes, as the renderer's template writes it.
void AppendPage(const std::vector<HTMLNode>& nodes, std::string& out) {
    // nodes must hold three nodes. What out already contains is kept, so the reserve adds to its
    // size.
    out.reserve(out.size() + kPageHead.size() + kPageAfterTitle.size() + kPageBetweenCells.size() +
                kPageTail.size() + nodes[0].text().size() + nodes[1].text().size() + nodes[2].text().size());
    out.append(kPageHead);
    out.append(nodes[kTitleNode].text());
    out.append(kPageAfterTitle);
    out.append(nodes[kFirstCellNode].text());
    out.append(kPageBetweenCells);
    out.append(nodes[kSecondCellNode].text());
    out.append(kPageTail);
}

}  // namespace

void RenderPass(std::string_view page, std::string& out, std::string_view keyword, int part, int target,
                int32_t& counter) {
    std::vector<HTMLNode> nodes;
    ParsePage(page, nodes);
    std::vector<SegView> segments;
    SplitSegmentViews(nodes[part].text(), segments);
    Highlighter highlighter(keyword);

    std::string cell;
    cell.reserve(kCellReserve);
    for (const SegView& segment : segments) {
        if (segment.type == kMainText) {
            // Text the search did not look at is copied as it stands; kTargetWhole fails both this
            // test and the one below, so main text and annotations are marked alike.
            if (target == kTargetNotes) {
                cell.append(segment.text);
            } else {
                highlighter.Apply(segment.text, cell, counter);
            }
        } else {
            // Written back whether or not the annotation is marked, since the next pass has to
            // split this cell again.
            cell.append(kAnnotationOpen);
            if (target == kTargetMain) {
                cell.append(segment.text);
            } else {
                highlighter.Apply(segment.text, cell, counter);
            }
            cell.append(kAnnotationClose);
        }
    }
    nodes[part].SetText(std::move(cell));
    AppendPage(nodes, out);
}

// Marks the places findMarks finds in the part, in one pass.
static void RenderByteMarks(std::string_view page, std::string& out, int part,
                     const std::function<void(std::string_view, std::vector<ByteMark>&)>& findMarks, int32_t& counter) {
    std::vector<HTMLNode> nodes;
    ParsePage(page, nodes);
    std::vector<ByteMark> marks;
    findMarks(nodes[part].text(), marks);
    std::vector<SegView> segments;
    SplitSegmentViews(nodes[part].text(), segments);

    std::string cell;
    cell.reserve(kCellReserve);
    size_t next = 0;  // the first mark not written
    for (size_t s = 0; s < segments.size(); ++s) {
        const std::string_view text = segments[s].text;
        if (segments[s].type != kMainText) cell.append(kAnnotationOpen);
        size_t copied = 0;
        // marks must be ordered by segment and, inside one, by begin: next moves through the list
        // once, and a mark of an earlier segment would hold up those behind it.
        for (; next < marks.size() && marks[next].segment == s; ++next) {
            const ByteMark& mark = marks[next];
            // Overlapping or misplaced marks are skipped without using up an anchor number: after
            // [1,3) has been written copied is 3, so [2,4) is left out.
            if (mark.begin < copied || mark.end > text.size() || mark.end < mark.begin) continue;
            cell.append(text.substr(copied, mark.begin - copied));
            AppendAnchor(cell, counter++);
            cell.append(kNearHitOpen);
            cell.append(text.substr(mark.begin, mark.end - mark.begin));
            cell.append(kHitClose);
            copied = mark.end;
        }
        cell.append(text.substr(copied));
        if (segments[s].type != kMainText) cell.append(kAnnotationClose);
    }
    nodes[part].SetText(std::move(cell));
    AppendPage(nodes, out);
}

void RenderNearPass(std::string_view page, std::string& out, const std::vector<NearPattern>& pairs, int part,
                    int target, int32_t& counter) {
    RenderByteMarks(
        page, out, part,
        [&](std::string_view text, std::vector<ByteMark>& marks) { FindNearMarks(text, pairs, target, marks); },
        counter);
}

int32_t RenderStretch(const std::string& page, int32_t pageNumber, uint32_t first, uint32_t last, std::string& html) {
    int32_t counter = 0;
    // The pass appends, so html is emptied first; page must therefore be a different string.
    html.clear();
    RenderByteMarks(
        page, html, PartForPage(pageNumber),
        [&](std::string_view text, std::vector<ByteMark>& marks) { FindStretchMarks(text, first, last, marks); },
        counter);
    return counter;
}

std::vector<std::string> SplitRenderKeywords(std::u16string_view keywords) {
    std::vector<std::string> list;
    std::unordered_set<std::string> seen;
    size_t i = 0;
    while (i < keywords.size()) {
        if (IsKeywordSeparator(keywords[i])) {
            ++i;
            continue;
        }
        size_t stop = i;
        while (stop < keywords.size() && !IsKeywordSeparator(keywords[stop])) ++stop;
        std::string keyword;
        Utf16ToUtf8(keywords.substr(i, stop - i), keyword, true);
        i = stop;
        // The first occurrence fixes a keyword's place in the list: "a b a" gives a, b.
        if (seen.insert(keyword).second) list.push_back(std::move(keyword));
    }
    return list;
}

int32_t RenderStoredPage(std::string page, int32_t pageNumber, const std::vector<std::string>& keywords,
                         int target, std::string& html, std::vector<int32_t>* passEnds) {
    if (target < kTargetWhole || target > kTargetNotes) return 0;
    const int part = PartForPage(pageNumber);
    int32_t counter = 0;
    // Near pairs are marked by index position, which only the page as stored
    // has: one pass for all of them comes first.
    std::vector<NearPattern> pairs;
    for (const std::string& keyword : keywords) {
        NearPattern pair;
        // A near keyword that does not parse is left out here and again in the loop below, so it
        // adds neither marks nor an entry to passEnds.
        if (IsNearKeyword(keyword) && ParseNearKeyword(keyword, pair)) pairs.push_back(std::move(pair));
    }
    if (!pairs.empty()) {
        // The pass reads page through a view while it fills its output, so the two need separate
        // strings until the swap.
        std::string next;
        RenderNearPass(page, next, pairs, part, target, counter);
        page.swap(next);
        // A running total, not a count per pass: 2 anchors from the near pairs and 3 from the next
        // keyword give 2, 5.
        if (passEnds) passEnds->push_back(counter);
    }
    for (const std::string& keyword : keywords) {
        if (IsNearKeyword(keyword)) continue;
        // Each pass works on the page as the previous one left it.
        std::string next;
        RenderPass(page, next, keyword, part, target, counter);
        page.swap(next);
        if (passEnds) passEnds->push_back(counter);
    }
    if (!keywords.empty()) html.swap(page);
    return counter;
}

int32_t CFileList::RenderPage(uint32_t entry, std::string& html, std::u16string_view keywords, int target) {
    std::string page;
    // Returning here leaves html as it was, while a page without a hit also gives 0 but does
    // replace html.
    if (!ReadEntry(entry, page) || keywords.empty()) return 0;
    std::string name;
    int32_t number = 0;
    // Whatever a failed call left in number is dropped; 0 then picks the part.
    if (!GetEntryName(entry, name) || !PageNumberOfName(name, number)) number = 0;
    return RenderStoredPage(std::move(page), number, SplitRenderKeywords(keywords), target, html);
}
