#include "shell/splash.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimerEvent>

#include "platform/appconfig.h"
#include "res/resource.h"
#include "shell/shockwaveflash.h"

bool CSplashWnd::s_bSplashEnabled = false;
CSplashWnd* CSplashWnd::s_pSplash = nullptr;
int CSplashWnd::s_nTimeoutMs = 50000;
bool CSplashWnd::s_bPlayerEnabled = true;

CSplashWnd::CSplashWnd(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x14, 0x1a, 0x2e));
    setPalette(pal);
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
    if (!m_pPlayer->Create(QStringLiteral("Flash"), this, QRect(QPoint(0, 0), m_rcScreen.size()),
                           IDC_PLAYER)) {
        // No player: the empty screen stays until a key, a click or the timer.
        delete m_pPlayer;
        m_pPlayer = nullptr;
        return true;
    }
    m_pPlayer->SetMovie(GetAppConfig().programDir + QStringLiteral("/main.swf"));
    m_pPlayer->Play();
    return true;
}

void CSplashWnd::timerEvent(QTimerEvent*) {
    HideSplash();
}

void CSplashWnd::HideSplash() {
    if (m_pPlayer) m_pPlayer->Stop();
    if (s_pSplash == this) s_pSplash = nullptr;
    close();  // deletes the object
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
