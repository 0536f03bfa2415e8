// Where a search result lies in the collection: one bar per category with its
// hits and pages, and after a click on a bar one per book of that category (and
// so on down). A click on a bar also makes that branch the search range.
// Plain QPainter: a few dozen labelled bars need no chart library.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "catalog/hitdistribution.h"
#include "panel/resultsource.h"

class CContentsModel;
class QLabel;
class QScrollArea;
class QToolButton;
class CDistributionBars;

class CDistributionChart : public QWidget {
    Q_OBJECT
public:
    explicit CDistributionChart(QWidget* parent = nullptr);

    // The result over the catalog's categories.
    void SetSource(const CContentsModel* catalog, const ResultSourceTag& source);
    // The bars of the node's children (the catalog's root: the categories).
    void ShowBranch(const ContentsNodeTag* parent);
    const ContentsNodeTag* Branch() const { return m_parent; }
    const HitDistribution& Distribution() const { return m_distribution; }
    // The bars drawn: those with hits, in catalog order (indexes into Distribution().bars).
    const std::vector<size_t>& ShownBars() const { return m_shown; }
    // Where the shown bar stands in the bars' widget, and which one a point there hits (-1: none).
    QRect BarRect(int shown) const;
    int BarAt(QPoint point) const;
    QWidget* Bars() const;
    // A click on a shown bar: its branch becomes the range and, if it has branches, is opened.
    void ChooseBar(int shown);
    // One level up; the range goes back to what it was when that level was left.
    void ShowParent();
    // Where the chart reads the search range in force (a record number), so that
    // going up can give it back.
    void SetRangeReader(std::function<uint32_t()> reader) { m_rangeReader = std::move(reader); }

signals:
    void rangeChosen(quint32 record);

private:
    void UpdatePath();

    const CContentsModel* m_catalog = nullptr;
    ResultSourceTag m_source;
    const ContentsNodeTag* m_parent = nullptr;
    HitDistribution m_distribution;
    std::vector<size_t> m_shown;
    std::function<uint32_t()> m_rangeReader;
    std::vector<uint32_t> m_rangesAbove;  // the range when each level below the top was entered
    QToolButton* m_up = nullptr;
    QLabel* m_path = nullptr;
    QScrollArea* m_scroll = nullptr;
    CDistributionBars* m_bars = nullptr;
};
