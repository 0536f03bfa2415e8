// A button drawn from one bitmap of four images: normal, pressed, hover, disabled.
#pragma once

#include <QPixmap>

#include "panel/tooltipbutton.h"

class CToolTipResourceButton : public CToolTipButton {
    Q_OBJECT
public:
    explicit CToolTipResourceButton(QWidget* parent = nullptr);
    // Loads the bitmap and sizes the button to one image; true.
    bool LoadBitmap(int bitmapId);
    bool LoadBitmap(const QPixmap& bitmap);
    // 0 normal, 1 pressed, 2 hover, 3 disabled: the image DrawItem shows now.
    int CurrentImage() const;

    QPixmap m_bitmap;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bHover = false;
    bool m_bTracking = false;

protected:
    void paintEvent(QPaintEvent* event) override;  // DrawItem
    void enterEvent(QEnterEvent* event) override;  // mouse move + hover
    void leaveEvent(QEvent* event) override;
};
