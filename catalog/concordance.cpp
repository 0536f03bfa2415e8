/*
 * Turns the hits on the pages of a search result into keyword-in-context lines and sorts such
 * lines. CConcordance works through its page list one page at a time: Fill hands out the lines
 * waiting in m_pending and has ReadNextPage render another page when they run out, so one page's
 * lines may be spread over several calls. SortConcordance is independent of that and reorders a
 * finished vector of lines.
 */
#include "catalog/concordance.h"

#include <algorithm>
#include <tuple>

#include "search/index.h"
#include "store/filelist.h"

std::u16string MarkedKeywordText(const CIndex& index, std::u16string_view keywords, bool useVariants) {
    return index.MarkedKeywordText(keywords, useVariants);
}

std::vector<uint32_t> ResultEntries(std::span<const SearchNodeTag> results) {
    std::vector<uint32_t> entries;
    entries.reserve(results.size());
    for (const SearchNodeTag& record : results) entries.push_back(record.docIndex);
    return entries;
}

void AppendPageLines(const CPageText& text, uint32_t result, uint32_t docIndex, size_t contextChars,
                     std::vector<ConcordanceLine>& out) {
    const size_t count = text.CharCount();
    for (const PageHit& hit : text.Hits()) {
        ConcordanceLine line;
        line.result = result;
        line.docIndex = docIndex;
        line.position = hit.begin;
        line.anchor = hit.anchor;
        // Comparing before subtracting keeps the unsigned positions from wrapping. With a context
        // of 20, a hit from 5 to 7 on a page of 100 characters gives from 0 and to 27, so only the
        // right side is marked as cut.
        const size_t from = hit.begin > contextChars ? hit.begin - contextChars : 0;
        const size_t to = count - hit.end > contextChars ? hit.end + contextChars : count;
        line.left = text.Chars(from, hit.begin);
        line.hit = text.Chars(hit.begin, hit.end);
        line.right = text.Chars(hit.end, to);
        line.leftCut = from > 0;
        line.rightCut = to < count;
        line.pageTitle = text.Title();
        out.push_back(std::move(line));
    }
}

// The store is kept by reference and must outlive this object. No page is read until Fill is
// called.
CConcordance::CConcordance(CFileList& store, std::u16string_view keywords, int target,
                           std::vector<uint32_t> pages, size_t contextChars)
    : m_store(store),
      m_keywords(keywords),
      m_target(target),
      m_pages(std::move(pages)),
      m_context(contextChars) {}

// Requires a page to be left and all pending lines to be handed out, since they are dropped here;
// Fill checks both first.
void CConcordance::ReadNextPage() {
    m_pending.clear();
    m_pendingNext = 0;
    const uint32_t entry = m_pages[m_nextPage];
    if (m_text.Render(m_store, entry, m_keywords, m_target)) {
        AppendPageLines(m_text, uint32_t(m_nextPage), entry, m_context, m_pending);
    } else {
        ++m_unreadable;
    }
    // Advances for an unreadable page too; otherwise Fill would ask for the same page forever.
    ++m_nextPage;
}

// With maxLines 50 and pages of 30 and 40 lines, the first call takes 30 and 20, and the next
// starts with the 20 left over. A page without lines just sends the loop on to the next one, so
// AtEnd can still be false when the following call returns 0.
size_t CConcordance::Fill(std::vector<ConcordanceLine>& out, size_t maxLines) {
    size_t added = 0;
    while (added < maxLines) {
        if (m_pendingNext == m_pending.size()) {
            if (m_nextPage == m_pages.size()) break;
            ReadNextPage();
            continue;
        }
        const size_t n = std::min(maxLines - added, m_pending.size() - m_pendingNext);
        std::move(m_pending.begin() + ptrdiff_t(m_pendingNext),
                  m_pending.begin() + ptrdiff_t(m_pendingNext + n), std::back_inserter(out));
        m_pendingNext += n;
        added += n;
    }
    return added;
}

void CConcordance::FillAll(std::vector<ConcordanceLine>& out) {
    while (Fill(out, size_t(-1)) > 0) {
    }
}

namespace {

// The characters of a UTF-8 text in reverse order, each still in UTF-8:
// compared byte by byte it compares code points from the end backwards.
std::string ReversedChars(std::string_view text) {
    // Whole characters are copied from the front of the text to the back of the result, their
    // bytes kept in order: 61 E4 B9 8B becomes E4 B9 8B 61. Continuation bytes, 10xxxxxx, stay
    // with the byte before them.
    std::string reversed(text.size(), '\0');
    size_t to = text.size();
    for (size_t i = 0; i < text.size();) {
        size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
        to -= n;
        reversed.replace(to, n, text.substr(i, n));
        i += n;
    }
    return reversed;
}

}  // namespace

void SortConcordance(std::vector<ConcordanceLine>& lines, ConcordanceOrder order) {
    const auto made = [](const ConcordanceLine& a, const ConcordanceLine& b) {
        return std::tie(a.result, a.position, a.anchor) < std::tie(b.result, b.position, b.anchor);
    };
    // The left contexts turned round once, for the context orders.
    std::vector<std::string> outwards;
    if (order == ConcordanceOrder::kLeft || order == ConcordanceOrder::kRight) {
        outwards.reserve(lines.size());
        for (const ConcordanceLine& line : lines) outwards.push_back(ReversedChars(line.left));
    }
    // Every order falls back on made, because std::sort does not itself preserve the sequence of
    // equal lines.
    const auto before = [&](uint32_t x, uint32_t y) {
        const ConcordanceLine& a = lines[x];
        const ConcordanceLine& b = lines[y];
        if (order == ConcordanceOrder::kPosition && a.docIndex != b.docIndex) return a.docIndex < b.docIndex;
        if (order == ConcordanceOrder::kLeft || order == ConcordanceOrder::kRight) {
            const std::string_view aLeft = outwards[x], bLeft = outwards[y];
            // All parts are held as string_view so that both branches of the conditional below
            // yield the same tuple type.
            const std::string_view aHit = a.hit, bHit = b.hit, aRight = a.right, bRight = b.right;
            const bool byLeft = order == ConcordanceOrder::kLeft;
            const auto first = byLeft ? std::tie(aLeft, aHit, aRight) : std::tie(aRight, aHit, aLeft);
            const auto second = byLeft ? std::tie(bLeft, bHit, bRight) : std::tie(bRight, bHit, bLeft);
            if (const auto c = first <=> second; c != 0) return c < 0;
        }
        return made(a, b);
    };
    // Sort line numbers, then move each line once.
    std::vector<uint32_t> ranked(lines.size());
    for (size_t i = 0; i < ranked.size(); ++i) ranked[i] = uint32_t(i);
    // The lines must stay in place during the sort, since before looks up both lines and outwards
    // by the original number.
    std::sort(ranked.begin(), ranked.end(), before);
    std::vector<ConcordanceLine> sorted;
    sorted.reserve(lines.size());
    for (uint32_t i : ranked) sorted.push_back(std::move(lines[i]));
    lines.swap(sorted);
}
