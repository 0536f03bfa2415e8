/*
 * Turns a Qt slider's actions into scroll codes with positions, sent through hScroll, and paints
 * the slider over a tiled picture. Steps, page jumps and drags are reported while they happen.
 * Releasing the left button or a navigation key then sends the end code, so a listener can tell
 * passing positions from the one settled on.
 */
#include "shell/xsliderctrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "res/resources.h"

CXSliderCtrl::CXSliderCtrl(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, 0);
    setTickPosition(QSlider::TicksBelow);
    setFocusPolicy(Qt::StrongFocus);
    setPageStep(10);
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        static const int codes[] = {
            -1,          SB_LINEDOWN_CODE, SB_LINEUP_CODE,    SB_PAGEDOWN_CODE, SB_PAGEUP_CODE,
            SB_TOP_CODE, SB_BOTTOM_CODE,   SB_THUMBTRACK_CODE};
        if (action <= 0 || action > 7) return;
        // Qt emits actionTriggered after moving sliderPosition but before updating value, so
        // value() would still be the old position here. Action 1, a single step forward, picks
        // codes[1], SB_LINEDOWN_CODE.
        emit hScroll(codes[action], sliderPosition());
    });
    // The value tooltip follows the thumb while it is dragged.
    connect(this, &QAbstractSlider::sliderMoved, this, [this](int pos) {
        QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), QString::number(pos), this);
    });
}

void CXSliderCtrl::SetBackgroundBitmap(int bitmapId) {
    m_nBackgroundId = bitmapId;
    m_brBackground = QBrush(QPixmap::fromImage(LoadResBitmap(bitmapId)));
    update();
}

// For 1 to 301 the tick interval is 300 / 30 = 10. For 1 to 20 the division gives 0 and is raised
// to 1, because Qt takes 0 as leave to choose an interval itself.
void CXSliderCtrl::SetRange(int low, int high, bool redraw) {
    setRange(low, high);
    // Ticks stay readable on long volumes: about thirty of them at most.
    setTickInterval(std::max(1, (high - low) / 30));
    if (redraw) update();
}

void CXSliderCtrl::paintEvent(QPaintEvent* event) {
    // The inner block ends p before the base class opens its own painter, since a widget takes one
    // active painter at a time.
    if (m_nBackgroundId != 0) {
        QPainter p(this);
        // Tiles line up with those of the bar around the slider.
        p.setBrushOrigin(-x(), -y());
        p.fillRect(rect(), m_brBackground);
    }
    QSlider::paintEvent(event);
}

void CXSliderCtrl::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit hScroll(SB_ENDSCROLL_CODE, value());
}

void CXSliderCtrl::keyReleaseEvent(QKeyEvent* event) {
    QSlider::keyReleaseEvent(event);
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // A held key also sends auto-repeat releases; the real one alone ends the scroll.
            if (!event->isAutoRepeat()) emit hScroll(SB_ENDSCROLL_CODE, value());
            break;
        default:
            break;
    }
}
