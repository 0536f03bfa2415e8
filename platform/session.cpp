/*
 * Turns a SessionTag into the session file's JSON object and back. SessionToJson and
 * SessionFromJson use the same keys, so a key changed in one must change in the other. The nested
 * search and page are read with the same CJsonFields object as the top level, so one check at the
 * end decides for the whole session.
 */
#include "platform/session.h"

#include "platform/jsonfields.h"

namespace {

constexpr qsizetype kMaxFolderChars = 4096;
constexpr int kMaxResultPage = 1 << 24;

}  // namespace

QJsonObject SessionToJson(const SessionTag& session) {
    QJsonObject object{{QStringLiteral("collection"), session.collection},
                       {QStringLiteral("search"), SearchQueryToJson(session.search)},
                       {QStringLiteral("resultsShown"), session.resultsShown},
                       {QStringLiteral("resultPage"), session.resultPage},
                       {QStringLiteral("tab"), session.tab}};
    if (session.page) object.insert(QStringLiteral("page"), PageVisitToJson(*session.page));
    return object;
}

SessionTag SessionFromJson(const QJsonObject& object, QString* problem) {
    CJsonFields fields(object);
    SessionTag session;
    session.collection = fields.Text("collection", kMaxFolderChars);
    session.search = SearchQueryFromJson(fields.Object("search"), fields);
    session.resultsShown = fields.Flag("resultsShown", false);
    session.resultPage = int(fields.Integer("resultPage", 1, kMaxResultPage, 1));
    session.tab = int(fields.Integer("tab", 0, 1, 0));
    // A missing page key is no error: SessionToJson leaves it out when there is no page, and page
    // then stays empty.
    if (object.contains(QLatin1String("page"))) session.page = PageVisitFromJson(fields.Object("page"), fields);
    if (problem) *problem = fields.Problem();
    return fields.Ok() ? session : SessionTag();
}
