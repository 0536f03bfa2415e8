// The builder's source readers on random volume texts, juan files and variant
// tables, and the stored pages and index positions they make of what they accept.
//
// Input: mode u8 (odd: a variant table; else bit 1 set: a juan file, clear: a
// volume text), text (the rest).
#include <vector>

#include "text/codeconverter.h"
#include "store/pagemodel.h"
#include "tests/fuzz/fuzzinput.h"
#include "tools/builder/collectionwriter.h"
#include "tools/builder/kanriposource.h"
#include "tools/builder/sourcereader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t mode = in.U8();
    const bool variants = mode & 1;
    const std::string_view text = in.Rest();
    std::string error;
    if (variants) {
        std::vector<std::vector<uint32_t>> groups;
        if (ParseVariants(text, "variants.txt", groups, error)) {
            FUZZ_CHECK(groups.size() <= 11935);
        } else {
            FUZZ_CHECK(error.starts_with("variants.txt"));
        }
        return 0;
    }
    std::vector<CollectionPage> pages;
    std::vector<std::string> warnings;
    const bool parsed = mode & 2 ? ParseJuan(text, "j.txt", {"KR1a0001", "001", "題"}, pages, warnings, error)
                                 : ParseVolume(text, "v.txt", "題", pages, error);
    if (!parsed) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    for (const std::string& warning : warnings) FUZZ_CHECK(warning.starts_with("j.txt:"));
    for (size_t i = 0; i < pages.size() && i < 16; ++i) {
        const std::string stored = RenderStoredPage(pages[i]);
        FUZZ_CHECK(IsValidUtf8(stored));
        for (char c : stored) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n');
        std::vector<HTMLNode> nodes;
        ParsePage(stored, nodes);
        FUZZ_CHECK(nodes.size() == 3);
        const std::vector<PositionedChar> chars = PositionChars(stored, pages[i].pageNumber);
        for (size_t k = 1; k < chars.size(); ++k) FUZZ_CHECK(chars[k].position > chars[k - 1].position);
    }
    return 0;
}
