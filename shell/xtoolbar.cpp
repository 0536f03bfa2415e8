/*
 * Lays out a row of buttons, gaps and embedded controls by hand over a tiled picture, and bakes
 * that picture into the button images in place of their transparent colour. m_buttons keeps the
 * ids as given, while m_slots runs parallel to it and records what each place holds now. Because
 * blending happens when the images are loaded and buttons copy their images when made, the ids,
 * image size and background must be set before LoadImages, and LoadImages must run before
 * CreateButtons. Later changes to the background do not reach buttons already made.
 */
#include "shell/xtoolbar.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionToolButton>

#include "platform/commands.h"

namespace {

// A flat toolbar button showing one of three blended images.
class CXToolButton : public QToolButton {
public:
    CXToolButton(QWidget* parent, const QPixmap& normal, const QPixmap& disabled, const QPixmap& hot)
        : QToolButton(parent), m_normal(normal), m_disabled(disabled), m_hot(hot) {
        setAutoRaise(true);
        setFocusPolicy(Qt::NoFocus);
        // Has Qt repaint the button when the mouse enters or leaves, as paintEvent chooses the
        // image by underMouse().
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Draws the whole button without the base class, so no style frame, text or icon appears. A
    // disabled button takes its own image before hover or press is considered, and a pressed one
    // shifts its image by one pixel.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const bool down = isDown();
        const bool hover = underMouse() && isEnabled();
        const QPixmap& image = !isEnabled() ? m_disabled : (hover || down ? m_hot : m_normal);
        const int offset = down ? 1 : 0;
        p.drawPixmap(3 + offset, 3 + offset, image);
        if (hover || down) {
            // Flat buttons show a thin raised edge under the mouse and a sunken one when pressed.
            const QColor light(255, 255, 255, 200), dark(0x8a, 0x74, 0x48, 170);
            const QRect r = rect().adjusted(0, 0, -1, -1);
            p.setPen(down ? dark : light);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(down ? light : dark);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
    }

public:
    void SetImages(const QPixmap& normal, const QPixmap& disabled, const QPixmap& hot) {
        m_normal = normal;
        m_disabled = disabled;
        m_hot = hot;
        update();
    }

private:
    QPixmap m_normal, m_disabled, m_hot;
};

}  // namespace

CXToolBar::CXToolBar(QWidget* parent) : QToolBar(parent) {
    setMovable(false);
    setFloatable(false);
}

bool CXToolBar::LoadToolBar(int resourceId) {
    const std::vector<int>& ids = LoadToolBarResource(resourceId);
    // An empty resource leaves the present buttons as they are.
    if (ids.empty()) return false;
    SetButtons(ids);
    return true;
}

void CXToolBar::SetButtons(const std::vector<int>& ids) {
    // Only command buttons are deleted. A control put in by ReplaceButton has slot id 0, so it is
    // dropped from the slots but stays a child of the toolbar.
    for (SlotTag& slot : m_slots)
        if (slot.id != 0) delete slot.widget;
    m_buttons = ids;
    m_slots.clear();
    // A separator is 6 pixels wide, the same step BlendBackground takes for an id of 0. A button's
    // width stays 0 here because LayOut derives it from the image size.
    for (int id : ids) m_slots.push_back(SlotTag{id, id == 0 ? 6 : 0, nullptr});
    LayOut();
}

void CXToolBar::SetImageSize(int width, int height) {
    m_nImageWidth = width;
    m_nImageHeight = height;
}

void CXToolBar::SetBackgroundBitmap(int bitmapId) {
    SetBackgroundDib(bitmapId, LoadDib(bitmapId));
}

// Keeps the picture twice: as raw pixels for BlendBackground to copy from, and as a brush for
// paintEvent. The height must hold both picture and buttons, so images 24 high need at least 30
// pixels; the image size therefore has to be set first.
void CXToolBar::SetBackgroundDib(int bitmapId, const DibTag& dib) {
    m_nBackgroundId = bitmapId;
    m_background = dib;
    m_brBackground = QBrush(QPixmap::fromImage(ImageFromDib(dib)));
    setFixedHeight(std::max(dib.height, m_nImageHeight + 6));
    update();
}

void CXToolBar::BlendBackground(DibTag& strip, QRgb transparent) const {
    if (m_nBackgroundId == 0) return;
    const QColor face = QApplication::palette().color(QPalette::Button);
    const DibTag& back = m_background;
    const int W = back.width, H = back.height;
    // The key is put in blue, green, red order to match the byte order of the strip's pixels.
    const unsigned char key[3] = {static_cast<unsigned char>(qBlue(transparent)),
                                  static_cast<unsigned char>(qGreen(transparent)),
                                  static_cast<unsigned char>(qRed(transparent))};
    // x follows the left edge of each image as LayOut and the button's 3 pixel inset place it.
    // With images 24 wide and ids a, b, 0, c, the images start at 3, 34 and 71: each button adds
    // 31 and the separator 6.
    int x = 3;
    const int y = 4;
    int k = 0;
    for (int id : m_buttons) {
        if (id == 0) {
            x += 6;
            continue;
        }
        if (k >= m_nImageCount) continue;  // buttons beyond the strip's images
        for (int j = 0; j < m_nImageWidth; ++j) {
            const int column = k * m_nImageWidth + j;
            if (column >= strip.width) break;
            for (int r = 0; r < m_nImageHeight && r < strip.height; ++r) {
                unsigned char* px = strip.Pixel(column, r);
                if (px[0] != key[0] || px[1] != key[1] || px[2] != key[2]) continue;
                // Past the picture's right or bottom edge the pixel takes the palette's button
                // colour; the picture is not repeated here.
                if (x + j < W && r + y < H) {
                    const unsigned char* under = back.Pixel(x + j, r + y);
                    px[0] = under[0];
                    px[1] = under[1];
                    px[2] = under[2];
                } else {
                    px[0] = static_cast<unsigned char>(face.blue());
                    px[1] = static_cast<unsigned char>(face.green());
                    px[2] = static_cast<unsigned char>(face.red());
                }
            }
        }
        x += m_nImageWidth + 7;
        ++k;
    }
}

void CXToolBar::LoadImages(int count, QRgb transparent, int normalId, int disabledId, int hotId) {
    Q_ASSERT(count > 0);
    // Must be set before makeList runs, because BlendBackground stops replacing pixels at this
    // count.
    m_nImageCount = count;
    auto makeList = [&](int stripId) {
        std::vector<QPixmap> list;
        DibTag strip = LoadDib(stripId);
        BlendBackground(strip, transparent);
        const QImage image = ImageFromDib(strip);
        for (int k = 0; k < count; ++k)
            list.push_back(
                QPixmap::fromImage(image.copy(k * m_nImageWidth, 0, m_nImageWidth, m_nImageHeight)));
        return list;
    };
    m_imlNormal = makeList(normalId);
    m_imlDisabled = makeList(disabledId);
    m_imlHot = makeList(hotId);
}

QPixmap CXToolBar::ButtonImage(int index, QIcon::Mode mode) const {
    const std::vector<QPixmap>& list =
        mode == QIcon::Disabled ? m_imlDisabled : (mode == QIcon::Active ? m_imlHot : m_imlNormal);
    // An index outside the list gives a null pixmap, so a button beyond the strip is made without
    // a picture until SetButtonImages supplies one.
    return index >= 0 && index < static_cast<int>(list.size()) ? list[index] : QPixmap();
}

// Changes only the slot and leaves m_buttons alone, so the buttons after it keep their image
// numbers. A button already made for the slot is deleted. Qt hides a widget when it moves to a new
// parent and nothing here shows it again, so that is left to the caller.
int CXToolBar::ReplaceButton(int id, int from, int width, QWidget* widget) {
    for (int i = std::max(0, from); i < static_cast<int>(m_slots.size()); ++i) {
        if (m_slots[i].id != id) continue;
        delete m_slots[i].widget;
        m_slots[i] = SlotTag{0, width, widget};
        if (widget) widget->setParent(this);
        LayOut();
        return i;
    }
    return -1;
}

void CXToolBar::CreateButtons(CommandRouter& router) {
    int k = 0;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        SlotTag& slot = m_slots[i];
        if (m_buttons[i] == 0) continue;
        // Every nonzero original id uses up an image, even if its slot now holds a control. With
        // ids 10, 0, 11, 12 and 11 replaced, 12 still gets image 2.
        const int image = k++;
        if (slot.id == 0 || slot.widget) continue;  // turned into a control's slot, or made already
        auto* button =
            new CXToolButton(this, ButtonImage(image, QIcon::Normal), ButtonImage(image, QIcon::Disabled),
                             ButtonImage(image, QIcon::Active));
        button->setDefaultAction(router.Action(slot.id));
        button->setObjectName(QString::number(slot.id));
        slot.widget = button;
        button->show();
    }
    LayOut();
}

// The id must not be 0: slots with a nonzero id hold only widgets made by CreateButtons, which is
// what makes the cast valid, while slots with id 0 may hold other controls.
bool CXToolBar::SetButtonImages(int id, const QPixmap& normal, const QPixmap& disabled, const QPixmap& hot) {
    for (const SlotTag& slot : m_slots) {
        if (slot.id != id || !slot.widget) continue;
        static_cast<CXToolButton*>(slot.widget)->SetImages(normal, disabled, hot);
        return true;
    }
    return false;
}

// A button not made yet still takes up its width, so positions do not shift once CreateButtons
// runs. Controls are centred vertically and cut to the toolbar's height, which is why resizeEvent
// calls this again.
void CXToolBar::LayOut() {
    const int buttonWidth = m_nImageWidth + 7, buttonHeight = m_nImageHeight + 6;
    int left = 0;
    for (const SlotTag& slot : m_slots) {
        if (slot.id != 0) {
            if (slot.widget) slot.widget->setGeometry(left, 0, buttonWidth, buttonHeight);
            left += buttonWidth;
            continue;
        }
        if (slot.widget) {
            const int h = std::min(height(), slot.widget->sizeHint().height());
            slot.widget->setGeometry(left, (height() - h) / 2, slot.width, h);
        }
        left += slot.width;
    }
    m_nContentWidth = left;
}

QSize CXToolBar::sizeHint() const { return QSize(m_nContentWidth, height()); }

void CXToolBar::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    if (m_nBackgroundId == 0) {
        p.fillRect(event->rect(), palette().color(QPalette::Button));
        return;
    }
    // The picture tiles from the toolbar's own origin, as the button images expect.
    p.setBrushOrigin(0, 0);
    p.fillRect(event->rect(), m_brBackground);
}

void CXToolBar::resizeEvent(QResizeEvent* event) {
    QToolBar::resizeEvent(event);
    LayOut();
}
