// Whether every page a search lists shows a mark: runs a mix of queries with
// "*" and "?" on the three search targets, renders every listed page as the
// reader does and counts the pages on which not one hit is marked.
//
//   quvo-markcheck --data DIR [--mask HEX] [--no-variants] [--show N] [-- QUERY...]
//
// A QUERY is the text of the search box (words separated by spaces, all of
// them wanted); "or:" in front makes it an "or" query. Without queries the
// built-in mix runs. Exit 0 when every listed page holds an anchor, 1 when
// some do not, 2 on bad usage or a collection that cannot be opened.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "text/codeconverter.h"
#include "search/index.h"
#include "store/filelist.h"
#include "store/pagemodel.h"
#include "store/renderer.h"

namespace {

const char* const kMix[] = {
    "春*秋",       "明月*故鄉",       "山*水*雲",       "不?不",    "明?",       "白?依?",
    "之*也",       "人?人",           "?之?",           "一*一*一", "天*地*人*", "春*秋 明月",
    "之*也 不?不", "or:山*水 白?依?", "or:春*秋 月?花", "子曰*也",
};

const char* const kTargetNames[] = {"whole", "main", "notes"};

struct Options {
    std::string data;
    uint8_t mask = kDefaultStoreMask;
    bool variants = true;
    int show = 5;  // unmarked pages listed per query and target
    std::vector<std::string> queries;
};

int Usage(const char* message) {
    std::fprintf(stderr,
                 "quvo-markcheck: %s\n"
                 "usage: quvo-markcheck --data DIR [--mask HEX] [--no-variants] [--show N] [-- QUERY...]\n",
                 message);
    return 2;
}

bool IsSeparator(char16_t unit) {
    return unit == u' ' || unit == u'\u3000';
}

// The part of a page the reader marks for its page number.
int PartOf(CFileList& store, uint32_t entry) {
    std::string name;
    int32_t number = 0;
    if (!store.GetEntryName(entry, name) || !CFileList::PageNumberOfName(name, number)) number = 0;
    const int rest = number % 2;
    return rest == 0 ? kFirstCellNode : rest == 1 ? kSecondCellNode : kTitleNode;
}

// The anchors of a page rendered as the reader renders it, but with every
// supplementary character written as one of three bytes (〓): marks that
// appear then stood on one, which a "?" of the page view cannot cover.
int32_t AnchorsWithoutSupplementary(CIndex& index, uint32_t entry, std::u16string_view keywords, int target,
                                    bool variants) {
    std::string page, flat;
    if (!index.ReadEntry(entry, page)) return 0;
    for (size_t i = 0; i < page.size();) {
        if (static_cast<uint8_t>(page[i]) >= 0xF0 && i + 4 <= page.size()) {
            flat += "\xE3\x80\x93";
            i += 4;
        } else {
            flat += page[i++];
        }
    }
    std::u16string text;
    if (variants) {
        for (const std::u16string& form : index.ExpandVariants(keywords)) text += form + u' ';
    } else {
        text = keywords;
    }
    const int part = PartOf(index.FileList(), entry);
    int32_t counter = 0;
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < text.size();) {
        if (IsSeparator(text[i])) {
            ++i;
            continue;
        }
        size_t stop = i;
        while (stop < text.size() && !IsSeparator(text[stop])) ++stop;
        std::string keyword;
        Utf16ToUtf8(text.substr(i, stop - i), keyword, true);
        i = stop;
        if (!seen.insert(keyword).second) continue;
        std::string next;
        RenderPass(flat, next, keyword, part, target, counter);
        flat.swap(next);
    }
    return counter;
}

struct Tally {
    uint64_t pages = 0;          // listed by the search
    uint64_t unmarked = 0;       // without an anchor
    uint64_t supplementary = 0;  // of those, marked once supplementary characters are three bytes
};

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    if (const char* env = std::getenv("QUVO_DATA")) options.data = env;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            options.queries.assign(argv + i + 1, argv + argc);
            break;
        }
        if (arg == "--no-variants") {
            options.variants = false;
        } else if ((arg == "--data" || arg == "--mask" || arg == "--show") && i + 1 < argc) {
            const std::string value = argv[++i];
            char* end = nullptr;
            if (arg == "--data") {
                options.data = value;
            } else if (arg == "--mask") {
                unsigned long mask = std::strtoul(value.c_str(), &end, 16);
                if (value.empty() || *end || mask > 0xFF) return error = "--mask needs one hex byte", false;
                options.mask = uint8_t(mask);
            } else {
                long show = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end || show < 0) return error = "--show needs a number", false;
                options.show = int(show);
            }
        } else {
            return error = "unknown argument " + arg, false;
        }
    }
    if (options.data.empty()) return error = "--data is required", false;
    if (options.queries.empty()) options.queries.assign(std::begin(kMix), std::end(kMix));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) return Usage(error.c_str());
    const auto start = std::chrono::steady_clock::now();

    CIndex indexes[3];
    for (int target = 0; target < 3; ++target) {
        const int kind = target == 1 ? kIndexContent : target == 2 ? kIndexDesc : kIndexWhole;
        indexes[target].SetStoreMask(options.mask);
        if (indexes[target].Open(options.data, "Index", kind) != 1)
            return Usage(("cannot open the collection in " + options.data).c_str());
    }
    std::printf("collection %s: %u pages, variants %s\n", options.data.c_str(),
                indexes[0].FileList().GetEntryCount(), options.variants ? "on" : "off");
    std::printf("%-22s %-6s %8s %9s %14s\n", "query", "target", "pages", "unmarked", "supplementary");

    Tally total;
    std::string html;
    for (const std::string& line : options.queries) {
        const bool any = line.starts_with("or:");
        const std::u16string keywords = Utf8ToUtf16(any ? line.substr(3) : line);
        for (int target = 0; target < 3; ++target) {
            CIndex& index = indexes[target];
            std::u16string query = keywords;
            if (!(any ? index.SearchAny(query, options.variants)
                      : index.SearchAll(query, options.variants))) {
                std::printf("%-22s %-6s rejected\n", line.c_str(), kTargetNames[target]);
                continue;
            }
            Tally tally;
            std::vector<uint32_t> shown;
            for (uint32_t entry : index.GetResultEntries()) {
                ++tally.pages;
                html.clear();
                if (index.RenderPage(entry, html, keywords, target, options.variants) > 0) continue;
                ++tally.unmarked;
                if (AnchorsWithoutSupplementary(index, entry, keywords, target, options.variants) > 0)
                    ++tally.supplementary;
                if (int(shown.size()) < options.show) shown.push_back(entry);
            }
            std::printf("%-22s %-6s %8llu %9llu %14llu", line.c_str(), kTargetNames[target],
                        (unsigned long long)tally.pages, (unsigned long long)tally.unmarked,
                        (unsigned long long)tally.supplementary);
            for (uint32_t entry : shown) std::printf(" %u", entry);
            std::printf("\n");
            std::fflush(stdout);  // a row at a time on a long run
            total.pages += tally.pages;
            total.unmarked += tally.unmarked;
            total.supplementary += tally.supplementary;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "total: %llu result pages, %llu without an anchor (%llu where a \"?\" stands on a "
        "supplementary character), %.1f s\n",
        (unsigned long long)total.pages, (unsigned long long)total.unmarked,
        (unsigned long long)total.supplementary, seconds);
    return total.unmarked == 0 ? 0 : 1;
}
