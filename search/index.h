// The full-text index of one kind, with the page store, the variant table and
// the result set of the last query.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "search/postingcursor.h"
#include "search/querysyntax.h"
#include "search/varianttable.h"
#include "store/filelist.h"
#include "store/pagepositions.h"  // CharToSlot, kTermBufferUnits, kStarGap
#include "text/openproblem.h"

// Index kinds (file base name suffix): 0 whole text, 1 "_desc" (annotations), 2 "_content" (main text).
enum IndexKind { kIndexWhole = 0, kIndexDesc = 1, kIndexContent = 2 };

inline constexpr int kSlotCount = 100000;
inline constexpr int kFirstVariantSlot = 88065;
inline constexpr int kMaxVariantGroups = kSlotCount - kFirstVariantSlot;  // 11935
inline constexpr int kMaxFormsPerWord = 4096;  // highlight forms of one word

// Number of words of a query (split at U+0020 and U+3000), 0 when it is empty
// or holds a character below U+0100 the syntax (search/querysyntax.h) cannot take.
int CountKeywords(std::u16string_view query);

// kNone when SearchAll / SearchAny will search the query.
QueryProblem CheckQuery(std::u16string_view query);

class MappedFile;

class CIndex {
public:
    CIndex();
    virtual ~CIndex();
    CIndex(const CIndex&) = delete;
    CIndex& operator=(const CIndex&) = delete;

    // 1 on success; 0 after reporting "データを開けませんでした。" and closing.
    // Opening maps the index files and reads only the page store's header:
    // what a search needs is read, checked and kept when it is first used.
    int Open(const std::filesystem::path& folder, std::string_view name, int kind);
    void Close();
    bool IsOpen() const;
    // Why the last Open failed (kNone after a successful one).
    const OpenProblem& GetOpenProblem() const { return m_openProblem; }

    // The page store's scrambling byte (kept across Open and Close).
    void SetStoreMask(uint8_t mask) { m_fileList.SetMask(mask); }

    // The page store, forwarded.
    bool GetEntrySize(uint32_t entry, uint32_t& size) { return m_fileList.GetEntrySize(entry, size); }
    bool ReadEntry(uint32_t entry, uint8_t* buffer) { return m_fileList.ReadEntry(entry, buffer); }
    bool ReadEntry(uint32_t entry, std::string& bytes) { return m_fileList.ReadEntry(entry, bytes); }
    bool FindEntryByPage(uint32_t start, int32_t page, int32_t& entry) {
        return m_fileList.FindEntryByPage(start, page, entry);
    }
    int32_t GetTotal() const { return m_fileList.GetTotal(); }
    CFileList& FileList() { return m_fileList; }

    // A result page with its hits marked; target is the panel's search target
    // (0 whole, 1 main text, 2 annotations). With useVariants every written form
    // of the keywords is highlighted. Keywords that CheckQuery refuses mark
    // nothing: html is the page as stored.
    int RenderPage(uint32_t entry, std::string& html, std::u16string_view keywords, int target,
                   bool useVariants);

    // Variant table "yitizi.txt" of the folder; false (table empty) when it cannot be read.
    bool LoadVariantTable(const std::filesystem::path& folder);
    // Open leaves the table of its folder to be loaded by the first of these
    // that needs it (a search or render with variants, VariantGroups).
    bool FoldVariant(uint32_t cp, int32_t& slot) const;
    // The distinct keywords the renderer would see for the whole-query expansion,
    // in the same order, at most kMaxFormsPerWord forms per word.
    std::vector<std::u16string> ExpandVariants(std::u16string_view text) const;
    const std::vector<std::vector<uint32_t>>& VariantGroups() const;

    // One term's entries (rising) and hit counts; a term longer than
    // kTermBufferUnits units finds nothing (CheckQuery refuses it). With within
    // (rising entries), the lookup may leave out entries that are not among
    // them. Keeps scratch state in the index: one lookup at a time.
    void MatchTerm(std::u16string_view term, bool useVariants, std::vector<uint32_t>& entries,
                   std::vector<uint32_t>& counts, const std::vector<uint32_t>* within = nullptr) const;
    // How long the term's shortest list is (in blocks); 0 when it has no hits.
    uint64_t TermCost(std::u16string_view term, bool useVariants) const;
    // How many distinct blocks the slot's chain can enter (0: none, or its
    // first block lies outside the data file): a measure of the list's length
    // and the most blocks a cursor over it reads. Worked out on first use and kept.
    uint32_t ChainBlocks(int32_t slot) const;
    // Whether every record of the slot's list reads without fault (checked once, then kept).
    bool IsSoundList(int32_t slot) const;

    // The entries where the two terms ("?" allowed, no "*") stand near each
    // other, at most distance positions between them, in either order (see
    // store/nearmarks.h), and the places marked on each. within as in MatchTerm.
    void MatchNear(std::u16string_view first, std::u16string_view second, uint32_t distance, bool useVariants,
                   std::vector<uint32_t>& entries, std::vector<uint32_t>& counts,
                   const std::vector<uint32_t>* within = nullptr) const;

    // The keyword text the renderer marks for a query (RenderPage, the
    // concordance): its plain words, with useVariants every written form of
    // them; its near pairs in the renderer's form (store/nearmarks.h); words
    // that pages must not hold mark nothing. Empty when CheckQuery refuses it.
    std::u16string MarkedKeywordText(std::u16string_view query, bool useVariants) const;

    // "and" / "or" queries (search/querysyntax.h): "and" keeps the pages that
    // hold every word and near pair, "or" those that hold any; then pages that
    // hold a "-" word are left out. Hits add up over the words and pairs found.
    // Spaces of the query are rewritten to U+3000 in place.
    // False when the query is rejected (CheckQuery): the result set is unchanged.
    // True when it was searched; SearchProblem() then tells whether the answer stands.
    bool SearchAll(std::u16string& query, bool useVariants);
    bool SearchAny(std::u16string& query, bool useVariants);
    // Why the last search could not answer (kNone: its result set is the answer).
    // Before answering, a search checks what its answer rests on, cheaply: once per
    // Open, the data file against the blocks the header's link table describes and
    // the page store against its list header (CFileList::CheckSizes); and every
    // posting list it reads, which must not break off or leave the data file. A
    // search on an index that did not open gets the reason it did not. A search
    // that meets damage answers nothing: its result set is empty. Word the problem
    // for users with SearchProblemMessage.
    const OpenProblem& SearchProblem() const { return m_searchProblem; }

    const std::vector<uint32_t>& GetResultEntries() const { return m_resultEntries; }
    const std::vector<uint32_t>& GetResultCounts() const { return m_resultCounts; }
    int GetResultCount() const { return m_nResultEntries; }

    // Whether term lookups note and use skip points (on by default; off shows
    // what reading every record costs).
    void KeepSkipPoints(bool keep) {
        m_bKeepSkipPoints = keep;
        m_skipPoints.clear();
    }
    bool KeepsSkipPoints() const { return m_bKeepSkipPoints; }
    // Whether a term whose two shortest lists are of like length is looked up
    // by merging those lists (on by default; off: by the leapfrog every other
    // term takes, with the same result).
    void MergeLikeLists(bool merge) { m_bMergeLikeLists = merge; }
    bool MergesLikeLists() const { return m_bMergeLikeLists; }

    // Read access for the checker and tests.
    uint32_t FirstBlock(int slot) const;
    uint32_t LastEntry(int slot) const;
    const PostingData& Postings() const { return m_postings; }
    // Places the cursor before the first record of the slot; false when the slot has no postings.
    // With keepSkipPoints the cursor notes and uses the slot's skip points,
    // which the index keeps until it closes.
    bool StartCursor(int32_t slot, PostingCursor& cursor, bool keepSkipPoints = false) const;
    uint32_t BlockCount() const { return m_nBlocks; }
    uint64_t DataSize() const;
    const uint8_t* Data() const { return m_pData; }
    const uint32_t* NextBlocks() const { return m_pNextBlock; }

private:
    enum MergeMode { kReplace, kUnion, kIntersect };
    // narrow: the word need only be looked for among the entries of the result set.
    void SearchTerm(std::u16string_view word, MergeMode mode, bool useVariants, bool narrow = false);
    // Union: entries new to the result set are appended in the word's order.
    void MergeUnion(const std::vector<uint32_t>& entries, const std::vector<uint32_t>& counts);
    void MergeUnionSparse(const std::vector<uint32_t>& entries, const std::vector<uint32_t>& counts);
    bool Search(std::u16string& query, bool useVariants, bool any);
    // Splits the query into words and merges their lists into the result set.
    void RunQuery(std::u16string& query, const ParsedQuery& parsed, bool useVariants, bool any);
    // A query that uses the syntax ("-word", "A~B").
    void RunItems(const std::vector<QueryItem>& items, bool useVariants, bool any);
    // One word's or pair's entries and counts into m_wordEntries, m_wordCounts.
    void MatchItem(const QueryItem& item, bool useVariants, const std::vector<uint32_t>* within);
    // Merges m_wordEntries, m_wordCounts into the result set.
    void MergeWord(MergeMode mode);
    bool MapHeaderFile(const std::filesystem::path& path);
    // The sizes of the open files against their headers; kNone when they agree.
    OpenProblem CheckFileSizes();
    // Empties the result set: the search met damage.
    void Refuse(OpenProblem problem);
    int FirstGroupOf(uint32_t cp) const;

    CFileList m_fileList;
    std::unique_ptr<MappedFile> m_pMapping;
    std::unique_ptr<MappedFile> m_pHeaderMapping;
    // The header's tables, in the mapping (or, on a big-endian machine, in
    // m_headerCopy): A first blocks, B and C (kept, not consulted), D last
    // entries, and the block links.
    const uint32_t* m_pNextBlock = nullptr;
    const uint8_t* m_pAuxLong = nullptr;
    const uint8_t* m_pAuxShort = nullptr;
    const uint32_t* m_pFirstBlock = nullptr;
    const uint32_t* m_pLastEntry = nullptr;
    std::vector<uint32_t> m_headerCopy;
    const uint8_t* m_pData = nullptr;
    uint32_t m_nBlocks = 0;
    PostingData m_postings;
    OpenProblem m_openProblem;
    std::filesystem::path m_headerPath;
    std::filesystem::path m_dataPath;
    bool m_bSizesChecked = false;
    OpenProblem m_sizeProblem;
    OpenProblem m_searchProblem;
    // The word a lookup found broken (UTF-8), empty while none did; set by MatchTerm.
    mutable std::string m_brokenWord;
    // ChainLength by first block, for the lists looked at so far.
    mutable std::unordered_map<uint32_t, uint32_t> m_chainBlocks;
    // By slot; filled by term lookups (about one byte per record of the lists they walked).
    mutable std::unordered_map<int32_t, SkipPoints> m_skipPoints;
    bool m_bKeepSkipPoints = true;
    bool m_bMergeLikeLists = true;
    std::vector<uint32_t> m_resultEntries;
    std::vector<uint32_t> m_resultCounts;
    // Scratch of the query: one word's result and the set an "and" keeps.
    std::vector<uint32_t> m_wordEntries;
    std::vector<uint32_t> m_wordCounts;
    std::vector<uint32_t> m_keptEntries;
    std::vector<uint32_t> m_keptCounts;
    int m_nResultEntries = 0;
    // Where each entry stands in the result set during one union merge, by entry
    // number; a mark counts only with the stamp of the current merge.
    struct Place {
        uint32_t stamp = 0;
        uint32_t index = 0;
    };
    std::vector<Place> m_placeOf;
    uint32_t m_placeStamp = 0;
    // The variant groups of the folder last opened, read when first needed.
    mutable CVariantTable m_variants{size_t(kMaxVariantGroups)};
};
