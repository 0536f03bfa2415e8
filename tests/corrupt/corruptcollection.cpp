/*
 * Supplies the damage tests with a sound collection, editable copies of it and one common run of
 * the reader. The collection is unpacked once per process, and each CWorkingCollection copies a
 * source folder into its own scratch folder while keeping the original bytes in memory. A test
 * changes bytes there, with GetU32 and PutU32 for single numbers, and passes the folder to
 * RunWorkout. The Workout it returns is plain data, so a damaged run can be compared with a sound
 * one.
 */
#include "tests/corrupt/corruptcollection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "catalog/contentsmodel.h"
#include "text/codeconverter.h"
#include "search/index.h"

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ASSERT_TRUE leaves only this function: the failure is recorded, but the caller carries on.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// This process's scratch folder, removed at exit.
const fs::path& ScratchRoot() {
    static const fs::path root = [] {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        fs::path path = fs::temp_directory_path() / ("quvo-robust-" + std::to_string(getpid()));
        fs::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(ScratchRoot(), ignored);
        });
        return path;
    }();
    return root;
}

// Keeps the index's own order, so two texts match only if entries, counts and order all match.
// Entries 3 and 8 with counts 2 and 1 give "3:2 8:1 "; no results give an empty string.
std::string Serialize(const CIndex& index) {
    std::ostringstream out;
    for (int i = 0; i < index.GetResultCount(); ++i) {
        out << index.GetResultEntries()[i] << ':' << index.GetResultCounts()[i] << ' ';
    }
    return out.str();
}

// The panel's search target for an index kind.
int TargetOfKind(int kind) {
    return kind == kIndexWhole ? 0 : kind == kIndexContent ? 1 : 2;
}

}  // namespace

const fs::path& ConformanceCollection() {
    // The script runs on the first call only. If it fails, the test that made that call records
    // it, and later callers still get the path.
    static const fs::path folder = [] {
        fs::path path = ScratchRoot() / "conformance";
        const std::string command =
            "bash '" + std::string(QUVO_CONFORMANCE_DIR) + "/run.sh' --unpack '" + path.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }();
    return folder;
}

const std::vector<std::string>& ConformanceQueries() {
    static const std::vector<std::string> queries = [] {
        std::vector<std::string> found;
        std::ifstream in(fs::path(QUVO_CONFORMANCE_DIR) / "cases.tsv");
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> fields;
            std::stringstream split(line);
            for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
            if (fields.size() < 3 || fields[1] != "search") continue;
            // The query is whatever follows the first "--" field, joined by single blanks: the
            // fields "x", "search", "--", "關", "雎" give "關 雎". Without a "--" the loop has nothing
            // to walk and the query stays empty.
            auto dashes = std::find(fields.begin(), fields.end(), "--");
            std::string query;
            for (auto it = dashes == fields.end() ? dashes : dashes + 1; it != fields.end(); ++it) {
                query += (query.empty() ? "" : " ") + *it;
            }
            std::u16string wide = Utf8ToUtf16(query);
            // RunWorkout expects every query to be accepted, so texts that CheckQuery objects to
            // must not get into the list.
            if (CheckQuery(wide).kind == QueryProblem::kNone) found.push_back(query);
        }
        return found;
    }();
    return queries;
}

CWorkingCollection::CWorkingCollection(const fs::path& source) {
    static int serial = 0;
    // The counter gives each object its own folder, work-1, work-2 and so on, so several can exist
    // at once.
    m_folder = ScratchRoot() / ("work-" + std::to_string(++serial));
    fs::create_directories(m_folder);
    for (const std::string& file : FileNames()) {
        m_original[file] = ReadFile(source / file);
        WriteFile(m_folder / file, m_original[file]);
    }
}

CWorkingCollection::~CWorkingCollection() {
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

const std::vector<std::string>& CWorkingCollection::FileNames() {
    // Only these files are copied, and they are the keys of m_original: Restore and Original throw
    // std::out_of_range for any other name.
    static const std::vector<std::string> names = {
        "Index-fl.h",  "Index-fl.cnt",     "quvo.dir",         "yitizi.txt",          "Index-idx.h",
        "Index-idx.m", "Index_desc-idx.h", "Index_desc-idx.m", "Index_content-idx.h", "Index_content-idx.m"};
    return names;
}

// Leaves m_original untouched, so Restore can still bring the sound bytes back.
void CWorkingCollection::Write(const std::string& file, const std::string& bytes) {
    WriteFile(m_folder / file, bytes);
}

void CWorkingCollection::Remove(const std::string& file) {
    fs::remove(m_folder / file);
}

void CWorkingCollection::Restore(const std::string& file) {
    WriteFile(m_folder / file, m_original.at(file));
}

// Also recreates removed files. A file written under a name outside FileNames stays in the folder.
void CWorkingCollection::RestoreAll() {
    for (const auto& [file, bytes] : m_original) WriteFile(m_folder / file, bytes);
}

// Lowest byte first: 01 02 00 00 reads as 1 + 2 * 256 = 513. The caller must make sure that four
// bytes exist at offset. The top byte is widened to unsigned first, since from 0x80 on it would
// shift into the sign bit of an int.
uint32_t GetU32(const std::string& bytes, uint64_t offset) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// Overwrites four existing bytes and never lengthens the string. The value 0x7FFFFFFF is stored as
// FF FF FF 7F.
void PutU32(std::string& bytes, uint64_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = char(value >> (8 * i));
}

Workout RunWorkout(const fs::path& folder, const std::vector<std::string>& queries) {
    // Stands before the catalog load and every Open, so that their messages are recorded too.
    RecordingReporter reporter;
    Workout w;
    CContentsModel model;
    w.catalogLoaded = model.Load(folder / "quvo.dir");
    w.records = model.RecordCount();
    EXPECT_LE(w.records, kMaxRecords);

    for (int kind : {kIndexWhole, kIndexDesc, kIndexContent}) {
        CIndex index;
        // The kind is used directly as a position in opened, so the three constants must lie
        // within 0 to 2.
        w.opened[kind] = index.Open(folder, "Index", kind);
        std::u16string probe = u"之";
        // A refused index must have reported why, must count as closed, and must answer a search
        // with no results.
        if (!w.opened[kind]) {
            EXPECT_TRUE(reporter.Saw("データを開けませんでした。")) << "kind " << kind;
            EXPECT_FALSE(index.IsOpen());
            index.SearchAll(probe, false);
            EXPECT_EQ(index.GetResultCount(), 0);
            continue;
        }
        CFileList& store = index.FileList();
        if (kind == kIndexWhole) {
            for (uint32_t entry = 0; entry < store.GetEntryCount(); ++entry) {
                std::string bytes;
                uint32_t size = 0;
                const bool read = index.ReadEntry(entry, bytes);
                // Damage may make an entry unreadable, but the size query and the read must then
                // fail together, and agree on the length when both succeed.
                EXPECT_EQ(index.GetEntrySize(entry, size), read);
                if (read) {
                    EXPECT_EQ(bytes.size(), size);
                }
                // The "?" holds the place of an unreadable entry, so that a position in entries
                // remains the entry number.
                w.entries.push_back(read ? bytes : "?");
            }
            int32_t found = 0;
            index.FindEntryByPage(0, 1, found);
            EXPECT_GE(found, -1);
        }
        for (const std::string& text : queries) {
            for (bool variants : {false, true}) {
                for (bool any : {false, true}) {
                    // Converted anew for each mode, so no pass starts from a string that an
                    // earlier search has handled.
                    std::u16string query = Utf8ToUtf16(text);
                    EXPECT_TRUE(any ? index.SearchAny(query, variants) : index.SearchAll(query, variants));
                    const auto& entries = index.GetResultEntries();
                    const auto& counts = index.GetResultCounts();
                    EXPECT_EQ(entries.size(), counts.size());
                    // A set drops duplicates, so equal sizes mean that no entry is listed twice.
                    EXPECT_EQ(std::set<uint32_t>(entries.begin(), entries.end()).size(), entries.size());
                    // Rising order is required of SearchAll only; SearchAny may rank its entries
                    // differently.
                    if (!any) {
                        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
                    }
                    for (uint32_t c : counts) {
                        EXPECT_GT(c, 0u);
                    }
                    // Kind 1, the text 之, no variants and SearchAny give "1/之/-/or". The render of
                    // entry 12 is then kept under "1/之/-/or/12".
                    const std::string key =
                        std::to_string(kind) + "/" + text + (variants ? "/v" : "/-") + (any ? "/or" : "/and");
                    w.results[key] = Serialize(index);
                    // The result pages the panel would show first.
                    for (size_t i = 0; i < entries.size() && i < 2; ++i) {
                        std::string html;
                        const int anchors =
                            index.RenderPage(entries[i], html, query, TargetOfKind(kind), variants);
                        EXPECT_GE(anchors, 0);
                        w.renders[key + "/" + std::to_string(entries[i])] = anchors;
                    }
                }
            }
        }
        // A rejected query leaves the last result set alone.
        const std::string before = Serialize(index);
        std::u16string rejected = u"之a";
        EXPECT_FALSE(index.SearchAll(rejected, false));
        EXPECT_EQ(Serialize(index), before);
    }
    w.messages = reporter.messages;
    return w;
}
