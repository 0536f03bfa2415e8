/*
 * Reads a catalog of fixed-size binary records into a flat table and a tree of nodes, and writes
 * the table out as a text listing. Load and LoadBytes both clear the model and pass the bytes to
 * Parse, which gives the records to AddRecord in file order; that order matters, because a record
 * is attached below the latest attached node one level up. The record number indexes the table,
 * the node pointers and the parent numbers alike, with 0 meaning no record. Problems are gathered
 * during parsing and reported in one message.
 */
#include "catalog/contentsmodel.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>

#include "text/codeconverter.h"
#include "text/reporter.h"

namespace {

// At most this many problems are listed; the rest are counted.
constexpr size_t kProblemsShown = 20;
// A trailing piece this long lacks only the padding, which is never read.
constexpr size_t kRecordFieldsSize = 214;

// Assembles the value from little-endian bytes, whatever the byte order of the host or the
// alignment of p: 01 02 00 00 gives 513. Each byte is widened to unsigned first, so the shift by
// 24 cannot run into a sign bit.
int32_t ReadInt32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

uint16_t ReadUInt16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// The first snprintf only measures, the second writes. Its terminating zero lands on the string's
// own terminator, hence size() + 1. The arguments must match the conversions in the format
// exactly.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    int n = std::snprintf(nullptr, 0, format, args...);
    std::string text(size_t(n), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

// AddRecord relies on this check before it uses level and level - 1 as array indexes.
bool LevelHasPlace(int32_t level) {
    return level >= 1 && level <= kMaxLevel;
}

const CatalogRecordTag kEmptyRecord{};

}  // namespace

// Reads fields at fixed offsets instead of copying the struct, so the result does not depend on
// its layout in memory. The caller must provide bytes up to and including the padding at 214 and
// 215.
CatalogRecordTag CatalogRecordTag::FromBytes(const uint8_t* bytes) {
    CatalogRecordTag record{};
    for (int i = 0; i < kCatalogNameUnits; ++i) record.name[i] = char16_t(ReadUInt16(bytes + 2 * i));
    record.level = ReadInt32(bytes + 200);
    record.docID = ReadInt32(bytes + 204);
    record.docNo = ReadInt32(bytes + 208);
    record.curFileName = ReadUInt16(bytes + 212);
    record.padding = ReadUInt16(bytes + 214);
    return record;
}

// Without a terminating zero, find returns npos and the minimum selects the whole array. The view
// points into this record and must not outlive it.
std::u16string_view CatalogRecordTag::Name() const {
    std::u16string_view all(name, kCatalogNameUnits);
    return all.substr(0, std::min(all.find(u'\0'), all.size()));
}

// Both ends are inclusive: docID 10 with docNo 3 covers 10, 11 and 12.
bool ContentsNodeTag::RunContains(uint32_t n) const {
    uint32_t first = uint32_t(docID);
    uint32_t last = first + uint32_t(docNo) - 1u;
    return first <= n && n <= last;
}

// Searches depth first and lets later answers replace earlier ones, so the last fitting node in
// document order wins. The levels are widened to 64 bits so that adding 1 cannot overflow.
ContentsNodeTag* FindParentNode(ContentsNodeTag* node, const ContentsNodeTag* newNode) {
    if (!node) return nullptr;
    if (int64_t(newNode->level) == int64_t(node->level) + 1) return node;
    ContentsNodeTag* found = nullptr;
    for (auto& child : node->children) {
        if (ContentsNodeTag* answer = FindParentNode(child.get(), newNode)) found = answer;
    }
    return found;
}

// Returns the first match in document order, a parent before its children. The name is not
// compared, so records that differ only in name count as the same.
ContentsNodeTag* FindNodeByRecord(ContentsNodeTag* node, const CatalogRecordTag& record) {
    if (!node) return nullptr;
    if (node->level == record.level && node->docID == record.docID && node->docNo == record.docNo &&
        node->curFileName == record.curFileName)
        return node;
    for (auto& child : node->children) {
        if (ContentsNodeTag* found = FindNodeByRecord(child.get(), record)) return found;
    }
    return nullptr;
}

std::string NameUtf8(std::u16string_view name) {
    std::u16string clean;
    for (size_t i = 0, units = 0; i < name.size(); i += units) {
        uint32_t cp = CodePointAt(name, i, units);
        // A surrogate code point here is half of a broken pair and has no valid UTF-8 form, so the
        // replacement character takes its place.
        AppendUtf16(clean, cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : cp);
    }
    std::string utf8;
    Utf16ToUtf8(clean, utf8, false);
    return utf8;
}

std::string ListingLine(const CatalogRecordTag& record) {
    std::string line;
    if (record.level == 2) line = "\t";
    if (record.level == 3) line = "\t\t";
    line += "name=" + NameUtf8(record.Name());
    line += Format("\tdocID=%d\tdocNo=%d\tcurFileName=%u\n", record.docID, record.docNo,
                   unsigned(record.curFileName));
    return line;
}

CContentsModel::CContentsModel() {
    Clear();
}

CContentsModel::~CContentsModel() = default;

// Destroys the old tree, so node pointers obtained earlier become invalid. The per-record vectors
// all restart with a slot 0, which lets record numbers serve directly as indexes.
void CContentsModel::Clear() {
    m_NodeItem.assign(1, kEmptyRecord);  // slot 0 stays empty; records are added as they are read
    m_NodeCount = 1;
    m_pRoot = std::make_unique<ContentsNodeTag>();
    m_pRoot->name = u"root";
    m_orphans.clear();
    m_recordNode.assign(1, nullptr);
    m_treeParent.assign(1, 0);
    std::fill(std::begin(m_lastAttached), std::end(m_lastAttached), nullptr);
    // With the root in slot 0, records of level 1 find their parent by the same lookup as the
    // others.
    m_lastAttached[0] = m_pRoot.get();
    std::fill(std::begin(m_lastRecordOfLevel), std::end(m_lastRecordOfLevel), 0);
    m_pLastVolume = nullptr;
}

// Returns false only when the file cannot be opened, and the model is then empty because it was
// cleared first. Damaged records are reported but still give true.
bool CContentsModel::Load(const std::filesystem::path& catalogFile) {
    Clear();
    m_loadProblem = {};
    std::error_code error;
    std::ifstream in;
    // On Linux a directory may open as a stream and fail only on reading, so it is ruled out
    // beforehand.
    if (!std::filesystem::is_directory(catalogFile, error)) in.open(catalogFile, std::ios::binary);
    if (!in.is_open()) {
        m_loadProblem = ProblemOpening(catalogFile);
        ReportMessage("you delete data file!");
        return false;
    }
    // Read no further than one record past the table's room: enough to tell
    // that there is more, without holding an arbitrarily large file.
    const uint64_t room = uint64_t(kRecordSlots) * kCatalogRecordSize;
    const uintmax_t size = std::filesystem::file_size(catalogFile, error);
    // If the size cannot be determined, as much as the room allows is requested, and gcount then
    // tells what really came.
    const uint64_t wanted = error ? room : std::min<uint64_t>(size, room);
    std::string bytes(size_t(wanted), '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    // A file that was shorter than it said counts as what could be read.
    const uint64_t fileSize = error || bytes.size() < wanted ? bytes.size() : uint64_t(size);
    // The full file size goes along with the possibly shortened bytes, so that Parse can count the
    // dropped records without having them in memory.
    Parse(bytes, fileSize);
    return true;
}

void CContentsModel::LoadBytes(std::string_view bytes) {
    Clear();
    Parse(bytes, bytes.size());
}

// fileSize may be larger than bytes; only the first kMaxRecords records are taken from the data.
void CContentsModel::Parse(std::string_view bytes, uint64_t fileSize) {
    std::vector<std::string> problems;
    uint64_t wholeRecords = fileSize / kCatalogRecordSize;
    size_t rest = size_t(fileSize % kCatalogRecordSize);
    uint64_t kept = std::min<uint64_t>(wholeRecords, kMaxRecords);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (uint64_t i = 0; i < kept; ++i)
        AddRecord(CatalogRecordTag::FromBytes(data + i * kCatalogRecordSize), problems);

    if (wholeRecords > kMaxRecords || (wholeRecords == kMaxRecords && rest > 0)) {
        // An incomplete piece at the end counts as one more record: two whole records too many and
        // a remainder make three.
        uint64_t dropped = wholeRecords - kMaxRecords + (rest ? 1 : 0);
        problems.push_back(
            Format("記録 %u 以降の %llu 件は、目録の上限 %u 件を超えるため読み込みませんでした。",
                   unsigned(kRecordSlots), static_cast<unsigned long long>(dropped), unsigned(kMaxRecords)));
    } else if (rest >= kRecordFieldsSize) {
        // The zeroed buffer supplies the missing padding, so FromBytes can read a full record
        // without running past the data.
        uint8_t piece[kCatalogRecordSize] = {};
        std::copy_n(data + kept * kCatalogRecordSize, rest, piece);
        // The message is made before AddRecord, while m_NodeCount is still the number this record
        // is about to get.
        problems.push_back(
            Format("記録 %u: ファイルの末尾で %zu "
                   "バイトに切れていますが、埋め草のほかはそろっているので読み込みました。",
                   unsigned(m_NodeCount), rest));
        AddRecord(CatalogRecordTag::FromBytes(piece), problems);
    } else if (rest > 0) {
        problems.push_back(
            Format("記録 %u: ファイルの末尾で %zu バイトに切れているため、読み込みませんでした。",
                   unsigned(m_NodeCount), rest));
    }

    if (problems.empty()) return;
    std::string message = "目録 quvo.dir に問題がありました。";
    // With 25 problems, 20 are listed and the last line gives the other 5 as a number.
    for (size_t i = 0; i < problems.size() && i < kProblemsShown; ++i) message += "\n" + problems[i];
    if (problems.size() > kProblemsShown)
        message += Format("\nほか %zu 件。", problems.size() - kProblemsShown);
    ReportMessage(message);
}

// Every path through here must append exactly one entry to m_NodeItem, m_recordNode and
// m_treeParent, or later record numbers would point at the wrong entries.
void CContentsModel::AddRecord(const CatalogRecordTag& record, std::vector<std::string>& problems) {
    uint32_t number = m_NodeCount++;
    m_NodeItem.push_back(record);
    std::u16string_view name = record.Name();
    if (name.size() == size_t(kCatalogNameUnits))
        problems.push_back(
            Format("記録 %u: 名前に終端の 0 がないため、100 文字すべてを名前としました。", unsigned(number)));

    if (!LevelHasPlace(record.level)) {
        problems.push_back(
            Format("記録 %u: 階層 %d は 1 から %d の範囲外のため、目録のツリーに入れませんでした。",
                   unsigned(number), record.level, kMaxLevel));
        // The record stays in the table and appears in the listing, but has neither a node nor a
        // parent.
        m_recordNode.push_back(nullptr);
        m_treeParent.push_back(0);
        return;
    }

    auto node = std::make_unique<ContentsNodeTag>();
    node->name = name;
    node->level = record.level;
    node->docID = record.docID;
    node->docNo = record.docNo;
    node->curFileName = record.curFileName;
    node->record = number;
    ContentsNodeTag* added = node.get();

    // The last node of the level above that is in the tree: what FindParentNode
    // from the root answers, since every node is appended as the last child of
    // that node and so becomes the last of its own level in document order.
    ContentsNodeTag* parent = m_lastAttached[record.level - 1];
    // Links neighbouring level 3 nodes under the same parent. With two under A followed by one
    // under B, the first two point at each other and the third starts a new chain. The link has to
    // be made before m_pLastVolume moves on.
    if (record.level == 3) {
        if (m_pLastVolume && m_pLastVolume->parent == parent) {
            m_pLastVolume->next = added;
            added->prev = m_pLastVolume;
        }
        m_pLastVolume = added;
    }
    added->parent = parent;
    if (parent) {
        parent->children.push_back(std::move(node));
        // Only attached nodes are remembered, so an orphan never becomes a parent. A new node of
        // level 1 does not clear the deeper slots: with levels 1, 2, 1, 3 the last record hangs
        // below the second.
        m_lastAttached[record.level] = added;
    } else {
        problems.push_back(Format("記録 %u: 階層 %d の記録の前に、親となる階層 %d の記録がありません。",
                                  unsigned(number), record.level, record.level - 1));
        m_orphans.push_back(std::move(node));
    }
    m_recordNode.push_back(added);
    // This parent goes by record order alone, so an orphan of level 3 after an orphan of level 2
    // still gets that record's number. It is 0 for level 1 and where no record of the level above
    // came before.
    m_treeParent.push_back(record.level == 1 ? 0 : m_lastRecordOfLevel[record.level - 1]);
    m_lastRecordOfLevel[record.level] = number;
}

// A number past the table yields the shared empty record, so there is always something to refer
// to. The reference holds until the model is loaded or cleared again.
const CatalogRecordTag& CContentsModel::Record(uint32_t record) const {
    return record < m_NodeItem.size() ? m_NodeItem[record] : kEmptyRecord;
}

ContentsNodeTag* CContentsModel::NodeForRecord(uint32_t record) const {
    return IsRecord(record) ? m_recordNode[record] : nullptr;
}

uint32_t CContentsModel::TreeParentRecord(uint32_t record) const {
    return IsRecord(record) ? m_treeParent[record] : 0;
}

// Null if the record has no node. Otherwise the tree is searched from the root, so the cost grows
// with its size.
ContentsNodeTag* CContentsModel::RangeNode(uint32_t record) const {
    ContentsNodeTag* own = NodeForRecord(record);
    if (!own) return nullptr;
    // A record that repeats an earlier one resolves to the earlier node; a
    // record outside the tree (its parent level missing) to its own node.
    ContentsNodeTag* found = FindNodeByRecord(m_pRoot.get(), m_NodeItem[record]);
    return found ? found : own;
}

// Starts at 1 because slot 0 is only a placeholder. Records left out of the tree are listed too.
void CContentsModel::WriteListing(std::ostream& out) const {
    for (uint32_t record = 1; record < m_NodeCount; ++record) out << ListingLine(m_NodeItem[record]);
}

bool CContentsModel::WriteListingFile(const std::filesystem::path& file) const {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    WriteListing(out);
    // Closing flushes the buffer, so a failed last write, as on a full disk, shows in the stream
    // state before it is returned.
    out.close();
    return bool(out);
}
