// The last searches of one collection, most recent first, offered by the keyword
// field and restored with their options when chosen.
#pragma once

#include <QJsonObject>
#include <vector>

#include "platform/pageref.h"

class CSearchHistory {
public:
    static constexpr int kMaxSearches = 50;

    // Puts the search first. An earlier search of the same words (spaces aside) is
    // removed: the list shows each wording once, with the options last used. Empty
    // keywords are not kept. Beyond kMaxSearches the oldest goes.
    void Add(const SearchQueryTag& query);
    // Removes search i (0 = most recent); false when out of range.
    bool Remove(int i);
    void Clear() { m_searches.clear(); }
    const std::vector<SearchQueryTag>& Searches() const { return m_searches; }

    // The file's JSON form: {"searches": [...]}. Reading keeps every search it can
    // read (the first kMaxSearches) and notes in problem the first it had to skip.
    QJsonObject ToJson() const;
    static CSearchHistory FromJson(const QJsonObject& object, QString* problem = nullptr);

private:
    std::vector<SearchQueryTag> m_searches;  // most recent first
};
