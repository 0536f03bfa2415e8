// How the reader names a page, a search and a step of its history so that they
// can be shown again later, in this run or after a restart, and found again after
// the collection was rebuilt.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CContentsModel;
class CJsonFields;

// A page. Within one build `entry` names it; `record`, `page` and `path` find it
// again after a rebuild and give the labels of lists and citations.
struct PageRefTag {
    qint64 entry = -1;    // page-store entry, from 0; -1 when the page is not in this build
    uint32_t record = 0;  // catalog record whose pages hold it (the volume); 0 when none
    int32_t page = 0;     // its page number in that record (the numbering of the page bar)
    QStringList path;     // names of the record and its ancestors, top level first; empty when none

    bool IsValid() const { return entry >= 0; }
    // The names citations use: the record's own name and its parent's.
    QString Volume() const { return path.isEmpty() ? QString() : path.last(); }
    QString Book() const { return path.size() < 2 ? QString() : path[path.size() - 2]; }
    // "周南 p.3" style label for lists: the path joined by " › " and the page number.
    QString Label() const;

    friend bool operator==(const PageRefTag&, const PageRefTag&) = default;
};

// The panel's search: what a search-history item restores and what marks the hits
// of a result page.
struct SearchQueryTag {
    QString keywords;          // as typed; words separated by U+0020 or U+3000
    int andOr = 0;             // 0 and, 1 or
    int target = 0;            // 0 whole text, 1 main text, 2 annotations (the panel's radios)
    bool variants = true;      // fold variant characters
    uint32_t rangeRecord = 1;  // the search range's record; 0 when the range is not a record
    QString rangePath;         // the range label as shown

    // Keywords with each run of spaces (U+0020, U+3000) as one U+0020, trimmed: two
    // searches of the same words are the same search.
    QString NormalizedKeywords() const;
    // Same words and same options (range included).
    bool SameSearch(const SearchQueryTag& other) const;
    friend bool operator==(const SearchQueryTag&, const SearchQueryTag&) = default;
};

// A page as shown: a step of the page history and the session's page.
struct PageVisitTag {
    PageRefTag page;
    bool result = false;   // opened from the result list: shown with the hits of `query` marked
    SearchQueryTag query;  // for a result page
    int hit = 0;           // for a result page: the hit the view was last moved to (m_CurHit)

    // The same page shown the same way (hit aside).
    bool SamePage(const PageVisitTag& other) const;
    friend bool operator==(const PageVisitTag&, const PageVisitTag&) = default;
};

// JSON forms, as kept in the state files. The readers note the first bad field in
// fields and return what they could read.
QJsonObject PageRefToJson(const PageRefTag& page);
PageRefTag PageRefFromJson(const QJsonObject& object, CJsonFields& fields);
QJsonObject SearchQueryToJson(const SearchQueryTag& query);
SearchQueryTag SearchQueryFromJson(const QJsonObject& object, CJsonFields& fields);
QJsonObject PageVisitToJson(const PageVisitTag& visit);
PageVisitTag PageVisitFromJson(const QJsonObject& object, CJsonFields& fields);

// The names of record and its ancestors, top level first (the catalog tree's path);
// empty for a number that is not a record.
QStringList RecordPath(const CContentsModel& catalog, uint32_t record);

// The record whose pages hold entry (from 0): of the records whose run contains it,
// the deepest (highest level), the first in file order among equals; 0 when none.
uint32_t RecordOfEntry(const CContentsModel& catalog, uint32_t entry);

// A reference to page `page` of record, which is entry; the path from the catalog.
PageRefTag MakePageRef(const CContentsModel& catalog, uint32_t record, int32_t page, uint32_t entry);

// The entry holding page `page` of record, or none. The reader looks the page up in
// the page store (whose page names hold the numbers); without a lookup, pages are
// counted from the record's first page: entry = docID - 1 + page - curFileName.
// The reader's lookup, as its ShowPage finds a page:
//   [&](uint32_t record, int32_t page) -> std::optional<uint32_t> {
//       const CatalogRecordTag& r = catalog.Record(record);
//       const uint32_t first = uint32_t(r.docID) - 1;
//       int32_t entry = 0;
//       if (!index.FindEntryByPage(first, page, entry) || uint32_t(entry) - first >= uint32_t(r.docNo))
//           return std::nullopt;
//       return uint32_t(entry);
//   }
using EntryLookup = std::function<std::optional<uint32_t>(uint32_t record, int32_t page)>;

// Finds stored pages in the collection as it is now.
class CPageFinder {
public:
    // catalog must outlive the finder.
    explicit CPageFinder(const CContentsModel& catalog, EntryLookup lookup = {});

    // The page as it is now: the stored record when its path still matches, else the
    // first record with that path (after a rebuild), then the entry of its page.
    // A page outside every record is trusted only within the same build (sameBuild).
    // None when the page is no longer there.
    std::optional<PageRefTag> Find(const PageRefTag& page, bool sameBuild) const;

    // The range record whose path, joined by "\", ends the stored range label:
    // the stored record when it still matches, else the first that does. None when
    // no record matches; a range that is not a record (0) is returned as it is.
    std::optional<uint32_t> FindRange(uint32_t record, const QString& rangePath) const;

private:
    std::optional<uint32_t> Entry(uint32_t record, int32_t page) const;

    const CContentsModel& m_catalog;
    EntryLookup m_lookup;
    std::vector<QStringList> m_paths;                          // by record number
    QHash<QString, uint32_t> m_byPath;  // the first record of each path, the names joined by U+0000
};
