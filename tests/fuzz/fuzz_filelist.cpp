// The page store from random list and content files: open, read every entry,
// look pages up by number and render them.
//
// Input: mask u8, target u8, page i32, keyword units u8, keyword UTF-16LE,
// list file length u32, list file, content file (the rest).
#include <algorithm>
#include <set>

#include "text/codeconverter.h"
#include "store/filelist.h"
#include "store/renderer.h"
#include "tests/fuzz/fuzzinput.h"
#include "tools/check/collectioncheck.h"

namespace {

// The rendered page by the plain reading of the rules: the part the page
// number's parity picks, one pass per distinct keyword, each on the last.
int32_t PlainRender(const std::string& page, const std::string& name, std::u16string_view keywords,
                    int target, std::string& html) {
    int32_t number = 0;
    if (!CFileList::PageNumberOfName(name, number)) number = 0;
    const int part = number % 2 == 0 ? kFirstCellNode : number % 2 == 1 ? kSecondCellNode : kTitleNode;
    std::string current = page;
    std::set<std::string> seen;
    int32_t counter = 0;
    bool rendered = false;
    size_t i = 0;
    while (i < keywords.size()) {
        const size_t stop = std::min(keywords.find_first_of(u" \u3000", i), keywords.size());
        if (stop > i) {
            std::string keyword;
            Utf16ToUtf8(keywords.substr(i, stop - i), keyword, true);
            if (seen.insert(keyword).second) {
                std::string next;
                RenderPass(current, next, keyword, part, target, counter);
                current.swap(next);
                rendered = true;
            }
        }
        i = stop + 1;
    }
    if (rendered) html = current;
    return counter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t mask = in.U8();
    const int target = in.U8() % 4;  // 3 is not a target and renders nothing
    const int32_t page = int32_t(in.U32());
    const std::u16string keywords = in.Utf16(in.U8());
    const std::string_view list = in.Bytes(in.U32());
    const std::string_view content = in.Rest();

    const std::filesystem::path& folder = FuzzFolder();
    WriteFuzzFile(folder / "Index-fl.h", list);
    WriteFuzzFile(folder / "Index-fl.cnt", content);

    // What the checker passes, the reader reads completely.
    StoreFacts facts;
    CheckReport report;
    CheckPageStore(list, content, mask, facts, report);

    CFileList store;
    store.SetMask(mask);
    if (!store.Open(folder, "Index")) {
        FUZZ_CHECK(!report.Clean());
        uint32_t ignored;
        FUZZ_CHECK(!store.GetEntrySize(0, ignored));
        return 0;
    }
    FUZZ_CHECK(store.GetNameLength() >= 1 && store.GetNameLength() <= 260);
    const uint32_t count = store.GetEntryCount();
    FUZZ_CHECK(268 + uint64_t(count) * (store.GetNameLength() + 8) <= list.size());

    // Every entry, and a few past the end, which must fail cleanly.
    const uint32_t shown = std::min<uint32_t>(count, 48);
    for (uint32_t entry : {shown, count, count + 1, UINT32_MAX}) {
        uint32_t size;
        std::string bytes;
        FUZZ_CHECK(entry < count || (!store.GetEntrySize(entry, size) && !store.ReadEntry(entry, bytes)));
    }
    for (uint32_t entry = 0; entry < shown; ++entry) {
        uint32_t size = 0;
        std::string bytes = "untouched";
        const bool sized = store.GetEntrySize(entry, size);
        const bool read = store.ReadEntry(entry, bytes);
        FUZZ_CHECK(sized == read);
        FUZZ_CHECK(read || !report.Clean());
        if (read) {
            FUZZ_CHECK(bytes.size() == size && size <= content.size());
            // The buffer form writes exactly size bytes.
            std::string buffer(size + 2, '\x7F');
            FUZZ_CHECK(store.ReadEntry(entry, reinterpret_cast<uint8_t*>(buffer.data())));
            FUZZ_CHECK(buffer.compare(0, size, bytes) == 0 && buffer[size] == '\x7F' &&
                       buffer[size + 1] == '\x7F');
        } else {
            FUZZ_CHECK(bytes == "untouched");
        }
        std::string name;
        FUZZ_CHECK(store.GetEntryName(entry, name));
        FUZZ_CHECK(name.size() <= size_t(store.GetNameLength()));
        int32_t number;
        CFileList::PageNumberOfName(name, number);

        std::string html = "untouched";
        const int32_t anchors = store.RenderPage(entry, html, keywords, target);
        FUZZ_CHECK(anchors >= 0);
        if (!read || target == 3) {
            FUZZ_CHECK(anchors == 0 && html == "untouched");
        } else {
            std::string expected = "untouched";
            FUZZ_CHECK(anchors == PlainRender(bytes, name, keywords, target, expected));
            FUZZ_CHECK(html == expected);
        }
    }

    int32_t found = -7;
    const uint32_t start = count ? uint32_t(uint16_t(page)) % (count + 2) : 0;
    if (store.FindEntryByPage(start, page, found)) {
        FUZZ_CHECK(found >= int32_t(start) && uint32_t(found) < count);
        std::string name;
        int32_t number = 0;
        FUZZ_CHECK(store.GetEntryName(uint32_t(found), name) && CFileList::PageNumberOfName(name, number));
        FUZZ_CHECK(number == page);
    } else {
        FUZZ_CHECK(found >= int32_t(start) - 1);
    }
    store.Close();
    uint32_t ignored;
    FUZZ_CHECK(!store.GetEntrySize(0, ignored));
    return 0;
}
