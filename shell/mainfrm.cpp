/*
 * Builds the main window around the navigation panel and the page view, and routes commands and
 * keys between them. OnCreate makes the toolbar, status line, commands and menus, OnCreateClient
 * makes the panes those commands act on, and OnInitialUpdate then starts them. The panel asks for
 * a location by signal and the view goes there; the panel's pageShown signal makes the frame
 * refresh the slider, status line, caption and command states. PreTranslateMessage offers each
 * event to the reading layer, the reader state and the page view in turn before it tries the
 * accelerator table.
 */
#include "shell/mainfrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QSplitterHandle>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include "panel/htmlctrl.h"
#include "panel/leftform.h"
#include "panel/resultviews.h"
#include "platform/appconfig.h"
#include "platform/launch.h"
#include "platform/trace.h"
#include "res/resources.h"
#include "shell/bookview.h"
#include "shell/helpwnd.h"
#include "shell/readerstate.h"
#include "shell/similardock.h"
#include "shell/readinglayer.h"
#include "shell/splash.h"
#include "shell/statusline.h"

namespace {
const QString kCaption = QStringLiteral("Lunvar--Quessel(Ostrel)");

// The modifiers must match exactly: Ctrl+Shift+Z is not in the list, so even in a text field it is
// looked up among the accelerators.
bool IsEditingKey(const QKeySequence& keys) {
    static const QKeySequence kEditing[] = {
        QKeySequence(Qt::CTRL | Qt::Key_A),      QKeySequence(Qt::CTRL | Qt::Key_C),
        QKeySequence(Qt::CTRL | Qt::Key_X),      QKeySequence(Qt::CTRL | Qt::Key_V),
        QKeySequence(Qt::CTRL | Qt::Key_Z),      QKeySequence(Qt::CTRL | Qt::Key_Y),
        QKeySequence(Qt::CTRL | Qt::Key_Insert), QKeySequence(Qt::SHIFT | Qt::Key_Insert),
        QKeySequence(Qt::SHIFT | Qt::Key_Delete), QKeySequence(Qt::ALT | Qt::Key_Backspace)};
    return std::find(std::begin(kEditing), std::end(kEditing), keys) != std::end(kEditing);
}
}  // namespace

// Line edits and spin boxes are known by type. The panel's keyword field is known by identity, and
// a widget inside it counts as the field too, because the event may be sent to an inner part.
bool CMainFrame::IsTextField(QWidget* widget) const {
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)) return true;
    QWidget* field = m_pLeftForm ? m_pLeftForm->KeywordField() : nullptr;
    return field && (widget == field || field->isAncestorOf(widget));
}

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent), m_wndSplitter(0), m_wndToolBar(nullptr) {
    setObjectName(QStringLiteral("MainFrame"));
    // The caption is fixed for the whole run; the document's title never joins it.
    setWindowTitle(kCaption);
    // The frame's command table is handed over while still empty; RegisterCommands fills it later.
    m_router.SetFrameTarget(&m_commands);
}

CMainFrame::~CMainFrame() {
    // Null while the panes go: the events their destruction sends still pass the pre-filter.
    m_pLook.reset();
    m_pReader.reset();
}

int CMainFrame::OnCreate() {
    CSplashWnd::ShowSplash(this);
    if (m_wndToolBar.OnCreate(m_router) != 0) {
        qDebug("Failed to create toolbar");
        return -1;
    }
    // The toolbar is a member, so it is destroyed before the QMainWindow base and takes itself off
    // the list of children the base would delete.
    m_wndToolBar.setParent(this);
    setDockNestingEnabled(false);
    addToolBar(Qt::TopToolBarArea, &m_wndToolBar);
    m_wndToolBar.setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    setWindowTitle(kCaption);
    QIcon icon = LoadResIcon(IDI_SMALL);
    // Adds each size of the main icon to the small one, so that a single icon can serve the title
    // bar and larger uses.
    for (const QSize& size : LoadResIcon(IDI_MAINFRAME).availableSizes())
        icon.addPixmap(LoadResIcon(IDI_MAINFRAME).pixmap(size));
    setWindowIcon(icon);
    m_pStatusLine = new CStatusLine(this);
    setStatusBar(m_pStatusLine);
    // The toolbar and status line must exist by now: BuildMenuBar ends with a command update, and
    // the checked states of the two view commands read them.
    RegisterCommands();
    BuildMenuBar();
    return 0;
}

// The panes come first, then the helpers that register further commands, and only then the list of
// keys those commands own.
bool CMainFrame::OnCreateClient() {
    auto* leftForm = new CLeftForm();
    trace::Mark("panel-created");
    auto* bookView = new CBookView();
    trace::Mark("book-view-created");
    m_wndSplitter.Create(this, leftForm, bookView, true, ID_FIRST_PANE);
    // The panel comes back at the width it had when the program last closed.
    m_wndSplitter.RestorePaneSize();
    setCentralWidget(&m_wndSplitter);
    m_pLeftForm = leftForm;
    m_pBookView = bookView;
    m_wndToolBar.m_pLeftForm = m_pLeftForm;
    // The panel asks for pages; the frame shows them and follows the page shown.
    connect(m_pLeftForm, &CLeftForm::navigateRequested, this, [this](const QString& location) {
        if (CBookView* view = GetBookView()) view->Navigate(location);
    });
    connect(m_pLeftForm, &CLeftForm::pageShown, this, &CMainFrame::OnPageShown);
    // The queued connections let the signal's other handlers finish, so the layout is measured
    // once control is back in the event loop.
    if (trace::Enabled()) {
        connect(m_pLeftForm, &CLeftForm::searchFinished, this, &CMainFrame::TraceLayout, Qt::QueuedConnection);
        connect(m_pLeftForm, &CLeftForm::keywordFieldReady, this, &CMainFrame::TraceLayout, Qt::QueuedConnection);
        // The panel's controls are found by object name, which is the resource number written in
        // decimal.
        if (auto* tabs = m_pLeftForm->findChild<QTabWidget*>(QString::number(IDC_TAB)))
            connect(tabs, &QTabWidget::currentChanged, this, &CMainFrame::TraceLayout, Qt::QueuedConnection);
    }
    m_pReader = std::make_unique<CReaderState>(this);
    m_pReader->RegisterCommands(m_commands);
    CSimilarDock::Install(*this);
    m_pLook = std::make_unique<CReadingLayer>(this);
    m_pLook->RegisterCommands(m_commands);
    // Ctrl+Home and Ctrl+End in the page go to its top and end, as Home and End do.
    for (const auto& [id, key] : {std::pair{ID_PAGE_TOP, Qt::Key_Home}, std::pair{ID_PAGE_END, Qt::Key_End}}) {
        // The user is holding Ctrl, but the events made here carry no modifier. They therefore
        // pass the view's Ctrl block, and the browser sees a plain Home or End.
        m_pBookView->Commands().On(id, [this, key = key] {
            // The focus proxy is the widget that takes the keyboard for the view; the view itself
            // serves when there is none.
            QWidget* surface = m_pBookView->focusProxy() ? m_pBookView->focusProxy() : m_pBookView;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(surface, &press);
            QApplication::sendEvent(surface, &release);
        });
    }
    // Every key a command owns works in the page too; only the keys of no command get
    // the page's message.
    std::vector<int> owned;
    // This has to run after the reader state and the reading layer have registered their commands.
    // A key missing from the list would bring up the page's message instead of running its
    // command.
    for (const AccelTag& accel : LoadAccelerators(IDR_MAINFRAME)) {
        if (m_commands.Handles(accel.id) || m_pBookView->Commands().Handles(accel.id)) owned.push_back(accel.id);
    }
    m_pBookView->SetFrameKeyCommands(owned);
    m_router.AddView(m_pLeftForm, &m_leftFormCommands);
    m_router.AddView(m_pBookView, &m_pBookView->Commands());
    CreateResultViews();
    m_router.SetActivePane(m_pLeftForm);
    return true;
}

// Under both panes, as wide as the window: concordance lines need the width.
void CMainFrame::CreateResultViews() {
    m_pResultViews = new CResultViews(m_pLeftForm);
    m_pResultDock = new QDockWidget(QStringLiteral("検索結果の用例と分布"), this);
    m_pResultDock->setObjectName(QStringLiteral("ResultDock"));
    m_pResultDock->setFeatures(QDockWidget::DockWidgetClosable);
    m_pResultDock->setAllowedAreas(Qt::BottomDockWidgetArea);
    m_pResultDock->setWidget(m_pResultViews);
    addDockWidget(Qt::BottomDockWidgetArea, m_pResultDock);
    m_pResultDock->hide();
    // The filter is there to tell a close by the user from a plain hide(), which sends no close
    // event.
    m_pResultDock->installEventFilter(this);
    connect(m_pLeftForm, &CLeftForm::searchFinished, this, [this] {
        // An open dock is left alone, so a height the user has dragged it to survives the next
        // search. When it does open it asks for a quarter of the window: 200 pixels of 800.
        if (!m_bResultsWanted || !m_pResultViews->HasResult() || m_pResultDock->isVisible()) return;
        m_pResultDock->show();
        resizeDocks({m_pResultDock}, {height() / 4}, Qt::Vertical);
    });
    // The timeout is in milliseconds, so the message stays for 15 seconds.
    connect(m_pResultViews, &CResultViews::statusMessage, this,
            [this](const QString& text) { m_pStatusLine->showMessage(text, 15000); });
    // The frame handles the same id for the page. The dock brings its own table so that copying
    // there takes the selected results.
    m_resultCommands.On(
        ID_EDIT_COPY, [this] { m_pResultViews->CopySelection(); }, [this] { return m_pResultViews->CanCopy(); });
    m_router.AddView(m_pResultDock, &m_resultCommands);
}

// The cleared flag outlasts the current search: later ones leave the dock closed until
// ID_VIEW_RESULTS sets it again. The event is only noted here and then handled as usual.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // The dock's own close button: the user wants the views away until asked for.
    if (watched == m_pResultDock && event->type() == QEvent::Close) m_bResultsWanted = false;
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::OnInitialUpdate() {
    m_pLeftForm->OnInitialUpdate();
    m_pBookView->OnInitialUpdate();
    // The reader state starts last, so a page it might open would follow the blank page and not be
    // replaced by it. A fresh run passes false.
    m_pReader->Start(!GetAppConfig().fresh);
    m_router.UpdateCommandUI();
}

CBookView* CMainFrame::GetBookView() const {
    // The cast gives null when the pane is not a book view, and IsPageShown then reports that no
    // page is shown.
    return qobject_cast<CBookView*>(m_wndSplitter.GetPane(0, 1));
}

bool CMainFrame::IsPageShown() const {
    const CBookView* view = GetBookView();
    return view && view->IsPageShown();
}

// The functions given for each command are, in order, what it does, when it is enabled and whether
// it is checked; an empty one sets no condition. The panes do not exist yet at this point, so the
// handlers look them up when they run.
void CMainFrame::RegisterCommands() {
    // Also covers a missing view, which is why the handlers guarded by it use GetBookView()
    // without a test.
    auto shown = [this] { return IsPageShown(); };
    m_commands.On(ID_FULL_VIEW, [this] { OnFullView(); });
    m_commands.On(ID_HELP_FILE, [this] { OnHelpFile(); });
    m_commands.On(ID_APP_EXIT, [this] { close(); });
    m_commands.On(
        ID_VIEW_TOOLBAR, [this] { m_wndToolBar.setVisible(!m_wndToolBar.isVisible()); }, {},
        [this] { return m_wndToolBar.isVisible(); });
    m_commands.On(
        ID_VIEW_STATUS_BAR, [this] { m_pStatusLine->setVisible(!m_pStatusLine->isVisible()); }, {},
        [this] { return m_pStatusLine->isVisible(); });
    m_commands.On(
        ID_EDIT_COPY, [this] { GetBookView()->OnCopyLimited(); }, shown);
    m_commands.On(
        ID_SELECT_ALL, [this] { GetBookView()->OnSelectAll(); }, shown);
    m_commands.On(
        ID_PRINT, [this] { GetBookView()->OnPrint(); }, shown);
    m_commands.On(
        ID_FILE_PRINT_DIRECT, [this] { GetBookView()->OnPrint(); }, shown);
    m_commands.On(ID_FIND_KEYWORDS, [this] {
        // A folded panel is opened first, since a hidden field cannot take the focus.
        if (!m_pLeftForm->isVisible()) OnFullView();
        m_pLeftForm->FocusKeywordField();
    });
    m_commands.On(
        ID_PAGE_SETUP, [this] { GetBookView()->OnPrintPreview(); }, shown);
    // With two panes, the next and the previous one are the same, so both commands share a
    // handler.
    m_commands.On(ID_NEXT_PANE, [this] { ActivateOtherPane(); });
    // The state may be asked for before CreateResultViews has run, hence the null test.
    m_commands.On(
        ID_EXPORT_RESULTS, [this] { m_pResultViews->ExportResults(); },
        [this] { return m_pResultViews && m_pResultViews->HasResult(); });
    m_commands.On(
        ID_VIEW_RESULTS,
        [this] {
            // The wish is stored along with the visibility, so hiding the dock by command also
            // keeps later searches from opening it.
            m_bResultsWanted = !m_pResultDock->isVisible();
            m_pResultDock->setVisible(m_bResultsWanted);
        },
        [this] { return m_pResultDock != nullptr; }, [this] { return m_pResultDock && m_pResultDock->isVisible(); });
    m_commands.On(ID_PREV_PANE, [this] { ActivateOtherPane(); });

    m_commands.On(
        ID_PREV_PAGE, [this] { OnPrevPage(); }, [this] { return CanPrevPage(); });
    m_commands.On(
        ID_NEXT_PAGE, [this] { OnNextPage(); }, [this] { return CanNextPage(); });
    m_commands.On(
        ID_PREV_VOLUME, [this] { OnPrevVolume(); }, [this] { return CanPrevVolume(); });
    m_commands.On(
        ID_NEXT_VOLUME, [this] { OnNextVolume(); }, [this] { return CanNextVolume(); });
    m_commands.On(
        ID_PREV_HIT, [this] { OnPrevHit(); }, [this] { return CanPrevHit(); });
    m_commands.On(
        ID_NEXT_HIT, [this] { OnNextHit(); }, [this] { return CanNextHit(); });

    for (int id : LoadToolBarResource(IDR_MAINFRAME)) {
        // Zero is no command; in the menus it stands for a separator.
        if (id == 0) continue;
        QAction* action = m_router.Action(id);
        action->setToolTip(CommandToolTip(id));
    }
    // These three were given a checked state above, and an action has to be checkable to show it.
    m_router.Action(ID_VIEW_TOOLBAR)->setCheckable(true);
    m_router.Action(ID_VIEW_STATUS_BAR)->setCheckable(true);
    m_router.Action(ID_VIEW_RESULTS)->setCheckable(true);
}

// Text and status tip are put on the router's action for each id, the one RegisterCommands gave a
// tool tip, so a command's menu entry follows the state the router keeps.
void CMainFrame::BuildMenuBar() {
    QMenuBar* bar = menuBar();
    for (const MenuTag& menuTag : LoadMenuResource(IDR_MAINFRAME)) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(menuTag.title));
        m_router.WatchMenu(menu);
        for (const MenuItemTag& item : menuTag.items) {
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = m_router.Action(item.id);
            action->setText(QString::fromUtf8(item.text));
            action->setStatusTip(CommandPrompt(item.id));
            menu->addAction(action);
        }
    }
    m_router.UpdateCommandUI();
}

void CMainFrame::ActivateOtherPane() {
    // From the page view the step leads to the panel; from anywhere else, the result dock
    // included, it leads to the page view.
    QWidget* next = m_router.ActivePane() == m_pBookView ? static_cast<QWidget*>(m_pLeftForm)
                                                         : static_cast<QWidget*>(m_pBookView);
    // A folded pane cannot take the focus, so the active pane stays as it is.
    if (!next || !next->isVisible()) return;
    next->setFocus(Qt::OtherFocusReason);
    m_router.SetActivePane(next);
}

void CMainFrame::OnFullView() {
    m_wndSplitter.TogglePane(0);
}

void CMainFrame::OnHelpFile() {
    CHelpWnd::Open(this);
}

// True means the event is used up and must not reach its target. The order of the calls is the
// order of precedence, and an accelerator is tried only when none of the three has taken the key.
bool CMainFrame::PreTranslateMessage(QObject* target, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(target);
    // Events of dialogs and of the manual's window belong to another window and pass untouched.
    if (!widget || widget->window() != this) return false;
    // Both helpers are null before OnCreateClient has made them and again while the frame is being
    // destroyed.
    if (m_pLook && m_pLook->PreTranslate(target, event)) return true;
    if (m_pReader && m_pReader->PreTranslate(target, event)) return true;
    if (CBookView* view = GetBookView(); view && view->PreTranslateMessage(target, event)) return true;

    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Formed just as in CBookView::IsFrameKey, so a key the view lets through is found in the
        // table here.
        const QKeySequence pressed(
            QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        // A text field keeps its own editing keys (select all, copy, paste, undo).
        if (IsTextField(widget) && IsEditingKey(pressed)) return false;
        for (const AccelTag& accel : LoadAccelerators(IDR_MAINFRAME)) {
            if (accel.keys != pressed) continue;
            // Keys of commands nobody handles keep their usual meaning (paste in a field).
            if (!m_router.Route(accel.id)) return false;
            // Once a handler is found the key is consumed, whatever Execute does with it.
            m_router.Execute(accel.id);
            return true;
        }
        return false;
    }
    // A release on the splitter bar repaints the panel it may have uncovered.
    if (event->type() == QEvent::MouseButtonRelease && qobject_cast<QSplitterHandle*>(widget) &&
        widget->parentWidget() == &m_wndSplitter && m_pLeftForm) {
        m_pLeftForm->update();
        // The panel is the first pane, so its area in the frame begins at the splitter's top left
        // corner and has the panel's size.
        update(QRect(m_wndSplitter.mapTo(this, QPoint(0, 0)), m_pLeftForm->size()));
    }
    return false;
}

// Marks the places of the controls for the trace. Each control is looked up anew and left out when
// it does not exist, so this can run at any stage of the panel's life.
void CMainFrame::TraceLayout() {
    if (!trace::Enabled() || !m_pLeftForm) return;
    auto mark = trace::MarkLayout;
    auto child = [this](int id) { return m_pLeftForm->findChild<QWidget*>(QString::number(id)); };
    if (auto* tabs = m_pLeftForm->findChild<QTabWidget*>(QString::number(IDC_TAB))) {
        mark("tab-contents", tabs->tabBar(), tabs->tabBar()->tabRect(CLeftForm::kTabContents));
        mark("tab-search", tabs->tabBar(), tabs->tabBar()->tabRect(CLeftForm::kTabSearch));
    }
    for (const auto& [name, id] : {std::pair{"field", IDC_KEYWORD_FIELD}, std::pair{"search", IDC_SEARCH},
                                    std::pair{"tree", IDC_CONTENTS_TREE}}) {
        if (QWidget* w = child(id)) mark(name, w, w->rect());
    }
    if (auto* whole = m_pLeftForm->findChild<QWidget*>(QStringLiteral("rangeWhole")); whole && whole->isVisible())
        mark("range-whole", whole, whole->rect());
    if (QTreeWidget* tree = m_pLeftForm->Tree(); tree && tree->topLevelItemCount() > 0)
        mark("tree-top", tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)));
    if (auto* list = m_pLeftForm->findChild<QTreeWidget*>(QString::number(IDC_RESULT_LIST))) {
        // At most the first two results are marked; a list with a single result gives only "row0".
        for (int row = 0; row < 2 && row < list->topLevelItemCount(); ++row)
            mark(row == 0 ? "row0" : "row1", list->viewport(), list->visualItemRect(list->topLevelItem(row)));
    }
    for (const auto& [name, id] : {std::pair{"prev-page", ID_PREV_PAGE}, std::pair{"next-page", ID_NEXT_PAGE},
                                    std::pair{"prev-volume", ID_PREV_VOLUME},
                                    std::pair{"next-volume", ID_NEXT_VOLUME}}) {
        if (QWidget* w = m_wndToolBar.findChild<QWidget*>(QString::number(id))) mark(name, w, w->rect());
    }
    mark("slider", &m_wndToolBar.m_wndSlider, m_wndToolBar.m_wndSlider.rect());
}

// There are three cases: a page within a volume sets the slider and the page box, nothing shown
// clears them, and a page without a volume leaves them as they were. The status line, caption and
// command states are refreshed in all three.
void CMainFrame::OnPageShown() {
    const ShownPageTag shown = m_pLeftForm->ShownPage();
    if (shown.HasVolume()) {
        // The range holds the volume's page numbers with both ends included: first page 5 and 10
        // pages give 5 to 14. It is set before the position, which has to lie within it.
        m_wndToolBar.m_wndSlider.SetRange(shown.firstPage, shown.firstPage + shown.pageCount - 1, true);
        m_wndToolBar.m_wndSlider.SetPos(shown.page);
        m_wndToolBar.m_wndPageBox.setText(m_pLeftForm->PageBoxText());
    } else if (!shown.IsShown()) {  // another collection, nothing shown yet
        m_wndToolBar.m_wndSlider.SetRange(0, 0, true);
        m_wndToolBar.m_wndPageBox.clear();
    }
    m_pStatusLine->ShowPage(shown);
    setWindowTitle(PageCaption(shown, kCaption));
    // Whether the previous and next commands are enabled depends on the page now shown.
    m_router.UpdateCommandUI();
}

QMenu* CMainFrame::createPopupMenu() {
    return nullptr;  // the toolbar is shown and hidden from the 表示 menu only
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The document is never modified: closing never asks.
    if (m_pReader) m_pReader->SaveSession();
    event->accept();
}
