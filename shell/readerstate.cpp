// The reader state's wiring: made and connected, its commands, the session started,
// restored and saved, and the keys and mouse buttons it takes. Its jobs live beside it:
// histories (readerhistory.cpp), reading (readerreading.cpp), bookmarks and citations
// (readermarks.cpp), other collections (readercollections.cpp).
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
        // The search ends after the restore: it is no new step of the search history either.
        m_bRestoringSearch = true;
        const int resultPage = session.resultPage;
        panel->WhenSearchDone([this, panel, resultPage] {
            m_bRestoringSearch = false;
            panel->ShowResultPage(resultPage);
        });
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
