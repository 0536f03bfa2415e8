// Small catalogs written by the tests themselves, and a reporter that keeps
// what the model told the user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/contentsmodel.h"
#include "text/reporter.h"
#include "tests/common/recordingreporter.h"

struct RecordSpec {
    std::u16string name;
    int32_t level;
    int32_t docID = 1;
    int32_t docNo = 1;
    uint16_t curFileName = 1;
};

inline void AppendLE(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char(value >> (8 * i) & 0xFF));
}

// 216 bytes; the name is cut to 100 units and zero-terminated when shorter.
inline std::string RecordBytes(const RecordSpec& record) {
    std::string out;
    for (int i = 0; i < kCatalogNameUnits; ++i)
        AppendLE(out, i < int(record.name.size()) ? record.name[size_t(i)] : 0, 2);
    AppendLE(out, uint32_t(record.level), 4);
    AppendLE(out, uint32_t(record.docID), 4);
    AppendLE(out, uint32_t(record.docNo), 4);
    AppendLE(out, record.curFileName, 2);
    AppendLE(out, 0xBEEF, 2);  // padding is never read
    return out;
}

inline std::string CatalogBytes(const std::vector<RecordSpec>& specs) {
    std::string out;
    for (const RecordSpec& record : specs) out += RecordBytes(record);
    return out;
}

