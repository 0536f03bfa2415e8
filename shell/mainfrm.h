// The main window: menu bar, toolbar with the page bar, and the splitter holding the
// navigation panel (left) and the book view (right).
#pragma once

#include <QMainWindow>

#include "platform/commands.h"
#include "shell/scrolltoolbar.h"
#include "shell/st_splitterwnd.h"

class CBookView;
class CLeftForm;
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
    // For the window benchmark: where the controls it clicks are on the screen.
    void TraceLayout();

private:
    // Declared first: the panes and buttons going away still find them.
    CommandRouter m_router;
    CommandTarget m_commands;
    CommandTarget m_leftFormCommands;

public:
    ST_SplitterWnd m_wndSplitter;
    CSCrollToolBar m_wndToolBar;
    CLeftForm* m_pLeftForm = nullptr;  // pane (0, 0), not owning
    CBookView* m_pBookView = nullptr;  // pane (0, 1), not owning
    CStatusLine* m_pStatusLine = nullptr;  // not owning

protected:
    void closeEvent(QCloseEvent* event) override;
    QMenu* createPopupMenu() override;

private:
    void BuildMenuBar();
    void RegisterCommands();
    bool IsPageShown() const;
    void ActivateOtherPane();
};
