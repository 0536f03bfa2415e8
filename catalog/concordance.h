// Keyword in context: every hit of every page of a search result in one line,
// left context, the hit, right context, cut from the page as the reader
// shows it. Lines are made page by page on demand, so that a view can show
// the first ones at once and a long result can be stopped at any time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/searchresults.h"
#include "store/pagetext.h"
#include "store/renderer.h"

class CFileList;
class CIndex;

inline constexpr size_t kDefaultContextChars = 20;

struct ConcordanceLine {
    uint32_t result = 0;    // the page's place in the list the concordance was made for
    uint32_t docIndex = 0;  // page-store entry, from 0
    uint32_t position = 0;  // of the hit in the page's text, in characters
    int32_t anchor = 0;     // opens the page at the hit ("#%04d")
    std::string left;       // UTF-8, up to the context width each side
    std::string hit;
    std::string right;
    bool leftCut = false;   // the page's text goes on before left
    bool rightCut = false;  // ... and after right
    std::string pageTitle;  // the page's own title (CPageText::Title), where its printed label stands
};

// The keyword text the renderer marks for a search, as CIndex::RenderPage
// passes it on (CIndex::MarkedKeywordText): with useVariants every written form
// of each word, near pairs in the renderer's form; empty for keywords a search
// refuses (CheckQuery), which mark nothing.
std::u16string MarkedKeywordText(const CIndex& index, std::u16string_view keywords, bool useVariants);

// The page-store entries of result records, in their order.
std::vector<uint32_t> ResultEntries(std::span<const SearchNodeTag> results);

class CConcordance {
public:
    // pages: the result's entries in the order the lines should follow.
    // keywords: MarkedKeywordText of the search; target: 0 whole text, 1 main
    // text, 2 annotations. The store is read while lines are made; whoever
    // else uses it must wait (a second CFileList on the same files may run
    // beside it).
    CConcordance(CFileList& store, std::u16string_view keywords, int target, std::vector<uint32_t> pages,
                 size_t contextChars = kDefaultContextChars);

    // Appends up to maxLines further lines in page order, within a page in
    // text order; returns how many it appended (0 at the end).
    size_t Fill(std::vector<ConcordanceLine>& out, size_t maxLines);
    // Every remaining line.
    void FillAll(std::vector<ConcordanceLine>& out);
    bool AtEnd() const { return m_nextPage == m_pages.size() && m_pendingNext == m_pending.size(); }

    // Progress: pages read so far of all pages.
    size_t PagesRead() const { return m_nextPage; }
    size_t PageCount() const { return m_pages.size(); }
    // Pages the store could not read (they give no lines).
    size_t UnreadablePages() const { return m_unreadable; }

private:
    void ReadNextPage();

    CFileList& m_store;
    RenderKeywords m_keywords;
    int m_target;
    std::vector<uint32_t> m_pages;
    size_t m_context;
    size_t m_nextPage = 0;
    size_t m_unreadable = 0;
    CPageText m_text;
    std::vector<ConcordanceLine> m_pending;  // lines of the page read last
    size_t m_pendingNext = 0;
};

// The lines of one page, as a concordance makes them.
void AppendPageLines(const CPageText& text, uint32_t result, uint32_t docIndex, size_t contextChars,
                     std::vector<ConcordanceLine>& out);

enum class ConcordanceOrder {
    kResult,    // the order the lines were made in
    kLeft,      // left context read from the hit outwards, then the hit, then the right context
    kRight,     // right context, then the hit, then the left context from the hit outwards
    kPosition,  // where the hit stands in the collection
};

// Characters compare by code point, which for CJK ideographs is radical and
// stroke order; lines that compare equal keep the order they were made in.
void SortConcordance(std::vector<ConcordanceLine>& lines, ConcordanceOrder order);
