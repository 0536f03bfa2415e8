// Rendering one result page: a stored page of about 8 KB with main text,
// annotations and paragraphs, three keywords, one of them with a "*".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/filelist.h"
#include "store/renderer.h"

namespace {

// Builds the text from a generator with a fixed seed, so the page is the same in every run and
// timings can be compared.
std::string MakeCell(size_t bytes) {
    const std::vector<std::string> words = {
        "子曰",     "學而",     "時習之",   "不亦",       "說乎",         "有朋",      "自遠方來",
        "樂",       "人不知",   "而不慍",   "君子",       "之道",         "其為人也",  "孝弟",
        "仁",       "本",       "巧言令色", "鮮矣",       "吾日三省吾身", "為人謀",    "而不忠乎",
        "與朋友交", "而不信乎", "傳不習乎", "道千乘之國", "敬事而信",     "節用而愛人"};
    const std::vector<std::string> notes = {"子，男子之通稱。", "習，鳥數飛也。", "慍，含怒意。",
                                            "君子，成德之名。", "弟，善事兄長。"};
    std::string cell = "<h4>學而篇</h4>";
    uint32_t state = 7;
    const auto next = [&](size_t n) {
        // The state wraps at 32 bits. From the seed 7 it becomes 3429651764, whose upper half is
        // 52332; modulo the 27 words that is 6, so the text starts with 自遠方來. The upper half is
        // used because the lowest bit of such a generator merely alternates, which would make
        // next(2) a fixed pattern.
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    // The size is checked between paragraphs, so the cell ends up to one paragraph above the
    // limit. It counts UTF-8 bytes, three for each Chinese character here.
    while (cell.size() < bytes) {
        cell += "<p>";
        for (int sentence = 0; sentence < 6; ++sentence) {
            for (int w = 0; w < 5; ++w) cell += words[next(words.size())];
            cell += next(2) ? "，" : "。";
            if (next(3) == 0)
                cell += "<font size=-1 color=\"#993366\">" + notes[next(notes.size())] + "</font>";
        }
    }
    return cell;
}

// Writes a store with a single page into a folder of its own, opens it, and removes the folder at
// the end. The constructor reports no failure; callers ask IsOpen().
class RenderFixture {
public:
    RenderFixture() {
        m_folder = std::filesystem::temp_directory_path() / ("quvo-bench-render-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        const std::string page =
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>論語選 學而 13</title>\n"
            "</head><body><table class=wd_gray><tr><TD class=side>學而<br>第十三葉</TD>\n"
            "<TD class=text>" +
            MakeCell(8000) + "</TD></tr></table></body></html>\n";
        m_pageSize = page.size();
        const int32_t nameLength = 100;
        // Zero-filled at full size: header, one name field of 100 bytes, two 4-byte numbers. What
        // is not written below stays zero, including the rest of the name field.
        std::string list(kListHeaderSize + nameLength + 8, '\0');
        // Writes a number as four bytes, lowest first: 100 becomes 64 00 00 00 in hexadecimal.
        const auto put = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) list[at + i] = char(v >> (8 * i));
        };
        put(0, 1);
        put(4, nameLength);
        // Page 13 is odd, which makes the second cell the highlighted one, and that is where the
        // generated text stands.
        const std::string name = "D:\\lunyu\\xue\\0013.htm";
        list.replace(kListHeaderSize, name.size(), name);
        put(kListHeaderSize + nameLength, uint32_t(page.size()));
        put(kListHeaderSize + nameLength + 4, uint32_t(page.size()));
        std::string content = page;
        // The page bytes are stored XORed with the default mask, which the store uses unless told
        // otherwise. The list file is written without it.
        for (char& c : content) c = char(uint8_t(c) ^ kDefaultStoreMask);
        // Both streams are temporaries that close at the end of their statement, so the files are
        // complete before Open reads them.
        std::ofstream(m_folder / "Index-fl.h", std::ios::binary) << list;
        std::ofstream(m_folder / "Index-fl.cnt", std::ios::binary) << content;
        m_store.Open(m_folder, "Index");
    }
    ~RenderFixture() {
        // Closed before its files are deleted. The error code keeps remove_all from throwing out
        // of the destructor.
        m_store.Close();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    CFileList& store() { return m_store; }
    size_t pageSize() const { return m_pageSize; }

private:
    std::filesystem::path m_folder;
    CFileList m_store;
    size_t m_pageSize = 0;
};

void BM_RenderPage(benchmark::State& state, std::u16string keywords, int target) {
    // Built outside the loop, so writing and opening the store is not timed.
    RenderFixture fixture;
    if (!fixture.store().IsOpen()) {
        state.SkipWithError("the page store could not be written");
        return;
    }
    int32_t anchors = 0;
    for (auto _ : state) {
        std::string html;
        anchors = fixture.store().RenderPage(0, html, keywords, target);
        benchmark::DoNotOptimize(html.data());
    }
    state.counters["anchors"] = anchors;
    state.counters["page_bytes"] = double(fixture.pageSize());
}

// Same keywords as the next benchmark, so the two differ in the target alone.
BENCHMARK_CAPTURE(BM_RenderPage, three_keywords_whole, std::u16string(u"子曰 不亦 君*道"), kTargetWhole);
BENCHMARK_CAPTURE(BM_RenderPage, three_keywords_main, std::u16string(u"子曰 不亦 君*道"), kTargetMain);
BENCHMARK_CAPTURE(BM_RenderPage, three_keywords_question, std::u16string(u"而不? 朋 學*時"), kTargetWhole);

}  // namespace
