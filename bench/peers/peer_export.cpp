// Writes the page texts the index sees, for the peer engines of the benchmark:
//   quvo-peer-export --data DIR [--mask HEX] OUTPUT
// OUTPUT/pages/<entry / 1000>/<entry>.txt  one plain-text file per page (ripgrep)
// OUTPUT/pages.bin                         "<entry> <bytes>\n" then the bytes, per page (SQLite, checks)
//
// The text of a page is its highlighted cell (chosen by the parity of its page
// number) with every tag replaced by one line feed. The index gives each tag
// one position and each character one, so a character of the text stands
// exactly where the index places it: a literal word lies in the text exactly
// where the index finds it, and "?" matches one character of the text.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/filelist.h"
#include "store/pagemodel.h"

namespace {

namespace fs = std::filesystem;

// Main text and annotations of the highlighted part, tags turned into line feeds.
std::string IndexedText(std::string_view page, int32_t pageNumber) {
    std::vector<HTMLNode> nodes;
    ParsePage(page, nodes);
    int rest = pageNumber % 2;  // C remainder: -1 (negative odd page) marks the title
    std::string_view part = nodes[rest == 0 ? kFirstCellNode : rest == 1 ? kSecondCellNode : kTitleNode].text();

    std::string text;
    text.reserve(part.size());
    size_t i = 0;
    while (i < part.size()) {
        if (part[i] != '<') {
            size_t next = part.find('<', i);
            if (next == std::string_view::npos) next = part.size();
            text.append(part.substr(i, next - i));
            i = next;
            continue;
        }
        size_t close = part.find('>', i);
        if (close == std::string_view::npos) break;  // an open tag at the end is dropped
        text += '\n';
        i = close + 1;
    }
    return text;
}

bool WriteFile(const fs::path& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

int Usage() {
    std::fputs("usage: quvo-peer-export --data DIR [--mask HEX] OUTPUT\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path data;
    fs::path output;
    uint8_t mask = kDefaultStoreMask;
    if (const char* env = std::getenv("QUVO_MASK")) mask = uint8_t(std::strtoul(env, nullptr, 16));
    for (int a = 1; a < argc; ++a) {
        std::string_view arg = argv[a];
        if (arg == "--data" && a + 1 < argc) {
            data = argv[++a];
        } else if (arg == "--mask" && a + 1 < argc) {
            mask = uint8_t(std::strtoul(argv[++a], nullptr, 16));
        } else if (!arg.starts_with("--") && output.empty()) {
            output = arg;
        } else {
            return Usage();
        }
    }
    if (data.empty() || output.empty()) return Usage();

    CFileList store;
    store.SetMask(mask);
    if (!store.Open(data, "Index")) {
        std::fprintf(stderr, "cannot open the page store in %s\n", data.c_str());
        return 1;
    }
    std::error_code error;
    fs::remove_all(output / "pages", error);
    fs::create_directories(output / "pages", error);
    std::FILE* stream = std::fopen((output / "pages.bin").c_str(), "wb");
    if (error || !stream) {
        std::fprintf(stderr, "cannot write to %s: %s\n", output.c_str(), std::strerror(errno));
        return 1;
    }

    uint32_t count = store.GetEntryCount();
    uint64_t textBytes = 0;
    std::string page;
    std::string name;
    fs::path folder;
    for (uint32_t entry = 0; entry < count; ++entry) {
        if (!store.ReadEntry(entry, page) || !store.GetEntryName(entry, name)) {
            std::fprintf(stderr, "cannot read entry %u\n", entry);
            return 1;
        }
        int32_t pageNumber = 0;
        CFileList::PageNumberOfName(name, pageNumber);
        std::string text = IndexedText(page, pageNumber);
        textBytes += text.size();

        if (entry % 1000 == 0) {
            char sub[16];
            std::snprintf(sub, sizeof sub, "%03u", entry / 1000);
            folder = output / "pages" / sub;
            fs::create_directory(folder, error);
        }
        char file[24];
        std::snprintf(file, sizeof file, "%06u.txt", entry);
        std::fprintf(stream, "%u %zu\n", entry, text.size());
        if (!WriteFile(folder / file, text) || std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
            std::fprintf(stderr, "cannot write the text of entry %u\n", entry);
            return 1;
        }
    }
    if (std::fclose(stream) != 0) return 1;
    std::printf("%u pages, %llu bytes of text\n", count, (unsigned long long)textBytes);
    return 0;
}
