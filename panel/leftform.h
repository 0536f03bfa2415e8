// The navigation panel: the form of dialog 130 with the tabs "目録" (contents tree)
// and "検索" (keyword field, options, range, result list and result pages).
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "catalog/contentsmodel.h"
#include "catalog/searchresults.h"
#include "search/index.h"

class CHtmlCtrl;
class CMainFrame;
class CSortListCtrl;
class CToolTipResourceButton;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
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

class CLeftForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowsPerResultPage = 100;
    enum { kTabContents = 0, kTabSearch = 1 };

    explicit CLeftForm(CMainFrame* frame, QWidget* parent = nullptr);
    ~CLeftForm() override;

    // Once, after the frame's panes exist: keyword field, tabs, list columns, catalog.
    void OnInitialUpdate();

    // Search tab.
    void OnSearch();
    void OnTargetWhole();
    void OnTargetMain();
    void OnTargetNotes();
    // The panel's Enter key: result page of box 1058 when there are several, else a search.
    void OnEnterKey();

    // Result list and result pages.
    void FillResultPage();
    void UpdatePageControls();
    void OnPrevResultPage();
    void OnNextResultPage();
    void GoToResultPage();
    void OnResultSelected();

    // Contents tree.
    void ReadCatalog();
    void OnSelchangedTree();
    // mode 1: the record's first page (page ignored); mode 0: that page of the record.
    void ShowPage(uint32_t record, int mode, int32_t page);

    // Catalog access for the frame's commands.
    const CContentsModel& Catalog() const { return m_Catalog; }
    const CatalogRecordTag& NodeItem(uint32_t record) const { return m_Catalog.Record(record); }
    uint32_t NodeCount() const { return m_Catalog.NodeCount(); }
    QTreeWidget* Tree() const { return m_pTree; }
    // The tree item of a record, null when it has none.
    QTreeWidgetItem* TreeItem(uint32_t record) const;
    CIndex& Index() { return m_Index; }
    // The page box text: the page store's total, a slash, the current page.
    QString PageBoxText() const;

    // State read and changed by the frame's navigation commands.
    uint32_t m_CurRecord = 0;  // volume shown; 0 = none chosen yet
    int32_t m_CurPageNo = 0;   // page number of the contents page shown
    int m_CurHit = 0;          // anchor the view was last moved to
    int m_HitCount = 0;        // anchors on the result page shown
    QString m_CurResultFile;   // result page file shown, without anchor

    // Search state.
    std::u16string m_keyWords;
    int m_AndOr = 0;
    int m_TargetChoice = 0;
    int m_Variant = 1;
    int m_IndexKind = 0;
    uint16_t m_RangeItem = 1;
    QString m_RangePath;

    // Result state.
    std::vector<uint32_t> m_HitDocs;
    std::vector<uint32_t> m_HitCounts;
    std::vector<SearchNodeTag> m_SearchResult;
    int m_ResultPageCount = 0;
    int m_CurResultPage = 0;
    bool m_ResultFileToggle = true;
    QString m_TempPageFile;
    QString m_TempResultFile1;
    QString m_TempResultFile2;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    QRadioButton* AddRadio(int id, const QString& text);
    // Places the controls of the current tab; every resize and tab change.
    void LayoutControls();
    void OnSelchangeTab(int index);
    void ReopenIndex(int openType, int indexKind);
    // The tree item becomes the search range.
    void SetRange(QTreeWidgetItem* item);
    void ReadOptions();
    void WriteOptions();
    void SetPagingVisible(bool visible);
    void Navigate(const QString& url);
    // The controls that belong to the search tab, in the order they are hidden.
    std::vector<QWidget*> SearchTabControls() const;

    CMainFrame* m_pFrame;
    CIndex m_Index;
    CContentsModel m_Catalog;
    std::vector<QTreeWidgetItem*> m_TreeItems;  // by record number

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
    QLabel* m_pSummary = nullptr;
    CSortListCtrl* m_pList = nullptr;
    CToolTipResourceButton* m_pPrevPage = nullptr;
    CToolTipResourceButton* m_pNextPage = nullptr;
    QLineEdit* m_pPageBox = nullptr;
    QLabel* m_pPageCount = nullptr;
};
