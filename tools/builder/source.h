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
#include <set>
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
    // Where the groups came from when the source holds no variants.txt (quvo's default
    // table, or none at all); empty when they are the source's own.
    const std::string& VariantsNote() const { return m_variantsNote; }
    // What opening the source skipped or guessed ("file: ..."); the build goes on.
    const std::vector<std::string>& Warnings() const { return m_warnings; }

    // Reads volume v. Safe to call from several threads for different volumes,
    // and again for a volume read before (the answer is the same).
    virtual bool ReadVolume(size_t v, VolumePages& out, std::string& error) const = 0;

protected:
    std::vector<CatalogEntry> m_records;
    std::vector<size_t> m_volumeRecords;
    std::vector<std::vector<uint32_t>> m_variantGroups;
    std::string m_variantsNote;
    std::vector<std::string> m_warnings;
};

// What OpenSource opens of a source folder.
struct SourceScope {
    // False: only the book folders in books (our layout) and the texts in
    // texts (Kanseki Repository IDs), as if the source held nothing else.
    bool all = true;
    std::set<std::filesystem::path> books;  // as ListSource names them (SourceUnit::folder)
    std::set<std::string> texts;
    std::vector<std::filesystem::path> clones;  // the texts' clone folders (SourceUnit::folder)
    // The catalog records each layout's reader takes before it gives up with
    // "more than 9999 catalog records".
    size_t maxRecords = kMaxRecords;
    // False: a text is checked for invalid UTF-8 when its pages are read, not
    // already when the source is opened (what names the catalog is checked
    // then all the same). For a build in one pass, which reads each text once.
    bool checkTexts = true;
};

// quvo's own variant table (the OpenCC groups the sample is built with), taken for a
// source that holds no variants.txt. Empty, as at start: such a source has no groups.
void SetDefaultVariantTable(const std::filesystem::path& file);
// The groups of root/variants.txt or, when there is none, of the default table;
// note says which table a source without variants.txt got. False with a message
// when a table cannot be read or parsed.
bool ReadSourceVariants(const std::filesystem::path& root, std::vector<std::vector<uint32_t>>& groups,
                        std::string& note, std::string& error);

// Opens the source folder: the layout is recognised from what it holds (our
// category folders, Kanseki Repository clones, or both side by side). Null
// with a message naming the file and line when it is not usable.
std::unique_ptr<CSource> OpenSource(const std::filesystem::path& root, std::string& error,
                                    const SourceScope& scope = {});

// A piece of a source that a library keeps whole in one part: a book of our
// folder layout or a Kanseki Repository text. Listed without reading any text.
struct SourceUnit {
    enum class Kind { kBook, kText };
    Kind kind = Kind::kBook;
    // Relative to the source folder, "/" between names: "01 詩經/01 國風", or
    // the clone folder of a text ("KR1h0002"; "folder/KR1h0002" when the
    // folder is named otherwise).
    std::string path;
    std::filesystem::path folder;  // the book or clone folder
    std::string textId;            // kText: "KR1h0002"
    // Parts follow groups: our categories, the repository's branches.
    std::string groupKey;   // identity: the category folder's name, the branch code "KR1"
    std::string groupCode;  // ASCII for part folders: "c01" (the first category), "KR1"
    std::string groupName;  // as the catalog shows it: "詩經", "經部"
    std::string subgroup;   // kText: the class "KR1h", a catalog record of its own in each part
    std::vector<std::string> files;  // the names of its volume or juan files in folder, in order
    uint64_t bytes = 0;              // of those files
    // Names, sizes and modification times of the files: equal fingerprints
    // mean an unchanged unit (for the builder's own comparison only).
    std::string fingerprint;
};

struct SourceListing {
    std::vector<SourceUnit> units;    // in catalog order
    std::string variantsFingerprint;  // of variants.txt, else of quvo's table; empty without either
};

// Lists the units of a source in catalog order, with what the layout's
// reader would refuse of its folders (an empty book, a clone inside a
// category) as OpenSource says it.
bool ListSource(const std::filesystem::path& root, SourceListing& listing, std::string& error);

// The fingerprint of files of a folder: their names, sizes and modification times.
std::string FilesFingerprint(const std::filesystem::path& folder, const std::vector<std::string>& files,
                             uint64_t* bytes = nullptr);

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
