// A toolbar with a tiled background picture whose button images blend into it.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <vector>

#include "res/resources.h"

class CommandRouter;

class CXToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit CXToolBar(QWidget* parent = nullptr);

    // Button ids in order, 0 = separator (toolbar resource).
    bool LoadToolBar(int resourceId);
    void SetButtons(const std::vector<int>& ids);
    const std::vector<int>& Buttons() const { return m_buttons; }

    void SetImageSize(int width, int height);
    void SetBackgroundBitmap(int bitmapId);
    // The same with a picture given directly (tests).
    void SetBackgroundDib(int bitmapId, const DibTag& dib);
    void LoadImages(int count, QRgb transparent, int normalId, int disabledId, int hotId);
    // Replaces the transparent pixels of a strip by the background under each button.
    void BlendBackground(DibTag& strip, QRgb transparent) const;

    // Turns the button id (from the button at index `from` on) into a separator of this
    // width holding widget; returns its index, or -1 if there is no such button.
    int ReplaceButton(int id, int from, int width, QWidget* widget);

    // Makes the buttons, bound to the router's actions.
    void CreateButtons(CommandRouter& router);
    // Images for a button beyond the strip's; false when there is no such button.
    bool SetButtonImages(int id, const QPixmap& normal, const QPixmap& disabled, const QPixmap& hot);

    QPixmap ButtonImage(int index, QIcon::Mode mode) const;  // image k of a list
    QSize sizeHint() const override;

    int m_nImageCount = 0;
    int m_nImageWidth = 24;
    int m_nImageHeight = 24;
    int m_nColorFlags = 24;
    int m_nBackgroundId = 0;
    QBrush m_brBackground;
    std::vector<QPixmap> m_imlNormal;
    std::vector<QPixmap> m_imlDisabled;
    std::vector<QPixmap> m_imlHot;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct SlotTag {
        int id;           // 0 separator
        int width;        // separators only
        QWidget* widget;  // a separator holding a control, or the button
    };
    void LayOut();

    std::vector<int> m_buttons;
    std::vector<SlotTag> m_slots;
    int m_nContentWidth = 0;
    DibTag m_background;
};
