// The context lines of "quvo-cli search --kwic", laid out from a page's text
// as the core reads it from the rendered page.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "store/pagetext.h"

struct MarkStyle {
    std::string open, close;
};
// One line per occurrence: each run of marked characters with up to `context`
// characters either side; runs closer than that share a line. "…" stands
// where the page's text goes on.
std::vector<std::string> ConcordanceLines(const CPageText& text, size_t context, const MarkStyle& style);
