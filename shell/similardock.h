// 類似箇所: the parallel passages of the selection (or of the page shown) in the
// search range, found in the background and listed best first, each with the
// two passages aligned; a click opens the page with the matching stretch marked.
#pragma once

#include <QDockWidget>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "similar/similarpassages.h"

class CIndex;
class CLeftForm;
class CMainFrame;
class QLabel;
class QPushButton;
class QTreeWidget;

// The two passages of a match as two lines of rich text, column under column,
// the differences coloured (variant forms blue, other characters and those
// left out or added red, a note's characters in the note colour).
QString AlignmentHtml(const SimilarMatch& match);

class CSimilarDock : public QDockWidget {
    Q_OBJECT
public:
    // The dock and the command 類似箇所を探す (編集 menu, Ctrl+Shift+F, the page's
    // right-click menu), wired to the frame's panes.
    static CSimilarDock* Install(CMainFrame& frame);

    CSimilarDock(CLeftForm* panel, QWidget* parent = nullptr);
    ~CSimilarDock() override;

    // Searches the passage: the selection when it holds at least
    // kMinPassageChars characters that count, else the whole page shown. The
    // page it comes from is left out. A search still running is stopped first.
    void FindSimilar(const QString& selection);
    bool CanFind() const;
    bool IsRunning() const { return m_running; }
    void Stop();

    const std::vector<SimilarMatch>& Matches() const { return m_matches; }
    QTreeWidget* List() const { return m_pList; }
    // Opens the page of match row with its stretch marked; false when it cannot be shown.
    bool OpenMatch(int row);

signals:
    // A search has ended and the list shows its places.
    void searchFinished();

private:
    struct Job;
    void Show(const SimilarResult& result, const QString& passage, double seconds);
    void Join();

    CLeftForm* m_pPanel;
    QLabel* m_pSummary;
    QPushButton* m_pStop;
    QTreeWidget* m_pList;
    std::vector<SimilarMatch> m_matches;
    bool m_running = false;
    // The searches' own index on the whole text, used by one search at a time.
    std::unique_ptr<CIndex> m_pIndex;
    QString m_indexFolder;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::thread m_worker;
};
