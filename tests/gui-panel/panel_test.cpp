// The search tab: layout, messages, options, result pages, result files, header sort,
// the keyword field and the Enter rule.
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QInputMethodEvent>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEnginePage>

#include "panel/htmlctrl.h"
#include "catalog/searchresults.h"
#include "panel/sortlistctrl.h"
#include "panelharness.h"
#include "platform/appconfig.h"
#include "platform/applog.h"
#include "panel/tooltipresourcebutton.h"

namespace {

// These two are compared with the message shown in full; messages() only looks for other expected
// texts inside the message.
const QString kNoRange = QStringLiteral("検索範囲をまた指定していません。");
const QString kNoKeywords = QStringLiteral("何かキーワードを入力して検索をして下さい。");
const QString kTitle = QStringLiteral("Lunvar--Quessel(Ostrel)");

// Takes pages first, then hits. The panel's summary is compared with this text as a whole, so
// swapped arguments would fail even where both numbers are right. Summary(0, 0) is what a search
// without results shows.
QString Summary(uint64_t pages, uint64_t hits) {
    return QStringLiteral("全部で %1 頁で、%2 箇所でした。").arg(pages).arg(hits);
}

// One element of results for each page found, in the order the panel must list them; total counts
// the hits over all those pages.
struct Expected {
    std::vector<SearchNodeTag> results;
    uint64_t total = 0;
    int pageCount() const { return int((results.size() + 99) / 100); }
};

// Copies UTF-16 code units, not characters: size() counts a character outside the basic plane as
// two, which is the length a u16string needs.
std::u16string U16(const QString& text) {
    return std::u16string(text.utf16(), text.utf16() + text.size());
}

// What the panel must show, computed on an index of the test's own.
Expected ExpectedSearch(PanelHarness& h, const QString& keywords, bool any, int openType, bool variants) {
    // A CIndex separate from the panel's, so an index the panel left open in the wrong mode shows
    // up as a difference instead of spoiling both sides.
    CIndex index;
    index.SetStoreMask(GetAppConfig().storeMask);
    index.Open(GetAppConfig().dataDir.toStdString(), "Index", openType);
    // Callers may pass words parted by an ideographic or a plain space; both become plain spaces
    // here. The copy is needed because replace() changes the string it is called on.
    std::u16string query = U16(QString(keywords).replace(QChar(0x3000), QChar(u' ')));
    any ? index.SearchAny(query, variants) : index.SearchAll(query, variants);
    Expected e;
    // The range is read from the panel at the moment of the call, so call this after choosing the
    // range and before changing it again.
    if (h.Panel().m_RangeItem == CLeftForm::kWholeCollection) {
        e.total = BuildCollectionResults(*h.Panel().Catalog().Root(), index.GetResultEntries(),
                                         index.GetResultCounts(), e.results);
        return e;
    }
    const ContentsNodeTag* range = h.Panel().Catalog().RangeNode(h.Panel().m_RangeItem);
    // A range number without a node leaves the results empty and the total 0.
    if (range)
        e.total = BuildSearchResults(*range, index.GetResultEntries(), index.GetResultCounts(), e.results);
    return e;
}

// Renders one page afresh for a byte for byte comparison with the panel's result file. Callers
// pass the panel's own m_keyWords, and the same openType, target and variants as the search, since
// the marks depend on them.
std::string ExpectedPage(uint32_t entry, const std::u16string& keywords, int openType, int target,
                         bool variants) {
    CIndex index;
    index.SetStoreMask(GetAppConfig().storeMask);
    index.Open(GetAppConfig().dataDir.toStdString(), "Index", openType);
    std::string html;
    index.RenderPage(entry, html, keywords, target, variants);
    return html;
}

// The four columns as shown: category, book, volume, page. RowOf() gives them in the same order,
// so the two lists compare directly.
QStringList Row(CSortListCtrl& list, int row) {
    QStringList texts;
    for (int c = 0; c < 4; ++c) texts << list.RowText(row, c);
    return texts;
}

QStringList RowOf(const SearchNodeTag& r) {
    auto q = [](const std::u16string& s) { return QString::fromStdU16String(s); };
    // The cast makes an unsigned page value of 0xFFFFFFFF read "-1" instead of 4294967295.
    return {q(r.category), q(r.book), q(r.volume), QString::number(int32_t(r.page))};
}

// The panel starts on the contents tab, where the search controls are hidden, so tests call this
// before they work with them.
void ShowSearchTab(PanelHarness& h) {
    h.Control<QTabWidget>(IDC_TAB)->setCurrentIndex(CLeftForm::kTabSearch);
}

// Chooses a range the way a user does, through the tree, and checks that the panel took it. Record
// number 0 means the name was not found. A failed check returns from this function only: the test
// is marked failed but its caller runs on.
void UseRange(PanelHarness& h, const QString& name) {
    const uint32_t record = h.Record(name);
    QVERIFY2(record != 0, qPrintable(name));
    h.SelectRecord(record);
    QCOMPARE(h.Panel().m_RangeItem, uint16_t(record));
}

// The range in which kManyQuery gives three result pages; the paging tests rely on that.
void UseWidestRange(PanelHarness& h) {
    UseRange(h, fixture::kManyRange);
}

}  // namespace

// Qt Test runs the slots in the order declared and calls a test once for each row of its _data
// slot. Apart from headerSortKeepsSelection(), which needs only a list, each test builds its own
// PanelHarness, so ranges, options and results do not carry over. The usual path is: show the
// search tab, choose a range or keep the whole collection, search, then compare summary, rows and
// result files with what ExpectedSearch() and ExpectedPage() compute on a separate index.
class PanelTest : public QObject {
    Q_OBJECT
private slots:
    void listingInCacheFolder();
    void layout_data();
    void layout();
    void messages_data();
    void messages();
    void searchOptions_data();
    void searchOptions();
    void targetRadiosReopenTheIndex();
    void paging();
    void onePageOfResults();
    void pageBoxRules_data();
    void pageBoxRules();
    void enterRule();
    void clickRightAfterEditingSearchesWhatTheFieldShows();
    void resultFilesAlternate();
    void resultPageOpensAtFirstHit();
    void headerSort();
    void headerSortKeepsSelection();
    void keywordField();
    void rangeLabel();
    void wholeCollection();
    void widePanel();
};

// Building the harness is enough to have the listing written; the test only looks at where it went
// and how many lines it has.
void PanelTest::listingInCacheFolder() {
    PanelHarness h;
    QVERIFY(!QFile::exists(QStringLiteral("quvo.txt")));  // not in the working folder
    QVERIFY(CatalogListingPath().startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    const QByteArray listing = ReadAll(CatalogListingPath());
    // Each node but one has a line, so 10 nodes would give 9 line ends.
    QCOMPARE(int(listing.count('\n')), int(h.Panel().NodeCount() - 1));
    QVERIFY(listing.startsWith("name="));
}

// Two widths with result pages show which positions follow the panel's width; the row without
// results shows the list using the height that the paging controls take otherwise.
void PanelTest::layout_data() {
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<bool>("withResults");
    QTest::newRow("260 wide, no results") << 260 << false;
    QTest::newRow("260 wide, result pages") << 260 << true;
    QTest::newRow("420 wide, result pages") << 420 << true;
}

void PanelTest::layout() {
    QFETCH(int, panelWidth);
    QFETCH(bool, withResults);
    PanelHarness h(1100, 760);
    // The sizes add up to the frame's width. The new width is awaited before W and H are read,
    // because every expected rectangle below is computed from them.
    h.Frame().m_wndSplitter.setSizes({panelWidth, 1100 - panelWidth});
    QTRY_COMPARE(h.Panel().width(), panelWidth);
    const int W = h.Panel().width();
    // Not const: the height is read again after a search, when the panel has become lower.
    int H = h.Panel().height();
    // Controls are found by their number written as object name. The result is used without a null
    // check, so an id must belong to an existing control.
    auto rect = [&](int id) { return h.Panel().findChild<QWidget*>(QString::number(id))->geometry(); };
    auto visible = [&](int id) { return h.Panel().findChild<QWidget*>(QString::number(id))->isVisible(); };

    // Contents tab.
    QCOMPARE(rect(IDC_TAB), QRect(0, 0, W - 1, H - 1));
    QCOMPARE(rect(IDC_CONTENTS_TREE), QRect(5, 26, W - 10, H - 30));
    QVERIFY(visible(IDC_CONTENTS_TREE));
    for (int id : {1004, 1041, 1001, 1011, 1062, 1061, 1022, 1019, 1020, 1045, 1042,
                   1043, 1044, 1033, 1035, 1030, 1007, 1055, 1057, 1058, 1059}) {
        QVERIFY2(!visible(id), qPrintable(QString::number(id)));
    }

    ShowSearchTab(h);
    if (withResults) {
        UseWidestRange(h);
        QVERIFY(h.Search(fixture::kManyQuery));
        // More than one page, so that the paging controls are tested in full use.
        QVERIFY(h.Panel().m_ResultPageCount > 1);
        // The result views come up under the panes and take their share of the height.
        QTRY_VERIFY(h.Panel().height() < H);
        H = h.Panel().height();
    }
    QVERIFY(!visible(IDC_CONTENTS_TREE));
    // This box stays hidden on the search tab too; keywords are typed into the field that
    // h.Field() returns.
    QVERIFY(!visible(IDC_KEYWORD_EDIT));
    // The height of the paging buttons plus a gap of 2. The list then ends at 250 + H - 254 - 34 =
    // H - 38, just above the buttons, which start at H - 37. Without results it runs down to H -
    // 4.
    const int P = withResults ? 32 + 2 : 0;
    // Each rectangle is x, y, width, height. Most widths follow W while the y positions are fixed.
    // At W = 260, 1041 spans x 5 to 205 and 1011 spans 210 to 255, which leaves a margin of 5 on
    // the right.
    const std::pair<int, QRect> table[] = {
        {1010, {0, 0, W - 1, H - 1}},
        {1004, {5, 28, W - 10, 15}},
        {1041, {5, 45, W - 60, 25}},
        {1011, {W - 50, 45, 45, 25}},
        {1062, {4, 75, W - 8, 1}},
        {1061, {5, 80, W - 15, 15}},
        {1022, {5, 100, W - 10, 40}},
        {1019, {10, 115, 50, 20}},
        {1020, {W - 70, 115, 50, 20}},
        {1045, {5, 145, W - 10, 40}},
        {1042, {10, 160, 60, 20}},
        {1043, {97, 160, 60, 20}},
        {1044, {189, 160, 60, 20}},
        {1033, {5, 190, W - 10, 40}},
        {1035, {10, 205, W - 76, 20}},  // beside it the button back to the whole collection
        {1030, {5, 235, W - 15, 15}},
        {1007, {5, 250, W - 10, H - 254 - P}},
    };
    for (const auto& [id, expected] : table) {
        QVERIFY2(visible(id), qPrintable(QString::number(id)));
        QCOMPARE(rect(id), expected);
    }
    auto* whole = h.Panel().findChild<QWidget*>("rangeWhole");
    QVERIFY(whole->isVisible());
    // Fits in the gap that 1035 leaves: that one ends at 10 + W - 76 = W - 66, this button starts
    // 4 pixels further and ends at W - 10.
    QCOMPARE(whole->geometry(), QRect(W - 62, 203, 52, 22));
    QVERIFY(h.Panel().findChild<QWidget*>("keywordHelp")->isVisible());
    QCOMPARE(h.Text(IDC_PROMPT), QStringLiteral("キーワードを入力して下さい。"));
    QCOMPARE(h.Control<QPushButton>(IDC_SEARCH)->text(), QStringLiteral("検索"));
    // The paging controls are visible exactly when there are results.
    for (int id : {1055, 1057, 1058, 1059}) QCOMPARE(visible(id), withResults);
    if (withResults) {
        const int y = H - 32 - 5;
        // Page box and page count sit in the middle, in a strip 139 wide of which the first 37 are
        // skipped. For W = 260, (260 - 139) / 2 is 60 in whole numbers, so x0 = 97: the box spans
        // 97 to 132 and the count 134 to 164.
        const int x0 = (W - 139) / 2 + 37;
        QCOMPARE(rect(1055), QRect(5, y, 32, 32));
        QCOMPARE(rect(1057), QRect(W - 32 - 5, y, 32, 32));
        QCOMPARE(rect(1058), QRect(x0, y + 6, 35, 20));
        QCOMPARE(rect(1059), QRect(x0 + 37, y + 8, 30, 24));
    }
    // No page has been opened, so the caption is the bare title without a book name in front.
    QCOMPARE(h.Frame().windowTitle(), kTitle);

    // Back to the contents tab: only the tree.
    h.Control<QTabWidget>(IDC_TAB)->setCurrentIndex(CLeftForm::kTabContents);
    QVERIFY(visible(IDC_CONTENTS_TREE));
    for (int id : {1041, 1007, 1055, 1057, 1058, 1059, 1030}) QVERIFY(!visible(id));
}

void PanelTest::messages_data() {
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<int>("rangeItem");  // -1: leave the range alone
    QTest::addColumn<QString>("message");
    QTest::newRow("no range") << fixture::kSingleQuery << 0 << kNoRange;
    // 9000 fits the 16 bits of m_RangeItem, so the cast in messages() does not turn it into some
    // other record.
    QTest::newRow("range names no record") << fixture::kSingleQuery << 9000 << kNoRange;
    QTest::newRow("empty field") << QString() << -1 << kNoKeywords;
    // An ideographic and a plain space: both only part words, so the field counts as empty
    // although it holds text.
    QTest::newRow("only separators") << QStringLiteral("\u3000 ") << -1 << kNoKeywords;
    // One letter spoils an otherwise good query. The message must name the character that is not
    // accepted.
    QTest::newRow("latin letter") << fixture::kSingleQuery + "x" << -1 << QStringLiteral("x");
    QTest::newRow("digit") << QStringLiteral("7") << -1 << QStringLiteral("7");
}

// A search that cannot run leaves the list, the summary and the keywords of the last one.
void PanelTest::messages() {
    QFETCH(QString, keywords);
    QFETCH(int, rangeItem);
    QFETCH(QString, message);
    PanelHarness h;
    ShowSearchTab(h);
    // A search that succeeds comes first, so that there is a list, a summary and keywords which
    // the refused search could damage.
    QVERIFY(h.Search(fixture::kSingleQuery));
    // Nothing is waiting at this point, so the single message counted below comes from the refused
    // search.
    QVERIFY(h.TakeMessages().isEmpty());
    const QString summary = h.Text(IDC_SUMMARY);
    const int rows = h.List().topLevelItemCount();
    const std::u16string words = h.Panel().m_keyWords;
    QVERIFY(rows > 0);

    // Written straight into the member: the tree has no item to select for a number without a
    // record.
    if (rangeItem >= 0) h.Panel().m_RangeItem = uint16_t(rangeItem);
    // Search() returns true for a refused search as well, so only the message tells that it did
    // not run.
    QVERIFY(h.Search(keywords));
    const QStringList shown = h.TakeMessages();
    QCOMPARE(shown.size(), 1);
    if (message == kNoRange || message == kNoKeywords) {
        QCOMPARE(shown[0], message);
    } else {
        QVERIFY2(shown[0].contains(message), qPrintable(shown[0]));
    }
    QCOMPARE(h.Text(IDC_SUMMARY), summary);
    QCOMPARE(h.List().topLevelItemCount(), rows);
    // The keywords are compared only where the range was left alone.
    if (rangeItem < 0) QVERIFY(h.Panel().m_keyWords == words);
    QCOMPARE(h.Panel().m_CurHit, 0);
}

// radio is the number of the target control to click. openType and target number the same choice
// differently: whole is 0 and 0, main text 2 and 1, annotations 1 and 2. Mixing the two columns up
// would swap main text and annotations.
void PanelTest::searchOptions_data() {
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<bool>("any");
    QTest::addColumn<int>("radio");
    QTest::addColumn<bool>("variants");
    QTest::addColumn<int>("openType");
    QTest::addColumn<int>("target");
    const QString two = fixture::kTwoWords;
    const QString words = fixture::kOptionsRange;
    const QString variants = fixture::kVariantRange;
    QTest::newRow("and, whole, variants") << words << two << false << 1042 << true << 0 << 0;
    QTest::newRow("or, whole, variants") << words << two << true << 1042 << true << 0 << 0;
    QTest::newRow("and, main text") << words << two << false << 1043 << true << 2 << 1;
    QTest::newRow("and, annotations") << words << two << false << 1044 << true << 1 << 2;
    QTest::newRow("or, annotations") << words << two << true << 1044 << true << 1 << 2;
    // This row and the next differ only in the variants box. Each is compared with an index
    // searched under the same setting, not with the other row.
    QTest::newRow("variants off") << variants << fixture::kVariantQuery << false << 1042 << false << 0 << 0;
    QTest::newRow("variants on") << variants << fixture::kVariantQuery << false << 1042 << true << 0 << 0;
    QTest::newRow("wildcards") << words << fixture::kWildcard << false << 1042 << true << 0 << 0;
}

void PanelTest::searchOptions() {
    QFETCH(QString, range);
    QFETCH(QString, keywords);
    QFETCH(bool, any);
    QFETCH(int, radio);
    QFETCH(bool, variants);
    QFETCH(int, openType);
    QFETCH(int, target);
    PanelHarness h;
    ShowSearchTab(h);
    UseRange(h, range);
    // Range, operator, target and variants are all set before the search, which must take them up
    // together.
    h.Control<QRadioButton>(any ? IDC_OR : IDC_AND)->click();
    h.Control<QRadioButton>(radio)->click();
    h.Control<QCheckBox>(IDC_VARIANTS)->setChecked(variants);
    QVERIFY(h.Search(keywords));
    QVERIFY(h.TakeMessages().isEmpty());

    // Computed while the range chosen above is still in force, as ExpectedSearch() reads it from
    // the panel.
    const Expected e = ExpectedSearch(h, keywords, any, openType, variants);
    // Without this an empty list would match an empty expectation and the row would prove nothing.
    QVERIFY2(!e.results.empty(), "the fixture query should find pages");
    QCOMPARE(h.Text(IDC_SUMMARY), Summary(e.results.size(), e.total));
    QCOMPARE(h.Panel().m_IndexKind, target);
    QCOMPARE(h.Panel().m_AndOr, any ? 1 : 0);
    QCOMPARE(h.Panel().m_Variant, variants ? 1 : 0);
    // The list holds one result page: 250 pages found give 100 rows, 40 give 40.
    const int rows = std::min<int>(100, int(e.results.size()));
    QCOMPARE(h.List().topLevelItemCount(), rows);
    for (int r = 0; r < rows; ++r) {
        QCOMPARE(Row(h.List(), r), RowOf(e.results[size_t(r)]));
        // The row carries the index entry of its page; that number is what the page is rendered
        // from.
        QCOMPARE(h.List().RowData(r), e.results[size_t(r)].docIndex);
    }
    // The page is marked for the same target and variants.
    h.SelectRow(0);
    // The first page opened after start goes to the first result file, and the view goes to anchor
    // "0000", the first hit. Only after this wait is the file read.
    QVERIFY(h.WaitForLocation(LocalUrl(h.Panel().m_TempResultFile1, "0000")));
    const std::string html =
        ExpectedPage(e.results[0].docIndex, h.Panel().m_keyWords, openType, target, variants);
    QCOMPARE(ReadAll(h.Panel().m_TempResultFile1), QByteArray::fromStdString(html));
    // Only a search of the whole text must have marked hits here; for main text or annotations a
    // page without anchors is accepted.
    QVERIFY(CountAnchors(QByteArray::fromStdString(html)) > 0 || target != 0);
    // Options stay as chosen; the hidden box is emptied.
    QVERIFY(h.Control<QRadioButton>(radio)->isChecked());
    QCOMPARE(h.Control<QLineEdit>(IDC_KEYWORD_EDIT)->text(), QString());
}

void PanelTest::targetRadiosReopenTheIndex() {
    PanelHarness h;
    ShowSearchTab(h);
    UseWidestRange(h);
    h.Control<QRadioButton>(IDC_TARGET_MAIN)->click();
    // The click alone changes the kind; no search is needed in between.
    QCOMPARE(h.Panel().m_IndexKind, 1);
    h.Control<QRadioButton>(IDC_TARGET_WHOLE)->click();
    QCOMPARE(h.Panel().m_IndexKind, 0);
    QVERIFY(h.Panel().Index().IsOpen());
    QVERIFY(h.Search(fixture::kTwoWords));
    // The arguments stand for "and", whole text and variants on, the options of a panel on which
    // nothing else was chosen.
    const Expected e = ExpectedSearch(h, fixture::kTwoWords, false, 0, true);
    QCOMPARE(h.Text(IDC_SUMMARY), Summary(e.results.size(), e.total));
    // A click on the radio already chosen reopens the same index.
    h.Control<QRadioButton>(IDC_TARGET_WHOLE)->click();
    QVERIFY(h.Panel().Index().IsOpen());
    QVERIFY(h.TakeMessages().isEmpty());
}

void PanelTest::paging() {
    PanelHarness h;
    ShowSearchTab(h);
    UseWidestRange(h);
    QVERIFY(h.Search(fixture::kManyQuery));
    const Expected e = ExpectedSearch(h, fixture::kManyQuery, false, 0, true);
    // From 201 to 300 pages found make exactly three result pages, and the last one is never
    // empty.
    QVERIFY2(e.results.size() > 200 && e.results.size() <= 300,
             "the fixture query should give 3 result pages");
    // Fetched as the button class with tool tips, since the test asks for their text and state.
    auto* prev = h.Control<CToolTipResourceButton>(IDC_PREV_RESULT_PAGE);
    auto* next = h.Control<CToolTipResourceButton>(IDC_NEXT_RESULT_PAGE);
    auto* box = h.Control<QLineEdit>(IDC_RESULT_PAGE_BOX);
    QCOMPARE(h.Panel().m_ResultPageCount, 3);
    QCOMPARE(h.Panel().m_CurResultPage, 1);
    QCOMPARE(h.Text(IDC_RESULT_PAGE_COUNT), QStringLiteral("/3"));
    QCOMPARE(prev->ToolTipText(), QStringLiteral("前の100件"));
    QCOMPARE(next->ToolTipText(), QStringLiteral("次の100件"));
    QVERIFY(prev->IsToolTipActive() && next->IsToolTipActive());

    struct Step {
        int page, rows;
        bool prevEnabled, nextEnabled;
    };
    // Rows of the third page: 231 pages found would leave 31.
    const int last = int(e.results.size()) - 200;
    // Checks page number, box, row count, buttons and the first and last row. A failed comparison
    // leaves only the lambda, so later steps still run and may report follow-on failures.
    auto check = [&](const Step& s) {
        QCOMPARE(h.Panel().m_CurResultPage, s.page);
        QCOMPARE(box->text(), QString::number(s.page));
        QCOMPARE(h.List().topLevelItemCount(), s.rows);
        QCOMPARE(prev->isEnabled(), s.prevEnabled);
        QCOMPARE(next->isEnabled(), s.nextEnabled);
        // Result pages count from 1, the results from 0: row 0 of page 2 is result 100.
        QCOMPARE(Row(h.List(), 0), RowOf(e.results[size_t(s.page - 1) * 100]));
        QCOMPARE(Row(h.List(), s.rows - 1), RowOf(e.results[size_t(s.page - 1) * 100 + size_t(s.rows - 1)]));
    };
    check({1, 100, false, true});
    next->click();
    check({2, 100, true, true});
    next->click();
    check({3, last, true, false});
    // Called directly, because click() does nothing on a disabled button and the limit in the
    // handler itself would go untested.
    h.Panel().OnNextResultPage();  // past the last page: nothing
    check({3, last, true, false});
    prev->click();
    prev->click();
    check({1, 100, false, true});
    h.Panel().OnPrevResultPage();
    check({1, 100, false, true});
    // With several pages the box takes input; onePageOfResults() checks the opposite.
    QVERIFY(!box->isReadOnly());
    QCOMPARE(h.Frame().windowTitle(), kTitle);
}

void PanelTest::onePageOfResults() {
    PanelHarness h;
    ShowSearchTab(h);
    UseRange(h, QStringLiteral("詩經"));
    QVERIFY(h.Search(fixture::kSingleQuery));
    QCOMPARE(h.Panel().m_ResultPageCount, 1);
    // A single result page leaves both buttons disabled and the box read-only, and the count still
    // reads "/1".
    QVERIFY(!h.Control<QPushButton>(IDC_PREV_RESULT_PAGE)->isEnabled());
    QVERIFY(!h.Control<QPushButton>(IDC_NEXT_RESULT_PAGE)->isEnabled());
    QVERIFY(h.Control<QLineEdit>(IDC_RESULT_PAGE_BOX)->isReadOnly());
    QCOMPARE(h.Text(IDC_RESULT_PAGE_COUNT), QStringLiteral("/1"));

    // Nothing found: 0 and 0, empty list, no paging controls.
    QVERIFY(h.Search(fixture::kAbsentQuery));
    QCOMPARE(h.Text(IDC_SUMMARY), Summary(0, 0));
    QCOMPARE(h.List().topLevelItemCount(), 0);
    // Result pages count from 1, so 0 stands for no page at all. The controls are then hidden, not
    // merely disabled.
    QCOMPARE(h.Panel().m_CurResultPage, 0);
    QVERIFY(!h.Control<QWidget>(IDC_PREV_RESULT_PAGE)->isVisible());
    QVERIFY(!h.Control<QWidget>(IDC_RESULT_PAGE_BOX)->isVisible());
}

// The test starts on page 2, so an expected 2 means that the input was refused or changed nothing.
void PanelTest::pageBoxRules_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("page");
    QTest::newRow("zero") << "0" << 2;
    QTest::newRow("above the count") << "4" << 2;
    QTest::newRow("empty") << "" << 2;
    QTest::newRow("current") << "2" << 2;
    QTest::newRow("another page") << "3" << 3;
    QTest::newRow("first page") << "1" << 1;
    // The text is taken as a number, so "003" is page 3 and the box afterwards reads "3".
    QTest::newRow("leading zeros") << "003" << 3;
}

void PanelTest::pageBoxRules() {
    QFETCH(QString, typed);
    QFETCH(int, page);
    PanelHarness h;
    ShowSearchTab(h);
    UseWidestRange(h);
    QVERIFY(h.Search(fixture::kManyQuery));
    h.Panel().OnNextResultPage();
    QCOMPARE(h.Panel().m_CurResultPage, 2);
    // The selected row serves as a marker: refilling the list loses it, as checked at the end.
    h.List().topLevelItem(5)->setSelected(true);

    auto* box = h.Control<QLineEdit>(IDC_RESULT_PAGE_BOX);
    box->setFocus();
    // The box must really have the focus, since losing it is what triggers the jump.
    QTRY_VERIFY(box->hasFocus());
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, "a-+ ");  // only digits are taken
    QCOMPARE(box->text(), QString());
    // For the row "empty" this types nothing, and the box is left blank.
    QTest::keyClicks(box, typed);
    h.List().setFocus();  // leaving the box goes to the page typed
    QTRY_VERIFY(!box->hasFocus());
    QCOMPARE(h.Panel().m_CurResultPage, page);
    // The box is rewritten with the page in force: a refused "4" or a blank box turns back into
    // "2".
    QCOMPARE(box->text(), QString::number(page));
    // The list was refilled only when the page changed.
    QCOMPARE(h.List().FirstSelectedRow(), page == 2 ? 5 : -1);
}

void PanelTest::enterRule() {
    PanelHarness h;
    ShowSearchTab(h);
    UseWidestRange(h);
    // The count runs on through the whole test, so each wait expects the next higher number: 1, 2,
    // then 3.
    QSignalSpy searched(&h.Panel(), &CLeftForm::searchFinished);
    // Enter in the keyword field searches.
    QVERIFY(h.TypeKeywords(fixture::kSingleQuery));
    // Keys go to the focus proxy, the inner widget that takes input for the web view; the view
    // itself would not handle them.
    QTest::keyClick(h.Field().focusProxy(), Qt::Key_Return);
    QTRY_COMPARE(searched.count(), 1);
    QCOMPARE(h.Panel().m_ResultPageCount, 1);
    // Range and query are the same at the end of the test, so this result is used there again.
    const Expected one = ExpectedSearch(h, fixture::kSingleQuery, false, 0, true);
    QCOMPARE(h.Text(IDC_SUMMARY), Summary(one.results.size(), one.total));

    // Enter on the list searches too, for what the field shows.
    QVERIFY(h.TypeKeywords(fixture::kManyQuery));
    h.List().setFocus();
    QTRY_VERIFY(h.List().hasFocus());
    QTest::keyClick(&h.List(), Qt::Key_Return);
    QTRY_COMPARE(searched.count(), 2);
    QCOMPARE(h.Panel().m_ResultPageCount, 3);
    const QString summary = h.Text(IDC_SUMMARY);

    // Several result pages: Enter in the page box goes to the page typed and does not search.
    auto* box = h.Control<QLineEdit>(IDC_RESULT_PAGE_BOX);
    box->setText(QStringLiteral("3"));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // The Enter key of the number pad; the other steps use Return, so both keys are covered.
    QTest::keyClick(box, Qt::Key_Enter);
    QCOMPARE(h.Panel().m_CurResultPage, 3);
    // That something does not happen cannot be polled for. The pause gives a search started by
    // mistake time to finish and be counted.
    QTest::qWait(200);
    QCOMPARE(searched.count(), 2);
    QCOMPARE(h.Text(IDC_SUMMARY), summary);

    // ... and Enter in the keyword field still searches, whatever the box holds.
    box->setText(QStringLiteral("2"));
    QVERIFY(h.TypeKeywords(fixture::kSingleQuery));
    QTest::keyClick(h.Field().focusProxy(), Qt::Key_Return);
    QTRY_COMPARE(searched.count(), 3);
    QCOMPARE(h.Panel().m_ResultPageCount, 1);
    QCOMPARE(h.Text(IDC_SUMMARY), Summary(one.results.size(), one.total));
}

// A click on "検索" right after the field changed searches what the field shows, even
// though the field's report of the change has not reached the panel yet.
void PanelTest::clickRightAfterEditingSearchesWhatTheFieldShows() {
    PanelHarness h;
    ShowSearchTab(h);
    // The last search always differs from the words that follow: many, then single, two words,
    // many again. A click that searched the former words would therefore show in the keywords and
    // the summary.
    QVERIFY(h.Search(fixture::kManyQuery));
    for (const QString& words : {fixture::kSingleQuery, fixture::kTwoWords, fixture::kManyQuery}) {
        QVERIFY(h.ClearKeywords());
        // A commit event puts the whole text in at once, without key strokes that would give the
        // field time to report.
        QInputMethodEvent paste;
        paste.setCommitString(words);
        QApplication::sendEvent(h.Field().focusProxy(), &paste);
        QVERIFY(h.ClickSearch());  // at once: no wait for the field's report
        // The panel keeps its keywords with ideographic spaces between the words, whatever space
        // was entered.
        QCOMPARE(QString::fromStdU16String(h.Panel().m_keyWords), QString(words).replace(u' ', QChar(0x3000)));
        const Expected e = ExpectedSearch(h, words, false, 0, true);
        QCOMPARE(h.Text(IDC_SUMMARY), Summary(e.results.size(), e.total));
    }
}

void PanelTest::resultFilesAlternate() {
    PanelHarness h;
    ShowSearchTab(h);
    UseWidestRange(h);
    QVERIFY(h.Search(fixture::kManyQuery));
    // The third page goes to the first file again: the panel takes its two files in turn, so a new
    // page does not overwrite the one on display.
    const QString files[] = {h.Panel().m_TempResultFile1, h.Panel().m_TempResultFile2,
                             h.Panel().m_TempResultFile1};
    QVERIFY(files[0].endsWith("/windows1.html"));
    QVERIFY(files[1].endsWith("/windows2.html"));
    QCOMPARE(QFileInfo(files[0]).absolutePath(), QDir(GetAppConfig().tempDir).absolutePath());
    for (int row = 0; row < 3; ++row) {
        h.SelectRow(row);
        // The file is read only after the view has arrived at it, when it has been written for
        // this row.
        QVERIFY(h.WaitForLocation(LocalUrl(files[row], "0000")));
        QCOMPARE(h.Panel().m_CurResultFile, files[row]);
        QCOMPARE(h.Panel().m_CurHit, 0);
        const QByteArray html = ReadAll(files[row]);
        QVERIFY(html.contains("<a name=\"0000\">"));
        // The hit count of the panel must equal the number of anchors in the file it shows.
        QCOMPARE(h.Panel().m_HitCount, CountAnchors(html));
        const std::string expected = ExpectedPage(h.List().RowData(row), h.Panel().m_keyWords, 0, 0, true);
        QCOMPARE(html, QByteArray::fromStdString(expected));
        // The caption names the book and volume of the page shown.
        const QString book = h.List().RowText(row, 1), volume = h.List().RowText(row, 2);
        // A volume named like its book is shown once: book A and volume A give "『A』", book A and
        // volume B give "『A』B".
        const QString page = book == volume ? "『" + volume + "』" : "『" + book + "』" + volume;
        QCOMPARE(h.Frame().windowTitle(), page + " - " + kTitle);
    }
}

// A hit at the end of a long page: the view opens scrolled down to it.
void PanelTest::resultPageOpensAtFirstHit() {
    PanelHarness h;
    ShowSearchTab(h);
    UseRange(h, fixture::kLongPageRange);
    QVERIFY(h.Search(fixture::kLateHitQuery));
    // Exactly one page holds the query, so row 0 is sure to be the long one.
    QCOMPARE(h.List().topLevelItemCount(), 1);
    h.SelectRow(0);
    QVERIFY(h.WaitForLocation(LocalUrl(h.Panel().m_TempResultFile1, "0000")));
    // The view scrolls some time after the address has changed, so the position is polled for up
    // to 10 seconds. More than 100 pixels means that it did not stay at the top.
    QTRY_VERIFY_WITH_TIMEOUT(h.View().page()->scrollPosition().y() > 100, 10000);
}

void PanelTest::headerSort() {
    PanelHarness h;
    ShowSearchTab(h);
    UseWidestRange(h);
    QVERIFY(h.Search(fixture::kManyQuery));
    // Numbers, not texts: as text "100" would come before "12".
    auto pages = [&] {
        std::vector<int> p;
        for (int r = 0; r < h.List().topLevelItemCount(); ++r) p.push_back(h.List().RowText(r, 3).toInt());
        return p;
    };
    auto rows = [&] {
        QList<QStringList> all;
        for (int r = 0; r < h.List().topLevelItemCount(); ++r) all << Row(h.List(), r);
        return all;
    };
    // Rows come in page order already; a click on "頁" keeps that order.
    const QList<QStringList> before = rows();
    QHeaderView* header = h.List().header();
    // A real click, 5 pixels into the fourth column, tests that the header is connected to the
    // sorting. The steps further down call OnColumnClick() directly.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + 5, header->height() / 2));
    const std::vector<int> clicked = pages();
    QVERIFY(std::is_sorted(clicked.begin(), clicked.end()));
    // Checked are ascending pages and an unchanged number of rows; the order among rows with the
    // same page number is left open here.
    QCOMPARE(rows().size(), before.size());

    // Shuffle the shown rows by hand: "書名" changes nothing, "頁" sorts them.
    std::vector<QTreeWidgetItem*> items;
    while (h.List().topLevelItemCount()) items.push_back(h.List().takeTopLevelItem(0));
    // takeTopLevelItem() hands each item over to the caller; adding them to the list again gives
    // them back, so nothing is leaked or deleted.
    std::reverse(items.begin(), items.end());
    for (auto* item : items) h.List().addTopLevelItem(item);
    const QList<QStringList> reversed = rows();
    h.List().OnColumnClick(1);
    QCOMPARE(rows(), reversed);
    h.List().OnColumnClick(3);
    const std::vector<int> sorted = pages();
    QVERIFY(std::is_sorted(sorted.begin(), sorted.end()));
    // Another page and back: the order of the results again.
    h.Panel().OnNextResultPage();
    h.Panel().OnPrevResultPage();
    QCOMPARE(rows(), before);
}

// Uses a bare list without a panel, so the only selection signals are those of the list itself.
void PanelTest::headerSortKeepsSelection() {
    CSortListCtrl list;
    list.setColumnCount(4);
    // Chosen for the awkward cases: 3 twice, a negative page, and 100 beside 12, which a
    // comparison of texts would order wrongly.
    const int pages[] = {12, 3, 7, 3, -1, 100};
    // The data of each row is its place before sorting, so the test can tell which row went where.
    for (quint32 i = 0; i < 6; ++i) list.InsertRow({"c", "b", "v", QString::number(pages[i])}, i);
    list.topLevelItem(2)->setSelected(true);
    int selections = 0;
    // Connected after the row was selected, so that this selection is not counted.
    connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++selections; });
    // The result is the difference of the two pages, 12 - 3 = 9, and not just its sign.
    QCOMPARE(CSortListCtrl::ComparePageColumn(list.topLevelItem(0), list.topLevelItem(1)), 9);
    list.OnColumnClick(3);
    QStringList order;
    for (int r = 0; r < 6; ++r) order << list.RowText(r, 3);
    QCOMPARE(order, QStringList({"-1", "3", "3", "7", "12", "100"}));
    // The data moves with its row: page -1 was inserted fifth, with number 4.
    QCOMPARE(list.RowData(0), 4u);
    QCOMPARE(list.FirstSelectedRow(), 3);  // the row of page 7 stays chosen
    QCOMPARE(list.RowData(3), 2u);
    QCOMPARE(selections, 0);  // sorting shows no page
}

void PanelTest::keywordField() {
    PanelHarness h;
    ShowSearchTab(h);
    UseWidestRange(h);
    CHtmlCtrl& field = h.Field();
    QVERIFY(h.ClearKeywords());
    QWidget* target = field.focusProxy();

    // Latin keys, then an input method composing and committing CJK text.
    QTest::keyClicks(target, "ab");
    // The value reaches the test some time after the keys, so it is polled for.
    QTRY_COMPARE(field.Value(), QStringLiteral("ab"));
    // Text still being composed already counts as part of the field's value, hence "abtian" before
    // anything is committed.
    QInputMethodEvent preedit(QStringLiteral("tian"), {});
    QApplication::sendEvent(target, &preedit);
    QTRY_COMPARE(field.Value(), QStringLiteral("abtian"));
    // Enter while composing belongs to the input method: no search, so no message either.
    QTest::keyClick(target, Qt::Key_Return);
    // Latin letters make a search show a message, so if none has come after this pause, no search
    // was started.
    QTest::qWait(300);
    QVERIFY(h.TakeMessages().isEmpty());
    const QString summary = h.Text(IDC_SUMMARY);
    QInputMethodEvent commit;
    // The committed text takes the place of the composed one: "abtian" becomes "ab天".
    commit.setCommitString(QStringLiteral("天"));
    QApplication::sendEvent(target, &commit);
    QTRY_COMPARE(field.Value(), QStringLiteral("ab天"));
    QCOMPARE(h.Text(IDC_SUMMARY), summary);

    // Words separated by an ideographic space are separate terms.
    const QString words = fixture::kTwoWords;
    // fixture::kTwoWords has a plain space; the field gets the ideographic one, while the expected
    // search is computed from the plain form.
    QVERIFY(h.Search(QString(words).replace(u' ', QChar(0x3000))));
    const Expected e = ExpectedSearch(h, words, false, 0, true);
    QCOMPARE(h.Text(IDC_SUMMARY), Summary(e.results.size(), e.total));
    QVERIFY(h.Panel().m_keyWords == U16(QString(words).replace(u' ', QChar(0x3000))));

    // The full-width asterisk a Japanese input method types is the wildcard, as "？" is;
    // the search that runs is the one with "*".
    const QString star = fixture::kWildcard;
    QVERIFY(h.Search(QString(star).replace(u'*', QChar(0xFF0A))));
    const Expected wild = ExpectedSearch(h, star, false, 0, true);
    // Guards against two empty results agreeing with each other.
    QVERIFY(!wild.results.empty());
    QCOMPARE(h.Text(IDC_SUMMARY), Summary(wild.results.size(), wild.total));
    // The full-width asterisk, U+FF0A, has been turned into "*" by the time the search is
    // recorded.
    QCOMPARE(h.Panel().LastSearch().keywords, star);

    // Pasting puts the text in as typing does.
    QApplication::clipboard()->setText(fixture::kSingleQuery);
    // The field is emptied first, so the value must be the pasted text alone.
    QVERIFY(h.ClearKeywords());
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE(field.Value(), fixture::kSingleQuery);
}

void PanelTest::rangeLabel() {
    PanelHarness h;
    // The whole collection, named after its folder, is the range at start.
    const QString name = QDir(GetAppConfig().dataDir).dirName();
    QCOMPARE(h.Panel().CollectionName(), name);
    QCOMPARE(h.Text(IDC_RANGE_LABEL), name + QStringLiteral("（全体）"));
    QCOMPARE(h.Panel().m_RangeItem, CLeftForm::kWholeCollection);
    QTreeWidget* tree = h.Panel().Tree();
    // The tree has a single top item, the collection; the categories are its children.
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    QCOMPARE(top->text(0), name);
    QCOMPARE(tree->currentItem(), top);
    QVERIFY(top->isExpanded());
    QCOMPARE(top->child(0)->text(0), QStringLiteral("詩經"));

    // Any volume would do, but it must lie two levels below a category, because the path is built
    // from its parent and grandparent.
    const uint32_t volume = h.Volumes().front();
    h.SelectRecord(volume);
    QTreeWidgetItem* item = h.Panel().TreeItem(volume);
    const QString path =
        item->parent()->parent()->text(0) + " › " + item->parent()->text(0) + " › " + item->text(0);
    QCOMPARE(h.Text(IDC_RANGE_LABEL), path);
    QCOMPARE(h.Panel().m_RangePath, path);
    QCOMPARE(h.Panel().m_RangeItem, uint16_t(volume));
    auto* label = h.Control<QLabel>(IDC_RANGE_LABEL);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // The tree shows the range in the label's red.
    QCOMPARE(h.Panel().TreeMarks().RangeItem(), item);
    QCOMPARE(item->foreground(0).color(), QColor(255, 0, 0));

    // Choosing the top item again: the whole collection.
    tree->setCurrentItem(top);
    QCOMPARE(h.Panel().m_RangeItem, CLeftForm::kWholeCollection);
    QCOMPARE(h.Text(IDC_RANGE_LABEL), name + QStringLiteral("（全体）"));
    QCOMPARE(h.Panel().TreeMarks().RangeItem(), top);
    // No colour is set at all, so the top item is drawn like any other; only a narrower range is
    // marked red.
    QVERIFY(item->data(0, Qt::ForegroundRole).isNull());

    // The button beside the label takes a narrower range back to the whole collection.
    auto* whole = h.Panel().findChild<QToolButton*>("rangeWhole");
    QVERIFY(whole);
    // The button is enabled only while the range is narrower than the whole collection. A click on
    // it has no effect before that, so a volume is selected first.
    QVERIFY(!whole->isEnabled());
    h.SelectRecord(volume);
    QVERIFY(whole->isEnabled());
    whole->click();
    QCOMPARE(h.Panel().m_RangeItem, CLeftForm::kWholeCollection);
    QCOMPARE(h.Text(IDC_RANGE_LABEL), name + QStringLiteral("（全体）"));
    // The tree follows the button, so the selected item and the range in force agree.
    QCOMPARE(tree->currentItem(), top);
    QVERIFY(!whole->isEnabled());
    // The page of the volume stays shown: choosing a range reads nothing.
    QCOMPARE(h.Panel().m_CurRecord, volume);
}

// Right after start a search covers every category; each page keeps the labels a search of
// its own category gives it.
void PanelTest::wholeCollection() {
    PanelHarness h;
    ShowSearchTab(h);
    QVERIFY(h.Search(fixture::kManyQuery));
    const Expected e = ExpectedSearch(h, fixture::kManyQuery, false, 0, true);
    // A fixed number from the fixture, as comparing the panel with ExpectedSearch() alone would
    // not notice pages that both leave out.
    QCOMPARE(int(e.results.size()), 531);  // every page of the fixture that holds it
    QCOMPARE(h.Text(IDC_SUMMARY), Summary(e.results.size(), e.total));
    // 531 pages at 100 a piece: five full result pages and a sixth with 31.
    QCOMPARE(h.Panel().m_ResultPageCount, 6);
    QSet<QString> categories;
    for (int page = 1; page <= h.Panel().m_ResultPageCount; ++page) {
        // Page 1 is already shown after the search, so the first pass must not move on.
        if (page > 1) h.Panel().OnNextResultPage();
        for (int r = 0; r < h.List().topLevelItemCount(); ++r) {
            // The last row, row 30 of page 6, is result 5 * 100 + 30 = 530.
            const SearchNodeTag& expected = e.results[size_t(page - 1) * 100 + size_t(r)];
            QCOMPARE(Row(h.List(), r), RowOf(expected));
            QVERIFY(!expected.book.empty() && !expected.volume.empty());
            categories << h.List().RowText(r, 0);
        }
    }
    QVERIFY2(categories.size() >= 4, "pages of several categories");
}

// The keyword field and the list take the panel's width; every column shows its whole text.
void PanelTest::widePanel() {
    PanelHarness h(1300, 760);
    // The panel gets 520 of the 1300 pixels, far more than the 260 of the narrow layout.
    h.Frame().m_wndSplitter.setSizes({520, 1300 - 520});
    QTRY_COMPARE(h.Panel().width(), 520);
    ShowSearchTab(h);
    QVERIFY(h.Search(fixture::kManyQuery));
    // The same margins as in layout(), which leave 460 for the field and 510 for the list.
    QCOMPARE(h.Field().width(), 520 - 60);
    QCOMPARE(h.List().width(), 520 - 10);
    // The input fills the field: no strip of the page's background beside it.
    QVariant inputWidth;
    // The answer comes later through the callback, which writes to inputWidth by reference. The
    // variable must outlive the call, and the wait below ends once it holds a value.
    h.Field().page()->runJavaScript(QStringLiteral("document.getElementsByTagName('input')[0].offsetWidth"),
                                    [&](const QVariant& v) { inputWidth = v; });
    QTRY_VERIFY(inputWidth.isValid());
    // Two pixels of difference are allowed.
    QVERIFY2(inputWidth.toInt() >= h.Field().width() - 2, qPrintable(inputWidth.toString()));

    const QFontMetrics metrics(h.List().font());
    for (int r = 0; r < h.List().topLevelItemCount(); ++r) {
        for (int c = 0; c < 4; ++c) {
            const QString text = h.List().RowText(r, c);
            // Strictly less, so the column is wider than its text; measured with the list's own
            // font.
            QVERIFY2(metrics.horizontalAdvance(text) < h.List().columnWidth(c), qPrintable(text));
        }
    }
}

// The class is declared in a source file, so its moc output is included below; without it the
// Q_OBJECT parts would not link.
int main(int argc, char** argv) {
    PanelTest test;
    return RunPanelTest(argc, argv, &test);
}

#include "panel_test.moc"
