// Keyword-in-context lines from a rendered result page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The visible text of a document, one UTF-8 character per element, with the
// characters that the hit markup encloses flagged. White space collapses to
// one blank; line and cell breaks count as white space.
struct MarkedText {
    std::vector<std::string> chars;
    std::vector<bool> marked;
};
MarkedText TextOfRenderedPage(std::string_view html);

struct MarkStyle {
    std::string open, close;
};
// One line per occurrence: each run of marked characters with up to `context`
// characters either side; runs closer than that share a line.
std::vector<std::string> ConcordanceLines(const MarkedText& text, size_t context, const MarkStyle& style);
