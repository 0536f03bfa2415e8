// The start-up splash screen: the animation full screen until the first key or click.
#pragma once

#include <QRect>
#include <QWidget>

class CShockwaveFlash;

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    static void EnableSplash(bool enable);
    static void ShowSplash(QWidget* parent);
    // The application pre-filter's first step; true: the event is consumed.
    static bool FilterAppMessage(QObject* target, QEvent* event);

    void HideSplash();
    bool CreateSplash(QWidget* parent);

    static bool s_bSplashEnabled;
    static CSplashWnd* s_pSplash;
    static int s_nTimeoutMs;       // 50000; tests shorten it
    static bool s_bPlayerEnabled;  // tests may run without the player

    CShockwaveFlash* m_pPlayer = nullptr;
    QRect m_rcScreen;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    explicit CSplashWnd(QWidget* parent);
    ~CSplashWnd() override;
    QWidget* m_pOwner = nullptr;
};
