#include "tools/builder/source.h"

#include <algorithm>
#include <atomic>
#include <future>

#include "tools/builder/sourcereader.h"

namespace fs = std::filesystem;

std::unique_ptr<CSource> OpenSource(const fs::path& root, std::string& error) {
    return OpenFolderSource(root, error);
}

namespace {

// The path made absolute, its links resolved as far as it exists, without a trailing "/".
fs::path Resolved(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec).lexically_normal();
    return resolved.has_filename() ? resolved : resolved.parent_path();
}

// Whether inner is folder or lies inside it.
bool IsInside(const fs::path& inner, const fs::path& folder) {
    const fs::path a = Resolved(inner), b = Resolved(folder);
    return std::mismatch(b.begin(), b.end(), a.begin(), a.end()).first == b.end();
}

}  // namespace

bool CheckBuildFolders(const fs::path& source, const fs::path& output, std::string& error) {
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
        if (entry.docNo == 0 && !pages.empty()) {
            entry.docID = firstEntry + 1;
            entry.curFileName = uint16_t(pages.front().pageNumber);
        }
        entry.docNo += uint32_t(pages.size());
        if (entry.level <= 1) break;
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
    content.records = source->Records();
    content.variantGroups = source->VariantGroups();
    const std::vector<size_t>& volumeRecords = source->VolumeRecords();
    const size_t count = volumeRecords.size();

    // Volumes are parsed on two threads; the first failing volume in order is reported.
    std::vector<VolumePages> parsed(count);
    std::vector<std::string> errors(count);
    std::atomic<size_t> next{0}, done{0};
    auto work = [&](bool reporting) {
        for (size_t v; (v = next++) < count;) {
            source->ReadVolume(v, parsed[v], errors[v]);
            ++done;
            if (reporting && progress) progress({BuildPhase::kReading, done, count});
        }
    };
    std::future<void> helper = std::async(std::launch::async, work, false);
    work(true);
    helper.get();
    if (progress) progress({BuildPhase::kReading, count, count});
    for (size_t v = 0; v < count; ++v) {
        if (!errors[v].empty()) {
            error = errors[v];
            return false;
        }
        AddVolumeToCatalog(content.records, volumeRecords[v], uint32_t(content.pages.size()),
                           parsed[v].pages);
        for (CollectionPage& page : parsed[v].pages) content.pages.push_back(std::move(page));
        stats.textBytes += parsed[v].textBytes;
        for (std::string& warning : parsed[v].warnings) stats.warnings.push_back(std::move(warning));
        ++stats.volumes;
        parsed[v] = {};
    }
    return true;
}
