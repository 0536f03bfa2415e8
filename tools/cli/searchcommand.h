// What "quvo-cli search" on a collection and on a library share: how a page
// of the answer is printed and labelled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/searchresults.h"
#include "library/librarysearch.h"
#include "tools/cli/arguments.h"

class CContentsModel;
class CIndex;

// One page of a search as the output shows it.
struct ResultLine {
    uint32_t entry = 0;
    uint32_t hits = 0;
    std::optional<SearchNodeTag> label;
};

// One page of the output: "entry<TAB>hits" (then category, book, volume and page
// when labelled) or the same as a JSON object; part, when given, first
// ("PART<TAB>", "\"part\":").
void AppendResult(std::string& out, uint32_t entry, uint32_t hits, const SearchNodeTag* label, bool json,
                  std::string_view part = {});
// The label of an entry outside any chosen range: as if its category were the range.
std::optional<SearchNodeTag> LabelOfEntry(const CContentsModel& model, uint32_t entry);
// "全部で P 頁で、H 箇所でした。", or {"pages":P,"hits":H}, and a line feed.
std::string SummaryLine(const LibraryCount& count, bool json);
// "category / book / volume / p.N  (entry E, H hits)"
std::string LabelText(const ResultLine& line);
// Each page's label (after labelPrefix) and its hits in lines of context.
void PrintConcordance(CIndex& index, const std::vector<ResultLine>& lines, const std::u16string& keywords,
                      int target, bool useVariants, size_t context, const std::string& labelPrefix);

struct LibrarySearchOptions {
    int target = 0;
    bool kwic = false, json = false, count = false;
    size_t context = 0;
    const std::string* range = nullptr;  // --range as given, or null
};

// "quvo-cli search" on a library (librarysearchcommand.cpp).
int RunLibrarySearch(const CommandSpec& command, const ParsedArgs& parsed, const DataSettings& settings,
                     const LibrarySearchOptions& options);
