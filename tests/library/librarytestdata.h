// A small source built twice for the library tests: as one collection and as
// a library forced to split (a few records a part), so that the library's
// answers can be held against the collection's. The source holds clones of our
// own and texts of ../shared/kanripo, linked into a temporary folder.
#pragma once

#include <filesystem>
#include <string>

struct LibraryTestData {
    std::filesystem::path root;        // removed by Remove()
    std::filesystem::path source;      // Kanseki Repository clones
    std::filesystem::path collection;  // the source as one collection
    std::filesystem::path library;     // the source as a library of several parts
};

// Builds both once per test binary (in the temporary folder); fails the
// calling test when a build fails.
const LibraryTestData& SharedLibraryData();
// Removes the folders of SharedLibraryData (at the end of the test binary).
void RemoveSharedLibraryData();

// A copy of a folder tree (for tests that damage a library).
void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to);
