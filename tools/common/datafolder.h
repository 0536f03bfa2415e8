// Where quvo-cli looks for the collection when neither --data nor QUVO_DATA
// names one. The rules are the reader's, without its list of recent collections.
#pragma once

#include <filesystem>

struct ProgramDataFolder {
    std::filesystem::path folder;
    bool installedSample = false;  // <prefix>/share/quvo/sample of an installed program
};

// The folder the running executable lies in.
std::filesystem::path ExecutableFolder();

// An installed program lives in <prefix>/bin beside <prefix>/share/quvo: then the
// sample collection there (whether or not it is installed); a build tree keeps
// the collection beside the executable.
ProgramDataFolder DefaultDataFolder(const std::filesystem::path& executableFolder);

// quvo's own variant table, which the builder takes for a source without
// variants.txt: <prefix>/share/quvo/variants.txt of an installed program, else
// variants.txt beside the executable (a build tree).
std::filesystem::path DefaultVariantTable(const std::filesystem::path& executableFolder);
