// The source folder layout of README.md (categories / books / volume texts,
// variants.txt), and reading a whole source into memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/builder/collectionwriter.h"
#include "tools/builder/source.h"

struct SourceStats {
    uint64_t textBytes = 0;  // bytes of the volume files
    uint32_t volumes = 0;
    std::vector<std::string> warnings;  // from opening the source, then volume by volume
};

// Reads every volume of the source at root into content (for tests and small
// sources: the whole text stays in memory). False with a message naming file
// and line when the source is not usable.
bool ReadSource(const std::filesystem::path& root, CollectionContent& content, SourceStats& stats,
                std::string& error, const std::function<void(const BuildProgress&)>& progress = {});

// The folder layout's catalog and variants; null with a message when not usable.
// Top-level folders for which skip answers true are left to another reader;
// of the others, scope tells which books to open.
std::unique_ptr<CSource> OpenFolderSource(const std::filesystem::path& root, std::string& error,
                                          const std::function<bool(const std::filesystem::path&)>& skip = {},
                                          const SourceScope& scope = {});

// The books of the folder layout as units (files, sizes and fingerprints),
// appended to units; false with the message OpenFolderSource would give for
// a folder it cannot use.
bool ListFolderUnits(const std::filesystem::path& root, const std::function<bool(const std::filesystem::path&)>& skip,
                     std::vector<SourceUnit>& units, std::string& error);

// Parses one volume text: the pages it holds, numbered from its first page,
// titled by default with defaultTitle. file names the source in messages and
// in each page's origin. Pages without text are kept, with a warning.
bool ParseVolume(std::string_view text, const std::string& file, const std::string& defaultTitle,
                 std::vector<CollectionPage>& pages, std::string& error,
                 std::vector<std::string>* warnings = nullptr);

// Reads the variant table source: one group of equivalent characters a line.
bool ParseVariants(std::string_view text, const std::string& file, std::vector<std::vector<uint32_t>>& groups,
                   std::string& error);
