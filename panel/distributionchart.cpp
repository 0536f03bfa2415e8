/*
 * Draws how the hits of a search spread over one level of the catalogue and lets the user go down
 * and up its branches. The chart holds the distribution and the list of bars shown; the inner
 * widget reads both from it to paint and to find the row under the mouse. A click passes through
 * ChooseBar, which sends out the search range and opens the branch if it has children. ShowBranch
 * refills the data, then tells the inner widget to lay itself out anew.
 */
#include "panel/distributionchart.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "catalog/contentsmodel.h"
#include "platform/trace.h"

namespace {

constexpr int kRowHeight = 22;
constexpr int kMargin = 6;
const QColor kBarColour(0x4A, 0x78, 0xB5);
const QColor kHoverColour(0x2B, 0x55, 0x8E);

QString FromU16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

}  // namespace

// The bars themselves, drawn and clicked; the chart around them knows the data.
class CDistributionBars : public QWidget {
public:
    explicit CDistributionBars(CDistributionChart* chart) : QWidget(nullptr), m_chart(chart) {
        setObjectName(QStringLiteral("distribution-bars"));
        setMouseTracking(true);
        setBackgroundRole(QPalette::Base);
        setAutoFillBackground(true);
    }

    // Must be called after the chart's data is replaced. The hovered row is forgotten, since its
    // number may now mean another bar. The minimum height makes the scroll area scroll: 10 bars
    // need 10 * 22 + 12 = 232 pixels.
    void Changed() {
        m_hover = -1;
        m_tracePaint = trace::Enabled();
        setMinimumHeight(int(m_chart->ShownBars().size()) * kRowHeight + 2 * kMargin);
        update();
    }

    // The widest name shown, but at most a third of the width or 80 pixels, whichever is more,
    // plus a gap of 8. At width 900 a name of 350 gives 308, one of 120 gives 128.
    int NameWidth() const {
        int widest = 0;
        for (size_t i : m_chart->ShownBars())
            widest = std::max(widest, fontMetrics().horizontalAdvance(FromU16(m_chart->Distribution().bars[i].name)));
        return std::min(widest, std::max(80, width() / 3)) + 8;
    }
    int LabelWidth() const { return fontMetrics().horizontalAdvance(QStringLiteral("000,000 箇所（00,000頁）")); }

    QRect RowRect(int shown) const { return QRect(0, kMargin + shown * kRowHeight, width(), kRowHeight); }

    // The bar's own rectangle, its length by hits against the largest.
    QRect BarRect(int shown) const {
        const auto& bars = m_chart->Distribution().bars;
        // Starts at 1 so that the division below never has a zero divisor.
        uint64_t most = 1;
        for (size_t i : m_chart->ShownBars()) most = std::max(most, bars[i].hits);
        const int left = kMargin + NameWidth();
        const int room = std::max(10, width() - left - LabelWidth() - 2 * kMargin);
        const uint64_t hits = bars[m_chart->ShownBars()[size_t(shown)]].hits;
        // With 200 hits at most and 400 pixels of room, 50 hits give a bar of 100. At least 2
        // pixels are kept so that a tiny share still shows.
        const int length = std::max(2, int(double(hits) / double(most) * room));
        const QRect row = RowRect(shown);
        return QRect(left, row.top() + 3, length, kRowHeight - 6);
    }

    int RowAt(QPoint point) const {
        // Needed because integer division rounds toward zero: y = 0 would give (0 - 6) / 22 = 0
        // and count the margin as the first row.
        if (point.y() < kMargin) return -1;
        const int row = (point.y() - kMargin) / kRowHeight;
        return row < int(m_chart->ShownBars().size()) ? row : -1;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto& bars = m_chart->Distribution().bars;
        const int nameWidth = NameWidth();
        for (int row = 0; row < int(m_chart->ShownBars().size()); ++row) {
            const DistributionBar& bar = bars[m_chart->ShownBars()[size_t(row)]];
            const QRect line = RowRect(row);
            const QRect name(kMargin, line.top(), nameWidth - 6, line.height());
            p.setPen(palette().color(QPalette::Text));
            p.drawText(name, Qt::AlignRight | Qt::AlignVCenter,
                       fontMetrics().elidedText(FromU16(bar.name), Qt::ElideRight, name.width()));
            const QRect rect = BarRect(row);
            p.fillRect(rect, row == m_hover ? kHoverColour : kBarColour);
            p.drawText(QRect(rect.right() + 6, line.top(), LabelWidth() + kMargin, line.height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("%L1 箇所（%L2頁）").arg(bar.hits).arg(bar.pages));
        }
        if (m_tracePaint) {
            m_tracePaint = false;
            trace::Mark("chart-painted", QString::number(m_chart->ShownBars().size()));
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const int row = RowAt(event->position().toPoint());
        if (row != m_hover) {
            m_hover = row;
            setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
            if (row >= 0) {
                const DistributionBar& bar = m_chart->Distribution().bars[m_chart->ShownBars()[size_t(row)]];
                setToolTip(QStringLiteral("%1：%L2 箇所、%L3 頁（全 %L4 頁）\nクリックで検索範囲にします")
                               .arg(FromU16(bar.name))
                               .arg(bar.hits)
                               .arg(bar.pages)
                               .arg(bar.catalogPages));
            } else {
                setToolTip({});
            }
            update();
        }
    }
    void leaveEvent(QEvent*) override {
        // Also makes a return to the same row count as a change, so that it is highlighted again.
        m_hover = -1;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        const int row = RowAt(event->position().toPoint());
        if (row >= 0) m_chart->ChooseBar(row);
    }

private:
    CDistributionChart* m_chart;
    int m_hover = -1;
    bool m_tracePaint = false;
};

CDistributionChart::CDistributionChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("distribution"));
    m_up = new QToolButton(this);
    m_up->setText(QStringLiteral("↑ 上へ"));
    m_up->setToolTip(QStringLiteral("一つ上の階層の分布に戻ります（検索範囲も、その階層に入る前のものに戻ります）"));
    m_up->setEnabled(false);
    m_path = new QLabel(this);
    m_path->setObjectName(QStringLiteral("distribution-path"));
    m_bars = new CDistributionBars(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    // The scroll area takes ownership of the bars, which were made without a parent.
    m_scroll->setWidget(m_bars);
    auto* top = new QHBoxLayout;
    top->addWidget(m_up);
    top->addWidget(m_path, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addWidget(m_scroll, 1);
    connect(m_up, &QToolButton::clicked, this, &CDistributionChart::ShowParent);
    UpdatePath();
}

QWidget* CDistributionChart::Bars() const {
    return m_bars;
}

void CDistributionChart::SetSource(const CContentsModel* catalog, const ResultSourceTag& source) {
    m_catalog = catalog;
    m_source = source;
    // Ranges remembered for the previous result must not come back through ShowParent.
    m_rangesAbove.clear();
    ShowBranch(catalog ? catalog->Root() : nullptr);
}

// Bars without hits stay in m_distribution but are left out of m_shown, which holds indices: hits
// of 5, 0, 3 give {0, 2}, so row 1 is bar 2. A null parent or missing results leave the chart
// empty.
void CDistributionChart::ShowBranch(const ContentsNodeTag* parent) {
    m_parent = parent;
    m_distribution = {};
    m_shown.clear();
    if (parent && m_source.results) m_distribution = DistributeHits(*parent, *m_source.results);
    for (size_t i = 0; i < m_distribution.bars.size(); ++i) {
        if (m_distribution.bars[i].hits > 0) m_shown.push_back(i);
    }
    m_bars->Changed();
    m_scroll->verticalScrollBar()->setValue(0);
    UpdatePath();
    trace::Mark("chart-filled", QString::number(m_shown.size()));
}

void CDistributionChart::UpdatePath() {
    QStringList path;
    // Climbs from the shown branch and stops before the root, which has no parent and is named by
    // the fixed first entry instead.
    for (const ContentsNodeTag* node = m_parent; node && node->parent; node = node->parent)
        path.prepend(FromU16(node->name));
    path.prepend(QStringLiteral("全体"));
    QString text = path.join(QStringLiteral(" ＞ "));
    if (m_source.IsEmpty()) {
        text = QStringLiteral("検索すると、該当箇所の分布がここに出ます。");
    } else {
        const size_t empty = m_distribution.bars.size() - m_shown.size();
        if (empty > 0) text += QStringLiteral("　（該当のないもの %L1）").arg(empty);
    }
    m_path->setText(text);
    m_up->setEnabled(m_parent && m_parent->parent);
}

QRect CDistributionChart::BarRect(int shown) const {
    if (shown < 0 || shown >= int(m_shown.size())) return {};
    return m_bars->BarRect(shown);
}

int CDistributionChart::BarAt(QPoint point) const {
    return m_bars->RowAt(point);
}

// The record is copied out because ShowBranch replaces the bars. The current range is read before
// rangeChosen, whose receiver may change it, and is kept only when going down a level. An entry
// without children sends its range and leaves the chart where it is.
void CDistributionChart::ChooseBar(int shown) {
    if (shown < 0 || shown >= int(m_shown.size()) || !m_catalog) return;
    const DistributionBar& bar = m_distribution.bars[m_shown[size_t(shown)]];
    const uint32_t record = bar.record;
    const ContentsNodeTag* node = m_catalog->NodeForRecord(record);
    const bool down = node && !node->children.empty();
    if (down && m_rangeReader) m_rangesAbove.push_back(m_rangeReader());
    emit rangeChosen(record);
    if (down) ShowBranch(node);
}

// Takes back the range saved on the way down and sends it before showing the level above. If none
// was saved, as when no range reader is set, only the chart moves up.
void CDistributionChart::ShowParent() {
    if (!m_parent || !m_parent->parent) return;
    if (!m_rangesAbove.empty()) {
        const uint32_t range = m_rangesAbove.back();
        m_rangesAbove.pop_back();
        emit rangeChosen(range);
    }
    ShowBranch(m_parent->parent);
}
