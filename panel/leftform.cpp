#include "panel/leftform.h"

#include <QApplication>
#include <QBitmap>
#include <QPointer>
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
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QStyle>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>
#include <exception>
#include <fstream>

#include "catalog/concordance.h"
#include "panel/htmlctrl.h"
#include "panel/keywordhelp.h"
#include "panel/sortlistctrl.h"
#include "panel/textnumber.h"
#include "panel/tooltipresourcebutton.h"
#include "platform/appconfig.h"
#include "platform/applog.h"
#include "platform/messagebox.h"
#include "platform/trace.h"
#include "res/resources.h"
#include "store/pagemodel.h"

namespace {

const char16_t kIdeographicSpace = u'\u3000';
const QString kNoRangeMessage = QStringLiteral("検索範囲をまた指定していません。");
const QString kNoKeywordsMessage = QStringLiteral("何かキーワードを入力して検索をして下さい。");

// The result list's columns; the hits column is the last.
constexpr int kResultColumns = 5;
constexpr int kHitsColumn = 4;
const QString kResultOrderKey = QStringLiteral("Results/order");

// 類別, 書名 and 巻 together name a place in the collection: they sort alike.
ResultSortKey SortKeyOfColumn(int column) {
    if (column == CSortListCtrl::kPageColumn) return ResultSortKey::kPage;
    if (column == kHitsColumn) return ResultSortKey::kHits;
    return ResultSortKey::kDocument;
}

// Tree images: a closed book normally, an open book when selected.
constexpr int kBitmapClosedBook = 160;
constexpr int kBitmapOpenBook = 159;

std::u16string ToU16(const QString& text) {
    return std::u16string(text.utf16(), text.utf16() + text.size());
}

QString FromU16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

std::u16string SpacesFromIdeographic(const QString& text) {
    std::u16string out = ToU16(text);
    for (char16_t& c : out) {
        if (c == kIdeographicSpace) c = u' ';
    }
    return out;
}

// The collection's folder, in the platform's own path encoding.
std::filesystem::path DataFolder() {
    return std::filesystem::path(GetAppConfig().dataDir.toStdU16String());
}

bool WriteFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

// The stored page's own title, as plain text.
QString PageTitle(std::string_view page) {
    std::vector<HTMLNode> nodes;
    ParsePage(page, nodes);
    QString title = QString::fromUtf8(nodes[kTitleNode].text()).trimmed();
    title.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&nbsp;"), QLatin1String(" "))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return title;
}

}  // namespace

CLeftForm::CLeftForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("130"));
    const AppConfig& config = GetAppConfig();
    const QString temp = QDir(config.tempDir).absolutePath();
    m_TempPageFile = temp + QStringLiteral("/windows.html");
    m_TempResultFile1 = temp + QStringLiteral("/windows1.html");
    m_TempResultFile2 = temp + QStringLiteral("/windows2.html");
    m_Index.SetStoreMask(config.storeMask);
    m_Index.Open(DataFolder(), "Index", kIndexWhole);
    CreateControls();
    CreateKeywordField();
    qApp->installEventFilter(this);
}

CLeftForm::~CLeftForm() {
    // The controls outlive the members they report to: no more reports from them.
    qApp->removeEventFilter(this);
    m_pList->selectionModel()->disconnect(this);
    for (QObject* child : children()) child->disconnect(this);
    m_Index.Close();
    QFile::remove(m_TempPageFile);
    QFile::remove(m_TempResultFile1);
    QFile::remove(m_TempResultFile2);
}

QRadioButton* CLeftForm::AddRadio(int id, const QString& text) {
    auto* radio = new QRadioButton(text, this);
    radio->setObjectName(QString::number(id));
    return radio;
}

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
    m_pTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pTree->header()->setStretchLastSection(false);
    m_pTree->setIconSize(QSize(20, 20));
    m_pTree->setStyleSheet(QStringLiteral("QTreeView::branch { image: none; }"));
    {
        QPalette pal = m_pTree->palette();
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

    m_pPrevPage = new CToolTipResourceButton(this);
    named(m_pPrevPage, IDC_PREV_RESULT_PAGE);
    m_pPrevPage->setText(QStringLiteral("<"));
    m_pNextPage = new CToolTipResourceButton(this);
    named(m_pNextPage, IDC_NEXT_RESULT_PAGE);
    m_pNextPage->setText(QStringLiteral(">"));
    m_pPageBox = new QLineEdit(this);
    named(m_pPageBox, IDC_RESULT_PAGE_BOX);
    m_pPageBox->setAlignment(Qt::AlignCenter);
    m_pPageBox->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_pPageBox));
    m_pPageCount = new QLabel(this);
    named(m_pPageCount, IDC_RESULT_PAGE_COUNT);
    SetPagingVisible(false);

    connect(m_pTab, &QTabWidget::currentChanged, this, &CLeftForm::OnSelchangeTab);
    connect(m_pSearch, &QPushButton::clicked, this, &CLeftForm::RequestSearch);
    connect(m_pWhole, &QRadioButton::clicked, this, &CLeftForm::OnTargetWhole);
    connect(m_pMain, &QRadioButton::clicked, this, &CLeftForm::OnTargetMain);
    connect(m_pNotes, &QRadioButton::clicked, this, &CLeftForm::OnTargetNotes);
    connect(m_pPrevPage, &QPushButton::clicked, this, &CLeftForm::OnPrevResultPage);
    connect(m_pNextPage, &QPushButton::clicked, this, &CLeftForm::OnNextResultPage);
    connect(m_pList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!selected.isEmpty()) OnResultSelected();
            });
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
    m_pKeywordField = new CHtmlCtrl;
    if (m_pKeywordField->CreateFromStatic(IDC_KEYWORD_FIELD, this)) {
        // Enter in the field searches for the value sent with it; queued so that the web
        // channel's call returns first.
        connect(m_pKeywordField, &CHtmlCtrl::enterPressed, this, &CLeftForm::OnSearch,
                Qt::QueuedConnection);
        connect(m_pKeywordField, &CHtmlCtrl::ready, this, &CLeftForm::keywordFieldReady);
        m_pKeywordField->NavigateResource(QStringLiteral("INPUT.HTM"));
    } else {
        delete m_pKeywordField;
        m_pKeywordField = nullptr;
        ShowMessageBox(this, QStringLiteral("キーワード欄を作れませんでした。"));
    }
}

void CLeftForm::OnInitialUpdate() {
    WriteOptions();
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
    trace::Mark("catalog");
    ReadCatalog();
    trace::Mark("catalog-read");

    // Keyboard order: tabs, tree or keyword field, search button, results, then the options.
    std::vector<QWidget*> order = {m_pTab,      m_pTree,    m_pKeywordField, m_pSearch,  m_pList,
                                   m_pPrevPage, m_pPageBox, m_pNextPage,     m_pVariant, m_pAnd,
                                   m_pOr,       m_pWhole,   m_pMain,         m_pNotes};
    std::erase(order, nullptr);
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
    std::vector<QWidget*> controls = {m_pMethodGroup, m_pSearch,  m_pAnd,     m_pOr,   m_pRangeLabel,
                                      m_pRangeGroup,  m_pSummary, m_pWhole,   m_pMain, m_pNotes,
                                      m_pTargetGroup, m_pLine,    m_pVariant, m_pList, m_pPrompt,
                                      m_pRangeWhole,  m_pKeywordHelp};
    if (m_pKeywordField) controls.push_back(m_pKeywordField);
    return controls;
}

void CLeftForm::SetPagingVisible(bool visible) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_pPrevPage, m_pNextPage, m_pPageBox, m_pPageCount}) {
        w->setVisible(visible);
    }
}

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
        m_pSummary->setGeometry(5, 235, W - 15, 15);
        int P = 0;
        if (m_ResultPageCount > 0) {
            const int w = m_pPrevPage->width();
            const int h = m_pPrevPage->height();
            P = h + 2;
            const int y = H - h - 5;
            const int x0 = (W - 139) / 2 + 37;
            m_pPrevPage->setGeometry(5, y, w, 32);
            m_pNextPage->setGeometry(W - w - 5, y, w, 32);
            m_pPageBox->setGeometry(x0, y + 6, 35, 20);
            m_pPageCount->setGeometry(x0 + 37, y + 8, 30, 24);
            SetPagingVisible(true);
            if (m_CurResultPage == 1) m_pPrevPage->setEnabled(false);
            if (m_CurResultPage == m_ResultPageCount) m_pNextPage->setEnabled(false);
        } else {
            SetPagingVisible(false);
        }
        m_pList->setGeometry(5, 250, W - 10, H - 254 - P);
        if (m_pList->topLevelItemCount() > 0) FitColumns();
    } else {
        for (QWidget* w : SearchTabControls()) w->hide();
        m_pHiddenEdit->hide();
        SetPagingVisible(false);
        m_pTree->show();
        m_pTree->setGeometry(5, 26, W - 10, H - 30);
    }
}

void CLeftForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutControls();
}

void CLeftForm::OnSelchangeTab(int) {
    LayoutControls();
}

// ---- Keys -----------------------------------------------------------------------------------

bool CLeftForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pPageBox && event->type() == QEvent::FocusOut) {
        GoToResultPage();
    } else if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // Seen once, at the widget with the focus; the keyword field reports its Enter itself.
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            widget == QApplication::focusWidget() && isAncestorOf(widget) &&
            !(m_pKeywordField && m_pKeywordField->isAncestorOf(widget))) {
            OnEnterKey();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CLeftForm::OnEnterKey() {
    if (m_pPageBox->hasFocus()) {
        GoToResultPage();
    } else {
        RequestSearch();
    }
}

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

// ---- Result list ----------------------------------------------------------------------------

void CLeftForm::FillResultPage() {
    if (m_CurResultPage < 1 || m_CurResultPage > m_ResultPageCount) return;
    m_pList->setUpdatesEnabled(false);
    m_pList->clear();
    UpdatePageControls();
    const size_t first = size_t(m_CurResultPage - 1) * kRowsPerResultPage;
    QList<QTreeWidgetItem*> rows;
    for (size_t k = first; k < m_SearchResult.size() && k < first + kRowsPerResultPage; ++k) {
        const SearchNodeTag& r = m_SearchResult[k];
        QTreeWidgetItem* row = CSortListCtrl::MakeRow({FromU16(r.category), FromU16(r.book), FromU16(r.volume),
                                                       QString::number(int32_t(r.page)), QString::number(r.hits)},
                                                      r.docIndex);
        row->setTextAlignment(kHitsColumn, Qt::AlignRight | Qt::AlignVCenter);
        for (int c = 0; c < 3; ++c) row->setToolTip(c, row->text(c));
        rows.append(row);
    }
    m_pList->addTopLevelItems(rows);
    FitColumns();
    m_pList->setUpdatesEnabled(true);
}

// Each column as wide as its widest text; when they do not fit the list, 類別, 書名 and 巻
// give up the width (their texts elided, whole in the tooltip), the longest first, so
// that 頁 and 該当数 stay in view.
void CLeftForm::FitColumns() {
    static constexpr int kMinimumWidths[kResultColumns] = {36, 48, 40, 30, 44};
    static constexpr int kNarrowest = 28;
    int total = 0;
    for (int c = 0; c < kResultColumns; ++c) {
        m_pList->resizeColumnToContents(c);
        if (m_pList->columnWidth(c) < kMinimumWidths[c]) m_pList->setColumnWidth(c, kMinimumWidths[c]);
        total += m_pList->columnWidth(c);
    }
    const int room = m_pList->maximumViewportSize().width() -
                     m_pList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pList);
    while (total > room) {
        int widest = 0;
        for (int c = 1; c < 3; ++c) {
            if (m_pList->columnWidth(c) > m_pList->columnWidth(widest)) widest = c;
        }
        if (m_pList->columnWidth(widest) <= kNarrowest) break;
        const int cut = std::min({total - room, m_pList->columnWidth(widest) - kNarrowest, 8});
        m_pList->setColumnWidth(widest, m_pList->columnWidth(widest) - cut);
        total -= cut;
    }
}

void CLeftForm::UpdatePageControls() {
    m_pPrevPage->setEnabled(true);
    m_pNextPage->setEnabled(true);
    m_pPageBox->setEnabled(true);
    m_pPageBox->setText(QString::number(m_CurResultPage));
    m_pPageBox->setReadOnly(false);
    m_pPageBox->selectAll();
    m_pPageCount->setText(QStringLiteral("/%1").arg(m_ResultPageCount));
    if (m_ResultPageCount == 1) {
        m_pPrevPage->setEnabled(false);
        m_pNextPage->setEnabled(false);
        m_pPageBox->setReadOnly(true);
    }
    if (m_CurResultPage == 1) m_pPrevPage->setEnabled(false);
    if (m_CurResultPage == m_ResultPageCount) m_pNextPage->setEnabled(false);
}

void CLeftForm::OnPrevResultPage() {
    if (m_CurResultPage <= 1) return;
    --m_CurResultPage;
    FillResultPage();
}

void CLeftForm::OnNextResultPage() {
    if (m_CurResultPage >= m_ResultPageCount) return;
    ++m_CurResultPage;
    FillResultPage();
}

void CLeftForm::GoToResultPage() {
    const int n = LeadingNumber(m_pPageBox->text());
    if (n <= 0 || n > m_ResultPageCount) {
        m_pPageBox->setText(QString::number(m_CurResultPage));
        m_pPageBox->selectAll();
    } else if (n != m_CurResultPage) {
        m_CurResultPage = n;
        FillResultPage();
    }
}

void CLeftForm::OnResultSelected() {
    const int row = m_pList->FirstSelectedRow();
    if (row < 0) return;
    ShowResultEntry(m_pList->RowData(row), m_LastSearch, 0);
}

bool CLeftForm::ShowResultEntry(uint32_t entry, const SearchQueryTag& query, int hit) {
    trace::Mark("page-requested", QStringLiteral("result"));
    const std::u16string keywords = SpacesFromIdeographic(query.keywords);
    std::string html;
    int anchors = 0;
    try {
        anchors = m_Index.RenderPage(entry, html, keywords, query.target, query.variants);
    } catch (const std::exception&) {
        return false;  // the view keeps what it showed
    }
    return ShowRenderedEntry(entry, html, anchors, query, hit);
}

bool CLeftForm::ShowMarkedEntry(uint32_t entry, const std::string& html, int anchors) {
    trace::Mark("page-requested", QStringLiteral("marked"));
    if (!ShowRenderedEntry(entry, html, anchors, SearchQueryTag(), 0)) return false;
    m_IndexHits = anchors;  // the marks are the page's hits
    return true;
}

bool CLeftForm::ShowRenderedEntry(uint32_t entry, const std::string& html, int anchors, const SearchQueryTag& query,
                                  int hit) {
    const QString& file = m_ResultFileToggle ? m_TempResultFile1 : m_TempResultFile2;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (out.write(html.data(), qint64(html.size())) != qint64(html.size())) return false;
    out.close();
    m_HitCount = anchors;
    m_CurHit = hit >= 0 && hit < anchors ? hit : hit < 0 ? -1 : 0;
    m_ResultFileToggle = !m_ResultFileToggle;
    m_CurResultFile = file;
    m_ShownQuery = query;

    // The result page is the page shown: page and volume commands go on from it.
    m_IndexHits = 0;
    for (const SearchNodeTag& r : m_SearchResult) {
        if (r.docIndex == entry) {
            m_IndexHits = int(r.hits);
            break;
        }
    }
    m_CurEntry = entry;
    m_CurRecord = VolumeOfEntry(entry);
    m_CurPageNo = 0;
    if (m_CurRecord != 0) {
        const CatalogRecordTag& v = m_Catalog.Record(m_CurRecord);
        m_CurPageNo = int32_t(entry - (uint32_t(v.docID) - 1) + v.curFileName);
    }
    m_bResultShown = true;
    m_ShownFile = file;
    m_ShownTitle = PageTitle(html);
    emit navigateRequested(m_CurHit < 0 ? file
                                        : file + QStringLiteral("#%1").arg(m_CurHit, 4, 10, QLatin1Char('0')));
    emit pageShown();
    return true;
}

bool CLeftForm::IsResultEntry(uint32_t entry) const {
    return std::binary_search(m_ResultEntries.begin(), m_ResultEntries.end(), entry);
}

bool CLeftForm::IsSearchable(const QString& keywords) {
    return CheckQuery(SpacesFromIdeographic(keywords)).kind == QueryProblem::kNone;
}

bool CLeftForm::ShowResultHit(uint32_t entry, int hit) {
    if (!ShowResultEntry(entry, m_LastSearch, hit)) return false;
    SelectResultEntry(entry);  // the list follows to the page's row
    return true;
}

// The keywords as the list's pages are marked: those of the search that filled the list.
std::u16string CLeftForm::MarkedKeywords() const {
    return MarkedKeywordText(m_Index, SpacesFromIdeographic(m_LastSearch.keywords), m_LastSearch.variants);
}

// ---- Result order ---------------------------------------------------------------------------

void CLeftForm::OnResultHeaderClick(int column) {
    ResultOrder order;
    order.key = SortKeyOfColumn(column);
    if (m_SortColumn >= 0 && order.key == m_ResultOrder.key) {
        order.descending = !m_ResultOrder.descending;
    } else {
        // Most hits first is what a count is sorted for.
        order.descending = order.key == ResultSortKey::kHits;
    }
    SortResults(order, column);
    WriteResultOrder();
}

void CLeftForm::SortResults(ResultOrder order, int column) {
    m_ResultOrder = order;
    m_SortColumn = column;
    ShowSortIndicator();
    if (m_SearchResult.empty()) return;
    const int row = m_pList->FirstSelectedRow();
    const bool chosen = row >= 0;
    const uint32_t entry = chosen ? m_pList->RowData(row) : 0;
    SortSearchResults(m_SearchResult, order);
    m_pList->clear();  // its rows are of the old order
    if (!chosen || !SelectResultEntry(entry)) {
        m_CurResultPage = 1;
        FillResultPage();
        LayoutControls();
    }
    trace::Mark("list-sorted", QStringLiteral("%1 %2").arg(column).arg(order.descending ? 1 : 0));
    emit resultsReordered();
}

bool CLeftForm::SelectResultEntry(uint32_t entry) {
    const auto found = std::find_if(m_SearchResult.begin(), m_SearchResult.end(),
                                    [entry](const SearchNodeTag& r) { return r.docIndex == entry; });
    if (found == m_SearchResult.end()) return false;
    const size_t at = size_t(found - m_SearchResult.begin());
    // The page shown stays as it is: choosing the row here shows no page.
    const QSignalBlocker blocker(m_pList->selectionModel());
    const int page = int(at / kRowsPerResultPage) + 1;
    if (page != m_CurResultPage || m_pList->topLevelItemCount() == 0) {
        m_CurResultPage = page;
        FillResultPage();
        LayoutControls();
    }
    QTreeWidgetItem* item = m_pList->topLevelItem(int(at % kRowsPerResultPage));
    if (!item) return false;
    m_pList->clearSelection();
    m_pList->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    item->setSelected(true);
    m_pList->scrollToItem(item);
    m_pList->viewport()->update();
    return true;
}

void CLeftForm::ShowSortIndicator() {
    QHeaderView* header = m_pList->header();
    header->setSortIndicatorShown(m_SortColumn >= 0);
    if (m_SortColumn >= 0)
        header->setSortIndicator(m_SortColumn, m_ResultOrder.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Stored as "<column> <0|1>"; anything else leaves the search's own order.
void CLeftForm::ReadResultOrder() {
    const QStringList parts = QSettings().value(kResultOrderKey).toString().split(QLatin1Char(' '));
    bool okColumn = false, okDown = false;
    const int column = parts.size() == 2 ? parts[0].toInt(&okColumn) : -1;
    const int down = parts.size() == 2 ? parts[1].toInt(&okDown) : -1;
    if (okColumn && okDown && column >= 0 && column < kResultColumns && (down == 0 || down == 1)) {
        m_SortColumn = column;
        m_ResultOrder.key = SortKeyOfColumn(column);
        m_ResultOrder.descending = down == 1;
    }
    ShowSortIndicator();
}

void CLeftForm::WriteResultOrder() const {
    QSettings().setValue(kResultOrderKey,
                         QStringLiteral("%1 %2").arg(m_SortColumn).arg(m_ResultOrder.descending ? 1 : 0));
}

void CLeftForm::UseAsRange(uint32_t record) {
    QTreeWidgetItem* item = TreeItem(record);
    if (!item) return;
    SelectRangeItem(item);
    SetRange(item);
    trace::Mark("range-set", m_RangePath);
}

void CLeftForm::SelectRangeItem(QTreeWidgetItem* item) {
    {
        const QSignalBlocker blocker(m_pTree);
        m_pTree->setCurrentItem(item);
    }
    m_pTree->scrollToItem(item);
}

void CLeftForm::OnTreeItemClicked(QTreeWidgetItem* item) {
    // A new selection was handled as it changed; a click on the chosen item again
    // goes back to its first page when the reading has moved on from it.
    if (!item || !item->isSelected() || item == m_pCollectionItem) return;
    const uint32_t r = item->data(0, Qt::UserRole).toUInt();
    if (IsVolume(r) && r != m_CurRecord) ShowPage(r, 1, 0);
}

// ---- Contents -------------------------------------------------------------------------------

QString CLeftForm::CollectionName() const {
    const QString name = QDir(GetAppConfig().dataDir).dirName();
    return name.isEmpty() ? QStringLiteral("コレクション") : name;
}

void CLeftForm::ReadCatalog() {
    // The listing goes to the per-user cache folder, beside the log, for bug reports; it
    // exists even when the catalog is missing.
    const std::filesystem::path listing(CatalogListingPath().toStdU16String());
    std::ofstream(listing, std::ios::trunc);
    m_Catalog.Load(DataFolder() / "quvo.dir");
    m_Catalog.WriteListingFile(listing);

    // Magenta is the artwork's transparent colour.
    auto masked = [](int bitmap) {
        QPixmap pixmap = QPixmap::fromImage(LoadResBitmap(bitmap));
        pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 0, 255)));
        return pixmap;
    };
    QIcon icon;
    icon.addPixmap(masked(kBitmapClosedBook), QIcon::Normal);
    icon.addPixmap(masked(kBitmapOpenBook), QIcon::Selected);
    const QSignalBlocker blocker(m_pTree);
    m_TreeMarks.Forget();
    m_pTree->clear();
    m_TreeMarks.Attach(m_pTree, QIcon(masked(kBitmapOpenBook)));
    m_pCollectionItem = nullptr;
    m_TreeItems.assign(m_Catalog.NodeCount(), nullptr);
    // The whole collection, above the categories.
    if (m_Catalog.RecordCount() > 0) {
        m_pCollectionItem = new QTreeWidgetItem(QStringList(CollectionName()));
        m_pCollectionItem->setIcon(0, icon);
        m_pCollectionItem->setData(0, Qt::UserRole, uint(kWholeCollection));
        m_pCollectionItem->setToolTip(0, QStringLiteral("コレクション全体"));
        m_pTree->addTopLevelItem(m_pCollectionItem);
    }
    for (uint32_t r = 1; r < m_Catalog.NodeCount(); ++r) {
        const uint32_t parentRecord = m_Catalog.TreeParentRecord(r);
        QTreeWidgetItem* parent = parentRecord ? m_TreeItems[parentRecord] : m_pCollectionItem;
        auto* item = new QTreeWidgetItem(QStringList(FromU16(m_Catalog.Record(r).Name())));
        item->setIcon(0, icon);
        item->setData(0, Qt::UserRole, r);
        if (parent) {
            parent->addChild(item);
        } else {
            m_pTree->addTopLevelItem(item);
        }
        m_TreeItems[r] = item;
    }

    // Volumes: records with pages and no children, found by entry for result pages.
    m_IsVolume.assign(m_Catalog.NodeCount(), false);
    m_Volumes.clear();
    std::vector<const ContentsNodeTag*> volumeNodes;
    for (uint32_t r = 1; r < m_Catalog.NodeCount(); ++r) {
        const ContentsNodeTag* node = m_Catalog.NodeForRecord(r);
        if (!node || m_TreeItems[r]->childCount() != 0 || m_Catalog.Record(r).docNo <= 0) continue;
        m_IsVolume[r] = true;
        m_Volumes.push_back(r);
        volumeNodes.push_back(node);
    }
    m_pVolumeFinder = std::make_unique<RunFinder>(std::move(volumeNodes));

    // The whole collection is the range at start.
    if (m_pCollectionItem) {
        m_pCollectionItem->setExpanded(true);
        m_pTree->setCurrentItem(m_pCollectionItem);
        SetRange(m_pCollectionItem);
    } else {
        m_RangeItem = 0;
        m_RangePath.clear();
        m_pRangeLabel->setText(QStringLiteral("（目録がありません）"));
        m_pRangeWhole->setEnabled(false);
    }
}

QTreeWidgetItem* CLeftForm::TreeItem(uint32_t record) const {
    if (record == kWholeCollection) return m_pCollectionItem;
    return record < m_TreeItems.size() ? m_TreeItems[record] : nullptr;
}

bool CLeftForm::IsVolume(uint32_t record) const {
    return record < m_IsVolume.size() && m_IsVolume[record];
}

uint32_t CLeftForm::VolumeOfEntry(uint32_t entry) const {
    if (!m_pVolumeFinder) return 0;
    const ContentsNodeTag* node = m_pVolumeFinder->First(entry + 1);
    return node ? node->record : 0;
}

QStringList CLeftForm::RecordPath(uint32_t record) const {
    QStringList path;
    for (QTreeWidgetItem* item = TreeItem(record); item && item != m_pCollectionItem; item = item->parent())
        path.prepend(item->text(0));
    return path;
}

void CLeftForm::SetRange(QTreeWidgetItem* item) {
    m_RangeItem = uint16_t(item->data(0, Qt::UserRole).toUInt());
    m_TreeMarks.MarkRange(item);
    m_pRangeWhole->setEnabled(item != m_pCollectionItem);
    if (item == m_pCollectionItem) {
        m_RangePath = item->text(0);
        m_pRangeLabel->setText(QStringLiteral("%1（全体）").arg(m_RangePath));
        m_pRangeLabel->setToolTip(QStringLiteral("コレクション全体を検索します"));
        return;
    }
    m_RangePath = RecordPath(m_RangeItem).join(QStringLiteral(" › "));
    m_pRangeLabel->setText(m_RangePath);
    m_pRangeLabel->setToolTip(m_RangePath);
}

QString CLeftForm::PageBoxText() const {
    return QStringLiteral("%1/%2").arg(m_Index.GetTotal()).arg(m_CurPageNo);
}

void CLeftForm::OnSelchangedTree() {
    const QList<QTreeWidgetItem*> selected = m_pTree->selectedItems();
    if (selected.isEmpty()) return;
    QTreeWidgetItem* item = selected.first();
    SetRange(item);
    if (item->childCount() != 0 || item == m_pCollectionItem) return;
    const uint32_t r = item->data(0, Qt::UserRole).toUInt();
    if (IsVolume(r)) ShowPage(r, 1, 0);
}

bool CLeftForm::ShowPage(uint32_t record, int mode, int32_t page) {
    if (!m_Catalog.IsRecord(record)) return false;
    trace::Mark("page-requested", QStringLiteral("contents"));
    const CatalogRecordTag& r = m_Catalog.Record(record);
    if (mode == 1) page = r.curFileName;
    // Look the page up before touching the file: the view may be showing it. A page
    // found past the volume's own entries belongs to another volume.
    const uint32_t first = uint32_t(r.docID) - 1;
    int32_t entry = 0;
    std::string bytes;
    if (!m_Index.FindEntryByPage(first, page, entry) || uint32_t(entry) - first >= uint32_t(r.docNo)) {
        ShowMessageBox(this, QStringLiteral("この巻に %1 頁は見つかりません。").arg(page));
        return false;
    }
    // A page of the current result keeps its marks, however it is reached; it opens at its top.
    if (IsResultEntry(uint32_t(entry))) {
        if (!ShowResultEntry(uint32_t(entry), m_LastSearch, -1)) return false;
        if (m_CurRecord != record || m_CurPageNo != page) {  // numbered otherwise than by position
            m_CurRecord = record;
            m_CurPageNo = page;
            emit pageShown();
        }
        return true;
    }
    if (!m_Index.ReadEntry(uint32_t(entry), bytes)) {
        ShowMessageBox(this, QStringLiteral("%1 頁を読めませんでした。").arg(page));
        return false;
    }
    if (!WriteFile(m_TempPageFile, bytes)) return false;
    m_CurRecord = record;
    m_CurPageNo = page;
    m_CurEntry = uint32_t(entry);
    m_bResultShown = false;
    m_ShownFile = m_TempPageFile;
    m_ShownTitle = PageTitle(bytes);
    emit navigateRequested(m_TempPageFile);
    emit pageShown();
    return true;
}

// ---- Reading on -----------------------------------------------------------------------------

bool CLeftForm::CanStepPage(int step) const {
    if (!IsVolume(m_CurRecord)) return false;
    const CatalogRecordTag& r = m_Catalog.Record(m_CurRecord);
    const int64_t position = int64_t(m_CurPageNo) + step - r.curFileName;
    return position >= 0 && position < r.docNo;
}

void CLeftForm::StepPage(int step) {
    if (CanStepPage(step)) ShowPage(m_CurRecord, 0, m_CurPageNo + step);
}

uint32_t CLeftForm::NextVolumeRecord() const {
    if (m_CurRecord == 0) return 0;
    const auto next = std::upper_bound(m_Volumes.begin(), m_Volumes.end(), m_CurRecord);
    return next == m_Volumes.end() ? 0 : *next;
}

uint32_t CLeftForm::PrevVolumeRecord() const {
    if (m_CurRecord == 0) return 0;
    const auto next = std::lower_bound(m_Volumes.begin(), m_Volumes.end(), m_CurRecord);
    return next == m_Volumes.begin() ? 0 : *(next - 1);
}

void CLeftForm::GoToVolume(uint32_t record) {
    if (IsVolume(record)) ShowPage(record, 1, 0);
}

bool CLeftForm::CanStepHit(int step) const {
    if (!m_bResultShown) return false;
    const int hit = m_CurHit + step;
    return hit >= 0 && hit < m_HitCount;
}

void CLeftForm::StepHit(int step) {
    if (!CanStepHit(step)) return;
    m_CurHit += step;
    emit navigateRequested(m_CurResultFile + QStringLiteral("#%1").arg(m_CurHit, 4, 10, QLatin1Char('0')));
    emit pageShown();
}

bool CLeftForm::IsKeywordFieldReady() const {
    return m_pKeywordField && m_pKeywordField->HasDocument();
}

ShownPageTag CLeftForm::ShownPage() const {
    ShownPageTag shown;
    shown.file = m_ShownFile;
    if (m_ShownFile.isEmpty()) return shown;
    shown.entry = m_CurEntry;
    shown.title = m_ShownTitle;
    shown.isResult = m_bResultShown;
    if (m_bResultShown) {
        shown.hit = m_CurHit;
        shown.hitCount = m_HitCount;
        shown.indexHits = m_IndexHits;
    }
    if (IsVolume(m_CurRecord)) {
        const CatalogRecordTag& r = m_Catalog.Record(m_CurRecord);
        shown.record = m_CurRecord;
        shown.page = m_CurPageNo;
        shown.firstPage = r.curFileName;
        shown.pageCount = r.docNo;
        shown.path = RecordPath(m_CurRecord);
    }
    return shown;
}
