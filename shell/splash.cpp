/*
 * Shows a full-screen window that paints a still picture at once and lays an animation player over
 * it when that starts to play. ShowSplash creates the one window; CreateSplash sizes and shows it,
 * then starts the timer and the player. FilterAppMessage, given the application's events, or the
 * timer ends it through HideSplash. s_pSplash points to the window until it is being closed, which
 * keeps a second from opening and tells the filter whether to act.
 */
#include "shell/splash.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QTimerEvent>

#include "platform/appconfig.h"
#include "res/resource.h"
#include "shell/shockwaveflash.h"

bool CSplashWnd::s_bSplashEnabled = false;
CSplashWnd* CSplashWnd::s_pSplash = nullptr;
int CSplashWnd::s_nTimeoutMs = 50000;
bool CSplashWnd::s_bPlayerEnabled = true;

namespace {

const QColor kNight(0x14, 0x1a, 0x2e);
constexpr int kHintBand = 44;  // pixels under the player for the hint line

}  // namespace

CSplashWnd::CSplashWnd(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    // paintEvent covers the whole window, picture above and band below, so Qt need not erase the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
}

QString CSplashWnd::HintText() {
    return QStringLiteral("クリックまたはキーで閉じます");
}

// The picture the animation settles on (1280 x 720 units: seven bamboo slips under a warm
// glow, the vermilion seal "冊"), fitted into the area.
void CSplashWnd::PaintStill(QPainter& p, const QRect& area) {
    p.fillRect(area, kNight);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The smaller ratio keeps the whole picture inside. An area of 1920 x 1036 gives min(1.5,
    // 1.439), so the picture is about 1842 wide with some 39 pixels of night colour on either
    // side.
    const double scale = std::min(area.width() / 1280.0, area.height() / 720.0);
    // Read from the last call up: the picture's middle (640, 360) goes to the origin, is scaled
    // there and lands in the middle of the area.
    p.translate(area.center());
    p.scale(scale, scale);
    p.translate(-640, -360);
    QRadialGradient glow(640, 360, 520);
    glow.setColorAt(0, QColor(0xf4, 0xc9, 0x6b, 0x70));
    glow.setColorAt(1, QColor(0x14, 0x1a, 0x2e, 0x00));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(640, 360), 520, 520);
    for (int i = 0; i < 7; ++i) {
        // The middles run from 436 to 844 in steps of 68; with slips 40 wide that leaves gaps of
        // 28.
        const double x = 640 - 6 * 34 + i * 68, y = 360 - 210;
        p.fillRect(QRectF(x - 20, y, 40, 420), QColor(0xd8, 0xbf, 0x86));
        for (int k = 0; k < 9; ++k)
            p.fillRect(QRectF(x - 7, y + 10 + 30 + k * 42, 14, 22), QColor(0x3a, 0x2a, 0x18, 217));
    }
    const QPointF seal(640 + 360, 360 + 190);
    p.fillRect(QRectF(seal.x() - 90, seal.y() - 90, 180, 180), QColor(0xc0, 0x39, 0x2b));
    const QColor paper(0xfb, 0xef, 0xe6);
    QPainterPath frame;
    // Odd-even filling leaves the inner rectangle open, so the two make a ring 10 units wide.
    frame.setFillRule(Qt::OddEvenFill);
    frame.addRect(QRectF(seal.x() - 70, seal.y() - 70, 140, 140));
    frame.addRect(QRectF(seal.x() - 60, seal.y() - 60, 120, 120));
    p.fillPath(frame, paper);
    for (int x : {-40, -14, 14, 40}) p.fillRect(QRectF(seal.x() + x - 5, seal.y() - 48, 10, 98), paper);
    p.fillRect(QRectF(seal.x() - 50, seal.y() - 4, 100, 10), paper);
    p.restore();
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect band(0, height() - kHintBand, width(), kHintBand);
    PaintStill(p, rect().adjusted(0, 0, 0, -kHintBand));
    p.fillRect(band, kNight);
    QFont font = p.font();
    font.setPixelSize(16);
    p.setFont(font);
    p.setPen(QColor(0xd8, 0xbf, 0x86));
    p.drawText(band, Qt::AlignCenter, HintText());
}

QRect CSplashWnd::PlayerRect() const {
    // The height stays at 0 when the window is lower than the band.
    return QRect(0, 0, width(), std::max(0, height() - kHintBand));
}

void CSplashWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_pPlayer) m_pPlayer->setGeometry(PlayerRect());
}

CSplashWnd::~CSplashWnd() {
    if (s_pSplash == this) s_pSplash = nullptr;
}

void CSplashWnd::EnableSplash(bool enable) {
    s_bSplashEnabled = enable;
}

void CSplashWnd::ShowSplash(QWidget* parent) {
    if (!s_bSplashEnabled || s_pSplash) return;
    s_pSplash = new CSplashWnd(parent);
    if (!s_pSplash->CreateSplash(parent)) {
        delete s_pSplash;
        return;
    }
    s_pSplash->repaint();
}

bool CSplashWnd::CreateSplash(QWidget* parent) {
    m_pOwner = parent;
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    m_rcScreen = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    setGeometry(m_rcScreen);
    show();
    // The splash goes by itself after a while even without input.
    startTimer(s_nTimeoutMs);
    if (!s_bPlayerEnabled) return true;
    m_pPlayer = new CShockwaveFlash(this);
    if (!m_pPlayer->Create(QStringLiteral("Flash"), this, PlayerRect(), IDC_PLAYER)) {
        // No player: the still stays until a key, a click or the timer.
        delete m_pPlayer;
        m_pPlayer = nullptr;
        return true;
    }
    // The still shows until the player plays: its first start may take a while.
    m_pPlayer->hide();
    // Connected before Play so that the signal cannot be missed.
    connect(m_pPlayer, &CShockwaveFlash::playing, m_pPlayer, &QWidget::show);
    m_pPlayer->SetMovie(GetAppConfig().programDir + QStringLiteral("/main.swf"));
    m_pPlayer->Play();
    return true;
}

void CSplashWnd::timerEvent(QTimerEvent*) {
    HideSplash();
}

void CSplashWnd::HideSplash() {
    if (m_pPlayer) m_pPlayer->Stop();
    // Cleared before closing so that FilterAppMessage lets later events through.
    if (s_pSplash == this) s_pSplash = nullptr;
    close();  // deletes the object
    // With WA_DeleteOnClose, close() only schedules the deletion, so m_pOwner can still be read
    // here.
    if (m_pOwner) m_pOwner->repaint();
}

bool CSplashWnd::FilterAppMessage(QObject* target, QEvent* event) {
    if (!s_pSplash) return false;
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Taken so that no shortcut fires; the key press that follows ends the splash.
            event->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress: {
            // The cast is valid for the two mouse events alone. A button other than left, right or
            // middle leaves the splash up, and the event goes on to its target.
            if (event->type() != QEvent::KeyPress) {
                const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
                if (button != Qt::LeftButton && button != Qt::RightButton && button != Qt::MiddleButton)
                    return false;
            }
            s_pSplash->HideSplash();
            return true;
        }
        default:
            return false;
    }
}
