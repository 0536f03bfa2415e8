/*
 * Turns a page's marked characters into context lines in two passes. The first gathers
 * neighbouring marked characters into half-open runs; the second groups runs that lie close
 * together and prints one window around each group, putting the marks back in.
 */
#include "tools/cli/concordance.h"

#include <algorithm>

std::vector<std::string> ConcordanceLines(const CPageText& text, size_t context, const MarkStyle& style) {
    struct Run {
        size_t begin, end;
    };
    const size_t count = text.CharCount();
    std::vector<Run> runs;
    for (size_t i = 0; i < count; ++i) {
        if (!text.IsMarked(i)) continue;
        if (!runs.empty() && runs.back().end == i)
            runs.back().end = i + 1;
        else
            runs.push_back({i, i + 1});
    }
    std::vector<std::string> lines;
    for (size_t r = 0; r < runs.size();) {
        size_t begin = runs[r].begin, end = runs[r].end;
        // The runs are ascending and disjoint, so the subtraction cannot wrap. With a context of
        // 3, runs [5,7) and [9,10) are 2 apart and share the window [2,13).
        for (++r; r < runs.size() && runs[r].begin - end <= context; ++r) end = runs[r].end;
        const size_t from = begin > context ? begin - context : 0;
        const size_t to = std::min(count, end + context);
        std::string line = from > 0 ? "…" : "";
        for (size_t i = from; i < to; ++i) {
            const bool opens = text.IsMarked(i) && (i == from || !text.IsMarked(i - 1));
            const bool closes = text.IsMarked(i) && (i + 1 == to || !text.IsMarked(i + 1));
            if (opens) line += style.open;
            line += text.Chars(i, i + 1);
            if (closes) line += style.close;
        }
        if (to < count) line += "…";
        lines.push_back(std::move(line));
    }
    return lines;
}
