/*
 * Keeps past searches newest first, at most one for the same normalised keywords, and converts
 * them to and from JSON. Reading skips faulty, empty and repeated elements and still loads the
 * others, up to the same limit as Add.
 */
#include "platform/searchhistory.h"

#include <QJsonArray>
#include <algorithm>

#include "platform/jsonfields.h"

void CSearchHistory::Add(const SearchQueryTag& query) {
    const QString words = query.NormalizedKeywords();
    if (words.isEmpty()) return;
    // Only the words are compared, so the same words with another target or range replace the
    // older search and its options.
    std::erase_if(m_searches, [&](const SearchQueryTag& old) { return old.NormalizedKeywords() == words; });
    m_searches.insert(m_searches.begin(), query);
    if (m_searches.size() > size_t(kMaxSearches)) m_searches.resize(size_t(kMaxSearches));
}

bool CSearchHistory::Remove(int i) {
    if (i < 0 || i >= int(m_searches.size())) return false;
    m_searches.erase(m_searches.begin() + i);
    return true;
}

QJsonObject CSearchHistory::ToJson() const {
    QJsonArray array;
    for (const SearchQueryTag& query : m_searches) array.append(SearchQueryToJson(query));
    return QJsonObject{{QStringLiteral("searches"), array}};
}

CSearchHistory CSearchHistory::FromJson(const QJsonObject& object, QString* problem) {
    CSearchHistory history;
    QString first;
    const QJsonArray array = CJsonFields::List(object, "searches", first);
    for (qsizetype i = 0; i < array.size() && history.m_searches.size() < size_t(kMaxSearches); ++i) {
        CJsonFields fields = CJsonFields::Element(array[i]);
        const SearchQueryTag query = SearchQueryFromJson(array[i].toObject(), fields);
        const bool repeated = std::any_of(history.m_searches.begin(), history.m_searches.end(),
                                          [&](const SearchQueryTag& q) { return q.NormalizedKeywords() == query.NormalizedKeywords(); });
        if (fields.Ok() && !query.NormalizedKeywords().isEmpty() && !repeated) {
            // Appending keeps the file's order, so of two searches with the same words the
            // earlier, newer one stays.
            history.m_searches.push_back(query);
        } else if (first.isEmpty() && !fields.Ok()) {
            // Elements are numbered from 1 in the message: a fault at index 0 is reported as
            // number 1.
            first = QStringLiteral("%1 番目の検索: %2").arg(i + 1).arg(fields.Problem());
        }
    }
    if (problem) *problem = first;
    return history;
}
