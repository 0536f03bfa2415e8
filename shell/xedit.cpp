#include "shell/xedit.h"

#include "res/resources.h"

CXEdit::CXEdit(QWidget* parent) : QLineEdit(parent) {}

void CXEdit::SetBackgroundBitmap(int bitmapId) {
    m_nBackgroundId = bitmapId;
    m_brBackground = QBrush(QPixmap::fromImage(LoadResBitmap(bitmapId)));
    ApplyBackground();
}

void CXEdit::ApplyBackground() {
    if (m_nBackgroundId == 0) return;
    // The text sits on the picture; the tiles line up with those of the bar around the box.
    QBrush brush = m_brBackground;
    brush.setTransform(QTransform::fromTranslate(-x(), -y()));
    QPalette pal = palette();
    pal.setBrush(QPalette::Base, brush);
    pal.setBrush(QPalette::Window, brush);
    pal.setColor(QPalette::Text, QColor(0x3a, 0x2c, 0x18));
    setPalette(pal);
}

void CXEdit::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    ApplyBackground();
}
