// Reads a source folder (categories / books / volume texts, variants.txt)
// into the content of a collection. The layout is described in README.md.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "tools/builder/collectionwriter.h"

struct SourceStats {
    uint64_t textBytes = 0;  // bytes of the volume files
    uint32_t volumes = 0;
};

// False with a message naming file and line when the source is not usable.
bool ReadSource(const std::filesystem::path& root, CollectionContent& content, SourceStats& stats,
                std::string& error, const std::function<void(const BuildProgress&)>& progress = {});

// Parses one volume text (for tests): the pages it holds, numbered from its
// first page, titled by default with defaultTitle. file names the source in messages.
bool ParseVolume(std::string_view text, const std::string& file, const std::string& defaultTitle,
                 std::vector<CollectionPage>& pages, std::string& error);

// Reads the variant table source: one group of equivalent characters a line.
bool ParseVariants(std::string_view text, const std::string& file, std::vector<std::vector<uint32_t>>& groups,
                   std::string& error);
