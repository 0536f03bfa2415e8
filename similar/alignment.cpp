/*
 * Scores and traces local alignments by filling a table of passage units against page units, where
 * each cell holds the best score of an alignment ending there and never drops below 0. BestScore
 * keeps a single row and yields the score alone, which makes it the cheap test for many pages.
 * Align applies the same scoring but stores the whole table, so it can walk back from the best
 * cell and list the columns.
 */
#include "similar/alignment.h"

#include <algorithm>

namespace {

enum From : uint8_t { kStart, kDiagonal, kUp, kLeft };

int32_t PairScore(const AlignUnit& a, const AlignUnit& b) {
    return a.key == b.key ? kAlignSame : kAlignDifferent;
}

// Only characters the page adds can be free; leaving out a passage character costs kAlignGap
// everywhere.
int32_t PageGap(const AlignUnit& b) {
    return b.note ? kAlignNoteGap : kAlignGap;
}

}  // namespace

// Passage AB against page AxB scores 2 if x is ordinary text, but 2 + 0 + 2 = 4 if x is a note.
int32_t CAligner::BestScore(const std::vector<AlignUnit>& passage, const std::vector<AlignUnit>& page) {
    const size_t n = page.size();
    m_row.assign(n + 1, 0);
    int32_t best = 0;
    for (const AlignUnit& a : passage) {
        int32_t diagonal = 0, left = 0;
        for (size_t j = 1; j <= n; ++j) {
            // m_row[j] still holds the row above; once overwritten, that old value serves as the
            // diagonal of the next column.
            const int32_t up = m_row[j];
            const AlignUnit& b = page[j - 1];
            int32_t h = std::max({0, diagonal + PairScore(a, b), up + kAlignGap, left + PageGap(b)});
            diagonal = up;
            m_row[j] = h;
            left = h;
            best = std::max(best, h);
        }
    }
    return best;
}

Alignment CAligner::Align(const std::vector<AlignUnit>& passage, const std::vector<AlignUnit>& page) {
    const size_t m = passage.size(), n = page.size();
    const size_t width = n + 1;
    std::vector<int32_t> score((m + 1) * width, 0);
    m_from.assign((m + 1) * width, kStart);
    size_t bestI = 0, bestJ = 0;
    int32_t best = 0;
    for (size_t i = 1; i <= m; ++i) {
        for (size_t j = 1; j <= n; ++j) {
            const AlignUnit& a = passage[i - 1];
            const AlignUnit& b = page[j - 1];
            int32_t h = 0;
            uint8_t from = kStart;
            const int32_t diagonal = score[(i - 1) * width + j - 1] + PairScore(a, b);
            const int32_t up = score[(i - 1) * width + j] + kAlignGap;
            const int32_t left = score[i * width + j - 1] + PageGap(b);
            // The strict comparisons prefer diagonal, then up, then left on a tie, and leave a
            // cell of score 0 as kStart, where the walk back stops.
            if (diagonal > h) h = diagonal, from = kDiagonal;
            if (up > h) h = up, from = kUp;
            if (left > h) h = left, from = kLeft;
            score[i * width + j] = h;
            m_from[i * width + j] = from;
            // The first cell to reach the best score wins, so an alignment does not trail off into
            // free note characters.
            if (h > best) best = h, bestI = i, bestJ = j;
        }
    }
    Alignment alignment;
    alignment.score = best;
    if (best == 0) return alignment;
    size_t i = bestI, j = bestJ;
    alignment.passageLast = i - 1;
    alignment.pageLast = j - 1;
    while (i > 0 && j > 0 && m_from[i * width + j] != kStart) {
        const uint8_t from = m_from[i * width + j];
        AlignedColumn column;
        if (from == kDiagonal) {
            const AlignUnit& a = passage[i - 1];
            const AlignUnit& b = page[j - 1];
            // Equal keys with different code points can occur only when the keys join written
            // forms, hence kVariant.
            column = {a.cp, b.cp,
                      a.key != b.key   ? AlignKind::kDifferent
                      : a.cp == b.cp   ? AlignKind::kSame
                                       : AlignKind::kVariant};
            alignment.passageFirst = --i;
            alignment.pageFirst = --j;
        } else if (from == kUp) {
            column = {passage[i - 1].cp, 0, AlignKind::kOmitted};
            alignment.passageFirst = --i;
        } else {
            const AlignUnit& b = page[j - 1];
            column = {0, b.cp, b.note ? AlignKind::kNote : AlignKind::kInserted};
            alignment.pageFirst = --j;
        }
        alignment.columns.push_back(column);
    }
    // The columns were gathered from the end backwards.
    std::reverse(alignment.columns.begin(), alignment.columns.end());
    return alignment;
}
