/*
 * Checks the table that ExportResults writes from search results. Export joins the pieces passed
 * to the sink into one string, which is compared with literal bytes or written to files that a
 * Python process parses. Its JSON output must equal what Json builds from the expected rows.
 * Further tests cover progress, cancelling, a failing sink and the columns that a concordance
 * adds.
 */
#include "catalog/resultexport.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "catalog/concordance.h"
#include "search/index.h"
#include "tests/common/testfiles.h"

namespace {

SearchNodeTag Record(std::u16string category, std::u16string book, std::u16string volume, uint32_t docIndex,
                     uint32_t page, uint32_t hits) {
    SearchNodeTag record;
    record.category = std::move(category);
    record.book = std::move(book);
    record.volume = std::move(volume);
    record.docIndex = docIndex;
    record.page = page;
    record.hits = hits;
    return record;
}

// Names that need quoting: a comma, quotes, a TAB, a line break.
const std::vector<SearchNodeTag> kAwkward = {
    Record(u"詩經", u"國風", u"周南", 0, 1, 4),
    Record(u"附錄", u"a,b", u"say \"hi\"", 7, 12, 1),
    Record(u"x\ty", u"line\nbreak", u"", 9, 0, 2),
};

std::string Export(std::span<const SearchNodeTag> results, ExportOptions options) {
    std::string bytes;
    const ExportStatus status = ExportResults(results, options, [&](std::string_view b) {
        bytes += b;
        return true;
    });
    EXPECT_EQ(status, ExportStatus::kDone);
    return bytes;
}

TEST(ResultExport, BytesOfBothFormats) {
    // Quoting depends on the separator: the comma in the second book needs quotes as CSV but not
    // as TSV, and the tab in the third category the other way round. Quotes inside a field are
    // doubled. Rows end in CR LF, while a break inside a field stays a bare LF.
    EXPECT_EQ(Export(kAwkward, {ExportFormat::kCsv, nullptr}),
              "\xEF\xBB\xBF類別,書名,巻,頁,該当数\r\n"
              "詩經,國風,周南,1,4\r\n"
              "附錄,\"a,b\",\"say \"\"hi\"\"\",12,1\r\n"
              "x\ty,\"line\nbreak\",,0,2\r\n");
    EXPECT_EQ(Export(kAwkward, {ExportFormat::kTsv, nullptr}),
              "\xEF\xBB\xBF類別\t書名\t巻\t頁\t該当数\r\n"
              "詩經\t國風\t周南\t1\t4\r\n"
              "附錄\ta,b\t\"say \"\"hi\"\"\"\t12\t1\r\n"
              "\"x\ty\"\t\"line\nbreak\"\t\t0\t2\r\n");
    // Without results the byte order mark and the header are still written.
    EXPECT_EQ(Export({}, {ExportFormat::kCsv, nullptr}), "\xEF\xBB\xBF類別,書名,巻,頁,該当数\r\n");
}

// Must match Python's json.dumps to the character, including the space after each comma. Of the
// control characters it escapes only newline and tab, so test rows must not hold others.
std::string Json(const std::vector<std::vector<std::string>>& rows) {
    std::string out = "[";
    for (size_t r = 0; r < rows.size(); ++r) {
        out += r ? ", [" : "[";
        for (size_t f = 0; f < rows[r].size(); ++f) {
            out += f ? ", \"" : "\"";
            for (char c : rows[r][f]) {
                if (c == '\n')
                    out += "\\n";
                else if (c == '\t')
                    out += "\\t";
                else if (c == '"' || c == '\\')
                    out += {'\\', c};
                else
                    out += c;
            }
            out += '"';
        }
        out += ']';
    }
    return out + "]";
}

// What Python's csv module reads from each (file, dialect), as one JSON line each.
std::string ReadWithPython(const std::vector<std::pair<std::filesystem::path, std::string>>& files) {
    // The shell gets the script in single quotes, so neither it nor a path may contain one. The
    // utf-8-sig codec removes the byte order mark, which would otherwise stick to the first
    // header, and the empty newline argument keeps breaks inside fields unchanged.
    std::string command =
        "python3 -c 'import csv, json, sys\n"
        "for name, dialect in zip(sys.argv[1::2], sys.argv[2::2]):\n"
        "    with open(name, newline=\"\", encoding=\"utf-8-sig\") as f:\n"
        "        print(json.dumps(list(csv.reader(f, dialect=dialect)), ensure_ascii=False))'";
    // Files and dialects alternate as arguments, and the script's slices from 1 and 2 pair them up
    // again.
    for (const auto& [file, dialect] : files) command += " '" + file.string() + "' " + dialect;
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << command;
    }
    return out;
}

TEST(ResultExport, PythonsCsvModuleReadsBackEveryField) {
    const std::vector<std::vector<std::string>> rows = {
        {"類別", "書名", "巻", "頁", "該当数"},
        {"詩經", "國風", "周南", "1", "4"},
        {"附錄", "a,b", "say \"hi\"", "12", "1"},
        {"x\ty", "line\nbreak", "", "0", "2"},
    };
    TempDir dir;
    WriteFile(dir.path() / "result.csv", Export(kAwkward, {ExportFormat::kCsv, nullptr}));
    WriteFile(dir.path() / "result.tsv", Export(kAwkward, {ExportFormat::kTsv, nullptr}));
    EXPECT_EQ(
        ReadWithPython({{dir.path() / "result.csv", "excel"}, {dir.path() / "result.tsv", "excel-tab"}}),
        Json(rows) + "\n" + Json(rows) + "\n");
}

TEST(ResultExport, StopsWhenAskedOrWhenWritingFails) {
    std::vector<std::pair<size_t, size_t>> calls;
    const ExportStatus cancelled = ExportResults(
        kAwkward, {}, [](std::string_view) { return true; },
        [&](size_t done, size_t count) {
            calls.emplace_back(done, count);
            // True for 0 and false for 1, so the export stops at the second call, with one of
            // three records done.
            return done < 1;
        });
    EXPECT_EQ(cancelled, ExportStatus::kCancelled);
    EXPECT_EQ(calls, (std::vector<std::pair<size_t, size_t>>{{0, 3}, {1, 3}}));

    calls.clear();
    const ExportStatus done = ExportResults(
        kAwkward, {}, [](std::string_view) { return true; },
        [&](size_t d, size_t count) {
            calls.emplace_back(d, count);
            return true;
        });
    EXPECT_EQ(done, ExportStatus::kDone);
    // A full run ends with a call at 3 of 3, so progress reaches the total.
    EXPECT_EQ(calls.back(), (std::pair<size_t, size_t>{3, 3}));

    EXPECT_EQ(ExportResults(kAwkward, {}, [](std::string_view) { return false; }),
              ExportStatus::kWriteFailed);
}

TEST(ResultExport, OneRowPerConcordanceLineAndOneForAPageWithout) {
    CIndex index;
    ASSERT_EQ(index.Open(QUVO_FIXTURE_DIR, "Index", kIndexWhole), 1);
    // 明月 three times on entry 1110, never on the empty page 1115 nor on 1112.
    const std::vector<SearchNodeTag> records = {
        Record(u"附錄", u"檢索例", u"例頁", 1110, 1, 3),
        Record(u"附錄", u"空白", u"空白頁", 1115, 2, 0),
        Record(u"附錄", u"檢索例", u"例頁", 1112, 3, 0),
    };
    CConcordance concordance(index.FileList(), u"明月", kTargetWhole, ResultEntries(records), 3);
    // Each of the three rows for entry 1110 repeats the page's count of 3, so adding up that
    // column would give 9. A page without a concordance line keeps one row, with the three context
    // fields empty.
    EXPECT_EQ(Export(records, {ExportFormat::kCsv, &concordance}),
              "\xEF\xBB\xBF類別,書名,巻,頁,該当数,前文脈,該当語,後文脈\r\n"
              "附錄,檢索例,例頁,1,3,,明月,照高樓\r\n"
              "附錄,檢索例,例頁,1,3,徊。 ,明月,何皎皎\r\n"
              "附錄,檢索例,例頁,1,3,幃。 ,明月,出天山\r\n"
              "附錄,空白,空白頁,2,0,,,\r\n"
              "附錄,檢索例,例頁,3,0,,,\r\n");
}

}  // namespace
