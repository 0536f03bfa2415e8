/*
 * Lays out a root folder holding a source and two builds made from it, a collection and a library.
 * The source mixes symbolic links to shared texts with clones written here, whose text follows
 * from their IDs, so that a rerun writes the same clones. A marker file is written only after both
 * builds succeed, and SharedLibraryData takes its presence as leave to reuse the folder. File
 * system failures throw; failed builds come back as false with a message.
 */
#include "tests/library/librarytestdata.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "tools/builder/librarybuilder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kKanripo = fs::path(QUVO_SOURCE_DIR) / ".." / "shared" / "kanripo";

// Texts of ../shared/kanripo: two classes of 經部 cut over parts, 子部, 集部.
const char* const kSharedTexts[] = {"KR1f0002", "KR1h0002", "KR1h0005", "KR1j0002",
                                    "KR3b0003", "KR3j0002", "KR3l0002", "KR4c0002"};

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A clone of our own: juan of three pages, main text and a note on each page,
// the characters drawn from the ID so that texts differ; 說 and 説 (variants
// in the source's table) on alternate pages.
void WriteClone(const fs::path& root, const std::string& id, int juans) {
    static const char* const kChars[] = {"天", "地", "玄", "黃", "宇", "宙", "洪", "荒", "日", "月"};
    for (int j = 1; j <= juans; ++j) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d", j);
        std::string text = "#+TITLE: 書" + id.substr(4) + "\n";
        for (int page = 1; page <= 3; ++page) {
            text += "<pb:" + id + "_ED_" + number + "-" + std::to_string(page) + "a>¶\n";
            // Eight characters a page, picked by character code, juan, page and position: for
            // KR1a0101, juan 1, page 1, the K (75) gives (75 + 1 + 0) % 10 = 6, so 洪.
            for (size_t k = 0; k < id.size(); ++k) text += kChars[(id[k] + j * page + k) % 10];
            text += page % 2 ? "子曰說之" : "子曰説之";
            text += "(注" + std::string(kChars[j % 10]) + "之)¶\n";
        }
        WriteText(root / id / (id + "_" + number + ".txt"), text);
    }
}

bool Build(const fs::path& source, const fs::path& output, uint64_t partRecords, std::string& error) {
    SourceBuildOptions options;
    options.partRecords = partRecords;
    options.write.memoryBytes = uint64_t(64) << 20;
    SourceBuildReport report;
    if (BuildSource(source, output, options, report, error)) return true;
    error = output.string() + ": " + error;
    return false;
}

LibraryTestData Folders(const fs::path& root) {
    return {root, root / "source", root / "collection", root / "library"};
}

const char* const kComplete = ".complete";

}  // namespace

bool MakeLibraryTestData(const fs::path& root, std::string& error) {
    const LibraryTestData data = Folders(root);
    // Clears an old marker too, and the links would fail on names that exist. Links are removed
    // without touching what they point to.
    fs::remove_all(root);
    fs::create_directories(data.source);
    fs::create_symlink(kKanripo / "KR-Catalog-README.org", data.source / "KR-Catalog-README.org");
    for (const char* text : kSharedTexts) fs::create_directory_symlink(kKanripo / text, data.source / text);
    for (const char* id : {"KR1a0101", "KR1a0102", "KR2a0101", "KR2b0101", "KR2b0102", "KR3a0101"})
        WriteClone(data.source, id, 4);
    WriteText(data.source / "variants.txt", "說 説\n天 兲\n");
    if (!Build(data.source, data.collection, 0, error) || !Build(data.source, data.library, 30, error))
        return false;
    WriteText(root / kComplete, "");
    return true;
}

const LibraryTestData& SharedLibraryData() {
    // Runs once per process, so a failed build is reported by the first caller only; later callers
    // still get the paths.
    static const LibraryTestData data = [] {
        const fs::path root = QUVO_LIBRARY_TESTDATA;
        std::string error;
        if (!fs::exists(root / kComplete) && !MakeLibraryTestData(root, error)) ADD_FAILURE() << error;
        return Folders(root);
    }();
    return data;
}

// Links are followed, so a copied source holds real files, and changing them leaves the shared
// texts alone. Throws when a file already exists at the target.
void CopyTree(const fs::path& from, const fs::path& to) {
    fs::copy(from, to, fs::copy_options::recursive);
}
