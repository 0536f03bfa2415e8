/*
 * Draws a button from a bitmap of four images side by side. LoadBitmap works out the size of one
 * image and fits the button to it; paintEvent then copies the image that CurrentImage picks from
 * the button's state, with the enter and leave events keeping the hover flag up to date.
 */
#include "panel/tooltipresourcebutton.h"

#include <QPainter>

#include "res/resources.h"

CToolTipResourceButton::CToolTipResourceButton(QWidget* parent) : CToolTipButton(parent) {
    setAttribute(Qt::WA_Hover);
    setFlat(true);
}

bool CToolTipResourceButton::LoadBitmap(int bitmapId) {
    // The picture's standard grey shades take the colours of the current theme.
    QImage image = LoadResBitmap(bitmapId).convertToFormat(QImage::Format_RGB32);
    const QPalette pal = palette();
    const std::pair<QRgb, QRgb> shades[] = {
        {qRgb(0, 0, 0), pal.color(QPalette::ButtonText).rgb()},
        {qRgb(128, 128, 128), pal.color(QPalette::Dark).rgb()},
        {qRgb(192, 192, 192), pal.color(QPalette::Button).rgb()},
        {qRgb(255, 255, 255), pal.color(QPalette::Light).rgb()},
    };
    for (int y = 0; y < image.height(); ++y) {
        // Format_RGB32 holds one QRgb per pixel, which this cast relies on.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            for (const auto& [from, to] : shades)
                if ((line[x] & 0xFFFFFF) == (from & 0xFFFFFF)) {
                    line[x] = to;
                    // One change per pixel: a theme colour may itself equal a shade further down.
                    break;
                }
    }
    return LoadBitmap(QPixmap::fromImage(image));
}

bool CToolTipResourceButton::LoadBitmap(const QPixmap& bitmap) {
    m_bitmap = bitmap;
    m_nHeight = bitmap.height();
    // A bitmap 64 wide gives images of 16; hover, image 2, starts at x = 32.
    m_nWidth = bitmap.width() / 4;
    const QPoint where = pos();
    setFixedSize(m_nWidth, m_nHeight);
    move(where);
    raise();
    update();
    return true;
}

int CToolTipResourceButton::CurrentImage() const {
    // Checked first, so disabled wins over pressed, and pressed over hover.
    if (!isEnabled()) return 3;
    if (isDown()) return 1;
    if (m_bHover) return 2;
    return 0;
}

void CToolTipResourceButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, m_bitmap, CurrentImage() * m_nWidth, 0, m_nWidth, m_nHeight);
}

void CToolTipResourceButton::enterEvent(QEnterEvent* event) {
    // The mouse resting on the button shows the hover image at once.
    m_bTracking = true;
    m_bHover = true;
    update();
    CToolTipButton::enterEvent(event);
}

void CToolTipResourceButton::leaveEvent(QEvent* event) {
    m_bTracking = false;
    m_bHover = false;
    update();
    CToolTipButton::leaveEvent(event);
}
