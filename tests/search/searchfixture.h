// Index folders written by the tests themselves: hand-made index files and a
// page store without pages, and a message recorder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text/reporter.h"
#include "tests/common/recordingreporter.h"
#include "tests/common/testfiles.h"

// One index kind as raw tables and blocks.
struct RawIndex {
    std::vector<uint32_t> firstBlock = std::vector<uint32_t>(100000, 0xFFFFFFFFu);
    std::vector<uint32_t> lastEntry = std::vector<uint32_t>(100000, 0);
    std::vector<uint32_t> links;
    std::string data;          // the data file, whole blocks or not
    size_t trailingBytes = 0;  // bytes after the link table that make no whole link

    // Puts bytes at the start of a block, padding the data file with 0xEE up to it.
    void PutBlock(uint32_t block, std::string_view bytes) {
        size_t start = size_t(block) * 4096;
        if (data.size() < start + 4096) data.resize(start + 4096, char(0xEE));
        data.replace(start, bytes.size(), bytes);
    }

    void Write(const std::filesystem::path& folder, const std::string& base) const {
        std::string header;
        header.reserve(1400000 + links.size() * 4 + trailingBytes);
        for (uint32_t v : firstBlock) AppendU32(header, v);
        header.append(200000, '\x11');  // table B, not consulted
        header.append(400000, '\x22');  // table C, not consulted
        for (uint32_t v : lastEntry) AppendU32(header, v);
        for (uint32_t v : links) AppendU32(header, v);
        header.append(trailingBytes, '\x33');
        WriteFile(folder / (base + "-idx.h"), header);
        WriteFile(folder / (base + "-idx.m"), data);
    }
};

// A page store with no pages: the 268-byte list header and an empty content file.
inline void WriteEmptyStore(const std::filesystem::path& folder) {
    std::string list;
    AppendU32(list, 0);    // total
    AppendU32(list, 100);  // name length
    list.append(260, '\0');
    WriteFile(folder / "Index-fl.h", list);
    WriteFile(folder / "Index-fl.cnt", "");
}


inline std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(char(v));
    return out;
}
