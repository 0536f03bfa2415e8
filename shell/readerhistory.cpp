// The reader's histories: pages shown (back and forward) and the searches offered by
// the keyword field.
#include <QMenu>
#include <QWebEngineHistory>

#include "panel/htmlctrl.h"
#include "panel/leftform.h"
#include "platform/messagebox.h"
#include "platform/trace.h"
#include "shell/bookview.h"
#include "shell/mainfrm.h"
#include "shell/readerstate.h"

namespace {

// Sums up a search's options for the history menu: andOr 1, target 2, variants on and no range
// give "or・注釈". Any andOr but 1 reads as "and", and a target outside 0 to 2 falls back to 全文.
QString OptionsLabel(const SearchQueryTag& query) {
    static const char* const kTargets[] = {"全文", "正文", "注釈"};
    QStringList parts;
    parts << (query.andOr == 1 ? QStringLiteral("or") : QStringLiteral("and"));
    parts << QString::fromUtf8(kTargets[query.target >= 0 && query.target <= 2 ? query.target : 0]);
    if (!query.variants) parts << QStringLiteral("異体字なし");
    if (!query.rangePath.isEmpty()) parts << query.rangePath;
    return parts.join(QStringLiteral("・"));
}

}  // namespace

// ---- History --------------------------------------------------------------------------------

std::optional<PageVisitTag> CReaderState::ShownVisit() const {
    const ShownPageTag shown = Panel()->ShownPage();
    if (!shown.IsShown()) return std::nullopt;
    PageVisitTag visit;
    const CContentsModel& catalog = Panel()->Catalog();
    visit.page = MakePageRef(catalog, shown.record, shown.page, shown.entry);
    // No record came out of what the panel reports, so the record is looked up from the entry,
    // with 0 as the page number.
    if (visit.page.record == 0) visit.page = MakePageRef(catalog, RecordOfEntry(catalog, shown.entry), 0, shown.entry);
    visit.result = shown.isResult;
    // Query and hit are kept for result pages alone; ShowVisit needs them to show the page as a
    // result again.
    if (shown.isResult) {
        visit.query = Panel()->ShownQuery();
        visit.hit = shown.hit;
    }
    return visit;
}

void CReaderState::OnPageShown() {
    // Any other page takes the offer to read on away.
    if (m_bOffered && Panel()->m_CurEntry != m_offeredEntry) {
        m_bOffered = false;
        m_pOffer->hide();
    }
    const std::optional<PageVisitTag> visit = ShownVisit();
    if (!visit) return;
    // During a back or forward step the entry stepped to is overwritten with what is really shown,
    // instead of the step being recorded as a new visit.
    if (m_bStepping) {
        m_history.ReplaceCurrent(*visit);
    } else {
        m_history.Visit(*visit);
    }
}

// Shared by history steps, bookmarks and the session restore. Returns false with a message when
// the page is gone from the collection, else whatever the panel reports.
bool CReaderState::ShowVisit(const PageVisitTag& visit) {
    CLeftForm* panel = Panel();
    if (!visit.page.IsValid()) {
        ShowMessageBox(m_pFrame, QStringLiteral("この頁はコレクションにもうありません：%1").arg(visit.page.Label()));
        return false;
    }
    if (visit.result) return panel->ShowResultEntry(uint32_t(visit.page.entry), visit.query, visit.hit);
    if (panel->IsVolume(visit.page.record)) return panel->ShowPage(visit.page.record, 0, visit.page.page);
    // A page outside every volume was shown from the result list only: shown so again, unmarked.
    SearchQueryTag none;
    return panel->ShowResultEntry(uint32_t(visit.page.entry), none, 0);
}

void CReaderState::GoBack() {
    // A copy is passed because showing the page can lead through OnPageShown to ReplaceCurrent,
    // which changes the history the pointer leads into.
    if (const PageVisitTag* visit = m_history.Back()) ShowStep(PageVisitTag(*visit));
    m_pFrame->Commands().UpdateCommandUI();
}

void CReaderState::GoForward() {
    if (const PageVisitTag* visit = m_history.Forward()) ShowStep(PageVisitTag(*visit));
    m_pFrame->Commands().UpdateCommandUI();
}

void CReaderState::ShowStep(const PageVisitTag& visit) {
    // The step stays where it is, however the page comes back (marked or not).
    m_bStepping = true;
    // The flag holds only during this call, so pageShown must arrive before it returns to count as
    // part of the step.
    ShowVisit(visit);
    m_bStepping = false;
}

// ---- Search history -------------------------------------------------------------------------

void CReaderState::OnSearchRan() {
    // A restored search is not a new one. It can end after RestoreSession has returned, so a
    // second flag stays set until the search is done.
    if (m_bRestoring || m_bRestoringSearch) return;
    m_state.AddSearch(Panel()->LastSearch());
    ShowStateMessages();
}

QMenu* CReaderState::SearchHistoryMenu() {
    if (!m_pSearchMenu) {
        m_pSearchMenu = new QMenu(m_pFrame);
        m_pSearchMenu->setObjectName(QStringLiteral("searchHistory"));
    }
    // The menu object is made once and refilled at each call, so it follows the current history;
    // clearing also drops the old actions with their connections.
    m_pSearchMenu->clear();
    const std::vector<SearchQueryTag>& searches = m_state.SearchHistory().Searches();
    if (searches.empty()) {
        m_pSearchMenu->addAction(QStringLiteral("（検索履歴はまだありません）"))->setEnabled(false);
        return m_pSearchMenu;
    }
    for (const SearchQueryTag& query : searches) {
        // The tab sets the options apart in the menu's shortcut column.
        QAction* action =
            m_pSearchMenu->addAction(QStringLiteral("%1\t%2").arg(query.keywords, OptionsLabel(query)));
        // The query is captured by value, since running it adds to the very history this loop
        // reads from.
        connect(action, &QAction::triggered, this, [this, query] { RunSearch(query); });
    }
    m_pSearchMenu->addSeparator();
    connect(m_pSearchMenu->addAction(QStringLiteral("検索履歴を消去")), &QAction::triggered, this, [this] {
        m_state.ClearSearchHistory();
        ShowStateMessages();
    });
    return m_pSearchMenu;
}

void CReaderState::ShowSearchHistoryMenu() {
    QWidget* field = Panel()->KeywordField();
    QMenu* menu = SearchHistoryMenu();
    // Opens just under the keyword field, or at the mouse pointer when there is no field. popup
    // returns at once, so the menu has to live on after this method.
    const QPoint at = field ? field->mapToGlobal(QPoint(0, field->height())) : QCursor::pos();
    menu->popup(at);
}

void CReaderState::RunSearch(const SearchQueryTag& query) {
    CLeftForm* panel = Panel();
    panel->SetCurrentTab(CLeftForm::kTabSearch);
    // The query goes into the panel first because OnSearch takes no arguments. The panel's
    // searchRan signal then brings the search to OnSearchRan.
    panel->ApplyQuery(query);
    panel->OnSearch();
}
