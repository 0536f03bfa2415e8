/*
 * Builds the main toolbar and puts the page slider and the page box in place of two placeholder
 * buttons. OnCreate loads the layout and images first, then replaces the placeholders, and creates
 * the command buttons last. Slider movements are passed on to OnHScroll.
 */
#include "shell/scrolltoolbar.h"

#include "platform/commands.h"
#include "res/resources.h"

CSCrollToolBar::CSCrollToolBar(QWidget* parent) : CXToolBar(parent) {
    setObjectName(QString::number(ID_TOOLBAR));
    setWindowTitle(QStringLiteral("ツールバー"));
}

int CSCrollToolBar::OnCreate(CommandRouter& router) {
    if (!LoadToolBar(IDR_MAINFRAME)) return -1;
    SetImageSize(40, 40);
    SetBackgroundBitmap(IDB_TOOLBAR_BACK);
    LoadImages(10, qRgb(255, 0, 255), IDB_TOOLBAR_NORMAL, IDB_TOOLBAR_DISABLED, IDB_TOOLBAR_HOT);

    // The two placeholder buttons become the page slider and the page box.
    m_wndSlider.setObjectName(QString::number(IDC_PAGE_SLIDER));
    // The slot returned here is handed to the second ReplaceButton call; a negative value means
    // the replacement failed.
    const int sliderSlot = ReplaceButton(ID_SLIDER_SLOT, 0, 300, &m_wndSlider);
    if (sliderSlot < 0) {
        qDebug("Failed to create slider");
        // Without the slider the toolbar is still usable, so the buttons are created and 0 is
        // returned; -1 is kept for a layout that cannot be loaded.
        CreateButtons(router);
        return 0;
    }
    m_wndSlider.SetBackgroundBitmap(IDB_TOOLBAR_BACK);
    m_wndSlider.show();
    m_wndSlider.SetRange(0, 0, true);
    m_wndSlider.setToolTip(QStringLiteral("頁"));
    connect(&m_wndSlider, &CXSliderCtrl::hScroll, this,
            [this](int code, int pos) { OnHScroll(code, pos, &m_wndSlider); });

    m_wndPageBox.setObjectName(QString::number(IDC_PAGE_BOX));
    m_wndPageBox.setReadOnly(true);
    m_wndPageBox.setAlignment(Qt::AlignCenter);
    m_wndPageBox.setFocusPolicy(Qt::ClickFocus);
    m_wndPageBox.setFixedHeight(26);
    m_wndPageBox.setToolTip(QStringLiteral("全頁数/現在の頁"));
    if (ReplaceButton(ID_PAGE_BOX_SLOT, sliderSlot, 100, &m_wndPageBox) < 0) {
        qDebug("Failed to create edit");
        CreateButtons(router);
        return 0;
    }
    m_wndPageBox.SetBackgroundBitmap(IDB_TOOLBAR_BACK);
    m_wndPageBox.show();
    CreateButtons(router);
    return 0;
}
