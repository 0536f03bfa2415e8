// What the reader remembers, wired into the window: the history of pages shown (back and
// forward), the search history offered by the keyword field, bookmarks, citations, the
// text size, going to a page by number, reading on past a page or a volume, the session
// restored at start, and opening another collection.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include "platform/collectionstate.h"
#include "platform/pagehistory.h"
#include "platform/recentcollections.h"
#include "platform/textzoom.h"

class CBookView;
class CLeftForm;
class CMainFrame;
class CommandTarget;
class QMenu;
class QPushButton;
class QWidget;

class CReaderState : public QObject {
    Q_OBJECT
public:
    // After the frame's panes exist; stateRoot for tests (empty: the per-user folder).
    explicit CReaderState(CMainFrame* frame, const QString& stateRoot = QString());
    ~CReaderState() override;

    // The commands of this class join the frame's.
    void RegisterCommands(CommandTarget& commands);
    // Once the panes had their first update: the collection's state is read and,
    // unless --fresh, the last session restored (once the keyword field takes keys).
    void Start(bool restoreSession);
    // Written when the window closes and before another collection opens.
    void SaveSession();
    // Mouse back / forward buttons, Backspace, Page Down / Up in the book view, Down
    // in the keyword field; true when the event was taken.
    bool PreTranslate(QObject* target, QEvent* event);

    // History.
    bool CanGoBack() const { return m_history.CanGoBack(); }
    bool CanGoForward() const { return m_history.CanGoForward(); }
    void GoBack();
    void GoForward();
    const CPageHistory& History() const { return m_history; }

    // Text size.
    const CTextZoom& Zoom() const { return m_zoom; }
    void ZoomLarger();
    void ZoomSmaller();
    void ZoomReset();

    // Go to page: the dialog, and what it does.
    void OnGoToPage();
    bool GoToPage(int page);

    // Bookmarks.
    CCollectionState& State() { return m_state; }
    // Adds the page shown with the note, or changes the note of its bookmark.
    bool AddBookmark(const QString& note);
    void OnAddBookmark();
    void OnBookmarkList();
    // Shows a bookmark's page (as a contents page).
    bool OpenBookmark(const QString& id);
    bool ExportBookmarks(const QString& file);
    // The import's message is shown; true when the file was read.
    bool ImportBookmarks(const QString& file);

    // Citations: the text 出典のコピー puts on the clipboard; empty when no page is shown.
    QString CitationOfShownPage() const;
    // Asynchronous: the page is asked for its text; copied() follows.
    void OnCopyWithCitation();
    void OnCopyCitation();
    // The page's whole text, notes in parentheses, held to the copy rule.
    void OnCopyPage();

    // Search history: the menu the keyword field offers, and a search chosen from it.
    QMenu* SearchHistoryMenu();
    void ShowSearchHistoryMenu();
    void RunSearch(const SearchQueryTag& query);

    // Reading on: at the last page of a volume, the offer to go on into the next one.
    void OfferNextVolume();
    bool IsNextVolumeOffered() const;
    void AcceptNextVolume();

    // Other collections: false (with the message, the current one staying open) when
    // the folder is not a collection.
    bool OpenCollection(const QString& folder);
    void OnOpenCollection();
    const CRecentCollections& Recent() const { return m_recent; }
    // The 最近のコレクション submenu of the ファイル menu.
    QMenu* RecentMenu() const { return m_pRecentMenu; }

signals:
    // The clipboard holds what 出典付きでコピー or 頁全体をコピー put there.
    void copied();

private:
    CLeftForm* Panel() const;
    CBookView* View() const;
    // The page shown as a step of the history; none while no page is shown.
    std::optional<PageVisitTag> ShownVisit() const;
    // Shows a remembered page; false (with a message) when it cannot be.
    bool ShowVisit(const PageVisitTag& visit);
    // A step of the history shown again.
    void ShowStep(const PageVisitTag& visit);
    void OnPageShown();
    void OnSearchRan();
    void RestoreSession();
    void OpenState();
    void ShowStateMessages();
    void ApplyZoom();
    void SaveZoom();
    void FillRecentMenu();
    void AddRecent(const QString& folder);
    void ShowStatus(const QString& text);

    CMainFrame* m_pFrame;
    CCollectionState m_state;
    CPageHistory m_history;
    CTextZoom m_zoom;
    CRecentCollections m_recent;
    bool m_bRestoring = false;
    bool m_bRestoringSearch = false;  // the restored session's search has not ended yet
    bool m_bStepping = false;  // going back or forward: the step is shown, not added
    QPointer<QMenu> m_pSearchMenu;
    QMenu* m_pRecentMenu = nullptr;
    QWidget* m_pOffer = nullptr;  // in the status line: 次の巻へ進む
    QPushButton* m_pOfferButton = nullptr;
    bool m_bOffered = false;
    uint32_t m_offeredEntry = 0;  // the last page of a volume, where the offer stands
};
