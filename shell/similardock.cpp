/*
 * Runs a search for passages like the selected text, or like the whole shown page, and lists the
 * hits with their alignment. FindSimilar gathers the settings on the GUI thread, then hands copies
 * to a worker thread, which posts its result back to Show through the event loop. Picking a row
 * goes to OpenMatch, which uses the row number as an index into m_matches. One index and one
 * thread member serve search after search, so a running search has to be stopped and joined before
 * either is touched again.
 */
#include "shell/similardock.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <chrono>
#include <map>

#include "catalog/searchresults.h"
#include "panel/leftform.h"
#include "platform/appconfig.h"
#include "platform/trace.h"
#include "res/resource.h"
#include "text/codeconverter.h"
#include "search/index.h"
#include "shell/bookview.h"
#include "shell/mainfrm.h"

namespace {

enum Column { kScoreColumn, kPercentColumn, kBookColumn, kVolumeColumn, kPageColumn, kAlignmentColumn, kColumns };
constexpr size_t kShownPassageChars = 12;  // of the passage, in the summary

// A code point of 0 marks a column with nothing on this side; the full-width low line fills it, so
// that the characters after it stay in line with their partners.
QString CharOf(uint32_t cp) {
    return cp ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1) : QStringLiteral("＿");
}

// A null colour means no span at all. The text is escaped in both cases, since a character such as
// < would otherwise be read as markup.
QString Coloured(const QString& text, const char* colour) {
    return colour ? QStringLiteral("<span style='color:%1'>%2</span>").arg(QLatin1String(colour), text.toHtmlEscaped())
                  : text.toHtmlEscaped();
}

int CountPassageChars(const QString& text) {
    int n = 0;
    for (char32_t cp : text.toUcs4()) n += IsPassageChar(cp);
    return n;
}

}  // namespace

QString AlignmentHtml(const SimilarMatch& match) {
    QString passage, page;
    // Each column adds one character to both lines, so the n-th characters of the two lines belong
    // together.
    for (const AlignedColumn& c : match.columns) {
        const char* passageColour = nullptr;
        const char* pageColour = nullptr;
        switch (c.kind) {
            case AlignKind::kSame:
                break;
            case AlignKind::kVariant:
                passageColour = pageColour = "#1f5fbf";
                break;
            case AlignKind::kDifferent:
            case AlignKind::kOmitted:
            case AlignKind::kInserted:
                passageColour = pageColour = "#c00000";
                break;
            case AlignKind::kNote:
                pageColour = "#993366";
                passageColour = "#bbbbbb";
                break;
        }
        passage += Coloured(CharOf(c.passage), passageColour);
        page += Coloured(CharOf(c.page), pageColour);
    }
    return QStringLiteral("<span style='white-space:pre'>%1<br>%2</span>").arg(passage, page);
}

CSimilarDock* CSimilarDock::Install(CMainFrame& frame) {
    auto* dock = new CSimilarDock(frame.m_pLeftForm, &frame);
    frame.addDockWidget(Qt::BottomDockWidgetArea, dock);
    dock->hide();
    auto run = [&frame, dock] {
        // Beside the concordance, as a tab of its own.
        if (frame.m_pResultDock && frame.tabifiedDockWidgets(dock).isEmpty())
            frame.tabifyDockWidget(frame.m_pResultDock, dock);
        dock->show();
        dock->raise();
        dock->FindSimilar(frame.GetBookView() ? frame.GetBookView()->SelectedText() : QString());
    };
    // Also asks the dock, because the page must be known to the panel as well as shown in the book
    // view.
    auto can = [&frame, dock] { return frame.GetBookView() && frame.GetBookView()->IsPageShown() && dock->CanFind(); };
    frame.FrameCommands().On(ID_FIND_SIMILAR, run, can);
    if (frame.GetBookView()) frame.GetBookView()->Commands().On(ID_FIND_SIMILAR, run, can);
    return dock;
}

CSimilarDock::CSimilarDock(CLeftForm* panel, QWidget* parent)
    : QDockWidget(QStringLiteral("類似箇所"), parent), m_pPanel(panel) {
    setObjectName(QStringLiteral("SimilarDock"));
    setFeatures(QDockWidget::DockWidgetClosable);
    setAllowedAreas(Qt::BottomDockWidgetArea);
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* top = new QHBoxLayout();
    m_pSummary = new QLabel(body);
    m_pSummary->setObjectName(QStringLiteral("similarSummary"));
    m_pSummary->setTextFormat(Qt::PlainText);
    m_pStop = new QPushButton(QStringLiteral("中止"), body);
    m_pStop->setObjectName(QStringLiteral("similarStop"));
    m_pStop->setVisible(false);
    top->addWidget(m_pSummary, 1);
    top->addWidget(m_pStop);
    layout->addLayout(top);
    m_pList = new QTreeWidget(body);
    m_pList->setObjectName(QStringLiteral("similarList"));
    m_pList->setRootIsDecorated(false);
    m_pList->setColumnCount(kColumns);
    m_pList->setHeaderLabels({QStringLiteral("点数"), QStringLiteral("一致"), QStringLiteral("書名"), QStringLiteral("巻"),
                              QStringLiteral("頁"), QStringLiteral("対照（上：探した本文、下：その頁）")});
    m_pList->header()->setStretchLastSection(true);
    m_pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(m_pList, 1);
    setWidget(body);
    connect(m_pStop, &QPushButton::clicked, this, &CSimilarDock::Stop);
    // Row n of the list shows m_matches[n], so the row's position is all OpenMatch needs. The item
    // is null when the list is left without a current row.
    connect(m_pList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) OpenMatch(m_pList->indexOfTopLevelItem(item));
    });
    // A click on the row that is already current changes nothing for the signal above, so this one
    // lets it open the page again.
    connect(m_pList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { OpenMatch(m_pList->indexOfTopLevelItem(item)); });
}

// The worker uses m_pIndex through a plain pointer, so it must have ended before the members are
// destroyed. Destroying a std::thread that is still joinable would also terminate the program.
CSimilarDock::~CSimilarDock() {
    if (m_cancel) m_cancel->store(true);
    Join();
}

void CSimilarDock::Join() {
    if (m_worker.joinable()) m_worker.join();
}

// Only raises the flag and returns. The worker still delivers its result, and Show then resets
// m_running and the button.
void CSimilarDock::Stop() {
    if (m_cancel) m_cancel->store(true);
}

bool CSimilarDock::CanFind() const {
    return m_pPanel && m_pPanel->ShownPage().IsShown();
}

void CSimilarDock::FindSimilar(const QString& selection) {
    if (!CanFind()) return;
    // Stop comes first, or Join would block the window until the old search had run its full
    // course. After Join the index is free and m_worker may be assigned; assigning to a joinable
    // thread terminates the program.
    Stop();
    Join();
    trace::Mark("similar-start");
    const uint32_t shownEntry = m_pPanel->ShownPage().entry;
    const QString folder = GetAppConfig().dataDir;
    if (!m_pIndex || folder != m_indexFolder) {
        m_pIndex = std::make_unique<CIndex>();
        m_pIndex->SetStoreMask(GetAppConfig().storeMask);
        m_pIndex->Open(std::filesystem::path(folder.toStdU16String()), "Index", kIndexWhole);
        m_indexFolder = folder;
    }
    SimilarOptions options;
    options.useVariants = m_pPanel->m_Variant != 0;
    options.skipEntry = shownEntry;
    if (m_pPanel->m_RangeItem != CLeftForm::kWholeCollection) {
        if (const ContentsNodeTag* node = m_pPanel->Catalog().RangeNode(m_pPanel->m_RangeItem)) {
            // docID counts from 1 and entries from 0: a node with docID 101 and docNo 50 gives 100
            // as the first entry and 149 as the last. The sum is taken in 64 bits so that it
            // cannot overflow int, and both ends are kept from going below 0.
            options.firstEntry = uint32_t(std::max(node->docID, 1) - 1);
            options.lastEntry = uint32_t(std::max<int64_t>(int64_t(node->docID) + node->docNo - 2, 0));
        }
    }
    // A selection that is too short, or empty, switches to the whole page. The passage is left
    // empty here, and the worker reads the page's text from the index.
    const bool wholePage = CountPassageChars(selection) < int(kMinPassageChars);
    std::u16string passage = wholePage ? std::u16string() : selection.toStdU16String();

    m_matches.clear();
    m_pList->clear();
    m_pSummary->setText(wholePage ? QStringLiteral("この頁と似た箇所を探しています…")
                                  : QStringLiteral("選択した本文と似た箇所を探しています…"));
    m_pStop->setVisible(true);
    m_running = true;
    // A new flag for each search: the previous one may already be true and would cancel this
    // search too.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    options.cancel = m_cancel.get();
    QPointer<CSimilarDock> self(this);
    CIndex* index = m_pIndex.get();
    auto cancel = m_cancel;  // kept alive by the worker
    // Everything is captured by value and no widget is touched in here. The lambda is mutable
    // because passage may be replaced by the page's text, a read that is included in the seconds.
    m_worker = std::thread([self, index, options, passage, shownEntry, wholePage, cancel]() mutable {
        const auto started = std::chrono::steady_clock::now();
        CSimilarSearch search(*index);
        if (wholePage) passage = search.PageText(shownEntry);
        SimilarResult result = index->IsOpen() ? search.Find(passage, options) : SimilarResult{};
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The queued call moves the result to the GUI thread, the only one that may touch widgets.
        // self is tested when the call runs, as the dock may be gone by then.
        QMetaObject::invokeMethod(
            self.data(),
            [self, result = std::move(result), passage = QString::fromStdU16String(passage), seconds] {
                if (self) self->Show(result, passage, seconds);
            },
            Qt::QueuedConnection);
    });
}

void CSimilarDock::Show(const SimilarResult& result, const QString& passage, double seconds) {
    Join();
    m_running = false;
    m_pStop->setVisible(false);
    m_matches = result.matches;
    QString shown;
    // Characters that do not count are left out of the quotation. The ellipsis is added only when
    // a further counting character turns up, so a passage of exactly 12 ordinary characters gets
    // none.
    for (char32_t cp : passage.toUcs4()) {
        if (!IsPassageChar(cp)) continue;
        if (size_t(shown.size()) >= kShownPassageChars) {
            shown += QStringLiteral("…");
            break;
        }
        shown += QString::fromUcs4(&cp, 1);
    }
    if (result.tooShort) {
        m_pSummary->setText(QStringLiteral("本文が短すぎます（%1字）。類似箇所は %2 字以上の本文で探せます。")
                                .arg(result.passageChars)
                                .arg(kMinPassageChars));
    } else {
        m_pSummary->setText(QStringLiteral("「%1」（%2字）と似た箇所：%3%4（候補 %5 頁、%6 秒）")
                                .arg(shown)
                                .arg(result.passageChars)
                                .arg(m_matches.size())
                                .arg(result.cancelled ? QStringLiteral("（中止）") : QString())
                                .arg(result.candidates)
                                .arg(seconds, 0, 'f', 2));
    }
    // Labels as a search of the whole collection gives them.
    std::map<uint32_t, SearchNodeTag> labels;
    if (!m_matches.empty() && m_pPanel->Catalog().Root()) {
        std::vector<uint32_t> entries;
        for (const SimilarMatch& m : m_matches) entries.push_back(m.entry);
        // Only this copy is sorted for the lookup; m_matches keeps its own order, and each row
        // finds its label by entry number.
        std::sort(entries.begin(), entries.end());
        std::vector<uint32_t> zero(entries.size(), 0);
        std::vector<SearchNodeTag> records;
        BuildCollectionResults(*m_pPanel->Catalog().Root(), entries, zero, records);
        for (const SearchNodeTag& r : records) labels.emplace(r.docIndex, r);
    }
    m_pList->setUpdatesEnabled(false);
    for (size_t i = 0; i < m_matches.size(); ++i) {
        const SimilarMatch& match = m_matches[i];
        auto* row = new QTreeWidgetItem(m_pList);
        row->setText(kScoreColumn, QString::number(match.score));
        row->setTextAlignment(kScoreColumn, Qt::AlignRight | Qt::AlignVCenter);
        row->setText(kPercentColumn, QStringLiteral("%1%").arg(match.percent));
        row->setTextAlignment(kPercentColumn, Qt::AlignRight | Qt::AlignVCenter);
        row->setToolTip(kPercentColumn, QStringLiteral("探した本文がそっくり見つかったときの点数に対する割合"));
        // A match without a label still gets a row, named by its bare entry number, so rows and
        // m_matches stay in step.
        if (auto label = labels.find(match.entry); label != labels.end()) {
            row->setText(kBookColumn, QString::fromStdU16String(label->second.book));
            row->setText(kVolumeColumn, QString::fromStdU16String(label->second.volume));
            row->setText(kPageColumn, QString::number(label->second.page));
        } else {
            row->setText(kPageColumn, QStringLiteral("#%1").arg(match.entry));
        }
        auto* alignment = new QLabel(AlignmentHtml(match));
        alignment->setTextFormat(Qt::RichText);
        alignment->setObjectName(QStringLiteral("similarAlignment"));
        m_pList->setItemWidget(row, kAlignmentColumn, alignment);
    }
    for (int c = 0; c < kAlignmentColumn; ++c) m_pList->resizeColumnToContents(c);
    m_pList->setUpdatesEnabled(true);
    if (trace::Enabled()) {
        // Where the first row stands once the list has laid it out, then the count.
        QTimer::singleShot(200, this, [this, count = m_matches.size()] {
            if (m_pList->topLevelItemCount() > 0)
                trace::MarkLayout("similar-row0", m_pList->viewport(),
                                  m_pList->visualItemRect(m_pList->topLevelItem(0)));
            trace::Mark("similar-listed", QString::number(count));
        });
    }
    emit searchFinished();
}

bool CSimilarDock::OpenMatch(int row) {
    if (row < 0 || size_t(row) >= m_matches.size() || !m_pPanel) return false;
    if (GetAppConfig().dataDir != m_indexFolder) {  // the places were another collection's
        // Entry numbers mean something only in the collection they were found in. Emptying
        // m_matches at once makes further clicks on the old rows fail the range check, until the
        // timer clears them.
        m_matches.clear();
        // Not inside the list's own signal: its rows go once it has returned.
        QTimer::singleShot(0, this, [this] {
            m_pList->clear();
            m_pSummary->setText(QStringLiteral("コレクションが変わりました。類似箇所を探し直して下さい。"));
        });
        return false;
    }
    std::string html;
    const int anchors = RenderSimilarPage(m_pPanel->Index().FileList(), m_matches[size_t(row)], html);
    if (anchors < 0) return false;
    return m_pPanel->ShowMarkedEntry(m_matches[size_t(row)].entry, html, anchors);
}
