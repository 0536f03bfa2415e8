// "quvo-cli build" as a whole: a source that fits one collection becomes a
// collection, byte for byte as WriteCollection writes it; a larger one a
// library, a folder of parts (each a collection) and the manifest
// "quvo-library.json" naming them (libraryplan.h says how the source is cut).
//
// Parts are built in parallel, one per core, within one memory cap for the
// whole build. A new library is written into a temporary folder beside
// OUTPUT and moved into place when complete. A library built before with the
// same settings is updated in place: only parts whose texts changed are
// built (into temporary folders inside it) and then swapped in together with
// the new manifest; the other parts are not touched. A failure or an
// interruption leaves the previous library as it was.
//
// Usage:
//   SourceBuildOptions options;
//   SourceBuildReport report;
//   std::string error;
//   bool ok = BuildSource(source, output, options, report, error);
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/builder/collectionwriter.h"

struct LibraryProgress {
    size_t partsDone = 0, partsTotal = 0;    // parts being built
    uint64_t bytesDone = 0, bytesTotal = 0;  // their source text, bytes done about
};

struct SourceBuildOptions {
    // Mask and name width for every part; memoryBytes for the whole build,
    // shared out among the parts built at once. progress: a collection's.
    WriteOptions write;
    // At most this many catalog records in a part (0: as many as a collection
    // holds); a smaller number makes small libraries, for tests.
    uint64_t partRecords = 0;
    // Parts built at once; 0: one per core.
    unsigned parallel = 0;
    std::function<void(const LibraryProgress&)> libraryProgress;  // may be empty
};

struct SourceBuildReport {
    bool library = false;
    bool updated = false;  // an existing library was updated in place
    std::vector<std::string> built, kept, removed;  // part folders, in library order
    std::vector<std::string> builtNames;            // display names of the built parts
    size_t parts = 0;
    uint64_t pages = 0;    // of the whole output
    uint64_t records = 0;  // catalog records, of the whole output
    uint64_t textBytes = 0;  // source text read
    size_t variantGroups = 0;
    std::string variantsNote;  // which table a source without variants.txt got
    std::vector<std::string> warnings;  // in library order
};

// Builds OUTPUT from SOURCE. False with a message (that names the file and
// line, or the part) when nothing could be written; OUTPUT is then as before.
bool BuildSource(const std::filesystem::path& source, const std::filesystem::path& output,
                 const SourceBuildOptions& options, SourceBuildReport& report, std::string& error);

// What a library's parts depend on besides their sources; a library whose
// manifest says otherwise is built anew.
std::string LibrarySettings(const SourceBuildOptions& options);
