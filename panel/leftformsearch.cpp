// The panel's search tab: the options, the index they open, and running a search into
// the result list.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <QRadioButton>

#include "catalog/concordance.h"
#include "panel/htmlctrl.h"
#include "panel/keywordhelp.h"
#include "panel/leftform.h"
#include "panel/leftformparts.h"
#include "panel/sortlistctrl.h"
#include "search/index.h"
#include "platform/appconfig.h"
#include "platform/messagebox.h"
#include "platform/trace.h"

using namespace leftform;

namespace {

const QString kNoRangeMessage = QStringLiteral("検索範囲をまた指定していません。");
const QString kNoKeywordsMessage = QStringLiteral("何かキーワードを入力して検索をして下さい。");

}  // namespace

// ---- Options and search ---------------------------------------------------------------------

void CLeftForm::ReadOptions() {
    m_AndOr = m_pOr->isChecked() ? 1 : 0;
    m_TargetChoice = m_pNotes->isChecked() ? 2 : m_pMain->isChecked() ? 1 : 0;
    m_Variant = m_pVariant->isChecked() ? 1 : 0;
}

void CLeftForm::WriteOptions() {
    (m_AndOr == 1 ? m_pOr : m_pAnd)->setChecked(true);
    (m_TargetChoice == 2 ? m_pNotes : m_TargetChoice == 1 ? m_pMain : m_pWhole)->setChecked(true);
    m_pVariant->setChecked(m_Variant != 0);
}

void CLeftForm::UpdateVariantBox() {
    const bool none = m_Index.VariantGroups().empty();
    m_pVariant->setEnabled(!none);
    m_pVariant->setToolTip(
        none ? QStringLiteral("このコレクションには異体字の表がないため、異体字の関連では探せません（入力した字形だけを探します）。"
                              "quvo-cli build で作り直すと、quvo の表（簡繁・日本の字体）が入ります。")
             : QStringLiteral("簡体字と繁体字、中国と日本の字体など、同じ字の別の形も同じ字として探します"));
}

void CLeftForm::ReopenIndex(int openType, int indexKind) {
    m_ShownProblem.clear();
    m_Index.Close();
    m_Index.Open(DataFolder(), "Index", openType);
    m_IndexKind = indexKind;
}

void CLeftForm::OnTargetWhole() {
    ReopenIndex(kIndexWhole, 0);
}
void CLeftForm::OnTargetMain() {
    ReopenIndex(kIndexContent, 1);
}
void CLeftForm::OnTargetNotes() {
    ReopenIndex(kIndexDesc, 2);
}

void CLeftForm::RequestSearch() {
    trace::Mark("search-requested");
    if (!m_pKeywordField || !m_pKeywordField->HasDocument()) {
        OnSearch();
        return;
    }
    // The field's value reaches us as it changes; a paste just before the click may still
    // be on its way, so ask the page for what it shows and search when the answer comes.
    QPointer<CLeftForm> self(this);
    m_pKeywordField->FetchValue([self] {
        if (self) self->OnSearch();
    });
}

void CLeftForm::OnSearch() {
    trace::Mark("search-start");
    ReadOptions();
    const std::u16string previousKeywords = m_keyWords;
    m_keyWords = KeywordsFromField(m_pHiddenEdit->text());
    if (m_pKeywordField && m_pKeywordField->HasDocument()) {
        m_keyWords = KeywordsFromField(m_pKeywordField->Value());
    }

    const bool whole = m_RangeItem == kWholeCollection && m_Catalog.RecordCount() > 0;
    const ContentsNodeTag* range = whole || m_RangeItem == 0 ? nullptr : m_Catalog.RangeNode(m_RangeItem);
    if (!whole && !range) {
        ShowMessageBox(this, kNoRangeMessage);
        WriteOptions();
        m_pHiddenEdit->clear();
        emit searchFinished();
        return;
    }
    // The index rejects some queries without searching; the result shown then still
    // belongs to the previous search, which must not be shown as this one's.
    const QueryProblem problem = CheckQuery(m_keyWords);
    if (problem.kind != QueryProblem::kNone) {
        m_keyWords = previousKeywords;
        ShowMessageBox(this, problem.kind == QueryProblem::kEmpty ? kNoKeywordsMessage
                                                                  : QString::fromStdString(problem.Message()));
        emit searchFinished();
        return;
    }

    SearchRequestTag request;
    request.keywords = m_keyWords;
    request.any = m_AndOr != 0;
    request.variants = m_Variant != 0;
    request.target = m_IndexKind;
    request.folder = DataFolder();
    request.storeMask = GetAppConfig().storeMask;
    request.catalog = &m_Catalog;
    request.rangeRecord = whole ? 0 : m_RangeItem;
    m_pRunner->Start(std::move(request));
    std::replace(m_keyWords.begin(), m_keyWords.end(), u' ', u'\u3000');  // as a search leaves them

    m_SearchResult.clear();
    m_ResultEntries.clear();
    m_ResultHits = 0;
    m_bResultComplete = false;
    m_PartsDone = 0;
    m_PartsTotal = 0;
    m_ResultPageCount = 0;
    m_CurResultPage = 0;
    m_pList->clear();
    // Rows shown while the search runs are marked as this search marks them.
    m_LastSearch = CurrentQuery();
    ShowProgress(true);
    UpdateSummary();
    LayoutControls();
    WriteOptions();
    m_pHiddenEdit->clear();
}

bool CLeftForm::IsSearching() const {
    return m_pRunner->IsRunning();
}

void CLeftForm::CancelSearch() {
    if (IsSearching()) m_pRunner->Cancel();
}

void CLeftForm::WhenSearchDone(std::function<void()> then) {
    if (IsSearching()) {
        m_AfterSearch.push_back(std::move(then));
    } else {
        then();
    }
}

void CLeftForm::OnRowsArrived(quint64, std::shared_ptr<const SearchBatchTag> batch) {
    if (m_SearchResult.empty()) trace::Mark("searched");
    const size_t before = m_SearchResult.size();
    m_SearchResult.insert(m_SearchResult.end(), batch->rows.begin(), batch->rows.end());
    for (const SearchNodeTag& r : batch->rows) m_ResultEntries.push_back(r.docIndex);
    std::sort(m_ResultEntries.begin(), m_ResultEntries.end());
    m_ResultHits += batch->hits;
    m_PartsDone = batch->partsDone;
    m_PartsTotal = batch->partsTotal;
    m_pProgress->setRange(0, m_PartsTotal > 1 ? m_PartsTotal : 0);
    m_pProgress->setValue(m_PartsDone);
    UpdateSummary();
    // Rows come in their final order unless a header chose another: then they wait for
    // the end, when the whole result is sorted.
    if (m_SortColumn >= 0 || m_SearchResult.size() == before) return;
    const int pages = int((m_SearchResult.size() + kRowsPerResultPage - 1) / kRowsPerResultPage);
    const bool morePages = pages != m_ResultPageCount;
    m_ResultPageCount = pages;
    if (m_CurResultPage == 0) {
        m_CurResultPage = 1;
        FillResultPage();
        trace::Mark("rows-shown", QString::number(m_pList->topLevelItemCount()));
    } else {
        AppendResultRows();
        UpdatePageControls();
    }
    if (morePages) LayoutControls();
}

void CLeftForm::OnSearchEnded(quint64, SearchEnd end, const OpenProblem& problem) {
    ShowProgress(false);
    if (end == SearchEnd::kRefused) {
        ShowSearchProblem(problem);
    } else {
        m_bResultComplete = end == SearchEnd::kComplete;
        trace::Mark("results-built");
        const bool sorted = m_SortColumn >= 0;
        // Until a header is chosen the list keeps the order the search gives.
        if (sorted) SortSearchResults(m_SearchResult, m_ResultOrder);
        m_ResultPageCount = int((m_SearchResult.size() + kRowsPerResultPage - 1) / kRowsPerResultPage);
        if (m_ResultPageCount == 0) {
            m_CurResultPage = 0;
            m_pList->clear();
        } else if (sorted || m_CurResultPage == 0) {
            m_CurResultPage = 1;
            FillResultPage();
        }
        UpdateSummary();
        LayoutControls();
        emit searchRan();
    }
    trace::Mark("list-filled", QString::number(m_SearchResult.size()));
    emit searchFinished();
    std::vector<std::function<void()>> after;
    after.swap(m_AfterSearch);
    for (auto& then : after) then();
}

void CLeftForm::UpdateSummary() {
    const int pages = int(m_SearchResult.size());
    const qint64 hits = qint64(m_ResultHits);
    if (IsSearching()) {
        QString text = QStringLiteral("検索中… %1 頁、%2 箇所").arg(pages).arg(hits);
        if (m_PartsTotal > 1) text += QStringLiteral("（%1/%2）").arg(m_PartsDone).arg(m_PartsTotal);
        m_pSummary->setText(text);
    } else if (m_bResultComplete) {
        m_pSummary->setText(QStringLiteral("全部で %1 頁で、%2 箇所でした。").arg(pages).arg(hits));
    } else {
        m_pSummary->setText(QStringLiteral("中止：%1 頁、%2 箇所まで（一部のみ）").arg(pages).arg(hits));
    }
}

void CLeftForm::ShowProgress(bool running) {
    m_pProgress->setRange(0, 0);  // busy until the parts tell how far they are
    m_pProgress->setValue(0);
    const bool shown = running && m_pTab->currentIndex() == kTabSearch;
    m_pProgress->setVisible(shown);
    m_pStop->setVisible(shown);
}

void CLeftForm::ShowSearchProblem(const OpenProblem& problem) {
    m_SearchResult.clear();
    m_ResultEntries.clear();
    m_ResultHits = 0;
    m_ResultPageCount = 0;
    m_CurResultPage = 0;
    m_pList->clear();
    m_LastSearch = SearchQueryTag();
    m_pSummary->setText(QStringLiteral("索引が壊れているため検索できません（%1）")
                            .arg(QString::fromStdU16String(problem.file.filename().u16string())));
    LayoutControls();
    trace::Mark("search-refused");
    // Said once for each damage while the index stays open; the summary says it every time.
    const QString message = QString::fromStdString(SearchProblemMessage(problem));
    if (message == m_ShownProblem) return;
    m_ShownProblem = message;
    ShowMessageBox(this, message);
}

bool CLeftForm::IsSearchable(const QString& keywords) {
    return CheckQuery(SpacesFromIdeographic(keywords)).kind == QueryProblem::kNone;
}

// The keywords as the list's pages are marked: those of the search that filled the list.
std::u16string CLeftForm::MarkedKeywords() const {
    return MarkedKeywordText(m_Index, SpacesFromIdeographic(m_LastSearch.keywords), m_LastSearch.variants);
}
