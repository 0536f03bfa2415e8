// The result views under the panes: the concordance (用例) and the distribution
// (分布) of the panel's current result, and its export. They follow the panel's
// searches and sort orders and ask it to show pages and set the range.
#pragma once

#include <QTabWidget>

class CConcordanceView;
class CDistributionChart;
class CLeftForm;

class CResultViews : public QTabWidget {
    Q_OBJECT
public:
    enum { kTabConcordance = 0, kTabDistribution = 1 };

    explicit CResultViews(CLeftForm* panel, QWidget* parent = nullptr);

    CConcordanceView& Concordance() const { return *m_concordance; }
    CDistributionChart& Distribution() const { return *m_distribution; }
    bool HasResult() const;
    // Asks for a file and writes the result into it, the window working on meanwhile.
    void ExportResults();
    // Copies the concordance lines chosen; false when there are none.
    bool CopySelection();
    bool CanCopy() const;

signals:
    // A line for the status bar (the export's outcome).
    void statusMessage(const QString& text);

private:
    void Refresh();
    // For the end-to-end run: where the things it clicks are on the screen.
    void TraceLayout();

    CLeftForm* m_panel;
    CConcordanceView* m_concordance = nullptr;
    CDistributionChart* m_distribution = nullptr;
};
