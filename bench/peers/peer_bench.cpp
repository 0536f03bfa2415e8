// In-process latency of quvo on the benchmark's query mix, the index already open:
//   quvo-peer-bench --data DIR --queries queries.tsv --out TIMES.tsv --results DIR
//                   [--mask HEX] [--min-runs N] [--min-time MS] [--only ID]
// TIMES.tsv: one line per query (id, median and fastest time in microseconds,
// runs, pages, hits, posting bytes of its characters, median time when every
// record is read, without skip points) and the index open time.
// DIR/<id>.tsv: the result set of the query, "entry<TAB>hits" in its order.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "text/codeconverter.h"
#include "search/index.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Query {
    std::string id;
    bool any = false;
    bool useVariants = false;
    std::string text;  // UTF-8, words separated by single spaces
};

// queries.tsv: id, and|or, variants on|off, class, query; "#" starts a comment line.
bool ReadQueries(const fs::path& path, std::vector<Query>& queries) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
        if (fields.size() < 5) {
            std::fprintf(stderr, "bad query line: %s\n", line.c_str());
            return false;
        }
        queries.push_back({fields[0], fields[1] == "or", fields[2] == "on", fields[4]});
    }
    return true;
}

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Bytes of one slot's posting list: every record's header and position list.
uint64_t PostingBytes(const CIndex& index, int32_t slot) {
    PostingCursor cursor;
    if (!index.StartCursor(slot, cursor)) return 0;
    uint64_t bytes = 0;
    for (;;) {
        uint32_t before = cursor.entryNo;
        cursor.ReadEntryHeader();
        if (cursor.Failed()) break;
        uint32_t delta = cursor.entryNo - before;
        bytes += (delta < 0x80 ? 1 : delta < 0x4000 ? 2 : 3) + 2 + cursor.bytesLeft;
        if (cursor.entryNo == cursor.lastEntry) break;
        cursor.SkipEntry();
    }
    return bytes;
}

// Posting bytes the query's characters own (each slot once): what a full scan reads.
uint64_t QueryPostingBytes(const CIndex& index, const Query& q) {
    std::u16string text = Utf8ToUtf16(q.text);
    std::set<int32_t> slots;
    for (size_t i = 0; i < text.size();) {
        size_t units = 1;
        uint32_t cp = CodePointAt(text, i, units);
        i += units;
        int32_t slot = CharToSlot(cp);
        if (slot < 0 || cp == 0xFF1F) continue;
        if (q.useVariants) index.FoldVariant(cp, slot);
        slots.insert(slot);
    }
    uint64_t bytes = 0;
    for (int32_t slot : slots) bytes += PostingBytes(index, slot);
    return bytes;
}

int Usage() {
    std::fputs(
        "usage: quvo-peer-bench --data DIR --queries FILE --out FILE --results DIR [--mask HEX]\n"
        "                       [--min-runs N] [--min-time MS] [--only ID]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path data, queriesPath, outPath, resultsDir;
    std::string only;
    int minRuns = 5;
    double minTimeUs = 300000;
    uint8_t mask = kDefaultStoreMask;
    if (const char* env = std::getenv("QUVO_MASK")) mask = uint8_t(std::strtoul(env, nullptr, 16));
    for (int a = 1; a + 1 < argc; a += 2) {
        std::string arg = argv[a];
        const char* value = argv[a + 1];
        if (arg == "--data") data = value;
        else if (arg == "--queries") queriesPath = value;
        else if (arg == "--out") outPath = value;
        else if (arg == "--results") resultsDir = value;
        else if (arg == "--mask") mask = uint8_t(std::strtoul(value, nullptr, 16));
        else if (arg == "--min-runs") minRuns = std::max(1, std::atoi(value));
        else if (arg == "--min-time") minTimeUs = std::atof(value) * 1000;
        else if (arg == "--only") only = value;
        else return Usage();
    }
    if (argc % 2 == 0 || data.empty() || queriesPath.empty() || outPath.empty() || resultsDir.empty()) {
        return Usage();
    }
    std::vector<Query> queries;
    if (!ReadQueries(queriesPath, queries)) return 2;
    fs::create_directories(resultsDir);

    CIndex index;
    index.SetStoreMask(mask);
    std::vector<double> openTimes;
    for (int r = 0; r < 15; ++r) {
        index.Close();
        auto t0 = Clock::now();
        int ok = index.Open(data, "Index", kIndexWhole);
        openTimes.push_back(Micros(Clock::now() - t0));
        if (!ok) return 1;
    }

    std::FILE* out = std::fopen(outPath.c_str(), "w");
    if (!out) return 1;
    std::fprintf(out, "#open_us\t%.1f\t%.1f\n", Median(openTimes), openTimes.front());
    std::fprintf(out, "#id\tmedian_us\tmin_us\truns\tpages\thits\tposting_bytes\tevery_record_median_us\n");
    for (const Query& q : queries) {
        if (!only.empty() && q.id != only) continue;
        const std::u16string text = Utf8ToUtf16(q.text);
        // Times the query until it ran minRuns times and for minTimeUs (at most 200 runs).
        auto timeRuns = [&](std::vector<double>& times) {
            double total = 0;
            while (int(times.size()) < minRuns || (total < minTimeUs && times.size() < 200)) {
                std::u16string query = text;
                auto t0 = Clock::now();
                bool accepted =
                    q.any ? index.SearchAny(query, q.useVariants) : index.SearchAll(query, q.useVariants);
                double t = Micros(Clock::now() - t0);
                if (!accepted) {
                    std::fprintf(stderr, "%s: the query is rejected\n", q.id.c_str());
                    times.clear();
                    return;
                }
                times.push_back(t);
                total += t;
            }
        };
        // First every record read (no skip points), then as the reader runs it:
        // the first run notes the skip points of the lists, later runs use them.
        std::vector<double> coldTimes, times;
        index.KeepSkipPoints(false);
        timeRuns(coldTimes);
        index.KeepSkipPoints(true);
        timeRuns(times);
        if (times.empty() || coldTimes.empty()) continue;
        const auto& entries = index.GetResultEntries();
        const auto& counts = index.GetResultCounts();
        uint64_t hits = 0;
        std::ofstream result(resultsDir / (q.id + ".tsv"));
        for (size_t i = 0; i < entries.size(); ++i) {
            result << entries[i] << '\t' << counts[i] << '\n';
            hits += counts[i];
        }
        std::fprintf(out, "%s\t%.3f\t%.3f\t%zu\t%zu\t%llu\t%llu\t%.3f\n", q.id.c_str(), Median(times),
                     *std::min_element(times.begin(), times.end()), times.size(), entries.size(),
                     (unsigned long long)hits, (unsigned long long)QueryPostingBytes(index, q), Median(coldTimes));
        std::fflush(out);
    }
    std::fclose(out);
    return 0;
}
