// Where the reader was when it closed, restored at the next start (unless --fresh).
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "platform/pageref.h"

struct SessionTag {
    QString collection;          // the collection folder it belongs to
    SearchQueryTag search;       // the panel's options and range, and the keywords of the last search
    bool resultsShown = false;   // that search ran and its result list was shown: run it again
    int resultPage = 1;          // the result page shown then, from 1
    int tab = 0;                 // the panel's tab: 0 目録, 1 検索
    std::optional<PageVisitTag> page;  // the page being read, with its hits when a result page

    friend bool operator==(const SessionTag&, const SessionTag&) = default;
};

// The session file's JSON form. Reading notes the first bad field in problem and
// then returns the defaults: a session is restored whole or not at all.
QJsonObject SessionToJson(const SessionTag& session);
SessionTag SessionFromJson(const QJsonObject& object, QString* problem = nullptr);
