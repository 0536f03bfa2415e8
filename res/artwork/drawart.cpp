// Draws the program's artwork: toolbar background and button strips, tree and paging
// bitmaps, the About picture, icons and the slider cursor. Bitmaps are 24-bit BMP
// (bottom row first, rows of exactly 3 * width bytes: every width here is a multiple of 4).
//   quvo-drawart OUTDIR [ICON_SIZE...]   (ICON_SIZE: also quvo-SIZE.png for the icon theme)
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <cmath>
#include <functional>

namespace {

// Stands for "transparent" in the toolbar strips and tree images. The match is by exact colour, so
// no drawn pixel may have this value by accident, and no edge may be blended with it.
const QColor kMagenta(255, 0, 255);
const QColor kInk(0x2b, 0x3a, 0x67);   // indigo of the book covers
const QColor kSeal(0xc0, 0x39, 0x2b);  // vermilion of the seals
const QColor kPaper(0xfb, 0xf6, 0xe9);
const QColor kSilver(192, 192, 192);  // the standard face shade, mapped to the theme's when loaded
// The output folder, set once by main before anything is saved; SaveBmp builds its paths from it.
QString g_out;

// Converting to RGB888 gives the 24-bit pixels and drops alpha. Transparency cannot survive this
// step, so callers pass images that are already opaque, with magenta or silver where the
// background should show.
bool SaveBmp(const QImage& image, const QString& name) {
    return image.convertToFormat(QImage::Format_RGB888).save(g_out + "/" + name, "BMP");
}

// ---------------------------------------------------------------- toolbar background 171

QImage ToolbarBackground() {
    const int w = 600, h = 47;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0.0, QColor(0xfd, 0xfa, 0xf2));
    g.setColorAt(0.55, QColor(0xf3, 0xeb, 0xd8));
    g.setColorAt(1.0, QColor(0xe6, 0xda, 0xbd));
    p.fillRect(img.rect(), g);
    // Paper fibres, wrapped at the right edge so that the picture tiles without a seam.
    QRandomGenerator rng(171);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 140; ++i) {
        const double x = rng.bounded(w), y = rng.bounded(h), len = 6 + rng.bounded(22);
        const double dy = (rng.bounded(100) - 50) / 50.0;
        QColor c = (i % 3) ? QColor(0xa8, 0x8f, 0x5e, 22) : QColor(255, 255, 255, 60);
        p.setPen(QPen(c, 0.8));
        // Each fibre is drawn twice, the second time 600 columns to the left. One that starts at x
        // = 590 with length 20 ends at 610; its copy runs from -10 to 10 and supplies the 10
        // columns cut off at the right.
        for (int shift : {0, -w}) p.drawLine(QPointF(x + shift, y), QPointF(x + shift + len, y + dy));
    }
    // The edge lines are one pixel high and must stay crisp, so antialiasing goes off before they
    // are drawn. They come after the fibres, which would otherwise cross them.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(255, 255, 255, 200));
    p.drawLine(0, 0, w, 0);
    p.setPen(QColor(0xc4, 0xb2, 0x86));
    p.drawLine(0, h - 1, w, h - 1);
    p.setPen(QColor(0xd9, 0xca, 0xa3));
    p.drawLine(0, h - 2, w, h - 2);
    return img;
}

// ---------------------------------------------------------------- toolbar icons

using IconPainter = std::function<void(QPainter&, bool hot)>;

// This and the other drawing helpers leave their pen and brush set on the painter. An icon that
// fills a bare shape afterwards has to set Qt::NoPen itself, or the shape gets the outline of the
// page before it.
void Page(QPainter& p, const QRectF& r, const QColor& fill = kPaper) {
    p.setPen(QPen(QColor(0x6b, 0x5a, 0x3c), 1.2));
    p.setBrush(fill);
    p.drawRoundedRect(r, 1.5, 1.5);
}

void Lines(QPainter& p, const QRectF& r, int count, const QColor& c) {
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < count; ++i) {
        // Spreads the lines evenly from 4 below the top to 4 above the bottom. For a rect with top
        // 6, height 28 and count 6 the step is 20 / 5 = 4, giving y = 10, 14, 18, 22, 26, 30. The
        // max keeps a count of 1 from dividing by zero; its single line lies at the top.
        const double y = r.top() + 4 + i * (r.height() - 8) / std::max(1, count - 1);
        // Every third line ends 5 short, like the last line of a paragraph.
        p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 4 - (i % 3 == 2 ? 5 : 0), y));
    }
}

void Arrow(QPainter& p, QPointF tip, double dir, double size, const QColor& c) {
    // A filled triangle pointing along dir (radians).
    QPolygonF tri;
    const double back = size, half = size * 0.62;
    // d points along the arrow and n across it. As y grows downwards, dir 0 points right, M_PI
    // left, -M_PI / 2 up and M_PI / 2 down. A tip at (36, 20) with dir 0 and size 12 has its back
    // corners at (24, 27.44) and (24, 12.56).
    const QPointF d(std::cos(dir), std::sin(dir)), n(-d.y(), d.x());
    tri << tip << tip - d * back + n * half << tip - d * back - n * half;
    p.setPen(QPen(c.darker(130), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c);
    p.drawPolygon(tri);
}

void Book(QPainter& p, const QRectF& r, const QColor& cover) {
    // A thread-bound book seen from the front: cover, stitches, title slip.
    p.setPen(QPen(cover.darker(160), 1.2));
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, cover.lighter(125));
    g.setColorAt(1, cover);
    p.setBrush(g);
    p.drawRoundedRect(r, 1.5, 1.5);
    p.setPen(QPen(QColor(0xf4, 0xe9, 0xc8), 1.0));
    for (int i = 0; i < 4; ++i) {
        // Four stitches, the first 3 below the top edge and the last 3 above the bottom one: for a
        // book from y = 5 with height 30 they lie at 8, 16, 24 and 32.
        const double y = r.top() + 3 + i * (r.height() - 6) / 3.0;
        p.drawLine(QPointF(r.left() + 2.5, y), QPointF(r.left() + 5.5, y));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf7, 0xf0, 0xdc));
    // The slip is placed in fractions of the width, so it keeps its place on a cover of another
    // size: it starts 38 % in from the right edge and is 22 % wide, which leaves 16 % of cover
    // beside it.
    p.drawRect(QRectF(r.right() - r.width() * 0.38, r.top() + 3, r.width() * 0.22, r.height() * 0.55));
}

void Magnifier(QPainter& p, QPointF c, double radius, const QColor& rim) {
    p.setPen(QPen(QColor(0x5a, 0x47, 0x2c), 3.4, Qt::SolidLine, Qt::RoundCap));
    // The handle is drawn before the lens so that the rim covers its inner end. With radius 9 its
    // outer end lies 14.85 right of and below the centre, which together with half the pen still
    // fits the 40-pixel icon for both centres used.
    p.drawLine(c + QPointF(radius * 0.72, radius * 0.72), c + QPointF(radius * 1.65, radius * 1.65));
    QRadialGradient g(c - QPointF(radius * 0.3, radius * 0.3), radius * 1.2);
    g.setColorAt(0, QColor(255, 255, 255, 240));
    g.setColorAt(1, QColor(0xd6, 0xe6, 0xf2, 230));
    p.setBrush(g);
    p.setPen(QPen(rim, 2.4));
    p.drawEllipse(c, radius, radius);
    p.setPen(Qt::NoPen);
    p.setBrush(kSeal);  // a hit, red on grey as the pages mark it
    p.drawRect(QRectF(c.x() - radius * 0.45, c.y() - radius * 0.3, radius * 0.9, radius * 0.6));
}

// Returns the ten toolbar pictures as functions that draw into a 40 by 40 square. Their order is
// the order in the strips and must match kImageX, because ToolbarStrips uses one index for both.
// The lambdas that use arrow and arrowHot capture them by value, as these locals are gone when the
// functions run.
std::vector<IconPainter> Icons() {
    const QColor arrow(0x2f, 0x7d, 0x4f);
    const QColor arrowHot(0x1f, 0x9d, 0x55);
    return {
        // 32778 select all
        [](QPainter& p, bool hot) {
            Page(p, QRectF(8, 4, 24, 32));
            p.setPen(Qt::NoPen);
            p.setBrush(hot ? QColor(0x3d, 0x8b, 0xe0, 120) : QColor(0x3d, 0x7b, 0xc8, 95));
            // The translucent selection goes between the sheet and its text, so that the lines
            // drawn next keep their full colour.
            p.drawRect(QRectF(10.5, 7, 19, 26));
            Lines(p, QRectF(8, 6, 24, 28), 6, QColor(0x44, 0x3a, 0x2a));
        },
        // 57634 copy
        [](QPainter& p, bool hot) {
            Page(p, QRectF(5, 4, 20, 26), QColor(0xee, 0xe6, 0xd2));
            Lines(p, QRectF(5, 5, 20, 22), 4, QColor(0x8a, 0x7b, 0x60));
            // The front sheet is painted over the lower right of the one behind. Only its text
            // changes colour when hot, so the sheets stay in place as the pointer passes.
            Page(p, QRectF(15, 11, 20, 26));
            Lines(p, QRectF(15, 13, 20, 21), 4, hot ? kSeal : QColor(0x44, 0x3a, 0x2a));
        },
        // 32777 print
        [](QPainter& p, bool hot) {
            Page(p, QRectF(11, 3, 18, 14));
            Lines(p, QRectF(11, 4, 18, 12), 3, QColor(0x44, 0x3a, 0x2a));
            QLinearGradient g(0, 15, 0, 30);
            g.setColorAt(0, QColor(0x8d, 0x96, 0xa3));
            g.setColorAt(1, QColor(0x55, 0x5e, 0x6b));
            p.setPen(QPen(QColor(0x3a, 0x40, 0x4a), 1.2));
            p.setBrush(g);
            // The body hides the lower end of the sheet going in, and the printed sheet then
            // covers the body's lower edge. This order is what makes the paper seem to pass
            // through the printer.
            p.drawRoundedRect(QRectF(4, 15, 32, 15), 3, 3);
            Page(p, QRectF(10, 25, 20, 12));
            Lines(p, QRectF(10, 26, 20, 10), 2, QColor(0x44, 0x3a, 0x2a));
            p.setPen(Qt::NoPen);
            p.setBrush(hot ? QColor(0x5c, 0xe0, 0x7a) : QColor(0x4c, 0xb8, 0x64));
            p.drawEllipse(QPointF(31, 19.5), 1.8, 1.8);
        },
        // 32791 previous volume
        [=](QPainter& p, bool hot) {
            Book(p, QRectF(17, 5, 19, 30), hot ? kInk.lighter(125) : kInk);
            Arrow(p, QPointF(3, 20), M_PI, 11, hot ? arrowHot : arrow);
            p.setPen(QPen(hot ? arrowHot : arrow, 3.2, Qt::SolidLine, Qt::RoundCap));
            // The shaft begins at x = 12, inside the triangle, whose back lies at 3 + 11 = 14, so
            // no gap shows between them. The other arrows with a shaft overlap in the same way.
            p.drawLine(QPointF(12, 20), QPointF(16, 20));
        },
        // 32780 previous page
        [=](QPainter& p, bool hot) {
            Page(p, QRectF(16, 5, 20, 30));
            Lines(p, QRectF(16, 7, 20, 26), 6, QColor(0x8a, 0x7b, 0x60));
            Arrow(p, QPointF(4, 20), M_PI, 12, hot ? arrowHot : arrow);
        },
        // 32781 next page
        [=](QPainter& p, bool hot) {
            Page(p, QRectF(4, 5, 20, 30));
            Lines(p, QRectF(4, 7, 20, 26), 6, QColor(0x8a, 0x7b, 0x60));
            Arrow(p, QPointF(36, 20), 0, 12, hot ? arrowHot : arrow);
        },
        // 32790 next volume
        [=](QPainter& p, bool hot) {
            Book(p, QRectF(4, 5, 19, 30), hot ? kInk.lighter(125) : kInk);
            Arrow(p, QPointF(37, 20), 0, 11, hot ? arrowHot : arrow);
            p.setPen(QPen(hot ? arrowHot : arrow, 3.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(24, 20), QPointF(28, 20));
        },
        // 32805 previous hit
        [=](QPainter& p, bool hot) {
            Magnifier(p, QPointF(15, 22), 9, hot ? QColor(0x2a, 0x6f, 0xb8) : QColor(0x3c, 0x5a, 0x7d));
            Arrow(p, QPointF(31, 3), -M_PI / 2, 9, hot ? arrowHot : arrow);
            p.setPen(QPen(hot ? arrowHot : arrow, 3.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(31, 11), QPointF(31, 17));
        },
        // 32806 next hit
        [=](QPainter& p, bool hot) {
            Magnifier(p, QPointF(15, 16), 9, hot ? QColor(0x2a, 0x6f, 0xb8) : QColor(0x3c, 0x5a, 0x7d));
            Arrow(p, QPointF(31, 37), M_PI / 2, 9, hot ? arrowHot : arrow);
            p.setPen(QPen(hot ? arrowHot : arrow, 3.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(31, 23), QPointF(31, 29));
        },
        // 57664 about
        [](QPainter& p, bool hot) {
            QRadialGradient g(QPointF(16, 14), 20);
            g.setColorAt(0, hot ? QColor(0xe0, 0x5a, 0x48) : QColor(0xd2, 0x4d, 0x3c));
            g.setColorAt(1, kSeal.darker(115));
            p.setPen(QPen(kSeal.darker(150), 1.2));
            p.setBrush(g);
            p.drawRoundedRect(QRectF(6, 6, 28, 28), 4, 4);
            QFont f(QStringLiteral("Noto Serif CJK JP"));
            f.setPixelSize(20);
            f.setBold(true);
            p.setFont(f);
            p.setPen(QColor(0xfb, 0xf2, 0xe4));
            p.drawText(QRectF(6, 5, 28, 28), Qt::AlignCenter, QStringLiteral("典"));
        },
    };
}

// Image k of the strips lies over the background at these columns (toolbar layout:
// left margin 3, buttons 7 wider than their images, separators 6) and from row 3.
const int kImageX[10] = {3, 50, 103, 156, 203, 250, 297, 350, 397, 450};
// Row 3 with an icon height of 40 ends at row 42, inside the background's 47 rows; the last column
// used is 450 + 39 = 489 of 600. Compose relies on this, since copy() would fill anything outside
// with transparent pixels.
const int kImageY = 3;

// Makes the disabled look of an icon: nearly colourless, light and partly see-through. The
// caller's image is left alone, because the writable scanLine gives out its own pixels when they
// are shared.
QImage Grey(const QImage& icon) {
    QImage out = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            const int a = qAlpha(c);
            if (!a) continue;
            // Squeezes the grey value into 150 to 240, so that black ink becomes a middle grey:
            // qGray 0 gives 150, 128 gives 195 and 255 gives 240.
            const int v = 150 + qGray(c) * 90 / 255;
            // Taking a little from green and more from blue warms the grey to suit the paper
            // background. Alpha falls to three quarters, 255 to 191, so Compose lets some
            // background through even in solid areas.
            line[x] = qRgba(v, v - 2, v - 8, a * 3 / 4);
        }
    }
    return out;
}

// Lays icon k over its part of the background; what stays fully transparent becomes magenta.
QImage Compose(const QImage& icon, const QImage& background, int k, bool hot) {
    // Each button has its own piece of the background, as the gradient and fibres differ from
    // place to place. For k = 2 it is the 40 columns from 103: 50, plus 47 for a button, plus 6
    // for a separator.
    QImage under = background.copy(kImageX[k], kImageY, 40, 40).convertToFormat(QImage::Format_ARGB32);
    QImage top = icon.convertToFormat(QImage::Format_ARGB32);
    if (hot) {
        QImage glow(40, 40, QImage::Format_ARGB32);
        glow.fill(Qt::transparent);
        QPainter g(&glow);
        g.setRenderHint(QPainter::Antialiasing);
        QRadialGradient rg(QPointF(20, 20), 24);
        rg.setColorAt(0, QColor(255, 255, 255, 170));
        rg.setColorAt(1, QColor(255, 250, 230, 40));
        g.setPen(QPen(QColor(0xc9, 0xa4, 0x5c, 150), 1));
        g.setBrush(rg);
        // The glow fills the tile except outside the rounded corners, so a hot image has magenta
        // only there. The icon is drawn over it next, and both are then blended with the
        // background as one layer.
        g.drawRoundedRect(QRectF(0.5, 0.5, 39, 39), 6, 6);
        g.drawImage(0, 0, top);
        // The painter has to finish before glow is handed to top, since an image should not be
        // copied while it is being painted on.
        g.end();
        top = glow;
    }
    QImage out(40, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const QRgb t = top.pixel(x, y), u = under.pixel(x, y);
            const int a = qAlpha(t);
            // Only alpha 0 becomes magenta. A faint edge pixel is blended with the background
            // instead, because a colour key has no half-transparent pixels and a mix with magenta
            // would show as a pink fringe.
            if (a == 0) {
                out.setPixel(x, y, kMagenta.rgb());
                continue;
            }
            // Plain alpha blending in whole numbers: with a = 128, a foreground of 200 over 100
            // gives (25600 + 12700) / 255 = 150. With a = 255 the foreground comes through
            // unchanged.
            auto mix = [a](int fg, int bg) { return (fg * a + bg * (255 - a)) / 255; };
            QRgb c = qRgb(mix(qRed(t), qRed(u)), mix(qGreen(t), qGreen(u)), mix(qBlue(t), qBlue(u)));
            if (c == kMagenta.rgb()) c = qRgb(254, 0, 255);  // never the transparent colour by chance
            out.setPixel(x, y, c);
        }
    }
    return out;
}

void ToolbarStrips(const QImage& background) {
    const auto icons = Icons();
    // These strips need no initial fill, although a new QImage has undefined pixels: ten opaque
    // tiles of 40 columns cover all 400.
    QImage normal(400, 40, QImage::Format_RGB32), disabled(400, 40, QImage::Format_RGB32),
        hot(400, 40, QImage::Format_RGB32);
    for (int k = 0; k < 10; ++k) {
        // Draws icon k on a transparent square. The fill is needed because Compose reads alpha 0
        // as "nothing drawn here", and without it the untouched pixels would be undefined.
        auto draw = [&](bool isHot) {
            QImage icon(40, 40, QImage::Format_ARGB32_Premultiplied);
            icon.fill(Qt::transparent);
            QPainter p(&icon);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            icons[k](p, isHot);
            return icon.convertToFormat(QImage::Format_ARGB32);
        };
        const QImage plain = draw(false);
        // Each temporary painter ends with its statement, so none is still active on a strip when
        // the strips are saved below.
        QPainter(&normal).drawImage(k * 40, 0, Compose(plain, background, k, false));
        // Made from the plain drawing and not the hot one, so a disabled button has the same
        // shapes as the normal one. Greying comes before composing; the other way round the
        // background and the magenta would turn grey as well.
        QPainter(&disabled).drawImage(k * 40, 0, Compose(Grey(plain), background, k, false));
        QPainter(&hot).drawImage(k * 40, 0, Compose(draw(true), background, k, true));
    }
    SaveBmp(normal, "bitmap172.bmp");
    SaveBmp(disabled, "bitmap173.bmp");
    SaveBmp(hot, "bitmap174.bmp");
}

// ---------------------------------------------------------------- tree images 159, 160

void TreeImages() {
    auto make = [](bool open) {
        QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
        // The picture is painted straight onto the transparent colour, so both branches must draw
        // without antialiasing: a smoothed edge would mix with the magenta and leave pixels that
        // no longer match it.
        img.fill(kMagenta);
        QPainter p(&img);
        if (open) {
            // An open book: two pages with a spine.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QColor(0x6b, 0x5a, 0x3c));
            p.setBrush(kPaper);
            p.drawPolygon(QPolygon({QPoint(1, 5), QPoint(9, 4), QPoint(9, 16), QPoint(1, 17)}));
            p.drawPolygon(QPolygon({QPoint(18, 5), QPoint(10, 4), QPoint(10, 16), QPoint(18, 17)}));
            p.setPen(QColor(0x9a, 0x88, 0x66));
            for (int y = 7; y <= 13; y += 2) {
                p.drawLine(3, y, 7, y - 0);
                p.drawLine(12, y, 16, y);
            }
            p.setPen(kSeal);
            p.drawLine(9, 16, 10, 16);
        } else {
            // A closed green book with its stitching and title slip.
            p.setPen(QColor(0x1e, 0x4d, 0x2b));
            p.setBrush(QColor(0x2e, 0x7d, 0x46));
            p.drawRect(4, 2, 12, 15);
            p.setPen(QColor(0xe8, 0xdd, 0xbb));
            // Three stitches, at y = 4, 8 and 12; the next step, 16, is past the limit.
            for (int y = 4; y <= 15; y += 4) p.drawLine(5, y, 6, y);
            p.fillRect(11, 4, 3, 8, QColor(0xf5, 0xee, 0xd8));
            p.setPen(QColor(0x17, 0x3d, 0x22));
            p.drawLine(5, 18, 16, 18);
        }
        return img;
    };
    SaveBmp(make(true), "bitmap159.bmp");
    SaveBmp(make(false), "bitmap160.bmp");
}

// ---------------------------------------------------------------- paging buttons 184, 185

void PagingButtons() {
    for (int which = 0; which < 2; ++which) {
        QImage img(128, 32, QImage::Format_ARGB32_Premultiplied);
        // These buttons have smoothed round edges, so they are drawn on the face shade and not on
        // magenta: the edge pixels blend into a colour close to what will surround them.
        img.fill(kSilver);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        for (int state = 0; state < 4; ++state) {  // normal, pressed, hover, disabled
            // Each state has a cell 32 wide, and the half pixels leave room for the outline. The
            // hover circle, state 2, runs from x = 66.5 to 93.5 within the cell from 64 to 96.
            const QRectF r(state * 32 + 2.5, 2.5, 27, 27);
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            QColor a(0xfd, 0xfb, 0xf5), b(0xe4, 0xda, 0xc2);
            // Swapping the colours puts the dark end at the top, which makes the button look
            // pressed in; the triangle also moves one pixel right and down with it.
            if (state == 1) std::swap(a, b);
            if (state == 2) {
                a = QColor(0xff, 0xfb, 0xea);
                b = QColor(0xf0, 0xd9, 0x9c);
            }
            if (state == 3) {
                a = QColor(0xf4, 0xf4, 0xf4);
                b = QColor(0xe6, 0xe6, 0xe6);
            }
            g.setColorAt(0, a);
            g.setColorAt(1, b);
            p.setPen(QPen(state == 3 ? QColor(0xc4, 0xc4, 0xc4)
                                     : (state == 2 ? QColor(0xb0, 0x84, 0x30) : QColor(0x9c, 0x8a, 0x66)),
                          1.2));
            p.setBrush(g);
            p.drawEllipse(r);
            const QColor fill = state == 3
                                    ? QColor(0xbd, 0xbd, 0xbd)
                                    : (state == 2 ? QColor(0x1f, 0x8d, 0x4f) : QColor(0x2f, 0x6d, 0x4a));
            const double off = state == 1 ? 1 : 0;
            // The tip lies 6 from the cell's centre and the back 4 on the other side, so the
            // triangle's centroid is within a pixel of the centre. For the left-pointing hover
            // button cx is 80, with the tip at (74, 16) and the corners at (84, 9) and (84, 23).
            const double cx = state * 32 + 16 + off, cy = 16 + off;
            QPolygonF tri;
            if (which == 0)
                tri << QPointF(cx - 6, cy) << QPointF(cx + 4, cy - 7) << QPointF(cx + 4, cy + 7);
            else
                tri << QPointF(cx + 6, cy) << QPointF(cx - 4, cy - 7) << QPointF(cx - 4, cy + 7);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawPolygon(tri);
        }
        // Ends painting before the image is converted and saved.
        p.end();
        SaveBmp(img, which == 0 ? "bitmap184.bmp" : "bitmap185.bmp");
    }
}

// ---------------------------------------------------------------- icons and cursor

QImage AppIcon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 64 by 64 grid, and the painter scales them. At size 32 the
    // factor is 0.5 and the 46-wide cover becomes 23 pixels. Shapes are thus drawn afresh for each
    // size, not shrunk from a larger picture.
    p.scale(size / 64.0, size / 64.0);
    // A thread-bound volume in indigo with a title slip and a vermilion seal.
    p.setPen(Qt::NoPen);
    // The shadow is the cover's own rectangle moved 3 right and 3 down, drawn first so that only
    // its right and lower edges remain visible.
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawRoundedRect(QRectF(11, 6, 46, 56), 4, 4);
    QLinearGradient g(0, 0, 64, 0);
    g.setColorAt(0, kInk.lighter(140));
    g.setColorAt(1, kInk);
    p.setBrush(g);
    p.setPen(QPen(kInk.darker(150), 1.2));
    p.drawRoundedRect(QRectF(8, 3, 46, 56), 3, 3);
    p.setPen(QPen(QColor(0xf0, 0xe4, 0xc0), 1.6));
    for (int i = 0; i < 5; ++i) p.drawLine(QPointF(10, 9 + i * 11), QPointF(16, 9 + i * 11));
    p.setPen(QPen(QColor(0xc9, 0xb7, 0x8c), 0.8));
    p.setBrush(QColor(0xf8, 0xf1, 0xdc));
    p.drawRect(QRectF(36, 8, 12, 34));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x33, 0x2a, 0x1e));
    // Four blocks stand for the title's characters, which would be unreadable at small sizes. They
    // reach from y = 12 to 38.5 and so stay inside the slip, which runs from 8 to 42.
    for (int i = 0; i < 4; ++i) p.drawRect(QRectF(39.5, 12 + i * 7.5, 5, 4));
    p.setBrush(kSeal);
    p.drawRoundedRect(QRectF(20, 40, 13, 13), 1.5, 1.5);
    p.setPen(QPen(QColor(0xfb, 0xe9, 0xe0), 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(22.5, 42.5, 8, 8));
    return img;
}

QImage SliderCursor() {
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A double-headed arrow, symmetric about (16, 16), the middle of the image: the tips are at x
    // = 2 and 30, the shaft is 6 high. Points moved on one side need the same change on the other.
    QPainterPath path;
    path.moveTo(2, 16);
    path.lineTo(10, 8);
    path.lineTo(10, 13);
    path.lineTo(22, 13);
    path.lineTo(22, 8);
    path.lineTo(30, 16);
    path.lineTo(22, 24);
    path.lineTo(22, 19);
    path.lineTo(10, 19);
    path.lineTo(10, 24);
    path.closeSubpath();
    // The white outline keeps the black arrow visible on a dark ground. Its pen is 2 wide, so it
    // reaches 1 beyond the path, from x = 1 to 31, still inside the image.
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::black);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(kSeal);
    p.drawRect(QRectF(14, 14.5, 4, 3));
    return img;
}

// ---------------------------------------------------------------- About picture 168

QImage AboutPicture() {
    QImage img(500, 350, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient sky(0, 0, 0, 350);
    sky.setColorAt(0, QColor(0xfb, 0xf7, 0xec));
    sky.setColorAt(1, QColor(0xe9, 0xdd, 0xc0));
    p.fillRect(img.rect(), sky);
    // Ink-wash hills.
    QRandomGenerator rng(168);
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills;
        // Each layer starts 28 lower than the one before, at 250, 278 and 306, and is more opaque,
        // with alpha 35, 65 and 95. The later, darker hills therefore seem nearer.
        const double base = 250 + layer * 28;
        hills.moveTo(0, 350);
        hills.lineTo(0, base);
        for (int x = 0; x <= 500; x += 25) {
            // The two sine waves have different lengths, so the ridge does not visibly repeat.
            // Their product moves it by at most 40 and the random part lifts it by up to 7; in the
            // lowest layer y stays at 346 or less, above the bottom edge at 350.
            const double y = base -
                             40 * std::sin((x + layer * 90) / 70.0) * std::sin((x + 30 * layer) / 160.0) -
                             rng.bounded(8);
            hills.quadTo(x - 12, y - 10, x, y);
        }
        // Runs down to the lower right corner; closing the path returns to (0, 350), so the wash
        // fills everything below the ridge.
        hills.lineTo(500, 350);
        hills.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x4a, 0x55, 0x6e, 35 + layer * 30));
        p.drawPath(hills);
    }
    // Sun.
    p.setBrush(QColor(0xc0, 0x39, 0x2b, 60));
    // Still drawn without an outline, as the pen is Qt::NoPen from the hills. The title comes
    // later and lies over the disc.
    p.drawEllipse(QPointF(395, 95), 48, 48);
    // Frame.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x8c, 0x6d, 0x3c), 2));
    p.drawRect(QRectF(10, 10, 480, 330));
    p.setPen(QPen(QColor(0x8c, 0x6d, 0x3c), 0.8));
    p.drawRect(QRectF(15, 15, 470, 320));
    // Title.
    QFont title(QStringLiteral("Noto Serif CJK JP"));
    // Font sizes here are in pixels, not points, so the text keeps fitting its fixed rectangles
    // whatever the resolution of the screen.
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0x22, 0x2c, 0x4d));
    p.drawText(QRectF(40, 60, 420, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Lunvar--Quessel"));
    QFont sub(QStringLiteral("Noto Serif CJK JP"));
    sub.setPixelSize(20);
    p.setFont(sub);
    p.setPen(QColor(0x4a, 0x3b, 0x28));
    p.drawText(QRectF(42, 112, 420, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("シリーズ㉚ (Ostrel)"));
    QFont body(QStringLiteral("Noto Sans CJK JP"));
    body.setPixelSize(14);
    p.setFont(body);
    p.setPen(QColor(0x4a, 0x3b, 0x28));
    // The rectangle ends at x = 342, so that the text keeps clear of the seal, which starts at 400
    // and shares some of its rows.
    p.drawText(QRectF(42, 160, 300, 60), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("漢籍全文の閲覧と検索\nバージョン 0.1"));
    // Seal.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc0, 0x39, 0x2b));
    p.drawRoundedRect(QRectF(400, 190, 58, 58), 4, 4);
    QFont seal(QStringLiteral("Noto Serif CJK JP"));
    seal.setPixelSize(22);
    seal.setBold(true);
    p.setFont(seal);
    p.setPen(QColor(0xfb, 0xef, 0xe6));
    // The seal's 58 pixels are split into two halves of 29, with two characters centred in each.
    p.drawText(QRectF(400, 190, 58, 29), Qt::AlignCenter, QStringLiteral("典籍"));
    p.drawText(QRectF(400, 219, 58, 29), Qt::AlignCenter, QStringLiteral("検索"));
    QFont hint(QStringLiteral("Noto Sans CJK JP"));
    hint.setPixelSize(11);
    p.setFont(hint);
    p.setPen(QColor(0x7a, 0x6a, 0x50));
    // Right-aligned to x = 480 and ending at y = 334, just inside the inner frame, whose edges are
    // at 485 and 335.
    p.drawText(QRectF(20, 318, 460, 16), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("クリックで閉じます"));
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    // Drawing text with QPainter needs a QGuiApplication, so it is made before any picture, even
    // though no window is opened.
    QGuiApplication app(argc, argv);
    if (argc < 2) return 2;
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    // Made once and passed on, because the toolbar icons are blended with the same pixels that are
    // saved as the background.
    const QImage background = ToolbarBackground();
    bool ok = SaveBmp(background, "bitmap171.bmp");
    ToolbarStrips(background);
    TreeImages();
    PagingButtons();
    // Here and below the save stands before "&& ok", so it is carried out even after an earlier
    // failure; the failure stays in ok and leads to exit code 1.
    ok = SaveBmp(AboutPicture(), "bitmap168.bmp") && ok;
    // The numbers in this name and the next are not sizes: icon128.png is 32 pixels wide and
    // icon143.png is 16.
    ok = AppIcon(32).save(g_out + "/icon128.png") && ok;
    ok = AppIcon(16).save(g_out + "/icon143.png") && ok;
    ok = AppIcon(256).save(g_out + "/quvo.png") && ok;
    ok = SliderCursor().save(g_out + "/cursor149.png") && ok;
    // Sizes after the folder: the program's icon for the desktop's icon theme, drawn at each size.
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        // An argument that is not a number reads as 0 and, like a negative one, draws nothing and
        // makes the exit code 1; the sizes after it are still drawn.
        ok = size > 0 && AppIcon(size).save(g_out + QString("/quvo-%1.png").arg(size)) && ok;
    }
    return ok ? 0 : 1;
}
