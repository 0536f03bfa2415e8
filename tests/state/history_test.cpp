/*
 * Checks two in-memory histories, without files. CPageHistory is a list of steps with a current
 * position: Visit adds after that position or updates the step already shown, and Back, Forward
 * and GoTo move the position and return the step there, or null when there is none. CSearchHistory
 * is a list with the latest search first, in which words searched again replace their older item;
 * it is also taken through JSON with damaged items. Both lists are bounded and drop their oldest
 * items.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "platform/pagehistory.h"
#include "platform/searchhistory.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Only the entry is set, which is enough to make the page valid if it is 0 or more.
PageVisitTag Page(qint64 entry) {
    PageVisitTag visit;
    visit.page.entry = entry;
    return visit;
}

// The result flag and the words make this a different step from Page() with the same entry; the
// hit does not.
PageVisitTag ResultPage(qint64 entry, const QString& words, int hit = 0) {
    PageVisitTag visit = Page(entry);
    visit.result = true;
    visit.query.keywords = words;
    visit.hit = hit;
    return visit;
}

// Oldest step first, including the steps ahead of the current one.
std::vector<qint64> Entries(const CPageHistory& history) {
    std::vector<qint64> entries;
    for (const PageVisitTag& step : history.Steps()) entries.push_back(step.page.entry);
    return entries;
}

// The pointer from Back is the current step itself. A viewer shows that page and reports it
// through Visit, which must recognise it; otherwise each step back would cut off the way forward.
TEST(PageHistoryTest, BackAndForwardWalkThePagesShown) {
    CPageHistory history;
    EXPECT_FALSE(history.CanGoBack());
    EXPECT_EQ(history.Back(), nullptr);
    EXPECT_EQ(history.Current(), nullptr);
    for (qint64 e : {1, 2, 3}) history.Visit(Page(e));
    EXPECT_TRUE(history.CanGoBack());
    EXPECT_FALSE(history.CanGoForward());
    const PageVisitTag* back = history.Back();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->page.entry, 2);
    // Showing the page Back returned records nothing new.
    history.Visit(*back);
    EXPECT_EQ(Entries(history), (std::vector<qint64>{1, 2, 3}));
    EXPECT_EQ(history.Back()->page.entry, 1);
    EXPECT_FALSE(history.CanGoBack());
    EXPECT_EQ(history.Forward()->page.entry, 2);
    EXPECT_EQ(history.Forward()->page.entry, 3);
    EXPECT_EQ(history.Forward(), nullptr);
    EXPECT_EQ(history.Current()->page.entry, 3);
}

// Two steps back from 4 lead to 2. Visiting 9 there discards 3 and 4 and leaves 1, 2, 9.
TEST(PageHistoryTest, ANewPageAfterGoingBackDropsTheStepsAhead) {
    CPageHistory history;
    for (qint64 e : {1, 2, 3, 4}) history.Visit(Page(e));
    history.Back();
    history.Back();
    history.Visit(Page(9));
    EXPECT_EQ(Entries(history), (std::vector<qint64>{1, 2, 9}));
    EXPECT_FALSE(history.CanGoForward());
    EXPECT_EQ(history.Back()->page.entry, 2);
}

TEST(PageHistoryTest, AResultPageRemembersItsMarksAndHit) {
    CPageHistory history;
    // The second visit has the same page and words, so it only moves the hit from 2 to 3. The
    // plain page and the one with other words are new steps, which makes 3 in all, and two steps
    // back from the last lead to this one.
    history.Visit(ResultPage(5, u"淑女"_s));
    history.SetCurrentHit(2);                   // F3 twice
    history.Visit(ResultPage(5, u"淑女"_s, 3));  // the view reports where it is now
    history.Visit(Page(5));                     // the same page from the tree: a step of its own
    history.Visit(ResultPage(5, u"君子"_s));     // other words: other marks
    ASSERT_EQ(history.Steps().size(), 3u);
    history.Back();
    const PageVisitTag* first = history.Back();
    EXPECT_TRUE(first->result);
    EXPECT_EQ(first->query.keywords, u"淑女"_s);
    EXPECT_EQ(first->hit, 3);
}

// A step shown again another way (a page of the current search comes back marked)
// takes that way; the steps ahead stay.
TEST(PageHistoryTest, AStepShownAgainAnotherWayKeepsTheStepsAhead) {
    CPageHistory history;
    for (qint64 e : {1, 2, 3}) history.Visit(Page(e));
    history.Back();
    // Visit would take the marked page for a new step and drop page 3. ReplaceCurrent swaps the
    // step in place and leaves the position and the steps ahead alone.
    history.ReplaceCurrent(ResultPage(2, u"淑女"_s));
    EXPECT_EQ(Entries(history), (std::vector<qint64>{1, 2, 3}));
    EXPECT_TRUE(history.CanGoForward());
    EXPECT_TRUE(history.Current()->result);
    EXPECT_EQ(history.Forward()->page.entry, 3);
}

// Of the entries 0 to 249 the first 50 are dropped, so the list runs from 50 to 249 and the
// position is 199. From there 199 steps back reach the front, and the failing call after them
// leaves the position on it.
TEST(PageHistoryTest, KeepsTheLast200Pages) {
    CPageHistory history;
    for (qint64 e = 0; e < 250; ++e) history.Visit(Page(e));
    ASSERT_EQ(history.Steps().size(), size_t(CPageHistory::kMaxSteps));
    EXPECT_EQ(history.Steps().front().page.entry, 50);
    EXPECT_EQ(history.CurrentIndex(), 199);
    int backs = 0;
    while (history.Back()) ++backs;
    EXPECT_EQ(backs, 199);
    EXPECT_EQ(history.Current()->page.entry, 50);
}

// Entry -1 means no page and must not become a step. GoTo takes an index into the steps, so with
// two steps 5 and -1 are refused and 0 is the oldest.
TEST(PageHistoryTest, InvalidPagesAndStepsOutOfRangeAreIgnored) {
    CPageHistory history;
    history.Visit(Page(-1));
    EXPECT_EQ(history.Current(), nullptr);
    history.Visit(Page(1));
    history.Visit(Page(2));
    EXPECT_EQ(history.GoTo(5), nullptr);
    EXPECT_EQ(history.GoTo(-1), nullptr);
    EXPECT_EQ(history.GoTo(0)->page.entry, 1);
    history.Clear();
    EXPECT_FALSE(history.CanGoBack());
    EXPECT_EQ(history.CurrentIndex(), -1);
}

SearchQueryTag Search(const QString& words, int target = 0) {
    SearchQueryTag query;
    query.keywords = words;
    query.target = target;
    return query;
}

QStringList Words(const CSearchHistory& history) {
    QStringList words;
    for (const SearchQueryTag& query : history.Searches()) words.append(query.keywords);
    return words;
}

TEST(SearchHistoryTest, MostRecentFirstAndARepeatMovesToTheFront) {
    CSearchHistory history;
    history.Add(Search(u"天下"_s));
    history.Add(Search(u"淑女"_s));
    history.Add(Search(u"君子"_s));
    // Same words with another target: the old item is replaced, not joined by a second one.
    history.Add(Search(u"天下"_s, 2));
    EXPECT_EQ(Words(history), (QStringList{u"天下"_s, u"君子"_s, u"淑女"_s}));
    EXPECT_EQ(history.Searches().front().target, 2);  // with the options last used
    // The trailing ideographic space is ignored in the comparison, but the item is stored as typed
    // last. Words made of spaces alone, as below, are not added.
    history.Add(Search(u"君子\u3000"_s));              // the same words, spaced otherwise
    EXPECT_EQ(Words(history), (QStringList{u"君子\u3000"_s, u"天下"_s, u"淑女"_s}));
    history.Add(Search(u" \u3000 "_s));
    EXPECT_EQ(history.Searches().size(), 3u);
    EXPECT_TRUE(history.Remove(1));
    // Two items are left after the first removal, so index 2 is now out of range.
    EXPECT_FALSE(history.Remove(2));
    EXPECT_EQ(Words(history), (QStringList{u"君子\u3000"_s, u"淑女"_s}));
}

// 60 searches from 字0 to 字59: the ten oldest are dropped, and 字10 is the last one left.
TEST(SearchHistoryTest, KeepsTheLast50) {
    CSearchHistory history;
    for (int i = 0; i < 60; ++i) history.Add(Search(QStringLiteral("字%1").arg(i)));
    ASSERT_EQ(history.Searches().size(), 50u);
    EXPECT_EQ(history.Searches().front().keywords, u"字59"_s);
    EXPECT_EQ(history.Searches().back().keywords, u"字10"_s);
}

TEST(SearchHistoryTest, JsonRoundTripAndDamagedItems) {
    CSearchHistory history;
    // Options and range are filled in here so that one lost on the way through JSON shows up in
    // the comparison.
    SearchQueryTag full{u"明月 清風"_s, 1, 2, false, 7, u"唐詩\\李白"_s};
    history.Add(Search(u"天下"_s));
    history.Add(full);
    // Goes through JSON text and back, so the test covers what a file would hold and not just the
    // object in memory.
    const QJsonObject object = QJsonDocument::fromJson(QJsonDocument(history.ToJson()).toJson()).object();
    QString problem;
    const CSearchHistory back = CSearchHistory::FromJson(object, &problem);
    EXPECT_TRUE(problem.isEmpty());
    ASSERT_EQ(back.Searches().size(), 2u);
    EXPECT_EQ(back.Searches()[0], full);

    // Bad items are skipped, the rest kept; the first bad one is named.
    QJsonArray items = object.value(u"searches"_s).toArray();
    // The list becomes 42, 孔子 with a target of the wrong kind, the two sound searches and a
    // repeat. The repeat at the end does not move 天下 to the front, as Add would. Items are
    // numbered from 1 in the message, so the 42 at index 0 is reported as 1 番目.
    items.insert(0, QJsonValue(42));
    items.insert(1, QJsonObject{{u"keywords"_s, u"孔子"_s}, {u"target"_s, u"all"_s}});
    items.append(QJsonObject{{u"keywords"_s, u"天下"_s}});  // a repeat
    const CSearchHistory mixed = CSearchHistory::FromJson(QJsonObject{{u"searches"_s, items}}, &problem);
    EXPECT_EQ(Words(mixed), (QStringList{u"明月 清風"_s, u"天下"_s}));
    EXPECT_TRUE(problem.startsWith(u"1 番目"_s)) << problem.toStdString();

    EXPECT_TRUE(CSearchHistory::FromJson(QJsonObject{{u"searches"_s, u"天下"_s}}, &problem).Searches().empty());
    EXPECT_FALSE(problem.isEmpty());
}

}  // namespace
