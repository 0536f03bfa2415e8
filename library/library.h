// An open library: the parts named by its manifest, or one plain collection
// taken as a library of one part, so that callers have one code path for both.
// A part's catalog and indexes are opened when first used; a part that is
// missing or damaged says so through Problem(part) while the others stay usable.
//
// Usage:
//   CLibrary library;
//   std::string error;
//   if (!library.Open(folder, 0x5A, error)) ...;       // error names the folder
//   for (size_t p = 0; p < library.PartCount(); ++p) library.Part(p).name;
//   const CContentsModel* catalog = library.Catalog(p);  // null: Problem(p)
//   if (LibraryIndex index = library.Index(p, kIndexWhole)) index->RenderPage(...);
//
// Thread safety: every member but Open and Close may be called from any
// thread. A part's index of one kind serves one user at a time: Index() waits
// while another thread holds it (a search holds each part's index while it
// searches that part, a fraction of a second).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/openproblem.h"

class CIndex;
class CContentsModel;

struct LibraryPart {
    std::string folder;          // the part's folder name (one plain collection: its own folder's name)
    std::string name;            // what the user sees, UTF-8 ("經部 1")
    std::filesystem::path path;  // the collection folder
};

// Exclusive use of one part's index of one kind while the object lives. Empty
// (false) when the index could not be opened: the library's Problem(part) says why.
class LibraryIndex {
public:
    LibraryIndex() = default;
    LibraryIndex(std::unique_lock<std::mutex> lock, CIndex* index)
        : m_lock(std::move(lock)), m_index(index) {}
    explicit operator bool() const { return m_index != nullptr; }
    CIndex* operator->() const { return m_index; }
    CIndex& operator*() const { return *m_index; }

private:
    std::unique_lock<std::mutex> m_lock;
    CIndex* m_index = nullptr;
};

class CLibrary {
public:
    CLibrary();
    ~CLibrary();
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;

    // Opens folder: a library when it holds the manifest "quvo-library.json",
    // else one collection (a library of one part, the folder itself). Reads the
    // manifest only; parts open when first used. False with a message naming
    // the folder or the manifest and what is wrong (no folder, a manifest that
    // cannot be read); a folder without a manifest always opens, its problems
    // show when the part is used. mask: the page stores' scrambling byte.
    bool Open(const std::filesystem::path& folder, uint8_t mask, std::string& error);
    void Close();

    const std::filesystem::path& Folder() const { return m_folder; }
    // Whether a manifest was opened (false: one plain collection).
    bool IsLibrary() const { return m_isLibrary; }
    // The library's name: the manifest's, else the folder's name.
    const std::string& Name() const { return m_name; }
    uint8_t Mask() const { return m_mask; }

    // Parts in library order.
    size_t PartCount() const { return m_parts.size(); }
    const LibraryPart& Part(size_t part) const;
    // The part whose folder name is folder.
    std::optional<size_t> FindPart(std::string_view folder) const;

    // The part's catalog, loaded on first use and not changed after; null when
    // it cannot be loaded (Problem says why).
    const CContentsModel* Catalog(size_t part);
    // The part's index of one kind (IndexKind: kIndexWhole, kIndexDesc,
    // kIndexContent), opened on first use, held until the returned object goes.
    LibraryIndex Index(size_t part, int kind);

    // What is wrong with the part as far as it has been used, in Japanese,
    // naming the part ("「經部 2」（KR1-2）の…"); empty while nothing is known
    // to be wrong. A part whose folder is missing says so; otherwise the first
    // problem met opening its catalog or an index or searching it.
    std::string Problem(size_t part) const;
    // The same as the core found it (kNone while nothing is), for callers
    // that word it themselves; a missing folder is kMissing of the folder.
    OpenProblem PartOpenProblem(size_t part) const;
    // Records what a use of the part met (a search's CIndex::SearchProblem):
    // the first problem of a part is kept.
    void NoteProblem(size_t part, const OpenProblem& problem);

private:
    struct PartState;
    // Keeps the part's first problem; message, when given, words it instead of problem.
    void Note(size_t part, const OpenProblem& problem, const std::string& message);

    std::filesystem::path m_folder;
    bool m_isLibrary = false;
    std::string m_name;
    uint8_t m_mask = 0x5A;
    std::vector<LibraryPart> m_parts;
    std::vector<std::unique_ptr<PartState>> m_states;
};
