/*
 * Turns a source into one collection or into a library, a folder of parts with a manifest.
 * BuildSource chooses by the estimated number of records, by a real count when that is close, and
 * turns to a library when the writer finds a collection too large. CPartBuilds then builds the
 * planned parts on worker threads, and they go into a fresh folder through ReplaceFolder or, by
 * UpdateLibrary, into an existing library. The list of parts can grow during CPartBuilds::Run, as
 * a part that is too large is halved, so names, manifest and report are made after Run has
 * returned.
 */
#include "tools/builder/librarybuilder.h"

#include <stdio.h>  // renameat2
#if defined(__linux__)
#include <fcntl.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "library/manifest.h"
#include "tools/builder/interruption.h"
#include "tools/builder/libraryplan.h"
#include "tools/builder/source.h"
#include "tools/builder/textutil.h"

namespace fs = std::filesystem;

namespace {

// Bumped when the writer's output for the same source changes: libraries
// built before are then built anew.
constexpr int kBuilderGeneration = 1;

// Opens the units of a part as a source of their own and writes it into dir.
bool BuildPart(const fs::path& root, const SourceListing& listing, const std::vector<size_t>& units,
               const fs::path& dir, const WriteOptions& write, BuildSummary& summary, uint64_t& records,
               std::string& error) {
    SourceScope scope;
    scope.all = false;
    scope.checkTexts = false;  // the pass over the pages does
    std::set<fs::path> clones;
    for (size_t u : units) {
        const SourceUnit& unit = listing.units[u];
        if (unit.kind == SourceUnit::Kind::kBook) {
            scope.books.insert(unit.folder);
        } else {
            scope.texts.insert(unit.textId);
            // Texts may share a folder. The set lets it through the first time only, and the
            // vector keeps the order of the units: three texts of one folder add one entry.
            if (clones.insert(unit.folder).second) scope.clones.push_back(unit.folder);
        }
    }
    std::unique_ptr<CSource> source = OpenSource(root, error, scope);
    if (!source) {
        summary.warnings.clear();
        return false;
    }
    records = source->Records().size();
    WriteOptions options = write;
    // The folder is itself temporary, or lies in one, and the caller moves it into place, so the
    // part needs no replacement step of its own. BuildShare counts on the single pass set below.
    options.atomic = false;
    options.onePass = true;
    // After a failure, summary.tooLarge tells Work whether halving the part can help.
    return WriteCollection(*source, dir, options, error, &summary);
}

// The share of a part's build (in one pass) done at a progress report: the
// volumes read and their pages written, then the indexes.
double BuildShare(const BuildProgress& p) {
    // A total of zero counts as done, which avoids dividing by it. With 50 of 200 done the share
    // is 0.225 while volumes are read and 0.925 during the indexes.
    const double done = p.total ? double(p.done) / double(p.total) : 1.0;
    return p.phase == BuildPhase::kIndexes ? 0.9 + 0.1 * done : 0.9 * done;
}

// What a finished build leaves for the manifest and the report. Kept parts have no entry, and
// Summarize tells them from built ones by that.
struct PartResult {
    BuildSummary summary;
    uint64_t records = 0;
};

// Builds the parts marked for building, several at once, each within its
// share of the memory cap. A part that proves too large for a collection
// (its text was larger than guessed) is cut in two and both are built.
class CPartBuilds {
public:
    // Root, listing, options and parts are held by reference and must outlive this object. The
    // workers call dirFor without the lock, possibly several at once, but call used with m_mutex
    // held.
    CPartBuilds(const fs::path& root, const SourceListing& listing, const SourceBuildOptions& options,
                std::vector<PlannedPart>& parts, std::function<bool(const std::string&, fs::path&, std::string&)> dirFor,
                std::function<bool(const std::string&)> used)
        : m_root(root), m_listing(listing), m_options(options), m_parts(parts), m_dirFor(std::move(dirFor)),
          m_used(std::move(used)) {}

    // Queues the marked parts, starts the workers and waits for them; with nothing to build it
    // succeeds at once. Meant for a single call, as queue, totals and error are not reset.
    bool Run(std::string& error) {
        std::vector<std::pair<uint64_t, std::string>> jobs;
        for (const PlannedPart& part : m_parts) {
            if (!part.build) continue;
            // The queue holds folder names rather than pointers, because halving a part inserts
            // into m_parts and can move its elements.
            jobs.push_back({Bytes(part.units), part.folder});
            m_progress.bytesTotal += jobs.back().first;
        }
        // The largest first: the last ones to end are then short.
        std::stable_sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (auto& job : jobs) m_queue.push_back(std::move(job.second));
        m_progress.partsTotal = m_queue.size();
        // hardware_concurrency may return 0 when it cannot tell, hence the lower bound of one.
        unsigned parallel = m_options.parallel ? m_options.parallel : std::max(1u, std::thread::hardware_concurrency());
        // Eight cores and three parts give three workers. The number stays fixed, so a lone part
        // that gets halved has both halves built one after the other. An empty queue gives 0 and
        // returns before the division below.
        parallel = unsigned(std::min<size_t>(parallel, m_queue.size()));
        if (parallel == 0) return true;
        // An even share for the whole run: a cap of 1024 MB with 8 workers gives 128 MB each, also
        // while some of them are idle.
        m_memory = std::max<uint64_t>(m_options.write.memoryBytes / parallel, 1);
        // Sized before the threads start, since each worker writes to the entry of its own number.
        m_running.assign(parallel, {0, 0.0});
        std::vector<std::thread> workers;
        for (unsigned w = 0; w < parallel; ++w) workers.emplace_back([this, w] { Work(w); });
        for (std::thread& worker : workers) worker.join();
        if (!m_error.empty()) error = m_error;
        return m_error.empty();
    }

    // Both maps are keyed by part folder and returned without locking, so read them only after Run
    // has returned.
    const std::map<std::string, PartResult>& Results() const { return m_results; }
    const std::map<std::string, fs::path>& Dirs() const { return m_dirs; }

private:
    uint64_t Bytes(const std::vector<size_t>& units) const {
        uint64_t bytes = 0;
        for (size_t u : units) bytes += m_listing.units[u].bytes;
        return bytes;
    }

    // Call with m_mutex held once workers run, and drop the pointer before anything is inserted
    // into m_parts.
    PlannedPart* Find(const std::string& folder) {
        for (PlannedPart& part : m_parts)
            if (part.folder == folder) return &part;
        return nullptr;
    }

    // Adds the shares of the parts under way to a copy, so m_progress itself counts finished parts
    // only: 1000 bytes at share 0.25 add 250. The callback runs under the mutex, so reports come
    // one at a time.
    void Report() {  // m_mutex held
        if (!m_options.libraryProgress) return;
        LibraryProgress p = m_progress;
        for (const auto& [bytes, share] : m_running) p.bytesDone += uint64_t(double(bytes) * share);
        m_options.libraryProgress(p);
    }

    // Keeps the first message only. Builds under way see m_cancel through their write options, and
    // the wake-up lets idle workers leave.
    void Fail(const std::string& error) {  // m_mutex held
        if (m_error.empty()) m_error = error;
        m_cancel = true;
        m_changed.notify_all();
    }

    // The loop of one worker: it takes a part under the lock, builds it without the lock, then
    // locks again to file the result, halve the part or fail.
    void Work(unsigned worker) {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // An empty queue is not the end while another worker is busy, since that one may halve
            // its part and queue two more. Only when nobody is busy can no work appear.
            m_changed.wait(lock, [&] { return !m_queue.empty() || m_busy == 0 || m_cancel; });
            if (m_cancel || m_queue.empty()) return;
            const std::string folder = m_queue.front();
            m_queue.pop_front();
            // A copy, because another worker may insert into m_parts while this one builds without
            // the lock.
            const std::vector<size_t> units = Find(folder)->units;
            const uint64_t bytes = Bytes(units);
            ++m_busy;
            m_running[worker] = {bytes, 0.0};
            lock.unlock();

            fs::path dir;
            std::string error;
            PartResult result;
            bool ok = m_dirFor(folder, dir, error);
            if (ok) {
                WriteOptions write = m_options.write;
                write.memoryBytes = m_memory;
                write.cancel = &m_cancel;
                write.progress = [&](const BuildProgress& p) {
                    // Runs while this worker has released its own lock on m_mutex; locking here
                    // would deadlock otherwise.
                    std::lock_guard<std::mutex> guard(m_mutex);
                    m_running[worker].second = BuildShare(p);
                    Report();
                };
                ok = BuildPart(m_root, m_listing, units, dir, write, result.summary, result.records, error);
            }

            lock.lock();
            --m_busy;
            // Cleared before the report below, or the part's bytes would count twice, once as
            // running and once as done.
            m_running[worker] = {0, 0.0};
            if (ok) {
                m_results[folder] = std::move(result);
                m_dirs[folder] = dir;
                ++m_progress.partsDone;
                m_progress.bytesDone += bytes;
                Report();
            } else if (result.summary.tooLarge && units.size() > 1 && !m_cancel) {
                // Guessed too small: two halves, the first in this part's folder.
                auto [first, second] = HalveUnits(m_listing, units);
                // The name is the group's code with the first free number: with -1 and -2 in use
                // it ends in -3. Both callers' m_used also reserves a name it reports as free, so
                // two halvings cannot get the same one.
                const std::string folder2 = NewPartFolder(m_listing.units[second.front()].groupCode, m_used);
                m_taken.insert(folder2);
                PlannedPart& part = *Find(folder);
                part.units = std::move(first);
                // The second half goes right behind the first, which keeps m_parts in source order
                // for the names and the manifest. The position is worked out first, as the
                // insertion can invalidate the reference part.
                const size_t at = size_t(&part - m_parts.data()) + 1;
                m_parts.insert(m_parts.begin() + long(at), PlannedPart{folder2, {}, std::move(second), true});
                m_queue.push_front(folder2);
                // Pushed last and so taken first. The folder is built a second time, and dirFor
                // clears what the first try left there.
                m_queue.push_front(folder);
                // One part became two, while bytesTotal stays right because the halves hold the
                // same units.
                ++m_progress.partsTotal;
            } else if (!m_cancel) {
                // A part of a single unit that is too large ends here too, as it cannot be cut.
                // Errors that follow a cancellation are not recorded.
                Fail(error);
            }
            // Needed after each outcome: waiting workers must see new halves in the queue, or that
            // m_busy has dropped to zero.
            m_changed.notify_all();
        }
    }

    const fs::path& m_root;
    const SourceListing& m_listing;
    const SourceBuildOptions& m_options;
    std::vector<PlannedPart>& m_parts;
    std::function<bool(const std::string&, fs::path&, std::string&)> m_dirFor;
    std::function<bool(const std::string&)> m_used;
    std::set<std::string> m_taken;
    uint64_t m_memory = 0;

    // Guards the fields below and, while workers run, m_parts. m_memory is set before they start
    // and needs no lock.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_queue;  // folders of parts to build
    // Parts taken from the queue whose outcome is not filed yet; while it is above zero the queue
    // may still grow.
    size_t m_busy = 0;
    // Atomic because running builds read it through a pointer, without the lock.
    std::atomic<bool> m_cancel{false};
    std::string m_error;
    LibraryProgress m_progress;
    std::vector<std::pair<uint64_t, double>> m_running;  // per worker: bytes of its part, share done
    std::map<std::string, PartResult> m_results;
    std::map<std::string, fs::path> m_dirs;
};

// The manifest of the parts: sources from the listing, sizes from their
// builds or, for kept parts, from the previous manifest.
LibraryManifestTag Manifest(const fs::path& output, const SourceListing& listing, const SourceBuildOptions& options,
                            const std::vector<PlannedPart>& parts, const std::map<std::string, PartResult>& results,
                            const LibraryManifestTag* previous) {
    LibraryManifestTag manifest;
    fs::path absolute = fs::absolute(output);
    // A path with a trailing separator has an empty last component: /data/lib/ becomes /data/lib,
    // and the name is lib.
    if (absolute.filename().empty()) absolute = absolute.parent_path();
    manifest.name = PathUtf8(absolute.filename());
    manifest.settings = LibrarySettings(options);
    for (const PlannedPart& part : parts) {
        LibraryPartTag tag{part.folder, part.name, PartSources(listing, part.units), 0, 0};
        // The build comes first: a rebuilt part keeps its folder, so the previous manifest may
        // list it too, with outdated sizes.
        if (auto it = results.find(part.folder); it != results.end()) {
            tag.pages = it->second.summary.pages;
            tag.records = uint32_t(it->second.records);
        } else if (previous) {
            for (const LibraryPartTag& old : previous->parts)
                if (old.folder == part.folder) tag.pages = old.pages, tag.records = old.records;
        }
        manifest.parts.push_back(std::move(tag));
    }
    return manifest;
}

// Relies on manifest.parts having the order of parts, as Manifest makes it. Walking the parts, not
// the results, gives library order whichever worker finished first. Pages and records include kept
// parts; text bytes and warnings come from built ones only.
void Summarize(const std::vector<PlannedPart>& parts, const std::map<std::string, PartResult>& results,
               const LibraryManifestTag& manifest, SourceBuildReport& report) {
    report.library = true;
    report.parts = parts.size();
    for (size_t p = 0; p < parts.size(); ++p) {
        report.pages += manifest.parts[p].pages;
        report.records += manifest.parts[p].records;
        auto it = results.find(parts[p].folder);
        if (it == results.end()) {
            report.kept.push_back(parts[p].folder);
            continue;
        }
        report.built.push_back(parts[p].folder);
        report.builtNames.push_back(parts[p].name);
        const BuildSummary& summary = it->second.summary;
        report.textBytes += summary.textBytes;
        report.warnings.insert(report.warnings.end(), summary.warnings.begin(), summary.warnings.end());
    }
}

// Swaps two folders at once where the system can; else through a third
// name, which a later build puts back should this one end in between.
bool SwapFolders(const fs::path& a, const fs::path& b, std::error_code& ec) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
    // These two mean that the kernel or file system lacks the exchange, so the renames below take
    // over. Other errors are real failures.
    if (errno != EINVAL && errno != ENOSYS) {
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
#endif
    // Three renames: b steps aside, a becomes b, and the old b takes the name a. Between the first
    // two, b does not exist.
    const fs::path aside = OldFolderFor(b);
    fs::rename(b, aside, ec);
    if (ec) return false;
    fs::rename(a, b, ec);
    if (ec) {
        std::error_code ignored;
        // A separate error code, so that ec still tells the caller why the second rename failed.
        fs::rename(aside, b, ignored);
        return false;
    }
    fs::rename(aside, a, ec);
    return !ec;
}

// Folders that builds of parts left inside the library, of processes that
// no longer run: removed, or put back where a part is missing.
void RemoveStalePartFolders(const fs::path& library) {
    std::error_code ec;
    std::set<std::string> parts;
    for (const auto& item : fs::directory_iterator(library, ec)) {
        const std::string name = item.path().filename().string();
        for (const char* kind : {".new-", ".old-"}) {
            const size_t at = name.rfind(kind);
            // Takes the part's name from between the leading dot and the last marker: .A-1.new-77
            // gives A-1. The test at > 1 rejects names with nothing in between, such as .new-77.
            if (name.size() > 1 && name[0] == '.' && at != std::string::npos && at > 1)
                parts.insert(name.substr(1, at - 1));
        }
    }
    // Works from the collected names, so a part whose own folder is missing is handled too, and
    // the directory is not changed while it is being listed.
    for (const std::string& part : parts) RemoveStaleBuildFolders(library / part);
}

bool RemoveScratch(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    // The folder leaves the list after its deletion; the other order would leave a moment when it
    // is on disk but unlisted. A folder listed twice, as after a halving, loses both entries.
    return ChangeScratchFolders([&](std::vector<fs::path>& scratch) { std::erase(scratch, folder); });
}

// Updates a library in place: the changed parts are built into temporary
// folders inside it, then swapped in with the new manifest at once.
bool UpdateLibrary(const fs::path& root, const fs::path& output, const SourceListing& listing,
                   const SourceBuildOptions& options, const LibraryManifestTag& previous, LibraryPlan plan,
                   SourceBuildReport& report, std::string& error) {
    auto dirFor = [&](const std::string& folder, fs::path& dir, std::string& message) {
        dir = NewFolderFor(output / folder);
        bool made = false;
        std::error_code ec;
        // Creating the folder and listing it are one change, so that an interruption cannot fall
        // between them.
        if (!ChangeScratchFolders([&](std::vector<fs::path>& folders) {
                fs::remove_all(dir, ec);
                // create_directories also returns false for a folder that already exists, so the
                // removal before it is needed when a halved part is built again.
                made = fs::create_directories(dir, ec);
                if (made) folders.push_back(dir);
            })) {
            message = "interrupted";
            return false;
        }
        if (!made) {
            message = "cannot create " + dir.string() + ": " + ec.message();
            return false;
        }
        return true;
    };
    std::set<std::string> onDisk;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(output, ec)) onDisk.insert(item.path().filename().string());
    std::set<std::string> folders;
    for (const PlannedPart& part : plan.parts) folders.insert(part.folder);
    for (const LibraryPartTag& part : previous.parts) folders.insert(part.folder);
    // A name is taken if it is planned, was in the previous manifest, even for a part about to go,
    // or lies in the library folder for whatever reason.
    auto used = [&](const std::string& folder) { return folders.count(folder) || onDisk.count(folder); };

    CPartBuilds builds(root, listing, options, plan.parts, dirFor, [&](const std::string& folder) {
        if (used(folder)) return true;
        folders.insert(folder);
        return false;
    });
    if (!builds.Run(error)) {
        // Goes by plan.parts, which by now includes halves, because Dirs() lacks the parts whose
        // builds did not finish.
        for (const PlannedPart& part : plan.parts)
            if (part.build) RemoveScratch(NewFolderFor(output / part.folder));
        return false;
    }
    // Halving may have added parts, so the numbers in the names are given anew, before the
    // manifest and the report copy them.
    NameParts(listing, plan.parts);
    const LibraryManifestTag manifest = Manifest(output, listing, options, plan.parts, builds.Results(), &previous);
    Summarize(plan.parts, builds.Results(), manifest, report);
    report.updated = true;
    std::set<std::string> kept;
    for (const PlannedPart& part : plan.parts) kept.insert(part.folder);
    for (const LibraryPartTag& part : previous.parts)
        if (!kept.count(part.folder)) report.removed.push_back(part.folder);
    // The manifest can differ with no part built or removed, for instance after the library folder
    // was renamed; then only the manifest is written.
    if (builds.Dirs().empty() && report.removed.empty() && manifest == previous) return true;

    // The new parts and the manifest go in at once: an interruption waits,
    // and a failure puts back what was moved.
    std::vector<fs::path> garbage;
    bool committed = false;
    const bool ran = ChangeScratchFolders([&](std::vector<fs::path>& all) {
        std::vector<std::pair<fs::path, fs::path>> swapped, moved;  // temporary folder, part folder
        // Exchanged parts are exchanged back and moved ones renamed back, which returns the new
        // parts to their temporary folders, where the cleanup at the end looks for them.
        auto undo = [&] {
            std::error_code ignored;
            for (auto& [temp, target] : swapped) SwapFolders(temp, target, ignored);
            for (auto& [temp, target] : moved) fs::rename(target, temp, ignored);
        };
        for (const auto& [folder, dir] : builds.Dirs()) {
            const fs::path target = output / folder;
            std::error_code ec2;
            if (fs::exists(target, ec2)) {
                if (SwapFolders(dir, target, ec2)) {
                    swapped.push_back({dir, target});
                    continue;
                }
            } else {
                fs::rename(dir, target, ec2);
                if (!ec2) {
                    moved.push_back({dir, target});
                    continue;
                }
            }
            error = "cannot move the new part into " + target.string() + ": " + ec2.message();
            undo();
            return;
        }
        // Comes after the parts are in place and is the last step whose failure undoes the update;
        // what follows only tidies up.
        if (!WriteManifest(output, manifest, error)) {
            undo();
            return;
        }
        committed = true;
        // These temporary names no longer exist. Those of swapped parts stay listed until the old
        // parts they now hold are deleted.
        for (auto& [temp, target] : moved) std::erase(all, temp);
        for (auto& [temp, target] : swapped) garbage.push_back(temp);  // now the part as it was
        for (const std::string& folder : report.removed) {
            // Removed parts are only renamed here and deleted after the change, which keeps the
            // time an interruption has to wait short.
            const fs::path gone = NewFolderFor(output / folder);
            std::error_code ignored;
            fs::rename(output / folder, gone, ignored);
            if (!ignored) {
                all.push_back(gone);
                garbage.push_back(gone);
            }
        }
    });
    if (!ran) error = "interrupted";
    // Outside the change above, since RemoveScratch makes a change of its own.
    for (const fs::path& folder : garbage) RemoveScratch(folder);
    if (!committed) {
        for (const auto& [folder, dir] : builds.Dirs()) RemoveScratch(dir);
        return false;
    }
    return true;
}

}  // namespace

// Compared as a whole with the text in the manifest, so even rewording the format causes a new
// build. A partRecords of 0 is written as kMaxRecords, which makes leaving it out and giving that
// number the same. Memory and parallelism are left out, so changing them rebuilds nothing.
std::string LibrarySettings(const SourceBuildOptions& options) {
    char text[160];
    std::snprintf(text, sizeof text, "quvo-build %d, mask %02X, name width %d, part records %llu",
                  kBuilderGeneration, options.write.mask, options.write.nameLength,
                  (unsigned long long)(options.partRecords ? options.partRecords : kMaxRecords));
    return text;
}

bool BuildSource(const fs::path& source, const fs::path& output, const SourceBuildOptions& options,
                 SourceBuildReport& report, std::string& error) {
    report = {};
    if (!CheckBuildFolders(source, output, error)) return false;
    const uint64_t limit = options.partRecords ? std::min<uint64_t>(options.partRecords, kMaxRecords) : kMaxRecords;

    // A source that fits one collection is one, as it always was; its
    // reader's messages are the ones to give.
    SourceListing listing;
    bool plain = !ListSource(source, listing, error);
    std::vector<size_t> all(listing.units.size());
    for (size_t u = 0; u < all.size(); ++u) all[u] = u;
    const uint64_t estimate = plain ? 0 : EstimateSize(listing, all).records;
    if (!plain) plain = estimate <= limit;
    // With a limit of 1000, an estimate of 1500 is settled by opening the source and counting,
    // while 2500 goes straight to a library.
    if (!plain && estimate <= 2 * limit) {  // juan without text take no record: count them
        SourceScope whole;
        whole.maxRecords = SIZE_MAX;
        std::string ignored;
        std::unique_ptr<CSource> opened = OpenSource(source, ignored, whole);
        plain = opened && opened->Records().size() <= limit;
    }
    if (plain) {
        std::unique_ptr<CSource> opened = OpenSource(source, error);
        if (!opened) return false;
        BuildSummary summary;
        if (WriteCollection(*opened, output, options.write, error, &summary)) {
            report.parts = 1;
            report.pages = summary.pages;
            report.records = opened->Records().size();
            report.textBytes = summary.textBytes;
            report.variantGroups = opened->VariantGroups().size();
            report.variantsNote = opened->VariantsNote();
            report.warnings = std::move(summary.warnings);
            return true;
        }
        // Only a collection that is too large gets a second chance as a library, and only if units
        // were listed, since there is nothing to cut otherwise.
        if (!summary.tooLarge || listing.units.empty()) {
            report.warnings = std::move(summary.warnings);
            return false;
        }
        error.clear();  // more pages or page store than one collection holds: a library
    }

    std::vector<std::vector<uint32_t>> variantGroups;  // what every part gets
    // Read for the report, and so that a table that cannot be read stops the build before any part
    // is begun.
    if (!ReadSourceVariants(source, variantGroups, report.variantsNote, error)) return false;
    report.variantGroups = variantGroups.size();

    PartLimits limits;
    limits.records = limit;
    LibraryManifestTag previous;
    std::string ignored;
    // If one of these fails, the library is built anew through ReplaceFolder.
    const bool update = IsLibraryFolder(output) && ReadManifest(output, previous, ignored) &&
                        previous.settings == LibrarySettings(options);
    if (update) {
        // Must come before the listing and the plan: a part put back here can then be kept instead
        // of rebuilt, and removed leftovers block no names.
        RemoveStaleBuildFolders(output);
        RemoveStalePartFolders(output);
        std::set<std::string> onDisk;
        std::error_code ec;
        for (const auto& item : fs::directory_iterator(output, ec)) onDisk.insert(item.path().filename().string());
        // The first callback keeps new folders off names on disk. The second has a part with
        // unchanged sources built again when its folder is not a complete collection.
        LibraryPlan plan = PlanLibrary(
            listing, limits, &previous, [&](const std::string& folder) { return onDisk.count(folder) > 0; },
            [&](const std::string& folder) { return IsCompleteCollection(output / folder); });
        return UpdateLibrary(source, output, listing, options, previous, std::move(plan), report, error);
    }

    LibraryPlan plan = PlanLibrary(listing, limits, nullptr);
    return ReplaceFolder(
        output,
        [&](const fs::path& dir, std::string& message) {
            std::set<std::string> folders;
            for (const PlannedPart& part : plan.parts) folders.insert(part.folder);
            auto dirFor = [&](const std::string& folder, fs::path& partDir, std::string&) {
                partDir = dir / folder;
                std::error_code ec;
                // Clears what the first try left when a part that proved too large is built again
                // as a half.
                fs::remove_all(partDir, ec);
                return true;
            };
            CPartBuilds builds(source, listing, options, plan.parts, dirFor, [&](const std::string& folder) {
                // One insertion both tests and reserves the name. Planned names suffice here, as
                // the library starts in a fresh folder.
                return !folders.insert(folder).second;
            });
            if (!builds.Run(message)) return false;
            NameParts(listing, plan.parts);
            // Given output, not dir: the manifest takes the library's name from the path, and dir
            // is only temporary.
            const LibraryManifestTag manifest = Manifest(output, listing, options, plan.parts, builds.Results(), nullptr);
            Summarize(plan.parts, builds.Results(), manifest, report);
            return WriteManifest(dir, manifest, message);
        },
        error);
}
