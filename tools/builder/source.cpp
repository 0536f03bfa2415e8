/*
 * Opens a source folder of either layout, or of both side by side, and gives the builder one
 * CSource, a listing of units or the whole content in memory. OpenSource and ListSource both split
 * the root's folders with FindClones and put the category folders before the clones;
 * CCombinedSource then joins the opened parts by shifting their record indexes. ReadSource parses
 * the volumes on two threads, then adds them to the catalog in order through AddVolumeToCatalog.
 * The default variant table is a global without a lock that opening and listing both read, so it
 * has to be set before either.
 */
#include "tools/builder/source.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <set>
#include <sstream>

#include "tools/builder/kanriposource.h"
#include "tools/builder/sourcereader.h"
#include "tools/builder/textutil.h"

namespace fs = std::filesystem;

namespace {

fs::path g_defaultVariants;

bool ReadVariantFile(const fs::path& path, std::vector<std::vector<uint32_t>>& groups, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A failed open leaves in failed, so one test after the copy is enough. An empty file fails
    // only the text stream and reaches ParseVariants as empty text.
    if (!in) {
        error = path.string() + ": cannot be read";
        return false;
    }
    return ParseVariants(text.str(), path.string(), groups, error);
}

// Several sources as one: their records one after the other, their volumes in that order.
class CCombinedSource : public CSource {
public:
    // The variant groups come from the caller and those of the parts are not merged, because the
    // parts share one root and so one table.
    CCombinedSource(std::vector<std::unique_ptr<CSource>> parts,
                    std::vector<std::vector<uint32_t>> variantGroups, std::string variantsNote)
        : m_parts(std::move(parts)) {
        for (size_t p = 0; p < m_parts.size(); ++p) {
            const CSource& part = *m_parts[p];
            const size_t offset = m_records.size();
            m_records.insert(m_records.end(), part.Records().begin(), part.Records().end());
            for (size_t v = 0; v < part.VolumeRecords().size(); ++v) {
                // A part counts its records from 0, so they move up by the records before it:
                // after a part of 10 records, the next part's record 3 becomes 13.
                m_volumeRecords.push_back(offset + part.VolumeRecords()[v]);
                m_volumeOf.push_back({p, v});
            }
            m_warnings.insert(m_warnings.end(), part.Warnings().begin(), part.Warnings().end());
        }
        m_variantGroups = std::move(variantGroups);
        m_variantsNote = std::move(variantsNote);
    }

    bool ReadVolume(size_t v, VolumePages& out, std::string& error) const override {
        // v must be below VolumeRecords().size(). Nothing is changed here, so calls from several
        // threads are as independent as the parts' own ReadVolume allows.
        auto [part, local] = m_volumeOf[v];
        return m_parts[part]->ReadVolume(local, out, error);
    }

private:
    std::vector<std::unique_ptr<CSource>> m_parts;
    std::vector<std::pair<size_t, size_t>> m_volumeOf;  // part and its own volume number
};

}  // namespace

void SetDefaultVariantTable(const fs::path& file) {
    g_defaultVariants = file;
}

bool ReadSourceVariants(const fs::path& root, std::vector<std::vector<uint32_t>>& groups, std::string& note,
                        std::string& error) {
    groups.clear();
    note.clear();
    std::error_code ec;
    const fs::path own = root / "variants.txt";
    // A table of the source's own that cannot be read is an error, not a reason to fall back to
    // the default. The note stays empty, which marks the groups as the source's own.
    if (fs::exists(own, ec)) return ReadVariantFile(own, groups, error);
    // Without a table of its own a source would get no variants at all, and searches
    // with variants would quietly find only the form typed.
    if (g_defaultVariants.empty() || !fs::is_regular_file(g_defaultVariants, ec)) {
        note = "the source has no variants.txt" +
               (g_defaultVariants.empty() ? std::string() : " and " + g_defaultVariants.string() + " is missing") +
               ": the collection has no variant groups";
        // Having no table at all is still a success: groups is empty and the note tells the user
        // why.
        return true;
    }
    if (!ReadVariantFile(g_defaultVariants, groups, error)) return false;
    note = "the source has no variants.txt: variant groups from quvo's table " + g_defaultVariants.string();
    return true;
}

namespace {

// The clone folders of a source, sorted, and whether other folders (our
// categories) lie beside them.
std::vector<fs::path> FindClones(const fs::path& root, bool& otherFolders) {
    std::vector<fs::path> clones;
    otherFolders = false;
    std::error_code ec;
    // When the root is itself a clone its subfolders are not looked at, and otherFolders stays
    // false.
    if (IsKanripoFolder(root)) {
        clones.push_back(root);
        return clones;
    }
    std::vector<fs::path> folders;
    for (const auto& item : fs::directory_iterator(root, ec)) {
        const std::string name = item.path().filename().string();
        // Hidden folders such as .git count neither as clones nor as other folders, so they alone
        // never make a source look mixed.
        if (!name.empty() && name[0] != '.' && item.is_directory(ec)) folders.push_back(item.path());
    }
    // One char per folder, not vector<bool>: the bits of a vector<bool> share bytes, and threads
    // writing neighbouring results would race.
    std::vector<char> isClone(folders.size());  // a repository of 9,400 texts: on all cores
    ForEachOnCores(folders.size(), [&](size_t f) { isClone[f] = IsKanripoFolder(folders[f]); });
    for (size_t f = 0; f < folders.size(); ++f) {
        if (isClone[f])
            clones.push_back(std::move(folders[f]));
        else
            otherFolders = true;
    }
    // Directory iteration has no fixed order; sorting makes the order the same from run to run.
    std::sort(clones.begin(), clones.end());
    return clones;
}

// Some books and texts of a source, found where the listing found them: the
// categories of the books and the clone folders of the texts, nothing else.
std::unique_ptr<CSource> OpenScope(const fs::path& root, std::string& error, const SourceScope& scope) {
    std::vector<std::unique_ptr<CSource>> parts;
    std::vector<std::vector<uint32_t>> variantGroups;
    std::string variantsNote;
    if (!scope.books.empty()) {
        std::set<fs::path> categories;
        for (const fs::path& book : scope.books) categories.insert(book.parent_path());
        // Takes the place that isClone has in OpenSource: a predicate for the folders to leave
        // out, here each one that holds no wanted book.
        auto other = [&](const fs::path& folder) { return !categories.count(folder); };
        parts.push_back(OpenFolderSource(root, error, other, scope));
        if (!parts.back()) return nullptr;
        // With books in the scope, the folder source supplies the groups and note for the texts
        // too; with texts alone they are read directly below.
        variantGroups = parts.back()->VariantGroups();
        variantsNote = parts.back()->VariantsNote();
    } else if (!ReadSourceVariants(root, variantGroups, variantsNote, error)) {
        return nullptr;
    }
    if (!scope.texts.empty()) {
        bool otherFolders = false;
        // Clone folders given in the scope spare a scan of the whole root, which would test each
        // folder in it.
        parts.push_back(OpenKanripoSource(scope.clones.empty() ? FindClones(root, otherFolders) : scope.clones,
                                          error, scope));
        if (!parts.back()) return nullptr;
    }
    return std::make_unique<CCombinedSource>(std::move(parts), std::move(variantGroups), std::move(variantsNote));
}

}  // namespace

std::unique_ptr<CSource> OpenSource(const fs::path& root, std::string& error, const SourceScope& scope) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        error = root.string() + ": not a source folder";
        return nullptr;
    }
    if (!scope.all) return OpenScope(root, error, scope);
    // Kanseki Repository clones: the root itself, or folders in it beside our category folders.
    bool otherFolders = false;
    std::vector<fs::path> clones = FindClones(root, otherFolders);
    // Also taken when the root holds no folders at all, so the folder reader decides what to say
    // about an empty source.
    if (clones.empty()) return OpenFolderSource(root, error, {}, scope);

    // Our categories first, in their own order, then the repository's branches.
    std::vector<std::unique_ptr<CSource>> parts;
    std::vector<std::vector<uint32_t>> variantGroups;
    std::string variantsNote;
    if (otherFolders) {
        auto isClone = [&](const fs::path& folder) {
            // Plain path comparison is enough if the folder reader builds its paths from the same
            // root, as FindClones did.
            return std::find(clones.begin(), clones.end(), folder) != clones.end();
        };
        parts.push_back(OpenFolderSource(root, error, isClone, scope));
        if (!parts.back()) return nullptr;
        variantGroups = parts.back()->VariantGroups();
        variantsNote = parts.back()->VariantsNote();
    } else if (!ReadSourceVariants(root, variantGroups, variantsNote, error)) {
        return nullptr;
    }
    parts.push_back(OpenKanripoSource(clones, error, scope));
    if (!parts.back()) return nullptr;
    return std::make_unique<CCombinedSource>(std::move(parts), std::move(variantGroups), std::move(variantsNote));
}

bool ListSource(const fs::path& root, SourceListing& listing, std::string& error) {
    listing = {};
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        error = root.string() + ": not a source folder";
        return false;
    }
    bool otherFolders = false;
    std::vector<fs::path> clones = FindClones(root, otherFolders);
    // The same choice as in OpenSource: without clones the folder layout is listed even if no
    // other folder was seen. Books enter listing.units before texts, matching the order of the
    // parts there.
    if (clones.empty() || otherFolders) {
        auto isClone = [&](const fs::path& folder) {
            return std::find(clones.begin(), clones.end(), folder) != clones.end();
        };
        if (!ListFolderUnits(root, isClone, listing.units, error)) return false;
    }
    if (!clones.empty() && !ListKanripoUnits(root, clones, listing.units, error)) return false;
    // The table is chosen as in ReadSourceVariants, the source's own first. The "quvo:" prefix on
    // the default's fingerprint makes a switch between the two show as a change, even if name,
    // size and time agree.
    const fs::path variants = root / "variants.txt";
    if (fs::exists(variants, ec)) {
        listing.variantsFingerprint = FilesFingerprint(root, {"variants.txt"});
    } else if (!g_defaultVariants.empty() && fs::is_regular_file(g_defaultVariants, ec)) {
        // Parts built with quvo's own table are built again when that table changes.
        listing.variantsFingerprint =
            "quvo:" + FilesFingerprint(g_defaultVariants.parent_path(), {g_defaultVariants.filename().string()});
    }
    return true;
}

// The contents are not read, so an edit that keeps both size and modification time goes unnoticed.
// The order of files matters, since the hash runs on from one to the next.
std::string FilesFingerprint(const fs::path& folder, const std::vector<std::string>& files, uint64_t* bytes) {
    // FNV-1a over each file's name, size and modification time.
    uint64_t hash = 0xcbf29ce484222325ull, total = 0;
    auto mix = [&](const void* data, size_t size) {
        for (size_t k = 0; k < size; ++k) hash = (hash ^ static_cast<const uint8_t*>(data)[k]) * 0x100000001b3ull;
    };
#if defined(__linux__)
    // One call for both, relative to the folder (a listing of the whole repository makes 190,000).
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    for (const std::string& name : files) {
        uint64_t size = 0;
        int64_t time = 0;
#if defined(__linux__)
        struct stat info {};
        // A file that cannot be examined counts with size 0 and time 0 instead of failing, so its
        // disappearance still changes the fingerprint.
        if (dir >= 0 && ::fstatat(dir, name.c_str(), &info, 0) == 0) {
            size = uint64_t(info.st_size);
            // Seconds and nanoseconds in one number: 5 s and 20 ns give 5000000020.
            time = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        }
#else
        std::error_code ec;
        const fs::path file = folder / fs::u8path(name);
        size = fs::file_size(file, ec);
        if (ec) size = 0;
        time = int64_t(fs::last_write_time(file, ec).time_since_epoch().count());
#endif
        // The + 1 takes in the terminating null, which marks where the name ends.
        mix(name.data(), name.size() + 1);
        mix(&size, sizeof size);
        mix(&time, sizeof time);
        total += size;
    }
#if defined(__linux__)
    if (dir >= 0) ::close(dir);
#endif
    if (bytes) *bytes = total;
    char text[64];
    // Two files of 100 and 50 bytes give "2:150:" and 16 hex digits. The longest result, 20 + 1 +
    // 20 + 1 + 16 characters and the null, fits in 64.
    std::snprintf(text, sizeof text, "%zu:%llu:%016llx", files.size(), (unsigned long long)total,
                  (unsigned long long)hash);
    return text;
}

namespace {

// The path made absolute, its links resolved as far as it exists, without a trailing "/".
fs::path Resolved(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec).lexically_normal();
    // A path ending in "/" has an empty last component that would spoil the comparison in
    // IsInside; parent_path turns "/a/b/" into "/a/b".
    return resolved.has_filename() ? resolved : resolved.parent_path();
}

// Whether inner is folder or lies inside it.
bool IsInside(const fs::path& inner, const fs::path& folder) {
    const fs::path a = Resolved(inner), b = Resolved(folder);
    // Compares whole components: "/data/src/out" is inside "/data/src", but "/data/src2" is not.
    // Inner is inside when folder's components run out first or both end together.
    return std::mismatch(b.begin(), b.end(), a.begin(), a.end()).first == b.end();
}

}  // namespace

bool CheckBuildFolders(const fs::path& source, const fs::path& output, std::string& error) {
    // Equal folders count as inside, so this first test refuses them as well.
    if (IsInside(output, source)) {
        error = output.string() + ": the collection cannot be written inside the source folder " +
                source.string();
        return false;
    }
    if (IsInside(source, output)) {
        error = output.string() + ": the collection would replace the folder that holds the source " +
                source.string();
        return false;
    }
    return true;
}

void AddVolumeToCatalog(std::vector<CatalogEntry>& records, size_t volumeRecord, uint32_t firstEntry,
                        const std::vector<CollectionPage>& pages) {
    // The volume's record, then each record above it: the nearest one before
    // it of a lower level.
    size_t r = volumeRecord;
    for (;;) {
        CatalogEntry& entry = records[r];
        // A docNo of 0 means no pages are counted yet, so only the first volume with pages sets
        // the start. Volumes must therefore be added in document order. With firstEntry 10 the
        // docID is 11, as it counts from 1.
        if (entry.docNo == 0 && !pages.empty()) {
            entry.docID = firstEntry + 1;
            entry.curFileName = uint16_t(pages.front().pageNumber);
        }
        entry.docNo += uint32_t(pages.size());
        if (entry.level <= 1) break;
        // Walks back over siblings and deeper records to the parent. With levels 1, 2, 3, 3, the
        // last record skips the other level 3 and reaches the level 2, then the level 1, and the
        // volume's pages are added to those three records.
        size_t up = r;
        while (up > 0 && records[up - 1].level >= entry.level) --up;
        if (up == 0) break;
        r = up - 1;
    }
}

bool ReadSource(const fs::path& root, CollectionContent& content, SourceStats& stats, std::string& error,
                const std::function<void(const BuildProgress&)>& progress) {
    content = {};
    stats = {};
    std::unique_ptr<CSource> source = OpenSource(root, error);
    if (!source) return false;
    stats.warnings = source->Warnings();
    content.records = source->Records();
    content.variantGroups = source->VariantGroups();
    const std::vector<size_t>& volumeRecords = source->VolumeRecords();
    const size_t count = volumeRecords.size();

    // Volumes are parsed on two threads; the first failing volume in order is reported.
    std::vector<VolumePages> parsed(count);
    std::vector<std::string> errors(count);
    std::atomic<size_t> next{0}, done{0};
    auto work = [&](bool reporting) {
        // The atomic next gives each volume to exactly one thread, which alone writes its slots in
        // parsed and errors, so they need no lock.
        for (size_t v; (v = next++) < count;) {
            // The result is judged later by errors[v], so a failing ReadVolume has to leave a
            // message.
            source->ReadVolume(v, parsed[v], errors[v]);
            ++done;
            // Only the calling thread reports, so the callback is never run from the helper.
            if (reporting && progress) progress({BuildPhase::kReading, done, count});
        }
    };
    // The launch policy forces a real thread; the default could put the work off until get(). The
    // lambda holds references to locals, so get() must come before they are used or go away.
    std::future<void> helper = std::async(std::launch::async, work, false);
    work(true);
    helper.get();
    // The helper may finish the last volume unreported, so completion is announced once more here.
    if (progress) progress({BuildPhase::kReading, count, count});
    for (size_t v = 0; v < count; ++v) {
        if (!errors[v].empty()) {
            error = errors[v];
            // Content already holds the volumes before the failing one, so a caller must discard
            // it on false.
            return false;
        }
        // Must run before the pages are appended: the current page count is the entry of the
        // volume's first page, and moving empties the pages counted here.
        AddVolumeToCatalog(content.records, volumeRecords[v], uint32_t(content.pages.size()),
                           parsed[v].pages);
        for (CollectionPage& page : parsed[v].pages) content.pages.push_back(std::move(page));
        stats.textBytes += parsed[v].textBytes;
        stats.warnings.insert(stats.warnings.end(), parsed[v].warnings.begin(), parsed[v].warnings.end());
        ++stats.volumes;
        // Frees each volume once it is merged, so its leftovers do not pile up beside the growing
        // content.
        parsed[v] = {};
    }
    return true;
}
