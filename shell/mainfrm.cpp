#include "shell/mainfrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QSplitterHandle>

#include "platform/appconfig.h"
#include "platform/launch.h"
#include "res/resources.h"
#include "shell/bookview.h"
#include "shell/leftform_include.h"
#include "shell/splash.h"

namespace {
const QString kCaption = QStringLiteral("Lunvar--Quessel(Ostrel)");
}

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent), m_wndSplitter(0), m_wndToolBar(nullptr) {
    setObjectName(QStringLiteral("MainFrame"));
    // The caption is fixed for the whole run; the document's title never joins it.
    setWindowTitle(kCaption);
    m_router.SetFrameTarget(&m_commands);
}

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate() {
    CSplashWnd::ShowSplash(this);
    if (m_wndToolBar.OnCreate(m_router) != 0) {
        qDebug("Failed to create toolbar");
        return -1;
    }
    m_wndToolBar.setParent(this);
    setDockNestingEnabled(false);
    addToolBar(Qt::TopToolBarArea, &m_wndToolBar);
    m_wndToolBar.setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    setWindowTitle(kCaption);
    QIcon icon = LoadResIcon(IDI_SMALL);
    for (const QSize& size : LoadResIcon(IDI_MAINFRAME).availableSizes())
        icon.addPixmap(LoadResIcon(IDI_MAINFRAME).pixmap(size));
    setWindowIcon(icon);
    RegisterCommands();
    BuildMenuBar();
    return 0;
}

bool CMainFrame::OnCreateClient() {
    auto* leftForm = new CLeftForm(this);
    auto* bookView = new CBookView();
    m_wndSplitter.Create(this, leftForm, bookView, true, ID_FIRST_PANE);
    setCentralWidget(&m_wndSplitter);
    m_pLeftForm = leftForm;
    m_pBookView = bookView;
    m_wndToolBar.m_pLeftForm = m_pLeftForm;
    m_router.AddView(m_pLeftForm, &m_leftFormCommands);
    m_router.AddView(m_pBookView, &m_pBookView->Commands());
    m_router.SetActivePane(m_pLeftForm);
    return true;
}

void CMainFrame::OnInitialUpdate() {
    m_pLeftForm->OnInitialUpdate();
    m_pBookView->OnInitialUpdate();
    m_router.UpdateCommandUI();
}

CBookView* CMainFrame::GetBookView() const {
    return qobject_cast<CBookView*>(m_wndSplitter.GetPane(0, 1));
}

bool CMainFrame::IsPageShown() const {
    const CBookView* view = GetBookView();
    return view && view->IsPageShown();
}

void CMainFrame::RegisterCommands() {
    auto shown = [this] { return IsPageShown(); };
    m_commands.On(ID_FULL_VIEW, [this] { OnFullView(); });
    m_commands.On(ID_HELP_FILE, [this] { OnHelpFile(); });
    m_commands.On(ID_APP_EXIT, [this] { close(); });
    m_commands.On(
        ID_VIEW_TOOLBAR, [this] { m_wndToolBar.setVisible(!m_wndToolBar.isVisible()); }, {},
        [this] { return m_wndToolBar.isVisible(); });
    m_commands.On(ID_VIEW_STATUS_BAR, [] {});  // there is no status bar
    m_commands.On(
        ID_EDIT_COPY, [this] { GetBookView()->OnCopyLimited(); }, shown);
    m_commands.On(
        ID_SELECT_ALL, [this] { GetBookView()->OnSelectAll(); }, shown);
    m_commands.On(
        ID_PRINT, [this] { GetBookView()->OnPrint(); }, shown);
    m_commands.On(
        ID_PAGE_SETUP, [this] { GetBookView()->OnPrintPreview(); }, shown);
    m_commands.On(ID_NEXT_PANE, [this] { ActivateOtherPane(); });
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
        if (id == 0) continue;
        QAction* action = m_router.Action(id);
        action->setToolTip(CommandToolTip(id));
    }
    m_router.Action(ID_VIEW_TOOLBAR)->setCheckable(true);
}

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
    QWidget* next = m_router.ActivePane() == m_pBookView ? static_cast<QWidget*>(m_pLeftForm)
                                                         : static_cast<QWidget*>(m_pBookView);
    if (!next || !next->isVisible()) return;
    next->setFocus(Qt::OtherFocusReason);
    m_router.SetActivePane(next);
}

void CMainFrame::OnFullView() {
    m_wndSplitter.TogglePane(0);
}

void CMainFrame::OnHelpFile() {
#ifdef Q_OS_WIN
    OpenDocument(QStringLiteral("c:\\Program Files (x86)\\quvo\\help.chm"));
#else
    // Beside the program; a missing help file is not reported.
    for (const char* name : {"help.chm", "help.pdf", "help.html"}) {
        const QString path = GetAppConfig().programDir + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo::exists(path)) {
            OpenDocument(path);
            return;
        }
    }
#endif
}

bool CMainFrame::PreTranslateMessage(QObject* target, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget || widget->window() != this) return false;
    if (CBookView* view = GetBookView(); view && view->PreTranslateMessage(target, event)) return true;

    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(
            QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        for (const AccelTag& accel : LoadAccelerators(IDR_MAINFRAME)) {
            if (accel.keys != pressed) continue;
            // Keys of commands nobody handles keep their usual meaning (paste in a field).
            if (!m_router.Route(accel.id)) return false;
            m_router.Execute(accel.id);
            return true;
        }
        return false;
    }
    // A release on the splitter bar repaints the panel it may have uncovered.
    if (event->type() == QEvent::MouseButtonRelease && qobject_cast<QSplitterHandle*>(widget) &&
        widget->parentWidget() == &m_wndSplitter && m_pLeftForm) {
        m_pLeftForm->update();
        update(QRect(m_wndSplitter.mapTo(this, QPoint(0, 0)), m_pLeftForm->size()));
    }
    return false;
}

QMenu* CMainFrame::createPopupMenu() {
    return nullptr;  // the toolbar is shown and hidden from the 表示 menu only
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The document is never modified: closing never asks.
    event->accept();
}
