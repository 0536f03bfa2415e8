// Parallel passages (類似箇所): the pages of a collection that share a passage
// approximately, with variant characters, characters left out or added,
// punctuation and notes in between, ranked by how much of it they share in
// order.
//
// Seeds come from the index: every page that holds enough of the passage's
// character pairs (bigrams) is a candidate. Each candidate page is then
// aligned with the passage (similar/alignment.h); its best stretch is listed
// when its score reaches the cut-off.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "similar/alignment.h"

class CIndex;
class CFileList;

// Whether a character takes part in a passage: one the index holds that is not
// punctuation (full-width forms, CJK symbols and vertical forms).
bool IsPassageChar(uint32_t cp);

inline constexpr size_t kMinPassageChars = 8;

struct SimilarOptions {
    bool useVariants = true;
    // The range: entries first .. last (page-store entries, from 0).
    uint32_t firstEntry = 0;
    uint32_t lastEntry = UINT32_MAX;
    // The passage's own page, left out (-1: none).
    int64_t skipEntry = -1;
    size_t maxResults = 200;
    // Pages aligned at most, those sharing most pairs first.
    size_t maxCandidates = 3000;
    // Set by another thread to stop early (the matches found so far stand).
    const std::atomic<bool>* cancel = nullptr;
};

struct SimilarMatch {
    uint32_t entry = 0;
    int32_t score = 0;    // the alignment's score
    int32_t percent = 0;  // score against the passage's own (every character the same), at most 100
    // The stretch of the page, by index position (store/pagepositions.h).
    uint32_t firstPosition = 0;
    uint32_t lastPosition = 0;
    std::vector<AlignedColumn> columns;
};

struct SimilarResult {
    std::vector<SimilarMatch> matches;  // best first; equal scores in page order
    size_t passageChars = 0;            // characters taking part
    int32_t cutoff = 0;                 // the score a stretch needs
    size_t candidates = 0;              // pages aligned
    bool tooShort = false;              // fewer than kMinPassageChars characters take part
    bool cancelled = false;
};

// The score a stretch needs for a passage of n characters: as many points as
// half its characters matched (at least 4 of them, at most 12) would give.
int32_t SimilarCutoff(size_t passageChars);

class CSimilarSearch {
public:
    // index: open on the whole text (kIndexWhole); it is read, not changed, but
    // its scratch state is used: one search at a time.
    explicit CSimilarSearch(CIndex& index) : m_index(index) {}

    SimilarResult Find(std::u16string_view passage, const SimilarOptions& options);

    // The characters of a stored page that take part, in text order.
    void PageUnits(uint32_t entry, bool useVariants, std::vector<AlignUnit>& units);
    // The characters of a text that take part.
    std::vector<AlignUnit> TextUnits(std::u16string_view text, bool useVariants) const;
    // The text of a page as a passage: its characters that take part.
    std::u16string PageText(uint32_t entry);

private:
    int32_t KeyOf(uint32_t cp, bool useVariants) const;

    CIndex& m_index;
    std::string m_page;
    std::string m_name;
};

// The page of a match as the reader shows it: the matching stretch marked.
// The number of anchors (marks); -1 when the page cannot be read.
int RenderSimilarPage(CFileList& store, const SimilarMatch& match, std::string& html);
