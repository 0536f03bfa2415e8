#include "tools/builder/collectionwriter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>
#include <system_error>

#include "search/codeconverter.h"
#include "search/index.h"
#include "store/filelist.h"
#include "tools/builder/indexwriter.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxEntries = CIndexWriter::kMaxNumber + 1;  // entry numbers are index numbers
constexpr const char* kHeaderText = "quvo page store";

// The files of a collection; an existing folder holding anything else is not replaced.
constexpr const char* kCollectionFiles[] = {
    "Index-fl.h",       "Index-fl.cnt",        "Index-idx.h",         "Index-idx.m", "Index_desc-idx.h",
    "Index_desc-idx.m", "Index_content-idx.h", "Index_content-idx.m", "quvo.dir",    "yitizi.txt"};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void PutU32(std::string& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out += char(v >> (8 * k));
}

// The length of the text the reader takes a page number from: between the
// last backslash and the last dot after it.
size_t NumberTextLength(std::string_view name) {
    std::string_view last = name.substr(name.rfind('\\') + 1);
    return last.substr(0, last.rfind('.')).size();
}

std::string EntryName(const CollectionPage& page, size_t entry) {
    if (!page.name.empty()) return page.name;
    return "\\e" + std::to_string(entry) + "\\" + std::to_string(page.pageNumber) + ".htm";
}

bool CheckPages(const CollectionContent& content, const WriteOptions& options, std::string& error) {
    if (options.nameLength < 16 || options.nameLength > 260) {
        error = "the name field width must lie between 16 and 260";
        return false;
    }
    if (content.pages.size() > kMaxEntries) {
        error = "too many pages: " + std::to_string(content.pages.size()) + " (at most " +
                std::to_string(kMaxEntries) + ")";
        return false;
    }
    for (size_t e = 0; e < content.pages.size(); ++e) {
        const CollectionPage& page = content.pages[e];
        std::string name = EntryName(page, e);
        std::string where = "page " + std::to_string(e) + " (" + name + "): ";
        if (name.size() >= size_t(options.nameLength)) {
            error = where + "the name does not fit the name field of " + std::to_string(options.nameLength) +
                    " bytes";
            return false;
        }
        for (char c : name) {
            if (static_cast<unsigned char>(c) >= 0x80 || c == '\0') {
                error = where + "names must be ASCII";
                return false;
            }
        }
        int32_t number = 0;
        if (!CFileList::PageNumberOfName(name, number) || number != page.pageNumber) {
            error = where + "the name does not carry the page number " + std::to_string(page.pageNumber);
            return false;
        }
        if (NumberTextLength(name) > 11) {
            error = where + "the page number part of the name is longer than 11 characters";
            return false;
        }
    }
    return true;
}

bool CheckCatalog(const CollectionContent& content, std::string& error) {
    if (content.records.size() > kMaxRecords) {
        error = "too many catalog records: " + std::to_string(content.records.size()) + " (at most 9999)";
        return false;
    }
    int deepest = 0;  // the deepest level seen so far, for parent checks
    for (size_t r = 0; r < content.records.size(); ++r) {
        const CatalogEntry& record = content.records[r];
        std::string where = "catalog record " + std::to_string(r + 1) + " \"" + record.name + "\": ";
        if (!IsValidUtf8(record.name) || record.name.find('\0') != std::string::npos) {
            error = where + "the name is not valid UTF-8 text";
            return false;
        }
        if (Utf8ToUtf16(record.name).size() > kMaxCatalogNameUnits) {
            error = where + "the name is longer than 99 UTF-16 units";
            return false;
        }
        if (record.level < 1 || record.level > 19) {
            error = where + "the level must lie between 1 and 19";
            return false;
        }
        if (record.level > deepest + 1) {
            error = where + "no record of level " + std::to_string(record.level - 1) + " comes before it";
            return false;
        }
        deepest = std::max(deepest, record.level);
        if (record.docID < 1 || uint64_t(record.docID) + record.docNo - 1 > content.pages.size()) {
            error = where + "its pages lie outside the page store";
            return false;
        }
        if (record.docNo > 0 && content.pages[record.docID - 1].pageNumber != record.curFileName) {
            error = where + "its first page carries the number " +
                    std::to_string(content.pages[record.docID - 1].pageNumber) + ", not " +
                    std::to_string(record.curFileName);
            return false;
        }
    }
    if (content.variantGroups.size() > size_t(kMaxVariantGroups)) {
        error =
            "too many variant groups: " + std::to_string(content.variantGroups.size()) + " (at most 11935)";
        return false;
    }
    return true;
}

class CPageStoreWriter {
public:
    CPageStoreWriter(const fs::path& folder, const WriteOptions& options)
        : m_folder(folder), m_options(options) {}

    bool Open(std::string& error) {
        m_content.reset(std::fopen((m_folder / "Index-fl.cnt").c_str(), "wb"));
        if (!m_content) {
            error = "cannot create " + (m_folder / "Index-fl.cnt").string();
            return false;
        }
        return true;
    }

    bool Add(const std::string& name, std::string& bytes, std::string& error) {
        if (m_end + bytes.size() > 0xFFFFFFFFull) {
            error = "the page store would exceed 4 GiB";
            return false;
        }
        for (char& c : bytes) c = char(c ^ m_options.mask);
        if (std::fwrite(bytes.data(), 1, bytes.size(), m_content.get()) != bytes.size()) {
            error = "cannot write " + (m_folder / "Index-fl.cnt").string();
            return false;
        }
        m_end += bytes.size();
        size_t at = m_list.size();
        m_list.resize(at + m_options.nameLength, '\0');
        m_list.replace(at, name.size(), name);
        PutU32(m_list, uint32_t(m_end));
        PutU32(m_list, uint32_t(bytes.size()));
        ++m_count;
        return true;
    }

    bool Finish(std::string& error) {
        if (std::fclose(m_content.release()) != 0) {
            error = "cannot write " + (m_folder / "Index-fl.cnt").string();
            return false;
        }
        std::string header;
        PutU32(header, m_count);
        PutU32(header, uint32_t(m_options.nameLength));
        header += kHeaderText;
        header.resize(kListHeaderSize, '\0');
        File list(std::fopen((m_folder / "Index-fl.h").c_str(), "wb"));
        if (!list || std::fwrite(header.data(), 1, header.size(), list.get()) != header.size() ||
            std::fwrite(m_list.data(), 1, m_list.size(), list.get()) != m_list.size() ||
            std::fclose(list.release()) != 0) {
            error = "cannot write " + (m_folder / "Index-fl.h").string();
            return false;
        }
        return true;
    }

private:
    fs::path m_folder;
    const WriteOptions& m_options;
    File m_content;
    std::string m_list;
    uint64_t m_end = 0;
    uint32_t m_count = 0;
};

bool WriteWhole(const fs::path& path, const std::string& bytes, std::string& error) {
    File f(std::fopen(path.c_str(), "wb"));
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() ||
        std::fclose(f.release()) != 0) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

std::string CatalogBytes(const std::vector<CatalogEntry>& records) {
    std::string out;
    out.reserve(records.size() * kCatalogRecordSize);
    for (const CatalogEntry& record : records) {
        size_t start = out.size();
        for (char16_t unit : Utf8ToUtf16(record.name)) out += char(unit & 0xFF), out += char(unit >> 8);
        out.resize(start + 200, '\0');
        PutU32(out, uint32_t(record.level));
        PutU32(out, record.docID);
        PutU32(out, record.docNo);
        out += char(record.curFileName & 0xFF);
        out += char(record.curFileName >> 8);
        out += std::string(2, '\0');
    }
    return out;
}

std::string VariantBytes(const std::vector<std::vector<uint32_t>>& groups) {
    std::string out;
    char hex[16];
    for (const auto& group : groups) {
        if (group.empty()) out += ',';  // an empty line would not count as a group
        for (size_t k = 0; k < group.size(); ++k) {
            std::snprintf(hex, sizeof hex, k ? ",%04X" : "%04X", group[k]);
            out += hex;
        }
        out += '\n';
    }
    return out;
}

// The slot of the first variant class of every indexed character, -1 for none.
std::vector<int32_t> ClassSlots(const std::vector<std::vector<uint32_t>>& groups) {
    std::vector<int32_t> classSlot(kSlotCount, -1);
    for (size_t g = 0; g < groups.size(); ++g) {
        for (uint32_t cp : groups[g]) {
            int32_t slot = CharToSlot(cp);
            if (slot >= 0 && classSlot[slot] < 0) classSlot[slot] = kFirstVariantSlot + int32_t(g);
        }
    }
    return classSlot;
}

// Index kinds in file order: whole text, annotations ("_desc"), main text ("_content").
constexpr const char* kIndexBases[] = {"Index", "Index_desc", "Index_content"};

// A page made ready for the store and the indexes.
struct PreparedPage {
    std::string html;
    std::vector<uint64_t> keys[3];  // per index kind: slot << 32 | position, grouped by slot
};

// Turns pages into their stored document and the postings keys of each index
// kind; a variant member also stands under its class slot. Keys are grouped
// by slot through per-slot lists, in position order within a slot; the index
// writer needs no order between slots.
class CPagePreparer {
public:
    explicit CPagePreparer(const std::vector<int32_t>& classSlot)
        : m_classSlot(classSlot), m_head(kSlotCount, -1), m_tail(kSlotCount, -1) {}

    void Prepare(const CollectionPage& page, PreparedPage& out) {
        out.html = RenderStoredPage(page);
        m_values.clear();
        m_next.clear();
        m_touched.clear();
        for (const PositionedChar& c : PositionChars(out.html, page.pageNumber)) {
            int32_t slot = CharToSlot(c.codePoint);
            if (slot < 0) continue;
            uint32_t value = c.position << 1 | (c.type == SegmentType::kAnnotation ? 1 : 0);
            Add(slot, value);
            if (m_classSlot[slot] >= 0) Add(m_classSlot[slot], value);
        }
        for (auto& keys : out.keys) keys.clear();
        for (int32_t slot : m_touched) {
            for (int32_t k = m_head[slot]; k >= 0; k = m_next[k]) {
                uint64_t key = uint64_t(slot) << 32 | m_values[k] >> 1;
                out.keys[0].push_back(key);
                out.keys[m_values[k] & 1 ? 1 : 2].push_back(key);
            }
            m_head[slot] = -1;
        }
    }

private:
    void Add(int32_t slot, uint32_t value) {
        int32_t k = int32_t(m_values.size());
        m_values.push_back(value);
        m_next.push_back(-1);
        if (m_head[slot] < 0) {
            m_head[slot] = k;
            m_touched.push_back(slot);
        } else {
            m_next[m_tail[slot]] = k;
        }
        m_tail[slot] = k;
    }

    const std::vector<int32_t>& m_classSlot;
    std::vector<int32_t> m_head, m_tail;  // per slot: first and last value of this page
    std::vector<uint32_t> m_values;       // position << 1 | annotation bit
    std::vector<int32_t> m_next;
    std::vector<int32_t> m_touched;
};

// Bytes of text of each kind, to size the index logs once.
void CountText(const CollectionContent& content, uint64_t& mainBytes, uint64_t& noteBytes) {
    mainBytes = noteBytes = 0;
    for (const CollectionPage& page : content.pages) {
        if (page.rawHtml) mainBytes += page.rawHtml->size();
        for (const PageSegment& segment : page.segments)
            (segment.type == SegmentType::kAnnotation ? noteBytes : mainBytes) += segment.text.size();
    }
}

bool WriteFiles(const CollectionContent& content, const fs::path& folder, const WriteOptions& options,
                std::string& error) {
    auto report = [&](BuildPhase phase, uint64_t done, uint64_t total) {
        if (options.progress) options.progress({phase, done, total});
    };
    const size_t total = content.pages.size();
    CPageStoreWriter store(folder, options);
    if (!store.Open(error)) return false;
    std::vector<int32_t> classSlot = ClassSlots(content.variantGroups);
    CIndexWriter indexes[3];
    uint64_t mainBytes, noteBytes;
    CountText(content, mainBytes, noteBytes);
    // Postings take up to about two bytes per byte of CJK text (record heads
    // and variant classes included); memory reserved but not used costs nothing.
    indexes[0].Reserve(2 * (mainBytes + noteBytes));
    indexes[1].Reserve(2 * noteBytes);
    indexes[2].Reserve(2 * mainBytes);

    // Three threads in step: one prepares the next batch, one adds the current
    // batch to the whole-text index, one to the other two and to the store.
    constexpr size_t kBatch = 256;
    CPagePreparer preparer(classSlot);
    std::vector<PreparedPage> batches[2] = {std::vector<PreparedPage>(kBatch),
                                            std::vector<PreparedPage>(kBatch)};
    auto prepare = [&](size_t first, std::vector<PreparedPage>& batch) {
        return std::async(std::launch::async, [&, first] {
            for (size_t k = 0; first + k < total && k < kBatch; ++k)
                preparer.Prepare(content.pages[first + k], batch[k]);
        });
    };
    auto addRange = [&](int kind, size_t first, const std::vector<PreparedPage>& batch,
                        std::string& message) {
        for (size_t k = 0; first + k < total && k < kBatch; ++k) {
            if (!indexes[kind].AddEntry(uint32_t(first + k), batch[k].keys[kind], message)) {
                const CollectionPage& page = content.pages[first + k];
                message = (page.origin.empty() ? "entry " + std::to_string(first + k)
                                               : page.origin + ": the page") +
                          " " + message;
                return false;
            }
        }
        return true;
    };
    std::future<void> prepared = prepare(0, batches[0]);
    for (size_t first = 0, b = 0; first < total; first += kBatch, b ^= 1) {
        prepared.get();
        std::vector<PreparedPage>& batch = batches[b];
        if (first + kBatch < total) prepared = prepare(first + kBatch, batches[b ^ 1]);
        std::string wholeError;
        std::future<bool> whole =
            std::async(std::launch::async, [&] { return addRange(0, first, batch, wholeError); });
        bool ok = addRange(1, first, batch, error) && addRange(2, first, batch, error);
        for (size_t k = 0; ok && first + k < total && k < kBatch; ++k)
            ok = store.Add(EntryName(content.pages[first + k], first + k), batch[k].html, error);
        if (!whole.get() && ok) error = wholeError, ok = false;
        if (!ok) {
            if (prepared.valid()) prepared.wait();
            return false;
        }
        report(BuildPhase::kPages, std::min(first + kBatch, total), total);
    }
    if (!store.Finish(error)) return false;

    report(BuildPhase::kIndexes, 0, 3);
    std::string errors[3];
    std::future<bool> written[3];
    for (int kind = 0; kind < 3; ++kind) {
        written[kind] = std::async(std::launch::async, [&, kind] {
            return indexes[kind].Write(folder / kIndexBases[kind], errors[kind]);
        });
    }
    bool ok = true;
    for (int kind = 0; kind < 3; ++kind) {
        if (!written[kind].get() && ok) error = errors[kind], ok = false;
        report(BuildPhase::kIndexes, kind + 1, 3);
    }
    return ok && WriteWhole(folder / "quvo.dir", CatalogBytes(content.records), error) &&
           WriteWhole(folder / "yitizi.txt", VariantBytes(content.variantGroups), error);
}

bool IsReplaceable(const fs::path& folder, std::string& error) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) return true;
    if (!fs::is_directory(folder, ec)) {
        error = folder.string() + " exists and is not a folder";
        return false;
    }
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        std::string name = item.path().filename().string();
        if (std::find(std::begin(kCollectionFiles), std::end(kCollectionFiles), name) ==
            std::end(kCollectionFiles)) {
            error = folder.string() + " holds other files than a collection (" + name + "); not replaced";
            return false;
        }
    }
    return !ec;
}

}  // namespace

CollectionPage MakePage(int32_t pageNumber, std::string title, std::vector<PageSegment> segments) {
    CollectionPage page;
    page.pageNumber = pageNumber;
    page.title = std::move(title);
    page.segments = std::move(segments);
    return page;
}

std::string MakePageName(int category, int book, int volume, int32_t pageNumber) {
    char name[80];
    std::snprintf(name, sizeof name, "\\c%02d\\b%03d\\v%03d\\%04d.htm", category, book, volume, pageNumber);
    return name;
}

bool WriteCollection(const CollectionContent& content, const fs::path& folder, const WriteOptions& options,
                     std::string& error) {
    if (!CheckPages(content, options, error) || !CheckCatalog(content, error)) return false;
    std::error_code ec;
    if (!options.atomic) {
        fs::create_directories(folder, ec);
        return WriteFiles(content, folder, options, error);
    }
    if (!IsReplaceable(folder, error)) return false;
    fs::path target = fs::absolute(folder, ec);
    if (target.filename().empty()) target = target.parent_path();
    const std::string stamp = std::to_string(getpid());
    const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".new-" + stamp);
    const fs::path old = target.parent_path() / ("." + target.filename().string() + ".old-" + stamp);
    fs::remove_all(temp, ec);
    if (!fs::create_directories(temp, ec)) {
        error = "cannot create " + temp.string() + ": " + ec.message();
        return false;
    }
    if (!WriteFiles(content, temp, options, error)) {
        fs::remove_all(temp, ec);
        return false;
    }
    bool replacing = fs::exists(target, ec);
    if (replacing) fs::rename(target, old, ec);
    if (!ec) fs::rename(temp, target, ec);
    if (ec) {
        error = "cannot move the new collection into " + target.string() + ": " + ec.message();
        if (replacing && !fs::exists(target)) fs::rename(old, target, ec);
        fs::remove_all(temp, ec);
        return false;
    }
    if (replacing) fs::remove_all(old, ec);
    return true;
}
