// The collection's table of contents: the catalog "quvo.dir" as a record table
// and as a tree of category, book and volume nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/openproblem.h"

inline constexpr size_t kCatalogRecordSize = 216;
inline constexpr int kCatalogNameUnits = 100;
inline constexpr uint32_t kRecordSlots = 10000;  // slot 0 stays empty
inline constexpr uint32_t kMaxRecords = kRecordSlots - 1;
inline constexpr int32_t kMaxLevel = 19;  // levels 1..19 have a place in the tree

// One catalog record as stored: 216 bytes, integers little-endian.
struct CatalogRecordTag {
    char16_t name[kCatalogNameUnits];  // zero-terminated inside the field
    int32_t level;                     // 1 category, 2 book, 3 volume
    int32_t docID;                     // first page-store entry, counted from 1
    int32_t docNo;                     // entries covered, descendants included
    uint16_t curFileName;              // page number of the first entry
    uint16_t padding;

    static CatalogRecordTag FromBytes(const uint8_t* bytes);
    // The name up to its terminating zero (all 100 units when there is none).
    std::u16string_view Name() const;
};
static_assert(sizeof(CatalogRecordTag) == kCatalogRecordSize);

// A node of the contents tree. It owns its children; parent, prev and next are
// plain links.
struct ContentsNodeTag {
    std::u16string name;
    int32_t level = 0;
    int32_t docID = 0;
    int32_t docNo = 0;
    uint16_t curFileName = 0;
    ContentsNodeTag* parent = nullptr;
    ContentsNodeTag* prev = nullptr;  // previous volume of the same book (level 3 only)
    ContentsNodeTag* next = nullptr;  // next volume of the same book (level 3 only)
    std::vector<std::unique_ptr<ContentsNodeTag>> children;
    uint32_t record = 0;  // the record the node was built from; 0 for the root

    // Whether entry number n, counted from 1 like docID, lies in the node's run
    // docID .. docID + docNo - 1, compared as unsigned 32-bit numbers.
    bool RunContains(uint32_t n) const;
};

// The node of node's subtree that newNode attaches to: the last node, in
// document order, whose level is one less than newNode's.
ContentsNodeTag* FindParentNode(ContentsNodeTag* node, const ContentsNodeTag* newNode);
// The first node of node's subtree, in document order, built from a record
// with the same level, docID, docNo and curFileName.
ContentsNodeTag* FindNodeByRecord(ContentsNodeTag* node, const CatalogRecordTag& record);

class CContentsModel {
public:
    CContentsModel();
    ~CContentsModel();
    CContentsModel(const CContentsModel&) = delete;
    CContentsModel& operator=(const CContentsModel&) = delete;

    // Reads the catalog file once. A file that cannot be opened reports
    // "you delete data file!" and leaves the model empty (false). Damaged
    // records are reported in one message naming their record numbers.
    bool Load(const std::filesystem::path& catalogFile);
    // Why the last Load could not open the file (kNone when it could).
    const OpenProblem& GetLoadProblem() const { return m_loadProblem; }
    // The same from bytes already in memory (the catalog file's contents).
    void LoadBytes(std::string_view bytes);

    // m_NodeCount: 1 + the number of records. Records in file order are the
    // numbers 1 .. NodeCount() - 1.
    uint32_t NodeCount() const { return m_NodeCount; }
    uint32_t RecordCount() const { return m_NodeCount - 1; }
    bool IsRecord(uint32_t record) const { return record >= 1 && record < m_NodeCount; }
    // Slot 0 and slots past the last record read as all zeros.
    const CatalogRecordTag& Record(uint32_t record) const;

    ContentsNodeTag* Root() const { return m_pRoot.get(); }
    // The node built from the record, or null when its level (outside 1..19)
    // gave it no place in the tree.
    ContentsNodeTag* NodeForRecord(uint32_t record) const;
    // The record under whose tree item the record's item goes: the last earlier
    // record one level up, 0 for the top level.
    uint32_t TreeParentRecord(uint32_t record) const;
    // The search range node of a record number: FindNodeByRecord from the root
    // (a repeated record resolves to the earlier node), or the record's own
    // node when it stands outside the tree; null when the record has no node.
    ContentsNodeTag* RangeNode(uint32_t record) const;

    // The diagnostic listing "quvo.txt", one line per record, UTF-8, LF.
    void WriteListing(std::ostream& out) const;
    bool WriteListingFile(const std::filesystem::path& file) const;

private:
    void Clear();
    // bytes holds the file's first bytes, fileSize counts them all.
    void Parse(std::string_view bytes, uint64_t fileSize);
    void AddRecord(const CatalogRecordTag& record, std::vector<std::string>& problems);

    std::vector<CatalogRecordTag> m_NodeItem;
    uint32_t m_NodeCount = 1;
    std::unique_ptr<ContentsNodeTag> m_pRoot;
    // Nodes whose parent level is missing: in no children list, owned here.
    std::vector<std::unique_ptr<ContentsNodeTag>> m_orphans;
    std::vector<ContentsNodeTag*> m_recordNode;           // by record number
    std::vector<uint32_t> m_treeParent;                   // by record number
    ContentsNodeTag* m_lastAttached[kMaxLevel + 1] = {};  // last node in the tree, per level
    uint32_t m_lastRecordOfLevel[kMaxLevel + 1] = {};     // last record, per level
    ContentsNodeTag* m_pLastVolume = nullptr;
    OpenProblem m_loadProblem;
};

// A name as well-formed UTF-8; an unpaired surrogate becomes U+FFFD.
std::string NameUtf8(std::u16string_view name);

// One line of the listing: one tab before a level-2 record, two before a
// level-3 record, then "name=%s\tdocID=%d\tdocNo=%d\tcurFileName=%d\n".
std::string ListingLine(const CatalogRecordTag& record);
