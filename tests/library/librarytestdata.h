// A small source built twice for the library tests: as one collection and as
// a library forced to split (a few records a part), so that the library's
// answers can be held against the collection's. The source holds clones of our
// own and texts of ../shared/kanripo, linked into it. Made once by the ctest
// fixture "library_testdata" (quvo_library_testdata ROOT), or by the first
// test that needs it when run alone; tests that change it work on a copy.
#pragma once

#include <filesystem>
#include <string>

struct LibraryTestData {
    std::filesystem::path root;
    std::filesystem::path source;      // Kanseki Repository clones
    std::filesystem::path collection;  // the source as one collection
    std::filesystem::path library;     // the source as a library of several parts
};

// The folders under root (made anew); false with a message when a build fails.
bool MakeLibraryTestData(const std::filesystem::path& root, std::string& error);
// The data under QUVO_LIBRARY_TESTDATA, made there when it is not complete.
const LibraryTestData& SharedLibraryData();

// A copy of a folder tree (for tests that damage a library).
void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to);
