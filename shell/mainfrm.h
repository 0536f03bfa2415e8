// The main window: menu bar, toolbar with the page bar, and the splitter holding the
// navigation panel (left) and the book view (right).
#pragma once

#include <QMainWindow>
#include <memory>

#include "platform/commands.h"
#include "shell/scrolltoolbar.h"
#include "shell/st_splitterwnd.h"

class CBookView;
class CLeftForm;
class CResultViews;
class QDockWidget;
class CReaderState;
class CReadingLayer;
class CStatusLine;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Splash, toolbar, caption, icon; 0 on success, -1 when the frame cannot be built.
    int OnCreate();
    // The splitter with the panel and the book view; always true.
    bool OnCreateClient();
    // Sends the first update to the panes (panel first, then the book view).
    void OnInitialUpdate();

    CBookView* GetBookView() const;
    CommandRouter& Commands() { return m_router; }
    CommandTarget& FrameCommands() { return m_commands; }

    // Command 32774: hide or show the panel.
    void OnFullView();
    // Command 32798.
    void OnHelpFile();

    // Navigation commands and their enable rules.
    void OnPrevPage();
    void OnNextPage();
    void OnPrevVolume();
    void OnNextVolume();
    void OnPrevHit();
    void OnNextHit();
    bool CanPrevPage() const;
    bool CanNextPage() const;
    bool CanPrevVolume() const;
    bool CanNextVolume() const;
    bool CanPrevHit() const;
    bool CanNextHit() const;

    // Frame part of the application pre-filter: accelerators, the splitter bar rule.
    bool PreTranslateMessage(QObject* target, QEvent* event);

    // The page shown changed: the page bar, the status line and the caption follow it.
    void OnPageShown();
    CStatusLine* StatusLine() const { return m_pStatusLine; }
    // History, bookmarks, text size, session, other collections; null before OnCreateClient.
    CReaderState* Reader() const { return m_pReader.get(); }
    // The reader's own layout of pages (縦書き, 原本の改行, 書体); null before OnCreateClient.
    CReadingLayer* ReadingLayer() const { return m_pLook.get(); }
    // For the window benchmark: where the controls it clicks are on the screen.
    void TraceLayout();

private:
    // Declared first: the panes and buttons going away still find them.
    CommandRouter m_router;
    CommandTarget m_commands;
    CommandTarget m_leftFormCommands;
    CommandTarget m_resultCommands;

public:
    ST_SplitterWnd m_wndSplitter;
    CSCrollToolBar m_wndToolBar;
    CLeftForm* m_pLeftForm = nullptr;  // pane (0, 0), not owning
    CBookView* m_pBookView = nullptr;  // pane (0, 1), not owning
    CStatusLine* m_pStatusLine = nullptr;  // not owning
    CResultViews* m_pResultViews = nullptr;  // concordance and distribution, in m_pResultDock
    QDockWidget* m_pResultDock = nullptr;
    bool m_bResultsWanted = true;  // the result views come up with a search until the user closes them

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QMenu* createPopupMenu() override;

private:
    void BuildMenuBar();
    void RegisterCommands();
    bool IsPageShown() const;
    // A field the user types in: it keeps its own editing keys.
    bool IsTextField(QWidget* widget) const;
    void ActivateOtherPane();
    void CreateResultViews();

    // Last: they go first, while the panes they follow are still there.
    std::unique_ptr<CReaderState> m_pReader;
    std::unique_ptr<CReadingLayer> m_pLook;
};
