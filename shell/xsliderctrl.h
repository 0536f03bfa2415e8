// A slider painted on the toolbar's background picture.
#pragma once

#include <QSlider>

class CXSliderCtrl : public QSlider {
    Q_OBJECT
public:
    explicit CXSliderCtrl(QWidget* parent = nullptr);
    void SetBackgroundBitmap(int bitmapId);
    // Range with redraw, as the page bar sets it for a volume.
    void SetRange(int low, int high, bool redraw = true);
    void SetPos(int pos) { setValue(pos); }
    int GetPos() const { return value(); }

    int m_nBackgroundId = 0;
    QBrush m_brBackground;

signals:
    // Scroll notifications: code 8 ends a scroll action (button or key released).
    void hScroll(int code, int pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

// Scroll notification codes of the slider.
inline constexpr int SB_LINEUP_CODE = 0;
inline constexpr int SB_LINEDOWN_CODE = 1;
inline constexpr int SB_PAGEUP_CODE = 2;
inline constexpr int SB_PAGEDOWN_CODE = 3;
inline constexpr int SB_THUMBPOSITION_CODE = 4;
inline constexpr int SB_THUMBTRACK_CODE = 5;
inline constexpr int SB_TOP_CODE = 6;
inline constexpr int SB_BOTTOM_CODE = 7;
inline constexpr int SB_ENDSCROLL_CODE = 8;
