#include "tests/library/librarytestdata.h"

#include <gtest/gtest.h>
#include <unistd.h>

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
            for (size_t k = 0; k < id.size(); ++k) text += kChars[(id[k] + j * page + k) % 10];
            text += page % 2 ? "子曰說之" : "子曰説之";
            text += "(注" + std::string(kChars[j % 10]) + "之)¶\n";
        }
        WriteText(root / id / (id + "_" + number + ".txt"), text);
    }
}

bool Build(const fs::path& source, const fs::path& output, uint64_t partRecords) {
    SourceBuildOptions options;
    options.partRecords = partRecords;
    options.write.memoryBytes = uint64_t(64) << 20;
    SourceBuildReport report;
    std::string error;
    const bool ok = BuildSource(source, output, options, report, error);
    EXPECT_TRUE(ok) << output << ": " << error;
    return ok;
}

LibraryTestData* g_data = nullptr;

}  // namespace

const LibraryTestData& SharedLibraryData() {
    if (g_data) return *g_data;
    g_data = new LibraryTestData;
    g_data->root = fs::temp_directory_path() / ("quvo-library-" + std::to_string(getpid()));
    fs::remove_all(g_data->root);
    g_data->source = g_data->root / "source";
    g_data->collection = g_data->root / "collection";
    g_data->library = g_data->root / "library";
    fs::create_directories(g_data->source);
    fs::create_symlink(kKanripo / "KR-Catalog-README.org", g_data->source / "KR-Catalog-README.org");
    for (const char* text : kSharedTexts) fs::create_directory_symlink(kKanripo / text, g_data->source / text);
    for (const char* id : {"KR1a0101", "KR1a0102", "KR2a0101", "KR2b0101", "KR2b0102", "KR3a0101"})
        WriteClone(g_data->source, id, 4);
    WriteText(g_data->source / "variants.txt", "說 説\n天 兲\n");
    Build(g_data->source, g_data->collection, 0);
    Build(g_data->source, g_data->library, 30);
    return *g_data;
}

void RemoveSharedLibraryData() {
    if (!g_data) return;
    fs::remove_all(g_data->root);
    delete g_data;
    g_data = nullptr;
}

void CopyTree(const fs::path& from, const fs::path& to) {
    fs::copy(from, to, fs::copy_options::recursive);
}
