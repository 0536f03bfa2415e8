// The navigation panel's wiring: its controls made and connected, laid out for the tab
// shown, and the keys it takes. Its jobs live beside it: the search tab
// (leftformsearch.cpp), the result list and its pages (leftformresults.cpp), the
// contents tree (leftformcontents.cpp), reading on (leftformreading.cpp) and what the
// reader remembers (leftformstate.cpp).
#include "panel/leftform.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "panel/htmlctrl.h"
#include "panel/keywordhelp.h"
#include "panel/leftformparts.h"
#include "panel/sortlistctrl.h"
#include "panel/tooltipresourcebutton.h"
#include "platform/appconfig.h"
#include "platform/messagebox.h"
#include "platform/trace.h"
#include "res/resources.h"

using namespace leftform;

CLeftForm::CLeftForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("130"));
    const AppConfig& config = GetAppConfig();
    const QString temp = QDir(config.tempDir).absolutePath();
    // These three files are deleted again in the destructor.
    m_TempPageFile = temp + QStringLiteral("/windows.html");
    m_TempResultFile1 = temp + QStringLiteral("/windows1.html");
    m_TempResultFile2 = temp + QStringLiteral("/windows2.html");
    m_Index.SetStoreMask(config.storeMask);
    m_Index.Open(DataFolder(), "Index", kIndexWhole);
    CreateControls();
    CreateKeywordField();
    // Installed last, because eventFilter reads the control pointers set by the two calls above.
    // It sits on the application, so it sees keys sent to widgets outside this panel too.
    qApp->installEventFilter(this);
}

CLeftForm::~CLeftForm() {
    // The controls outlive the members they report to: no more reports from them.
    qApp->removeEventFilter(this);
    // The selection model belongs to the list and is not a direct child of the form, so the loop
    // below does not reach it.
    m_pList->selectionModel()->disconnect(this);
    for (QObject* child : children()) child->disconnect(this);
    m_pRunner->Stop();  // its thread reads the catalog
    m_Index.Close();
    // Removing a file that was never written merely returns false, so no check is needed.
    QFile::remove(m_TempPageFile);
    QFile::remove(m_TempResultFile1);
    QFile::remove(m_TempResultFile2);
}

// The resource id becomes the object name, as with named() in CreateControls;
// CHtmlCtrl::CreateFromStatic finds its placeholder by such a name.
QRadioButton* CLeftForm::AddRadio(int id, const QString& text) {
    auto* radio = new QRadioButton(text, this);
    radio->setObjectName(QString::number(id));
    return radio;
}

// Makes each control as a direct child of the form, without geometry; LayoutControls places them.
// Later siblings lie above earlier ones, so the order of creation matters: the tab control comes
// first, and each group frame comes before the options drawn inside it.
void CLeftForm::CreateControls() {
    // The dialog's face where it exists; the CJK fallbacks have taller lines, so a pixel
    // size that keeps text inside the 15-pixel rows of the layout.
    QFont font;
    font.setFamilies(
        {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"), QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(12);
    setFont(font);

    auto named = [](QWidget* w, int id) {
        w->setObjectName(QString::number(id));
        return w;
    };
    // The tab control lies under the other controls, which are its siblings.
    m_pTab = new QTabWidget(this);
    named(m_pTab, IDC_TAB);
    m_pTree = new QTreeWidget(this);
    named(m_pTree, IDC_CONTENTS_TREE);
    m_pTree->setHeaderHidden(true);
    m_pTree->setRootIsDecorated(false);
    m_pTree->setSelectionMode(QAbstractItemView::SingleSelection);
    // The hidden header still decides the column width. Sized to its contents and not stretched,
    // the column can grow wider than the view, so long titles scroll sideways.
    m_pTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pTree->header()->setStretchLastSection(false);
    m_pTree->setIconSize(QSize(20, 20));
    m_pTree->setStyleSheet(QStringLiteral("QTreeView::branch { image: none; }"));
    {
        QPalette pal = m_pTree->palette();
        // Gives the inactive state the active colours, so the selected entry stands out just as
        // clearly while another window is active.
        pal.setColor(QPalette::Inactive, QPalette::Highlight,
                     pal.color(QPalette::Active, QPalette::Highlight));
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     pal.color(QPalette::Active, QPalette::HighlightedText));
        m_pTree->setPalette(pal);
    }

    m_pPrompt = new QLabel(this);
    named(m_pPrompt, IDC_PROMPT);
    // Marks the keyword field's place until the field takes it.
    named(new QLabel(this), IDC_KEYWORD_FIELD)->hide();
    // LayoutControls keeps this edit hidden on both tabs.
    m_pHiddenEdit = new QLineEdit(this);
    named(m_pHiddenEdit, IDC_KEYWORD_EDIT);
    m_pHiddenEdit->hide();
    m_pSearch = new QPushButton(this);
    named(m_pSearch, IDC_SEARCH);
    m_pLine = new QFrame(this);
    named(m_pLine, IDC_LINE);
    m_pLine->setFrameShape(QFrame::HLine);
    m_pLine->setFrameShadow(QFrame::Sunken);
    m_pVariant = new QCheckBox(QStringLiteral("簡繁・中日等の異体字の関連"), this);
    named(m_pVariant, IDC_VARIANTS);

    // Group frames with the caption on the frame line, so that the options sit inside them.
    const QString groupStyle = QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 7px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px;"
        " padding: 0 2px; background-color: palette(window); }");
    m_pMethodGroup = new QGroupBox(QStringLiteral("検索方法："), this);
    named(m_pMethodGroup, IDC_METHOD_GROUP);
    m_pMethodGroup->setStyleSheet(groupStyle);
    m_pAnd = AddRadio(IDC_AND, QStringLiteral("and"));
    m_pOr = AddRadio(IDC_OR, QStringLiteral("or"));
    // Radio buttons with the same parent exclude one another, and all five here have the form as
    // parent. The two button groups split them, so that choosing a target leaves and/or alone. The
    // ids number the choices from 0 in the order shown.
    m_pAndOrGroup = new QButtonGroup(this);
    m_pAndOrGroup->addButton(m_pAnd, 0);
    m_pAndOrGroup->addButton(m_pOr, 1);

    m_pTargetGroup = new QGroupBox(QStringLiteral("検索対象："), this);
    named(m_pTargetGroup, IDC_TARGET_GROUP);
    m_pTargetGroup->setStyleSheet(groupStyle);
    m_pWhole = AddRadio(IDC_TARGET_WHOLE, QStringLiteral("全文"));
    m_pMain = AddRadio(IDC_TARGET_MAIN, QStringLiteral("正文"));
    m_pNotes = AddRadio(IDC_TARGET_NOTES, QStringLiteral("注釈"));
    m_pTargetButtons = new QButtonGroup(this);
    m_pTargetButtons->addButton(m_pWhole, 0);
    m_pTargetButtons->addButton(m_pMain, 1);
    m_pTargetButtons->addButton(m_pNotes, 2);

    m_pRangeGroup = new QGroupBox(QStringLiteral("検索範囲："), this);
    named(m_pRangeGroup, IDC_RANGE_GROUP);
    m_pRangeGroup->setStyleSheet(groupStyle);
    m_pRangeLabel = new QLabel(this);
    named(m_pRangeLabel, IDC_RANGE_LABEL);
    {
        QPalette pal = m_pRangeLabel->palette();
        pal.setColor(QPalette::WindowText, QColor(255, 0, 0));
        m_pRangeLabel->setPalette(pal);
    }
    m_pRangeWhole = new QToolButton(this);
    m_pRangeWhole->setObjectName(QStringLiteral("rangeWhole"));
    m_pRangeWhole->setText(QStringLiteral("全体へ"));
    m_pRangeWhole->setToolTip(QStringLiteral("検索範囲をコレクション全体に戻します"));
    m_pKeywordHelp = new CKeywordHelpButton(this);
    m_pSummary = new QLabel(QStringLiteral("検索集計："), this);
    named(m_pSummary, IDC_SUMMARY);
    m_pList = new CSortListCtrl(this);
    named(m_pList, IDC_RESULT_LIST);
    // Made after the list, so it lies above it: LayoutControls puts the 4-pixel bar over the
    // list's top edge.
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("searchProgress"));
    m_pProgress->setTextVisible(false);
    m_pProgress->hide();
    m_pStop = new QPushButton(QStringLiteral("中止"), this);
    m_pStop->setObjectName(QStringLiteral("searchStop"));
    m_pStop->setToolTip(QStringLiteral("検索を止めます（Esc）。見つかった分は残ります"));
    m_pStop->hide();
    m_pRunner = new CSearchRunner(this);

    m_pPrevPage = new CToolTipResourceButton(this);
    named(m_pPrevPage, IDC_PREV_RESULT_PAGE);
    m_pPrevPage->setText(QStringLiteral("<"));
    m_pNextPage = new CToolTipResourceButton(this);
    named(m_pNextPage, IDC_NEXT_RESULT_PAGE);
    m_pNextPage->setText(QStringLiteral(">"));
    m_pPageBox = new QLineEdit(this);
    named(m_pPageBox, IDC_RESULT_PAGE_BOX);
    m_pPageBox->setAlignment(Qt::AlignCenter);
    // The pattern keeps out anything but digits, yet it accepts an empty box and a number of any
    // size, so the code that reads the box must deal with both.
    m_pPageBox->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_pPageBox));
    m_pPageCount = new QLabel(this);
    named(m_pPageCount, IDC_RESULT_PAGE_COUNT);
    SetPagingVisible(false);

    // Connected before there are any tabs, so the first addTab in OnInitialUpdate already leads to
    // LayoutControls.
    connect(m_pTab, &QTabWidget::currentChanged, this, &CLeftForm::OnSelchangeTab);
    connect(m_pSearch, &QPushButton::clicked, this, &CLeftForm::RequestSearch);
    // clicked fires for the reader's own click and not when code checks a button, so restoring the
    // options does not run these handlers.
    connect(m_pWhole, &QRadioButton::clicked, this, &CLeftForm::OnTargetWhole);
    connect(m_pMain, &QRadioButton::clicked, this, &CLeftForm::OnTargetMain);
    connect(m_pNotes, &QRadioButton::clicked, this, &CLeftForm::OnTargetNotes);
    connect(m_pPrevPage, &QPushButton::clicked, this, &CLeftForm::OnPrevResultPage);
    connect(m_pNextPage, &QPushButton::clicked, this, &CLeftForm::OnNextResultPage);
    connect(m_pList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                // Clearing the list or its selection also sends this signal, with nothing newly
                // selected; that must not open a result.
                if (!selected.isEmpty()) OnResultSelected();
            });
    connect(m_pStop, &QPushButton::clicked, this, &CLeftForm::CancelSearch);
    connect(m_pRunner, &CSearchRunner::rowsArrived, this, &CLeftForm::OnRowsArrived);
    connect(m_pRunner, &CSearchRunner::finished, this, &CLeftForm::OnSearchEnded);
    connect(m_pTree, &QTreeWidget::itemSelectionChanged, this, &CLeftForm::OnSelchangedTree);
    connect(m_pTree, &QTreeWidget::itemClicked, this, &CLeftForm::OnTreeItemClicked);
    connect(m_pRangeWhole, &QToolButton::clicked, this, [this] { UseAsRange(kWholeCollection); });
    // The tree follows the page being read without making it the range.
    connect(this, &CLeftForm::pageShown, this,
            [this] { m_TreeMarks.MarkReading(IsVolume(m_CurRecord) ? TreeItem(m_CurRecord) : nullptr); });
    WriteOptions();
}

// The field's page loads while the rest of the window is built: it is the last part of
// the window to take keys.
void CLeftForm::CreateKeywordField() {
    // Made without a parent: CreateFromStatic gives it one only when it succeeds, so the failure
    // branch has to delete it. After a failure the pointer is null, and its users in the panel
    // test for that.
    m_pKeywordField = new CHtmlCtrl;
    if (m_pKeywordField->CreateFromStatic(IDC_KEYWORD_FIELD, this)) {
        // Enter in the field searches for the value sent with it; queued so that the web
        // channel's call returns first.
        connect(m_pKeywordField, &CHtmlCtrl::enterPressed, this, &CLeftForm::OnSearch,
                Qt::QueuedConnection);
        connect(m_pKeywordField, &CHtmlCtrl::ready, this, &CLeftForm::keywordFieldReady);
        // Comes after the connections, so that the page's first report cannot pass before
        // keywordFieldReady is wired up.
        m_pKeywordField->NavigateResource(QStringLiteral("INPUT.HTM"));
    } else {
        delete m_pKeywordField;
        m_pKeywordField = nullptr;
        ShowMessageBox(this, QStringLiteral("キーワード欄を作れませんでした。"));
    }
}

// The second part of the setup, run after the constructor has made the controls: it adds tabs and
// columns, reads the catalog, sets the keyboard order and does a full layout at the end.
void CLeftForm::OnInitialUpdate() {
    WriteOptions();
    // The tab pages are empty widgets, because the real controls are siblings laid over the tab
    // control. The order of the two calls must agree with kTabContents and kTabSearch.
    m_pTab->addTab(new QWidget, QStringLiteral("目録"));
    m_pTab->addTab(new QWidget, QStringLiteral("検索"));

    m_pList->setColumnCount(kResultColumns);
    m_pList->setHeaderLabels({QStringLiteral("類別"), QStringLiteral("書名"), QStringLiteral("巻"),
                              QStringLiteral("頁"), QStringLiteral("該当数")});
    m_pList->headerItem()->setTextAlignment(kHitsColumn, Qt::AlignRight | Qt::AlignVCenter);
    FitColumns();
    // Every header sorts the whole result here, not only the rows shown.
    disconnect(m_pList->header(), &QHeaderView::sectionClicked, m_pList, &CSortListCtrl::OnColumnClick);
    connect(m_pList->header(), &QHeaderView::sectionClicked, this, &CLeftForm::OnResultHeaderClick);
    ReadResultOrder();

    m_pTab->setCurrentIndex(kTabContents);
    // The two marks enclose ReadCatalog, so that a trace shows the time it takes.
    trace::Mark("catalog");
    ReadCatalog();
    trace::Mark("catalog-read");

    // Keyboard order: tabs, tree or keyword field, search button, results, then the options.
    std::vector<QWidget*> order = {m_pTab,      m_pTree,    m_pKeywordField, m_pSearch,  m_pList,
                                   m_pPrevPage, m_pPageBox, m_pNextPage,     m_pVariant, m_pAnd,
                                   m_pOr,       m_pWhole,   m_pMain,         m_pNotes};
    // The keyword field is null if it could not be made; it is dropped here so that its neighbours
    // are linked directly.
    std::erase(order, nullptr);
    // Each call links one pair, so the pairs have to run from front to back: first tabs to tree,
    // then tree to the next control, and so on.
    for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    // Once the window is up: the variant table is read only when needed.
    QTimer::singleShot(0, this, &CLeftForm::UpdateVariantBox);
    m_pPrevPage->LoadBitmap(IDB_PREV_RESULTS);
    m_pPrevPage->SetToolTipText(QStringLiteral("前の%1件").arg(kRowsPerResultPage), true);
    m_pNextPage->LoadBitmap(IDB_NEXT_RESULTS);
    m_pNextPage->SetToolTipText(QStringLiteral("次の%1件").arg(kRowsPerResultPage), true);
    LayoutControls();
}

// ---- Layout ---------------------------------------------------------------------------------

std::vector<QWidget*> CLeftForm::SearchTabControls() const {
    // LayoutControls shows this list on the search tab and hides it on the other, so a control
    // added to the search tab must be entered here or it stays visible over the tree. The stop
    // button, the progress bar and the paging controls are left out, since they also depend on the
    // search and its result.
    std::vector<QWidget*> controls = {m_pMethodGroup, m_pSearch,  m_pAnd,     m_pOr,   m_pRangeLabel,
                                      m_pRangeGroup,  m_pSummary, m_pWhole,   m_pMain, m_pNotes,
                                      m_pTargetGroup, m_pLine,    m_pVariant, m_pList, m_pPrompt,
                                      m_pRangeWhole,  m_pKeywordHelp};
    if (m_pKeywordField) controls.push_back(m_pKeywordField);
    return controls;
}

void CLeftForm::SetPagingVisible(bool visible) {
    // The element type is spelled out because the pointers are of different classes and none could
    // be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{m_pPrevPage, m_pNextPage, m_pPageBox, m_pPageCount}) {
        w->setVisible(visible);
    }
}

// Places everything from the current size, tab, search state and page count, and keeps nothing
// between calls, so it can be run at any time. It must run again when a search starts or ends or
// the number of result pages changes, as the stop button, the progress bar and the paging row are
// shown or hidden here.
void CLeftForm::LayoutControls() {
    const int W = width();
    const int H = height();
    m_pTab->setGeometry(0, 0, W - 1, H - 1);
    m_pPrompt->setText(QStringLiteral("キーワードを入力して下さい。"));
    m_pSearch->setText(QStringLiteral("検索"));
    if (m_pTab->currentIndex() == kTabSearch) {
        m_pTree->hide();
        for (QWidget* w : SearchTabControls()) w->show();
        m_pHiddenEdit->hide();
        m_pPrompt->setGeometry(5, 28, W - 10, 15);
        // Over the prompt's empty right end.
        m_pKeywordHelp->setGeometry(W - 25, 26, 20, 18);
        m_pKeywordHelp->raise();
        if (m_pKeywordField) m_pKeywordField->setGeometry(5, 45, W - 60, 25);
        m_pSearch->setGeometry(W - 50, 45, 45, 25);
        m_pLine->setGeometry(4, 75, W - 8, 1);
        m_pVariant->setGeometry(5, 80, W - 15, 15);
        m_pMethodGroup->setGeometry(5, 100, W - 10, 40);
        m_pAnd->setGeometry(10, 115, 50, 20);
        m_pOr->setGeometry(W - 70, 115, 50, 20);
        m_pTargetGroup->setGeometry(5, 145, W - 10, 40);
        m_pWhole->setGeometry(10, 160, 60, 20);
        m_pMain->setGeometry(97, 160, 60, 20);
        m_pNotes->setGeometry(189, 160, 60, 20);
        m_pRangeGroup->setGeometry(5, 190, W - 10, 40);
        m_pRangeLabel->setGeometry(10, 205, W - 76, 20);
        m_pRangeWhole->setGeometry(W - 62, 203, 52, 22);
        m_pRangeWhole->raise();
        const bool searching = IsSearching();
        // Makes room for the stop button during a search: at W = 270 the summary ends at 205 and
        // the button starts at 210.
        m_pSummary->setGeometry(5, 235, searching ? W - 70 : W - 15, 15);
        m_pStop->setGeometry(W - 60, 232, 55, 18);
        m_pProgress->setGeometry(5, 250, W - 10, 4);
        m_pStop->setVisible(searching);
        m_pProgress->setVisible(searching);
        if (searching) m_pStop->raise();
        int P = 0;
        if (m_ResultPageCount > 0) {
            const int w = m_pPrevPage->width();
            const int h = m_pPrevPage->height();
            // P is the height taken from the list for the paging row. With 32-pixel buttons P is
            // 34, so the list ends at H - 38 and the buttons start at H - 37.
            P = h + 2;
            const int y = H - h - 5;
            // Integer arithmetic: W = 270 gives 131 / 2 = 65 and x0 = 102, so the page box covers
            // 102 to 137 and the count starts at 139.
            const int x0 = (W - 139) / 2 + 37;
            m_pPrevPage->setGeometry(5, y, w, 32);
            m_pNextPage->setGeometry(W - w - 5, y, w, 32);
            m_pPageBox->setGeometry(x0, y + 6, 35, 20);
            m_pPageCount->setGeometry(x0 + 37, y + 8, 30, 24);
            SetPagingVisible(true);
            // These two lines only disable. Code that moves to another page has to enable the
            // buttons before the layout runs. With a single result page both go off.
            if (m_CurResultPage == 1) m_pPrevPage->setEnabled(false);
            if (m_CurResultPage == m_ResultPageCount) m_pNextPage->setEnabled(false);
        } else {
            SetPagingVisible(false);
        }
        m_pList->setGeometry(5, 250, W - 10, H - 254 - P);
        if (m_pList->topLevelItemCount() > 0) FitColumns();
    } else {
        // A search may go on while the contents tab is shown. Its stop button and bar are hidden
        // below and come back with the search tab, because IsSearching is asked again there.
        for (QWidget* w : SearchTabControls()) w->hide();
        m_pHiddenEdit->hide();
        m_pStop->hide();
        m_pProgress->hide();
        SetPagingVisible(false);
        m_pTree->show();
        m_pTree->setGeometry(5, 26, W - 10, H - 30);
    }
}

// May come before OnInitialUpdate: the controls exist by then, but there is no tab yet, so the
// current index is -1 and the tree's side is laid out.
void CLeftForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutControls();
}

// The index is not used, as LayoutControls asks the tab control itself.
void CLeftForm::OnSelchangeTab(int) {
    LayoutControls();
}

// ---- Keys -----------------------------------------------------------------------------------

bool CLeftForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pPageBox && event->type() == QEvent::FocusOut) {
        // Leaving the box confirms the number typed, just as Enter does. The event is not
        // consumed, so the box still handles its loss of focus.
        GoToResultPage();
    } else if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // Seen once, at the widget with the focus; the keyword field reports its Enter itself.
        auto* key = static_cast<QKeyEvent*>(event);
        // The cast relies on the isWidgetType test above; the filter also sees objects that are
        // not widgets.
        auto* widget = static_cast<QWidget*>(watched);
        // Esc in the window stops a running search.
        if (key->key() == Qt::Key_Escape && IsSearching() &&
            (widget == window() || window()->isAncestorOf(widget))) {
            // isAncestorOf holds only within one window, so Esc in a dialog or popup keeps its own
            // meaning there. Here the key is consumed; with no search running it goes on as usual.
            CancelSearch();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            widget == QApplication::focusWidget() && isAncestorOf(widget) &&
            !(m_pKeywordField && m_pKeywordField->isAncestorOf(widget))) {
            // Nothing is returned here, so the focused widget still receives the key afterwards.
            OnEnterKey();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Apart from the page box, Enter on any control of the panel starts a search, so also on the tree,
// the result list or an option. The keyword field does not come through here.
void CLeftForm::OnEnterKey() {
    if (m_pPageBox->hasFocus()) {
        GoToResultPage();
    } else {
        RequestSearch();
    }
}

bool CLeftForm::IsKeywordFieldReady() const {
    // False also when the field could not be made, and false again from the moment its page starts
    // to reload until it reports a value.
    return m_pKeywordField && m_pKeywordField->HasDocument();
}
