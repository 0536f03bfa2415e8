#include "shell/readerstate.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QWebEngineHistory>
#include <QWebEnginePage>

#include "panel/htmlctrl.h"
#include "panel/leftform.h"
#include "platform/appconfig.h"
#include "platform/citation.h"
#include "platform/codepage.h"
#include "platform/collectionfolder.h"
#include "platform/commands.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/trace.h"
#include "res/resources.h"
#include "shell/bookmarksdialog.h"
#include "shell/bookview.h"
#include "shell/mainfrm.h"
#include "shell/pageboxinput.h"
#include "shell/pagetextgrab.h"
#include "shell/statusline.h"

namespace {

constexpr int kStatusMs = 4000;

// A toolbar arrow in the strip's manner: a filled arrow pointing left (back) or right.
QPixmap ArrowImage(bool left, QColor colour, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal m = size * 0.2, mid = size / 2.0, head = size * 0.45;
    QPolygonF arrow{{m, mid},          {m + head, m},           {m + head, mid - size * 0.12},
                    {size - m, mid - size * 0.12}, {size - m, mid + size * 0.12}, {m + head, mid + size * 0.12},
                    {m + head, size - m}};
    if (!left) {
        for (QPointF& point : arrow) point.setX(size - point.x());
    }
    p.setPen(QPen(colour.darker(140), 1.2));
    p.setBrush(colour);
    p.drawPolygon(arrow);
    return pixmap;
}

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

CReaderState::CReaderState(CMainFrame* frame, const QString& stateRoot)
    : QObject(frame), m_pFrame(frame), m_state(stateRoot.isEmpty() ? DefaultStateRoot() : stateRoot) {
    m_zoom.Load(OpenProfile());
    m_recent.Load(OpenProfile());
    CLeftForm* panel = Panel();
    connect(panel, &CLeftForm::pageShown, this, &CReaderState::OnPageShown);
    connect(panel, &CLeftForm::searchRan, this, &CReaderState::OnSearchRan);
    // The view forgets its zoom with each page on some engines: it is given again.
    connect(View(), &QWebEngineView::loadFinished, this, [this] { ApplyZoom(); });
    ApplyZoom();

    // The offer to read on into the next volume, at the right of the status line.
    m_pOffer = new QWidget(frame->StatusLine());
    m_pOffer->setObjectName(QStringLiteral("readOnOffer"));
    auto* layout = new QHBoxLayout(m_pOffer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("この巻の最後の頁です。"), m_pOffer));
    m_pOfferButton = new QPushButton(m_pOffer);
    m_pOfferButton->setObjectName(QStringLiteral("readOnButton"));
    layout->addWidget(m_pOfferButton);
    frame->StatusLine()->addPermanentWidget(m_pOffer);
    m_pOffer->hide();
    connect(m_pOfferButton, &QPushButton::clicked, this, &CReaderState::AcceptNextVolume);

    // A page number typed into the page box goes to that page.
    new CPageBoxInput(
        &frame->m_wndToolBar.m_wndPageBox, [this](int page) { return Panel()->IsVolume(Panel()->m_CurRecord) && GoToPage(page); },
        [this] { return Panel()->IsVolume(Panel()->m_CurRecord) ? Panel()->PageBoxText() : QString(); });

    // The back and forward buttons draw their own arrows: the strip has no pictures for them.
    CXToolBar& bar = frame->m_wndToolBar;
    const int size = bar.m_nImageWidth;
    for (const auto& [id, left] : {std::pair{ID_HISTORY_BACK, true}, std::pair{ID_HISTORY_FORWARD, false}}) {
        bar.SetButtonImages(id, ArrowImage(left, QColor(0x6b, 0x4a, 0x22), size),
                            ArrowImage(left, QColor(0xb8, 0xb0, 0xa0, 160), size),
                            ArrowImage(left, QColor(0xc0, 0x50, 0x10), size));
    }
}

CReaderState::~CReaderState() = default;

CLeftForm* CReaderState::Panel() const {
    return m_pFrame->m_pLeftForm;
}

CBookView* CReaderState::View() const {
    return m_pFrame->GetBookView();
}

void CReaderState::ShowStatus(const QString& text) {
    m_pFrame->StatusLine()->showMessage(text, kStatusMs);
}

// ---- Commands -------------------------------------------------------------------------------

void CReaderState::RegisterCommands(CommandTarget& commands) {
    auto shown = [this] { return View() && View()->IsPageShown() && Panel()->ShownPage().IsShown(); };
    commands.On(
        ID_HISTORY_BACK, [this] { GoBack(); }, [this] { return CanGoBack(); });
    commands.On(
        ID_HISTORY_FORWARD, [this] { GoForward(); }, [this] { return CanGoForward(); });
    commands.On(
        ID_TEXT_LARGER, [this] { ZoomLarger(); }, [this] { return m_zoom.CanGoLarger(); });
    commands.On(
        ID_TEXT_SMALLER, [this] { ZoomSmaller(); }, [this] { return m_zoom.CanGoSmaller(); });
    commands.On(
        ID_TEXT_RESET, [this] { ZoomReset(); }, [this] { return !m_zoom.IsDefault(); });
    commands.On(
        ID_GO_TO_PAGE, [this] { OnGoToPage(); }, [this] { return Panel()->IsVolume(Panel()->m_CurRecord); });
    commands.On(ID_BOOKMARK_ADD, [this] { OnAddBookmark(); }, shown);
    commands.On(ID_BOOKMARK_LIST, [this] { OnBookmarkList(); });
    commands.On(
        ID_BOOKMARK_EXPORT,
        [this] {
            const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                      .filePath(QStringLiteral("しおり-%1.json").arg(Panel()->CollectionName()));
            const QString file = QFileDialog::getSaveFileName(m_pFrame, QStringLiteral("しおりの書き出し"), start,
                                                              QStringLiteral("しおり (*.json)"));
            if (!file.isEmpty()) ExportBookmarks(file);
        },
        [this] { return !m_state.Bookmarks().Items().empty(); });
    commands.On(ID_BOOKMARK_IMPORT, [this] {
        const QString file = QFileDialog::getOpenFileName(
            m_pFrame, QStringLiteral("しおりの読み込み"),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
            QStringLiteral("しおり (*.json);;すべてのファイル (*)"));
        if (!file.isEmpty()) ImportBookmarks(file);
    });
    commands.On(ID_COPY_WITH_CITATION, [this] { OnCopyWithCitation(); }, shown);
    commands.On(ID_COPY_CITATION, [this] { OnCopyCitation(); }, shown);
    commands.On(ID_COPY_PAGE, [this] { OnCopyPage(); }, shown);
    commands.On(ID_OPEN_COLLECTION, [this] { OnOpenCollection(); });

    // The last collections, under コレクションを開く… in the ファイル menu.
    const QList<QAction*> menus = m_pFrame->menuBar()->actions();
    QMenu* file = menus.isEmpty() ? nullptr : menus.first()->menu();
    QAction* open = m_pFrame->Commands().Action(ID_OPEN_COLLECTION);
    if (file && file->actions().contains(open)) {
        m_pRecentMenu = new QMenu(QStringLiteral("最近のコレクション(&R)"), file);
        m_pRecentMenu->setObjectName(QStringLiteral("recentCollections"));
        const int at = int(file->actions().indexOf(open));
        QAction* before = at + 1 < file->actions().size() ? file->actions().at(at + 1) : nullptr;
        file->insertMenu(before, m_pRecentMenu);
        FillRecentMenu();
    }
}

// ---- Start, session -------------------------------------------------------------------------

void CReaderState::OpenState() {
    CLeftForm* panel = Panel();
    CIndex* index = &panel->Index();
    const CContentsModel* catalog = &panel->Catalog();
    m_state.Open(GetAppConfig().dataDir, *catalog,
                 [index, catalog](uint32_t record, int32_t page) -> std::optional<uint32_t> {
                     const CatalogRecordTag& r = catalog->Record(record);
                     const uint32_t first = uint32_t(r.docID) - 1;
                     int32_t entry = 0;
                     if (!index->FindEntryByPage(first, page, entry) || uint32_t(entry) - first >= uint32_t(r.docNo))
                         return std::nullopt;
                     return uint32_t(entry);
                 });
}

void CReaderState::ShowStateMessages() {
    const QStringList messages = m_state.TakeMessages();
    if (!messages.isEmpty()) ShowMessageBox(m_pFrame, messages.join(u'\n'));
}

void CReaderState::Start(bool restoreSession) {
    if (IsCollectionDir(GetAppConfig().dataDir)) AddRecent(GetAppConfig().dataDir);
    OpenState();
    if (!restoreSession) {
        ShowStateMessages();
        return;
    }
    // The keyword field must hold the restored words before the search runs again.
    CLeftForm* panel = Panel();
    if (!panel->KeywordField() || panel->IsKeywordFieldReady()) {
        RestoreSession();
        return;
    }
    auto* once = new QObject(this);
    connect(panel, &CLeftForm::keywordFieldReady, once, [this, once] {
        delete once;
        RestoreSession();
    });
}

void CReaderState::RestoreSession() {
    const SessionTag session = m_state.LoadSession();
    ShowStateMessages();
    SessionTag nothing;
    nothing.collection = m_state.Id().folder;
    if (session.collection.isEmpty() || session == nothing) return;  // nothing saved for this collection
    CLeftForm* panel = Panel();
    m_bRestoring = true;
    SearchQueryTag query = session.search;
    if (query.rangePath.isEmpty()) query.rangeRecord = 0;  // a range that is gone: the whole collection
    panel->ApplyQuery(query);
    // A search the panel would refuse is not run again (its page below comes unmarked).
    if (session.resultsShown && CLeftForm::IsSearchable(session.search.keywords)) {
        panel->OnSearch();
        panel->ShowResultPage(session.resultPage);
    }
    panel->SetCurrentTab(session.tab);
    if (session.page) ShowVisit(*session.page);
    m_bRestoring = false;
}

void CReaderState::SaveSession() {
    if (!m_state.IsOpen()) return;
    CLeftForm* panel = Panel();
    SessionTag session;
    session.collection = m_state.Id().folder;
    // What the result list shows, else the options as they stand.
    const bool searched = !panel->LastSearch().keywords.isEmpty();
    session.search = searched ? panel->LastSearch() : panel->CurrentQuery();
    if (searched) {
        // The range and options shown now are what the user left; the list came from the search.
        session.resultsShown = true;
        session.resultPage = panel->m_CurResultPage > 0 ? panel->m_CurResultPage : 1;
    }
    session.tab = panel->CurrentTab();
    session.page = ShownVisit();
    m_state.SaveSession(session);
    m_state.TakeMessages();  // nobody is left to read them at close
}

// ---- History --------------------------------------------------------------------------------

std::optional<PageVisitTag> CReaderState::ShownVisit() const {
    const ShownPageTag shown = Panel()->ShownPage();
    if (!shown.IsShown()) return std::nullopt;
    PageVisitTag visit;
    const CContentsModel& catalog = Panel()->Catalog();
    visit.page = MakePageRef(catalog, shown.record, shown.page, shown.entry);
    if (visit.page.record == 0) visit.page = MakePageRef(catalog, RecordOfEntry(catalog, shown.entry), 0, shown.entry);
    visit.result = shown.isResult;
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
    if (m_bStepping) {
        m_history.ReplaceCurrent(*visit);
    } else {
        m_history.Visit(*visit);
    }
}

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
    ShowVisit(visit);
    m_bStepping = false;
}

// ---- Search history -------------------------------------------------------------------------

void CReaderState::OnSearchRan() {
    if (m_bRestoring) return;
    m_state.AddSearch(Panel()->LastSearch());
    ShowStateMessages();
}

QMenu* CReaderState::SearchHistoryMenu() {
    if (!m_pSearchMenu) {
        m_pSearchMenu = new QMenu(m_pFrame);
        m_pSearchMenu->setObjectName(QStringLiteral("searchHistory"));
    }
    m_pSearchMenu->clear();
    const std::vector<SearchQueryTag>& searches = m_state.SearchHistory().Searches();
    if (searches.empty()) {
        m_pSearchMenu->addAction(QStringLiteral("（検索履歴はまだありません）"))->setEnabled(false);
        return m_pSearchMenu;
    }
    for (const SearchQueryTag& query : searches) {
        QAction* action =
            m_pSearchMenu->addAction(QStringLiteral("%1\t%2").arg(query.keywords, OptionsLabel(query)));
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
    const QPoint at = field ? field->mapToGlobal(QPoint(0, field->height())) : QCursor::pos();
    menu->popup(at);
}

void CReaderState::RunSearch(const SearchQueryTag& query) {
    CLeftForm* panel = Panel();
    panel->SetCurrentTab(CLeftForm::kTabSearch);
    panel->ApplyQuery(query);
    panel->OnSearch();
}

// ---- Text size ------------------------------------------------------------------------------

void CReaderState::ApplyZoom() {
    if (CBookView* view = View(); view && !qFuzzyCompare(view->zoomFactor(), m_zoom.Factor()))
        view->setZoomFactor(m_zoom.Factor());
}

void CReaderState::SaveZoom() {
    QSettings profile = OpenProfile();
    m_zoom.Save(profile);
    profile.sync();
    ApplyZoom();
    ShowStatus(QStringLiteral("文字の大きさ：%1%").arg(m_zoom.Percent()));
    m_pFrame->Commands().UpdateCommandUI();
}

void CReaderState::ZoomLarger() {
    if (m_zoom.Larger()) SaveZoom();
}

void CReaderState::ZoomSmaller() {
    if (m_zoom.Smaller()) SaveZoom();
}

void CReaderState::ZoomReset() {
    if (m_zoom.Reset()) SaveZoom();
}

// ---- Go to page -----------------------------------------------------------------------------

void CReaderState::OnGoToPage() {
    const ShownPageTag shown = Panel()->ShownPage();
    if (!shown.HasVolume()) return;
    QInputDialog dialog(m_pFrame);
    dialog.setObjectName(QStringLiteral("jumpDialog"));
    dialog.setWindowTitle(QStringLiteral("ジャンプ"));
    dialog.setLabelText(QStringLiteral("頁番号（この巻は %1〜%2 頁）：")
                            .arg(shown.firstPage)
                            .arg(shown.firstPage + shown.pageCount - 1));
    dialog.setInputMode(QInputDialog::IntInput);
    // Any number may be typed: one the volume lacks gets the usual message.
    dialog.setIntRange(-999999, 999999);
    dialog.setIntValue(shown.page);
    dialog.setOkButtonText(QStringLiteral("表示"));
    dialog.setCancelButtonText(QStringLiteral("キャンセル"));
    if (dialog.exec() == QDialog::Accepted) GoToPage(dialog.intValue());
}

bool CReaderState::GoToPage(int page) {
    return Panel()->GoToPage(page);
}

// ---- Bookmarks ------------------------------------------------------------------------------

bool CReaderState::AddBookmark(const QString& note) {
    const std::optional<PageVisitTag> visit = ShownVisit();
    if (!visit) return false;
    bool existed = false;
    const QString id = m_state.AddBookmark(visit->page, note, &existed);
    if (existed) m_state.RenameBookmark(id, note);
    ShowStateMessages();
    if (id.isEmpty()) return false;
    ShowStatus(existed ? QStringLiteral("しおりのメモを変えました：%1").arg(visit->page.Label())
                       : QStringLiteral("しおりを挟みました：%1").arg(visit->page.Label()));
    m_pFrame->Commands().UpdateCommandUI();
    return true;
}

void CReaderState::OnAddBookmark() {
    const std::optional<PageVisitTag> visit = ShownVisit();
    if (!visit) return;
    const BookmarkTag* existing = m_state.Bookmarks().FindPage(visit->page);
    QInputDialog dialog(m_pFrame);
    dialog.setObjectName(QStringLiteral("bookmarkNoteDialog"));
    dialog.setWindowTitle(QStringLiteral("しおりを挟む"));
    dialog.setLabelText(QStringLiteral("%1\nメモ（なくても構いません）：").arg(visit->page.Label()));
    dialog.setTextValue(existing ? existing->note : QString());
    dialog.setOkButtonText(existing ? QStringLiteral("メモを変える") : QStringLiteral("挟む"));
    dialog.setCancelButtonText(QStringLiteral("キャンセル"));
    if (dialog.exec() == QDialog::Accepted) AddBookmark(dialog.textValue());
}

void CReaderState::OnBookmarkList() {
    CBookmarksDialog dialog(m_state, m_pFrame);
    ShowStateMessages();
    if (dialog.exec() == QDialog::Accepted && !dialog.ChosenId().isEmpty()) OpenBookmark(dialog.ChosenId());
    ShowStateMessages();
    m_pFrame->Commands().UpdateCommandUI();
}

bool CReaderState::OpenBookmark(const QString& id) {
    const BookmarkTag* bookmark = m_state.Bookmarks().Find(id);
    if (!bookmark) return false;
    PageVisitTag visit;
    visit.page = bookmark->page;
    return ShowVisit(visit);
}

bool CReaderState::ExportBookmarks(const QString& file) {
    const bool ok = m_state.ExportBookmarks(file);
    ShowStateMessages();
    if (ok)
        ShowStatus(QStringLiteral("しおり %1 件を書き出しました：%2")
                       .arg(m_state.Bookmarks().Items().size())
                       .arg(QDir::toNativeSeparators(file)));
    return ok;
}

bool CReaderState::ImportBookmarks(const QString& file) {
    const BookmarkImportTag result = m_state.ImportBookmarks(file);
    ShowStateMessages();
    if (!result.message.isEmpty()) ShowMessageBox(m_pFrame, result.message);
    m_pFrame->Commands().UpdateCommandUI();
    return result.ok;
}

// ---- Citations ------------------------------------------------------------------------------

QString CReaderState::CitationOfShownPage() const {
    const std::optional<PageVisitTag> visit = ShownVisit();
    if (!visit) return QString();
    return CitationText(visit->page, PageLabelFromTitle(Panel()->ShownPage().title));
}

void CReaderState::OnCopyWithCitation() {
    const QString citation = CitationOfShownPage();
    if (citation.isEmpty()) return;
    // The notes stay apart from the main text, in parentheses.
    GrabPageText(View()->page(), true, [this, citation](const QString& selection) {
        QGuiApplication::clipboard()->setText(TextWithCitation(selection, citation));
        ShowStatus(QStringLiteral("出典付きでコピーしました：%1").arg(citation));
        emit copied();
    });
}

void CReaderState::OnCopyPage() {
    if (!View() || !View()->IsPageShown()) return;
    GrabPageText(View()->page(), false, [this](const QString& text) {
        // The copy rule holds for the whole page too: its beginning, up to 600 bytes.
        const QString kept = Cp932Prefix(text, kCopyLimitBytes);
        QGuiApplication::clipboard()->setText(kept);
        ShowStatus(kept.size() == text.size()
                       ? QStringLiteral("頁の本文 %1 字をコピーしました").arg(kept.size())
                       : QStringLiteral("頁の本文 %1 字のうち、初めの %2 字をコピーしました（一度に 600 バイト＝漢字 300 字まで）")
                             .arg(text.size())
                             .arg(kept.size()));
        emit copied();
    });
}

void CReaderState::OnCopyCitation() {
    const QString citation = CitationOfShownPage();
    if (citation.isEmpty()) return;
    QGuiApplication::clipboard()->setText(citation);
    ShowStatus(QStringLiteral("出典をコピーしました：%1").arg(citation));
}

// ---- Reading on -----------------------------------------------------------------------------

void CReaderState::OfferNextVolume() {
    CLeftForm* panel = Panel();
    const uint32_t next = panel->NextVolumeRecord();
    if (next == 0) return;
    m_bOffered = true;
    m_offeredEntry = panel->m_CurEntry;
    const QStringList path = panel->RecordPath(next);
    m_pOfferButton->setText(QStringLiteral("次の巻「%1」へ進む").arg(path.join(QStringLiteral(" › "))));
    m_pOffer->show();  // the focus stays: 次の頁 or Page Down again goes on as well
}

bool CReaderState::IsNextVolumeOffered() const {
    return m_bOffered && Panel()->m_CurEntry == m_offeredEntry;
}

void CReaderState::AcceptNextVolume() {
    m_bOffered = false;
    m_pOffer->hide();
    const uint32_t next = Panel()->NextVolumeRecord();
    if (next != 0) Panel()->GoToVolume(next);
    if (View()) View()->setFocus(Qt::OtherFocusReason);
}

// ---- Other collections ----------------------------------------------------------------------

void CReaderState::AddRecent(const QString& folder) {
    m_recent.Load(OpenProfile());  // another reader may have added one
    m_recent.Add(folder);
    QSettings profile = OpenProfile();
    m_recent.Save(profile);
    profile.sync();
    FillRecentMenu();
}

void CReaderState::FillRecentMenu() {
    if (!m_pRecentMenu) return;
    m_pRecentMenu->clear();
    const QString current = QDir::cleanPath(GetAppConfig().dataDir);
    int n = 0;
    for (const QString& folder : m_recent.Folders()) {
        QAction* action = m_pRecentMenu->addAction(
            QStringLiteral("&%1 %2  (%3)").arg(++n).arg(QDir(folder).dirName(), QDir::toNativeSeparators(folder)));
        action->setEnabled(QDir::cleanPath(folder) != current);
        connect(action, &QAction::triggered, this, [this, folder] { OpenCollection(folder); });
    }
    m_pRecentMenu->setEnabled(n > 0);
}

void CReaderState::OnOpenCollection() {
    QDir start(GetAppConfig().dataDir);
    start.cdUp();
    const QString folder = QFileDialog::getExistingDirectory(m_pFrame, QStringLiteral("コレクションを開く"),
                                                             start.absolutePath());
    if (!folder.isEmpty()) OpenCollection(folder);
}

bool CReaderState::OpenCollection(const QString& folder) {
    if (!IsCollectionDir(folder)) {
        // Which folder it was and what it lacks; the collection open now stays.
        ShowMessageBox(m_pFrame, NotACollectionMessage(folder) +
                                     QStringLiteral("\n（開いているコレクション「%1」はそのままです）")
                                         .arg(Panel()->CollectionName()));
        if (m_recent.Folders().contains(QDir::cleanPath(QDir(folder).absolutePath()))) {
            m_recent.Remove(folder);
            QSettings profile = OpenProfile();
            m_recent.Save(profile);
            FillRecentMenu();
        }
        return false;
    }
    SaveSession();
    m_state.Close();
    m_history.Clear();
    m_bOffered = false;
    m_pOffer->hide();
    SetDataDir(folder);
    Panel()->ReopenCollection();
    AddRecent(GetAppConfig().dataDir);
    OpenState();
    // Back where the reader was in that collection.
    RestoreSession();
    // The browser's own list of visited files belongs to the other collection (our
    // history is the reader's): it would only grow with every switch.
    View()->history()->clear();
    m_pFrame->Commands().UpdateCommandUI();
    ShowStatus(QStringLiteral("コレクション「%1」を開きました").arg(Panel()->CollectionName()));
    trace::Mark("collection", GetAppConfig().dataDir);
    return true;
}

// ---- Keys and mouse buttons -----------------------------------------------------------------

bool CReaderState::PreTranslate(QObject* target, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget) return false;
    CBookView* view = View();
    const bool inView = view && (widget == view || view->isAncestorOf(widget));
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
            if (button != Qt::BackButton && button != Qt::ForwardButton) return false;
            m_pFrame->Commands().Execute(button == Qt::BackButton ? ID_HISTORY_BACK : ID_HISTORY_FORWARD);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
            return button == Qt::BackButton || button == Qt::ForwardButton;  // the view's own history stays out
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            QWidget* field = Panel()->KeywordField();
            if (field && (widget == field || field->isAncestorOf(widget)) &&
                (key->key() == Qt::Key_Down && (mods == Qt::NoModifier || mods == Qt::AltModifier))) {
                ShowSearchHistoryMenu();
                return true;
            }
            if (!inView || mods != Qt::NoModifier) return false;
            if (key->key() == Qt::Key_Backspace) {
                m_pFrame->Commands().Execute(ID_HISTORY_BACK);
                return true;
            }
            if (key->key() != Qt::Key_PageDown && key->key() != Qt::Key_PageUp) return false;
            // At the page's end (or start) the key turns the page; elsewhere it scrolls.
            QWebEnginePage* page = view->page();
            const qreal y = page->scrollPosition().y();
            // Both are in the view's own pixels, at whatever text size; a horizontal scroll
            // bar makes the last reachable position a little lower, which counts as well.
            const qreal bottom = page->contentsSize().height() - view->height();
            if (key->key() == Qt::Key_PageDown && y >= bottom - 2) {
                if (m_pFrame->CanNextPage()) m_pFrame->OnNextPage();
                return true;
            }
            if (key->key() == Qt::Key_PageUp && y <= 0.5) {
                if (m_pFrame->CanPrevPage()) m_pFrame->OnPrevPage();
                return true;
            }
            return false;
        }
        default:
            return false;
    }
}
