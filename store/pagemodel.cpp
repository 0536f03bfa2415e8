/*
 * Cuts a stored page into title and two cells, and a cell into runs of main text and annotation.
 * Both cuts go through ScanTags, which hands over text and tags in page order, so each needs
 * little state: ParsePage a phase number, SplitSegmentViews the bounds of the open segment.
 */
#include "store/pagemodel.h"

#include <cstring>

namespace {

// Calls onText(run) for each run of text between tags and onTag(tag) for each
// tag from "<" to its first ">"; a tag left open at the end is dropped.
template <typename OnText, typename OnTag>
void ScanTags(std::string_view bytes, OnText onText, OnTag onTag) {
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* p = begin;
    while (p < end) {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!lt) {
            onText(std::string_view(p, size_t(end - p)));
            return;
        }
        if (lt > p) onText(std::string_view(p, size_t(lt - p)));
        const char* gt = static_cast<const char*>(std::memchr(lt + 1, '>', size_t(end - lt - 1)));
        if (!gt) return;
        onTag(std::string_view(lt, size_t(gt + 1 - lt)));
        p = gt + 1;
    }
}

}  // namespace

void ParsePage(std::string_view page, std::vector<HTMLNode>& nodes) {
    std::string parts[3];
    // Even phases lie outside the parts: 0 before the title, 2 before the first cell, 4 between
    // the cells, 6 after the second. The odd ones halve to the index of their part: 1 to 0, 3 to
    // 1, 5 to 2.
    int phase = 0;
    // Phases 1, 3 and 5 collect the title, the first cell and the second cell.
    const auto collect = [&](std::string_view bytes) {
        if (phase == 1 || phase == 3 || phase == 5) parts[phase / 2].append(bytes);
    };
    const auto onTag = [&](std::string_view tag) {
        if (tag.starts_with("<title") && phase == 0) {
            phase = 1;
        } else if (tag.starts_with("<TD")) {
            if (phase == 2 || phase == 4) ++phase;
        } else if (tag.starts_with("</title>")) {
            phase = 2;
        } else if (tag.starts_with("</TD>")) {
            if (phase == 3 || phase == 5) ++phase;
        } else {
            // Other tags stay in the part as bytes, so that SplitSegmentViews can find the
            // annotation tags in them later.
            collect(tag);
        }
    };
    ScanTags(page, collect, onTag);
    for (std::string& part : parts) nodes.emplace_back(std::move(part));
}

void SplitSegmentViews(std::string_view text, std::vector<SegView>& segments) {
    bool inAnnotation = false;
    size_t start = 0;  // of the current segment
    size_t stop = 0;   // just past its last byte so far
    int type = kMainText;
    const auto startSegment = [&](std::string_view tag, int newType) {
        // The segment that ends here is pushed even when it is empty, so a text that opens with an
        // annotation still has a main segment first.
        segments.push_back({text.substr(start, stop - start), type});
        start = stop = size_t(tag.data() + tag.size() - text.data());
        type = newType;
    };
    const auto onText = [&](std::string_view run) { stop = size_t(run.data() + run.size() - text.data()); };
    const auto onTag = [&](std::string_view tag) {
        if (tag.starts_with(kAnnotationOpen)) {
            inAnnotation = true;
            startSegment(tag, kAnnotation);
        } else if (inAnnotation && tag.starts_with(kAnnotationClose)) {
            inAnnotation = false;
            startSegment(tag, kMainText);
        } else {
            onText(tag);
        }
    };
    ScanTags(text, onText, onTag);
    // No tag ends the last segment. An empty text gets its one empty main segment here.
    segments.push_back({text.substr(start, stop - start), type});
}

void SplitSegments(const HTMLNode& node, std::vector<Seg>& segments) {
    std::vector<SegView> views;
    SplitSegmentViews(node.text(), views);
    for (const SegView& view : views) segments.push_back(Seg{std::string(view.text), view.type});
}
