// The start-up splash screen: the animation full screen until the first key or click.
#pragma once

#include <QRect>
#include <QWidget>

class QPainter;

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

    // The line that tells how the splash ends.
    static QString HintText();
    // The still drawn until the player plays: the animation's settled picture.
    static void PaintStill(QPainter& painter, const QRect& area);

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit CSplashWnd(QWidget* parent);
    ~CSplashWnd() override;
    // The player's part of the window: all but the band of the hint line.
    QRect PlayerRect() const;
    QWidget* m_pOwner = nullptr;
};
