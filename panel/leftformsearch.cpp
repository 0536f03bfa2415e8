// The panel's search tab: the options, the index they open, and running a search into
// the result list.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>

#include "catalog/concordance.h"
#include "panel/htmlctrl.h"
#include "panel/keywordhelp.h"
#include "panel/leftform.h"
#include "panel/leftformparts.h"
#include "panel/sortlistctrl.h"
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

uint64_t CLeftForm::BuildResults() {
    if (m_RangeItem == kWholeCollection)
        return BuildCollectionResults(*m_Catalog.Root(), m_HitDocs, m_HitCounts, m_SearchResult);
    const ContentsNodeTag* range = m_Catalog.RangeNode(m_RangeItem);
    return BuildSearchResults(*range, m_HitDocs, m_HitCounts, m_SearchResult);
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
    } else {
        // The index rejects some queries without searching; its result set then still
        // belongs to the previous search, which must not be shown as this one's.
        const QueryProblem problem = CheckQuery(m_keyWords);
        if (problem.kind != QueryProblem::kNone) {
            m_keyWords = previousKeywords;
            ShowMessageBox(this, problem.kind == QueryProblem::kEmpty
                                     ? kNoKeywordsMessage
                                     : QString::fromStdString(problem.Message()));
            emit searchFinished();
            return;
        }
        if (m_AndOr == 0) {
            m_Index.SearchAll(m_keyWords, m_Variant != 0);
        } else {
            m_Index.SearchAny(m_keyWords, m_Variant != 0);
        }

        trace::Mark("searched");
        if (const OpenProblem& problem = m_Index.SearchProblem()) {
            ShowSearchProblem(problem);
            WriteOptions();
            m_pHiddenEdit->clear();
            emit searchFinished();
            return;
        }
        m_HitDocs = m_Index.GetResultEntries();
        m_HitCounts = m_Index.GetResultCounts();
        const uint64_t total = BuildResults();
        trace::Mark("results-built");
        // Until a header is chosen the list keeps the order the search gives.
        if (m_SortColumn >= 0) SortSearchResults(m_SearchResult, m_ResultOrder);
        m_HitDocs.clear();
        m_HitCounts.clear();
        m_ResultEntries.clear();
        for (const SearchNodeTag& r : m_SearchResult) m_ResultEntries.push_back(r.docIndex);
        std::sort(m_ResultEntries.begin(), m_ResultEntries.end());
        m_ResultPageCount = int((m_SearchResult.size() + kRowsPerResultPage - 1) / kRowsPerResultPage);
        m_pSummary->setText(QStringLiteral("全部で %1 頁で、%2 箇所でした。")
                                .arg(int(m_SearchResult.size()))
                                .arg(qint64(total)));
        if (m_ResultPageCount > 0) {
            m_CurResultPage = 1;
            FillResultPage();
        } else {
            m_CurResultPage = 0;
            m_pList->clear();
        }
        LayoutControls();
        m_LastSearch = CurrentQuery();
        emit searchRan();
    }
    WriteOptions();
    m_pHiddenEdit->clear();
    trace::Mark("list-filled", QString::number(m_SearchResult.size()));
    emit searchFinished();
}

void CLeftForm::ShowSearchProblem(const OpenProblem& problem) {
    m_SearchResult.clear();
    m_ResultEntries.clear();
    m_HitDocs.clear();
    m_HitCounts.clear();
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
