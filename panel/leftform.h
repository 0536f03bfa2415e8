// The navigation panel: the form of dialog 130 with the tabs "目録" (contents tree)
// and "検索" (keyword field, options, range, result list and result pages).
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "catalog/contentsmodel.h"
#include "catalog/resultorder.h"
#include "catalog/searchresults.h"
#include "panel/searchrunner.h"
#include "panel/shownpage.h"
#include "panel/treemarks.h"
#include "platform/pageref.h"
#include "search/index.h"

class CHtmlCtrl;
class CKeywordHelpButton;
class CSortListCtrl;
class CToolTipResourceButton;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QProgressBar;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// Control ids of dialog 130; each control carries its id as object name.
enum LeftFormControl {
    IDC_KEYWORD_EDIT = 1001,
    IDC_PROMPT = 1004,
    IDC_RESULT_LIST = 1007,
    IDC_CONTENTS_TREE = 1009,
    IDC_TAB = 1010,
    IDC_SEARCH = 1011,
    IDC_AND = 1019,
    IDC_OR = 1020,
    IDC_METHOD_GROUP = 1022,
    IDC_SUMMARY = 1030,
    IDC_RANGE_GROUP = 1033,
    IDC_RANGE_LABEL = 1035,
    IDC_KEYWORD_FIELD = 1041,
    IDC_TARGET_WHOLE = 1042,
    IDC_TARGET_MAIN = 1043,
    IDC_TARGET_NOTES = 1044,
    IDC_TARGET_GROUP = 1045,
    IDC_PREV_RESULT_PAGE = 1055,
    IDC_NEXT_RESULT_PAGE = 1057,
    IDC_RESULT_PAGE_BOX = 1058,
    IDC_RESULT_PAGE_COUNT = 1059,
    IDC_VARIANTS = 1061,
    IDC_LINE = 1062,
};

// The panel shows pages by asking for them (navigateRequested) and tells whoever shows
// the page bar, the status line and the caption when the page shown changes (pageShown);
// it knows nothing of the frame around it.
class CLeftForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowsPerResultPage = 100;
    enum { kTabContents = 0, kTabSearch = 1 };
    // The range of the tree's top item: the whole collection (no record has this number).
    static constexpr uint16_t kWholeCollection = 0xFFFF;

    explicit CLeftForm(QWidget* parent = nullptr);
    ~CLeftForm() override;

    // Once, after the frame's panes exist: tabs, list columns, catalog (the keyword field
    // is made with the panel, so that its page loads meanwhile).
    void OnInitialUpdate();

    // Search tab.
    // Starts a search for the keywords as last mirrored from the field, cancelling one
    // running; its rows fill the list as they come, searchFinished follows its end.
    void OnSearch();
    // Stops the running search: what it found stays, marked as incomplete (中止, Esc).
    void CancelSearch();
    bool IsSearching() const;
    // Whether the result shown is all the search found (false after 中止).
    bool IsResultComplete() const { return m_bResultComplete; }
    // Runs then, or at once when no search is running.
    void WhenSearchDone(std::function<void()> then);
    // Searches for exactly what the field shows now: waits for the value still on its way.
    void RequestSearch();
    void OnTargetWhole();
    void OnTargetMain();
    void OnTargetNotes();
    // Enter in the panel outside the keyword field: the result page typed in box 1058
    // when the box has the focus, else a search.
    void OnEnterKey();

    // Result list and result pages.
    void FillResultPage();
    void UpdatePageControls();
    void OnPrevResultPage();
    void OnNextResultPage();
    void GoToResultPage();
    void OnResultSelected();
    // Shows a result page at one of its hits (anchor number), as the list does for anchor 0.
    bool ShowResultHit(uint32_t entry, int hit);
    // Header click: 類別, 書名 and 巻 sort in collection order, 頁 by page, 該当数 by hits;
    // the header of the order in use reverses it. The order is kept for later searches.
    void OnResultHeaderClick(int column);
    // Sorts the whole result; the chosen row stays chosen and in view, no page is shown.
    void SortResults(ResultOrder order, int column);
    // The list turns to the row of the result page and chooses it without showing it;
    // false when the entry is no page of the result.
    bool SelectResultEntry(uint32_t entry);
    // The keywords as the result pages mark them (every written form with variants).
    std::u16string MarkedKeywords() const;
    // The record becomes the search range, as a choice in the tree would make it
    // (kWholeCollection: the whole collection).
    void UseAsRange(uint32_t record);
    // Whether the page-store entry is a page of the current result.
    bool IsResultEntry(uint32_t entry) const;

    // Contents tree.
    void ReadCatalog();
    void OnSelchangedTree();
    // mode 1: the record's first page (page ignored); mode 0: that page of the record.
    // On success the page is the one shown; false (and nothing changes) when it cannot be.
    bool ShowPage(uint32_t record, int mode, int32_t page);

    // Reading on from the page shown (the frame's page, volume, hit and slider commands).
    bool CanStepPage(int step) const;
    void StepPage(int step);
    // The next or previous volume in record order; 0 when there is none.
    uint32_t NextVolumeRecord() const;
    uint32_t PrevVolumeRecord() const;
    // Shows the volume's first page; the tree marks it as the volume being read (the
    // range stays: reading never changes it).
    void GoToVolume(uint32_t record);
    bool CanStepHit(int step) const;
    void StepHit(int step);

    bool IsKeywordFieldReady() const;

    // The page shown and where it stands.
    ShownPageTag ShownPage() const;
    // A record with pages and no children.
    bool IsVolume(uint32_t record) const;
    // The volume holding a page-store entry; 0 when none does.
    uint32_t VolumeOfEntry(uint32_t entry) const;
    // The names from the category down to the record.
    QStringList RecordPath(uint32_t record) const;
    // The name the collection goes by: its folder's name.
    QString CollectionName() const;

    // What the reader remembers and restores (leftformstate.cpp).
    // The search as the controls show it now: options, range (record 0: the whole
    // collection), and the words of the last search.
    SearchQueryTag CurrentQuery() const;
    // The last search that ran (empty words when none has).
    const SearchQueryTag& LastSearch() const { return m_LastSearch; }
    // The query whose hits the result page shown marks.
    const SearchQueryTag& ShownQuery() const { return m_ShownQuery; }
    // Puts the query's options, range and words into the controls; searches nothing.
    void ApplyQuery(const SearchQueryTag& query);
    // Whether a search for these words would run (a refused query marks nothing either).
    static bool IsSearchable(const QString& keywords);
    // Shows the page-store entry as a result page with the query's hits marked, moved
    // to hit, or at its top for hit -1 (words that cannot be searched mark nothing:
    // the page as stored); false (nothing changes) when it cannot be written.
    bool ShowResultEntry(uint32_t entry, const SearchQueryTag& query, int hit);
    // Shows the page-store entry as html marks it (anchors: its marks, which F3 and
    // Alt+F3 step through), at its first mark; false (nothing changes) when it
    // cannot be written. The list and the last search stay.
    bool ShowMarkedEntry(uint32_t entry, const std::string& html, int anchors);
    // Page `page` of the volume shown; a page the volume lacks gets the usual message.
    bool GoToPage(int32_t page);
    // The collection folder changed: index, catalog, tree and results start over, no page shown.
    void ReopenCollection();
    int CurrentTab() const;
    void SetCurrentTab(int tab);
    // The search tab, with the keyword field taking keys and its text selected.
    void FocusKeywordField();
    bool HasResults() const { return m_ResultPageCount > 0; }
    // Shows result page n (from 1) of the list, when there is one.
    void ShowResultPage(int n);
    CHtmlCtrl* KeywordField() const { return m_pKeywordField; }

    const CTreeMarks& TreeMarks() const { return m_TreeMarks; }

    // Catalog access.
    const CContentsModel& Catalog() const { return m_Catalog; }
    const CatalogRecordTag& NodeItem(uint32_t record) const { return m_Catalog.Record(record); }
    uint32_t NodeCount() const { return m_Catalog.NodeCount(); }
    QTreeWidget* Tree() const { return m_pTree; }
    // The tree item of a record, null when it has none; the collection's item for kWholeCollection.
    QTreeWidgetItem* TreeItem(uint32_t record) const;
    CIndex& Index() { return m_Index; }
    // The page box text: the page store's total, a slash, the current page.
    QString PageBoxText() const;

    // The page shown (contents or result page).
    uint32_t m_CurRecord = 0;  // its volume; 0 = none
    int32_t m_CurPageNo = 0;   // its page number
    uint32_t m_CurEntry = 0;   // its page-store entry
    bool m_bResultShown = false;  // it is the result page m_CurResultFile, hits marked
    QString m_ShownFile;       // its file, without anchor; empty while none is shown
    QString m_ShownTitle;      // its own title
    int m_CurHit = 0;          // anchor the view was last moved to on the result page (-1: its top)
    int m_HitCount = 0;        // anchors on the result page shown
    int m_IndexHits = 0;       // hits the index counted on that page
    QString m_CurResultFile;   // result page file last shown, without anchor

    // Search state.
    std::u16string m_keyWords;
    int m_AndOr = 0;
    int m_TargetChoice = 0;
    int m_Variant = 1;
    int m_IndexKind = 0;
    uint16_t m_RangeItem = kWholeCollection;
    QString m_RangePath;

    // Result state.
    std::vector<SearchNodeTag> m_SearchResult;
    std::vector<uint32_t> m_ResultEntries;  // of m_SearchResult, rising
    int m_ResultPageCount = 0;
    int m_CurResultPage = 0;
    ResultOrder m_ResultOrder;  // of m_SearchResult
    int m_SortColumn = -1;      // the header chosen for it; -1: none yet (page order)
    bool m_ResultFileToggle = true;
    QString m_TempPageFile;
    QString m_TempResultFile1;
    QString m_TempResultFile2;

signals:
    // Show this page file, optionally followed by "#anchor", in the book view.
    void navigateRequested(const QString& location);
    // The page shown, or the hit on it, changed.
    void pageShown();
    // A search has filled the summary and the list (or failed with a message).
    void searchFinished();
    // The keyword field has loaded and takes keys.
    void keywordFieldReady();
    // m_SearchResult was sorted into another order, or emptied with its collection.
    void resultsReordered();
    // A search ran and filled the list (a refused one does not count): LastSearch().
    void searchRan();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateKeywordField();
    QRadioButton* AddRadio(int id, const QString& text);
    // Places the controls of the current tab; every resize and tab change.
    void LayoutControls();
    void OnSelchangeTab(int index);
    void ReopenIndex(int openType, int indexKind);
    // The tree item becomes the search range.
    void SetRange(QTreeWidgetItem* item);
    // The range item becomes the tree's selection, without the selection's own consequences.
    void SelectRangeItem(QTreeWidgetItem* item);
    // A click on the selected item: a volume not shown is shown from its first page.
    void OnTreeItemClicked(QTreeWidgetItem* item);
    // Writes html to a result page file and shows it as the page of the query's hits.
    bool ShowRenderedEntry(uint32_t entry, const std::string& html, int anchors, const SearchQueryTag& query, int hit);
    // The search could not answer: the damage is said, no count is given.
    void ShowSearchProblem(const OpenProblem& problem);
    void ReadOptions();
    void WriteOptions();
    // The variants box is greyed, saying why, on a collection without variant groups.
    void UpdateVariantBox();
    void SetPagingVisible(bool visible);
    // Adds the rows of the result page shown that the list does not show yet.
    void AppendResultRows();
    QTreeWidgetItem* MakeResultRow(size_t k) const;
    void FitColumns();
    void ShowSortIndicator();
    void ReadResultOrder();
    void WriteResultOrder() const;
    void OnRowsArrived(quint64 search, std::shared_ptr<const SearchBatchTag> batch);
    void OnSearchEnded(quint64 search, SearchEnd end, const OpenProblem& problem);
    // The summary as the result stands: counting up while the search runs.
    void UpdateSummary();
    // The progress line shown while a search runs.
    void ShowProgress(bool running);
    // The controls that belong to the search tab, in the order they are hidden.
    std::vector<QWidget*> SearchTabControls() const;

    SearchQueryTag m_LastSearch;
    SearchQueryTag m_ShownQuery;
    CIndex m_Index;
    CContentsModel m_Catalog;
    std::vector<QTreeWidgetItem*> m_TreeItems;  // by record number
    std::vector<bool> m_IsVolume;               // by record number
    std::vector<uint32_t> m_Volumes;            // volume records, in record order
    std::unique_ptr<RunFinder> m_pVolumeFinder;  // volume nodes by entry
    QTreeWidgetItem* m_pCollectionItem = nullptr;
    CTreeMarks m_TreeMarks;
    QString m_ShownProblem;  // the damage last said in a message box, since the index opened
    CSearchRunner* m_pRunner = nullptr;
    uint64_t m_ResultHits = 0;      // hits on the rows of m_SearchResult
    bool m_bResultComplete = true;  // m_SearchResult is all its search found
    int m_PartsDone = 0;
    int m_PartsTotal = 0;
    std::vector<std::function<void()>> m_AfterSearch;

    QTabWidget* m_pTab = nullptr;
    QTreeWidget* m_pTree = nullptr;
    QLabel* m_pPrompt = nullptr;
    CHtmlCtrl* m_pKeywordField = nullptr;
    QLineEdit* m_pHiddenEdit = nullptr;
    QPushButton* m_pSearch = nullptr;
    QFrame* m_pLine = nullptr;
    QCheckBox* m_pVariant = nullptr;
    QGroupBox* m_pMethodGroup = nullptr;
    QRadioButton* m_pAnd = nullptr;
    QRadioButton* m_pOr = nullptr;
    QButtonGroup* m_pAndOrGroup = nullptr;
    QGroupBox* m_pTargetGroup = nullptr;
    QRadioButton* m_pWhole = nullptr;
    QRadioButton* m_pMain = nullptr;
    QRadioButton* m_pNotes = nullptr;
    QButtonGroup* m_pTargetButtons = nullptr;
    QGroupBox* m_pRangeGroup = nullptr;
    QLabel* m_pRangeLabel = nullptr;
    QToolButton* m_pRangeWhole = nullptr;  // back to the whole collection
    CKeywordHelpButton* m_pKeywordHelp = nullptr;
    QLabel* m_pSummary = nullptr;
    QProgressBar* m_pProgress = nullptr;  // while a search runs, with 中止 beside it
    QPushButton* m_pStop = nullptr;
    CSortListCtrl* m_pList = nullptr;
    CToolTipResourceButton* m_pPrevPage = nullptr;
    CToolTipResourceButton* m_pNextPage = nullptr;
    QLineEdit* m_pPageBox = nullptr;
    QLabel* m_pPageCount = nullptr;
};
