/*
 * Writes a result set as delimited text through a caller's sink, one row per page or, with a
 * concordance, one per hit. RowWriter gathers rows in a buffer and passes it on in large blocks,
 * so a refused write may surface many rows after the one that caused it. ExportResults walks the
 * pages and the concordance lines side by side, each forward only, which is why both must run in
 * the same order.
 */
#include "catalog/resultexport.h"

#include <charconv>
#include <vector>

#include "catalog/concordance.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kFlushBytes = 1 << 16;
constexpr size_t kLinesPerFill = 1000;

const char* const kPageColumns[] = {"類別", "書名", "巻", "頁", "該当数"};
const char* const kLineColumns[] = {"前文脈", "該当語", "後文脈"};

class RowWriter {
public:
    RowWriter(ExportFormat format, const ExportSink& sink) : m_format(format), m_sink(sink) {}

    void Field(std::string_view utf8) {
        Separate();
        AppendField(utf8);
    }
    void Number(uint32_t n) {
        Separate();
        // Ten digits hold the largest 32-bit value, so to_chars cannot run out of room.
        char digits[12];
        m_buffer.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
    }
    // Leaves m_rowStarted alone, so the byte order mark is not followed by a separator before the
    // first header field.
    void Raw(std::string_view bytes) { m_buffer.append(bytes); }
    bool EndRow() {
        m_buffer.append(kLineEnd);
        m_rowStarted = false;
        // Below 64 KiB this succeeds without touching the sink; the last rows reach it only
        // through the final Flush.
        return m_buffer.size() < kFlushBytes || Flush();
    }
    // A failure is permanent: later calls return false without calling the sink again, so no block
    // can follow a lost one.
    bool Flush() {
        if (m_failed) return false;
        if (!m_buffer.empty() && !m_sink(m_buffer)) m_failed = true;
        m_buffer.clear();
        return !m_failed;
    }

    void AppendField(std::string_view utf8) {
        // Only the format's own separator forces quotes: a,b stays bare in TSV but is quoted in
        // CSV. A field a"b becomes "a""b" in both.
        const std::string_view special = m_format == ExportFormat::kTsv ? "\t\"\r\n" : ",\"\r\n";
        if (utf8.find_first_of(special) == std::string_view::npos) {
            m_buffer.append(utf8);
            return;
        }
        m_buffer.push_back('"');
        for (char c : utf8) {
            if (c == '"') m_buffer.push_back('"');
            m_buffer.push_back(c);
        }
        m_buffer.push_back('"');
    }
    std::string Take() { return std::move(m_buffer); }

private:
    void Separate() {
        if (m_rowStarted) m_buffer.push_back(m_format == ExportFormat::kTsv ? '\t' : ',');
        m_rowStarted = true;
    }

    ExportFormat m_format;
    const ExportSink& m_sink;
    std::string m_buffer;
    bool m_rowStarted = false;
    bool m_failed = false;
};

void PageFields(RowWriter& row, const SearchNodeTag& record) {
    row.Field(NameUtf8(record.category));
    row.Field(NameUtf8(record.book));
    row.Field(NameUtf8(record.volume));
    row.Number(record.page);
    row.Number(record.hits);
}

}  // namespace

std::string ExportField(std::string_view utf8, ExportFormat format) {
    // An empty sink is enough here, because AppendField only fills the buffer and never flushes.
    const ExportSink none;
    RowWriter row(format, none);
    row.AppendField(utf8);
    return row.Take();
}

ExportStatus ExportResults(std::span<const SearchNodeTag> results, const ExportOptions& options,
                           const ExportSink& sink, const ExportProgress& progress) {
    RowWriter row(options.format, sink);
    row.Raw(kByteOrderMark);
    for (const char* name : kPageColumns) row.Field(name);
    if (options.concordance) {
        for (const char* name : kLineColumns) row.Field(name);
    }
    if (!row.EndRow()) return ExportStatus::kWriteFailed;

    std::vector<ConcordanceLine> lines;
    size_t nextLine = 0;
    // The next line of result page i, read ahead in chunks; null when it has no more.
    const auto nextLineOf = [&](size_t i) -> const ConcordanceLine* {
        for (;;) {
            // Lines of pages not in the list (another concordance) are passed over.
            while (nextLine < lines.size() && lines[nextLine].result < i) ++nextLine;
            if (nextLine < lines.size()) {
                const ConcordanceLine& line = lines[nextLine];
                // A line of a later page stays unread, as nextLine has not moved, and is returned
                // when i reaches that page.
                if (line.result != i) return nullptr;
                ++nextLine;
                return &line;
            }
            // Refilling invalidates the pointer returned before, so a caller must finish with one
            // line before asking for the next.
            lines.clear();
            nextLine = 0;
            if (options.concordance->Fill(lines, kLinesPerFill) == 0) return nullptr;
        }
    };

    for (size_t i = 0; i < results.size(); ++i) {
        // Asked before the page is written, so i pages are done. Cancelling skips the final flush:
        // the sink keeps the blocks it already took, and buffered rows are dropped.
        if (progress && !progress(i, results.size())) return ExportStatus::kCancelled;
        const SearchNodeTag& record = results[i];
        if (!options.concordance) {
            PageFields(row, record);
            if (!row.EndRow()) return ExportStatus::kWriteFailed;
            continue;
        }
        const ConcordanceLine* line = nextLineOf(i);
        // The body runs once even without a line, giving such a page a row with three empty
        // context fields. A page with three lines gives three rows.
        do {
            PageFields(row, record);
            row.Field(line ? std::string_view(line->left) : std::string_view());
            row.Field(line ? std::string_view(line->hit) : std::string_view());
            row.Field(line ? std::string_view(line->right) : std::string_view());
            if (!row.EndRow()) return ExportStatus::kWriteFailed;
        } while (line && (line = nextLineOf(i)));
    }
    if (!row.Flush()) return ExportStatus::kWriteFailed;
    // Everything is written by now, so the answer to this last report is ignored.
    if (progress) progress(results.size(), results.size());
    return ExportStatus::kDone;
}
