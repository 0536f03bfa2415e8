/*
 * Turns pages, searches and history steps into JSON and back, and finds stored pages again in the
 * current catalog. MakePageRef stores an entry together with its record number, page number and
 * path of names; CPageFinder later checks the record number against the path, falls back to an
 * index of paths, and works out the entry afresh. Each JSON reader collects problems in a
 * CJsonFields of its own and passes the first one up to its caller's. Record runs count from 1 in
 * docID while entries count from 0, so conversions between them add or subtract one.
 */
#include "platform/pageref.h"

#include <QRegularExpression>
#include <limits>

#include "catalog/contentsmodel.h"
#include "platform/jsonfields.h"

namespace {

// Field limits of the state files: a catalog name is at most 100 units, a path at
// most one name per level.
constexpr qsizetype kMaxKeywordChars = 4096;
constexpr qsizetype kMaxRangePathChars = 4096;
constexpr qsizetype kMaxPathNames = kMaxLevel;
constexpr int kMaxHit = 1 << 30;

// A word's position is the andOr value and the word itself is what the files hold, so the order
// here must stay in step with the field.
const QStringList& MethodWords() {
    static const QStringList words{QStringLiteral("and"), QStringLiteral("or")};
    return words;
}

const QStringList& TargetWords() {
    static const QStringList words{QStringLiteral("whole"), QStringLiteral("main"), QStringLiteral("notes")};
    return words;
}

QString RecordName(const CContentsModel& catalog, uint32_t record) {
    const std::u16string_view name = catalog.Record(record).Name();
    return QString::fromUtf16(name.data(), qsizetype(name.size()));
}

// n counts from 1, as docID does. The first test keeps the unsigned subtraction from wrapping;
// with docID 11 and docNo 5 the run is 11 to 15.
bool RunContains(const CatalogRecordTag& record, uint32_t n) {
    return uint32_t(record.docID) <= n && n - uint32_t(record.docID) < uint32_t(record.docNo);
}

}  // namespace

QString PageRefTag::Label() const {
    QString label = path.join(QStringLiteral(" › "));
    if (record != 0) label += QStringLiteral(" p.%1").arg(page);
    // Reached when there is neither a path nor a record: a reference holding only entry 7 reads
    // "#7".
    if (label.isEmpty()) label = QStringLiteral("#%1").arg(entry);
    return label;
}

QString SearchQueryTag::NormalizedKeywords() const {
    static const QRegularExpression spaces(QStringLiteral("[ \u3000]+"));
    QString text = keywords;
    text.replace(spaces, QStringLiteral(" "));
    // Each run is a single space by now, so removing one character at each end is a full trim.
    if (text.startsWith(u' ')) text.remove(0, 1);
    if (text.endsWith(u' ')) text.chop(1);
    return text;
}

bool SearchQueryTag::SameSearch(const SearchQueryTag& other) const {
    return NormalizedKeywords() == other.NormalizedKeywords() && andOr == other.andOr && target == other.target &&
           variants == other.variants && rangeRecord == other.rangeRecord && rangePath == other.rangePath;
}

bool PageVisitTag::SamePage(const PageVisitTag& other) const {
    // The entry alone identifies the page: the same entry reached through another record counts as
    // the same page.
    if (page.entry != other.page.entry || result != other.result) return false;
    if (!result) return true;
    // The hits marked depend on the words, the target and the variants only.
    return query.NormalizedKeywords() == other.query.NormalizedKeywords() && query.target == other.query.target &&
           query.variants == other.query.variants;
}

QJsonObject PageRefToJson(const PageRefTag& page) {
    return QJsonObject{{QStringLiteral("entry"), page.entry},
                       {QStringLiteral("record"), qint64(page.record)},
                       {QStringLiteral("page"), page.page},
                       {QStringLiteral("path"), QJsonArray::fromStringList(page.path)}};
}

PageRefTag PageRefFromJson(const QJsonObject& object, CJsonFields& fields) {
    CJsonFields own(object);
    PageRefTag page;
    page.entry = own.Integer("entry", -1, std::numeric_limits<uint32_t>::max(), -1, true);
    // The limits given to Integer are what make the narrowing casts here and below lossless.
    page.record = uint32_t(own.Integer("record", 0, kMaxRecords, 0));
    page.page = int32_t(own.Integer("page", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0));
    page.path = own.TextList("path", kMaxPathNames, kCatalogNameUnits);
    // Fail keeps a problem that fields already holds, and an empty text leaves it Ok, so this
    // needs no test.
    fields.Fail(own.Problem());
    return page;
}

QJsonObject SearchQueryToJson(const SearchQueryTag& query) {
    // An andOr or target outside its word list is written as the first word, so the reader can
    // always match it.
    return QJsonObject{{QStringLiteral("keywords"), query.keywords},
                       {QStringLiteral("method"), MethodWords().value(query.andOr, MethodWords()[0])},
                       {QStringLiteral("target"), TargetWords().value(query.target, TargetWords()[0])},
                       {QStringLiteral("variants"), query.variants},
                       {QStringLiteral("range"), qint64(query.rangeRecord)},
                       {QStringLiteral("rangePath"), query.rangePath}};
}

SearchQueryTag SearchQueryFromJson(const QJsonObject& object, CJsonFields& fields) {
    CJsonFields own(object);
    SearchQueryTag query;
    query.keywords = own.Text("keywords", kMaxKeywordChars);
    query.andOr = own.Choice("method", MethodWords(), 0);
    query.target = own.Choice("target", TargetWords(), 0);
    query.variants = own.Flag("variants", true);
    // A missing range reads as record 1, the default SearchQueryTag has, and not as 0, which means
    // a range that is no record.
    query.rangeRecord = uint32_t(own.Integer("range", 0, kMaxRecords, 1));
    query.rangePath = own.Text("rangePath", kMaxRangePathChars);
    fields.Fail(own.Problem());
    return query;
}

QJsonObject PageVisitToJson(const PageVisitTag& visit) {
    QJsonObject object{{QStringLiteral("page"), PageRefToJson(visit.page)}, {QStringLiteral("result"), visit.result}};
    if (visit.result) {
        object.insert(QStringLiteral("query"), SearchQueryToJson(visit.query));
        object.insert(QStringLiteral("hit"), visit.hit);
    }
    return object;
}

PageVisitTag PageVisitFromJson(const QJsonObject& object, CJsonFields& fields) {
    CJsonFields own(object);
    PageVisitTag visit;
    // own is the outer reader here, so a missing page object is noted before any problem its empty
    // contents cause.
    visit.page = PageRefFromJson(own.Object("page", true), own);
    visit.result = own.Flag("result", false);
    if (visit.result) {
        visit.query = SearchQueryFromJson(own.Object("query", true), own);
        visit.hit = int(own.Integer("hit", 0, kMaxHit, 0));
    }
    fields.Fail(own.Problem());
    return visit;
}

QStringList RecordPath(const CContentsModel& catalog, uint32_t record) {
    QStringList path;
    // Each tree parent is an earlier record, so the walk ends; the bound is for safety.
    for (uint32_t r = record; catalog.IsRecord(r) && path.size() <= kMaxLevel; r = catalog.TreeParentRecord(r))
        path.prepend(RecordName(catalog, r));
    return path;
}

uint32_t RecordOfEntry(const CContentsModel& catalog, uint32_t entry) {
    // The largest value would wrap to 0 in entry + 1 below.
    if (entry == std::numeric_limits<uint32_t>::max()) return 0;
    uint32_t best = 0;
    for (uint32_t r = 1; r < catalog.NodeCount(); ++r) {
        const CatalogRecordTag& record = catalog.Record(r);
        // The strict comparison keeps the earlier record among equal levels. If a level 1 record
        // holds entries 0 to 99 and a level 2 record holds 20 to 29, entry 25 yields the level 2
        // record.
        if (RunContains(record, entry + 1) && (best == 0 || record.level > catalog.Record(best).level)) best = r;
    }
    return best;
}

PageRefTag MakePageRef(const CContentsModel& catalog, uint32_t record, int32_t page, uint32_t entry) {
    PageRefTag ref;
    ref.entry = entry;
    // For a number that is no record only the entry is set, and CPageFinder::Find then accepts the
    // reference only within the same build.
    if (catalog.IsRecord(record)) {
        ref.record = record;
        ref.page = page;
        ref.path = RecordPath(catalog, record);
    }
    return ref;
}

CPageFinder::CPageFinder(const CContentsModel& catalog, EntryLookup lookup)
    : m_catalog(catalog), m_lookup(std::move(lookup)) {
    // Paths are computed once, so a finder describes the catalog as it was at construction. Slot 0
    // stays empty because records start at 1.
    m_paths.resize(catalog.NodeCount());
    for (uint32_t r = 1; r < catalog.NodeCount(); ++r) {
        m_paths[r] = RecordPath(catalog, r);
        // A name ends at its first zero unit, so U+0000 never occurs in one.
        const QString key = m_paths[r].join(QChar(0));
        // Records are visited in ascending order and a known key is not overwritten, so a repeated
        // path leads to its lowest record number.
        if (!m_byPath.contains(key)) m_byPath.insert(key, r);
    }
}

std::optional<uint32_t> CPageFinder::Entry(uint32_t record, int32_t page) const {
    if (m_lookup) return m_lookup(record, page);
    const CatalogRecordTag& r = m_catalog.Record(record);
    // Computed in 64 bits because a stored page may be any 32-bit number. With curFileName 3,
    // docID 11 and docNo 5, page 5 has offset 2 and is entry 12; page 8 has offset 5 and is none.
    const int64_t offset = int64_t(page) - r.curFileName;
    if (offset < 0 || offset >= r.docNo) return std::nullopt;
    return uint32_t(int64_t(r.docID) - 1 + offset);
}

std::optional<PageRefTag> CPageFinder::Find(const PageRefTag& page, bool sameBuild) const {
    if (page.record == 0 || page.path.isEmpty()) {
        if (sameBuild && page.entry >= 0) return page;
        return std::nullopt;
    }
    uint32_t record = 0;
    // The stored number may come from a larger catalog, so it is checked against the size before
    // it is used as an index.
    if (page.record < m_paths.size() && m_paths[page.record] == page.path) {
        record = page.record;
    } else {
        record = m_byPath.value(page.path.join(QChar(0)), 0);
    }
    if (record == 0) return std::nullopt;
    const std::optional<uint32_t> entry = Entry(record, page.page);
    if (!entry) return std::nullopt;
    // Path and page number stay as stored; only the record and the entry are renewed.
    PageRefTag found = page;
    found.record = record;
    found.entry = *entry;
    return found;
}

std::optional<uint32_t> CPageFinder::FindRange(uint32_t record, const QString& rangePath) const {
    if (record == 0) return record;
    const auto matches = [&](uint32_t r) {
        const QString joined = m_paths[r].join(u'\\');
        // The backslash in front makes whole names match: for the path A\B the label X\A\B fits,
        // but XA\B does not.
        return rangePath == joined || rangePath.endsWith(u'\\' + joined);
    };
    if (record < m_paths.size() && matches(record)) return record;
    for (uint32_t r = 1; r < m_paths.size(); ++r)
        if (matches(r)) return r;
    return std::nullopt;
}
