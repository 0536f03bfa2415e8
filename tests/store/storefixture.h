// Small page stores written by the tests themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/testfiles.h"

// Builds "<base>-fl.h" and "<base>-fl.cnt" the way the store builder lays them out.
struct StoreBuilder {
    struct Record {
        std::string name;
        uint32_t end;
        uint32_t size;
    };

    int32_t total = -1;  // -1: the number of records
    int32_t nameLength = 100;
    uint8_t mask = 0x5A;
    std::string headerText = "quvo test store";
    std::vector<Record> records;
    std::string content;  // scrambled

    // Appends a page at the end of the content file.
    StoreBuilder& Add(std::string name, std::string_view page) {
        for (char c : page) content.push_back(char(uint8_t(c) ^ mask));
        records.push_back({std::move(name), uint32_t(content.size()), uint32_t(page.size())});
        return *this;
    }

    std::string ListBytes() const {
        std::string list;
        AppendU32(list, uint32_t(total >= 0 ? total : int32_t(records.size())));
        AppendU32(list, uint32_t(nameLength));
        std::string text = headerText;
        text.resize(260, '\0');
        list += text;
        for (const Record& r : records) {
            std::string field = r.name;
            field.resize(size_t(nameLength), '\0');
            list += field;
            AppendU32(list, r.end);
            AppendU32(list, r.size);
        }
        return list;
    }

    void Write(const std::filesystem::path& folder, std::string_view base = "Index") const {
        WriteFile(folder / (std::string(base) + "-fl.h"), ListBytes());
        WriteFile(folder / (std::string(base) + "-fl.cnt"), content);
    }
};
