// The panel's part in what the reader remembers: the search as the controls show it,
// putting a remembered search back, a result page shown again with its hits, a page
// typed by number, and starting over on another collection.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "panel/htmlctrl.h"
#include "panel/leftform.h"
#include "panel/leftformparts.h"
#include "panel/sortlistctrl.h"
#include "platform/appconfig.h"
#include "search/index.h"

using namespace leftform;

SearchQueryTag CLeftForm::CurrentQuery() const {
    SearchQueryTag query;
    query.keywords = FromU16(m_keyWords);
    query.andOr = m_pOr->isChecked() ? 1 : 0;
    query.target = m_pNotes->isChecked() ? 2 : m_pMain->isChecked() ? 1 : 0;
    query.variants = m_pVariant->isChecked();
    // The whole collection is no record: 0, with the collection's name as its label.
    query.rangeRecord = m_RangeItem == kWholeCollection ? 0 : m_RangeItem;
    query.rangePath = m_RangePath;
    return query;
}

void CLeftForm::ApplyQuery(const SearchQueryTag& query) {
    m_AndOr = query.andOr == 1 ? 1 : 0;
    m_Variant = query.variants ? 1 : 0;
    const int target = query.target >= 0 && query.target <= 2 ? query.target : 0;
    if (target != m_IndexKind) {
        static constexpr int kOpenTypes[] = {kIndexWhole, kIndexContent, kIndexDesc};
        ReopenIndex(kOpenTypes[target], target);
    }
    m_TargetChoice = target;
    WriteOptions();
    QTreeWidgetItem* range = query.rangeRecord == 0 ? m_pCollectionItem : TreeItem(query.rangeRecord);
    if (range) {
        {
            const QSignalBlocker blocker(m_pTree);
            m_pTree->setCurrentItem(range);
        }
        m_pTree->scrollToItem(range);
        SetRange(range);
    }
    m_pHiddenEdit->setText(query.keywords);
    if (m_pKeywordField) m_pKeywordField->SetValue(query.keywords);
}

bool CLeftForm::GoToPage(int32_t page) {
    return IsVolume(m_CurRecord) && ShowPage(m_CurRecord, 0, page);
}

int CLeftForm::CurrentTab() const {
    return m_pTab->currentIndex();
}

void CLeftForm::SetCurrentTab(int tab) {
    if (tab == kTabContents || tab == kTabSearch) m_pTab->setCurrentIndex(tab);
}

void CLeftForm::FocusKeywordField() {
    SetCurrentTab(kTabSearch);
    if (m_pKeywordField) m_pKeywordField->FocusAndSelect();
}

void CLeftForm::ShowResultPage(int n) {
    if (n < 1 || n > m_ResultPageCount || n == m_CurResultPage) return;
    m_CurResultPage = n;
    FillResultPage();
    LayoutControls();
}

void CLeftForm::ReopenCollection() {
    m_pRunner->Stop();  // it reads the catalog about to be replaced
    m_AfterSearch.clear();
    m_Index.Close();
    m_Index.SetStoreMask(GetAppConfig().storeMask);
    m_Index.Open(std::filesystem::path(GetAppConfig().dataDir.toStdU16String()), "Index", kIndexWhole);
    m_IndexKind = 0;
    m_TargetChoice = 0;
    m_keyWords.clear();
    m_LastSearch = SearchQueryTag();
    m_ShownQuery = SearchQueryTag();
    m_SearchResult.clear();
    m_ResultEntries.clear();
    m_ResultHits = 0;
    m_bResultComplete = true;
    m_ShownProblem.clear();
    m_ResultPageCount = 0;
    m_CurResultPage = 0;
    m_pList->clear();
    m_pSummary->setText(QStringLiteral("検索集計："));
    m_CurRecord = 0;
    m_CurPageNo = 0;
    m_CurEntry = 0;
    m_bResultShown = false;
    m_ShownFile.clear();
    m_ShownTitle.clear();
    m_CurHit = 0;
    m_HitCount = 0;
    m_IndexHits = 0;
    m_CurResultFile.clear();
    WriteOptions();
    m_pHiddenEdit->clear();
    if (m_pKeywordField) m_pKeywordField->SetValue(QString());
    ReadCatalog();
    UpdateVariantBox();
    LayoutControls();
    // The result views let go of the old collection's result with it.
    emit resultsReordered();
    emit navigateRequested(QStringLiteral("about:blank"));
    emit pageShown();
}
