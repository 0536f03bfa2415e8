// A library: a folder of parts, each a complete collection, and the manifest
// "quvo-library.json" that names them in library order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr const char* kManifestFileName = "quvo-library.json";
inline constexpr int kManifestVersion = 1;

// One source item a part was built from (a book folder, a Kanseki Repository
// text): its path relative to the source folder and a fingerprint of its
// files, so that a later build can tell which parts changed.
struct LibrarySourceTag {
    std::string path;         // UTF-8, "/" between folders
    std::string fingerprint;  // the builder's own, compared for equality only
    friend bool operator==(const LibrarySourceTag&, const LibrarySourceTag&) = default;
};

struct LibraryPartTag {
    std::string folder;  // the part's folder inside the library: one plain name
    std::string name;    // what the reader shows, UTF-8 ("經部 1")
    std::vector<LibrarySourceTag> sources;
    uint64_t pages = 0;
    uint32_t records = 0;
    friend bool operator==(const LibraryPartTag&, const LibraryPartTag&) = default;
};

struct LibraryManifestTag {
    int version = kManifestVersion;
    std::string name;  // the library's display name, UTF-8
    std::vector<LibraryPartTag> parts;
    // What the builder's output depends on besides the sources ("quvo-build 1,
    // mask 5A, ..."): a library built otherwise is built anew, not updated.
    // Optional; compared for equality only.
    std::string settings;
    friend bool operator==(const LibraryManifestTag&, const LibraryManifestTag&) = default;
};

// Whether the folder holds a manifest (it is a library, not one collection).
bool IsLibraryFolder(const std::filesystem::path& folder);

// Reads folder/quvo-library.json. False with a message naming the file and
// what is wrong: not JSON, a field missing or of the wrong type, a newer
// version, no parts, a part folder that is not one plain name inside the
// library ("", ".", "..", a separator, a leading dot) or that repeats.
// kParts leaves each part's sources out, which readers of the library do not
// need (they make most of the file).
enum class ManifestContents { kAll, kParts };
bool ReadManifest(const std::filesystem::path& folder, LibraryManifestTag& manifest, std::string& error,
                  ManifestContents contents = ManifestContents::kAll);

// Writes folder/quvo-library.json through a temporary file renamed into
// place. The manifest must be valid as ReadManifest checks it; false with a
// message otherwise or when the file cannot be written.
bool WriteManifest(const std::filesystem::path& folder, const LibraryManifestTag& manifest,
                   std::string& error);

// Why a part folder name is not acceptable; empty when it is.
std::string PartFolderProblem(const std::string& folder);
