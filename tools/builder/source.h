// A source of a collection as the writer reads it: the catalog and the
// variant groups up front, the pages volume by volume, so that a build never
// needs the whole text in memory.
//
// Usage:
//   std::string error;
//   std::unique_ptr<CSource> source = OpenSource(root, error);
//   VolumePages volume;
//   for (size_t v = 0; source && v < source->VolumeRecords().size(); ++v)
//       if (!source->ReadVolume(v, volume, error)) ...;
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/builder/collectionwriter.h"

// The pages of one volume as read from the source.
struct VolumePages {
    std::vector<CollectionPage> pages;  // named, numbered, in order; at least one
    uint64_t textBytes = 0;             // bytes of source text read for them
    std::vector<std::string> warnings;  // "file:line: ..." for things built as they are
};

class CSource {
public:
    virtual ~CSource() = default;

    // Catalog records in document order. docID, docNo and curFileName are left
    // 0: they follow from the pages (AddVolumeToCatalog).
    const std::vector<CatalogEntry>& Records() const { return m_records; }
    // The catalog record (index into Records()) of each volume, in document order.
    const std::vector<size_t>& VolumeRecords() const { return m_volumeRecords; }
    // "yitizi.txt": class g is group g.
    const std::vector<std::vector<uint32_t>>& VariantGroups() const { return m_variantGroups; }
    // What opening the source skipped or guessed ("file: ..."); the build goes on.
    const std::vector<std::string>& Warnings() const { return m_warnings; }

    // Reads volume v. Safe to call from several threads for different volumes,
    // and again for a volume read before (the answer is the same).
    virtual bool ReadVolume(size_t v, VolumePages& out, std::string& error) const = 0;

protected:
    std::vector<CatalogEntry> m_records;
    std::vector<size_t> m_volumeRecords;
    std::vector<std::vector<uint32_t>> m_variantGroups;
    std::vector<std::string> m_warnings;
};

// Opens the source folder: the layout is recognised from what it holds (our
// category folders, Kanseki Repository clones, or both side by side). Null
// with a message naming the file and line when it is not usable.
std::unique_ptr<CSource> OpenSource(const std::filesystem::path& root, std::string& error);

// Refuses an output folder inside the source folder (a later build of the
// source would read the collection as texts) or the source inside the output
// folder (which the build replaces).
bool CheckBuildFolders(const std::filesystem::path& source, const std::filesystem::path& output,
                       std::string& error);

// Counts the pages of a volume into its catalog record and the records above
// it: the first volume of a record gives its docID and curFileName.
// firstEntry is the entry of the volume's first page, counted from 0.
void AddVolumeToCatalog(std::vector<CatalogEntry>& records, size_t volumeRecord, uint32_t firstEntry,
                        const std::vector<CollectionPage>& pages);
