/*
 * Opens a folder as a list of parts, either those a manifest names or the folder itself as the
 * single part, and loads each part's catalog and indexes on first use. Open only fills the part
 * list and creates one PartState per part, so a broken part does not stop the others from opening.
 * Catalog and Index load under per-part locks and record failures through Note, which Problem and
 * PartOpenProblem read back later.
 */
#include "library/library.h"

#include <system_error>

#include "catalog/contentsmodel.h"
#include "library/manifest.h"
#include "search/index.h"
#include "text/reporter.h"

namespace fs = std::filesystem;

namespace {

constexpr int kIndexKinds = 3;

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

// Each catalog and each index kind has its own mutex, so loading one does not hold up the others.
// The tried flags are set before the attempt, so a failed load is not repeated until the folder is
// opened again. problemMutex is taken last, inside a load lock, and nothing else is locked while
// it is held.
struct CLibrary::PartState {
    std::mutex catalogMutex;
    bool catalogTried = false;
    std::unique_ptr<CContentsModel> catalog;
    std::mutex indexMutex[kIndexKinds];
    bool indexTried[kIndexKinds] = {};
    std::unique_ptr<CIndex> index[kIndexKinds];
    mutable std::mutex problemMutex;
    OpenProblem problem;
    std::string message;  // the problem in words, naming the part
};

CLibrary::CLibrary() = default;
CLibrary::~CLibrary() = default;

bool CLibrary::Open(const fs::path& folder, uint8_t mask, std::string& error) {
    // Earlier parts go first, so a failed Open leaves the library empty rather than showing the
    // previous folder.
    Close();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error = Utf8(folder) + (fs::exists(folder, ec) ? ": not a folder" : ": no such folder");
        return false;
    }
    m_folder = folder;
    m_mask = mask;
    if (IsLibraryFolder(folder)) {
        LibraryManifestTag manifest;
        if (!ReadManifest(folder, manifest, error, ManifestContents::kParts)) {
            Close();
            return false;
        }
        m_isLibrary = true;
        m_name = manifest.name.empty() ? Utf8(folder.filename()) : manifest.name;
        for (const LibraryPartTag& tag : manifest.parts)
            m_parts.push_back({tag.folder, tag.name, folder / tag.folder});
    } else {
        fs::path name = folder.filename();
        if (name.empty()) name = folder.parent_path().filename();  // "dir/"
        m_name = Utf8(name);
        m_parts.push_back({m_name, m_name, folder});
    }
    // m_states runs parallel to m_parts. The states sit behind pointers because their mutexes
    // cannot be moved when the vector grows.
    for (size_t i = 0; i < m_parts.size(); ++i) m_states.push_back(std::make_unique<PartState>());
    return true;
}

void CLibrary::Close() {
    // Ends the life of every catalog and index handed out. No lock is taken here, so other calls
    // must have finished and each LibraryIndex must be gone, since it took over a lock on a mutex
    // destroyed here.
    m_states.clear();
    m_parts.clear();
    m_folder.clear();
    m_name.clear();
    m_isLibrary = false;
}

const LibraryPart& CLibrary::Part(size_t part) const {
    return m_parts.at(part);
}

std::optional<size_t> CLibrary::FindPart(std::string_view folder) const {
    for (size_t i = 0; i < m_parts.size(); ++i) {
        if (m_parts[i].folder == folder) return i;
    }
    return std::nullopt;
}

const CContentsModel* CLibrary::Catalog(size_t part) {
    // at() throws for a bad part number; m_parts has the same length, so the plain indexing
    // further down is in range.
    PartState& state = *m_states.at(part);
    std::lock_guard lock(state.catalogMutex);
    if (!state.catalogTried) {
        state.catalogTried = true;
        auto model = std::make_unique<CContentsModel>();
        ReportCapture capture;
        if (model->Load(m_parts[part].path / "quvo.dir")) {
            state.catalog = std::move(model);
            // A catalog with damaged records still loads; what it said is the part's problem.
            if (!capture.Messages().empty()) Note(part, {}, capture.Messages().front());
        } else {
            Note(part, model->GetLoadProblem(), {});
        }
    }
    // Null after a failed load, on this call and later ones. The model is not replaced once
    // loaded, so the pointer outlives the lock and lasts until Close.
    return state.catalog.get();
}

LibraryIndex CLibrary::Index(size_t part, int kind) {
    PartState& state = *m_states.at(part);
    // An unknown kind gives an empty result, while a bad part number throws.
    if (kind < 0 || kind >= kIndexKinds) return {};
    std::unique_lock lock(state.indexMutex[kind]);
    if (!state.indexTried[kind]) {
        state.indexTried[kind] = true;
        auto index = std::make_unique<CIndex>();
        index->SetStoreMask(m_mask);
        ReportCapture capture;  // the open failure is the part's problem, worded below
        if (index->Open(m_parts[part].path, "Index", kind) == 1)
            state.index[kind] = std::move(index);
        else
            Note(part, index->GetOpenProblem(), {});
    }
    CIndex* index = state.index[kind].get();
    if (!index) return {};
    // The lock moves into the result, so a second caller wanting the same part and kind waits
    // until the first lets go of it.
    return LibraryIndex(std::move(lock), index);
}

std::string CLibrary::Problem(size_t part) const {
    const PartState& state = *m_states.at(part);
    {
        std::lock_guard lock(state.problemMutex);
        if (!state.message.empty()) return state.message;
    }
    // Nothing noted yet, perhaps because nothing was loaded; a missing folder is still reported,
    // without being stored.
    std::error_code ec;
    if (!fs::is_directory(m_parts[part].path, ec))
        return "「" + m_parts[part].name + "」（" + m_parts[part].folder + "）のフォルダ " +
               Utf8(m_parts[part].path) + " がありません。";
    return {};
}

OpenProblem CLibrary::PartOpenProblem(size_t part) const {
    const PartState& state = *m_states.at(part);
    {
        std::lock_guard lock(state.problemMutex);
        // A damaged catalog that still loaded leaves only a message, so Problem can return text
        // where this returns no problem.
        if (state.problem) return state.problem;
    }
    std::error_code ec;
    if (!fs::is_directory(m_parts[part].path, ec)) return ProblemOpening(m_parts[part].path);
    return {};
}

void CLibrary::NoteProblem(size_t part, const OpenProblem& problem) {
    if (problem) Note(part, problem, {});
}

void CLibrary::Note(size_t part, const OpenProblem& problem, const std::string& message) {
    PartState& state = *m_states.at(part);
    const LibraryPart& info = m_parts[part];
    const std::string who = "「" + info.name + "」（" + info.folder + "）";
    std::error_code ec;
    std::string text;
    OpenProblem kept = problem;
    // A missing folder takes precedence over the problem passed in, since it explains whatever
    // failed to open inside it.
    if (!fs::is_directory(info.path, ec)) {
        kept = ProblemOpening(info.path);
        text = who + "のフォルダ " + Utf8(info.path) + " がありません。";
    } else if (!message.empty()) {
        text = who + "：" + message;
    } else {
        text = who + "の" + DescribeOpenProblem(problem);
    }
    std::lock_guard lock(state.problemMutex);
    // The first problem stays. If the catalog fails and then an index does, the part goes on
    // reporting the catalog.
    if (!state.message.empty()) return;
    state.problem = kept;
    state.message = text;
}
